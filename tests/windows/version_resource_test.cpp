// The version resources of errorlog.dll and errorlog.exe, read back from
// the built files the way Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads the version resource of each built file and compares its fixed numbers and its strings
// with values that arrive as ERRORLOG_ macros. Both tests walk the same table and build one
// VersionBlock per file, which holds the whole resource in its own buffer. Lookups return pointers
// into that buffer, so they are good only while the block lives, and both tests check empty()
// before the first lookup.
struct BuiltFile {
  const char *path;
  DWORD fileType;
  const char *description;
};

const BuiltFile kBuiltFiles[] = {
    {ERRORLOG_DLL_PATH, VFT_DLL, ERRORLOG_DLL_DESCRIPTION},
    {ERRORLOG_TOOL_PATH, VFT_APP, ERRORLOG_TOOL_DESCRIPTION},
};

class VersionBlock {
 public:
  // A failure of either call leaves the buffer empty, which is the one sign of it that empty() and
  // value() go by.
  explicit VersionBlock(const char *path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return;
    block_.resize(size);
    if (!::GetFileVersionInfoA(path, 0, size, block_.data())) block_.clear();
  }

  bool empty() const { return block_.empty(); }

  const VS_FIXEDFILEINFO *fixed() const {
    return static_cast<const VS_FIXEDFILEINFO *>(value("\\", sizeof(VS_FIXEDFILEINFO)));
  }

  // A string of the first language and code page the resource lists; null
  // when there is none of that name.
  const char *text(const char *name) const {
    const auto *translation = static_cast<const WORD *>(value("\\VarFileInfo\\Translation", 2 * sizeof(WORD)));
    if (translation == nullptr) return nullptr;
    char path[96];
    // Both numbers are padded to four hex digits, as the block's name requires: 0x0409 and 0x04b0
    // give 040904b0.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    return static_cast<const char *>(value(path, 1));
  }

 private:
  const void *value(const char *path, UINT atLeast) const {
    void *at = nullptr;
    UINT length = 0;
    // The length is checked so that a caller can cast the result and read atLeast bytes, or for a
    // string at least one character, without running past the value.
    if (empty() || !::VerQueryValueA(const_cast<char *>(block_.data()), path, &at, &length) || length < atLeast)
      return nullptr;
    return at;
  }

  std::vector<char> block_;
};

TEST(VersionResource, FixedPartCarriesTheProjectVersion) {
  // MAKELONG takes the low word first: version 1.2 becomes 0x00010002, and a patch of 3 becomes
  // 0x00030000 below.
  const DWORD versionHigh = MAKELONG(ERRORLOG_EXPECTED_MINOR, ERRORLOG_EXPECTED_MAJOR);
  const DWORD versionLow = MAKELONG(0, ERRORLOG_EXPECTED_PATCH);
  for (const BuiltFile &file : kBuiltFiles) {
    SCOPED_TRACE(file.path);
    const VersionBlock block(file.path);
    ASSERT_FALSE(block.empty()) << "no version resource, error " << ::GetLastError();
    const VS_FIXEDFILEINFO *fixed = block.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, versionHigh);
    EXPECT_EQ(fixed->dwFileVersionLS, versionLow);
    EXPECT_EQ(fixed->dwProductVersionMS, versionHigh);
    EXPECT_EQ(fixed->dwProductVersionLS, versionLow);
    EXPECT_EQ(fixed->dwFileType, file.fileType);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  }
}

TEST(VersionResource, StringsNameTheProduct) {
  const std::string version = ERRORLOG_EXPECTED_VERSION;
  const std::string fourNumbers = std::to_string(ERRORLOG_EXPECTED_MAJOR) + "." +
                                  std::to_string(ERRORLOG_EXPECTED_MINOR) + "." +
                                  std::to_string(ERRORLOG_EXPECTED_PATCH) + ".0";
  for (const BuiltFile &file : kBuiltFiles) {
    SCOPED_TRACE(file.path);
    const VersionBlock block(file.path);
    ASSERT_FALSE(block.empty()) << "no version resource, error " << ::GetLastError();
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    const std::string fileName = std::string(file.path).substr(std::string(file.path).find_last_of("/\\") + 1);
    const struct {
      const char *name;
      std::string expected;
    } strings[] = {
        {"FileVersion", fourNumbers},
        {"ProductVersion", version},
        {"ProductName", "errorlog"},
        {"FileDescription", file.description},
        {"LegalCopyright", ERRORLOG_EXPECTED_COPYRIGHT},
        {"OriginalFilename", fileName},
    };
    for (const auto &string : strings) {
      SCOPED_TRACE(string.name);
      const char *text = block.text(string.name);
      // Must stop the test here, since building a std::string from null is undefined.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), string.expected);
    }
  }
}

}  // namespace

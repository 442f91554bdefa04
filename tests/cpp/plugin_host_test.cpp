// Codes made in a plug-in, compared with the program's own. The plug-in is
// linked to the program, or (with ERRORLOG_PLUGIN_PATH) loaded with dlopen;
// ERRORLOG_PLUGIN_SHARES_CATEGORY says whether the way it is built and
// loaded gives it the program's category object or a copy of its own, as
// errorlog.hpp describes. Either way the comparisons that know a copy by
// its name hold.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "errorlog.hpp"

#if defined(ERRORLOG_PLUGIN_PATH)
#include <dlfcn.h>
#else
extern "C" void errorlog_plugin_error_code(StatusCode code, std::error_code *error);
#endif
#if defined(ERRORLOG_HOST_LINKS_CODES)
extern "C" void errorlog_codes_error_code(StatusCode code, std::error_code *error);
#endif

namespace {

#if defined(ERRORLOG_PLUGIN_PATH)
// The plug-in, opened for the life of one object.
class Plugin {
 public:
  Plugin() : handle_(dlopen(ERRORLOG_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) ADD_FAILURE() << dlerror();
  }
  ~Plugin() { close(); }
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  std::error_code code(StatusCode code) const {
    std::error_code error;
    using MakeCode = void (*)(StatusCode, std::error_code *);
    const auto make = handle_ == nullptr ? nullptr
                                         : reinterpret_cast<MakeCode>(dlsym(handle_, "errorlog_plugin_error_code"));
    if (make == nullptr) {
      ADD_FAILURE() << "no errorlog_plugin_error_code";
      return error;
    }
    make(code, &error);
    return error;
  }

  void close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
  }

 private:
  void *handle_;
};
#else
struct Plugin {
  std::error_code code(StatusCode code) const {
    std::error_code error;
    errorlog_plugin_error_code(code, &error);
    return error;
  }
};
#endif

TEST(PluginCategory, PluginCodesCompareAsTheProgramsCodes) {
  const Plugin plugin;
#if defined(ERRORLOG_HOST_LINKS_CODES)
  // The program makes no code itself: the library it links does.
  std::error_code fromLibrary;
  errorlog_codes_error_code(0x4030, &fromLibrary);
  const std::error_category &programs = fromLibrary.category();
#else
  const std::error_category &programs = errorlog::status_category();
#endif
  const std::error_code fromPlugin = plugin.code(0x4030);
  EXPECT_EQ(fromPlugin.message(), "logical drive not found");
  EXPECT_TRUE(errorlog::is_status_category(fromPlugin.category()));
  EXPECT_EQ(errorlog::status_of(fromPlugin), 0x4030u);

  const std::error_code invalid = plugin.code(ERRORLOG_INVALID_PARAMETER);
  EXPECT_TRUE(invalid == errorlog::Status::invalid_parameter);
  EXPECT_FALSE(invalid == errorlog::Status::path_too_long);
  EXPECT_TRUE(invalid == std::errc::invalid_argument);
  EXPECT_FALSE(invalid == std::errc::filename_too_long);
  EXPECT_TRUE(plugin.code(ERRORLOG_OK) == errorlog::Status::ok);

#if ERRORLOG_PLUGIN_SHARES_CATEGORY
  EXPECT_EQ(&fromPlugin.category(), &programs);
  EXPECT_EQ(fromPlugin, std::error_code(0x4030, programs));
#else
  // Another object, which only its name tells apart.
  EXPECT_NE(&fromPlugin.category(), &programs);
  EXPECT_NE(fromPlugin, std::error_code(0x4030, programs));
#endif
  EXPECT_NE(fromPlugin, std::error_code(0x4031, programs));
}

#if defined(ERRORLOG_PLUGIN_PATH)
// The way the header gives for codes that outlive the plug-in that made
// them: carried out as values and made again on this side before dlclose,
// the category built on this side before the plug-in is loaded, since a
// category the two share is built with the code of the first to use it.
TEST(PluginCategory, CodesCarriedAsValuesOutliveThePlugin) {
#if defined(ERRORLOG_HOST_LINKS_CODES)
  std::error_code fromLibrary;
  errorlog_codes_error_code(ERRORLOG_OK, &fromLibrary);
#else
  static_cast<void>(errorlog::status_category());
#endif
  Plugin plugin;
  const std::error_code fromPlugin = plugin.code(0x4030);
  const StatusCode value = errorlog::status_of(fromPlugin).value_or(ERRORLOG_OPERATION_FAILED);
  plugin.close();
  const std::error_code kept = errorlog::make_error_code(value);
  EXPECT_EQ(kept.message(), "logical drive not found");
  EXPECT_EQ(&kept.category(), &errorlog::status_category());
}
#endif

}  // namespace

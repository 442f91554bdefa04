// Fuzz target: arbitrary messages, module names, levels, switches and data
// lengths through every logging call, to the console and to a file.
//
// Input: switches, level, which call, module length, then the module name,
// then the message; the rest of the message bytes double as the data to
// dump. The message always travels as a "%.*s" argument of its full length,
// NULs and all, followed by a "%c" of its first byte, which may be a NUL too.
// Line feeds and carriage returns are dropped from message and module,
// since a line feed the caller passes is the caller's own line break and
// would make the lines impossible to check one by one; NULs are dropped
// from the module, which is a C string.
//
// After each call both outputs are read back: no output holds a NUL byte,
// every line is at most 255 characters, every message line starts with the
// timestamp and the tag of this process and thread, and every other line is
// a well-formed dump line.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errorlog.h"

namespace {

std::string gConsolePath;
std::string gLogPath;

std::string readAll(const std::string &path) {
  std::string text;
  if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

std::string cleaned(const std::uint8_t *bytes, std::size_t length, bool keepNuls) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r' || (bytes[i] == '\0' && !keepNuls)) continue;
    text += static_cast<char>(bytes[i]);
  }
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

bool isTimestamp(const std::string &line) {
  static const char kShape[] = "dd/dd/dddd dd:dd:dd";
  if (line.size() < 19) return false;
  for (std::size_t i = 0; i < 19; ++i) {
    if (kShape[i] == 'd' ? !isDigit(line[i]) : line[i] != kShape[i]) return false;
  }
  return true;
}

bool isDumpLine(const std::string &line) {
  std::size_t i = 0, digits = 0;
  while (i < line.size() && isHex(line[i])) ++i, ++digits;
  if (digits < 4 || digits > 8 || i >= line.size() || line[i++] != '-') return false;
  digits = 0;
  while (i < line.size() && isHex(line[i])) ++i, ++digits;
  if (digits < 4 || digits > 8 || i >= line.size() || line[i++] != ':') return false;
  std::size_t bytes = 0;
  while (i < line.size()) {
    if (i + 3 > line.size() || line[i] != ' ' || !isHex(line[i + 1]) || !isHex(line[i + 2])) return false;
    i += 3;
    ++bytes;
  }
  return bytes >= 1 && bytes <= 16;
}

void check(const std::string &text, const std::string &tag) {
  if (text.find('\0') != std::string::npos) std::abort();  // a caller's text ends at its first NUL
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) std::abort();  // every line ends in its newline
    const std::string line = text.substr(start, end - start);
    if (line.size() > 255) std::abort();
    const bool message = isTimestamp(line) && line.compare(19, tag.size(), tag) == 0;
    if (!message && !isDumpLine(line)) std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string base = "/tmp/errorlog-fuzz-lines-" + std::to_string(::getpid());
  gConsolePath = base + ".console";
  gLogPath = base + ".log";
  // Standard output goes to a file of ours, read back after every call.
  const int fd = ::open(gConsolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::close(fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t switches = data[0];
  const std::uint8_t level = data[1];
  const std::uint8_t call = data[2];
  std::size_t moduleLength = data[3];
  data += 4;
  size -= 4;
  if (moduleLength > size) moduleLength = size;
  const std::string module = cleaned(data, moduleLength, false);
  const std::string message = cleaned(data + moduleLength, size - moduleLength, true);
  const int messageLength = static_cast<int>(message.size());
  const char first = message.empty() ? '\0' : message[0];
  const std::uint8_t *dump = data + moduleLength;
  const std::size_t dumpLength = size - moduleLength;

  std::fflush(stdout);
  if (::ftruncate(1, 0) != 0 || ::lseek(1, 0, SEEK_SET) != 0) std::abort();
  ::unlink(gLogPath.c_str());

  ErrorHandlerOptions options{};
  // Switch bytes of 0, 1 and other values; only 1 counts.
  options.logToConsole = switches & 0x03;
  options.logToFile = (switches >> 2) & 0x03;
  options.logToAux1 = (switches >> 4) & 1;
  options.logToAux2 = (switches >> 5) & 1;
  options.logLevel = level;
  options.logFilePath = (switches & 0x40) ? nullptr : gLogPath.c_str();
  options.moduleName = (switches & 0x80) ? nullptr : module.c_str();

  ErrorHandler handle = nullptr;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) std::abort();
  const std::uint32_t code = static_cast<std::uint32_t>(dumpLength * 2654435761u);
  switch (call % 4) {
    case 0:
      logInfoMsg(handle, "%.*s%c", messageLength, message.data(), first);
      break;
    case 1:
      logErrMsg(handle, code, "%.*s%c", messageLength, message.data(), first);
      break;
    case 2:
      errno = static_cast<int>(code % 200);
      logSysErrMsg(handle, "%.*s%c", messageLength, message.data(), first);
      break;
    default:
      // A null data pointer with a length logs the header alone.
      logDataMsg(handle, (call & 0x80) ? nullptr : dump, static_cast<std::uint32_t>(dumpLength), "%.*s%c",
                 messageLength, message.data(), first);
      break;
  }
  destroyErrorHandler(&handle);
  std::fflush(stdout);

  const std::string shown = options.moduleName == nullptr ? "NONAME" : module.substr(0, 8);
  const std::string tag = " [" + shown + ":" + std::to_string(::getpid()) + ":" +
                          std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "] ";
  const std::string console = readAll(gConsolePath);
  const std::string file = readAll(gLogPath);
  check(console, tag);
  check(file, tag);
  const bool toConsole = options.logToConsole == 1;
  const bool toFile = options.logToFile == 1 && options.logFilePath != nullptr;
  if (toConsole != !console.empty() || toFile != !file.empty()) std::abort();
  if (toConsole && toFile && console != file) std::abort();
  return 0;
}

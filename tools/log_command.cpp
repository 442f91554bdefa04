// errorlog tool: log, writing a line through a logging handle.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "errorlog.h"
#include "input.hpp"
#include "last_error.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

// Checks the command's words, fills in the handle's options, logs one line through the handle and
// destroys it. Whatever the user can get wrong in KIND, level, number or data file is found before
// the handle is created. Failures leave as thrown Failure values, and a library status becomes one
// through libraryFailure.
constexpr std::uint8_t kDefaultLevel = 3;
constexpr char kDefaultModule[] = "errorlog";

// Words {"err", "5", "disk", "full"} from 2 give "disk full"; a from at or past the end gives an
// empty string, so the message may be left out.
std::string joinWords(const std::vector<std::string> &words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// A text longer than 255 characters is cut short by snprintf.
Failure libraryFailure(const char *what, StatusCode status) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %u (0x%x) %s", what, status, status, getErrorDescription(status));
  return Failure{kExitFailure, text};
}

Failure usage(const std::string &message) { return usageError(message + " (see 'errorlog log --help')"); }

}  // namespace

int runLog(const Invocation &invocation) {
  std::string error;
  const std::vector<std::string> &words = invocation.operands;
  if (words.empty()) throw usage("log: missing KIND");
  const std::string &kind = words[0];
  const bool needsNumber = kind == "err" || kind == "syserr" || kind == "data";
  if (kind != "info" && !needsNumber) throw usage("log: unknown KIND " + shown(kind));
  // Past this check words[1] exists for every kind but info, which the reads below rely on.
  if (needsNumber && words.size() < 2) throw usage("log: " + kind + ": missing " + (kind == "data" ? "FILE" : "CODE"));

  std::uint8_t level = kDefaultLevel;
  if (const auto text = invocation.value(kOptionLevel)) {
    // The limit of 0xFF is what lets the result be narrowed to one byte.
    const auto parsed = parseNumber(*text, 0xFF, "level", error);
    if (!parsed) throw usageError(error);
    level = static_cast<std::uint8_t>(*parsed);
  }
  std::uint32_t number = 0;
  if (kind == "err" || kind == "syserr") {
    // An error number is later cast to int, hence the lower limit for syserr; a status code may
    // use all 32 bits.
    const auto parsed = parseNumber(words[1], kind == "err" ? 0xFFFFFFFFu : 0x7FFFFFFFu,
                                    kind == "err" ? "status code" : "error number", error);
    if (!parsed) throw usageError(error);
    number = *parsed;
  }
  std::vector<std::uint8_t> data;
  if (kind == "data") data = Input(words[1]).readAll();

  const auto file = invocation.value(kOptionFile);
  const auto module = invocation.value(kOptionModule);
  ErrorHandlerOptions options{};
  // Without a file the console is switched on, so the line has somewhere to go; with one, the
  // console must be asked for.
  options.logToConsole = (invocation.has(kOptionConsole) || !file) ? 1 : 0;
  options.logToFile = file ? 1 : 0;
  // options only borrows these characters: file and module must stay alive while it is in use.
  options.logFilePath = file ? file->c_str() : nullptr;
  options.logLevel = level;
  options.moduleName = module ? module->c_str() : kDefaultModule;

  ErrorHandler handle = nullptr;
  if (const StatusCode status = createErrorHandler(&handle, &options); status != ERRORLOG_OK) {
    throw libraryFailure("cannot create the logging handle", status);
  }
  // The message always travels as an argument, never as the format: a '%'
  // in it is just a character.
  const std::string message = joinWords(words, kind == "info" ? 1 : 2);
  StatusCode status = ERRORLOG_OK;
  if (kind == "info") {
    status = logInfoMsg(handle, "%s", message.c_str());
  } else if (kind == "err") {
    status = logErrMsg(handle, number, "%s", message.c_str());
  } else if (kind == "syserr") {
    // The text is fetched first, so that nothing comes between setting the last error and the call
    // that logs it.
    const char *text = message.c_str();
    setLastError(static_cast<int>(number));
    status = logSysErrMsg(handle, "%s", text);
  } else {
    status = logDataMsg(handle, data.data(), static_cast<std::uint32_t>(data.size()), "%s", message.c_str());
  }
  // Destroyed before status is tested, so that the throw below does not leak the handle.
  destroyErrorHandler(&handle);
  if (status != ERRORLOG_OK) throw libraryFailure("cannot log", status);
  return kExitOk;
}

}  // namespace errorlog::tool

// errorlog tool: log, writing a line through a logging handle.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "errorlog.h"
#include "last_error.hpp"

namespace errorlog::tool {

namespace {

constexpr OptionSpec kConsole{"--console", false};
constexpr OptionSpec kFile{"--file", true};
constexpr OptionSpec kLevel{"--level", true};
constexpr OptionSpec kModule{"--module", true};

constexpr std::uint8_t kDefaultLevel = 3;
constexpr char kDefaultModule[] = "errorlog";

std::string joinWords(const Args &words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

bool readAll(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error) {
  std::ifstream file;
  std::istream *in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      error = "cannot read '" + path + "'";
      return false;
    }
    in = &file;
  }
  bytes.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
  if (in->bad()) {
    error = "cannot read '" + path + "'";
    return false;
  }
  if (bytes.size() > 0xFFFFFFFFu) {
    error = "'" + path + "' is larger than 4 GiB";
    return false;
  }
  return true;
}

int reportStatus(const char *what, StatusCode status) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %u (0x%x) %s", what, status, status, getErrorDescription(status));
  reportError(text);
  return kExitFailure;
}

int usage(const std::string &message) {
  reportError(message + " (see 'errorlog log --help')");
  return kExitUsage;
}

}  // namespace

int runLog(const Args &args) {
  std::string error;
  const auto line = splitOptions(args, {kConsole, kFile, kLevel, kModule}, error);
  if (!line) {
    reportError(error);
    return kExitUsage;
  }
  const Args &words = line->operands;
  if (words.empty()) return usage("log: missing KIND");
  const std::string &kind = words[0];
  const bool needsNumber = kind == "err" || kind == "syserr" || kind == "data";
  if (kind != "info" && !needsNumber) return usage("log: unknown KIND '" + kind + "'");
  if (needsNumber && words.size() < 2) return usage("log: " + kind + ": missing " + (kind == "data" ? "FILE" : "CODE"));

  std::uint8_t level = kDefaultLevel;
  if (const auto text = line->value(kLevel.name)) {
    const auto parsed = parseNumber(*text, 0xFF, "level", error);
    if (!parsed) {
      reportError(error);
      return kExitUsage;
    }
    level = static_cast<std::uint8_t>(*parsed);
  }
  std::uint32_t number = 0;
  if (kind == "err" || kind == "syserr") {
    const auto parsed = parseNumber(words[1], kind == "err" ? 0xFFFFFFFFu : 0x7FFFFFFFu,
                                    kind == "err" ? "status code" : "error number", error);
    if (!parsed) {
      reportError(error);
      return kExitUsage;
    }
    number = *parsed;
  }
  std::vector<std::uint8_t> data;
  if (kind == "data" && !readAll(words[1], data, error)) {
    reportError(error);
    return kExitUsage;
  }

  const auto file = line->value(kFile.name);
  const auto module = line->value(kModule.name);
  ErrorHandlerOptions options{};
  options.logToConsole = (line->has(kConsole.name) || !file) ? 1 : 0;
  options.logToFile = file ? 1 : 0;
  options.logFilePath = file ? file->c_str() : nullptr;
  options.logLevel = level;
  options.moduleName = module ? module->c_str() : kDefaultModule;

  ErrorHandler handle = nullptr;
  if (const StatusCode status = createErrorHandler(&handle, &options); status != ERRORLOG_OK) {
    return reportStatus("cannot create the logging handle", status);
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
    const char *text = message.c_str();
    setLastError(static_cast<int>(number));
    status = logSysErrMsg(handle, "%s", text);
  } else {
    status = logDataMsg(handle, data.data(), static_cast<std::uint32_t>(data.size()), "%s", message.c_str());
  }
  destroyErrorHandler(&handle);
  return status == ERRORLOG_OK ? kExitOk : reportStatus("cannot log", status);
}

}  // namespace errorlog::tool

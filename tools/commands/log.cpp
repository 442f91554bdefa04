// errorlog tool: log, writing lines through a logging handle, from the
// command line or from standard input.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "errorlog.h"
#include "logging/line_format.hpp"
#include "escape.hpp"
#include "input.hpp"
#include "system.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

enum : int { kConsole = kFirstLongOption, kFile, kLevel, kModule };

constexpr Option kOptions[] = {
    {"console", kConsole, nullptr, "write to standard output (the default without --file)"},
    {"file", kFile, "PATH", "append to the log file PATH"},
    {"level", kLevel, "N", "the handle's level, 0 to 255 (default 3)"},
    {"module", kModule, "TAG", "the tag in every line, cut to 8 bytes (default errorlog)"},
};

constexpr std::uint8_t kDefaultLevel = 3;
constexpr char kDefaultModule[] = "errorlog";
constexpr std::string_view kBlanks = " \t";

// The kinds of line, in the order of kKinds, which names them for the
// command line and the help alike.
enum class Kind { info, err, syserr, data };

constexpr Term kKinds[] = {
    {"info", "MESSAGE", "an informational line (level 2 and up)"},
    {"err", "CODE MESSAGE", "an error line with CODE and its description (level 1 and up)"},
    {"syserr", "ERRNO MESSAGE", "an error line with the system's error ERRNO and its text"},
    {"data", "FILE|- MESSAGE", "a header line and a hex dump of FILE's bytes, or of\nstandard input's (level 3 and up)"},
};
static_assert(std::size(kKinds) == static_cast<std::size_t>(Kind::data) + 1, "every kind is named");

std::optional<Kind> kindNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i].word == name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

// The most bytes one dump holds: its length is 32 bits.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu;

// The module's tag as the library writes it, at most eight bytes, escaped as
// message text is so that no tag forges a line or reaches a terminal as an
// escape sequence. An escape or a character that does not fit whole is left
// out with all after it: a tag is never cut inside one.
std::string escapedModule(std::string_view module) {
  std::string tag;
  appendEscaped(tag, module, Escapes::controls, line_format::kModuleNameLength);
  return tag;
}

Failure outputFailure(int error) {
  return Failure{kExitFailure, std::string("cannot write to standard output: ") + std::strerror(error)};
}

// The CODE of err or the ERRNO of syserr.
std::optional<std::uint32_t> numberFor(Kind kind, std::string_view word, std::string &error) {
  return kind == Kind::err ? parseNumber(word, 0xFFFFFFFFu, "status code", error)
                           : parseNumber(word, 0x7FFFFFFFu, "error number", error);
}

std::string joinWords(const std::vector<std::string> &words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(kBlanks) == std::string_view::npos; }

// The lines of a message that are logged: split at each line feed, a CR
// before it going with it, and the blank ones left out. A line feed at the
// end ends the last line rather than starting another.
std::vector<std::string_view> messageLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isBlank(line)) lines.push_back(line);
  }
  return lines;
}

// A line of "NUMBER MESSAGE", not blank: its first word, and the message
// after the blanks that follow it (empty when there is none).
std::pair<std::string_view, std::string_view> splitNumber(std::string_view line) {
  const std::size_t start = line.find_first_not_of(kBlanks);
  const std::size_t end = line.find_first_of(kBlanks, start);
  if (end == std::string_view::npos) return {line.substr(start), {}};
  const std::size_t rest = line.find_first_not_of(kBlanks, end);
  return {line.substr(start, end - start), rest == std::string_view::npos ? std::string_view{} : line.substr(rest)};
}

Failure libraryFailure(const char *what, StatusCode status) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %u (0x%x) %s", what, status, status, getErrorDescription(status));
  return Failure{kExitFailure, text};
}

// The handle of one run, made once, so that a run writes one "Error Log
// started" line however many messages it logs, and destroyed however the
// run ends.
//
// output, when the lines go to the console, is standard output passed on by
// the tool: a write it saw fail ends the run.
class Handle {
 public:
  Handle(const ErrorHandlerOptions &options, const PassedOutput *output) : output_(output) {
    if (const StatusCode status = createErrorHandler(&handle_, &options); status != ERRORLOG_OK) {
      throw libraryFailure("cannot create the logging handle", status);
    }
    if (output_ != nullptr && output_->error() != 0) {
      destroyErrorHandler(&handle_);
      throw outputFailure(output_->error());
    }
  }
  ~Handle() { destroyErrorHandler(&handle_); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;

  // Logs text as one line of kind, number being the CODE of err or the
  // ERRNO of syserr. Every control byte but tab is escaped, so that no text
  // starts a line of its own or reaches a terminal as an escape sequence.
  void log(Kind kind, std::uint32_t number, std::string_view text, std::span<const std::uint8_t> data = {}) {
    std::string message;
    appendEscaped(message, text, Escapes::controls);
    // The message always travels as an argument, never as the format: a '%'
    // in it is just a character.
    StatusCode status = ERRORLOG_OK;
    switch (kind) {
      case Kind::info:
        status = logInfoMsg(handle_, "%s", message.c_str());
        break;
      case Kind::err:
        status = logErrMsg(handle_, number, "%s", message.c_str());
        break;
      case Kind::syserr:
        setLastError(static_cast<int>(number));
        status = logSysErrMsg(handle_, "%s", message.c_str());
        break;
      case Kind::data:
        status = logDataMsg(handle_, data.data(), static_cast<std::uint32_t>(data.size()), "%s", message.c_str());
        break;
    }
    if (status != ERRORLOG_OK) throw libraryFailure("cannot log", status);
    checkOutput();
  }

 private:
  void checkOutput() const {
    if (output_ != nullptr && output_->error() != 0) throw outputFailure(output_->error());
  }

  ErrorHandler handle_ = nullptr;
  const PassedOutput *output_;
};

// Messages from standard input, one a line, blank lines skipped; without a
// number each line starts with its own. A line whose number is bad is
// reported with its line number and skipped, so that one bad line in a
// batch loses no other, and the exit status is then 2, as for a bad word
// given to describe.
int logStandardInput(Handle &handle, Kind kind, std::optional<std::uint32_t> number) {
  Input input;
  std::string line;
  bool allGood = true;
  for (std::size_t lineNumber = 1; input.nextLine(line); ++lineNumber) {
    if (isBlank(line)) continue;
    if (kind == Kind::info || number) {
      handle.log(kind, number.value_or(0), line);
      continue;
    }
    const auto [word, message] = splitNumber(line);
    std::string error;
    const auto parsed = numberFor(kind, word, error);
    if (!parsed) {
      reportError("log: line " + std::to_string(lineNumber) + " of standard input: " + error);
      allGood = false;
      continue;
    }
    handle.log(kind, *parsed, message);
  }
  return allGood ? kExitOk : kExitUsage;
}

// The messages of the command line, or of standard input when it gives
// none.
int logMessages(Handle &handle, Kind kind, const std::vector<std::string> &words,
                std::optional<std::uint32_t> number, std::span<const std::uint8_t> data) {
  // A dump has one header line: line feeds in its message are escaped
  // rather than split.
  if (kind == Kind::data) {
    handle.log(kind, 0, joinWords(words, 2), data);
    return kExitOk;
  }
  const std::size_t messageAt = kind == Kind::info ? 1 : 2;
  if (words.size() <= messageAt) return logStandardInput(handle, kind, number);
  // Each line of the message is a line of the log. A message with no line
  // that is not blank, such as '', still logs one line, so that 'err CODE ""'
  // logs the code.
  const std::string message = joinWords(words, messageAt);
  std::vector<std::string_view> lines = messageLines(message);
  if (lines.empty()) lines.emplace_back();
  for (const std::string_view line : lines) handle.log(kind, number.value_or(0), line);
  return kExitOk;
}

}  // namespace

constinit const CommandInfo kLogInfo = {
    .options = kOptions,
    .operands = "KIND ...",
    .summary = "write log lines: info, err, syserr or data",
    .about = "Writes log lines through one logging handle, as a component would. KIND is\n"
             "one of:\n",
    .terms = kKinds,
    .notes = "MESSAGE is logged as it stands; several words are joined with spaces. A\n"
             "MESSAGE of several lines logs each as a line of its own (data's is its one\n"
             "header line, with \\n for a line feed). Without MESSAGE, info, err CODE and\n"
             "syserr ERRNO log each line of standard input through the same handle; err\n"
             "without CODE reads lines of CODE MESSAGE, syserr without ERRNO lines of ERRNO\n"
             "MESSAGE, and a line with a bad number is reported with its line number and\n"
             "skipped (exit status 2). Blank lines are skipped.\n"
             "Control bytes other than tab are written as \\xHH, as are DEL and bytes that\n"
             "are not UTF-8, in MESSAGE and in TAG alike, so no message forges a line or\n"
             "reaches a terminal as an escape sequence. TAG keeps what fits in 8 bytes,\n"
             "escapes and characters whole.\n"
             "Exit status: 1 when the library reports a failure (printed with its\n"
             "description) or a line could not be written to standard output.\n",
    .examples = "  $ errorlog log --file app.log --module backup err 0x45885202 rebuild of LD 3\n"
                "      an error line in app.log, as the backup module would write it\n"
                "  $ errorlog log data sense.bin sense data of LD 3\n"
                "      a header and a hex dump of sense.bin on standard output\n",
};

int runLog(const Invocation &invocation) {
  std::string error;
  const std::vector<std::string> &words = invocation.operands;
  if (words.empty()) throw usageError("missing KIND");
  const std::optional<Kind> kind = kindNamed(words[0]);
  if (!kind) throw usageError("unknown KIND " + shown(words[0]));
  if (*kind == Kind::data && words.size() < 2) throw usageError("data: missing FILE");

  std::uint8_t level = kDefaultLevel;
  if (const auto text = invocation.value(kLevel)) {
    const auto parsed = parseNumber(*text, 0xFF, "level", error);
    if (!parsed) throw usageError(error);
    level = static_cast<std::uint8_t>(*parsed);
  }
  // err's CODE and syserr's ERRNO; without it, each line of standard input
  // gives its own.
  std::optional<std::uint32_t> number;
  if ((*kind == Kind::err || *kind == Kind::syserr) && words.size() > 1) {
    number = numberFor(*kind, words[1], error);
    if (!number) throw usageError(error);
  }
  std::vector<std::uint8_t> data;
  if (*kind == Kind::data) data = Input(words[1]).readAll(kMaxDataBytes);

  const auto file = invocation.value(kFile);
  const std::string module = escapedModule(invocation.value(kModule).value_or(kDefaultModule));
  ErrorHandlerOptions options{};
  options.logToConsole = (invocation.has(kConsole) || !file) ? 1 : 0;
  options.logToFile = file ? 1 : 0;
  options.logFilePath = file ? file->c_str() : nullptr;
  options.logLevel = level;
  options.moduleName = module.c_str();

  // The library drops a console line it cannot write and says nothing: the
  // lines pass through the tool, which sees a write fail. A standard output
  // that is closed fails before anything is logged.
  PassedOutput output;
  if (options.logToConsole != 0) {
    if (const int failed = output.start(); failed == EBADF) throw outputFailure(failed);
  }
  int status = kExitOk;
  {
    Handle handle(options, &output);
    status = logMessages(handle, *kind, words, number, data);
  }
  output.finish();
  if (output.error() != 0) throw outputFailure(output.error());
  return status;
}

}  // namespace errorlog::tool

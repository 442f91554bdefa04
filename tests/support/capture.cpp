// Test support: what reached standard output and the log file.
#include "capture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "system.hpp"

namespace errorlog::test {

// The bytes come back unconverted, so carriage returns survive for splitLines to drop. A file that
// can't be opened yields an empty string, just as an empty file does.
std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    // Only a piece ended by '\n' loses its carriage returns: "a\r\nb\r" gives "a" and "b\r".
    std::size_t stop = end;
    while (!last && stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    // After an unterminated last piece this lands past the end of the text and stops the loop. A
    // final '\n' adds no empty line, while "a\n\n" gives "a" and "".
    start = end + 1;
  }
  return lines;
}

namespace {

// The message after the timestamp and tag, with the tag checked, or nothing
// when the line does not start with a timestamp and a tag.
std::optional<std::string> parseMessageLine(const std::string &line, const std::string &module, Writer writer,
                                            long tid) {
  static const std::regex shape(R"(^(\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) \[([^\]:]*):(-?\d+):(-?\d+)\] )");
  std::smatch match;
  // A wrong shape is no test failure here, since messageOf reports it but messagesOf accepts it.
  // Wrong values in a well-shaped line do fail the test, yet the message is still returned.
  if (!std::regex_search(line, match, shape)) return std::nullopt;
  const int month = std::stoi(match[1]), day = std::stoi(match[2]);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << line;
  EXPECT_EQ(match[7].str(), module) << line;
  if (writer == Writer::thisProcess) {
    EXPECT_EQ(std::stol(match[8]), currentProcessId()) << line;
  }
  if (tid != -1) {
    EXPECT_EQ(std::stol(match[9]), tid) << line;
  }
  // The pattern ends with the space after the tag, so "[app:7:9] poll" leaves "poll".
  return match.suffix().str();
}

}  // namespace

std::string messageOf(const std::string &line, const std::string &module, long tid) {
  std::optional<std::string> message = parseMessageLine(line, module, Writer::thisProcess, tid);
  if (!message) {
    ADD_FAILURE() << "not a message line: \"" << line << "\"";
    return "";
  }
  return *message;
}

std::vector<std::string> messagesOf(const std::string &text, const std::string &module, Writer writer) {
  std::vector<std::string> messages;
  for (const std::string &line : splitLines(text)) {
    messages.push_back(parseMessageLine(line, module, writer, -1).value_or(line));
  }
  return messages;
}

}  // namespace errorlog::test

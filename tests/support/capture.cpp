// Test support: what reached standard output and the log file.
#include "capture.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "system.hpp"

namespace errorlog::test {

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
    std::size_t stop = end;
    while (!last && stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

std::string messageOf(const std::string &line, const std::string &module, long tid) {
  static const std::regex shape(R"(^(\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) \[([^\]:]*):(-?\d+):(-?\d+)\] )");
  std::smatch match;
  if (!std::regex_search(line, match, shape)) {
    ADD_FAILURE() << "not a message line: \"" << line << "\"";
    return "";
  }
  const int month = std::stoi(match[1]), day = std::stoi(match[2]);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << line;
  EXPECT_EQ(match[7].str(), module) << line;
  EXPECT_EQ(std::stol(match[8]), currentProcessId()) << line;
  if (tid != -1) {
    EXPECT_EQ(std::stol(match[9]), tid) << line;
  }
  return match.suffix();
}

std::string localTimestamp(std::time_t moment) {
  const std::tm local = toLocalTime(moment);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  return text;
}

}  // namespace errorlog::test

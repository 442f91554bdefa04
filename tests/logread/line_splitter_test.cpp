// logread's LineSplitter: bytes in reads of any size become the same
// lines, LF or CR LF, each with its offset, a line too long to keep cut
// and its rest skipped, a last line without LF given by rest().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logread/line_splitter.hpp"

namespace {

using errorlog::logread::LineSplitter;
using errorlog::logread::SourceLine;

struct Line {
  std::string text;
  std::uint64_t offset;
  bool cut;
  bool operator==(const Line &) const = default;
};

std::vector<Line> split(const std::string &bytes, std::size_t readSize, std::uint64_t start = 0) {
  LineSplitter lines;
  lines.reset(start);
  std::vector<Line> out;
  SourceLine line;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t size = 0;
    char *room = lines.room(size);
    const std::size_t n = std::min({size, readSize, bytes.size() - at});
    bytes.copy(room, n, at);
    at += n;
    lines.added(n);
    while (lines.next(line)) out.push_back({std::string(line.text), line.offset, line.cut});
  }
  if (lines.rest(line)) out.push_back({std::string(line.text), line.offset, line.cut});
  return out;
}

TEST(LineSplitter, GivesTheSameLinesWhateverTheReads) {
  const std::string longLine(LineSplitter::kLongestLine + 10, 'x');
  const std::string bytes = "one\r\ntwo\n\n" + longLine + "\nafter\nlast";
  const std::vector<Line> expected = {
      {"one", 100, false},
      {"two", 105, false},
      {"", 109, false},
      {longLine.substr(0, LineSplitter::kLongestLine), 110, true},
      {"after", 110 + longLine.size() + 1, false},
      {"last", 110 + longLine.size() + 7, false},
  };
  for (const std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(readSize);
    EXPECT_EQ(split(bytes, readSize, 100), expected);
  }
}

TEST(LineSplitter, AnEndInsideACutLineGivesNoRest) {
  const std::string bytes(LineSplitter::kLongestLine + 5, 'y');
  const std::vector<Line> lines = split(bytes, 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].cut);
}

}  // namespace

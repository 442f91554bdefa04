// logread's LineSplitter: bytes in reads of any size become the same
// lines, LF or CR LF, each with its offset, a line too long to keep cut
// and its rest skipped, a last line without LF given by rest(); bytes
// viewed in place give the lines bytes read into its room give.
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

// Viewed where they are, in one piece.
std::vector<Line> splitViewed(const std::string &bytes, std::uint64_t start) {
  LineSplitter lines;
  lines.reset(start);
  lines.view(bytes.data(), bytes.size());
  std::vector<Line> out;
  SourceLine line;
  while (lines.next(line)) out.push_back({std::string(line.text), line.offset, line.cut});
  if (lines.rest(line)) out.push_back({std::string(line.text), line.offset, line.cut});
  return out;
}

TEST(LineSplitter, GivesTheSameLinesWhateverTheReads) {
  const std::string longLine(LineSplitter::kLongestLine + 10, 'x');
  const std::string bytes = "one\r\ntwo\n\n" + longLine + "\nafter\nlast";
  EXPECT_EQ(splitViewed(bytes, 100), split(bytes, bytes.size(), 100));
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

// The start of a line at the end of bytes viewed is kept, out of them,
// for the read that brings its end.
TEST(LineSplitter, AViewedLineEndsInTheNextRead) {
  // With lines before it in the view, and alone.
  for (const std::string start : {"one\ntw", "tw"}) {
    SCOPED_TRACE(start);
    LineSplitter lines;
    lines.reset(10);
    std::string viewed = start;
    lines.view(viewed.data(), viewed.size());
    SourceLine line;
    while (lines.next(line)) EXPECT_EQ(line.text, "one");
    std::size_t size = 0;
    char *room = lines.room(size);
    viewed.assign(viewed.size(), '#');  // the caller's bytes may go once room() is called
    room[0] = 'o';
    room[1] = '\n';
    lines.added(2);
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line.text, "two");
    EXPECT_EQ(line.offset, 10 + start.size() - 2);
  }
}

TEST(LineSplitter, AnEndInsideACutLineGivesNoRest) {
  const std::string bytes(LineSplitter::kLongestLine + 5, 'y');
  const std::vector<Line> lines = split(bytes, 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].cut);
}

}  // namespace

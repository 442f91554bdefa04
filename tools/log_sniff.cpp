// errorlog tool: telling a log file from another.
#include "log_sniff.hpp"

#include "bundle.hpp"
#include "input.hpp"
#include "logread/line_grammar.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

// A binary file's first lines are few bytes each, a text of another kind's
// are none of ours: eight lines tell.
constexpr int kLinesLooked = 8;

}  // namespace

bool readsAsLog(std::string_view head, bool whole) {
  if (head.empty()) return true;
  logread::LogLine line;
  for (int i = 0; i < kLinesLooked && !head.empty(); ++i) {
    std::size_t end = head.find('\n');
    if (end == std::string_view::npos) {
      // A line longer than the look is none of the library's.
      if (!whole) return false;
      end = head.size();
    }
    std::string_view text = head.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    logread::readLogLine(text, line);
    if (line.kind != logread::LineKind::none) return true;
    head.remove_prefix(end == head.size() ? end : end + 1);
  }
  return false;
}

std::string notALog(const std::string &path, std::string_view head, bool whole, std::string_view compression) {
  if (readsAsLog(head, whole)) return {};
  if (compression.empty() && isCompressedName(path)) {
    return "skipped " + shown(path) + ": its name says compressed, but it is neither compressed nor a log file";
  }
  return "skipped " + shown(path) + ": it is not a log file (no line of its start is one of a log)";
}

std::string openAsLog(Input &input, const BundleFile &file, logread::Compression &compressed) {
  compressed = input.decompress();
  if (!file.found && !isCompressedName(file.path)) return {};
  bool whole = false;
  const std::string_view head = input.peek(kSniffBytes, whole);
  return notALog(file.path, head, whole,
                 compressed == logread::Compression::none ? std::string_view() : logread::nameOf(compressed));
}

}  // namespace errorlog::tool

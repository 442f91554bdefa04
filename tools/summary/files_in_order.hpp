// errorlog tool: a summary's files read on several threads, each into a
// collector of its own, and taken in the order of the files.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "summary_collector.hpp"

namespace errorlog::tool::summary {

// What reading one file gave: its collector, and why it could not be read
// (whole or in part), empty when it could.
struct FileSummary {
  SummaryCollector collector;
  std::string error;
  bool leftOut = false;        // not read at all: it is no log
  std::exception_ptr failure;  // what read threw besides
};

// Reads files 0 to count - 1, each by read(i, summary) on one of up to
// threads threads (none of its own for one), and gives each to take(i,
// summary) on the calling thread, in order. Files are read at most a few
// ahead of the next taken, so that memory holds a few collectors however
// many files there are. A failure read threw is thrown from here when its
// file's turn comes, the files still being read first finished.
void readInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, FileSummary &)> &read,
                 const std::function<void(std::size_t, FileSummary &)> &take);

}  // namespace errorlog::tool::summary

// errorlog tool: the files a reader of logs is given, directories opened
// into their files, each file's log and host told, the rotations of one
// log put oldest first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace errorlog::tool {

// One file to read.
struct BundleFile {
  std::string path;  // as given, or the directory given joined with the name
  std::string host;  // the folder that holds it when a directory was given; empty else
  // Found in a directory rather than named: a file that is no log is then
  // left out, with a message, as a file of a bundle may be anything.
  bool found = false;
};

// The files of one log in the order they were written: its rotations,
// oldest first (app.log.3.gz, app.log.2.gz, app.log.1, app.log), and the
// dated ones (app.log-20261224) by their dates.
struct BundleLog {
  std::string name;  // the log's own file name, without the rotation's suffix
  std::string host;
  std::vector<BundleFile> files;
};

// The rotation a file name is of: the log's name and where the file goes
// among its rotations. A name with none of the rotations' suffixes (".N",
// "-YYYYMMDD", each with an optional ".gz", ".xz" or ".zst") is the log
// itself, the newest.
struct RotationOf {
  std::string log;
  int age = 0;        // 0 for the log itself; the larger, the older
  std::string date;   // for a dated rotation, YYYYMMDD; older sorts first
};
RotationOf rotationOf(const std::string &name);

// Whether a file name says it is compressed: .gz, .xz or .zst.
bool isCompressedName(std::string_view name);

// The operands in their order. "-" stays standard input. A directory gives
// every file below it that is not hidden, its host the name of the folder
// that holds it, and its logs each with their rotations oldest first; a
// file named itself is a log of its own. Each file's rotations found in one
// directory form one log. A path that is neither a file nor a directory
// stays as given, for the reader to report. The folders that hold no file
// at all (the outermost of them) go to withoutLogs, for the caller to
// report.
std::vector<BundleLog> bundleOf(const std::vector<std::string> &operands, std::vector<std::string> &withoutLogs);

}  // namespace errorlog::tool

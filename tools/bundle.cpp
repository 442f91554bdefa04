// errorlog tool: the files a reader of logs is given.
#include "bundle.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <tuple>

namespace errorlog::tool {

namespace {

namespace fs = std::filesystem;

// Turns the operands into a list of logs, each with its files in reading order. bundleOf hands a
// directory to addDirectory, which groups the names it finds by the log that rotationOf reads from
// them, sorts each group by ageKey and then descends into the subfolders. Any other operand
// becomes a log of its own. Rotation and compression are judged by name alone; no file is opened
// here.
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Empty text is refused, so a name ending in a bare dot has no rotation number.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Oldest first: numbered rotations by their number, largest first; then
// dated ones by date; then a compressed file with neither; the log itself
// last.
std::tuple<int, long, std::string> ageKey(const RotationOf &rotation, bool compressed) {
  // The age is negated because tuples sort ascending: app.log.3 gets -3 and comes before app.log.1
  // with -1.
  if (rotation.age > 0) return {0, -static_cast<long>(rotation.age), ""};
  if (!rotation.date.empty()) return {1, 0, rotation.date};
  return {compressed ? 2 : 3, 0, ""};
}

std::string joined(const std::string &directory, const std::string &name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The files below directory, each in its folder's logs, oldest rotation
// first; folders and names in order, so that a bundle reads alike every
// time.
// Returns how many files it found below directory; folders with none below
// them are added to empty, the outermost of them alone.
std::size_t addDirectory(const std::string &directory, std::vector<BundleLog> &logs, std::vector<std::string> &empty) {
  const std::size_t emptyBefore = empty.size();
  std::size_t found = 0;
  std::error_code error;
  std::vector<std::string> names;
  // An error ends the walk but keeps the names read so far; a directory that cannot be opened
  // yields none and is reported as empty.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') names.push_back(name);
  }
  // Directory iteration has no set order, so sorting here is what makes the result repeatable.
  std::sort(names.begin(), names.end());
  // A path with a trailing slash has an empty filename, so logs/web1/ takes web1 from its parent
  // path.
  const std::string host = fs::path(directory).lexically_normal().filename().string().empty()
                               ? fs::path(directory).lexically_normal().parent_path().filename().string()
                               : fs::path(directory).lexically_normal().filename().string();
  std::map<std::string, BundleLog> here;
  std::vector<std::string> folders;
  for (const std::string &name : names) {
    const std::string path = joined(directory, name);
    if (fs::is_directory(path, error)) {
      folders.push_back(path);
      continue;
    }
    const RotationOf rotation = rotationOf(name);
    BundleLog &log = here[rotation.log];
    log.name = rotation.log;
    log.host = host;
    log.files.push_back({path, host, true});
    ++found;
  }
  for (auto &[name, log] : here) {
    // app.log.1 and app.log.1.gz have equal keys; the stable sort leaves them in the name order
    // set above.
    std::stable_sort(log.files.begin(), log.files.end(), [](const BundleFile &a, const BundleFile &b) {
      const std::string nameA = fs::path(a.path).filename().string();
      const std::string nameB = fs::path(b.path).filename().string();
      return ageKey(rotationOf(nameA), isCompressedName(nameA)) < ageKey(rotationOf(nameB), isCompressedName(nameB));
    });
    logs.push_back(std::move(log));
  }
  for (const std::string &folder : folders) found += addDirectory(folder, logs, empty);
  if (found == 0) {
    // Drops what the subfolders added, so this directory stands for them all: if a/b and a/c hold
    // nothing, only a is listed.
    empty.resize(emptyBefore);
    empty.push_back(directory);
  }
  return found;
}

}  // namespace

// Reads app.log.2.gz as log app.log with age 2. One compression suffix is removed first, so that
// the number or date is at the end of the rest.
RotationOf rotationOf(const std::string &name) {
  std::string_view rest = name;
  for (const std::string_view suffix : {std::string_view(".gz"), std::string_view(".xz"), std::string_view(".zst")}) {
    if (endsWith(rest, suffix) && rest.size() > suffix.size()) {
      rest.remove_suffix(suffix.size());
      break;
    }
  }
  RotationOf rotation;
  const std::size_t dot = rest.rfind('.');
  // At most six digits keeps std::stoi within range; app.12345678 is therefore not a numbered
  // rotation and keeps its whole name.
  if (dot != std::string_view::npos && dot > 0 && allDigits(rest.substr(dot + 1)) && rest.size() - dot - 1 <= 6) {
    rotation.log = std::string(rest.substr(0, dot));
    rotation.age = std::stoi(std::string(rest.substr(dot + 1)));
    // An age of 0 is no rotation: app.log.0 falls through, and the log name set above is replaced
    // by the full one.
    if (rotation.age > 0) return rotation;
  }
  const std::size_t dash = rest.rfind('-');
  if (dash != std::string_view::npos && dash > 0 && rest.size() - dash - 1 == 8 && allDigits(rest.substr(dash + 1))) {
    rotation.log = std::string(rest.substr(0, dash));
    rotation.age = 0;
    rotation.date = std::string(rest.substr(dash + 1));
    return rotation;
  }
  rotation.log = std::string(rest);
  rotation.age = 0;
  return rotation;
}

bool isCompressedName(std::string_view name) {
  return endsWith(name, ".gz") || endsWith(name, ".xz") || endsWith(name, ".zst");
}

std::vector<BundleLog> bundleOf(const std::vector<std::string> &operands, std::vector<std::string> &withoutLogs) {
  std::vector<BundleLog> logs;
  for (const std::string &operand : operands) {
    std::error_code error;
    // A path that does not exist is no directory either, so it goes on as a log and is not listed
    // in withoutLogs.
    if (operand != "-" && fs::is_directory(operand, error)) {
      addDirectory(operand, logs, withoutLogs);
      continue;
    }
    logs.push_back({operand, "", {{operand, ""}}});
  }
  return logs;
}

}  // namespace errorlog::tool

// errorlog ship: a rotated file found by its identity.
#include "rotated_file.hpp"

#include <array>
#include <string_view>

#include "system.hpp"

namespace errorlog::tool::ship {

namespace {

bool isCompressed(std::string_view name) {
  constexpr std::array<std::string_view, 5> kSuffixes = {".gz", ".bz2", ".xz", ".zst", ".lz4"};
  for (const std::string_view suffix : kSuffixes) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

// Compares device and inode first, so that a file is opened only when both match; the head then
// tells it from a new file given a freed inode number.
bool holds(const std::string &candidate, const FileIdentity &identity, const std::string &head) {
  const std::optional<FileNumbers> numbers = regularFileNumbers(candidate);
  if (!numbers || numbers->device != identity.device || numbers->index != identity.index) return false;
  // With no head stored, the identity alone decides.
  if (head.empty()) return true;
  const int fd = openForReading(candidate);
  if (fd < 0) return false;
  std::string bytes(head.size(), '\0');
  const long n = readAt(fd, bytes.data(), bytes.size(), 0);
  closeDescriptor(fd);
  // A file now shorter than the head gives a short read, and so no match.
  return n == static_cast<long>(bytes.size()) && bytes == head;
}

}  // namespace

std::optional<std::string> findRotated(const std::string &path, const FileIdentity &identity, const std::string &head) {
  const std::size_t slash = path.find_last_of('/');
  // "app.log" gives ".", "/app.log" gives "/", and "/var/log/app.log" gives "/var/log".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const std::string &name : directoryNames(directory)) {
    // A name needs base, a separator and at least one byte more: for "app.log" (7 bytes), 9 or
    // more. This passes over the followed path itself and keeps the index below in range.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0) continue;
    if (name[base.size()] != '.' && name[base.size()] != '-') continue;
    if (isCompressed(name)) continue;
    std::string candidate = (slash == std::string::npos ? std::string() : directory + "/") + name;
    if (holds(candidate, identity, head)) return candidate;
  }
  return std::nullopt;
}

}  // namespace errorlog::tool::ship

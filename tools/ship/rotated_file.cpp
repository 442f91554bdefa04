// errorlog ship: a rotated file found by its identity.
#include "rotated_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string_view>

namespace errorlog::tool::ship {

namespace {

bool isCompressed(std::string_view name) {
  constexpr std::array<std::string_view, 5> kSuffixes = {".gz", ".bz2", ".xz", ".zst", ".lz4"};
  for (const std::string_view suffix : kSuffixes) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

bool holds(const std::string &candidate, const FileIdentity &identity, const std::string &head) {
  struct stat status {};
  if (::stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (static_cast<std::uint64_t>(status.st_dev) != identity.device ||
      static_cast<std::uint64_t>(status.st_ino) != identity.index) {
    return false;
  }
  if (head.empty()) return true;
  const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::string bytes(head.size(), '\0');
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size()) && bytes == head;
}

}  // namespace

std::optional<std::string> findRotated(const std::string &path, const FileIdentity &identity, const std::string &head) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return std::nullopt;
  while (const dirent *entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= base.size() + 1 || name.substr(0, base.size()) != base) continue;
    if (name[base.size()] != '.' && name[base.size()] != '-') continue;
    if (isCompressed(name)) continue;
    std::string candidate = (slash == std::string::npos ? std::string() : directory + "/") + std::string(name);
    if (holds(candidate, identity, head)) return candidate;
  }
  return std::nullopt;
}

}  // namespace errorlog::tool::ship

// errorlog ship: the key of a log file.
#include "file_key.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace errorlog::tool::ship {

std::string headOf(const logread::SourceLine &first, bool ended) {
  std::string head(first.text);
  // The splitter gives a line without its line end; the byte after the
  // text, still in its buffer, says whether a CR stood before the LF.
  if (ended && !first.cut) head += first.text.data()[first.text.size()] == '\r' ? "\r\n" : "\n";
  if (head.size() > kHeadBytes) head.resize(kHeadBytes);
  return head;
}

std::string fileIdOf(const FileIdentity &identity, std::string_view head) {
  // FNV-1a: the key needs a hash that stays the same in every build and
  // release, not one that resists an attacker, who could only make his own
  // file's records collide with his own.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : head) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%llu-%llu-%016llx", static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.index), static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace errorlog::tool::ship

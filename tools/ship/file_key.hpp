// errorlog ship: the key that tells a log file apart from every other one
// of its host, for as long as it exists and after.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "logread/followed_file.hpp"
#include "logread/line_splitter.hpp"

namespace errorlog::tool::ship {

using FileIdentity = logread::FollowedFile::Identity;

// The most bytes of a file's first line that tell it apart: a log's first
// line is its creation line, with the time and the process that made it,
// well within this.
inline constexpr std::size_t kHeadBytes = 256;

// A file's head: its first line as the file holds it, line end included
// (LF or CR LF), or its first kHeadBytes bytes when longer. first is the
// splitter's first line of the file; ended says it has its line end (it is
// not the rest of a file that ends without one).
std::string headOf(const logread::SourceLine &first, bool ended);

// The file's key in the store: its device, its inode number and a hash of
// its head, "DEVICE-INODE-HASH" in decimal, decimal and 16 hex digits. A
// rename keeps all three; a new file given a freed inode number has another
// first line, and so another hash.
std::string fileIdOf(const FileIdentity &identity, std::string_view head);

}  // namespace errorlog::tool::ship

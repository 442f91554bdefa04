// errorlog tool: whether a file read as part of a bundle is a log file at
// all, told from its first lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "logread/compressed/decompressor.hpp"

namespace errorlog::tool {

// How many bytes of a file's start are looked at.
inline constexpr std::size_t kSniffBytes = 4096;

// Whether head, the first bytes of a file (decompressed), read as a log
// file's: one of its first lines is the library's message or dump line (a
// rotation can begin inside a dump, a killed writer's torn line can come
// first), or it holds no line at all. whole: head is the whole file.
bool readsAsLog(std::string_view head, bool whole);

// Why a file found in a folder, or one named as compressed, is left out,
// given its first bytes and the compression they were found to have
// (nameOf()'s name, empty for none); empty when it reads as a log file.
std::string notALog(const std::string &path, std::string_view head, bool whole, std::string_view compression);

class Input;
struct BundleFile;

// Makes input give file's log (decompressed as its first bytes say) and,
// for a file found in a folder or named as compressed, looks at its start:
// returns why the file is left out, empty when it is to be read. Returns
// the compression found in compressed.
std::string openAsLog(Input &input, const BundleFile &file, logread::Compression &compressed);

}  // namespace errorlog::tool

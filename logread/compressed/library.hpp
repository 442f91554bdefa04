// logread: a decompression library's calls, loaded when the first log of
// its compression is met. Linked into the tool, zlib, liblzma and libzstd
// would be mapped at every start of every command, which would make the
// tool's start-up half as slow again; where they are linked statically
// (the Windows builds, ERRORLOG_LINKED_CODECS) the calls are the linked
// ones.
#pragma once

#include <string>

#include "decompressor.hpp"

namespace errorlog::logread::codecs {

// Loads the shared library soname, kept until the program exits; throws
// DamagedInput naming what, the compression that needs it, otherwise.
void *loadLibrary(const char *soname, const char *what);
// One of its functions by name, or null.
void *librarySymbol(void *library, const char *name);

}  // namespace errorlog::logread::codecs

// Fills the table calls (a struct of function pointers named after the
// functions) from the library soname, or from the linked library.
#if defined(ERRORLOG_LINKED_CODECS)
#define ERRORLOG_CODEC_CALL(calls, library, name) (calls).name = &::name;
#define ERRORLOG_CODEC_LIBRARY(soname, what) nullptr
#else
#define ERRORLOG_CODEC_CALL(calls, library, name)                                                    \
  (calls).name = reinterpret_cast<decltype(&::name)>(::errorlog::logread::codecs::librarySymbol(library, #name)); \
  if ((calls).name == nullptr) throw ::errorlog::logread::DamagedInput{"its library lacks " #name};
#define ERRORLOG_CODEC_LIBRARY(soname, what) ::errorlog::logread::codecs::loadLibrary(soname, what)
#endif

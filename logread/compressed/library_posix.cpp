// logread: decompression libraries loaded when needed (POSIX).
#include <dlfcn.h>

#include "library.hpp"

namespace errorlog::logread::codecs {

// Opens a codec's library and looks up its functions, turning a failed load into DamagedInput with
// the loader's own reason.
void *loadLibrary(const char *soname, const char *what) {
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = ::dlerror();
    throw DamagedInput{std::string(what) + " data, and " + soname +
                       " cannot be loaded: " + (reason != nullptr ? reason : "not found")};
  }
  return library;
}

void *librarySymbol(void *library, const char *name) { return ::dlsym(library, name); }

}  // namespace errorlog::logread::codecs

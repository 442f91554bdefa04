// errorlog ship: libpq loaded when ship runs.
#include "libpq.hpp"

#include <dlfcn.h>

#include "report.hpp"

namespace errorlog::tool::ship {

namespace {

Libpq load() {
  void *library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = ::dlerror();
    throw inputError(std::string("ship needs libpq (libpq.so.5), which cannot be loaded: ") +
                     (reason != nullptr ? reason : "not found"));
  }
  Libpq calls;
#define ERRORLOG_LIBPQ_LOAD(name)                                                        \
  calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));              \
  if (calls.name == nullptr) throw inputError("libpq.so.5 lacks " #name ": too old a libpq");
  ERRORLOG_LIBPQ_CALLS(ERRORLOG_LIBPQ_LOAD)
#undef ERRORLOG_LIBPQ_LOAD
  // Kept loaded until the tool exits.
  return calls;
}

}  // namespace

const Libpq &libpq() {
  static const Libpq calls = load();
  return calls;
}

}  // namespace errorlog::tool::ship

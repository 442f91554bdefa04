// errorlog ship: libpq loaded when ship runs.
#include "libpq.hpp"

#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool::ship {

namespace {

Libpq load() {
  std::string reason;
  void *library = loadLibrary("libpq.so.5", reason);
  if (library == nullptr) throw inputError("ship needs libpq (libpq.so.5), which cannot be loaded: " + reason);
  Libpq calls;
#define ERRORLOG_LIBPQ_LOAD(name)                                                \
  calls.name = reinterpret_cast<decltype(&::name)>(librarySymbol(library, #name)); \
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

// A code kept by an object that is destroyed at exit, after everything made
// during the program: the category must still be there for its message.
// Built with the undefined-behaviour sanitizer, which reports a call through
// a destroyed object.
#include <cstdio>
#include <system_error>

#include "errorlog.hpp"

namespace {

struct Monitor {
  std::error_code last;
  ~Monitor() { std::printf("last: %s\n", last.message().c_str()); }
};

// Made before the category, so destroyed after anything made later.
Monitor monitor;

}  // namespace

int main() {
  monitor.last = errorlog::make_error_code(0x4030);
  return 0;
}

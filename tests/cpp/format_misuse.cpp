// Must not compile: the Logger's formats are checked against their
// arguments when the caller is compiled. Each misuse below is compiled on
// its own and must fail, naming the check that stopped it; the mended
// calls must compile, so a failure can only come from the check.
#include <string>

#include "errorlog.hpp"

void misuse(const errorlog::Logger &log, const char *runtimeFormat);

void misuse(const errorlog::Logger &log, const char *runtimeFormat) {
  static_cast<void>(runtimeFormat);
#if defined(MENDED)
  log.error(1, "LD %d", 3);
  log.info("LD %s", std::string("3").c_str());
  log.info(ERRORLOG_FORMAT("LD %d"), 3);
  log.info("LD %d failed", 3);
  log.info("100% done, 50%) and %%d");
#elif defined(MISUSE_MISMATCH)
  log.error(1, "LD %s", 3);
#elif defined(MISUSE_LONE_CONVERSION)  // C++20: a lone text that lost its argument
  log.info("LD %d failed");
#elif defined(MISUSE_RUNTIME_FORMAT)  // C++20: a format the compiler cannot see
  log.info(runtimeFormat, 3);
#elif defined(MISUSE_STRING_ARGUMENT)
  log.info("LD %s", std::string("3"));
#elif defined(MISUSE_CHECKED_MISMATCH)
  log.info(ERRORLOG_FORMAT("LD %s"), 3);
#endif
}

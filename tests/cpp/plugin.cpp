// A plug-in that makes errorlog codes in a shared object of its own, built
// with its symbols hidden as plug-ins often are. Its one entry point hands
// a code back to the program that loaded it.
#include <system_error>

#include "errorlog.hpp"

#if defined(_WIN32)
#define PLUGIN_API extern "C" __declspec(dllexport)
#else
#define PLUGIN_API extern "C" __attribute__((visibility("default")))
#endif

PLUGIN_API void errorlog_plugin_error_code(StatusCode code, std::error_code *error);

PLUGIN_API void errorlog_plugin_error_code(StatusCode code, std::error_code *error) {
  *error = errorlog::make_error_code(code);
}

// Codes made in a plug-in, compared with the program's own. On ELF the
// category is one object in the process: the plug-in is linked to the
// program, or (with ERRORLOG_PLUGIN_PATH) loaded with dlopen by a program
// that exports its symbols. On Windows each DLL has its own copy, which
// is_status_category and status_of see through.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "errorlog.hpp"

#if defined(ERRORLOG_PLUGIN_PATH)
#include <dlfcn.h>
#else
extern "C" void errorlog_plugin_error_code(StatusCode code, std::error_code *error);
#endif

namespace {

std::error_code pluginCode(StatusCode code) {
  std::error_code error;
#if defined(ERRORLOG_PLUGIN_PATH)
  using MakeCode = void (*)(StatusCode, std::error_code *);
  static void *const plugin = dlopen(ERRORLOG_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    ADD_FAILURE() << dlerror();
    return error;
  }
  const auto make = reinterpret_cast<MakeCode>(dlsym(plugin, "errorlog_plugin_error_code"));
  if (make == nullptr) {
    ADD_FAILURE() << dlerror();
    return error;
  }
  make(code, &error);
#else
  errorlog_plugin_error_code(code, &error);
#endif
  return error;
}

TEST(PluginCategory, PluginCodesAreTheProgramsCodes) {
  const std::error_code fromPlugin = pluginCode(0x4030);
  EXPECT_EQ(fromPlugin.message(), "logical drive not found");
  EXPECT_TRUE(errorlog::is_status_category(fromPlugin.category()));
  EXPECT_EQ(errorlog::status_of(fromPlugin), 0x4030u);
#if defined(_WIN32)
  // The DLL's copy is another object, which only the name tells apart.
  EXPECT_NE(&fromPlugin.category(), &errorlog::status_category());
  EXPECT_NE(fromPlugin, errorlog::make_error_code(0x4030));
#else
  EXPECT_EQ(&fromPlugin.category(), &errorlog::status_category());
  EXPECT_EQ(fromPlugin, errorlog::make_error_code(0x4030));
  EXPECT_NE(fromPlugin, errorlog::make_error_code(0x4031));
#endif
}

}  // namespace

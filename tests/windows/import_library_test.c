/* A C program linked against errorlog.lib alone, the import library made
 * for Visual C++: it starts only if errorlog.lib names errorlog.dll and each
 * import it uses, and its calls reach the library. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "errorlog.h"

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  static const uint8_t sense[14] = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x88, 0x52};
  ErrorHandler handle = NULL;

  check(GetModuleHandleA("errorlog.dll") != NULL, "errorlog.dll is loaded");
  check(strcmp(getErrorDescription(0x4030), "logical drive not found") == 0, "getErrorDescription");
  check(formKELMErrorCode(0x02, sense, sizeof sense) == 0x45885202u, "formKELMErrorCode");
  check(createErrorHandler(&handle, NULL) == ERRORLOG_OK && handle != NULL, "createErrorHandler");
  check(logInfoMsg(handle, "through errorlog.lib") == ERRORLOG_OK, "logInfoMsg");
  check(destroyErrorHandler(&handle) == ERRORLOG_OK && handle == NULL, "destroyErrorHandler");
  return failures == 0 ? 0 : 1;
}

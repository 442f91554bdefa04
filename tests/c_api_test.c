/* The public header as a C99 program sees it: it compiles with pedantic
 * warnings as errors, and the entry points link and answer from C. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "errorlog.h"

static int failures = 0;

#define CHECK(condition)                                            \
  do {                                                              \
    if (!(condition)) {                                             \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                   \
    }                                                               \
  } while (0)

/* The version macros work in the preprocessor, as callers use them. */
#if !defined(ERRORLOG_VERSION) || ERRORLOG_VERSION < 10000
#error "ERRORLOG_VERSION is missing or not a number the preprocessor can compare"
#endif

int main(void) {
  static const uint8_t sense[14] = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x88, 0x52};
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  StatusCode code = formKELMErrorCode(0x02, sense, (uint32_t)sizeof sense);

  CHECK(code == 0x45885202u);
  CHECK(isKELMErrorCode(code) == 1);
  CHECK(getKELMErrorStatus(code) == 0x02);
  CHECK(getKELMErrorAscq(code) == 0x52);
  CHECK(getKELMErrorAsc(code) == 0x88);
  CHECK(getKELMErrorSenseKey(code) == 0x5);
  CHECK(strcmp(getErrorDescription(code), "rebuild is already running") == 0);
  CHECK(getKELMErrorDescription(code, fields, (uint32_t)sizeof fields) == ERRORLOG_OK);
  CHECK(strcmp(fields, "completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52") == 0);
  CHECK(getKELMErrorDescription(code, NULL, 60) == ERRORLOG_INVALID_PARAMETER);
  CHECK(strcmp(getErrorDescription(ERRORLOG_PATH_TOO_LONG), "the file path is too long") == 0);

  /* The options record as C lays it out: callers built by any compiler
   * against this header must agree with the library on these offsets. */
  CHECK(offsetof(ErrorHandlerOptions, logToConsole) == 0);
  CHECK(offsetof(ErrorHandlerOptions, logToFile) == 2);
  CHECK(offsetof(ErrorHandlerOptions, logLevel) == 5);
  CHECK(offsetof(ErrorHandlerOptions, logSizeLimit) == 6);
  CHECK(offsetof(ErrorHandlerOptions, reserved2) == 8);
  CHECK(offsetof(ErrorHandlerOptions, logFilePath) == 16);
  if (sizeof(void *) == 8) {
    CHECK(offsetof(ErrorHandlerOptions, reserved3) == 24);
    CHECK(offsetof(ErrorHandlerOptions, moduleName) == 32);
    CHECK(sizeof(ErrorHandlerOptions) == 40);
  }

  /* The header's version is the build's project version, and the single
   * number orders versions as their parts do. */
  CHECK(ERRORLOG_VERSION_MAJOR == ERRORLOG_PROJECT_VERSION_MAJOR);
  CHECK(ERRORLOG_VERSION_MINOR == ERRORLOG_PROJECT_VERSION_MINOR);
  CHECK(ERRORLOG_VERSION_PATCH == ERRORLOG_PROJECT_VERSION_PATCH);
  CHECK(ERRORLOG_VERSION ==
        ERRORLOG_PROJECT_VERSION_MAJOR * 10000 + ERRORLOG_PROJECT_VERSION_MINOR * 100 + ERRORLOG_PROJECT_VERSION_PATCH);
  CHECK(ERRORLOG_VERSION_MINOR < 100 && ERRORLOG_VERSION_PATCH < 100);

  {
    ErrorHandlerOptions options = {0};
    ErrorHandler handle = NULL;
    CHECK(createErrorHandler(&handle, &options) == ERRORLOG_OK);
    CHECK(handle != NULL);
    CHECK(logInfoMsg(handle, "%d", 1) == ERRORLOG_OK);
    CHECK(logErrMsg(handle, code, "%s", "x") == ERRORLOG_OK);
    CHECK(logSysErrMsg(handle, "x") == ERRORLOG_OK);
    CHECK(logDataMsg(handle, sense, 14u, "x") == ERRORLOG_OK);
    CHECK(modifyErrorHandler(handle, &options) == ERRORLOG_NOT_IMPLEMENTED);
    CHECK(destroyErrorHandler(&handle) == ERRORLOG_OK);
    CHECK(handle == NULL);
    CHECK(logInfoMsg(handle, "x") == ERRORLOG_INVALID_PARAMETER);
  }

  if (failures == 0) printf("c_api_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}

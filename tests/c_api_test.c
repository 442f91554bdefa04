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

/* A failed controller command, as a component of the family meets it: the
 * command ends with completion status 0x02 and sense data saying "rebuild is
 * already running"; the status is folded into one code, which is logged to
 * the console and to a log file.
 *
 *   typical_event [LOGFILE]      (default: typical_event.log)
 */
#include <stdint.h>
#include <stdio.h>

#include <errorlog.h>

int main(int argc, char **argv) {
  /* Fixed-format sense data: sense key 5 in byte 2, ASC 0x88 and ASCQ 0x52
   * in bytes 12 and 13. */
  static const uint8_t sense[18] = {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00,
                                    0x00, 0x00, 0x00, 0x88, 0x52, 0x00, 0x00, 0x00, 0x00};
  ErrorHandlerOptions options = {0};
  ErrorHandler log = NULL;
  StatusCode status;
  StatusCode code;

  options.logToConsole = 1;
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = argc > 1 ? argv[1] : "typical_event.log";
  options.moduleName = "example";
  status = createErrorHandler(&log, &options);
  if (status != ERRORLOG_OK) {
    fprintf(stderr, "cannot log to %s: %s\n", options.logFilePath, getErrorDescription(status));
    return 1;
  }

  code = formKELMErrorCode(0x02, sense, (uint32_t)sizeof sense);
  logErrMsg(log, code, "rebuild start on LD %d", 3);
  logDataMsg(log, sense, (uint32_t)sizeof sense, "sense data");

  destroyErrorHandler(&log);
  printf("appended to %s\n", options.logFilePath);
  return 0;
}

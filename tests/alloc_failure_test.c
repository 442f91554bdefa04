/* createErrorHandler when memory runs out. This program's own calloc takes
 * the place of the C library's for the whole process, the library included,
 * and fails on request; the probe of the log file has then already run. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errorlog.h"

extern void *__libc_calloc(size_t count, size_t size);

static int failAllocations = 0;

void *calloc(size_t count, size_t size) {
  return failAllocations ? NULL : __libc_calloc(count, size);
}

int main(void) {
  char path[] = "/tmp/errorlog-alloc-XXXXXX";
  int fd = mkstemp(path);
  ErrorHandlerOptions options;
  ErrorHandler handle = (ErrorHandler)&options; /* any value not made by the library */
  struct stat info;
  StatusCode status;

  if (fd < 0) return 2;
  close(fd);
  unlink(path);
  memset(&options, 0, sizeof options);
  options.logToConsole = 1;
  options.logToFile = 1;
  options.logFilePath = path;

  fflush(stdout);
  failAllocations = 1;
  status = createErrorHandler(&handle, &options);
  failAllocations = 0;

  if (status != ERRORLOG_OUT_OF_MEMORY) {
    fprintf(stderr, "expected 257, got %u\n", (unsigned)status);
    return 1;
  }
  if (handle != (ErrorHandler)&options) {
    fprintf(stderr, "the caller's handle variable changed\n");
    return 1;
  }
  if (stat(path, &info) != 0 || info.st_size != 0) {
    fprintf(stderr, "the probe should leave an empty log file\n");
    return 1;
  }
  unlink(path);
  printf("alloc_failure_test: 257, handle unchanged, empty log file left\n");
  return 0;
}

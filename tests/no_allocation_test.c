/* No logging call allocates from the heap once its handle exists: each
 * works in buffers of its own on the stack. This program's allocator
 * functions take the place of the C library's for the whole process, the
 * library included, and count every call while the entry points run. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "errorlog.h"

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *pointer, size_t size);

static volatile int counting = 0;
static volatile long allocations = 0;

void *malloc(size_t size) {
  if (counting) ++allocations;
  return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  if (counting) ++allocations;
  return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) {
  if (counting) ++allocations;
  return __libc_realloc(pointer, size);
}

static void logEverything(ErrorHandler handle, const unsigned char *data) {
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  StatusCode code = formKELMErrorCode(0x02, data, 18);
  logInfoMsg(handle, "info %d %s", 1, "text");
  logErrMsg(handle, code, "err %u", 2u);
  errno = ENOENT;
  logSysErrMsg(handle, "syserr");
  logDataMsg(handle, data, 40, "data");
  getErrorDescription(code);
  getKELMErrorDescription(code, fields, sizeof fields);
  modifyErrorHandler(handle, NULL);
}

int main(void) {
  char path[] = "/tmp/errorlog-noalloc-XXXXXX";
  int fd = mkstemp(path);
  unsigned char data[40];
  ErrorHandlerOptions options;
  ErrorHandler handle = NULL;
  int i;

  if (fd < 0) return 2;
  close(fd);
  for (i = 0; i < 40; ++i) data[i] = (unsigned char)i;
  memset(&options, 0, sizeof options);
  options.logToConsole = 1;
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = path;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) return 2;

  /* The first round lets the C library set up what it keeps for good: the
   * standard output buffer, the time zone. */
  logEverything(handle, data);
  counting = 1;
  for (i = 0; i < 100; ++i) logEverything(handle, data);
  counting = 0;

  destroyErrorHandler(&handle);
  unlink(path);
  if (allocations != 0) {
    fprintf(stderr, "no_allocation_test: %ld heap allocations in the logging calls\n", allocations);
    return 1;
  }
  fprintf(stderr, "no_allocation_test: no heap allocation in 100 rounds of every call\n");
  return 0;
}

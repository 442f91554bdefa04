/* errorlog: status codes, their descriptions, and log files.
 *
 * The whole public C interface. It compiles as C99 and as C++, uses only
 * <stdint.h> types, and never lets a C++ type or an exception cross it.
 */
#ifndef ERRORLOG_H
#define ERRORLOG_H

#include <stdint.h>

/* The library's version. The build reads it from here, so this is the one
 * place it is written. ERRORLOG_VERSION grows with every release and can be
 * compared in the preprocessor: #if ERRORLOG_VERSION >= 10100 asks for 1.1.0
 * or later. Within one major version the interface only grows. */
#define ERRORLOG_VERSION_MAJOR 1
#define ERRORLOG_VERSION_MINOR 0
#define ERRORLOG_VERSION_PATCH 0
#define ERRORLOG_VERSION \
  (ERRORLOG_VERSION_MAJOR * 10000 + ERRORLOG_VERSION_MINOR * 100 + ERRORLOG_VERSION_PATCH)

/* ERRORLOG_API marks the exported entry points. The library's own build
 * defines ERRORLOG_BUILDING; everybody else gets the import side. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(ERRORLOG_BUILDING)
#    define ERRORLOG_API __declspec(dllexport)
#  else
#    define ERRORLOG_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define ERRORLOG_API __attribute__((visibility("default")))
#else
#  define ERRORLOG_API
#endif

/* The logging calls take printf formats; GCC and Clang check them at the
 * caller. On MinGW the library formats with the C99-conforming printf, so
 * callers are checked against that flavour, whatever their own setting. */
#if defined(__MINGW32__)
#  define ERRORLOG_PRINTF(formatIndex, firstArgument) __attribute__((__format__(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#  define ERRORLOG_PRINTF(formatIndex, firstArgument) __attribute__((__format__(__printf__, formatIndex, firstArgument)))
#else
#  define ERRORLOG_PRINTF(formatIndex, firstArgument)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit status code; 0 is success. Every code has a description, see
 * getErrorDescription. Codes 0x40000000-0x4FFFFFFF are sense-derived: they
 * carry a controller command's completion status and SCSI sense data (see
 * formKELMErrorCode). Every code with bit 31 set means "request is
 * pending". */
typedef uint32_t StatusCode;

/* The codes the library itself returns. */
#define ERRORLOG_OK                0u    /* "no error" */
#define ERRORLOG_OUT_OF_MEMORY     257u  /* 0x101 "out of memory" */
#define ERRORLOG_OPERATION_FAILED  261u  /* 0x105 "operation failed. Usually due to some system error" */
#define ERRORLOG_BUFFER_TOO_SMALL  263u  /* 0x107 "buffer is too small" */
#define ERRORLOG_NOT_IMPLEMENTED   265u  /* 0x109 "not implemented" */
#define ERRORLOG_PATH_TOO_LONG     275u  /* 0x113 "the file path is too long" */
#define ERRORLOG_INVALID_PARAMETER 1026u /* 0x402 "invalid parameter" */

/* The first sense-derived code, and the size of the buffer that
 * getKELMErrorDescription needs: 59 characters and a NUL. */
#define ERRORLOG_KELM_BASE               0x40000000u
#define ERRORLOG_KELM_DESCRIPTION_LENGTH 60u

/* ---- Status descriptions ------------------------------------------------ */

/* Returns the fixed English description of any 32-bit code. Never returns
 * null and never fails: unassigned codes give "unknown error", sense-derived
 * codes give their firmware error's text (or "f/w returns an error code"
 * when it has none), and codes with bit 31 set give "request is pending".
 * The text is constant and static; the caller never frees it. */
ERRORLOG_API const char *getErrorDescription(StatusCode code);

/* ---- Sense-derived codes ------------------------------------------------ */

/* Folds a failed controller command's completion status and its
 * fixed-format SCSI sense data into one sense-derived code:
 * 0x40000000 | sense key << 24 | ASC << 16 | ASCQ << 8 | status.
 * A status of 0 is success and gives 0 without reading the sense data.
 * The sense key (low four bits of byte 2) needs senseLength >= 3; ASC and
 * ASCQ (bytes 12 and 13) need senseLength >= 14; missing fields are 0.
 * At most senseLength bytes are read, and none when sense is null. */
ERRORLOG_API StatusCode formKELMErrorCode(uint8_t status, const uint8_t *sense,
                                          uint32_t senseLength);

/* Returns 1 when code is sense-derived (its top four bits are 0100), else 0. */
ERRORLOG_API uint8_t isKELMErrorCode(StatusCode code);

/* The fields of a sense-derived code. They extract their bits from any
 * value, sense-derived or not. */
ERRORLOG_API uint8_t getKELMErrorStatus(StatusCode code);   /* bits 0-7 */
ERRORLOG_API uint8_t getKELMErrorAscq(StatusCode code);     /* bits 8-15 */
ERRORLOG_API uint8_t getKELMErrorAsc(StatusCode code);      /* bits 16-23 */
ERRORLOG_API uint8_t getKELMErrorSenseKey(StatusCode code); /* bits 24-27 */

/* Writes the fields of a code as the 59-character text
 * "completion status: 0xSS sense key: 0xK asc: 0xAA ascq: 0xQQ" and a NUL.
 * Returns 1026 when bit 30 of code is clear or buffer is null, 263 when
 * bufferLength is below 60 (ERRORLOG_KELM_DESCRIPTION_LENGTH), else 0.
 * On failure the buffer is left untouched. */
ERRORLOG_API StatusCode getKELMErrorDescription(StatusCode code, char *buffer,
                                                uint32_t bufferLength);

/* ---- Logging ------------------------------------------------------------ */

/* A logging handle. The record behind it belongs to the library from
 * createErrorHandler to destroyErrorHandler and is only read in between, so
 * any number of threads may log through one handle at once. */
typedef struct ErrorHandlerRecord *ErrorHandler;

/* What a caller fills to create a handle; read only during
 * createErrorHandler, never kept. Each switch is on only when its byte is
 * exactly 1. An all-zero record is valid: no output, level 0, tag "NONAME".
 * On 64-bit platforms the record is 40 bytes, logFilePath at offset 16 and
 * moduleName at 32; callers built against it rely on that layout. */
typedef struct ErrorHandlerOptions {
  uint8_t logToConsole;     /* 1: lines go to standard output */
  uint8_t logToAux1;        /* recorded, routes nothing */
  uint8_t logToFile;        /* 1: lines are appended to logFilePath */
  uint8_t logToAux2;        /* recorded, routes nothing */
  uint8_t reserved1;        /* ignored */
  uint8_t logLevel;         /* 0 creation line only, 1 errors, 2 info, 3 and up data dumps */
  uint16_t logSizeLimit;    /* ignored: the log file is never limited or rotated */
  uint8_t reserved2[8];     /* ignored */
  const char *logFilePath;  /* at most 255 characters; read only when logToFile is 1 */
  const void *reserved3;    /* ignored */
  const char *moduleName;   /* the tag of every line, cut to 8 characters; null is "NONAME" */
} ErrorHandlerOptions;

/* Creates a handle from options (null means an all-zero record) and stores
 * it in *handlerOut. With file output on, the log file is first opened for
 * appending and closed again, creating it when missing. Then the line
 * "Error Log started" goes to every output that is on, whatever the level.
 * Returns 0; 275 when logFilePath is longer than 255 characters; 261 when
 * the log file cannot be opened, after printing
 * "createErrorHandler failed - (N)" with the system's error number on
 * standard output; 257 when memory runs out; 1026 when handlerOut is null.
 * On failure nothing is allocated and *handlerOut keeps its value. */
ERRORLOG_API StatusCode createErrorHandler(ErrorHandler *handlerOut, const ErrorHandlerOptions *options);

/* Frees the handle in *handlerPtr, if any, and sets *handlerPtr to null, so
 * a second call is harmless. Returns 1026 for a null handlerPtr, else 0.
 * No other thread may still be logging through the handle. */
ERRORLOG_API StatusCode destroyErrorHandler(ErrorHandler *handlerPtr);

/* Handles cannot be changed after creation: always returns 265 ("not
 * implemented") and reads neither argument. */
ERRORLOG_API StatusCode modifyErrorHandler(ErrorHandler handle, const ErrorHandlerOptions *options);

/* The message calls. Each returns 1026 for a null handle and 0 otherwise,
 * also when the handle's outputs or level let nothing through. A line is
 * "MM/DD/YYYY hh:mm:ss [module:pid:tid] message", local time, at most 255
 * characters; a caller's text that does not fit is cut and ends in "...",
 * while the status part after it is kept whole. The formatted text ends at
 * its first NUL (a %c of 0 ends it there), so no output holds a NUL byte.
 * None of them changes the thread's last error value (errno, GetLastError). */

/* Under faults. A line that cannot go to an output is dropped from it,
 * never reported and never written later: standard output closed or full,
 * a log file that cannot be opened or written. A line the file takes only
 * in part (a full file system, a file-size limit) leaves that part, and the
 * next line is glued onto it. A console line stopped by a signal (EINTR) or
 * cut short goes on with the rest. On POSIX systems the log file is opened
 * close-on-exec and moved above descriptor 2 at once, also when the process
 * has closed standard streams; what the program writes to a closed 1 or 2
 * in that moment can land in it, so open them on /dev/null rather than
 * close them. The path is opened as it stands, symbolic links followed:
 * keep log files in a directory only the writer can write to. A FIFO at the
 * log path never holds a call: without a reader createErrorHandler fails
 * with 261 (ENXIO), a line the reader cannot take now is dropped, and a
 * reader that has gone raises no SIGPIPE.
 *
 * Not promised. The calls are not async-signal-safe: never call them from
 * a signal handler, nor in a child forked from a multithreaded parent
 * before it execs (a C library lock, local time's, held by another thread
 * at the fork stays held in the child). A file-size limit (RLIMIT_FSIZE,
 * ulimit -f) raises SIGXFSZ in the caller, as any write past it does; with
 * SIGXFSZ ignored the line that crosses the limit is cut at it, later
 * lines are dropped, and the calls return 0. Threads and processes
 * appending to one file tear no line, except a writer killed in the middle
 * of its write: the kernel may keep part of that line, cut at a page
 * boundary, with the next writer's line glued on. */

/* Formats are C99 printf formats. On Windows the library formats with
 * MinGW's C99-conforming printf rather than the system's, so %zu, %lld,
 * %hhd and %jd work as C99 has them whichever compiler built the caller.
 * The exception is the L length modifier (%Lf, %Le, %Lg, %La and the rest):
 * long double is an 80-bit type passed by reference to MinGW and a 64-bit
 * double passed by value to Visual C++, and the library cannot tell which a
 * caller passed. On Windows a format with an L conversion is therefore not
 * supported and not carried out: no argument is read, and the message is
 * the format as written ("at %Lf" logs "at %Lf"). Pass a double with %f, %e
 * or %g instead. Elsewhere %L is the C library's own. */

/* Level 2 and up: the formatted text. */
ERRORLOG_API StatusCode logInfoMsg(ErrorHandler handle, const char *format, ...) ERRORLOG_PRINTF(2, 3);

/* Level 1 and up: "ERR " + the formatted text + " - (0x%x) " + the code's
 * description. */
ERRORLOG_API StatusCode logErrMsg(ErrorHandler handle, StatusCode code, const char *format, ...)
    ERRORLOG_PRINTF(3, 4);

/* Level 1 and up: "ERR " + the formatted text + " - syserr: (%d) " + the
 * operating system's text for the thread's last error value, read before
 * anything else happens. The system's text is left out when it does not
 * fit the line. */
ERRORLOG_API StatusCode logSysErrMsg(ErrorHandler handle, const char *format, ...) ERRORLOG_PRINTF(2, 3);

/* Level 3 and up: a header line, the formatted text + " (DATA length %u)",
 * then the bytes as bare lines of 16, "0000-000f: 00 01 ... 0f". A null data
 * logs the header alone. */
ERRORLOG_API StatusCode logDataMsg(ErrorHandler handle, const void *data, uint32_t length, const char *format,
                                   ...) ERRORLOG_PRINTF(4, 5);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ERRORLOG_H */

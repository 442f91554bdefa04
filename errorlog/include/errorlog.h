/* errorlog: status codes, their descriptions, and log files.
 *
 * The whole public C interface. It compiles as C99 and as C++, uses only
 * <stdint.h> types, and never lets a C++ type or an exception cross it.
 */
#ifndef ERRORLOG_H
#define ERRORLOG_H

#include <stdint.h>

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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ERRORLOG_H */

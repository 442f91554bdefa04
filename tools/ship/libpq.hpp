// errorlog ship: libpq, loaded when ship runs. Linked into the tool, it
// and the libraries it needs (TLS, Kerberos, LDAP) would be mapped at every
// start of every command, which would take the tool's start-up from about
// /bin/true's to ten times that.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace errorlog::tool::ship {

// The libpq calls ship makes, each once, from the one list below.
#define ERRORLOG_LIBPQ_CALLS(X) \
  X(PQconninfoParse)            \
  X(PQconninfoFree)             \
  X(PQfreemem)                  \
  X(PQconnectdbParams)          \
  X(PQstatus)                   \
  X(PQerrorMessage)             \
  X(PQfinish)                   \
  X(PQexec)                     \
  X(PQprepare)                  \
  X(PQexecPrepared)             \
  X(PQresultStatus)             \
  X(PQresultErrorField)         \
  X(PQresultErrorMessage)       \
  X(PQclear)                    \
  X(PQputCopyData)              \
  X(PQputCopyEnd)               \
  X(PQgetResult)

struct Libpq {
#define ERRORLOG_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  ERRORLOG_LIBPQ_CALLS(ERRORLOG_LIBPQ_MEMBER)
#undef ERRORLOG_LIBPQ_MEMBER
};

// libpq's calls, loaded at the first call (libpq.so.5, the soname of every
// libpq since PostgreSQL 8.3); throws Failure (exit status 2) when it
// cannot be loaded.
const Libpq &libpq();

}  // namespace errorlog::tool::ship

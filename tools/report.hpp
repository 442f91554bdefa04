// errorlog tool: the one way a problem reaches the user, a line on standard
// error, and the failures that end a command.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace errorlog::tool {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library reported a failure, or output was lost
inline constexpr int kExitUsage = 2;    // the command line or the input was wrong

// A failure that ends the command: thrown where it is found, reported by
// main, so that every message leaves through reportError.
struct Failure {
  int status;
  std::string message;
  // A bad command line. main alone words it for the user: it names the
  // command and points to its help, the same way for every command, so a
  // command throws only what was wrong ("unknown kind 'x'").
  bool usage = false;
};

// A bad command line: exit status 2.
inline Failure usageError(std::string message) { return Failure{kExitUsage, std::move(message), true}; }

// Input that cannot be read or used: exit status 2 as well.
inline Failure inputError(std::string message) { return Failure{kExitUsage, std::move(message)}; }

// Bytes from the command line or the input as they may be shown: quoted,
// with \n, \t and \xHH for the other control bytes, DEL and bytes that are
// not UTF-8 (or encode a C1 control), \\ and \' for a backslash and a quote,
// and cut after a screenful with a mark that gives the full length.
std::string shown(std::string_view bytes);

// Prints "errorlog: MESSAGE" on standard error as exactly one line: any
// control byte left in message is escaped as shown() does.
void reportError(std::string_view message);

}  // namespace errorlog::tool

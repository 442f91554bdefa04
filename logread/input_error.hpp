// logread: a file that cannot be read, as the reader reports it to whoever
// runs it.
#pragma once

#include <string>

namespace errorlog::logread {

// Thrown where an input cannot be opened or read: the path as given and the
// system's reason ("Permission denied"), for the caller to show as it shows
// its other failures (the tool quotes the path).
struct InputError {
  std::string path;
  std::string reason;
};

}  // namespace errorlog::logread

// errorlog ship: a file that was at a followed path, found again under the
// name rotation gave it.
#pragma once

#include <optional>
#include <string>

#include "file_key.hpp"

namespace errorlog::tool::ship {

// The name, beside path, of the file with this identity and head, or
// nothing. Rotation renames app.log to app.log.1 (or app.log.1 on to
// app.log.2, or app.log-20261224 with dateext); what it compressed cannot
// be read on from an offset and is not looked at.
std::optional<std::string> findRotated(const std::string &path, const FileIdentity &identity, const std::string &head);

}  // namespace errorlog::tool::ship

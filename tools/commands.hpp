// errorlog tool: the commands, each taking the words after its name and
// returning the tool's exit status.
#pragma once

#include <string>
#include <vector>

namespace errorlog::tool {

using Args = std::vector<std::string>;

int runDescribe(const Args &args);
int runSense(const Args &args);
int runCodes(const Args &args);
int runLog(const Args &args);

// The help text of the tool as a whole, or of one command (null when the
// command is unknown).
const char *toolHelp();
const char *commandHelp(const std::string &command);

}  // namespace errorlog::tool

// errorlog tool: one log of a bundle read for the merge.
#include "bundle_input.hpp"

#include "log_sniff.hpp"
#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool {

bool BundleInput::nextFile(std::string &name, bool &offsetsKnown, std::uint64_t &start) {
  while (next_ < files_.size()) {
    const BundleFile &file = files_[next_++];
    const std::string &path = file.path;
    try {
      offsetsKnown = fileOffsets(path, start);
      broken_ = false;
      input_ = std::make_unique<Input>(path);
      logread::Compression compressed = logread::Compression::none;
      if (const std::string skipped = openAsLog(*input_, file, compressed); !skipped.empty()) {
        reportError(skipped);
        status_ = kExitUsage;
        continue;
      }
      // A compressed file's offsets are those of the log it holds.
      if (compressed != logread::Compression::none) start = 0;
      name = path;
      return true;
    } catch (const Failure &failure) {
      if (failure.status != kExitUsage) throw;
      // The other files, and the other logs, are read all the same.
      reportError(failure.message);
      status_ = kExitUsage;
    }
  }
  input_.reset();
  return false;
}

std::size_t BundleInput::read(char *buffer, std::size_t size) {
  try {
    return input_->read(buffer, size);
  } catch (const Failure &failure) {
    if (failure.status != kExitUsage) throw;
    reportError(failure.message);
    status_ = kExitUsage;
    broken_ = true;
    return 0;
  }
}

}  // namespace errorlog::tool

// errorlog tool: one log of a bundle read for the merge: its files opened
// one after the other, compressed ones decompressed, one that cannot be
// read reported and passed over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bundle.hpp"
#include "input.hpp"
#include "logread/merged_records.hpp"

namespace errorlog::tool {

class BundleInput final : public logread::MergedRecords::Log {
 public:
  // status becomes 2 (kExitUsage) when a file cannot be read or is left
  // out; the logs of a merge are read on threads of their own, each with
  // one of these.
  BundleInput(std::vector<BundleFile> files, std::atomic<int> &status) : files_(std::move(files)), status_(status) {}

  bool nextFile(std::string &name, bool &offsetsKnown, std::uint64_t &start) override;
  std::size_t read(char *buffer, std::size_t size) override;
  bool broken() const override { return broken_; }

 private:
  std::vector<BundleFile> files_;
  std::size_t next_ = 0;
  std::unique_ptr<Input> input_;
  bool broken_ = false;  // the file open now could not be read on
  std::atomic<int> &status_;
};

}  // namespace errorlog::tool

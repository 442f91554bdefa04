// errorlog tool: parse --merge's records made into their format on the
// threads that read them, the merge then copying their bytes in order.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "json_line.hpp"
#include "logread/merged_records.hpp"
#include "record_format.hpp"

namespace errorlog::tool {

// One batch's records in format, held in memory.
class RecordRenderer final : public logread::MergedRecords::Renderer {
 public:
  explicit RecordRenderer(RecordFormat format) : writer_(makeRecordWriter(format, block_)) {}
  void render(const logread::Record &record) override { writer_->record(record); }
  std::string_view rendered() const override { return block_.kept(); }
  void clear(std::size_t bytes) override { block_.clearAndShrink(4 * bytes, kRoom); }

 private:
  // A batch's records take up to a few hundred kilobytes; the block grows
  // for a long dump's, or for the records a dump held back, and gives that
  // room back when it is done with them.
  static constexpr std::size_t kRoom = std::size_t{4} << 10;
  JsonLine block_{kRoom};
  std::unique_ptr<logread::Sink> writer_;
};

// The merged records' bytes into the output's block.
class RenderedOutput final : public logread::MergedRecords::RenderedSink {
 public:
  explicit RenderedOutput(JsonLine &out) : out_(out) {}
  void rendered(std::string_view bytes) override { out_.append(bytes); }

 private:
  JsonLine &out_;
};

}  // namespace errorlog::tool

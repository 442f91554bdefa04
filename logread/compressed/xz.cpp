// logread: xz data through liblzma.
#include <lzma.h>

#include <cstdint>
#include <string>

#include "codecs.hpp"
#include "library.hpp"

namespace errorlog::logread::codecs {

namespace {

struct Lzma {
  decltype(&::lzma_stream_decoder) lzma_stream_decoder = nullptr;
  decltype(&::lzma_code) lzma_code = nullptr;
  decltype(&::lzma_end) lzma_end = nullptr;
};

const Lzma &lzma() {
  static const Lzma calls = [] {
    Lzma loaded;
    [[maybe_unused]] void *library = ERRORLOG_CODEC_LIBRARY("liblzma.so.5", "xz");
    ERRORLOG_CODEC_CALL(loaded, library, lzma_stream_decoder)
    ERRORLOG_CODEC_CALL(loaded, library, lzma_code)
    ERRORLOG_CODEC_CALL(loaded, library, lzma_end)
    return loaded;
  }();
  return calls;
}

// What liblzma's answer means for a reader of a log.
const char *problemOf(lzma_ret result) {
  switch (result) {
    case LZMA_MEM_ERROR: return "no memory for liblzma";
    case LZMA_FORMAT_ERROR: return "not xz data";
    case LZMA_OPTIONS_ERROR: return "xz options this liblzma does not read";
    case LZMA_DATA_ERROR: return "corrupt xz data";
    case LZMA_BUF_ERROR: return "the data ends inside its xz stream";
    default: return "liblzma cannot read it";
  }
}

class Xz final : public Decompressor {
 public:
  Xz() : calls_(lzma()) {
    // Streams appended one after another are read as one, as xz does.
    const lzma_ret result = calls_.lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED);
    if (result != LZMA_OK) throw DamagedInput{problemOf(result)};
  }
  ~Xz() override { calls_.lzma_end(&stream_); }

  std::size_t decompress(std::span<const char> input, std::size_t &used, std::span<char> out,
                         bool inputEnded) override {
    used = 0;
    if (!damage_.empty()) throw DamagedInput{damage_};
    if (ended_ || out.empty()) return 0;
    stream_.next_in = reinterpret_cast<const std::uint8_t *>(input.data());
    stream_.avail_in = input.size();
    stream_.next_out = reinterpret_cast<std::uint8_t *>(out.data());
    stream_.avail_out = out.size();
    // With streams read as one, the end is known only once the decoder is
    // told that no input follows.
    const lzma_ret result = calls_.lzma_code(&stream_, inputEnded ? LZMA_FINISH : LZMA_RUN);
    used = input.size() - stream_.avail_in;
    taken_ += used;
    const std::size_t written = out.size() - stream_.avail_out;
    if (result == LZMA_STREAM_END) {
      ended_ = true;
    } else if (result != LZMA_OK && !(result == LZMA_BUF_ERROR && !inputEnded)) {
      damage_ = "damaged xz data near compressed byte " + std::to_string(taken_) + ": " + problemOf(result);
      // What this call made before the damage goes out first.
      if (written == 0) throw DamagedInput{damage_};
    }
    return written;
  }

  void finish() override {
    if (!ended_) {
      throw DamagedInput{"damaged xz data near compressed byte " + std::to_string(taken_) +
                         ": the data ends inside its xz stream"};
    }
  }

 private:
  const Lzma &calls_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::string damage_;  // met after the bytes last given out
  bool ended_ = false;
  std::uint64_t taken_ = 0;
};

}  // namespace

std::unique_ptr<Decompressor> xz() { return std::make_unique<Xz>(); }

}  // namespace errorlog::logread::codecs

// logread: zstd data through libzstd.
#include <zstd.h>

#include <cstdint>
#include <string>

#include "codecs.hpp"
#include "library.hpp"

namespace errorlog::logread::codecs {

namespace {

struct Libzstd {
  decltype(&::ZSTD_createDStream) ZSTD_createDStream = nullptr;
  decltype(&::ZSTD_freeDStream) ZSTD_freeDStream = nullptr;
  decltype(&::ZSTD_decompressStream) ZSTD_decompressStream = nullptr;
  decltype(&::ZSTD_isError) ZSTD_isError = nullptr;
  decltype(&::ZSTD_getErrorName) ZSTD_getErrorName = nullptr;
};

const Libzstd &libzstd() {
  static const Libzstd calls = [] {
    Libzstd loaded;
    [[maybe_unused]] void *library = ERRORLOG_CODEC_LIBRARY("libzstd.so.1", "zstd");
    ERRORLOG_CODEC_CALL(loaded, library, ZSTD_createDStream)
    ERRORLOG_CODEC_CALL(loaded, library, ZSTD_freeDStream)
    ERRORLOG_CODEC_CALL(loaded, library, ZSTD_decompressStream)
    ERRORLOG_CODEC_CALL(loaded, library, ZSTD_isError)
    ERRORLOG_CODEC_CALL(loaded, library, ZSTD_getErrorName)
    return loaded;
  }();
  return calls;
}

class Zstd final : public Decompressor {
 public:
  Zstd() : calls_(libzstd()), stream_(calls_.ZSTD_createDStream()) {
    if (stream_ == nullptr) throw DamagedInput{"no memory for libzstd"};
  }
  ~Zstd() override { calls_.ZSTD_freeDStream(stream_); }

  std::size_t decompress(std::span<const char> input, std::size_t &used, std::span<char> out, bool) override {
    used = 0;
    if (!damage_.empty()) throw DamagedInput{damage_};
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    const std::size_t result = calls_.ZSTD_decompressStream(stream_, &to, &in);
    used = in.pos;
    taken_ += used;
    if (calls_.ZSTD_isError(result)) {
      damage_ = "damaged zstd data near compressed byte " + std::to_string(taken_) + ": " + calls_.ZSTD_getErrorName(result);
      // What this call made before the damage goes out first.
      if (to.pos == 0) throw DamagedInput{damage_};
      return to.pos;
    }
    // 0: a frame is whole and all of it given out. Frames appended one
    // after another are read on. A call that moved nothing says nothing
    // new.
    if (in.pos > 0 || to.pos > 0) frameWhole_ = result == 0;
    return to.pos;
  }

  void finish() override {
    if (!frameWhole_) {
      throw DamagedInput{"damaged zstd data near compressed byte " + std::to_string(taken_) +
                         ": the data ends inside a zstd frame"};
    }
  }

 private:
  const Libzstd &calls_;
  ZSTD_DStream *stream_;
  std::string damage_;  // met after the bytes last given out
  bool frameWhole_ = false;
  std::uint64_t taken_ = 0;
};

}  // namespace

std::unique_ptr<Decompressor> zstd() { return std::make_unique<Zstd>(); }

}  // namespace errorlog::logread::codecs

// logread: gzip data through zlib.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "codecs.hpp"
#include "library.hpp"

namespace errorlog::logread::codecs {

namespace {

struct Zlib {
  decltype(&::inflateInit2_) inflateInit2_ = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateReset) inflateReset = nullptr;
  decltype(&::inflateEnd) inflateEnd = nullptr;
};

const Zlib &zlib() {
  static const Zlib calls = [] {
    Zlib loaded;
    [[maybe_unused]] void *library = ERRORLOG_CODEC_LIBRARY("libz.so.1", "gzip");
    ERRORLOG_CODEC_CALL(loaded, library, inflateInit2_)
    ERRORLOG_CODEC_CALL(loaded, library, inflate)
    ERRORLOG_CODEC_CALL(loaded, library, inflateReset)
    ERRORLOG_CODEC_CALL(loaded, library, inflateEnd)
    return loaded;
  }();
  return calls;
}

class Gzip final : public Decompressor {
 public:
  Gzip() : calls_(zlib()) {
    // 16 + MAX_WBITS: gzip's header and trailer, the largest window.
    if (calls_.inflateInit2_(&stream_, 16 + MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof stream_)) != Z_OK) {
      throw DamagedInput{"no memory for zlib"};
    }
  }
  ~Gzip() override { calls_.inflateEnd(&stream_); }

  std::size_t decompress(std::span<const char> input, std::size_t &used, std::span<char> out, bool) override {
    used = 0;
    if (!damage_.empty()) throw DamagedInput{damage_};
    if (out.empty()) return 0;
    if (ended_) {
      if (input.empty()) return 0;
      // More after a whole member: the next member of files compressed and
      // appended, or damage, which inflate then reports.
      calls_.inflateReset(&stream_);
      ended_ = false;
      memberBytes_ = 0;
    }
    stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT32_MAX));
    stream_.next_out = reinterpret_cast<Bytef *>(out.data());
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT32_MAX));
    const int result = calls_.inflate(&stream_, Z_NO_FLUSH);
    used = static_cast<std::size_t>(reinterpret_cast<const char *>(stream_.next_in) - input.data());
    const auto written = static_cast<std::size_t>(reinterpret_cast<char *>(stream_.next_out) - out.data());
    taken_ += used;
    memberBytes_ += used;
    if (result == Z_STREAM_END) {
      ended_ = true;
      ++members_;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      damage_ = damage(stream_.msg != nullptr ? stream_.msg : "not gzip data");
      // What this call made before the damage goes out first.
      if (written == 0) throw DamagedInput{damage_};
    }
    return written;
  }

  void finish() override {
    if (!ended_ && (memberBytes_ > 0 || members_ == 0)) {
      throw DamagedInput{damage("the data ends inside its gzip stream")};
    }
  }

 private:
  std::string damage(const std::string &what) const {
    return "damaged gzip data near compressed byte " + std::to_string(taken_) + ": " + what;
  }

  const Zlib &calls_;
  z_stream stream_{};
  std::string damage_;  // met after the bytes last given out
  bool ended_ = false;
  std::uint64_t members_ = 0;      // members read whole
  std::uint64_t memberBytes_ = 0;  // compressed bytes taken of the member being read
  std::uint64_t taken_ = 0;        // compressed bytes taken in all
};

}  // namespace

std::unique_ptr<Decompressor> gzip() { return std::make_unique<Gzip>(); }

}  // namespace errorlog::logread::codecs

// logread: rotated logs read as they were compressed, by gzip, xz or zstd,
// told by their magic bytes; data cut short, damaged or followed by other
// bytes is refused, after the bytes that came before it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "logread/compressed/decompressor.hpp"

namespace {

using errorlog::logread::Compression;
using errorlog::logread::compressionOf;
using errorlog::logread::DamagedInput;
using errorlog::logread::Decompressor;

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kData = ERRORLOG_TEST_DATA;

// Decompresses data handed over inPiece bytes at a time into buffers of
// outPiece bytes, as a reader of a file does; what came out is in out,
// and the damage, if any, in damage.
void decompress(Compression compression, const std::string &data, std::size_t inPiece, std::size_t outPiece,
                std::string &out, std::string &damage) {
  out.clear();
  damage.clear();
  try {
    const auto decompressor = Decompressor::make(compression);
    std::vector<char> buffer(outPiece);
    std::size_t at = 0;
    for (;;) {
      const std::size_t size = std::min(inPiece, data.size() - at);
      const bool ended = at + size == data.size();
      std::size_t used = 0;
      const std::size_t n = decompressor->decompress({data.data() + at, size}, used, buffer, ended);
      at += used;
      out.append(buffer.data(), n);
      if (n == 0 && used == 0 && ended && at == data.size()) break;
    }
    decompressor->finish();
  } catch (const DamagedInput &damaged) {
    damage = damaged.reason;
  }
}

struct Format {
  Compression compression;
  const char *file;
};

constexpr Format kFormats[] = {
    {Compression::gzip, "/compressed/every_kind.log.gz"},
    {Compression::xz, "/compressed/every_kind.log.xz"},
    {Compression::zstd, "/compressed/every_kind.log.zst"},
};

TEST(Decompressor, ToldByMagicBytes) {
  const std::string log = fileBytes(kData + "/parse/every_kind.log");
  EXPECT_EQ(compressionOf(log), Compression::none);
  EXPECT_EQ(compressionOf(std::string_view("")), Compression::none);
  for (const Format &format : kFormats) {
    SCOPED_TRACE(nameOf(format.compression));
    const std::string data = fileBytes(kData + format.file);
    EXPECT_EQ(compressionOf(data), format.compression);
    // Too few bytes to be sure are not taken for it.
    EXPECT_EQ(compressionOf(std::string_view(data).substr(0, 1)), Compression::none);
  }
}

TEST(Decompressor, GivesTheLogBackOrSaysWhyNot) {
  const std::string log = fileBytes(kData + "/parse/every_kind.log");
  for (const Format &format : kFormats) {
    SCOPED_TRACE(nameOf(format.compression));
    if (!canDecompress(format.compression)) {
      std::string out, damage;
      decompress(format.compression, "", 1, 1, out, damage);
      EXPECT_NE(damage.find("does not read"), std::string::npos) << damage;
      continue;
    }
    const std::string data = fileBytes(kData + format.file);
    std::string out, damage;
    struct Pieces {
      std::size_t in, out;
    };
    for (const Pieces pieces : {Pieces{1 << 20, 1 << 20}, Pieces{1, 7}, Pieces{13, 1}}) {
      decompress(format.compression, data, pieces.in, pieces.out, out, damage);
      EXPECT_EQ(damage, "") << pieces.in << "/" << pieces.out;
      EXPECT_EQ(out, log) << pieces.in << "/" << pieces.out;
    }
    // Files compressed and then appended are read whole.
    decompress(format.compression, data + data, 100, 100, out, damage);
    EXPECT_EQ(damage, "");
    EXPECT_EQ(out, log + log);
    // Cut short: refused, with no byte that is not the log's.
    decompress(format.compression, data.substr(0, data.size() / 2), 100, 100, out, damage);
    EXPECT_NE(damage, "");
    EXPECT_EQ(log.compare(0, out.size(), out), 0);
    // Other bytes after the data: refused, once all of the log is out.
    decompress(format.compression, data + "not compressed\n", 100, 100, out, damage);
    EXPECT_NE(damage, "");
    EXPECT_EQ(out, log);
    // A byte changed in the middle: refused.
    std::string flipped = data;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    decompress(format.compression, flipped, 100, 100, out, damage);
    EXPECT_NE(damage, "");
  }
}

}  // namespace

// logread: compressed logs told by their magic bytes.
#include "decompressor.hpp"

#include <array>
#include <cstring>

#include "codecs.hpp"

namespace errorlog::logread {

namespace {

// Matches the first bytes of a log against a table of prefixes, and turns the answer into a name,
// a yes or no for this build, and a decompressor. make() asks canDecompress() before it calls a
// codec's factory, so a compression left out of the build ends in DamagedInput.
struct Magic {
  Compression compression;
  std::string_view bytes;
};

// The lengths are written out because the xz magic ends in a zero byte, where a view made from the
// bare literal would stop.
constexpr std::array<Magic, 3> kMagics = {{
    {Compression::gzip, std::string_view("\x1f\x8b", 2)},
    {Compression::xz, std::string_view("\xfd" "7zXZ\0", 6)},
    {Compression::zstd, std::string_view("\x28\xb5\x2f\xfd", 4)},
}};

}  // namespace

Compression compressionOf(std::span<const char> start) {
  for (const Magic &magic : kMagics) {
    // The size is tested first so that memcmp stays inside a short input: five bytes of an xz file
    // give none.
    if (start.size() >= magic.bytes.size() && std::memcmp(start.data(), magic.bytes.data(), magic.bytes.size()) == 0) {
      return magic.compression;
    }
  }
  return Compression::none;
}

std::string_view nameOf(Compression compression) {
  switch (compression) {
    case Compression::gzip: return "gzip";
    case Compression::xz: return "xz";
    case Compression::zstd: return "zstd";
    case Compression::none: break;
  }
  return "none";
}

bool canDecompress(Compression compression) {
  switch (compression) {
#if defined(ERRORLOG_HAVE_ZLIB)
    case Compression::gzip: return true;
#endif
#if defined(ERRORLOG_HAVE_LZMA)
    case Compression::xz: return true;
#endif
#if defined(ERRORLOG_HAVE_ZSTD)
    case Compression::zstd: return true;
#endif
    // Reached by none and by each codec compiled out.
    default: return false;
  }
}

std::unique_ptr<Decompressor> Decompressor::make(Compression compression) {
  if (!canDecompress(compression)) {
    throw DamagedInput{std::string(nameOf(compression)) + " data, which this build does not read"};
  }
  switch (compression) {
    case Compression::gzip: return codecs::gzip();
    case Compression::xz: return codecs::xz();
    case Compression::zstd: return codecs::zstd();
    case Compression::none: break;
  }
  throw DamagedInput{"data that is not compressed"};
}

}  // namespace errorlog::logread

// logread: the decompressors of each compression, each built where its
// library is found (ERRORLOG_HAVE_ZLIB, _LZMA, _ZSTD).
#pragma once

#include <memory>

#include "decompressor.hpp"

namespace errorlog::logread::codecs {

std::unique_ptr<Decompressor> gzip();
std::unique_ptr<Decompressor> xz();
std::unique_ptr<Decompressor> zstd();

}  // namespace errorlog::logread::codecs

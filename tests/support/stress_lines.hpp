// Test support: the lines of the concurrency tests, written and checked.
#pragma once

#include <cstdio>

#include "errorlog.h"

namespace errorlog::test {

// The text after each line's number, long enough that a torn line could not
// pass for a whole one.
inline constexpr char kStressPadding[] = "padding-padding-padding-padding-padding";
inline constexpr char kStressTail[] = "padding-padding-padding-padding-padding - (0x4030) logical drive not found";

// Writes count error lines naming their writer and their number.
inline void writeStressLines(ErrorHandler handle, int writer, int count) {
  for (int i = 0; i < count; ++i) {
    logErrMsg(handle, 0x4030, "writer %03d line %04d %s", writer, i, kStressPadding);
  }
}

}  // namespace errorlog::test

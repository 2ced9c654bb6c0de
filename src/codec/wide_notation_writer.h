// The notation writer sixteen bytes at a time, where the machine has the
// 512-bit byte instructions (x86-64 with AVX-512 VBMI2 and BMI2, which
// wideNotationWriterAvailable() tells): the three digits of sixteen numbers
// are computed at once, laid out as sixteen " hdu" slots, and the leading
// zeros squeezed out in one compress. Elsewhere the writer goes a byte at a
// time.
#pragma once

#include <cstddef>

namespace parleybot::codec {

bool wideNotationWriterAvailable();

// Writes the notation of the first 16 * (n / 16) of the n bytes at `in`
// (leading spaces included) at `out`, writing nothing beyond it; returns
// the end of what it wrote.
char* writeNotationWide(char* out, const unsigned char* in, std::size_t n);

}  // namespace parleybot::codec

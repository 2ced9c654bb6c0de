// The wide notation writer (see wide_notation_writer.h).
#include "codec/wide_notation_writer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PARLEYBOT_WIDE_WRITER 1
#endif

namespace parleybot::codec {

#if defined(PARLEYBOT_WIDE_WRITER)

bool wideNotationWriterAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    return available;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2"))) char* writeNotationWide(
    char* out, const unsigned char* in, std::size_t n) {
    // Per 32-bit lane, one number, whose upper 16 bits are zero, so the
    // 16-bit multiplies apply: hundreds v * 656 >> 16 and tens-and-more
    // v * 6554 >> 16 hold for every byte value.
    const __m512i c656 = _mm512_set1_epi32(656), c6554 = _mm512_set1_epi32(6554);
    const __m512i ten = _mm512_set1_epi32(10), hundred = _mm512_set1_epi32(100);
    const __m512i digitsAndSpace = _mm512_set1_epi32(0x30303020);  // ' ', '0', '0', '0'
    // Bit 4i + k keeps byte k of slot i: the space and the units always, the
    // hundreds from 100 on, the tens from 10 on.
    constexpr unsigned long long kAlways = 0x9999999999999999ull;
    constexpr unsigned long long kHundreds = 0x2222222222222222ull;
    constexpr unsigned long long kTens = 0x4444444444444444ull;
    // Every lane: the zero-masked forms, whose unmasked twins g++ 12 warns
    // about from inside its own header.
    constexpr __mmask16 kAll = 0xFFFF;
    for (const unsigned char* const end = in + (n & ~std::size_t{15}); in < end; in += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m512i v = _mm512_maskz_cvtepu8_epi32(kAll, bytes);
        const __m512i hundreds = _mm512_mulhi_epu16(v, c656);
        const __m512i dozens = _mm512_mulhi_epu16(v, c6554);
        const __m512i tens = _mm512_sub_epi32(dozens, _mm512_mullo_epi16(hundreds, ten));
        const __m512i units = _mm512_sub_epi32(v, _mm512_mullo_epi16(dozens, ten));
        const __m512i digits = _mm512_or_si512(
            _mm512_or_si512(_mm512_maskz_slli_epi32(kAll, hundreds, 8), _mm512_maskz_slli_epi32(kAll, tens, 16)),
            _mm512_maskz_slli_epi32(kAll, units, 24));
        const __m512i slots = _mm512_add_epi32(digitsAndSpace, digits);
        const auto from100 = static_cast<unsigned long long>(_mm512_cmpge_epu32_mask(v, hundred));
        const auto from10 = static_cast<unsigned long long>(_mm512_cmpge_epu32_mask(v, ten));
        const unsigned long long keep = kAlways | _pdep_u64(from100, kHundreds) | _pdep_u64(from10, kTens);
        const __m512i squeezed = _mm512_maskz_compress_epi8(keep, slots);
        const int count = __builtin_popcountll(keep);
        const __mmask64 written = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
        _mm512_mask_storeu_epi8(out, written, squeezed);
        out += count;
    }
    return out;
}

#else

bool wideNotationWriterAvailable() { return false; }
char* writeNotationWide(char* out, const unsigned char*, std::size_t) { return out; }

#endif

}  // namespace parleybot::codec

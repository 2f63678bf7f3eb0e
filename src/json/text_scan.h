// Byte scanning shared by the reader and the writer: finding the end of a run of string bytes
// that need no special treatment.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>

namespace morvane::json::detail {

// Byte classes for the scalar scans: bit 1 = ends a plain string run, bit 2 = ends a run of
// printable ASCII, bit 4 = ends a run the writer copies unchanged (a plain run that also stops at
// 0xED, the lead byte of the three-byte form in which a string keeps an unpaired surrogate).
inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        bool special = c == '"' || c == '\\' || c < 0x20;
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
            (special ? 1 : 0) | (special || c > 0x7E ? 2 : 0) | (special || c == 0xED ? 4 : 0));
    }
    return table;
}();

// First byte in [p, end) that is '"', '\\' or below 0x20, or end.
inline const char* scan_string_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        // Unsigned bytes <= 0x1F are those left unchanged by min(byte, 0x1F).
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(bytes, control_max), bytes));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && !(kByteClass[static_cast<unsigned char>(*p)] & 1)) {
        ++p;
    }
    return p;
}

// First byte in [p, end) that is '"', '\\', below 0x20 or 0xED, or end.
inline const char* scan_writer_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    const __m128i surrogate_lead = _mm_set1_epi8(static_cast<char>(0xED));
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(bytes, control_max), bytes));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, surrogate_lead));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && !(kByteClass[static_cast<unsigned char>(*p)] & 4)) {
        ++p;
    }
    return p;
}

// First byte in [p, end) that is '"', '\\', below 0x20 or above 0x7E, or end.
inline const char* scan_ascii_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i low = _mm_set1_epi8(0x20);
    const __m128i high = _mm_set1_epi8(0x7E);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        // Printable ASCII is exactly the bytes with 0x20 <= byte <= 0x7E (unsigned).
        __m128i in_range = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, low), bytes),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, high), bytes));
        hits = _mm_or_si128(hits, _mm_andnot_si128(in_range, _mm_set1_epi8(-1)));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && !(kByteClass[static_cast<unsigned char>(*p)] & 2)) {
        ++p;
    }
    return p;
}

// First byte in [p, end) that is not JSON whitespace (space, tab, line feed, carriage return).
inline const char* skip_space_run(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, tab)));
        unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0) {
            return p + __builtin_ctz(other);
        }
        p += 16;
    }
#endif
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
        ++p;
    }
    return p;
}

}  // namespace morvane::json::detail

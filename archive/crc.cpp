// CRC-32 (reflected polynomial 0xEDB88320), table driven. UpdateCrc takes sixteen bytes per step
// through `crcTable` and fifteen fixed tables that follow from it (byte k of a step is shifted
// through 15 - k more table lookups); the result is the same as one table lookup per byte. The
// reader and the packer share these tables. Where the processor has carry-less multiplication,
// long runs are first folded 64 bytes per step into 16 bytes that leave the register where the
// whole run would (see FoldCrc), and 128 bytes per step where it multiplies in 256-bit registers.
#include <cstdint>

#include "archive/crc.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZUMBALO_CRC_FOLDING 1
#include <immintrin.h>
#endif

namespace {

// Entry i of the one-byte-step table, from the polynomial.
constexpr uint32_t ByteStep(uint32_t i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    return value;
}

// Slice k moves a byte through k more one-byte steps. Slices 1 to 15 are fixed data, worked out
// by the compiler; slice 0 is crcTable, filled at run time by BuildCrcTable.
struct Slices {
    uint32_t slice[16][256];
};

constexpr Slices MakeSlices() {
    Slices s{};
    for (uint32_t i = 0; i < 256; ++i) s.slice[0][i] = ByteStep(i);
    for (int k = 1; k < 16; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t previous = s.slice[k - 1][i];
            s.slice[k][i] = (previous >> 8) ^ s.slice[0][previous & 0xFF];
        }
    }
    return s;
}

constexpr Slices fixedSlices = MakeSlices();
uint32_t byteSteps[256];
const uint32_t (&crcSlices)[16][256] = fixedSlices.slice;

}  // namespace

const uint32_t* const crcTable = byteSteps;

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) byteSteps[i] = ByteStep(i);
}

namespace {

uint32_t SliceCrc(uint32_t crc, const unsigned char* p, uint32_t length) {
    auto word = [](const unsigned char* b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    };
    for (; length >= 16; length -= 16, p += 16) {
        uint32_t w0 = crc ^ word(p);
        uint32_t w1 = word(p + 4);
        uint32_t w2 = word(p + 8);
        uint32_t w3 = word(p + 12);
        crc = crcSlices[15][w0 & 0xFF] ^ crcSlices[14][(w0 >> 8) & 0xFF] ^ crcSlices[13][(w0 >> 16) & 0xFF] ^
              crcSlices[12][w0 >> 24] ^ crcSlices[11][w1 & 0xFF] ^ crcSlices[10][(w1 >> 8) & 0xFF] ^
              crcSlices[9][(w1 >> 16) & 0xFF] ^ crcSlices[8][w1 >> 24] ^ crcSlices[7][w2 & 0xFF] ^
              crcSlices[6][(w2 >> 8) & 0xFF] ^ crcSlices[5][(w2 >> 16) & 0xFF] ^ crcSlices[4][w2 >> 24] ^
              crcSlices[3][w3 & 0xFF] ^ crcSlices[2][(w3 >> 8) & 0xFF] ^ crcSlices[1][(w3 >> 16) & 0xFF] ^
              byteSteps[w3 >> 24];
    }
    for (; length > 0; --length, ++p) crc = byteSteps[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef ZUMBALO_CRC_FOLDING
// The register after a run of bytes depends only on the run's polynomial modulo the CRC
// polynomial G (the first bit of the first byte is the highest power; the start register enters
// as the first four bytes). So 16 bytes that are congruent to the run leave the register where
// the run would. A 16-byte value Y = H x^64 + L (H its first eight bytes) moves 128 k bits on as
// H (x^(128 k + 64) mod G) + L (x^(128 k) mod G), two carry-less products of at most 95 bits.
// A product of two 64-bit values in this bit order comes out one power short, so the constants
// are taken one power lower.

// Built for processors with carry-less multiplication, and run only on those.
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse2")))

// x^n mod G as a 64-bit multiplier in this bit order (x^d in bit 63 - d).
constexpr uint64_t FoldConstant(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i) r = (r << 1) ^ ((r >> 31) != 0 ? 0x04C11DB7u : 0u);
    uint64_t k = 0;
    for (uint32_t d = 0; d < 32; ++d) {
        if ((r >> d) & 1) k |= uint64_t{1} << (63 - d);
    }
    return k;
}

CRC_FOLD_TARGET inline __m128i Fold(__m128i y, __m128i constants, __m128i next) {
    __m128i high = _mm_clmulepi64_si128(y, constants, 0x00);
    __m128i low = _mm_clmulepi64_si128(y, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

CRC_FOLD_TARGET inline __m128i Load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four runs of 16-byte blocks, each moved on 512 bits per step, then joined 128 bits at a time.
// Needs at least 64 bytes.
CRC_FOLD_TARGET uint32_t FoldCrc(uint32_t crc, const unsigned char* p, uint32_t length) {
    // Computed by the compiler in every build, not at each call.
    constexpr uint64_t k575 = FoldConstant(575), k511 = FoldConstant(511);
    constexpr uint64_t k191 = FoldConstant(191), k127 = FoldConstant(127);
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(k511), static_cast<long long>(k575));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(k127), static_cast<long long>(k191));
    __m128i x[4];
    for (int i = 0; i < 4; ++i) x[i] = Load128(p + 16 * i);
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        for (int i = 0; i < 4; ++i) x[i] = Fold(x[i], by512, Load128(p + 16 * i));
    }
    __m128i y = x[0];
    for (int i = 1; i < 4; ++i) y = Fold(y, by128, x[i]);
    for (; length >= 16; length -= 16, p += 16) y = Fold(y, by128, Load128(p));
    unsigned char folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), y);
    return SliceCrc(SliceCrc(0, folded, 16), p, length);
}

bool HaveCarrylessMultiply() {
    static const bool have = __builtin_cpu_supports("pclmul");
    return have;
}

// The same folding on eight runs of 16-byte blocks, two to a 256-bit register, moved on 1024
// bits per step, where the processor multiplies carry-less in 256-bit registers. Needs at least
// 128 bytes.
#define CRC_WIDE_FOLD_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse2")))

CRC_WIDE_FOLD_TARGET inline __m256i Load256(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

CRC_WIDE_FOLD_TARGET uint32_t WideFoldCrc(uint32_t crc, const unsigned char* p, uint32_t length) {
    constexpr uint64_t k1087 = FoldConstant(1087), k1023 = FoldConstant(1023);
    constexpr uint64_t k191 = FoldConstant(191), k127 = FoldConstant(127);
    const __m256i by1024 = _mm256_set_epi64x(static_cast<long long>(k1023), static_cast<long long>(k1087),
                                             static_cast<long long>(k1023), static_cast<long long>(k1087));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(k127), static_cast<long long>(k191));
    __m256i x[4];
    for (int i = 0; i < 4; ++i) x[i] = Load256(p + 32 * i);
    x[0] = _mm256_xor_si256(x[0], _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    p += 128;
    length -= 128;
    for (; length >= 128; length -= 128, p += 128) {
        for (int i = 0; i < 4; ++i) {
            __m256i high = _mm256_clmulepi64_epi128(x[i], by1024, 0x00);
            __m256i low = _mm256_clmulepi64_epi128(x[i], by1024, 0x11);
            x[i] = _mm256_xor_si256(_mm256_xor_si256(high, low), Load256(p + 32 * i));
        }
    }
    // The eight runs in stream order, joined 128 bits at a time as in FoldCrc.
    __m128i y = _mm256_castsi256_si128(x[0]);
    y = Fold(y, by128, _mm256_extracti128_si256(x[0], 1));
    for (int i = 1; i < 4; ++i) {
        y = Fold(y, by128, _mm256_castsi256_si128(x[i]));
        y = Fold(y, by128, _mm256_extracti128_si256(x[i], 1));
    }
    // The upper halves of the registers cleared, or every SSE step of the caller would wait on
    // them (the compiler does not do it in a function of its own target).
    _mm256_zeroupper();
    for (; length >= 16; length -= 16, p += 16) y = Fold(y, by128, Load128(p));
    unsigned char folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), y);
    return SliceCrc(SliceCrc(0, folded, 16), p, length);
}

bool HaveWideCarrylessMultiply() {
    static const bool have =
        __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return have;
}
#endif

}  // namespace

uint32_t UpdateCrc(uint32_t crc, const unsigned char* bytes, uint32_t length) {
#ifdef ZUMBALO_CRC_FOLDING
    if (length >= 128 && HaveWideCarrylessMultiply()) return WideFoldCrc(crc, bytes, length);
    if (length >= 64 && HaveCarrylessMultiply()) return FoldCrc(crc, bytes, length);
#endif
    return SliceCrc(crc, bytes, length);
}

uint32_t Crc32(const unsigned char* bytes, size_t length) {
    static const bool built = (BuildCrcTable(), true);
    (void)built;
    uint32_t crc = 0xFFFFFFFFu;
    // UpdateCrc counts in 32 bits; larger ranges go in pieces.
    constexpr size_t kPiece = size_t{1} << 30;
    for (; length > kPiece; length -= kPiece, bytes += kPiece) crc = UpdateCrc(crc, bytes, kPiece);
    return ~UpdateCrc(crc, bytes, static_cast<uint32_t>(length));
}

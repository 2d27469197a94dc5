// Deterministic test data for the packer round trips: text, binary records, runs, XM-like
// modules, interleaved audio and long-distance copies.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace packer_test {

using Bytes = std::vector<unsigned char>;

struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

inline Bytes RandomBytes(uint32_t size, uint64_t seed) {
    Random r(seed);
    Bytes out(size);
    for (unsigned char& b : out) b = static_cast<unsigned char>(r.Next());
    return out;
}

inline Bytes Text(uint32_t size, uint64_t seed) {
    static const char* const words[] = {"the",      "tune",       "plays",     "when",     "you",    "click",
                                        "a",        "head",       "and",       "ticker",   "slides", "along",
                                        "bottom",   "of",         "window",    "five",     "people", "drawing",
                                        "building", "riding",     "motorbike", "tracking", "music",  "with",
                                        "keyboard", "headphones", "carrying",  "box",      "is",     "on"};
    Random r(seed);
    std::string s;
    while (s.size() < size) {
        s += words[r.Below(30)];
        uint32_t p = r.Below(20);
        s += p == 0 ? ".\n" : p == 1 ? ", " : " ";
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// Fixed-size records: a counter, a type from a few, a random field and a constant tag.
inline Bytes Records(uint32_t count, uint64_t seed) {
    Random r(seed);
    Bytes out;
    static const char tag[] = "RECORD-TAG-0123456789";
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(i >> (8 * k)));
        out.push_back(static_cast<unsigned char>(r.Below(4)));
        for (int k = 0; k < 3; ++k) out.push_back(static_cast<unsigned char>(r.Next()));
        out.insert(out.end(), tag, tag + sizeof tag - 1);
    }
    return out;
}

// Runs of one byte, then blocks that repeat the same match (length and distance) again and again,
// then bytes from a small alphabet (many two-byte matches close by), then pairs about 220 bytes
// apart.
inline Bytes Runs(uint64_t seed) {
    Random r(seed);
    Bytes out;
    for (int i = 0; i < 300; ++i) out.insert(out.end(), 1 + r.Below(300), static_cast<unsigned char>(r.Below(8)));
    Bytes block = RandomBytes(24, seed + 1);
    for (int i = 0; i < 400; ++i) {
        out.push_back(static_cast<unsigned char>(r.Next()));
        out.push_back(static_cast<unsigned char>(r.Next()));
        out.insert(out.end(), block.begin(), block.end());
    }
    for (int i = 0; i < 20000; ++i) out.push_back(static_cast<unsigned char>('a' + r.Below(6)));
    // The same two bytes again after 191 to 250 random bytes: two-byte matches from the far end
    // of their range, at distances that keep changing.
    unsigned char pair[2] = {0x5A, 0xA5};
    for (int i = 0; i < 300; ++i) {
        out.insert(out.end(), pair, pair + 2);
        for (uint32_t k = 191 + r.Below(60); k > 0; --k) out.push_back(static_cast<unsigned char>(r.Next()));
    }
    return out;
}

// A random stretch, then pieces of it copied from near, middle and far back; each copy is broken
// by one changed byte and goes on at the same distance.
inline Bytes FarCopies(uint64_t seed) {
    Bytes out = RandomBytes(400000, seed);
    Random r(seed + 7);
    static const uint32_t distances[] = {40, 300, 5000, 10000, 100000, 300000, 390000};
    for (int round = 0; round < 40; ++round) {
        for (uint32_t d : distances) {
            for (int piece = 0; piece < 3; ++piece) {
                uint32_t len = 20 + r.Below(200);
                for (uint32_t i = 0; i < len; ++i) out.push_back(out[out.size() - d]);
                out.push_back(static_cast<unsigned char>(r.Next()));
            }
            for (int i = 0; i < 5; ++i) out.push_back(static_cast<unsigned char>(r.Next()));
        }
    }
    return out;
}

// Interleaved sample frames: `channels` interleaved byte streams, each a slowly changing tone
// with a little noise; with `wide` each sample is 16-bit little-endian (two streams per voice).
inline Bytes Audio(uint32_t frames, uint32_t voices, bool wide, uint64_t seed) {
    Random r(seed);
    Bytes out;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t v = 0; v < voices; ++v) {
            double t = static_cast<double>(i) * (0.011 + 0.007 * v);
            double x = std::sin(t) * 0.6 + std::sin(t * 2.7 + v) * 0.25;
            int noise = static_cast<int>(r.Below(7)) - 3;
            if (wide) {
                int s = static_cast<int>(x * 20000) + noise * 40;
                out.push_back(static_cast<unsigned char>(s & 0xFF));
                out.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
            } else {
                int s = static_cast<int>(x * 100) + noise;
                out.push_back(static_cast<unsigned char>(s & 0xFF));
            }
        }
    }
    return out;
}

// Something shaped like an XM module: a text header, pattern data, then 8-bit sample data stored
// as deltas, as the format stores it, and another pattern stretch after it.
inline Bytes XmLike(uint64_t seed) {
    Bytes out;
    std::string header =
        "Extended Module: test tune          \x1a"
        "packer-test         ";
    out.insert(out.end(), header.begin(), header.end());
    Random r(seed);
    for (int row = 0; row < 3000; ++row) {
        for (int ch = 0; ch < 4; ++ch) {
            if (r.Below(3) == 0) {
                out.push_back(0x80);
            } else {
                out.push_back(static_cast<unsigned char>(0x80 | 0x1F));
                out.push_back(static_cast<unsigned char>(48 + r.Below(12)));
                out.push_back(static_cast<unsigned char>(1 + r.Below(4)));
                out.push_back(0x40);
                out.push_back(static_cast<unsigned char>(r.Below(16)));
                out.push_back(0);
            }
        }
    }
    int previous = 0;
    for (int i = 0; i < 60000; ++i) {
        double t = i * 0.031;
        int s = static_cast<int>(std::sin(t) * 90 + std::sin(t * 3.1) * 20) + static_cast<int>(r.Below(5)) - 2;
        out.push_back(static_cast<unsigned char>((s - previous) & 0xFF));
        previous = s;
    }
    Bytes more = Records(500, seed + 3);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

}  // namespace packer_test

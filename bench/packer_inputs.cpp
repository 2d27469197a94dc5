// Writes the deterministic inputs that the packer is measured on, side by side with the everyday
// compressors: prose-like text, binaries shaped like executables and 16-bit stereo audio.
//   packer_inputs text|binary|audio MEGABYTES OUTFILE
// The same arguments give the same bytes on every machine (integer arithmetic only).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/packer_data.h"

namespace {

using packer_test::Random;

// Words made of syllables, drawn with a Zipf-like law (rank r taken about as often as 1/r), in
// sentences and lines of varying length: about as redundant as English prose.
struct Vocabulary {
    std::vector<std::string> words;
    std::vector<uint32_t> cumulative;
    explicit Vocabulary(Random& r) {
        static const char* const syllables[] = {"ka",  "lo", "mi", "ten", "ra",  "su", "vel", "on", "di",  "an",
                                                "pre", "st", "or", "ing", "the", "es", "al",  "ne", "co",  "ti",
                                                "ber", "un", "ma", "se",  "qu",  "ly", "ed",  "is", "tra", "po"};
        uint32_t total = 0;
        for (uint32_t rank = 1; rank <= 12000; ++rank) {
            std::string w;
            uint32_t n = 1 + r.Below(rank < 50 ? 2 : 4);
            for (uint32_t k = 0; k < n; ++k) w += syllables[r.Below(30)];
            words.push_back(w);
            total += 1200000 / (rank + 2);
            cumulative.push_back(total);
        }
    }
    const std::string& Pick(Random& r) const {
        uint32_t x = r.Below(cumulative.back());
        size_t lo = 0, hi = cumulative.size() - 1;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (cumulative[mid] > x)
                hi = mid;
            else
                lo = mid + 1;
        }
        return words[lo];
    }
};

// Each word is followed mostly by one of a few words of its own, so that phrases recur, and now
// and then a sentence from not long before comes back whole.
void Text(Random& r, std::vector<unsigned char>& out, size_t size) {
    Vocabulary vocabulary(r);
    const size_t count = vocabulary.words.size();
    std::vector<std::vector<const std::string*>> followers(count);
    for (auto& list : followers) {
        for (int k = 0; k < 6; ++k) list.push_back(&vocabulary.Pick(r));
    }
    std::vector<std::string> sentences;
    std::string line;
    std::string sentence;
    size_t word = 0;
    auto put = [&](const std::string& piece) {
        line += piece;
        if (line.size() > 60 + r.Below(15)) {
            line += '\n';
            if (r.Below(12) == 0) line += "\n";
            out.insert(out.end(), line.begin(), line.end());
            line.clear();
        }
    };
    while (out.size() < size) {
        if (sentence.empty() && sentences.size() > 100 && r.Below(30) == 0) {
            put(sentences[sentences.size() - 1 - r.Below(100)]);
            continue;
        }
        const std::string* w = r.Below(10) < 7 ? followers[word][r.Below(6) * r.Below(6) / 5] : &vocabulary.Pick(r);
        word = static_cast<size_t>(w - vocabulary.words.data());
        std::string piece = *w;
        if (sentence.empty()) piece[0] = static_cast<char>(piece[0] - 32);
        uint32_t p = r.Below(14);
        if (p == 0) {
            piece += ". ";
        } else if (p == 1) {
            piece += ", ";
        } else if (p == 2 && r.Below(8) == 0) {
            piece += ' ';
            piece += std::to_string(r.Below(2000));
            piece += ' ';
        } else {
            piece += " ";
        }
        sentence += piece;
        put(piece);
        if (p == 0) {
            sentences.push_back(sentence);
            sentence.clear();
        }
    }
    out.resize(size);
}

// Functions put together from a library of instruction sequences (a few hundred frequent
// opcodes with operands and small immediates), calls between them, tables of pointers, string
// tables and zero padding, in about the proportions of an ordinary executable.
void Binary(Random& r, std::vector<unsigned char>& out, size_t size) {
    std::vector<uint32_t> opcodes(300);
    for (uint32_t& o : opcodes) o = r.Next() & 0xFFFFFF;
    std::vector<uint32_t> targets(4000);
    for (uint32_t& t : targets) t = 0x401000 + r.Below(0x200000);
    auto put32 = [](std::vector<unsigned char>& to, uint32_t v) {
        for (int k = 0; k < 4; ++k) to.push_back(static_cast<unsigned char>(v >> (8 * k)));
    };
    std::vector<std::vector<unsigned char>> sequences(3000);
    for (auto& seq : sequences) {
        for (uint32_t i = 0, n = 2 + r.Below(12); i < n; ++i) {
            uint32_t rank = r.Below(300);
            uint32_t op = opcodes[rank * rank / 300];  // a few opcodes dominate
            for (uint32_t k = 0, len = 1 + op % 3; k < len; ++k)
                seq.push_back(static_cast<unsigned char>(op >> (8 * k)));
            uint32_t operand = r.Below(10);
            if (operand < 3) {
                seq.push_back(static_cast<unsigned char>(r.Below(64) * 8));
            } else if (operand == 4) {
                put32(seq, r.Below(256));
            }
        }
    }
    static const char* const strings[] = {"error: cannot open %s\n",
                                          "usage: %s [options] file\n",
                                          "out of memory",
                                          "invalid argument",
                                          "GLIBC_2.2.5",
                                          "__libc_start_main",
                                          "config.path",
                                          "/usr/lib/",
                                          "%d.%d.%d",
                                          "Copyright",
                                          "deflate",
                                          "version"};
    while (out.size() < size) {
        uint32_t kind = r.Below(20);
        if (kind < 15) {
            for (uint32_t i = 0, n = 10 + r.Below(60); i < n; ++i) {
                uint32_t pick = r.Below(3000);
                const auto& seq = sequences[pick * pick / 3000];
                out.insert(out.end(), seq.begin(), seq.end());
                if (r.Below(4) == 0) {
                    out.push_back(0xE8);
                    put32(out, targets[r.Below(4000)] - static_cast<uint32_t>(out.size()));
                }
            }
        } else if (kind < 17) {
            for (uint32_t i = 0, n = 16 + r.Below(300); i < n; ++i) put32(out, targets[r.Below(4000)]);
        } else if (kind < 19) {
            for (uint32_t i = 0, n = 4 + r.Below(60); i < n; ++i) {
                const char* text = strings[r.Below(12)];
                out.insert(out.end(), text, text + std::strlen(text) + 1);
                if (r.Below(3) == 0) {
                    std::string name = "sym_" + std::to_string(r.Below(5000));
                    out.insert(out.end(), name.begin(), name.end() + 1);
                }
            }
        } else {
            out.insert(out.end(), 16 + r.Below(1500), 0);
        }
    }
    out.resize(size);
}

// Notes of a few voices with decaying envelopes and vibrato, a little noise, left and right
// mixed differently; 16-bit little-endian, interleaved.
void Audio(Random& r, std::vector<unsigned char>& out, size_t size) {
    // A sine table in fixed point, built once by the rotation recurrence.
    const int tableSize = 4096;
    std::vector<int32_t> sine(tableSize);
    double c = 1, s = 0;
    const double step = 6.283185307179586 / tableSize;
    for (int i = 0; i < tableSize; ++i) {
        sine[i] = static_cast<int32_t>(s * 16384);
        double nc = c - s * step - c * step * step / 2;
        double ns = s + c * step - s * step * step / 2;
        c = nc;
        s = ns;
    }
    struct Voice {
        uint32_t phase = 0, increment = 0, envelope = 0;
        int32_t panLeft = 0, panRight = 0;
    };
    Voice voices[4];
    uint64_t frame = 0;
    while (out.size() < size) {
        if (frame % 11025 == 0) {
            Voice& v = voices[r.Below(4)];
            v.increment = 200000 + r.Below(3000000);
            v.envelope = 65535;
            v.panLeft = static_cast<int32_t>(r.Below(256));
            v.panRight = 255 - v.panLeft;
        }
        int32_t left = 0, right = 0;
        for (Voice& v : voices) {
            v.phase += v.increment;
            int32_t x = sine[(v.phase >> 20) & (tableSize - 1)] * static_cast<int32_t>(v.envelope >> 8) >> 8;
            left += x * v.panLeft >> 9;
            right += x * v.panRight >> 9;
            v.envelope -= v.envelope >> 12;
        }
        left += static_cast<int32_t>(r.Below(33)) - 16;
        right += static_cast<int32_t>(r.Below(33)) - 16;
        for (int32_t sample : {left, right}) {
            out.push_back(static_cast<unsigned char>(sample & 0xFF));
            out.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
        }
        ++frame;
    }
    out.resize(size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: packer_inputs text|binary|audio MEGABYTES OUTFILE\n");
        return 2;
    }
    std::string kind = argv[1];
    size_t size = static_cast<size_t>(std::strtoul(argv[2], nullptr, 10)) << 20;
    Random r(kind.size() * 131 + 7);
    std::vector<unsigned char> out;
    out.reserve(size);
    if (kind == "text") {
        Text(r, out, size);
    } else if (kind == "binary") {
        Binary(r, out, size);
    } else if (kind == "audio") {
        Audio(r, out, size);
    } else {
        std::fprintf(stderr, "packer_inputs: unknown kind %s\n", kind.c_str());
        return 2;
    }
    FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "packer_inputs: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

// Length and distance codes of a value, the bit writer and length-limited Huffman codes.
#include <algorithm>
#include <cmath>
#include <queue>

#include "packer/internal.h"

namespace packer {

namespace {

uint32_t SearchDistance(uint32_t value) {
    const uint32_t* it = std::upper_bound(distanceBases, distanceBases + 48, value);
    return static_cast<uint32_t>(it - distanceBases) - 1;
}

}  // namespace

SymbolCodes::SymbolCodes() {
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t k = 27;
        while (lengthBases[k] > v) --k;
        length[v] = static_cast<uint8_t>(k);
    }
    for (uint32_t v = 0; v < kNearDistances; ++v) distance[v] = static_cast<uint8_t>(SearchDistance(v));
    for (uint32_t i = 0; kNearDistances + i < sizeof distance; ++i) {
        distance[kNearDistances + i] = static_cast<uint8_t>(SearchDistance(i << kFarShift));
    }
}

const SymbolCodes symbolCodes;

double Log2(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent) * 2;  // exact: 1 <= m < 2
    double result = exponent - 1;
    double bit = 0.5;
    for (int i = 0; i < 24; ++i) {
        m *= m;
        if (m >= 2) {
            m *= 0.5;
            result += bit;
        }
        bit *= 0.5;
    }
    return result;
}

void BitWriter::Write(uint32_t value, uint32_t bits) {
    BitRun run(*this);
    run.Write(bits < 32 ? value & ((1u << bits) - 1) : value, bits);
}

BitRun::BitRun(BitWriter& out) : out_(out) {
    count_ = static_cast<uint32_t>(out.bitCount & 7);
    if (count_ != 0) {
        pending_ = out.bytes.back() >> (8 - count_);
        out.bytes.pop_back();
    }
}

BitRun::~BitRun() {
    if (filled_ + 8 > sizeof batch_) Flush();
    for (; count_ >= 8; count_ -= 8) batch_[filled_++] = static_cast<unsigned char>(pending_ >> (count_ - 8));
    if (count_ != 0) batch_[filled_++] = static_cast<unsigned char>(pending_ << (8 - count_));
    Flush();
}

void BitRun::Flush() {
    out_.bytes.insert(out_.bytes.end(), batch_, batch_ + filled_);
    filled_ = 0;
}

void BitWriter::HandOn(std::vector<unsigned char>& out) {
    size_t complete = static_cast<size_t>((bitCount >> 3) - handedOn);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<long>(complete));
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(complete));
    handedOn += complete;
}

namespace {

struct HuffNode {
    uint64_t weight;
    int32_t left;
    int32_t right;
};

// Plain Huffman lengths (unlimited); returns the longest.
uint32_t HuffmanLengths(const uint64_t* freq, uint32_t count, uint8_t* lengths) {
    std::vector<HuffNode> nodes;
    using Item = std::pair<uint64_t, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (uint32_t i = 0; i < count; ++i) {
        lengths[i] = 0;
        if (freq[i] != 0) {
            nodes.push_back({freq[i], -1, static_cast<int32_t>(i)});
            queue.push({freq[i], static_cast<int32_t>(nodes.size() - 1)});
        }
    }
    if (nodes.size() < 2) return 0;
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        queue.push({a.first + b.first, static_cast<int32_t>(nodes.size() - 1)});
    }
    // Depths by walking from the root; leaves carry left == -1 and the symbol in right.
    uint32_t longest = 0;
    std::vector<std::pair<int32_t, uint32_t>> stack;
    stack.push_back({queue.top().second, 0});
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        const HuffNode& node = nodes[static_cast<size_t>(index)];
        if (node.left < 0) {
            uint32_t d = std::min<uint32_t>(depth, 255);
            lengths[node.right] = static_cast<uint8_t>(d);
            longest = std::max(longest, depth);
        } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
        }
    }
    return longest;
}

}  // namespace

void BuildCodeLengths(const uint64_t* freq, uint32_t count, uint32_t limit, uint8_t* lengths) {
    std::vector<uint64_t> work(freq, freq + count);
    uint32_t used = 0;
    uint32_t lone = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (work[i] != 0) {
            ++used;
            lone = i;
        }
    }
    if (used == 0) {
        std::fill(lengths, lengths + count, 0);
        return;
    }
    if (used == 1) {
        std::fill(lengths, lengths + count, 0);
        lengths[lone] = 1;
        lengths[lone == 0 ? 1 : 0] = 1;
        return;
    }
    // Flatten the frequencies until the longest code fits; each round halves the spread.
    while (HuffmanLengths(work.data(), count, lengths) > limit) {
        for (uint64_t& f : work) {
            if (f != 0) f = (f >> 1) | 1;
        }
    }
}

void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint32_t* codes) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i]]++;
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t len = 1; len < 16; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        next[len] = code;
    }
    for (uint32_t i = 0; i < count; ++i) {
        codes[i] = lengths[i] != 0 ? next[lengths[i]]++ : 0;
    }
}

uint64_t CodedBits(const uint64_t* freq, const uint8_t* lengths, uint32_t count) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) bits += freq[i] * lengths[i];
    return bits;
}

}  // namespace packer

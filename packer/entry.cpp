// One compressed entry: choosing where LZ and multimedia blocks go, making their symbols, and
// writing the entry's stream (with the first tables either inherited, or written at the end of
// the entry before it in a solid archive).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "packer/entry.h"

namespace packer {

namespace {

// Plans are made over chunks of this many bytes; a multiple of 1, 2, 3 and 4, so that an audio
// block that starts at a chunk boundary keeps the channels in step with the data.
constexpr uint32_t kChunk = 384;
constexpr uint32_t kKinds = 5;  // LZ, then audio with 1..4 channels
// The price of changing the block kind, in bits. A table block costs about twice this; the lower
// price gave the smaller results on module data, and every plan is checked against pure LZ anyway.
constexpr double kLzTableBits = 350;
constexpr double kAudioTableBits = 225;
// Audio is looked for in this many probes of this many bytes per piece, and taken to be there when
// a probe's residuals code in at most this share of the bits of its plain bytes.
constexpr uint32_t kAudioProbes = 16;
constexpr uint32_t kAudioProbe = 4096;
constexpr double kAudioProbeGain = 0.85;

double TablePenalty(uint32_t kind) { return kind == 0 ? kLzTableBits : kAudioTableBits * kind; }

// The level's parse of data[begin, end) of the piece; the chain parse learns its prices as it goes.
void ParseStretch(Piece& piece, uint32_t begin, uint32_t end, LzState& state, Prices& prices,
                  const PackOptions& options, const Effort& effort, std::vector<Token>& tokens) {
    if (effort.parse == Parse::kFast) {
        FastParse(piece.fast, piece.finder.data, begin, end, state, tokens);
        return;
    }
    InitPrices(prices, piece.finder.data + begin, end - begin);
    ParseLz(piece.finder, begin, end, state, prices, effort.lazy, options.lzBlockSymbols, tokens);
}

// The lazy parse of the whole piece from `state`, made once.
void ParseWholePiece(Piece& piece, const LzState& state, const PackOptions& options, const Effort& effort) {
    if (piece.parsed && std::memcmp(&piece.parsedFrom, &state, sizeof state) == 0) return;
    piece.parsed = true;
    piece.parsedFrom = state;
    piece.lazyEnd = state;
    piece.lazyTokens.clear();
    ParseStretch(piece, piece.begin, piece.end, piece.lazyEnd, piece.lazyPrices, options, effort, piece.lazyTokens);
}

// Bits of every chunk when the whole piece is parsed as LZ.
void LzChunkCosts(Piece& piece, const LzState& state, const PackOptions& options, const Effort& effort,
                  std::vector<double>& costs) {
    ParseWholePiece(piece, state, options, effort);
    const std::vector<Token>& tokens = piece.lazyTokens;
    uint32_t pos = 0;
    Block block;
    Block one;  // one token at a time, made once: a block's tables are large to clear
    for (size_t first = 0; first < tokens.size(); first += options.lzBlockSymbols) {
        size_t last = std::min(tokens.size(), first + options.lzBlockSymbols);
        block.tokens.assign(tokens.begin() + static_cast<long>(first), tokens.begin() + static_cast<long>(last));
        BuildBlockLengths(block);
        for (const Token& t : block.tokens) {
            one.tokens.assign(1, t);
            uint64_t bits = BlockSymbolBits(one, block.lengths);
            costs[pos / kChunk] += static_cast<double>(bits);
            pos += t.symbol < 256 ? 1 : t.length;
        }
    }
}

// Bits of every chunk when the whole entry is coded as audio with `channels` channels, each chunk
// priced by the residual statistics of the chunks around it.
void AudioChunkCosts(const unsigned char* data, uint32_t size, const AudioModel& start, uint32_t channels,
                     std::vector<double>& costs) {
    AudioModel model = start;
    std::vector<uint8_t> residual(size);
    for (uint32_t i = 0; i < size; ++i)
        residual[i] = static_cast<uint8_t>(EncodeAudioByte(model, i % channels, data[i]));
    uint32_t chunks = static_cast<uint32_t>(costs.size());
    const uint32_t reach = 4;
    std::vector<uint32_t> histogram(4 * 256, 0);
    std::vector<uint32_t> totals(4, 0);
    auto add = [&](uint32_t chunk, int sign) {
        uint32_t first = chunk * kChunk;
        uint32_t last = std::min(size, first + kChunk);
        for (uint32_t i = first; i < last; ++i) {
            uint32_t c = i % channels;
            histogram[c * 256 + residual[i]] += static_cast<uint32_t>(sign);
            totals[c] += static_cast<uint32_t>(sign);
        }
    };
    // The price of a count under a channel's total, kept while the total stays: away from the
    // ends of the piece the totals do not change.
    const uint32_t most = kChunk * (2 * reach + 1);
    std::vector<double> price(4 * (most + 1), -1.0);
    uint32_t pricedTotal[4] = {};
    auto bitsOf = [&](uint32_t c, uint32_t count) {
        double* table = &price[c * (most + 1)];
        if (table[count] < 0) table[count] = Log2((totals[c] + 64.0) / (count + 0.25));
        return table[count];
    };
    for (uint32_t c = 0; c < std::min(chunks, reach + 1); ++c) add(c, 1);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        if (chunk > reach) add(chunk - reach - 1, -1);
        if (chunk != 0 && chunk + reach < chunks) add(chunk + reach, 1);
        for (uint32_t c = 0; c < channels; ++c) {
            if (pricedTotal[c] == totals[c]) continue;
            std::fill(&price[c * (most + 1)], &price[c * (most + 1)] + most + 1, -1.0);
            pricedTotal[c] = totals[c];
        }
        uint32_t first = chunk * kChunk;
        uint32_t last = std::min(size, first + kChunk);
        double bits = 0;
        for (uint32_t i = first; i < last; ++i) {
            uint32_t c = i % channels;
            bits += bitsOf(c, histogram[c * 256 + residual[i]]);
        }
        costs[chunk] += bits;
    }
}

// Entropy of a histogram, in bits: total * log2(total) - sum n * log2(n), from a table of
// n * log2(n) made once with the exact Log2.
double HistogramBits(const uint32_t* histogram, uint32_t symbols, uint32_t total) {
    static const std::vector<double> nLogN = [] {
        std::vector<double> t(kAudioProbe + 1, 0.0);
        for (uint32_t n = 1; n <= kAudioProbe; ++n) t[n] = n * Log2(n);
        return t;
    }();
    double bits = nLogN[total];
    for (uint32_t i = 0; i < symbols; ++i) bits -= nLogN[histogram[i]];
    return bits;
}

// Bits of every chunk as LZ literals alone, from the byte statistics of the piece: in a piece that
// is all audio LZ finds few matches, and parsing it only to learn that costs more than the rest.
void LiteralChunkCosts(const unsigned char* data, uint32_t size, std::vector<double>& costs) {
    uint32_t histogram[256] = {};
    for (uint32_t i = 0; i < size; ++i) histogram[data[i]]++;
    double bits[256];
    for (uint32_t b = 0; b < 256; ++b) bits[b] = Log2((size + 128.0) / (histogram[b] + 0.5));
    for (uint32_t first = 0; first < size; first += kChunk) {
        double sum = 0;
        for (uint32_t i = first; i < std::min(size, first + kChunk); ++i) sum += bits[data[i]];
        costs[first / kChunk] += sum;
    }
}

}  // namespace

// The channel counts for which some probe of the stretch codes in clearly fewer bits as the
// residuals of the audio predictor than as plain bytes: only there can an audio block pay for
// itself.
void ProbeAudio(Piece& piece, bool wholeOnly) {
    if (piece.probed) return;
    piece.probed = true;
    const unsigned char* data = piece.finder.data + piece.begin;
    uint32_t size = piece.end - piece.begin;
    uint32_t found = 0;
    uint32_t everywhere = ~0u;
    double kindBits[5] = {};
    uint32_t probesFinding = 0;
    uint32_t probes = std::max<uint32_t>(1, std::min<uint32_t>(kAudioProbes, size / kAudioProbe));
    for (uint32_t k = 0; k < probes && size != 0; ++k) {
        uint32_t first = static_cast<uint32_t>(static_cast<uint64_t>(size) * k / probes);
        uint32_t length = std::min(kAudioProbe, size - first);
        uint32_t plain[256] = {};
        for (uint32_t i = 0; i < length; ++i) plain[data[first + i]]++;
        double plainBits = HistogramBits(plain, 256, length);
        uint32_t here = 0;
        for (uint32_t channels = 1; channels <= 4; ++channels) {
            AudioModel model{};
            std::vector<uint32_t> residual(4 * 256, 0);
            uint32_t totals[4] = {};
            for (uint32_t i = 0; i < length; ++i) {
                uint32_t c = i % channels;
                residual[c * 256 + EncodeAudioByte(model, c, data[first + i])]++;
                totals[c]++;
            }
            double audioBits = 0;
            for (uint32_t c = 0; c < channels; ++c) audioBits += HistogramBits(&residual[c * 256], 256, totals[c]);
            if (audioBits < kAudioProbeGain * plainBits) here |= 1u << channels;
            kindBits[channels] += audioBits;
        }
        found |= here;
        everywhere &= here;
        if (here != 0) ++probesFinding;
        if (here == 0 && wholeOnly) break;
    }
    piece.allAudio = size != 0 && probesFinding == probes;
    piece.audioKinds = found;
    // Where it is all audio, only the channel count that every probe finds and that codes the
    // probes smallest is priced.
    if (piece.allAudio && everywhere != 0) {
        uint32_t best = 0;
        for (uint32_t channels = 1; channels <= 4; ++channels) {
            if (((everywhere >> channels) & 1) != 0 && (best == 0 || kindBits[channels] < kindBits[best])) {
                best = channels;
            }
        }
        piece.audioKinds = 1u << best;
    }
}

std::vector<Segment> PlanSegments(Piece& piece, const DecoderModel& model, const PackOptions& options,
                                  const Effort& effort, bool allowLz, bool allowAudio) {
    const uint32_t begin = piece.begin;
    const uint32_t end = piece.end;
    std::vector<Segment> segments;
    uint32_t size = end - begin;
    if (size == 0) return segments;
    uint32_t priced = ((1u << kKinds) - 1) & ~1u;
    bool probed = allowLz && effort.audio != AudioSearch::kEverywhere;
    if (probed) {
        ProbeAudio(piece, effort.audio == AudioSearch::kWhenSure);
        priced = piece.audioKinds;
    }
    if (!allowAudio || priced == 0) {
        segments.push_back({begin, end, 0});
        return segments;
    }
    // A piece that is all audio in one channel count is one stretch of it: chunk by chunk, only
    // literals would be priced against it, and they seldom win there.
    if (probed && piece.allAudio && std::has_single_bit(priced)) {
        segments.push_back({begin, end, static_cast<uint32_t>(std::countr_zero(priced))});
        return segments;
    }
    if (allowLz) priced |= 1;
    uint32_t chunks = (size + kChunk - 1) / kChunk;
    std::vector<std::vector<double>> costs(kKinds, std::vector<double>(chunks, 0.0));
    if (probed && piece.allAudio) {
        LiteralChunkCosts(piece.finder.data + begin, size, costs[0]);
    } else if (allowLz) {
        LzChunkCosts(piece, model.lz, options, effort, costs[0]);
    }
    for (uint32_t c = 1; c < kKinds; ++c) {
        if ((priced >> c) & 1) AudioChunkCosts(piece.finder.data + begin, size, model.audio, c, costs[c]);
    }

    // Cheapest path through the kinds, chunk by chunk.
    std::vector<std::vector<uint8_t>> from(chunks, std::vector<uint8_t>(kKinds, 0));
    double best[kKinds];
    for (uint32_t k = 0; k < kKinds; ++k) {
        best[k] = ((priced >> k) & 1) == 0 ? HUGE_VAL : TablePenalty(k) + costs[k][0];
    }
    for (uint32_t chunk = 1; chunk < chunks; ++chunk) {
        double next[kKinds];
        for (uint32_t k = 0; k < kKinds; ++k) {
            next[k] = HUGE_VAL;
            if (((priced >> k) & 1) == 0) continue;
            for (uint32_t p = 0; p < kKinds; ++p) {
                double c = best[p] + (p == k ? 0.0 : TablePenalty(k));
                if (c < next[k]) {
                    next[k] = c;
                    from[chunk][k] = static_cast<uint8_t>(p);
                }
            }
            next[k] += costs[k][chunk];
        }
        std::copy(next, next + kKinds, best);
    }
    uint32_t kind = 0;
    for (uint32_t k = 1; k < kKinds; ++k) {
        if (best[k] < best[kind]) kind = k;
    }
    // A plan that the estimate puts within a table's bits of pure LZ is not worth packing again.
    if (allowLz) {
        double lzOnly = TablePenalty(0);
        for (double c : costs[0]) lzOnly += c;
        if (best[kind] > lzOnly - kLzTableBits) {
            segments.push_back({begin, end, 0});
            return segments;
        }
    }
    std::vector<uint8_t> kinds(chunks);
    for (uint32_t chunk = chunks; chunk-- > 0;) {
        kinds[chunk] = static_cast<uint8_t>(kind);
        kind = from[chunk][kind];
    }
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        uint32_t first = begin + chunk * kChunk;
        uint32_t last = std::min(end, first + kChunk);
        if (!segments.empty() && segments.back().channels == kinds[chunk]) {
            segments.back().end = last;
        } else {
            segments.push_back({first, last, kinds[chunk]});
        }
    }
    return segments;
}

void MakeBlocks(Piece& piece, const std::vector<Segment>& segments, DecoderModel& model, const PackOptions& options,
                const Effort& effort, bool switchAtEnd, bool holdLast, std::vector<Token>& carry,
                std::vector<Block>& blocks) {
    MatchFinder& finder = piece.finder;
    blocks.clear();
    std::vector<Token> held = std::move(carry);
    carry.clear();
    auto addLzBlocks = [&](const std::vector<Token>& tokens) {
        for (size_t first = 0; first < tokens.size(); first += options.lzBlockSymbols) {
            size_t last = std::min(tokens.size(), first + options.lzBlockSymbols);
            blocks.emplace_back();
            blocks.back().tokens.assign(tokens.begin() + static_cast<long>(first),
                                        tokens.begin() + static_cast<long>(last));
        }
    };
    uint32_t channel = model.currentChannel;
    for (const Segment& segment : segments) {
        if (segment.channels != 0 && !held.empty()) {
            addLzBlocks(held);
            held.clear();
        }
        if (segment.channels == 0) {
            // The lazy parse is written as it is, or only teaches the shortest-path parses what the
            // symbols cost; the last of those is kept.
            Prices prices;
            std::vector<Token> tokens;
            LzState trial = model.lz;
            if (segment.begin == piece.begin && segment.end == piece.end) {
                ParseWholePiece(piece, model.lz, options, effort);
                prices = piece.lazyPrices;
                trial = piece.lazyEnd;
                if (effort.parse == Parse::kFast) {
                    // The fastest level makes one plan per piece: its parse is handed on, not copied
                    // (another plan would parse again).
                    tokens = std::move(piece.lazyTokens);
                    piece.parsed = false;
                } else {
                    tokens = piece.lazyTokens;
                }
            } else {
                ParseStretch(piece, segment.begin, segment.end, trial, prices, options, effort, tokens);
            }
            if (effort.optimalRounds == 0) model.lz = trial;
            for (int round = 0; round < effort.optimalRounds; ++round) {
                LearnPrices(prices, tokens);
                tokens.clear();
                LzState from = model.lz;
                ParseOptimal(finder, segment.begin, segment.end, from, prices, tokens);
                if (round + 1 == effort.optimalRounds) model.lz = from;
            }
            if (!held.empty()) {
                tokens.insert(tokens.begin(), held.begin(), held.end());
                held.clear();
            }
            addLzBlocks(tokens);
            continue;
        }
        uint32_t channels = segment.channels;
        for (uint32_t first = segment.begin; first < segment.end; first += effort.audioBlockBytes) {
            uint32_t last = std::min(segment.end, first + effort.audioBlockBytes);
            blocks.emplace_back();
            Block& block = blocks.back();
            block.audio = true;
            block.channels = channels;
            if (channel >= channels) channel = 0;
            block.tokens.reserve(last - first);
            for (uint32_t i = first; i < last; ++i) {
                uint32_t s = EncodeAudioByte(model.audio, channel, finder.data[i]);
                block.tokens.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(channel), 0});
                channel = channel + 1 == channels ? 0 : channel + 1;
            }
            block.endChannel = channel;
        }
    }
    addLzBlocks(held);
    // A short LZ block at the end of a piece waits to be joined by the symbols of the next one,
    // so that a piece boundary costs no table of its own.
    if (switchAtEnd && holdLast && blocks.size() > 1 && !blocks.back().audio &&
        blocks.back().tokens.size() < options.lzBlockSymbols) {
        carry = std::move(blocks.back().tokens);
        blocks.pop_back();
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].switchAfter = i + 1 < blocks.size() || switchAtEnd;
        BuildBlockLengths(blocks[i]);
    }
}

namespace {

void CountSwitch(EntryStats& stats, bool fromAudio, bool toAudio) {
    if (fromAudio) {
        (toAudio ? stats.audioToAudio : stats.audioToLz)++;
    } else {
        (toAudio ? stats.lzToAudio : stats.lzToLz)++;
    }
}

bool SwitchCoded(const DecoderModel& model) {
    if (model.audioMode)
        return model.audioValid[model.currentChannel] &&
               model.audioLengths[model.currentChannel][kTableSwitchAudio] != 0;
    return model.lzValid && model.lzLengths[kTableSwitchLz] != 0;
}

}  // namespace

namespace {

// The switch symbol, then the block's tables and symbols.
bool WriteSwitchedBlock(DecoderModel& model, const Block& block, EntryStream& out) {
    if (!SwitchCoded(model)) return false;
    bool fromAudio = model.audioMode;
    out.bits.Check(kPassRefillLimit);
    WriteSwitch(out.bits, model, out.stats);
    WriteTableBlock(out.bits, model, block, out.stats);
    CountSwitch(out.stats, fromAudio, block.audio);
    WriteBlockSymbols(out.bits, model, block, out.stats);
    return true;
}

// True when the first block of a solid entry is coded at least as well by the tables in force as
// by tables of its own; its lengths are then the ones in force.
bool InheritTables(const DecoderModel& model, Block& first) {
    if (!CanInherit(model, first)) return false;
    const uint8_t* inForce = first.audio ? nullptr : model.lzLengths;
    uint8_t audioInForce[kStoredLengths];
    if (first.audio) {
        for (uint32_t c = 0; c < first.channels; ++c) {
            std::memcpy(audioInForce + kAudioSymbols * c, model.audioLengths[c], kAudioSymbols);
        }
        inForce = audioInForce;
    }
    uint64_t kept = BlockSymbolBits(first, inForce);
    uint64_t fresh = BlockSymbolBits(first, first.lengths) + TableBlockBits(model, first) + 16;
    if (kept > fresh) return false;
    std::memcpy(first.lengths, inForce, first.audio ? kAudioSymbols * first.channels : kLzLengths);
    return true;
}

}  // namespace

bool WritePiece(DecoderModel& model, EntryStream* previous, std::vector<Block>& blocks, bool firstPiece,
                bool solidContinue, bool trailingPossible, EntryStream& out) {
    size_t next = 0;
    if (firstPiece && !solidContinue) {
        if (blocks.empty()) {
            blocks.emplace_back();
            blocks.back().switchAfter = trailingPossible;
            BuildBlockLengths(blocks.back());
        }
        WriteTableBlock(out.bits, model, blocks[0], out.stats);
        WriteBlockSymbols(out.bits, model, blocks[0], out.stats);
        next = 1;
    } else if (firstPiece && !blocks.empty()) {
        if (InheritTables(model, blocks[0])) {
            out.stats.inheritedTables = true;
        } else if (previous != nullptr && SwitchCoded(model)) {
            WriteSwitch(previous->bits, model, previous->stats);
            WriteTableBlock(previous->bits, model, blocks[0], previous->stats);
            previous->stats.trailingTables = true;
            previous->trailing = true;
        } else {
            // The entry before is closed (a stored one came between): the entry switches itself.
            if (!WriteSwitchedBlock(model, blocks[0], out)) return false;
            next = 1;
        }
        if (next == 0) {
            WriteBlockSymbols(out.bits, model, blocks[0], out.stats);
            next = 1;
        }
    }
    for (; next < blocks.size(); ++next) {
        if (!WriteSwitchedBlock(model, blocks[next], out)) return false;
    }
    out.endPos = out.bits.bitCount >> 3;
    out.endBase = out.bits.bufferBase;
    out.endRefilled = out.bits.refilled;
    out.endRefillPos = out.bits.lastRefillPos;
    return true;
}

void FinishEntry(EntryStream& entry) {
    if (!entry.trailing) return;
    // The decoder reads the trailing tables only when it sees five valid bytes from its position
    // at the end of the entry; what it counts as valid depends on where its last refill fell.
    auto seen = [&](uint64_t total) {
        uint64_t inputPos = entry.endPos - entry.endBase;
        uint64_t valid;
        if (!entry.endRefilled) {
            valid = std::min<uint64_t>(total, 8192);
        } else if (total > entry.endBase + 32) {
            valid = std::min<uint64_t>(total - entry.endBase, 8192);
        } else {
            valid = entry.endRefillPos;
        }
        return valid >= inputPos + 5;
    };
    while (!seen(entry.bits.TotalBytes())) {
        entry.bits.bytes.push_back(0);
        entry.stats.paddingBytes++;
    }
}

}  // namespace packer

// Table blocks and block symbols, written exactly as the decoder reads them. Every table block is
// delta coded against the stored lengths only where the decoder's stored lengths are settled by
// earlier blocks; otherwise it is written with the keep flag 0.
#include <algorithm>
#include <cstring>

#include "packer/internal.h"

namespace packer {

namespace {

// One step of the coded length table. Symbols 0 to 15 carry a length difference and no extra bits;
// 16, 17 and 18 stand for runs, with the run length beyond its minimum in `extra`.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
};

// Must agree with the layout BuildBlockLengths fills: one group of kAudioSymbols per channel for
// audio, otherwise the main, distance and repeat-length alphabets end to end.
uint32_t BlockSize(const Block& block) { return block.audio ? kAudioSymbols * block.channels : kLzLengths; }

// Run-length codes the new lengths against `base` with the code-length symbols. Symbol 16 is
// never the first symbol of a block, and no run passes the end of the block's lengths.
void RunLengthCode(const uint8_t* lengths, const uint8_t* base, uint32_t size, std::vector<LengthSymbol>& out) {
    out.clear();
    uint32_t i = 0;
    while (i < size) {
        uint8_t v = lengths[i];
        uint32_t run = 1;
        // Zero runs state the new lengths themselves, not differences, so `base` plays no part in
        // them. They need no previous length either, which is why they may open a block.
        if (v == 0) {
            while (i + run < size && run < 138 && lengths[i + run] == 0) ++run;
            // Seven extra bits hold 0 to 127, so one symbol covers 11 to 138 zeros. A run of 200
            // becomes 138 (extra 127) and then 62 (extra 51).
            if (run >= 11) {
                out.push_back({18, 7, static_cast<uint8_t>(run - 11)});
                i += run;
                continue;
            }
            if (run >= 3) {
                run = std::min<uint32_t>(run, 10);
                out.push_back({17, 3, static_cast<uint8_t>(run - 3)});
                i += run;
                continue;
            }
        } else if (i > 0 && v == lengths[i - 1]) {
            while (i + run < size && run < 6 && lengths[i + run] == v) ++run;
            // The repeat looks at the new lengths, not at the differences. Five lengths of 5 at
            // the start go out as one difference for the first and a symbol 16 with extra 1 for
            // the other four. Shorter runs fall through and are coded one length at a time.
            if (run >= 3) {
                out.push_back({16, 2, static_cast<uint8_t>(run - 3)});
                i += run;
                continue;
            }
        }
        // The difference is taken modulo 16 so that it stays a symbol from 0 to 15. A new length 3
        // over a base of 5 gives 14, and 5 + 14 modulo 16 is 3 again.
        out.push_back({static_cast<uint8_t>((v - base[i]) & 15), 0, 0});
        ++i;
    }
}

// One candidate way to write a block's table. `bits` is its full cost except for the audio channel
// count, which costs the same with either keep flag and so does not affect the choice.
struct TableCoding {
    bool keep;
    std::vector<LengthSymbol> symbols;
    uint8_t bitLengths[kBitLengthSymbols];
    uint64_t bits;
};

// Derives the code for the run-length symbols and the total cost from `coding.symbols`, which must
// already be filled by RunLengthCode.
void CodeLengthTable(TableCoding& coding) {
    uint64_t freq[kBitLengthSymbols] = {};
    for (const LengthSymbol& s : coding.symbols) freq[s.symbol]++;
    BuildCodeLengths(freq, kBitLengthSymbols, kMaxCodeLength, coding.bitLengths);
    // The 2 is the block kind and the keep flag; each bit length then takes a fixed 4 bits, as
    // WriteTableBlock writes them.
    coding.bits = 2 + 4 * kBitLengthSymbols + CodedBits(freq, coding.bitLengths, kBitLengthSymbols);
    for (const LengthSymbol& s : coding.symbols) coding.bits += s.extraBits;
}

// A single unsettled length within the block's range rules out the keep flag: the difference would
// be taken from a base the decoder may not hold, and its length would come out wrong.
bool CanKeep(const DecoderModel& model, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        if (!model.known[i]) return false;
    }
    return true;
}

// The cheaper of the two keep flags.
TableCoding ChooseCoding(const DecoderModel& model, const Block& block) {
    uint32_t size = BlockSize(block);
    // Against a base of zeros each difference is the length itself.
    static const uint8_t zeros[kStoredLengths] = {};
    TableCoding fresh;
    fresh.keep = false;
    RunLengthCode(block.lengths, zeros, size, fresh.symbols);
    CodeLengthTable(fresh);
    if (!CanKeep(model, size)) return fresh;
    TableCoding kept;
    kept.keep = true;
    RunLengthCode(block.lengths, model.stored, size, kept.symbols);
    CodeLengthTable(kept);
    // A tie goes to the fresh coding, which also leaves all the stored lengths known for later
    // blocks.
    return kept.bits < fresh.bits ? kept : fresh;
}

// Builds the whole alphabet to write one symbol, so it suits a lone symbol such as the one in
// WriteSwitch; loops use Code instead. `count` may not exceed kMainSymbols.
void WriteCode(BitWriter& out, const uint8_t* lengths, uint32_t count, uint32_t symbol) {
    uint32_t codes[kMainSymbols];
    BuildCanonicalCodes(lengths, count, codes);
    out.Write(codes[symbol], lengths[symbol]);
}

// Canonical codes of one alphabet, built once per block.
struct Code {
    // Borrowed, not copied: the array given to Build must stay alive and unchanged for as long as
    // Put is called.
    const uint8_t* lengths = nullptr;
    uint32_t codes[kMainSymbols] = {};
    void Build(const uint8_t* l, uint32_t count) {
        lengths = l;
        BuildCanonicalCodes(l, count, codes);
    }
    void Put(BitWriter& out, uint32_t symbol) const { out.Write(codes[symbol], lengths[symbol]); }
    void Put(BitRun& run, uint32_t symbol) const { run.Write(codes[symbol], lengths[symbol]); }
};

}  // namespace

// Returns the model to its initial state but keeps the tables in force, so CanInherit can still
// hold for the next block. The stored lengths count as settled afterwards, which lets the next
// table block use the keep flag.
void ResetModel(DecoderModel& model) {
    DecoderModel fresh{};
    std::fill(fresh.known, fresh.known + kStoredLengths, true);
    // The block kind and channel count outlive the reset; they are set by the first table block.
    fresh.audioMode = model.audioMode;
    fresh.channelCount = model.channelCount;
    std::memcpy(fresh.lzLengths, model.lzLengths, sizeof fresh.lzLengths);
    fresh.lzValid = model.lzValid;
    std::memcpy(fresh.audioLengths, model.audioLengths, sizeof fresh.audioLengths);
    std::memcpy(fresh.audioValid, model.audioValid, sizeof fresh.audioValid);
    model = fresh;
}

void BuildBlockLengths(Block& block) {
    std::memset(block.lengths, 0, sizeof block.lengths);
    if (block.audio) {
        // Four channels are the most that the two-bit channel field in WriteTableBlock can
        // express.
        std::vector<uint64_t> freq(kAudioSymbols * 4, 0);
        // An audio token carries its channel in `length`.
        for (const Token& t : block.tokens) freq[kAudioSymbols * t.length + t.symbol]++;
        // The switch symbol is no token, so it is counted separately; without this it could end up
        // with no code. It belongs to the channel on which the block ends, whose table WriteSwitch
        // will use.
        if (block.switchAfter) freq[kAudioSymbols * block.endChannel + kTableSwitchAudio]++;
        for (uint32_t c = 0; c < block.channels; ++c) {
            BuildCodeLengths(freq.data() + kAudioSymbols * c, kAudioSymbols, kMaxCodeLength,
                             block.lengths + kAudioSymbols * c);
        }
        return;
    }
    uint64_t mainFreq[kMainSymbols] = {};
    uint64_t distFreq[kDistanceSymbols] = {};
    uint64_t repFreq[kRepeatLengthSymbols] = {};
    for (const Token& t : block.tokens) {
        mainFreq[t.symbol]++;
        if (t.symbol >= kFirstLongMatch) {
            // Distances are coded from zero, so a distance of 1 is looked up as 0.
            distFreq[DistanceCode(t.distance - 1)]++;
        } else if (t.symbol >= kFirstRecentMatch && t.symbol < kFirstShortMatch) {
            // The length is reduced by 2 and by a bonus that depends on the distance, so a token
            // here needs a length of at least 2 plus that bonus. WriteBlockSymbols must make the
            // same reduction, or it would pick a symbol that was not counted.
            repFreq[LengthCode(t.length - 2 - RecentBonus(t.distance))]++;
        }
    }
    if (block.switchAfter) mainFreq[kTableSwitchLz]++;
    BuildCodeLengths(mainFreq, kMainSymbols, kMaxCodeLength, block.lengths);
    BuildCodeLengths(distFreq, kDistanceSymbols, kMaxCodeLength, block.lengths + kMainSymbols);
    BuildCodeLengths(repFreq, kRepeatLengthSymbols, kMaxCodeLength, block.lengths + kMainSymbols + kDistanceSymbols);
}

// Prices the block's symbols, extra bits and closing switch under any lengths in the
// BuildBlockLengths layout, so a table in force can be compared with a new one. UINT64_MAX means
// some needed symbol has no code; test for it before adding to the result, since the sum would
// wrap.
uint64_t BlockSymbolBits(const Block& block, const uint8_t* lengths) {
    uint64_t bits = 0;
    auto code = [&](uint32_t index) -> bool {
        if (lengths[index] == 0) return false;
        bits += lengths[index];
        return true;
    };
    for (const Token& t : block.tokens) {
        if (block.audio) {
            if (!code(kAudioSymbols * t.length + t.symbol)) return UINT64_MAX;
            continue;
        }
        if (!code(t.symbol)) return UINT64_MAX;
        if (t.symbol >= kFirstLongMatch) {
            uint32_t d = DistanceCode(t.distance - 1);
            if (!code(kMainSymbols + d)) return UINT64_MAX;
            bits += lengthBits[t.symbol - kFirstLongMatch] + distanceBits[d];
        } else if (t.symbol >= kFirstRecentMatch && t.symbol < kFirstShortMatch) {
            uint32_t c = LengthCode(t.length - 2 - RecentBonus(t.distance));
            if (!code(kMainSymbols + kDistanceSymbols + c)) return UINT64_MAX;
            bits += lengthBits[c];
        } else if (t.symbol >= kFirstShortMatch) {
            bits += shortBits[t.symbol - kFirstShortMatch];
        }
    }
    if (block.switchAfter) {
        uint32_t index = block.audio ? kAudioSymbols * block.endChannel + kTableSwitchAudio : kTableSwitchLz;
        if (!code(index)) return UINT64_MAX;
    }
    return bits;
}

// Tells whether tables of the right kind and channel count are in force. It does not check that
// they have a code for each symbol of the block; BlockSymbolBits finds that out.
bool CanInherit(const DecoderModel& model, const Block& block) {
    if (block.audio != model.audioMode) return false;
    if (!block.audio) return model.lzValid;
    if (block.channels != model.channelCount) return false;
    for (uint32_t c = 0; c < block.channels; ++c) {
        if (!model.audioValid[c]) return false;
    }
    return true;
}

// The 2 is the audio channel count. Ask before WriteTableBlock runs, since that call changes the
// model on which the choice of coding depends.
uint64_t TableBlockBits(const DecoderModel& model, const Block& block) {
    return ChooseCoding(model, block).bits + (block.audio ? 2 : 0);
}

// Writes the table and then moves the model to where the decoder stands after reading it. The
// coding has to be chosen before that update, while the stored lengths are still the old base.
void WriteTableBlock(BitWriter& out, DecoderModel& model, const Block& block, EntryStats& stats) {
    out.Check(kTablesRefillLimit);
    TableCoding coding = ChooseCoding(model, block);
    uint32_t size = BlockSize(block);
    out.Write(block.audio ? 1 : 0, 1);
    out.Write(coding.keep ? 1 : 0, 1);
    if (block.audio) out.Write(block.channels - 1, 2);
    for (uint32_t i = 0; i < kBitLengthSymbols; ++i) out.Write(coding.bitLengths[i], 4);
    Code bitCode;
    bitCode.Build(coding.bitLengths, kBitLengthSymbols);
    for (const LengthSymbol& s : coding.symbols) {
        out.Check(kLengthRefillLimit);
        bitCode.Put(out, s.symbol);
        if (s.extraBits != 0) out.Write(s.extra, s.extraBits);
        stats.codeLengthSymbols[s.symbol]++;
    }
    stats.keepFlag[coding.keep ? 1 : 0]++;

    // The decoder's side of the block.
    if (!coding.keep) std::fill(model.stored, model.stored + kStoredLengths, 0);
    if (!coding.keep) std::fill(model.known, model.known + kStoredLengths, true);
    // After a fresh coding the tail has just been cleared, so this marks nothing; it matters when
    // a kept block is shorter than an earlier one.
    for (uint32_t i = size; i < kStoredLengths; ++i) {
        // Left to the decoder: keep the old stored length or clear it. Only a 0 is the same either way.
        if (model.stored[i] != 0) model.known[i] = false;
    }
    std::memcpy(model.stored, block.lengths, size);
    std::fill(model.known, model.known + size, true);
    model.audioMode = block.audio;
    if (block.audio) {
        model.channelCount = block.channels;
        // With two channels left, a current channel of 2 or 3 starts over at 0, so WriteSwitch
        // cannot pick a table outside the new count.
        if (model.currentChannel >= model.channelCount) model.currentChannel = 0;
        for (uint32_t c = 0; c < block.channels; ++c) {
            // The tables in force are held apart from `stored`, which is only the base for
            // differences and is cleared by a reset while these survive.
            std::memcpy(model.audioLengths[c], block.lengths + kAudioSymbols * c, kAudioSymbols);
            model.audioValid[c] = true;
        }
        stats.audioBlocks[block.channels]++;
    } else {
        std::memcpy(model.lzLengths, block.lengths, kLzLengths);
        model.lzValid = true;
        stats.lzBlocks++;
    }
}

// Takes its codes from the model and not from `block.lengths`, so an inherited block is written
// with the tables already in force. Either WriteTableBlock has run for this block or CanInherit
// holds. The closing switch is left to WriteSwitch.
void WriteBlockSymbols(BitWriter& out, DecoderModel& model, const Block& block, EntryStats& stats) {
    BitRun run(out);
    if (block.audio) {
        Code codes[4];
        for (uint32_t c = 0; c < block.channels; ++c) codes[c].Build(model.audioLengths[c], kAudioSymbols);
        for (const Token& t : block.tokens) {
            out.Check(kPassRefillLimit);
            codes[t.length].Put(run, t.symbol);
            stats.audioSymbols++;
        }
        // WriteSwitch chooses its table by this channel, so it must be set before that call.
        model.currentChannel = block.endChannel;
        return;
    }
    Code mainCode, distCode, repCode;
    mainCode.Build(model.lzLengths, kMainSymbols);
    distCode.Build(model.lzLengths + kMainSymbols, kDistanceSymbols);
    repCode.Build(model.lzLengths + kMainSymbols + kDistanceSymbols, kRepeatLengthSymbols);
    for (const Token& t : block.tokens) {
        out.Check(kPassRefillLimit);
        mainCode.Put(run, t.symbol);
        stats.mainSymbols[t.symbol]++;
        if (t.symbol < 256) continue;
        stats.longestMatch = std::max<uint32_t>(stats.longestMatch, t.length);
        stats.farthestDistance = std::max(stats.farthestDistance, t.distance);
        // The symbol says everything: neither length nor distance follows.
        if (t.symbol == kRepeatLastMatch) continue;
        if (t.symbol < kFirstShortMatch) {
            uint32_t value = t.length - 2 - RecentBonus(t.distance);
            uint32_t c = LengthCode(value);
            repCode.Put(run, c);
            run.Write(value - lengthBases[c], lengthBits[c]);
            stats.repeatBonus[RecentBonus(t.distance)]++;
        } else if (t.symbol < kTableSwitchLz) {
            // Only the rest of the distance follows a short match; no length is written.
            uint32_t k = t.symbol - kFirstShortMatch;
            run.Write(t.distance - 1 - shortBases[k], shortBits[k]);
        } else {
            uint32_t k = t.symbol - kFirstLongMatch;
            // The token's symbol must have been chosen from this same reduced length, or the
            // remainder below would not fit its class. The length remainder goes out before the
            // distance code.
            uint32_t value = t.length - 3 - MatchBonus(t.distance);
            run.Write(value - lengthBases[k], lengthBits[k]);
            uint32_t d = DistanceCode(t.distance - 1);
            distCode.Put(run, d);
            run.Write(t.distance - 1 - distanceBases[d], distanceBits[d]);
            stats.matchBonus[MatchBonus(t.distance)]++;
        }
    }
}

// Call after the block's symbols and before the next WriteTableBlock, which replaces the tables
// this reads. The symbol has a code if the lengths were built with `switchAfter` set.
void WriteSwitch(BitWriter& out, const DecoderModel& model, EntryStats& stats) {
    if (model.audioMode) {
        WriteCode(out, model.audioLengths[model.currentChannel], kAudioSymbols, kTableSwitchAudio);
        stats.audioSwitches++;
    } else {
        WriteCode(out, model.lzLengths, kMainSymbols, kTableSwitchLz);
        stats.mainSymbols[kTableSwitchLz]++;
    }
}

}  // namespace packer

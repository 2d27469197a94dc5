// One compressed entry of the packer: planning its blocks and writing its stream.
#pragma once

#include <vector>

#include "packer/internal.h"

namespace packer {

// A stretch of the entry coded one way: `channels` 0 for LZ, 1..4 for audio.
struct Segment {
    uint32_t begin;
    uint32_t end;
    uint32_t channels;
};

// One stretch of an entry packed at a time: finder.data[begin, end), after the history the
// decoder's window holds. Its matches, and its lazy parse from the state it starts with, are
// made once for every plan.
struct Piece {
    MatchFinder finder;  // without chains at the fastest level, which has its own tables
    FastFinder fast;
    uint32_t begin = 0;
    uint32_t end = 0;
    bool parsed = false;
    LzState parsedFrom{};
    std::vector<Token> lazyTokens;
    Prices lazyPrices{};
    LzState lazyEnd{};
    bool probed = false;
    uint32_t audioKinds = 0;  // bit c: some probe finds audio with c channels
    bool allAudio = false;    // every probe finds audio
};

// Probes the piece for audio-like bytes, once; with `wholeOnly` only whether it is all audio is
// asked, and the first probe that finds none ends it.
void ProbeAudio(Piece& piece, bool wholeOnly);

// Where LZ and audio blocks go in the piece, by estimated size.
std::vector<Segment> PlanSegments(Piece& piece, const DecoderModel& model, const PackOptions& options,
                                  const Effort& effort, bool allowLz, bool allowAudio);

// The blocks of the segments; advances the model's match and predictor state as the decoder will.
// `switchAtEnd`: the last block's tables code the switch symbol (more follows). The LZ symbols in
// `carry`, held back from the piece before, come first; with `holdLast` a short LZ block at the
// end is held back in `carry` for the next piece instead of being made.
void MakeBlocks(Piece& piece, const std::vector<Segment>& segments, DecoderModel& model, const PackOptions& options,
                const Effort& effort, bool switchAtEnd, bool holdLast, std::vector<Token>& carry,
                std::vector<Block>& blocks);

// The packed stream of one entry, with the decoder's input position at the end of its symbols.
struct EntryStream {
    BitWriter bits;
    EntryStats stats;
    bool trailing = false;  // tables for the next entry follow the symbols
    uint64_t endPos = 0;
    uint64_t endBase = 0;
    bool endRefilled = false;
    uint64_t endRefillPos = 0;
};

// Writes the blocks of one piece of an entry, made from `model` (already reset for a non-solid
// entry), after what `out` holds. The first piece of a non-solid entry starts with its own table
// block; that of a solid one inherits the tables in force, or has its first tables written at the
// end of `previous` (the entry before, while it is still open), or switches to them itself. Later
// pieces switch to their first tables. Returns false when the tables in force cannot code a
// switch (the stream is then unusable).
bool WritePiece(DecoderModel& model, EntryStream* previous, std::vector<Block>& blocks, bool firstPiece,
                bool solidContinue, bool trailingPossible, EntryStream& out);

// Pads an entry that carries trailing tables so that the decoder's end-of-entry check sees them.
void FinishEntry(EntryStream& entry);

}  // namespace packer

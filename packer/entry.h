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

// Where LZ and audio blocks go in finder.data[begin, end), by estimated size.
std::vector<Segment> PlanSegments(const MatchFinder& finder, uint32_t begin, uint32_t end, const DecoderModel& model,
                                  const PackOptions& options, const Effort& effort, bool allowLz, bool allowAudio);

// The blocks of the segments; advances the model's match and predictor state as the decoder will.
void MakeBlocks(const MatchFinder& finder, const std::vector<Segment>& segments, DecoderModel& model,
                const PackOptions& options, const Effort& effort, bool trailingPossible, std::vector<Block>& blocks);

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

// Writes the blocks made from `model` (already reset for a non-solid entry). A non-solid entry starts with its own table block; a solid one inherits the
// tables in force or has its first tables written at the end of `previous`. Returns false when the
// tables in force cannot code a switch (the stream is then unusable).
bool WriteEntry(DecoderModel& model, EntryStream* previous, std::vector<Block>& blocks, bool solidContinue,
                bool trailingPossible, EntryStream& out);

// Pads an entry that carries trailing tables so that the decoder's end-of-entry check sees them.
void FinishEntry(EntryStream& entry);

}  // namespace packer

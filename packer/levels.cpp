// What each compression level chooses. Level 5 makes the smallest streams we know how to make;
// the lower levels give up the slow parts one at a time: the shortest-path parse, then the tree;
// level 1 has no chains at all, only hash tables of recent positions.
#include "packer/internal.h"

namespace packer {

namespace {

const Effort levels[] = {
    // parse  chain  hash  lazy  optimal rounds  audio blocks  tree  audio block bytes
    {Parse::kChains, 0, 3, false, 0, AudioSearch::kNever, false, 131072},      // 0: stored
    {Parse::kFast, 0, 0, false, 0, AudioSearch::kWhenSure, false, 131072},     // 1: greedy, its own tables
    {Parse::kChains, 8, 4, true, 0, AudioSearch::kWhenSure, false, 131072},    // 2
    {Parse::kChains, 16, 7, true, 0, AudioSearch::kProbed, false, 131072},     // 3
    {Parse::kChains, 32, 3, true, 0, AudioSearch::kProbed, true, 131072},      // 4
    {Parse::kChains, 32, 3, true, 1, AudioSearch::kEverywhere, true, 524160},  // 5: half a piece per audio block
};
}  // namespace

Effort EffortFor(const PackOptions& options) {
    Effort effort = levels[options.level];
    if (options.chainDepth > 0) effort.chainDepth = options.chainDepth;
    if (options.audioBlockBytes > 0) effort.audioBlockBytes = options.audioBlockBytes;
    return effort;
}

}  // namespace packer

const char* PackLevelHelp() {
    return "  -m0  store only\n"
           "  -m1  fastest: greedy matches from hash tables, audio blocks only where it is all audio\n"
           "  -m2  lazy matches, 8 candidates, audio blocks only where it is all audio\n"
           "  -m3  lazy matches, 16 candidates, audio blocks where a probe finds audio (default)\n"
           "  -m4  lazy matches from a tree 32 deep, audio blocks where a probe finds audio\n"
           "  -m5  best: as -m4 with a shortest-path parse and audio blocks four times as long\n";
}

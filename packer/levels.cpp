// What each compression level chooses. Level 5 makes the smallest streams we know how to make;
// the lower levels give up the slow parts one at a time, the shortest-path parse first.
#include "packer/internal.h"

namespace packer {

namespace {

const Effort levels[] = {
    // chain  hash  lazy   optimal rounds  audio blocks
    {0, 3, false, 0, AudioSearch::kNever},        // 0: stored
    {4, 4, false, 0, AudioSearch::kWhenSure},     // 1: greedy
    {8, 4, true, 0, AudioSearch::kWhenSure},      // 2
    {16, 7, true, 0, AudioSearch::kProbed},       // 3
    {32, 4, true, 1, AudioSearch::kProbed},       // 4
    {256, 3, true, 2, AudioSearch::kEverywhere},  // 5
};
}  // namespace

Effort EffortFor(const PackOptions& options) {
    Effort effort = levels[options.level];
    if (options.chainDepth > 0) effort.chainDepth = options.chainDepth;
    return effort;
}

}  // namespace packer

const char* PackLevelHelp() {
    return "  -m0  store only\n"
           "  -m1  fastest: greedy matches, 4 candidates per position, audio blocks only where it is all audio\n"
           "  -m2  lazy matches, 8 candidates, audio blocks only where it is all audio\n"
           "  -m3  lazy matches, 16 candidates, audio blocks where a probe finds audio (default)\n"
           "  -m4  shortest-path parse, 32 candidates, audio blocks where a probe finds audio\n"
           "  -m5  best: shortest-path parse twice, 256 candidates, audio blocks priced everywhere\n";
}

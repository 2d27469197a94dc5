// What each compression level chooses. Level 5 makes the smallest streams we know how to make;
// the lower levels give up the slow parts one at a time, the shortest-path parse first.
#include "packer/internal.h"

namespace packer {

namespace {

const Effort levels[] = {
    // chain  lazy   optimal rounds  audio tried
    {0, false, 0, false},  // 0: stored
    {4, false, 0, false},  // 1: greedy
    {16, true, 0, false},  // 2
    {32, true, 0, true},   // 3
    {64, true, 1, true},   // 4
    {256, true, 2, true},  // 5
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
           "  -m1  fastest: greedy matches, 4 candidates per position, LZ blocks only\n"
           "  -m2  lazy matches, 16 candidates, LZ blocks only\n"
           "  -m3  lazy matches, 32 candidates, audio blocks where they pay (default)\n"
           "  -m4  shortest-path parse, 64 candidates, audio blocks where they pay\n"
           "  -m5  best: shortest-path parse twice, 256 candidates, audio blocks where they pay\n";
}

// Test modules of the song's flow: pattern loops, breaks and jumps together, the end of a song
// whose loops restart each other, and the mix level of songs with many channels.
#include <initializer_list>

#include "tools/xmtests/builder.h"
#include "tools/xmtests/modules.h"

namespace xmtests {

namespace {

// A module of the given patterns at the given speed with a note on every row of channel 0, each
// at its own volume, so the envelope shows the order the rows play in.
Builder NoteEveryRow(const char* name, int patterns, int rows, int speed) {
    Builder b(name, patterns, rows);
    b.m.speed = speed;
    int sq = b.Add(Square());
    for (int p = 0; p < patterns; p++)
        for (int r = 0; r < rows; r++) b.Put(p, r, 0, r % 2 ? "G-4" : "C-4", sq, 0x14 + 4 * r + 6 * p);
    return b;
}

// Loop ends on the same row as a break or a jump, left and right of the loop's channel. The
// break row that a jump clears, and the loop's jump that a break overrides, decide where each
// pattern goes on.
Module LoopBreakJump() {
    Builder b = NoteEveryRow("loop_break_jump", 5, 6, 2);
    for (int p = 0; p < 5; p++) {
        b.Fx(p, 2, 2, E, 0x60);
        b.Fx(p, 4, 2, E, 0x62);
    }
    b.Fx(0, 4, 1, B, 0x01);  // jump left of the loop
    b.Fx(2, 4, 3, D, 0x01);  // break right of the loop: the break row wins
    b.Fx(1, 4, 1, D, 0x03);  // break left of the loop: the loop's row wins
    b.Fx(3, 4, 3, B, 0x04);  // jump right of the loop: row 0 of order 4
    b.m.orders = {0, 1, 2, 3, 4};
    return b.m;
}

// A loop in one pattern whose end lies in the next: E6x without its own E60 jumps back to the
// row recorded in the pattern before, and the loop that jumped starts the next pattern there.
Module LoopAcrossPatterns() {
    Builder b = NoteEveryRow("loop_across_patterns", 3, 8, 2);
    b.Fx(0, 5, 1, E, 0x60);
    b.Fx(1, 3, 1, E, 0x61);
    b.Fx(1, 7, 2, E, 0xE1);  // a pattern delay on the last row before the carried break row
    b.Fx(2, 2, 1, E, 0x60);
    b.Fx(2, 6, 1, E, 0x61);
    b.Fx(2, 6, 2, D, 0x00);  // a break on the loop's row: the loop wins
    return b.m;
}

// One pattern of notes on every row at speed 1, with the given E6x commands.
struct LoopCommand {
    int row, channel, param;
};
Module LoopPattern(const char* name, int rows, std::initializer_list<LoopCommand> loops) {
    Builder b = NoteEveryRow(name, 1, rows, 1);
    for (const LoopCommand& l : loops) b.Fx(0, l.row, l.channel, E, l.param);
    return b.m;
}

// Loops that restart each other never finish in FT2: E60, E60, E6F, E6F on four rows of one
// channel share one counter, which the second E6F sets again each time the first has run it
// down. The song ends at the first row that comes again in the same loop state.
Module EndlessLoop() {
    return LoopPattern("endless_loop", 8, {{0, 1, 0x60}, {1, 1, 0x60}, {2, 1, 0x6F}, {3, 1, 0x6F}});
}

// Two channels whose loops end on the same row with different counts and starts: the right one's
// jump wins while the left one's counter goes on counting.
Module CrossedLoops() {
    return LoopPattern("crossed_loops", 8, {{0, 1, 0x60}, {1, 2, 0x60}, {3, 1, 0x63}, {3, 2, 0x62}});
}

// Loops nested over two channels: the inner loop runs again on every pass of the outer one, and
// the song still ends once through.
Module NestedLoops() {
    return LoopPattern("nested_loops", 6, {{0, 1, 0x60}, {1, 2, 0x60}, {2, 1, 0x63}, {3, 2, 0x64}});
}

// Loops of four rows ending beside a break or a jump in every pattern: a jump to the left keeps
// row 0 for the next pattern, a break to the left gives way to the loop's row, a jump or a break
// to the right wins.
Module LoopJumpLeft() {
    Builder b("loop_jump_left", 4, 4);
    b.m.speed = 1;
    b.m.bpm = 50;
    int sq = b.Add(Square());
    for (int p = 0; p < 4; p++) {
        b.Put(p, 2, 0, "C-4", sq, 0x20 + 8 * p);
        b.Put(p, 3, 0, "off");
        b.Fx(p, 2, 1, E, 0x60);
        b.Fx(p, 3, 1, E, 0x63);
    }
    b.Put(0, 3, 0, "off", 0, 0, D, 0);
    b.Put(1, 3, 0, "off", 0, 0, B, 1);
    b.Fx(2, 3, 2, B, 3);
    b.Fx(3, 3, 2, D, 0);
    b.m.orders = {1, 0, 2, 3};
    return b.m;
}

// A pattern delay on the row of a break or a jump, left and right of it: every pass of the
// delayed row plays before the song moves on.
Module DelayedBreaks() {
    Builder b = NoteEveryRow("delayed_breaks", 4, 4, 2);
    b.Fx(0, 1, 1, E, 0xE2);
    b.Fx(0, 1, 2, D, 0x02);
    b.Fx(1, 3, 1, B, 0x03);
    b.Fx(1, 3, 2, E, 0xE1);
    b.Fx(3, 1, 3, E, 0xE3);
    b.Fx(3, 1, 2, B, 0x02);
    return b.m;
}

// Many channels: every channel plays, hard left, centred and hard right in turn, so the level
// of the whole mix shows how it depends on the channel count.
Module ManyChannels(const char* name, int channels) {
    Builder b(name, 1, 32, channels);
    int sq = b.Add(Square());
    for (int ch = 0; ch < channels; ch++) {
        int pan = ch % 3 == 0 ? 0 : (ch % 3 == 1 ? 0x80 : 0xFF);
        b.Put(0, ch % 8, ch, ch % 2 ? "G-4" : "C-4", sq, 0x10 + 16 + ch % 32, 8, pan);
        b.Put(0, 16 + ch % 8, ch, "off");
    }
    return b.m;
}

// The song extension OpenMPT writes after the instruments, holding only its mix-level mode
// ("PMM.", 4: its own compatible levels). FT2 never reads it; openmpt123 then pans linearly
// (centre at half level each side) instead of by square root.
std::vector<uint8_t> OpenMptMixLevels() { return {'S', 'T', 'P', 'M', '.', 'M', 'M', 'P', 4, 0, 4, 0, 0, 0}; }

// Voices hard left, centred and hard right, in a module that carries OpenMPT's mix levels.
Module ForeignMixLevels() {
    Builder b("foreign_mix_levels", 1, 24);
    int sq = b.Add(Square());
    b.Put(0, 0, 0, "C-4", sq, 0x50, 8, 0x00);
    b.Put(0, 8, 0, "C-4", sq, 0x50, 8, 0x80);
    b.Put(0, 16, 0, "C-4", sq, 0x50, 8, 0xFF);
    b.m.trailer = OpenMptMixLevels();
    return b.m;
}

// X9F, OpenMPT's play-backwards command, in a file made as FT2 makes them: FT2 has no X9x and
// ignores it, and so does openmpt123 in FT2 mode.
Module ReverseCommand() {
    Builder b("reverse_command", 1, 16);
    Instrument ramp = Plain(PingPongRamp16(4000, 0));
    ramp.samples[0].loopType = 0;
    int r = b.Add(ramp);
    b.Put(0, 0, 0, "C-4", r, 0, X, 0x9F);
    b.Put(0, 8, 0, "C-4", r, 0, X, 0x9E);
    b.Fx(0, 12, 0, X, 0x9F);
    return b.m;
}

}  // namespace

std::vector<NamedModule> FlowModules() {
    return {
        {"loop_break_jump", LoopBreakJump()},
        {"loop_jump_left", LoopJumpLeft()},
        {"loop_across_patterns", LoopAcrossPatterns()},
        {"delayed_breaks", DelayedBreaks()},
        {"endless_loop", EndlessLoop()},
        {"crossed_loops", CrossedLoops()},
        {"nested_loops", NestedLoops()},
        {"channels_8", ManyChannels("channels_8", 8)},
        {"channels_16", ManyChannels("channels_16", 16)},
        {"channels_32", ManyChannels("channels_32", 32)},
        {"foreign_mix_levels", ForeignMixLevels()},
        {"reverse_command", ReverseCommand()},
    };
}

}  // namespace xmtests

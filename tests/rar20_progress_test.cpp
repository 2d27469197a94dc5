// The progress line of a long packing: share, bytes, speed and ratio so far.
#include <gtest/gtest.h>

#include "tools/rar20/progress.h"

namespace {

TEST(Rar20Progress, PackingLineSaysShareBytesSpeedAndRatio) {
    struct Case {
        uint64_t done, total, written;
        double seconds;
        const char* want;
    } cases[] = {
        {0, 100, 20, 0.0, "f   0%  0.0 MB at 0.0 MB/s"},  // nothing read: no ratio yet
        {50000000, 100000000, 20000000, 2.0, "f  50%  50.0 MB at 25.0 MB/s, 40% of its size"},
        {3000000, 2000000, 3100000, 1.5, "f 100%  3.0 MB at 2.0 MB/s, 103% of its size"},  // a file that grew
        {1000000, 0, 500000, 4.0, "f 100%  1.0 MB at 0.2 MB/s, 50% of its size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackingLine(c.done, c.total, c.written, c.seconds, "f"), c.want) << c.done << " of " << c.total;
    }
}

}  // namespace

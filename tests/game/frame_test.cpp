// The frame pacing.
#include <gtest/gtest.h>

#include "game/frame.h"

namespace {

// The wait never goes negative: 12 ms gone leaves 38, while 50, 73 and 100000 all give 0.
TEST(Pacing, SleepsWhatIsLeftOfFiftyMilliseconds) {
    const struct {
        long long elapsed;
        int wait;
    } cases[] = {{0, 50}, {12, 38}, {49, 1}, {50, 0}, {73, 0}, {100000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(pacingWait(c.elapsed), c.wait) << c.elapsed;
    }
}

}  // namespace

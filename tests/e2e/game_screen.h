// The real game in the pseudo-terminal harness: starting it at a size, and waiting past its start-up onto whole frames.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen_encoder.h"
#include "support/pty_session.h"

namespace testing_support {

// Where the player starts in every world: column 5, which the window shows at
// screen column 5, and row 12 while it stands anywhere above row 10.
constexpr int kPlayerColumn = 5;
constexpr int kPlayerRow = 12;

inline PtyOptions strataIn(int columns, int rows) {
    PtyOptions options;
    options.command = {STRATA_BINARY};
    options.columns = columns;
    options.rows = rows;
    return options;
}

// True when the last frame begun has also ended: the screen is not half drawn.
inline bool wholeFrames(const std::string& output) {
    const std::size_t begun = output.rfind(platform::kBeginFrame);
    const std::size_t ended = output.rfind(platform::kEndFrame);
    return begun != std::string::npos && ended != std::string::npos && ended > begun;
}

// Past the wait for Enter, up to the first whole frame that shows the player
// (its face, or its ASCII stand-in outside a UTF-8 locale).
inline ::testing::AssertionResult reachPlayer(PtySession& session) {
    session.write("\r");
    if (!session.waitFor([&] {
            const char32_t glyph = session.screen().cell(kPlayerColumn, kPlayerRow).glyph;
            return wholeFrames(session.output()) && (glyph == U'\u263B' || glyph == U'@');
        })) {
        return ::testing::AssertionFailure() << "no player on screen; the terminal shows:\n" << session.screen().text();
    }
    return ::testing::AssertionSuccess();
}

// Down, as an xterm sends the arrow, pressed until it has dug a block into
// the inventory: while the player still falls from its start there is only
// air below, so it is pressed again. A panel count of 1 shows the dig.
inline ::testing::AssertionResult digsDown(PtySession& session) {
    const auto counted = [&] {
        for (int row = 0; row < session.screen().rows(); ++row) {
            if (session.screen().spanText(row, 0, session.screen().columns()).find(" x1") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (int tries = 0; tries < 20; ++tries) {
        session.write("\x1b[B");
        if (session.waitFor(counted, Millis(1000))) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "Down dug nothing; the terminal shows:\n" << session.screen().text();
}

}  // namespace testing_support

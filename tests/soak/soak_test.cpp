// Long random play through every phase of the real frame, checking after each
// frame that nothing is lost, nothing leaves its range and the screen stays showable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "game/frame.h"
#include "core/world.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen/screen_encoder.h"
#include "support/game_invariants.h"
#include "support/seeded_world.h"
#if STRATA_TERMINAL_EMULATOR
#include "support/vterm_screen.h"
#endif

namespace {

long soakFrames() {
    const char* text = std::getenv("STRATA_SOAK_FRAMES");
    return text != nullptr ? std::strtol(text, nullptr, 10) : 100000;
}

long residentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
        }
    }
    std::fclose(status);
    return kib;
}

// Keystrokes as a terminal would send them: mostly game keys, with arrows as
// escape sequences, other sequences the game must swallow, raw garbage, and
// sequences split across two frames.
class KeyStream {
public:
    explicit KeyStream(unsigned seed) : rng_(seed) {}

    std::string next() {
        std::string bytes;
        bytes.swap(carry_);
        const int roll = pick(100);
        if (roll < 30) {
            return bytes;  // an idle frame
        }
        if (roll < 70) {
            static constexpr char kGameKeys[] = "aaaaddddd  0123456789qeHKMPwsADEQhkmp";
            bytes += kGameKeys[pick(sizeof kGameKeys - 1)];
        } else if (roll < 82) {
            static constexpr const char* kArrows[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                                      "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"};
            bytes += kArrows[pick(8)];
        } else if (roll < 88) {
            static constexpr const char* kOthers[] = {
                "\x1b[1;5A", "\x1b[3~", "\x1b[15~", "\x1bOP", "\x1b[200~a1d5\x1b[201~", "\x1b[<0;12;7M",
                "\x1b[M !!", "\x1b]0;title\x07", "\x1b", "\x1b[", "\xe2\x98\xbb", "\xc3\xa9", "\r", "\x7f"};
            bytes += kOthers[pick(sizeof kOthers / sizeof kOthers[0])];
        } else if (roll < 94) {
            const int count = 1 + pick(4);
            for (int i = 0; i < count; ++i) {
                bytes += static_cast<char>(pick(256));
            }
        } else {
            // Half a sequence now, the rest in the next frame.
            static constexpr const char* kSplit[] = {"\x1b[A", "\x1b[1;2C", "\x1b[<35;1;1M", "\xe2\x86\x91"};
            const std::string whole = kSplit[pick(4)];
            const auto cut = static_cast<std::size_t>(1 + pick(static_cast<int>(whole.size()) - 1));
            bytes += whole.substr(0, cut);
            carry_ = whole.substr(cut);
        }
        return bytes;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
    std::string carry_;
};

// Every cell of the console holds a glyph the terminal can show: a printable
// character in Unicode and in the ASCII stand-ins.
bool cellsAreShowable(std::string* why) {
    for (int row = 0; row < platform::kConsoleRows; ++row) {
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            const std::uint8_t glyph = platform::cellAt(column, row).glyph;
            const char32_t shown = platform::glyphToUnicode(glyph);
            const char ascii = platform::glyphToAscii(glyph);
            if (shown < 0x20 || (shown >= 0x7f && shown < 0xa0) || ascii < 0x20 || ascii == 0x7f) {
                *why = "glyph " + std::to_string(glyph) + " at " + std::to_string(column) + "," + std::to_string(row);
                return false;
            }
        }
    }
    return true;
}

#if STRATA_TERMINAL_EMULATOR
// Reads every presented frame through a terminal emulator, so a frame drawn
// and taken back within one game frame (the death screen) is seen too.
class BottomRowWatch {
public:
    void feed(std::string_view output) { terminal_.feed(output); }
    // Empty when the terminal's last row stayed blank after each frame in
    // `output`, else what it showed there.
    std::string afterEachFrame(std::string_view output) {
        const int lastRow = platform::kConsoleRows - 1;
        std::string shown;
        std::size_t from = 0;
        for (std::size_t end = output.find(platform::kEndFrame); end != std::string_view::npos;
             end = output.find(platform::kEndFrame, from)) {
            const std::size_t next = end + platform::kEndFrame.size();
            terminal_.feed(output.substr(from, next - from));
            from = next;
            if (shown.empty()) {
                shown = terminal_.rowText(lastRow);
            }
        }
        terminal_.feed(output.substr(from));
        return shown;
    }

private:
    testing_support::VtermScreen terminal_{platform::kConsoleColumns, platform::kConsoleRows};
};
#else
// No terminal emulator in this build (Windows): the model's last row is checked alone.
class BottomRowWatch {
public:
    void feed(std::string_view) {}
    std::string afterEachFrame(std::string_view) { return ""; }
};
#endif

TEST(Soak, RandomPlayKeepsEveryInvariant) {
    const long frames = soakFrames();
    const unsigned seeds[] = {1, 77, 1234567, 2026};
    const long framesPerWorld = frames / static_cast<long>(std::size(seeds));
    long rssStart = -1;
    long drops = 0;
    long deaths = 0;

    // One for the whole run, so that its memory is in place before the
    // resident size is first taken.
    BottomRowWatch terminal;
    for (const unsigned seed : seeds) {
        platform::useMemoryTerminal();
        const std::unique_ptr<World> world = seededWorld(seed);
        platform::startGameScreen();
        // Generation's progress lines went to the ordinary screen; the
        // emulator sees every frame from the game screen on, those that a
        // frame draws and takes back (the death screen) included.
        terminal.feed(platform::takeOutput());
        GameInvariants invariants(*world);
        KeyStream keys(seed);
        for (long frame = 0; frame < framesPerWorld; ++frame) {
            // Now and then drop the player from high above somewhere, so falls
            // kill, the death screen runs and the respawn is exercised.
            if (keys.pick(4000) == 0) {
                world->player->x = keys.pick(World::kWidth);
                world->player->y = World::kHeight - 2;
                ++drops;
            }
            platform::pushInput(keys.next());
            playFrame(*world);
            platform::present();
            const std::string broken = invariants.check(*world);
            ASSERT_EQ(broken, "") << "seed " << seed << ", frame " << frame;
            const std::string output = platform::takeOutput();
            ASSERT_EQ(strayControlByte(output), -1)
                << "a control byte reached the terminal as a glyph (seed " << seed << ", frame " << frame << ")";
            std::string why;
            ASSERT_TRUE(cellsAreShowable(&why)) << why << " (seed " << seed << ", frame " << frame << ")";
            ASSERT_EQ(bottomRowWritten(), "") << "seed " << seed << ", frame " << frame;
            ASSERT_EQ(terminal.afterEachFrame(output), "") << "seed " << seed << ", frame " << frame;
            // The death screen is presented while it waits for its key.
            if (output.find("YOU DIED") != std::string::npos) {
                ++deaths;
            }
            if (rssStart < 0 && frame == 1000) {
                rssStart = residentKiB();
            }
        }
    }
    const long rssEnd = residentKiB();
    std::printf("soak: %ld frames, %ld drops from the sky, %ld deaths and respawns, resident memory %ld KiB after "
                "warm-up, %ld KiB at the end\n",
                frames, drops, deaths, rssStart, rssEnd);
    if (frames >= 20000) {
        EXPECT_GT(deaths, 0) << "the soak never reached the death screen";
    }
#if !STRATA_SANITIZED
    // The sanitizer's quarantine holds freed memory, so only a plain build can
    // show that play does not grow the process.
    // Where no /proc tells the resident size (a Windows build), nothing is claimed.
    if (rssStart >= 0 && rssEnd >= 0) {
        EXPECT_LT(rssEnd - rssStart, 1024) << "resident memory grew during play";
    }
#endif
}

}  // namespace

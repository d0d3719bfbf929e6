// The keyboard phase: the key table, selection cycling, arrow aiming, one code a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/properties.h"
#include "core/world.h"
#include "input/keyboard.h"
#include "platform/console.h"
#include "sim/fixtures.h"
#include "sim/update.h"

namespace {

// Every bag key the keyboard may touch, in a fixed order for comparisons.
constexpr std::array<std::string_view, 9> kWatched = {
    key::selectedItem, key::movingLeft, key::movingRight, key::jumping,    key::blockKeyUp,
    key::blockKeyDown, key::blockKeyLeft, key::blockKeyRight, key::blockKeyCounter,
};
using Snapshot = std::array<int, kWatched.size()>;

// Values come out in kWatched order, so index i means the same key in any two snapshots and whole
// arrays can be compared with ==.
Snapshot snapshot(PropertyBag& bag) {
    Snapshot values{};
    for (std::size_t i = 0; i < kWatched.size(); ++i) {
        values[i] = bag[kWatched[i]];
    }
    return values;
}

// The phase's effect of one code on a fresh player: its watched values afterwards.
Snapshot afterCode(int code) {
    // Each call builds its own world, so no selection, flag or aim is carried from one code to the
    // next. The frame flags are cleared before the code is applied, so the flags that the snapshot
    // shows set are the code's own work.
    auto world = fixture::flatWorld(50, 9);
    clearFrameFlags(*world);
    applyKeyCode(*world, code);
    return snapshot(world->player->properties);
}

TEST(Keyboard, EveryCodeOfTheTableDoesItsOneThing) {
    // selected, left, right, jump, up, down, aimLeft, aimRight, counter
    const struct {
        int code;
        // Follows the order of kWatched. The fresh player has item 1 selected, so a code that
        // leaves the selection alone shows 1, 'e' steps to 2 and 'q' wraps back to 15. An aiming
        // code sets its direction and starts the counter at 3.
        Snapshot after;
    } cases[] = {
        {' ', {1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {'a', {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {'d', {1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {'0', {10, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'1', {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'2', {2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'5', {5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'9', {9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'e', {2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {'q', {15, 0, 0, 0, 0, 0, 0, 0, 0}},
        {72, {1, 0, 0, 0, 1, 0, 0, 0, 3}},
        {80, {1, 0, 0, 0, 0, 1, 0, 0, 3}},
        {75, {1, 0, 0, 0, 0, 0, 1, 0, 3}},
        {77, {1, 0, 0, 0, 0, 0, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(afterCode(c.code), c.after) << "code " << c.code;
    }
    // The capitals H, K, M and P have the ASCII values 72, 75, 77 and 80, the same numbers as the
    // aiming rows above, so a typed capital and an arrow's code cannot be told apart and must act
    // alike.
    EXPECT_EQ(afterCode('H'), afterCode(keycode::arrowUp));
    EXPECT_EQ(afterCode('K'), afterCode(keycode::arrowLeft));
    EXPECT_EQ(afterCode('M'), afterCode(keycode::arrowRight));
    EXPECT_EQ(afterCode('P'), afterCode(keycode::arrowDown));
}

TEST(Keyboard, EveryOtherCodeIsUsedUpAndIgnored) {
    // The codes that do something, which the loop skips. 224, the first code of an arrow pair, is
    // not among them, so the loop also proves that this prefix alone changes nothing.
    const std::string table = " adeqHKMP0123456789";
    auto world = fixture::flatWorld(50, 9);
    PropertyBag& bag = world->player->properties;
    // These values differ from a fresh player's, so a code that wrongly reset the selection,
    // dropped the aim or restarted the counter at 3 would show up against the snapshot.
    bag[key::selectedItem] = 7;
    bag[key::blockKeyUp] = 1;
    bag[key::blockKeyCounter] = 2;
    clearFrameFlags(*world);
    const Snapshot before = snapshot(bag);
    // Counted after the first snapshot, so any entry that reading the watched keys might itself
    // add is already included.
    const std::size_t keys = bag.size();
    for (int code = 0; code < 256; ++code) {
        // Codes from 128 up may turn negative as char, but they still match none of the ASCII
        // characters in the table. Code 0 is not found either, because find looks only at the
        // string's own characters and not at its terminator.
        if (table.find(static_cast<char>(code)) != std::string::npos) {
            continue;
        }
        applyKeyCode(*world, code);
        // Stops at the first failure, since all codes share one bag and a changed value would make
        // each later code fail as well.
        ASSERT_EQ(snapshot(bag), before) << "code " << code;
    }
    EXPECT_EQ(bag.size(), keys) << "an ignored code creates no key";
}

TEST(Keyboard, CyclingWrapsAtBothEndsWhateverIsCarried) {
    // The selection is a ring from 1 to 15: forward from 15 gives 1 and back from 1 gives 15. The
    // other rows check plain steps next to the ends and around 10.
    const struct {
        int from;
        bool forward;
        int to;
    } cases[] = {{15, true, 1}, {1, false, 15}, {10, true, 11}, {10, false, 9}, {14, true, 15}, {2, false, 1}};
    for (const auto& c : cases) {
        auto world = fixture::flatWorld(50, 9);
        world->player->properties[key::selectedItem] = c.from;
        cycleSelectedItem(*world, c.forward);
        EXPECT_EQ(world->player->properties[key::selectedItem], c.to) << c.from << (c.forward ? " e" : " q");
    }
}

TEST(Keyboard, AnArrowClearsItsOppositeAndNeverLengthensTheWindow) {
    // up, down, left, right, counter before and after
    using Aim = std::array<int, 5>;
    const struct {
        BlockKeyDirection direction;
        // An arrow touches only its own axis. In the second row Up clears down but keeps left, and
        // the counter stays at 1. Only a counter at 0 is started at 3, as in the first row, so
        // repeated presses cannot stretch the window.
        Aim before, after;
    } cases[] = {
        {BlockKeyDirection::Up, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 3}},
        {BlockKeyDirection::Up, {0, 1, 1, 0, 1}, {1, 0, 1, 0, 1}},
        {BlockKeyDirection::Down, {1, 0, 0, 1, 2}, {0, 1, 0, 1, 2}},
        {BlockKeyDirection::Left, {1, 0, 0, 1, 1}, {1, 0, 1, 0, 1}},
        {BlockKeyDirection::Right, {0, 1, 1, 0, 3}, {0, 1, 0, 1, 3}},
    };
    // Must stay in the column order of Aim, because the loops below pair keys[i] with element i
    // both when writing and when reading back.
    const std::string_view keys[] = {key::blockKeyUp, key::blockKeyDown, key::blockKeyLeft, key::blockKeyRight,
                                     key::blockKeyCounter};
    for (const auto& c : cases) {
        auto world = fixture::flatWorld(50, 9);
        PropertyBag& bag = world->player->properties;
        for (std::size_t i = 0; i < 5; ++i) {
            bag[keys[i]] = c.before[i];
        }
        pressBlockKey(*world, c.direction);
        Aim after{};
        for (std::size_t i = 0; i < 5; ++i) {
            after[i] = bag[keys[i]];
        }
        EXPECT_EQ(after, c.after) << "direction " << static_cast<int>(c.direction);
    }
}

class KeyboardThroughTheTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useMemoryTerminal();
        platform::startGameScreen();
    }
    // The terminal state outlives a fixture object, so it is reset here too. Otherwise unread
    // input or the raised game screen could reach the next test in the process.
    void TearDown() override { platform::useMemoryTerminal(); }
};

TEST_F(KeyboardThroughTheTerminal, TakesOneCodeAFrameInTypingOrder) {
    auto world = fixture::flatWorld(50, 9);
    PropertyBag& bag = world->player->properties;
    // Six one-byte codes for seven frames. 'H' stands in for the up arrow because it is a single
    // code, while a real arrow sequence would give two and take two frames.
    platform::pushInput("ad 1eH");
    const struct {
        int left, right, jump, selected, up;
    } frames[] = {
        {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 0},
        {0, 0, 0, 2, 0}, {0, 0, 0, 2, 1}, {0, 0, 0, 2, 1},  // the last: nothing waiting
    };
    int f = 0;
    for (const auto& expected : frames) {
        // Only the keyboard phase runs here, with no world update. The movement flags last one
        // frame, while the selection and the aim remain, which is why up is still 1 in the seventh
        // frame.
        readKeyboard(*world);
        EXPECT_EQ(bag[key::movingLeft], expected.left) << "frame " << f;
        EXPECT_EQ(bag[key::movingRight], expected.right) << "frame " << f;
        EXPECT_EQ(bag[key::jumping], expected.jump) << "frame " << f;
        EXPECT_EQ(bag[key::selectedItem], expected.selected) << "frame " << f;
        EXPECT_EQ(bag[key::blockKeyUp], expected.up) << "frame " << f;
        ++f;
    }
    EXPECT_FALSE(platform::keyWaiting());
}

TEST_F(KeyboardThroughTheTerminal, QueuedCodesGoOnActingAfterTheKeyIsReleased) {
    auto world = fixture::flatWorld(50, 9);
    platform::pushInput("dddd");
    for (int f = 1; f <= 6; ++f) {
        readKeyboard(*world);
        updateFrame(*world);
        // One queued 'd' is used per frame and moves the player one column: x is 51 after frame 1
        // and 54 after frame 4. It stays at 54 in frames 5 and 6, when the queue is empty.
        EXPECT_EQ(world->player->x, 50 + std::min(f, 4)) << "frame " << f;
    }
}

}  // namespace

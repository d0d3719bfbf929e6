// Snapshots: a game saved and loaded into a new instance goes on frame for
// frame as if it never stopped; a bad snapshot is refused whole.
#include "game/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/panel.h"
#include "core/properties.h"
#include "core/world.h"
#include "game/frame.h"
#include "platform/console.h"
#include "support/scripted_play.h"
#include "support/seeded_world.h"

namespace {

using testing_support::modelSnapshot;
using testing_support::scriptedKeys;

// Stone up to row 59 and a player let go at row 200 above it: a fall long
// enough to kill, so the death screen comes without any key (in frame 159).
std::unique_ptr<World> deepFall() {
    // Stone fills y 0 to 59 in each column, so y grows upward and the player at 200 has open space
    // down to row 60.
    auto world = std::make_unique<World>(World::Empty{});
    for (int x = 0; x < World::kWidth; ++x) {
        for (int y = 0; y < 60; ++y) {
            world->setBlock(x, y, Stone);
        }
    }
    world->entities.emplace_back(kPlayerType, 10, 200);
    // A pointer into the vector's own storage: take it after the entity is added, and again after
    // any later addition, which may move the elements.
    world->player = &world->entities.back();
    return world;
}

std::unique_ptr<World> seeded(unsigned seed) {
    platform::useMemoryTerminal();  // generation prints its progress lines
    return seededWorld(seed);
}

// When a snapshot is taken: after frame `frame - 1` (between frames), or
// while the death screen of frame `frame` waits for its key.
struct SavePoint {
    // The frame about to be played, or on the death screen the one in progress. A save at 91 holds
    // what frames 0 to 90 left, and its replay starts by playing 91.
    int frame;
    bool onDeathScreen = false;
    // Guards against an empty case: if keys or rules change and the moment moves to another frame,
    // the test fails here rather than saving an ordinary state.
    std::function<bool(const World&)> shows;  // what the case is about, true at the save
    const char* about;
};

struct ContinuationCase {
    const char* name;
    std::function<std::unique_ptr<World>()> makeWorld;
    // Must give the same text for the same frame number each time, since the unbroken run and
    // every replay ask for it separately.
    std::function<std::string(int)> keys;
    int frames;
    std::vector<SavePoint> saves;
};

// googletest finds this by the type's namespace and prints the name; without it a failure would
// list the struct's raw bytes.
void PrintTo(const ContinuationCase& c, std::ostream* out) { *out << c.name; }

// Downward speed is negative because y grows upward; the health check keeps a player already dead
// from counting as falling.
bool falling(const World& world) { return world.player->velocityY < 0.0F && world.player->health > 0; }
// Asks the terminal, not the world: codes typed but not yet read are kept there, so this holds
// only for the run whose terminal is in use.
bool keyPending(const World&) { return !platform::pendingKeyCodes().empty(); }
bool aimOpen(const World& world) { return world.player->properties[key::blockKeyCounter] > 0; }
bool highlighted(const World& world) { return world.player->properties[key::blockKeyGraphicsTimeout] > 0; }

// Returns an empty string for equal worlds, otherwise the first difference found. Speeds and step
// timers are compared exactly, with no tolerance, because a rounding in the saved form would grow
// into a different frame later.
std::string compareWorlds(const World& a, const World& b) {
    if (std::memcmp(a.blocks.data(), b.blocks.data(), a.blocks.size()) != 0) {
        return "the grids differ";
    }
    // Comes before the loop, which indexes both vectors by the size of the first.
    if (a.entities.size() != b.entities.size()) {
        return "entity counts differ";
    }
    for (std::size_t n = 0; n < a.entities.size(); ++n) {
        const Entity& p = a.entities[n];
        const Entity& q = b.entities[n];
        // Sorted copies, so two bags with the same names and values are equal whatever order
        // forEach visits them in.
        std::map<std::string, std::int32_t> bagP;
        std::map<std::string, std::int32_t> bagQ;
        p.properties.forEach([&](const std::string& k, std::int32_t v) { bagP[k] = v; });
        q.properties.forEach([&](const std::string& k, std::int32_t v) { bagQ[k] = v; });
        if (p.type != q.type || p.x != q.x || p.y != q.y || p.health != q.health || p.hurtTimer != q.hurtTimer ||
            p.fallDamage != q.fallDamage || p.damageMessage != q.damageMessage || p.velocityX != q.velocityX ||
            p.velocityY != q.velocityY || p.stepTimerX != q.stepTimerX || p.stepTimerY != q.stepTimerY ||
            bagP != bagQ) {
            return "entity " + std::to_string(n) + " differs";
        }
    }
    // The two pointers lead into different vectors and can't be compared directly; their distance
    // from the start, the player's index, can.
    return a.player - a.entities.data() == b.player - b.entities.data() ? "" : "the player differs";
}

// Cell for cell, glyph and attribute; the first difference when they differ.
::testing::AssertionResult sameScreen(const platform::ConsoleCells& got, const platform::ConsoleCells& want) {
    // Cells run row by row, so the remainder by the width is the column and the quotient the row.
    // The int{} conversions make the message show codes as numbers rather than as characters.
    for (std::size_t at = 0; at < got.size(); ++at) {
        if (got[at].glyph != want[at].glyph || got[at].attribute != want[at].attribute) {
            return ::testing::AssertionFailure()
                   << "column " << at % platform::kConsoleColumns << " row " << at / platform::kConsoleColumns
                   << " shows glyph " << int{got[at].glyph} << " in " << int{got[at].attribute} << ", not "
                   << int{want[at].glyph} << " in " << int{want[at].attribute};
        }
    }
    return ::testing::AssertionSuccess();
}

class Continuation : public ::testing::TestWithParam<ContinuationCase> {};

// Plays the case once without a break, recording each frame's screen and taking the snapshots as
// it goes. Each snapshot is then loaded into a world of its own and played to the same last frame,
// every screen compared with the recording and the final world with the unbroken one.
TEST_P(Continuation, GoesOnFrameForFrameAfterALoadIntoANewInstance) {
    const ContinuationCase& c = GetParam();

    // The unbroken run, taking every snapshot on its way without disturbing it.
    std::unique_ptr<World> world = c.makeWorld();
    // Needed here even though seeded() has already called it, because deepFall sets up no
    // terminal.
    platform::useMemoryTerminal();
    platform::startGameScreen();
    drawSidePanel();
    // Index f holds the screen after frame f is complete; for a frame with a death, that is after
    // its key wait is over.
    std::vector<platform::ConsoleCells> unbroken;
    std::map<std::size_t, std::string> snapshots;  // by index into c.saves
    // Declared outside the loop because save reads it by reference, also when called from the key
    // wait in the middle of playFrame.
    int frame = 0;
    // A failed ASSERT leaves only this lambda, not the test. The snapshot is then missing, and the
    // count check after the loop ends the test.
    const auto save = [&](bool onDeathScreen) {
        for (std::size_t n = 0; n < c.saves.size(); ++n) {
            const SavePoint& point = c.saves[n];
            // One frame may wait for a key more than once; the count check keeps the first
            // snapshot and ignores later waits.
            if (point.frame == frame && point.onDeathScreen == onDeathScreen && snapshots.count(n) == 0) {
                ASSERT_TRUE(point.shows(*world)) << point.about << " at frame " << frame;
                // The waiting codes belong to the terminal and not to the World, so they are
                // handed over separately.
                snapshots[n] = saveSnapshot(*world, platform::pendingKeyCodes());
            }
        }
    };
    // Runs inside playFrame, while the frame is half done. Waits with a living player are ignored,
    // so only a death can meet a save point marked onDeathScreen.
    platform::onMemoryKeyWait([&] {
        if (world->player->health <= 0) {
            save(true);
        }
    });
    for (frame = 0; frame < c.frames; ++frame) {
        // Before this frame's keys are pushed: the snapshot then holds only codes left over from
        // earlier frames, and the replay can push this frame's keys itself without doubling them.
        save(false);
        platform::pushInput(c.keys(frame));
        playFrame(*world);
        unbroken.push_back(modelSnapshot());
    }
    // Without this, a save point beyond the last frame, or a death that came in another frame,
    // would pass untested.
    ASSERT_EQ(snapshots.size(), c.saves.size()) << "a save point was never reached";

    for (std::size_t n = 0; n < c.saves.size(); ++n) {
        const SavePoint& point = c.saves[n];
        SCOPED_TRACE(std::string(point.about) + ", saved at frame " + std::to_string(point.frame));
        platform::useMemoryTerminal();
        LoadedGame loaded = loadSnapshot(snapshots[n]);
        ASSERT_TRUE(loaded.world) << loaded.error;
        platform::startGameScreen();
        // Both halves of the saved state must be back before play resumes. If the codes were
        // dropped, an arrow cut between its two codes would lose the second, and the replay would
        // part from the recording.
        platform::queueKeyCodes(loaded.pendingKeys);
        // The side panel is not drawn here as it was for the unbroken run, so the screens below
        // match only if resuming restores it too.
        resumePlay(*loaded.world);
        int from = point.frame;
        if (point.onDeathScreen) {
            // No playFrame comes before this check: resumePlay itself must finish the interrupted
            // frame. For a death in 159 the screen is compared with unbroken[159], and the loop
            // goes on from 160 without pushing the keys of 159 again.
            ASSERT_TRUE(sameScreen(modelSnapshot(), unbroken[static_cast<std::size_t>(from)])) << "the frame of the death";
            ++from;
        }
        for (int f = from; f < c.frames; ++f) {
            platform::pushInput(c.keys(f));
            playFrame(*loaded.world);
            ASSERT_TRUE(sameScreen(modelSnapshot(), unbroken[static_cast<std::size_t>(f)])) << "frame " << f;
        }
        // The screens show only what was drawn; this also catches a difference in the grid, a
        // timer or a property that never became visible.
        EXPECT_EQ(compareWorlds(*loaded.world, *world), "");
    }
}

std::string noKeys(int) { return {}; }
std::string walkRight(int) { return "d"; }

// The frame numbers depend on the seed, the scripted keys and the fall's length, so a change to
// any of these may call for new ones. Saves at 159 and 160 take the same death from both sides:
// inside the frame, with health at or below zero, and after it, with full health again.
INSTANTIATE_TEST_SUITE_P(
    Worlds, Continuation,
    ::testing::Values(
        ContinuationCase{"Seed42", [] { return seeded(42); }, scriptedKeys, 420,
                         {{1, false, [](const World&) { return true; }, "the first frame done"},
                          {91, false, keyPending, "an arrow's second code waiting"},
                          {92, false, aimOpen, "the aim's window open"},
                          {94, false, highlighted, "the target highlighted"},
                          {333, false, [](const World&) { return true; }, "after digging and placing"}}},
        ContinuationCase{"Seed31337", [] { return seeded(31337); }, scriptedKeys, 300,
                         {{97, false, keyPending, "an arrow's second code waiting"},
                          {150, false, [](const World&) { return true; }, "walking back"}}},
        ContinuationCase{"DeepFall", deepFall, noKeys, 220,
                         {{120, false, falling, "a fall in progress"},
                          {159, true, [](const World& w) { return w.player->health <= 0; }, "the death screen"}}},
        ContinuationCase{"DeepFallWalking", deepFall, walkRight, 220,
                         {{159, true, [](const World& w) { return w.player->health <= 0; }, "the death screen"},
                          {160, false, [](const World& w) { return w.player->health == kFullHealth; },
                           "just respawned"}}}),
    [](const ::testing::TestParamInfo<ContinuationCase>& param) { return std::string(param.param.name); });

// --- Bad snapshots --------------------------------------------------------------

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Lowest byte first, as the format stores its numbers: 0x7FC00000 becomes 00 00 C0 7F. It
    // overwrites four existing bytes, so the length stays the same and the "cut short" check is
    // not set off.
    for (int n = 0; n < 4; ++n) {
        bytes[at + static_cast<std::size_t>(n)] = static_cast<char>((value >> (8 * n)) & 0xFF);
    }
}

// The checksum made right again: the reader's checks behind it are reached,
// as by a snapshot forged on purpose.
void reseal(std::string& bytes) {
    // The last four bytes hold the checksum of everything before them. Call this after the final
    // edit; without it a damaged snapshot is refused for its checksum and the check under test is
    // never reached.
    put32(bytes, bytes.size() - 4, crc32(std::string_view(bytes).substr(0, bytes.size() - 4)));
}

// The deep fall's world with a dug block in the bag and an arrow's second
// code waiting, and where its one entity starts in the bytes.
struct Fixture {
    std::string bytes;
    // The offset of the entity's type. The number of entities lies 8 bytes before it and the
    // player's index 4 bytes before.
    std::size_t entity;
};

Fixture goodSnapshot() {
    std::unique_ptr<World> world = deepFall();
    // Puts a named count into the bytes, which the cases about carried amounts look up and
    // overwrite.
    world->player->properties["inventory1"] = 3;
    Fixture fixture{saveSnapshot(*world, {224, 72}), 0};
    // count 1, player 0, then type 1, x 10, y 200: found, not computed, so
    // the test does not restate the grid's encoding.
    const std::string start("\1\0\0\0\0\0\0\0\1\0\0\0\x0a\0\0\0\xc8\0\0\0", 20);
    // The pattern is five 4-byte numbers, its length given because it contains zero bytes. Adding
    // 8 steps over the count and the player's index to the type. If the pattern is not found, npos
    // + 8 wraps round to 7, which the test checks for before using it.
    fixture.entity = fixture.bytes.find(start) + 8;
    return fixture;
}

struct BadCase {
    const char* name;
    // Changes the bytes in place; the second argument is the fixture's entity offset, which cases
    // about the header, grid or keys ignore.
    std::function<void(std::string&, std::size_t entity)> damage;
    const char* reason;  // a part of the one line that says why
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadSnapshot : public ::testing::TestWithParam<BadCase> {};

// A refusal must be complete: no world, no waiting keys, and a single line naming the expected
// reason, so that a case can't pass by tripping over some other check.
TEST_P(BadSnapshot, IsRefusedWithItsReason) {
    Fixture fixture = goodSnapshot();
    ASSERT_NE(fixture.entity, std::string::npos + 8);
    // If the fixture itself were refused, the cases below would say nothing about the damage they
    // do.
    ASSERT_TRUE(loadSnapshot(fixture.bytes).world) << "the undamaged fixture must load";
    GetParam().damage(fixture.bytes, fixture.entity);
    const LoadedGame loaded = loadSnapshot(fixture.bytes);
    EXPECT_FALSE(loaded.world);
    EXPECT_TRUE(loaded.pendingKeys.empty());
    EXPECT_NE(loaded.error.find(GetParam().reason), std::string::npos) << loaded.error;
    EXPECT_EQ(loaded.error.find('\n'), std::string::npos) << "one line";
}

// Offsets follow the byte layout. The header has the version at 6 and the length at 8; the width
// starts at 12 and the first run of blocks at 16. From the entity's start: x at 4, health 12, hurt
// timer 16, flag 20, message length 21, speeds 25 and 29, property count 41, first name's length
// 45 and its text 47. Those after 21 hold only while the player's message is empty. A change to
// the format moves them all.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadSnapshot,
    ::testing::Values(
        BadCase{"Empty", [](std::string& b, std::size_t) { b.clear(); }, "not a world of this game"},
        BadCase{"Foreign", [](std::string& b, std::size_t) { b = "{\"world\": 1}\n"; }, "not a world of this game"},
        BadCase{"OtherMagic", [](std::string& b, std::size_t) { b[0] = 's'; }, "not a world of this game"},
        BadCase{"HeaderOnly", [](std::string& b, std::size_t) { b.resize(12); }, "not a world of this game"},
        BadCase{"Truncated", [](std::string& b, std::size_t) { b.resize(b.size() / 2); }, "cut short"},
        BadCase{"LastByteGone", [](std::string& b, std::size_t) { b.pop_back(); }, "cut short"},
        BadCase{"ByteAdded", [](std::string& b, std::size_t) { b += '\0'; }, "cut short"},
        BadCase{"HugeLength", [](std::string& b, std::size_t) { put32(b, 8, 0xFFFFFFF0U); }, "cut short"},
        BadCase{"OlderVersion", [](std::string& b, std::size_t) { b[6] = 0; }, "format 0, this one reads 1"},
        BadCase{"NewerVersion", [](std::string& b, std::size_t) { b[6] = 2; }, "another version"},
        BadCase{"GridByteFlipped", [](std::string& b, std::size_t) { b[40] = static_cast<char>(b[40] ^ 4); },
                "checksum"},
        BadCase{"ChecksumFlipped", [](std::string& b, std::size_t) { b.back() = static_cast<char>(~b.back()); },
                "checksum"},
        BadCase{"TooLarge", [](std::string& b, std::size_t) { b.resize(kMaxSnapshotBytes + 1); }, "too large"},
        BadCase{"OtherWidth",
                [](std::string& b, std::size_t) {
                    // The high byte of the width: 2048 is 0x0800, stored as 00 08, and becomes
                    // 0x0900, or 2304.
                    b[13] = 9;
                    reseal(b);
                },
                "not the game's 2048 x 256"},
        BadCase{"UnknownBlock",
                [](std::string& b, std::size_t) {
                    // The kind of the first run. As a signed char 200 is stored as -56, the same
                    // byte, which the reader must take as unsigned to report 200.
                    b[16] = static_cast<char>(200);
                    reseal(b);
                },
                "block 200"},
        BadCase{"RunPastTheGrid",
                [](std::string& b, std::size_t) {
                    b[17] = static_cast<char>(0xFF);  // 60 becomes a longer varint that swallows what follows
                    b[18] = static_cast<char>(0xFF);
                    b[19] = static_cast<char>(0xFF);
                    // The first byte without the continuation bit, so it ends the number: four
                    // groups of seven set bits make 268435455, against a grid of 2048 x 256 =
                    // 524288 cells.
                    b[20] = static_cast<char>(0x7F);
                    reseal(b);
                },
                "does not fit"},
        BadCase{"HugeEntityCount",
                [](std::string& b, std::size_t e) {
                    put32(b, e - 8, 0xFFFFFFFFU);
                    reseal(b);
                },
                "count of entities"},
        BadCase{"NoEntities",
                [](std::string& b, std::size_t e) {
                    // A count of zero is in range as a number but leaves no entity that could be
                    // the player.
                    put32(b, e - 8, 0);
                    reseal(b);
                },
                "count of entities"},
        BadCase{"PlayerPastTheEntities",
                [](std::string& b, std::size_t e) {
                    // The smallest index that is wrong: with one entity only 0 is valid.
                    put32(b, e - 4, 1);
                    reseal(b);
                },
                "no player"},
        BadCase{"PlayerIsAnotherCreature",
                [](std::string& b, std::size_t e) {
                    // The index still points at an existing entity, but its type is no longer the
                    // player's 1.
                    put32(b, e, 2);
                    reseal(b);
                },
                "some other creature"},
        BadCase{"PlayerOutsideTheGrid",
                [](std::string& b, std::size_t e) {
                    // Read as signed this x is -2147483648, the lowest 32-bit value.
                    put32(b, e + 4, 0x80000000U);
                    reseal(b);
                },
                "outside the world"},
        BadCase{"HealthNearTheLimit",
                [](std::string& b, std::size_t e) {
                    // Read as signed this is -2147483647, so close to the lowest value that taking
                    // off 2 more would overflow.
                    put32(b, e + 12, 0x80000001U);
                    reseal(b);
                },
                "health"},
        BadCase{"NegativeTimer",
                [](std::string& b, std::size_t e) {
                    // All bits set reads as -1 in a signed field.
                    put32(b, e + 16, 0xFFFFFFFFU);
                    reseal(b);
                },
                "timer"},
        BadCase{"FlagNeitherZeroNorOne",
                [](std::string& b, std::size_t e) {
                    // The flag is a single byte, so it is written directly; put32 would also
                    // overwrite the first three bytes of the message length.
                    b[e + 20] = 7;
                    reseal(b);
                },
                "fall damage flag"},
        BadCase{"MessagePastTheEnd",
                [](std::string& b, std::size_t e) {
                    // A length of 2147483647 is positive even as a signed number, so only a
                    // comparison with the bytes left can refuse it.
                    put32(b, e + 21, 0x7FFFFFFFU);
                    reseal(b);
                },
                "message"},
        BadCase{"SpeedNotANumber",
                [](std::string& b, std::size_t e) {
                    // A NaN. Every ordering comparison with it is false, so a test for "greater
                    // than the limit" alone would let it through.
                    put32(b, e + 25, 0x7FC00000U);
                    reseal(b);
                },
                "speed"},
        BadCase{"SpeedHuge",
                [](std::string& b, std::size_t e) {
                    // A finite number, so a check for NaN and infinity alone does not stop it; the
                    // size has to be limited as well.
                    put32(b, e + 29, 0x7E967699U);  // 1e38
                    reseal(b);
                },
                "speed"},
        BadCase{"HugePropertyCount",
                [](std::string& b, std::size_t e) {
                    put32(b, e + 41, 0xFFFFFFFFU);
                    reseal(b);
                },
                "more properties"},
        BadCase{"PropertyNamePastTheEnd",
                [](std::string& b, std::size_t e) {
                    // The name's length takes two bytes, here 65535, more than the snapshot has
                    // left.
                    b[e + 45] = static_cast<char>(0xFF);
                    b[e + 46] = static_cast<char>(0xFF);
                    reseal(b);
                },
                "end early"},
        BadCase{"PropertyNameUnreadable",
                [](std::string& b, std::size_t e) {
                    // The escape character as the first letter of the name; printed to a terminal
                    // it would start a control sequence.
                    b[e + 47] = '\x1b';
                    reseal(b);
                },
                "unreadable name"},
        BadCase{"PropertiesRepeated",
                [](std::string& b, std::size_t e) {
                    // "healingCountdown" renamed to sort after "inventory1", which follows it.
                    b[e + 47] = 'z';
                    // The checksum is made right again, so the order of the names is the only
                    // thing left to refuse.
                    reseal(b);
                },
                "out of order"},
        BadCase{"NegativeCount",
                [](std::string& b, std::size_t) {
                    // The value follows its name directly, and "inventory1" has 10 letters. All
                    // bits set reads as -1.
                    put32(b, b.find("inventory1") + 10, 0xFFFFFFFFU);
                    reseal(b);
                },
                "carries -1 of a kind"},
        BadCase{"CountNearTheLimit",
                [](std::string& b, std::size_t) {
                    // The highest signed value: one more block of this kind would overflow the
                    // count.
                    put32(b, b.find("inventory1") + 10, 0x7FFFFFFFU);
                    reseal(b);
                },
                "carries 2147483647"},
        BadCase{"NoKindSelected",
                [](std::string& b, std::size_t) {
                    // The fixture never sets this property; the player has it from the start. Its
                    // name is 12 letters long, so the value begins 12 bytes on.
                    const std::size_t at = b.find("selectedItem") + 12;
                    put32(b, at, 0);
                    reseal(b);
                },
                "selected kind is 0"},
        BadCase{"HugeKeyCount",
                [](std::string& b, std::size_t) {
                    // Counted from the end: 4 bytes of checksum, one byte for each of the two
                    // waiting codes and 4 for their count make 10.
                    put32(b, b.size() - 10, 0xFFFFFFFFU);
                    reseal(b);
                },
                "waiting keys"},
        BadCase{"BytesPastTheEnd",
                [](std::string& b, std::size_t) {
                    // One code is announced but two are stored, so a byte is left over after
                    // everything has been read.
                    put32(b, b.size() - 10, 1);
                    reseal(b);
                },
                "past its end"}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

// Shows that the reader's limits don't refuse or alter what a real game can hold: several
// entities, a negative property, a name with a minus sign and more than one waiting key.
TEST(Snapshot, KeepsEveryPropertyAndWaitingKey) {
    std::unique_ptr<World> world = deepFall();
    world->entities.emplace_back(7, 30, 100);  // a creature before the player in no order of its own
    // Adding the creature may have moved the entities, which would leave the pointer set by
    // deepFall dangling.
    world->player = &world->entities.front();
    // A negative value is accepted here because the refusal of negatives tested above concerns
    // what the player carries.
    world->entities[1].properties["anything"] = -5;
    world->player->properties["inventory-1"] = 2;  // a wall dug: the kind no panel line shows
    const LoadedGame loaded = loadSnapshot(saveSnapshot(*world, {224, 72, 'd'}));
    ASSERT_TRUE(loaded.world) << loaded.error;
    EXPECT_EQ(compareWorlds(*loaded.world, *world), "");
    // The order counts too, and 224 must come back as 224: read as a signed byte it would be -32.
    EXPECT_EQ(loaded.pendingKeys, (std::vector<int>{224, 72, 'd'}));
}

TEST(Snapshot, Crc32IsTheStandardOne) {
    // The published check value of CRC-32. The damaged snapshots are resealed with the same
    // function the test program links, so they could not reveal a wrong but consistent checksum; a
    // fixed number can.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(crc32(""), 0U);
}

}  // namespace

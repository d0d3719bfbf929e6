// Snapshots: the writer, and the reader that trusts nothing it reads.
#include "game/snapshot.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/properties.h"
#include "core/world.h"
#include "platform/key_decoder.h"

namespace {

// Turns a world and its waiting key codes into one string of bytes and back. saveSnapshot builds
// the body first, then wraps it in magic, version, body length and a closing CRC-32. loadSnapshot
// checks that wrapping before it parses the body, and hands the world over only after the last
// check has passed. Nothing in the bytes labels a field, so the writing and reading functions must
// agree on order and width, field by field.
constexpr std::string_view kMagic = "STRATA";
// Magic, two bytes of version, four of body length: 6 + 2 + 4 = 12.
constexpr std::size_t kHeaderBytes = kMagic.size() + 2 + 4;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kCells = static_cast<std::size_t>(World::kWidth) * World::kHeight;

// Limits of what play makes, with room to spare: past them a value can only
// come from a damaged or hostile snapshot, and some (a speed of 1e30, a
// health near the int limit) would overflow the arithmetic of the next frame.
constexpr std::int32_t kLowestHealth = -1'000'000;
constexpr float kFastestSpeed = 10'000.0F;
constexpr std::int32_t kLongestStepTimer = 10'000;
constexpr std::size_t kLongestMessage = 1024;
constexpr std::size_t kLongestPropertyKey = 64;
// Carried counts: never negative (a place takes only from a positive count),
// and far from the int limit that a dig's increment would overflow.
constexpr std::string_view kCountPrefix = "inventory";
constexpr std::int32_t kLargestCount = 1'000'000'000;
// The smallest an entity can be written in: its fixed fields, an empty
// message and an empty bag. Counts are checked against it before anything is
// reserved, so a count of four billion costs nothing.
constexpr std::size_t kSmallestEntity = 4 * 5 + 1 + 4 + 4 * 2 + 4 * 2 + 4;
// Key length, a one-character key and the value, 7 bytes in all; sensibleKey refuses an empty key.
constexpr std::size_t kSmallestProperty = 2 + 1 + 4;

// --- Writing ------------------------------------------------------------------

class Writer {
public:
    void u8(std::uint32_t value) { bytes_ += static_cast<char>(value & 0xFF); }
    // Low byte first whatever the host's byte order: the width 2048 (0x0800) is written as 00 08.
    void u16(std::uint32_t value) {
        u8(value);
        u8(value >> 8);
    }
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    // Copies the bit pattern, so a speed comes back exactly, with no rounding through text.
    void f32(float value) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof value, "IEEE single precision");
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    // Seven bits a byte, lowest group first, the top bit set on all but the last byte: 300 becomes
    // AC 02.
    void varint(std::uint32_t value) {
        while (value >= 0x80) {
            u8((value & 0x7F) | 0x80);
            value >>= 7;
        }
        u8(value);
    }
    // The length precedes the characters, in two bytes for property keys and four for messages; a
    // short text must therefore stay below 65536 bytes.
    void text(std::string_view value, bool shortLength) {
        shortLength ? u16(static_cast<std::uint32_t>(value.size())) : u32(static_cast<std::uint32_t>(value.size()));
        bytes_.append(value);
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Writes pairs of block id and run length in the order of blocks, so a run may pass from the top
// of one column into the bottom of the next. A grid of nothing but Air is a single run of 524288
// cells: 00, then 80 80 20.
void writeGrid(Writer& out, const World& world) {
    std::size_t at = 0;
    while (at < kCells) {
        const BlockType block = world.blocks[at];
        std::size_t end = at + 1;
        while (end < kCells && world.blocks[end] == block) {
            ++end;
        }
        out.u8(block);
        out.varint(static_cast<std::uint32_t>(end - at));
        at = end;
    }
}

// The order here is the order readEntity reads in. Changing a field in both also calls for a new
// kSnapshotVersion, or older snapshots would be parsed under the wrong layout.
void writeEntity(Writer& out, const Entity& entity) {
    out.i32(entity.type);
    out.i32(entity.x);
    out.i32(entity.y);
    out.i32(entity.health);
    out.i32(entity.hurtTimer);
    out.u8(entity.fallDamage ? 1 : 0);
    out.text(entity.damageMessage, false);
    out.f32(entity.velocityX);
    out.f32(entity.velocityY);
    out.i32(entity.stepTimerX);
    out.i32(entity.stepTimerY);
    out.u32(static_cast<std::uint32_t>(entity.properties.size()));
    // forEach visits keys in ascending byte order, which readEntity insists on.
    entity.properties.forEach([&](const std::string& key, std::int32_t value) {
        out.text(key, true);
        out.i32(value);
    });
}

// --- Reading ------------------------------------------------------------------

// Reads from a span it never leaves: every read past the end sets `failed`
// and yields 0, so a caller checks once after a group of reads.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint32_t u8() {
        if (!has(1)) {
            return 0;
        }
        // Plain char may be signed; without the cast a byte of 0xFF would widen to 0xFFFFFFFF.
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    std::uint32_t u16() {
        // Read in a statement of its own, because C++ does not fix which operand of | is evaluated
        // first.
        const std::uint32_t low = u8();
        return low | (u8() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (u16() << 16);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() {
        const std::uint32_t bits = u32();
        float value = 0.0F;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // At most five bytes, the last holding the top four bits: a longer or
    // larger one is damage, not a number.
    std::uint32_t varint() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint32_t byte = u8();
            // Past the end u8 yields 0, which would otherwise pass for the last byte of a number.
            if (failed) {
                return 0;
            }
            // Four bytes have filled bits 0 to 27, so the fifth may add only bits 28 to 31.
            // Anything above 0x0F has bits that do not fit or announces a sixth byte.
            if (shift == 28 && byte > 0x0F) {
                break;
            }
            value |= (byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        failed = true;
        return 0;
    }
    // Returns a view into the snapshot's own bytes, so a caller that keeps the text must copy it.
    std::string_view text(std::size_t length) {
        if (!has(length)) {
            return {};
        }
        const std::string_view value = bytes_.substr(at_, length);
        at_ += length;
        return value;
    }
    // Cannot wrap below zero: at_ advances only after has() has agreed.
    std::size_t left() const { return bytes_.size() - at_; }

    bool failed = false;

private:
    bool has(std::size_t count) {
        // Compares with what is left instead of adding to at_, so a huge count cannot overflow. A
        // failure sticks: later reads fail too, even if they would fit.
        if (failed || count > left()) {
            failed = true;
            return false;
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool insideGrid(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < World::kWidth && y >= 0 && y < World::kHeight;
}

// The limit holds in both directions, and NaN and the infinities are refused.
bool sensibleSpeed(float speed) { return std::isfinite(speed) && std::fabs(speed) <= kFastestSpeed; }

bool sensibleTimer(std::int32_t timer, std::int32_t longest) { return timer >= 0 && timer <= longest; }

// Printable ASCII, as every key the game spells is.
bool sensibleKey(std::string_view key) {
    if (key.empty() || key.size() > kLongestPropertyKey) {
        return false;
    }
    for (const char c : key) {
        // Excludes the space (0x20) and DEL (0x7F). Bytes from 0x80 up fail as well: as negative
        // numbers where char is signed, as too large where it is not.
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// Fills `world.blocks`; an error text, or empty.
std::string readGrid(Reader& in, World& world) {
    std::size_t at = 0;
    // No count of runs is stored; the grid ends when exactly kCells cells are filled.
    while (at < kCells) {
        const std::uint32_t block = in.u8();
        const std::uint32_t length = in.varint();
        if (in.failed) {
            return "the grid ends early";
        }
        if (block >= kBlockKinds) {
            return "the grid holds block " + std::to_string(block) + ", which no world has";
        }
        // A run of 0 would add nothing and is never written. The second test keeps memset inside
        // the grid: with 10 cells left, a run of 11 is refused.
        if (length == 0 || length > kCells - at) {
            return "a run of the grid does not fit it";
        }
        // memset can fill the run because a BlockType is one byte.
        std::memset(world.blocks.data() + at, static_cast<int>(block), length);
        at += length;
    }
    return {};
}

// Fills the entity as it reads and checks most values afterwards, so on an error text the entity
// is half filled and the caller must discard the whole world.
std::string readEntity(Reader& in, Entity& entity) {
    entity.type = in.i32();
    entity.x = in.i32();
    entity.y = in.i32();
    entity.health = in.i32();
    entity.hurtTimer = in.i32();
    const std::uint32_t fallDamage = in.u8();
    const std::uint32_t messageLength = in.u32();
    if (in.failed) {
        return "an entity ends early";
    }
    // Tested before the message is copied, which bounds the allocation.
    if (messageLength > kLongestMessage) {
        return "an entity's message is " + std::to_string(messageLength) + " bytes long";
    }
    entity.damageMessage = std::string(in.text(messageLength));
    entity.velocityX = in.f32();
    entity.velocityY = in.f32();
    entity.stepTimerX = in.i32();
    entity.stepTimerY = in.i32();
    const std::uint32_t properties = in.u32();
    // Has to precede the range checks: fields missing from a cut-off entity read as 0, and 0 is
    // within range for position, health, timers and speed.
    if (in.failed) {
        return "an entity ends early";
    }
    if (!insideGrid(entity.x, entity.y)) {
        return "an entity stands outside the world, at " + std::to_string(entity.x) + "," + std::to_string(entity.y);
    }
    if (entity.health < kLowestHealth || entity.health > kFullHealth) {
        return "an entity's health is " + std::to_string(entity.health);
    }
    if (!sensibleTimer(entity.hurtTimer, kHurtFlashFrames) || !sensibleTimer(entity.stepTimerX, kLongestStepTimer) ||
        !sensibleTimer(entity.stepTimerY, kLongestStepTimer)) {
        return "an entity's timer is out of range";
    }
    if (fallDamage > 1) {
        return "an entity's fall damage flag is " + std::to_string(fallDamage);
    }
    entity.fallDamage = fallDamage == 1;
    if (!sensibleSpeed(entity.velocityX) || !sensibleSpeed(entity.velocityY)) {
        return "an entity's speed is out of range";
    }
    // Dividing avoids a product that could overflow. With 20 bytes left, at most 20 / 7 = 2
    // properties are believed.
    if (properties > in.left() / kSmallestProperty) {
        return "an entity claims more properties than the snapshot holds";
    }
    std::string previous;
    for (std::uint32_t n = 0; n < properties; ++n) {
        const std::string_view key = in.text(in.u16());
        const std::int32_t value = in.i32();
        if (in.failed) {
            return "an entity's properties end early";
        }
        if (!sensibleKey(key)) {
            return "an entity has a property with an unreadable name";
        }
        // In the bag's own order, each once: a repeated key would be dropped
        // silently by the bag and leave a world unlike the one saved.
        if (n > 0 && key <= previous) {
            return "an entity's properties are out of order or repeated";
        }
        // Applies to whatever key starts with the prefix, not just to those ending in a known
        // block id.
        if (key.substr(0, kCountPrefix.size()) == kCountPrefix && (value < 0 || value > kLargestCount)) {
            return "an entity carries " + std::to_string(value) + " of a kind";
        }
        previous = std::string(key);
        entity.properties[key] = value;
    }
    return {};
}

// A refusal is a new LoadedGame with only the error filled in, so a partly read world never
// reaches the caller.
LoadedGame refused(std::string reason) {
    LoadedGame game;
    game.error = std::move(reason);
    return game;
}

}  // namespace

// The common CRC-32, reflected, as zlib and PNG use it: the register starts as all ones and is
// inverted at the end. Empty input gives 0, and the digits "123456789" give 0xCBF43926.
std::uint32_t crc32(std::string_view bytes) {
    // Built once, on the first call, and reused from then on.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) {
                // One step of the bitwise division: the bit shifted out decides whether the
                // polynomial is applied.
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        // One table entry stands for eight of those single-bit steps.
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

std::string saveSnapshot(const World& world, const std::vector<int>& pendingKeys) {
    // The body is built apart because its length has to be written in front of it.
    Writer body;
    body.u16(World::kWidth);
    body.u16(World::kHeight);
    writeGrid(body, world);
    body.u32(static_cast<std::uint32_t>(world.entities.size()));
    // Stored as an index, since an address means nothing after loading. The player must point into
    // this world's own entities for the subtraction to be valid.
    body.u32(static_cast<std::uint32_t>(world.player - world.entities.data()));
    for (const Entity& entity : world.entities) {
        writeEntity(body, entity);
    }
    body.u32(static_cast<std::uint32_t>(pendingKeys.size()));
    for (const int code : pendingKeys) {
        // One byte a code, so codes must lie in 0 to 255 to come back unchanged.
        body.u8(static_cast<std::uint32_t>(code));
    }

    Writer out;
    out.bytes().append(kMagic);
    out.u16(kSnapshotVersion);
    out.u32(static_cast<std::uint32_t>(body.bytes().size()));
    out.bytes().append(body.bytes());
    // The checksum is computed before its own four bytes are appended, and covers the magic,
    // version and length as well as the body.
    out.u32(crc32(out.bytes()));
    // bytes() returns a reference, so without the move the whole snapshot would be copied.
    return std::move(out.bytes());
}

LoadedGame loadSnapshot(std::string_view bytes) {
    if (bytes.size() > kMaxSnapshotBytes) {
        return refused("the kept world is too large to be one (" + std::to_string(bytes.size()) + " bytes)");
    }
    // The minimum of 16 bytes also keeps the length subtraction below from wrapping.
    if (bytes.size() < kHeaderBytes + kChecksumBytes || bytes.substr(0, kMagic.size()) != kMagic) {
        return refused("what was kept is not a world of this game");
    }
    Reader header(bytes.substr(kMagic.size(), kHeaderBytes - kMagic.size()));
    const std::uint32_t version = header.u16();
    const std::uint32_t bodyLength = header.u32();
    // Asked before length and checksum, so a snapshot in another format is reported as that and
    // not as damage.
    if (version != kSnapshotVersion) {
        return refused("the kept world was saved by another version of the game (format " + std::to_string(version) +
                       ", this one reads " + std::to_string(kSnapshotVersion) + ")");
    }
    // The length must match exactly: a snapshot of 100 bytes has to state a body of 84.
    if (bodyLength != bytes.size() - kHeaderBytes - kChecksumBytes) {
        return refused("the kept world is cut short or has bytes added");
    }
    // The same span that saveSnapshot hashed: everything but the last four bytes.
    const std::string_view covered = bytes.substr(0, bytes.size() - kChecksumBytes);
    Reader trailer(bytes.substr(covered.size()));
    if (trailer.u32() != crc32(covered)) {
        return refused("the kept world is damaged (its checksum does not match)");
    }

    // From here the bytes are as they were written; a fault now is a writer's
    // fault or a forged checksum, and still refused whole.
    Reader in(bytes.substr(kHeaderBytes, bodyLength));
    const std::uint32_t width = in.u16();
    const std::uint32_t height = in.u16();
    // Also catches a body too short to hold the sizes, as missing ones read as 0.
    if (width != World::kWidth || height != World::kHeight) {
        return refused("the kept world is " + std::to_string(width) + " x " + std::to_string(height) +
                       ", not the game's " + std::to_string(World::kWidth) + " x " + std::to_string(World::kHeight));
    }
    // The Empty constructor skips world generation, whose result readGrid would overwrite anyway.
    auto world = std::make_unique<World>(World::Empty{});
    std::string error = readGrid(in, *world);
    if (!error.empty()) {
        return refused("the kept world is damaged: " + error);
    }

    const std::uint32_t count = in.u32();
    const std::uint32_t playerIndex = in.u32();
    // An entity takes at least 45 bytes, so the bytes left limit the count, and with it the
    // reserve below.
    if (in.failed || count == 0 || count > in.left() / kSmallestEntity) {
        return refused("the kept world is damaged: its count of entities is wrong");
    }
    if (playerIndex >= count) {
        return refused("the kept world is damaged: it has no player");
    }
    world->entities.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        // Type 0 is not the player's, so the constructor adds no starting properties and the bag
        // ends up with just the keys the snapshot lists.
        Entity& entity = world->entities.emplace_back(0, 0, 0);
        error = readEntity(in, entity);
        if (!error.empty()) {
            return refused("the kept world is damaged: " + error);
        }
    }
    // Taken after the last emplace_back, when the entities no longer move. Handing over the owning
    // pointer later leaves the World itself in place, so this stays valid.
    world->player = &world->entities[playerIndex];
    if (world->player->type != kPlayerType) {
        return refused("the kept world is damaged: its player is some other creature");
    }
    // A missing key is created as 0 by this lookup, which the range 1 to 15 then refuses.
    const std::int32_t selected = world->player->properties[key::selectedItem];
    if (selected < kFirstItemKind || selected > kLastItemKind) {
        return refused("the kept world is damaged: the selected kind is " + std::to_string(selected));
    }

    const std::uint32_t keys = in.u32();
    // Each code is one byte, so the bytes left bound the count before it is reserved.
    if (in.failed || keys > in.left() || keys > platform::kMaxQueuedKeyCodes) {
        return refused("the kept world is damaged: its waiting keys are miscounted");
    }
    LoadedGame game;
    game.pendingKeys.reserve(keys);
    for (std::uint32_t n = 0; n < keys; ++n) {
        game.pendingKeys.push_back(static_cast<int>(in.u8()));
    }
    // The codes are the last part of the body, so a leftover byte means that the counts and the
    // contents disagree.
    if (in.left() != 0) {
        return refused("the kept world is damaged: it has bytes past its end");
    }
    game.world = std::move(world);
    return game;
}

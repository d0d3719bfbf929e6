// The keyboard phase: one key code a frame becomes walk, jump, selection or aim requests.
#include "input/keyboard.h"

#include "core/properties.h"
#include "core/world.h"
#include "platform/console.h"

namespace {

// The 0 key sits after 9 on the keyboard's top row, so it selects the tenth kind.
constexpr std::int32_t kDigitZeroKind = '9' - '0' + 1;

}  // namespace

void readKeyboard(World& world) {
    clearFrameFlags(world);
    if (!platform::keyWaiting()) {
        return;
    }
    // One code a frame, never more: the rest wait in the queue in typing order.
    applyKeyCode(world, platform::readKey());
}

void clearFrameFlags(World& world) {
    PropertyBag& bag = world.player->properties;
    bag[key::movingLeft] = 0;
    bag[key::movingRight] = 0;
    bag[key::jumping] = 0;
}

void applyKeyCode(World& world, int code) {
    PropertyBag& bag = world.player->properties;
    switch (code) {
        case keycode::jump: bag[key::jumping] = 1; break;
        case keycode::walkLeft: bag[key::movingLeft] = 1; break;
        case keycode::walkRight: bag[key::movingRight] = 1; break;
        case keycode::nextKind: cycleSelectedItem(world, true); break;
        case keycode::previousKind: cycleSelectedItem(world, false); break;
        case keycode::arrowUp: pressBlockKey(world, BlockKeyDirection::Up); break;
        case keycode::arrowRight: pressBlockKey(world, BlockKeyDirection::Right); break;
        case keycode::arrowDown: pressBlockKey(world, BlockKeyDirection::Down); break;
        case keycode::arrowLeft: pressBlockKey(world, BlockKeyDirection::Left); break;
        case '0': bag[key::selectedItem] = kDigitZeroKind; break;
        default:
            if (code >= '1' && code <= '9') {
                bag[key::selectedItem] = code - '0';
            }
            // Every other code, the prefixes among them, is used up and ignored.
            break;
    }
}

void cycleSelectedItem(World& world, bool forward) {
    std::int32_t& selected = world.player->properties[key::selectedItem];
    // Equality tests only: the selection is always 1..15, so one step can only
    // land on the value just past either end.
    if (forward) {
        ++selected;
        if (selected == kLastItemKind + 1) {
            selected = kFirstItemKind;
        }
    } else {
        --selected;
        if (selected == kFirstItemKind - 1) {
            selected = kLastItemKind;
        }
    }
}

void pressBlockKey(World& world, BlockKeyDirection direction) {
    PropertyBag& bag = world.player->properties;
    switch (direction) {
        case BlockKeyDirection::Up:
            bag[key::blockKeyUp] = 1;
            bag[key::blockKeyDown] = 0;
            break;
        case BlockKeyDirection::Right:
            bag[key::blockKeyRight] = 1;
            bag[key::blockKeyLeft] = 0;
            break;
        case BlockKeyDirection::Down:
            bag[key::blockKeyDown] = 1;
            bag[key::blockKeyUp] = 0;
            break;
        case BlockKeyDirection::Left:
            bag[key::blockKeyLeft] = 1;
            bag[key::blockKeyRight] = 0;
            break;
    }
    // A later arrow joins the open window and never lengthens it.
    if (bag[key::blockKeyCounter] == 0) {
        bag[key::blockKeyCounter] = kAimWindowFrames;
    }
}

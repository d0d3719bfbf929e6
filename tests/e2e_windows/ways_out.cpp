// A Windows test program: the game's screen up through the real console backend, then one way out taken.
//
// strata_ways_out WAY [NOTES]: enters the game's screen, shows "ways out:
// WAY" on it, waits for a key, then takes the way out. The wine tests start it
// in a pseudo-terminal and look at what the console leaves on the terminal.
// What the program saw (what a call returned, how an event came) goes to the
// file NOTES, for the test's report.
//
// A control event reaches the backend's handler as the system would hand it:
// on a thread of its own, and when every handler declines it, the process
// ends as Windows' default handler ends it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/windows/console_testing.h"

namespace {

using platform::backend::testing::RestorePoint;

// How long a held restore waits for the other way out to come. Only a fault
// lets the wait run out: the other way out comes at once.
constexpr DWORD kHoldMillis = 20000;

std::FILE* notes = nullptr;

void note(const std::string& text) {
    if (notes != nullptr) {
        std::fprintf(notes, "%s\n", text.c_str());
        std::fflush(notes);
    }
}

std::string errorText(DWORD error) { return "error " + std::to_string(error); }

// --- Control events ------------------------------------------------------------

DWORD WINAPI deliverEvent(void* parameter) {
    const auto event = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(parameter));
    if (platform::backend::testing::controlHandler()(event) == FALSE) {
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));  // what the default handler does
    }
    return 0;
}

HANDLE handToHandler(DWORD event, LPTHREAD_START_ROUTINE deliver = deliverEvent) {
    void* parameter = reinterpret_cast<void*>(static_cast<ULONG_PTR>(event));
    HANDLE thread = CreateThread(nullptr, 0, deliver, parameter, 0, nullptr);
    if (thread == nullptr) {
        note("CreateThread failed with " + errorText(GetLastError()));
        std::exit(3);
    }
    return thread;
}

// --- Two ways out at once ---------------------------------------------------------
//
// The first holds its restore just after it has begun until the second
// reaches the point where it waits for the first; a second that does not
// wait ends the process with the first still held, the console not set back.

HANDLE restoreBegun = nullptr;
HANDLE secondWaits = nullptr;

void holdRestore(RestorePoint point) {
    if (point == RestorePoint::Begun) {
        SetEvent(restoreBegun);
        if (WaitForSingleObject(secondWaits, kHoldMillis) != WAIT_OBJECT_0) {
            note("the second way out never waited for the restore");
        }
    } else {
        note("the second way out waited for the restore");
        SetEvent(secondWaits);
    }
}

void awaitRestoreBegun() {
    if (WaitForSingleObject(restoreBegun, kHoldMillis) != WAIT_OBJECT_0) {
        note("the first way out never began its restore");
        std::exit(3);
    }
}

// The event comes once another way out's restore has begun.
DWORD WINAPI closeOnceRestoreBegun(void* parameter) {
    awaitRestoreBegun();
    return deliverEvent(parameter);
}

// --- The ways out -------------------------------------------------------------------

// A write through a pointer the compiler cannot see is null: an access violation, not a trap.
[[noreturn]] void crash() {
    int* volatile nowhere = nullptr;
    *nowhere = 1;
    note("the write to address 0 did not fault");
    std::exit(3);
}

void ctrlBreak() {
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0) {
        note("GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) sent it");
        return;  // the event comes on a thread of its own; the game plays on meanwhile
    }
    note("GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) failed with " + errorText(GetLastError()) +
         "; the handler was handed CTRL_BREAK_EVENT");
    CloseHandle(handToHandler(CTRL_BREAK_EVENT));
}

struct ControlWay {
    const char* name;
    DWORD event;
};
constexpr ControlWay kHandedEvents[] = {
    {"close", CTRL_CLOSE_EVENT},
    {"logoff", CTRL_LOGOFF_EVENT},
    {"shutdown", CTRL_SHUTDOWN_EVENT},
};

// Takes the way out; returns when it ends the process from another thread.
bool takeWayOut(const std::string& way) {
    if (way == "crash") {
        crash();
    }
    if (way == "vanish") {
        // No way out at all: what the tests see of a console nobody set back.
        TerminateProcess(GetCurrentProcess(), 3);
    }
    if (way == "ctrl-break") {
        ctrlBreak();
        return true;
    }
    for (const ControlWay& handed : kHandedEvents) {
        if (way == handed.name) {
            CloseHandle(handToHandler(handed.event));
            return true;
        }
    }
    if (way == "close-then-exit") {
        CloseHandle(handToHandler(CTRL_CLOSE_EVENT));
        awaitRestoreBegun();
        std::exit(0);
    }
    if (way == "exit-then-close") {
        CloseHandle(handToHandler(CTRL_CLOSE_EVENT, closeOnceRestoreBegun));
        std::exit(0);
    }
    return false;
}

bool heldWay(const std::string& way) { return way == "close-then-exit" || way == "exit-then-close"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: strata_ways_out WAY [NOTES]\n", stderr);
        return 2;
    }
    const std::string way = argv[1];
    if (argc > 2) {
        notes = std::fopen(argv[2], "w");
    }
    if (heldWay(way)) {
        restoreBegun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        secondWaits = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        platform::backend::testing::setRestoreHook(holdRestore);
    }

    platform::requireTerminal();
    platform::startGameScreen();
    platform::setCursorPosition(0, 0);
    platform::print("ways out: %s", way.c_str());
    platform::present();
    platform::readKey();  // the test's go, once it has seen the screen

    if (!takeWayOut(way)) {
        note("no way out called " + way);
        std::exit(2);
    }
    // The game plays on until the way out ends the process.
    for (;;) {
        platform::readKey();
    }
}

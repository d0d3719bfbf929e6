// The Windows console behind console.h: a screen buffer of the game's own, written cell by cell.
//
// The game draws into its own screen buffer, so the player's console comes
// back untouched. Keys come from _kbhit and _getch, which already give the
// codes the game expects. A console control handler (Ctrl+C, Ctrl+Break,
// closing the window, logoff, shutdown) runs on a thread of its own: it takes
// the frame lock, so it never restores in the middle of a frame, and keeps it,
// so no frame is written after the restore; then it ends the process itself,
// with the status Windows' default handler gives. The game's thread makes its
// console calls under that lock too, its key checks and reads as well as its
// frames (all but its waits for input), so the end never finds it inside one:
// a thread killed there can leave a lock of the system's held for good, and
// under wine the ending process then waits for that lock for ever. Every way
// out (that handler, exit, a crash, an abort) restores under the restore lock:
// the first restores, and any other waits until it has finished, because each
// may end the process as soon as it returns and would cut the first one's
// restore short.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <conio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console_frame.h"
#include "platform/screen/size_message.h"
#include "platform/windows/console_testing.h"

namespace platform::backend {

namespace {

// How often a wait looks at the window's size (the death screen, a too-small window).
constexpr DWORD kWaitSliceMillis = 100;

struct Console {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE original = INVALID_HANDLE_VALUE;  // the player's own screen buffer
    HANDLE screen = INVALID_HANDLE_VALUE;    // the game's
    DWORD savedInputMode = 0;
    DWORD cursorSize = 25;
    ConsoleFrame frame;
    int columns = 0;  // the window's size as last seen
    int rows = 0;
    bool messageShown = false;
    std::array<wchar_t, 256> glyphs{};          // glyph byte to the character shown
    std::array<CHAR_INFO, kConsoleColumns> row{};  // one span's cells on their way out
};

Console console;
CRITICAL_SECTION frameLock;
CRITICAL_SECTION restoreLock;  // taken after frameLock where both are, never before
bool installed = false;
// True while the game's buffer is active; cleared under the restore lock by the one who restores.
std::atomic<bool> active{false};
void (*restoreHook)(testing::RestorePoint) = nullptr;

void reachRestorePoint(testing::RestorePoint point) {
    if (restoreHook != nullptr) {
        restoreHook(point);
    }
}

void setBackConsole() {
    // Shown again before the switch: wine redraws the original buffer, cursor
    // included, only when the buffer being left shows its cursor; harmless on Windows.
    CONSOLE_CURSOR_INFO cursor{console.cursorSize, TRUE};
    SetConsoleCursorInfo(console.screen, &cursor);
    SetConsoleActiveScreenBuffer(console.original);
    SetConsoleMode(console.input, console.savedInputMode);
}

void restoreConsole() {
    if (TryEnterCriticalSection(&restoreLock) == 0) {
        reachRestorePoint(testing::RestorePoint::Waiting);
        EnterCriticalSection(&restoreLock);
    }
    // Cleared before the calls: a crash inside them comes back here and finds nothing to do.
    if (active.exchange(false)) {
        reachRestorePoint(testing::RestorePoint::Begun);
        setBackConsole();
    }
    LeaveCriticalSection(&restoreLock);
}

BOOL WINAPI onControl(DWORD) {
    EnterCriticalSection(&frameLock);  // held for good: the process ends here
    restoreConsole();
    // Ended here, not by the default handler's ExitProcess: that stops the
    // game's thread wherever it is, perhaps inside the C runtime holding one
    // of its locks, and then runs the libraries' shutdown, which would wait
    // for that lock for ever. TerminateProcess runs no shutdown; the console
    // is set back already, and the game leaves nothing to flush or save.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return FALSE;  // never reached; the default handler would end the process
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    restoreConsole();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    restoreConsole();
    std::signal(SIGABRT, SIG_DFL);
}

void restoreAtExit() { restoreConsole(); }

void install() {
    if (installed) {
        return;
    }
    installed = true;
    InitializeCriticalSection(&frameLock);
    InitializeCriticalSection(&restoreLock);
    for (int glyph = 0; glyph < 256; ++glyph) {
        console.glyphs[static_cast<std::size_t>(glyph)] =
            static_cast<wchar_t>(glyphToUnicode(static_cast<std::uint8_t>(glyph)));
    }
    std::atexit(restoreAtExit);
    std::signal(SIGABRT, onAbort);
    SetUnhandledExceptionFilter(onCrash);
    SetConsoleCtrlHandler(onControl, TRUE);
}

[[noreturn]] void refuse(const char* message) {
    std::fputs(message, stderr);
    std::exit(2);
}

// The window's size; a change forgets what it shows and fits the buffer to it,
// so the window never scrolls over rows the game does not draw.
void querySize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console.screen, &info) == 0) {
        return;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns == console.columns && rows == console.rows && info.srWindow.Top == 0 && info.srWindow.Left == 0) {
        return;
    }
    console.columns = columns;
    console.rows = rows;
    SMALL_RECT origin{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(console.screen, TRUE, &origin);
    SetConsoleScreenBufferSize(console.screen, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
    console.frame.shownValid = false;
    console.messageShown = false;
}

bool tooSmall() { return console.columns < kMinimumColumns || console.rows < kMinimumRows; }

void clearBuffer() {
    const DWORD cells = static_cast<DWORD>(std::max(console.columns, 1)) * static_cast<DWORD>(std::max(console.rows, 1));
    DWORD written = 0;
    FillConsoleOutputCharacterW(console.screen, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(console.screen, kDefaultAttribute, cells, COORD{0, 0}, &written);
}

void showSizeMessage() {
    clearBuffer();
    const std::vector<std::string> lines = sizeMessageLines(console.columns, console.rows);
    const int top = std::max(0, (console.rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t line = 0; line < lines.size() && top + static_cast<int>(line) < console.rows; ++line) {
        const std::wstring text(lines[line].begin(), lines[line].end());
        const int left = std::max(0, (console.columns - static_cast<int>(text.size())) / 2);
        DWORD written = 0;
        WriteConsoleOutputCharacterW(console.screen, text.c_str(), static_cast<DWORD>(text.size()),
                                     COORD{static_cast<SHORT>(left), static_cast<SHORT>(top + static_cast<int>(line))},
                                     &written);
    }
    console.messageShown = true;
}

void writeSpans(const ConsoleCells& cells) {
    diffConsoleFrame(console.frame, cells, std::min(console.rows, kConsoleRows));
    for (int index = 0; index < console.frame.spanCount; ++index) {
        const CellSpan span = console.frame.spans[static_cast<std::size_t>(index)];
        for (int column = span.first; column <= span.last; ++column) {
            const ConsoleCell cell = cells[static_cast<std::size_t>(span.row) * kConsoleColumns +
                                           static_cast<std::size_t>(column)];
            CHAR_INFO& out = console.row[static_cast<std::size_t>(column)];
            out.Char.UnicodeChar = console.glyphs[cell.glyph];
            out.Attributes = cell.attribute;
        }
        SMALL_RECT region{static_cast<SHORT>(span.first), static_cast<SHORT>(span.row), static_cast<SHORT>(span.last),
                          static_cast<SHORT>(span.row)};
        WriteConsoleOutputW(console.screen, console.row.data(), COORD{kConsoleColumns, 1},
                            COORD{static_cast<SHORT>(span.first), 0}, &region);
    }
}

// wine's _kbhit counts only keys that type a character, though its _getch
// reads the editing keys (the arrows, Home, End, Page Up, Page Down, Insert,
// Delete) as 224 and their code: an arrow alone would wait in the queue,
// unseen, until some other key came. Windows' own _kbhit counts them already.
bool editingKeyWaiting() {
    std::array<INPUT_RECORD, 64> records{};
    DWORD count = 0;
    if (PeekConsoleInputW(console.input, records.data(), static_cast<DWORD>(records.size()), &count) == 0) {
        return false;
    }
    for (DWORD index = 0; index < count; ++index) {
        const INPUT_RECORD& record = records[index];
        if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) {
            continue;
        }
        // Scan codes 71 to 83 of the keypad block; 74, 76 and 78 (-, 5, +) are no editing keys.
        const WORD scan = record.Event.KeyEvent.wVirtualScanCode;
        if (scan >= 71 && scan <= 83 && scan != 74 && scan != 76 && scan != 78) {
            return true;
        }
    }
    return false;
}

// Whether _getch has a key to give without blocking.
bool keyReady() {
    EnterCriticalSection(&frameLock);
    const bool ready = _kbhit() != 0 || editingKeyWaiting();
    LeaveCriticalSection(&frameLock);
    return ready;
}

// Called only once keyReady has said so: it returns at once, so the lock is not kept waiting.
int takeKey() {
    EnterCriticalSection(&frameLock);
    const int key = _getch();
    LeaveCriticalSection(&frameLock);
    return key;
}

// Keys typed at the size message were aimed at no screen of the game.
void dropKeys() {
    while (keyReady()) {
        static_cast<void>(takeKey());
    }
}

// Returns when input arrives or the slice has passed.
void waitForInput() { WaitForSingleObject(console.input, kWaitSliceMillis); }

}  // namespace

void writeOrdinary(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int readStartupChar() { return std::getchar(); }

void requireTerminal() {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0 ||
        GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
        refuse("strata: standard input and output must be a terminal\n");
    }
}

void start(ByteTerminal&) {
    install();
    EnterCriticalSection(&frameLock);
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    console.original = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console.screen == INVALID_HANDLE_VALUE) {
        console.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    }
    if (console.screen == INVALID_HANDLE_VALUE) {
        LeaveCriticalSection(&frameLock);
        refuse("strata: the console gave no screen buffer to draw the game in\n");
    }
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(console.original, &cursor) != 0) {
        console.cursorSize = cursor.dwSize;
    }
    GetConsoleMode(console.input, &console.savedInputMode);

    active.store(true);  // before the change, so a control event right after it restores
    // A click would start a selection and freeze the game's output: no quick edit.
    SetConsoleMode(console.input, (console.savedInputMode | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE});
    CONSOLE_CURSOR_INFO hidden{console.cursorSize, FALSE};
    SetConsoleCursorInfo(console.screen, &hidden);
    SetConsoleActiveScreenBuffer(console.screen);
    console.columns = 0;
    console.rows = 0;
    querySize();
    LeaveCriticalSection(&frameLock);
}

void stop() {
    EnterCriticalSection(&frameLock);
    restoreConsole();
    LeaveCriticalSection(&frameLock);
}

void present(ByteTerminal&) {
    for (;;) {
        EnterCriticalSection(&frameLock);
        if (!active.load()) {
            LeaveCriticalSection(&frameLock);
            return;  // restored: the process is ending
        }
        querySize();
        if (!tooSmall()) {
            writeSpans(model().cells);
            LeaveCriticalSection(&frameLock);
            return;
        }
        if (!console.messageShown) {
            showSizeMessage();
        }
        LeaveCriticalSection(&frameLock);
        // The game waits here until the window grows.
        waitForInput();
        dropKeys();
    }
}

bool keyWaiting(ByteTerminal&) {
    // wine's console takes a Unix terminal's keys in only for a reader that
    // waits on the input; a wait of no time costs nothing on Windows.
    WaitForSingleObject(console.input, 0);
    return keyReady();
}

int readKey(ByteTerminal& bytes) {
    present(bytes);
    // _getch only once a key is there: while it waits it would read Ctrl+C
    // as a key instead of letting the control handler end the game.
    while (!keyReady()) {
        waitForInput();
        present(bytes);  // a resized window shows at once; unchanged: nothing written
    }
    // wine's _getch gives a character past 127 as a negative number (its
    // char is signed); Windows' gives the code page's 128 to 255.
    return takeKey() & 0xFF;
}

void sleepMillis(int milliseconds) {
    if (milliseconds > 0) {  // a late frame goes straight on
        Sleep(static_cast<DWORD>(milliseconds));
    }
}

namespace testing {

PHANDLER_ROUTINE controlHandler() { return onControl; }

void setRestoreHook(void (*hook)(RestorePoint)) { restoreHook = hook; }

}  // namespace testing

}  // namespace platform::backend

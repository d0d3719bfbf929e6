// The terminal in a web page behind console.h: xterm.js, reached through the
// page's script.
//
// The game runs in the page's one thread, so every wait yields to the
// browser (Asyncify) and the loop keeps its shape. The page's handlers never
// call into the game: they only queue bytes, and the game takes them here
// when it reads keys. The page's terminal is always 80 x 25 and shows the
// console's palette in 24-bit colour and every glyph in UTF-8.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/web/page_input.h"

// The page's side (web/terminal.js) hands each game: Module.strataInput, the
// queue of typed bytes; Module.strataTaken, told whenever the game took
// bytes from it (a held control sends its next key only then, so repeats
// never run ahead of the game); Module.strataWrite, which shows bytes;
// Module.strataWait, which calls back when input comes or `timeout`
// milliseconds have passed (never, for -1), and says whether the game waits
// for its start-up line; Module.strataUntilShown, which calls back once the
// hidden page shows again; and Module.strataWorld, told when a world comes
// into play and when it leaves it, which only the game knows (the line may
// end with a line feed, or be typed before the prompt shows); and
// Module.strataScreen, handed once a way to read the console model's cells
// (a glyph byte and an attribute byte each, row-major) for what the page
// tells a screen reader: the cells, not the encoded frame, hold the text.
EM_JS(int, strata_page_read, (char* buffer, int capacity), {
    var queue = Module['strataInput'];
    var count = Math.min(queue.length, capacity);
    for (var i = 0; i < count; ++i) {
        HEAPU8[buffer + i] = queue[i];
    }
    queue.splice(0, count);
    if (count > 0) {
        Module['strataTaken']();
    }
    return count;
});

EM_JS(void, strata_page_write, (const char* bytes, int length), {
    // A copy: the terminal parses later, and the game reuses its buffer.
    Module['strataWrite'](HEAPU8.slice(bytes, bytes + length));
});

EM_JS(void, strata_page_world, (int inPlay), { Module['strataWorld'](inPlay !== 0); });

// HEAPU8 is looked up at each read: a grown memory replaces it.
EM_JS(void, strata_page_screen, (const void* cells, int columns, int rows), {
    Module['strataScreen'](function() { return HEAPU8.subarray(cells, cells + columns * rows * 2); }, columns);
});

EM_JS(void, strata_page_wait, (int timeout, int forLine), {
    Asyncify.handleSleep(function(wakeUp) { Module['strataWait'](timeout, wakeUp, forLine !== 0); });
});

// Returns at once unless the page is hidden; then once it shows again. The
// tests' programs, under Node, have no page. Resumed, the game calls this
// again to finish the wait, by then shown: Asyncify must hear of it all the same.
EM_JS(void, strata_page_until_shown, (), {
    var resuming = Asyncify.state === Asyncify.State.Rewinding;
    if (resuming || (typeof document !== 'undefined' && document.hidden && Module['strataUntilShown'])) {
        Asyncify.handleSleep(function(wakeUp) { Module['strataUntilShown'](wakeUp); });
    }
});

namespace platform::backend {

namespace {

web::PageInput input;
bool gameModes = false;

void write(std::string_view bytes) {
    if (!bytes.empty()) {
        strata_page_write(bytes.data(), static_cast<int>(bytes.size()));
    }
}

// As Ctrl+C does on a terminal: the screen as it was, and the program ends.
[[noreturn]] void interrupted() {
    stop();
    std::exit(130);
}

// Whatever the page queued, through the line discipline into the decoder.
void takeInput(ByteTerminal& t) {
    char buffer[4096];
    int count = 0;
    while ((count = strata_page_read(buffer, sizeof buffer)) > 0) {
        const std::string keys = web::takeGameBytes(input, std::string_view(buffer, static_cast<std::size_t>(count)));
        if (input.interrupted) {
            interrupted();
        }
        if (!keys.empty()) {
            t.takeInput(keys, monotonicMillis());
        }
    }
}

}  // namespace

void requireTerminal() {}  // the page always has its terminal

void start(ByteTerminal& t) {
    EncoderOptions options;
    options.colorMode = ColorMode::TrueColor;
    options.unicode = true;
    options.colouredFills = kEveryFill;  // xterm.js fills with the current background
    t.configure(options);
    t.columns = kConsoleColumns;
    t.rows = kConsoleRows;
    input.line.clear();
    input.lineTaken.clear();  // the rest of the start-up line was read by no one: not keys
    gameModes = true;
    write(kEnterGameScreen);
    static_assert(sizeof(ConsoleCell) == 2, "the page reads a cell as its glyph byte, then its attribute byte");
    strata_page_screen(model().cells.data(), kConsoleColumns, kConsoleRows);
    strata_page_world(1);
}

void stop() {
    if (gameModes) {
        gameModes = false;
        write(kLeaveGameScreen);
        strata_page_world(0);
    }
}

void present(ByteTerminal& t) {
    t.encodeNext(model().cells);  // never too small: the page's terminal is 80 x 25
    write(t.frame);
}

bool keyWaiting(ByteTerminal& t) {
    if (!hasKeyCode(t.keys)) {
        takeInput(t);
    }
    t.settleEscape(false);
    return hasKeyCode(t.keys);
}

int readKey(ByteTerminal& t) {
    present(t);
    for (;;) {
        takeInput(t);
        const std::int64_t now = monotonicMillis();  // one reading for both, as on POSIX
        t.settleEscapeAt(now);
        if (hasKeyCode(t.keys)) {
            return takeKeyCode(t.keys);
        }
        strata_page_wait(t.escapeWaitMillis(now), 0);  // -1: nothing pending, until a byte comes
    }
}

// Even a wait of 0 (a frame that took its whole 50 ms or more) goes through
// the browser: a page that never gave it a turn would stop drawing and
// answering while the game fell behind. A hidden page plays nothing: the
// game waits there until it shows (a browser would otherwise run it about
// once a second, and on for as long as the tab stays open).
void sleepMillis(int milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
    strata_page_until_shown();
}

void writeOrdinary(std::string_view text) { write(text); }

int readStartupChar() {
    for (;;) {
        const int next = web::takeLineChar(input);
        if (next >= 0) {
            return next;
        }
        // A byte at a time: what follows Enter stays queued, the game's first
        // keys, as a terminal keeps what was typed after the line.
        char byte = 0;
        if (strata_page_read(&byte, 1) > 0) {
            write(web::takeLineBytes(input, std::string_view(&byte, 1)));
            if (input.interrupted) {
                interrupted();
            }
            continue;
        }
        strata_page_wait(-1, 1);
    }
}

}  // namespace platform::backend

// The real terminal on POSIX systems: its descriptors, its size, raw input and the frame's one write.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend.h"
#include "platform/posix/terminal_guard.h"

namespace platform::backend {

namespace {

// The terminal hung up or input ended: restore (through the exit hook) and end cleanly.
[[noreturn]] void terminalGone() { std::exit(0); }

void writeFrame(std::string_view bytes) {
    if (!bytes.empty() && !writeAll(frameDescriptor(), bytes)) {
        terminalGone();
    }
}

void querySize(ByteTerminal& t) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        t.columns = size.ws_col;
        t.rows = size.ws_row;
    } else {
        t.columns = 0;  // a terminal that does not say is taken to be large enough
        t.rows = 0;
    }
}

// One read of whatever the terminal has; with `keep` false it is thrown away.
void readInput(ByteTerminal& t, bool keep) {
    char buffer[4096];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        if (keep) {
            feedKeyBytes(t.keys, std::string_view(buffer, static_cast<std::size_t>(count)));
            t.lastInputMillis = monotonicMillis();
        }
        return;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        terminalGone();
    }
}

// Waits up to `timeoutMillis` (-1: no limit) for input or a signal's wake-up,
// and takes in what came.
void waitForInput(ByteTerminal& t, int timeoutMillis, bool keep) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    if (poll(watched, 2, timeoutMillis) <= 0) {
        return;  // timed out, or a signal interrupted the wait
    }
    if (watched[1].revents != 0) {
        drainWakeups();
    }
    if ((watched[0].revents & POLLIN) != 0) {
        readInput(t, keep);
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminalGone();
    }
}

// A closed terminal shows as a hang-up on its input; noticed every frame,
// since the game may not be reading keys just then.
void checkTerminalPresent() {
    pollfd input{STDIN_FILENO, 0, 0};
    if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminalGone();
    }
}

// Resumes and resizes noticed by the signal handlers.
void handleNotices(ByteTerminal& t) {
    checkTerminalPresent();
    if (takeResumed()) {
        enterGameModes();
        querySize(t);  // the window may have changed while the game was stopped
        t.forgetScreen();
    }
    if (takeResized()) {
        querySize(t);
        t.forgetScreen();
    }
}

}  // namespace

void present(ByteTerminal& t) {
    for (;;) {
        handleNotices(t);
        const bool shown = t.encodeNext(model().cells);
        writeFrame(t.frame);
        if (shown) {
            return;
        }
        // The game waits here until the window grows. Keys typed meanwhile were
        // aimed at no screen of the game, so they are dropped.
        waitForInput(t, -1, false);
        resetKeyDecoder(t.keys);
    }
}

bool keyWaiting(ByteTerminal& t) {
    if (!hasKeyCode(t.keys)) {
        waitForInput(t, 0, true);
    }
    t.settleEscape(false);
    return hasKeyCode(t.keys);
}

int readKey(ByteTerminal& t) {
    backend::present(t);
    for (;;) {
        // One reading of the clock for both: read twice, a delay that ran out
        // in between left a negative wait, which poll takes as no limit, and a
        // lone Escape waited for the next key.
        const std::int64_t now = monotonicMillis();
        t.settleEscapeAt(now);
        if (hasKeyCode(t.keys)) {
            return takeKeyCode(t.keys);
        }
        // Nothing pending: sleep until a byte or a signal comes.
        waitForInput(t, t.escapeWaitMillis(now), true);
        backend::present(t);  // a resize or resume while waiting shows at once; unchanged: no write
    }
}

void sleepMillis(int milliseconds) {
    if (milliseconds <= 0) {
        return;  // a late frame goes straight on
    }
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal (a resize) cuts the sleep short; the rest is slept after it.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void writeOrdinary(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int readStartupChar() { return std::getchar(); }

void requireTerminal() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fputs("strata: standard input and output must be a terminal\n", stderr);
        std::exit(2);
    }
    // A dumb terminal cannot move its cursor, so the game would scroll by as
    // garbage. Without TERM we go on: every terminal we target speaks the
    // ANSI/xterm sequences the game sends.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        std::fputs(
            "strata: this terminal (TERM=dumb) cannot draw the game; "
            "run it in a terminal emulator such as xterm\n",
            stderr);
        std::exit(2);
    }
}

void start(ByteTerminal& t) {
    installTerminalGuard();
    t.configure(optionsFromEnvironment(std::getenv("COLORTERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                       std::getenv("LANG")));
    querySize(t);
    enterGameModes();
}

void stop() { restoreTerminal(); }

}  // namespace platform::backend

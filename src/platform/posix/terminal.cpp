// The real terminal on POSIX systems: its descriptors, its size, raw input and the frame's one write.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/posix/terminal_guard.h"

namespace platform::backend {

namespace {

// The terminal hung up, input ended, or the terminal stopped taking frames:
// restore (through the exit hook) and end cleanly.
[[noreturn]] void terminalGone() { std::exit(0); }

void writeFrame(std::string_view bytes) {
    if (!bytes.empty() && !writeAll(frameDescriptor(), bytes, kTerminalGoneMillis) && !framesDropped()) {
        terminalGone();
    }
}

// A terminal that does not say its size (0 x 0: serial consoles, some
// containers as they start) is taken as 80 x 24, the size such terminals
// nearly always have: drawing a 25th row on a 24-row screen clamps onto the
// last one and throws every later relative move off by a row.
void querySize(ByteTerminal& t) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        size = winsize{};
    }
    t.columns = size.ws_col > 0 ? size.ws_col : kMinimumColumns;
    t.rows = size.ws_row > 0 ? size.ws_row : kMinimumRows;
}

// Bytes the terminal sent, with `keep` false thrown away. The suspend
// character suspends the game wherever keys are read, and never becomes a
// key; what came after it in the same read was typed for the shell, and is
// dropped as the terminal's own Ctrl+Z flushes its input.
void takeBytes(ByteTerminal& t, std::string_view bytes, bool keep) {
    const int suspend = suspendCharacter();
    const std::size_t suspendAt = suspend < 0 ? std::string_view::npos : bytes.find(static_cast<char>(suspend));
    bytes = bytes.substr(0, suspendAt);
    if (keep && !bytes.empty()) {
        t.takeInput(bytes, monotonicMillis());
    }
    if (suspendAt != std::string_view::npos) {
        suspendJob();
    }
}

using ReadBuffer = char[4096];

// One read of whatever the terminal has, into `buffer`; empty when nothing
// came. A hang-up or the end of input ends the game.
std::string_view readBytes(ReadBuffer& buffer) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        return {buffer, static_cast<std::size_t>(count)};
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        terminalGone();
    }
    return {};
}

void readInput(ByteTerminal& t, bool keep) {
    ReadBuffer buffer;
    takeBytes(t, readBytes(buffer), keep);
}

// Waits up to `timeoutMillis` (-1: no limit) for input or a signal's wake-up,
// and takes in what came. select, not poll: macOS's poll cannot watch a
// terminal (it answers POLLNVAL at once), select can everywhere. A hang-up
// shows as input whose read returns 0 or fails.
void waitForInput(ByteTerminal& t, int timeoutMillis, bool keep) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    const int wake = wakeDescriptor();
    const bool watchWake = wake >= 0 && wake < FD_SETSIZE;
    if (watchWake) {
        FD_SET(wake, &readable);
    }
    timeval limit{timeoutMillis / 1000, static_cast<suseconds_t>(timeoutMillis % 1000) * 1000};
    const int highest = watchWake && wake > STDIN_FILENO ? wake : STDIN_FILENO;
    const int ready = select(highest + 1, &readable, nullptr, nullptr, timeoutMillis < 0 ? nullptr : &limit);
    if (ready < 0 && errno == EBADF) {
        terminalGone();  // standard input closed under us
    }
    if (ready <= 0) {
        return;  // timed out, or a signal interrupted the wait
    }
    if (watchWake && FD_ISSET(wake, &readable)) {
        drainWakeups();
    }
    if (FD_ISSET(STDIN_FILENO, &readable)) {
        readInput(t, keep);
    }
}

// A closed terminal shows as a hang-up on its input; noticed every frame,
// since the game may not be reading keys just then. Where poll cannot watch
// a terminal (POLLNVAL, on macOS) the next read notices it instead.
void checkTerminalPresent() {
    pollfd input{STDIN_FILENO, 0, 0};
    if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR)) != 0) {
        terminalGone();
    }
}

// Resumes and resizes noticed by the signal handlers.
void handleNotices(ByteTerminal& t) {
    checkTerminalPresent();
    waitForForeground();  // never draw over the shell that took the terminal back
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

// Whether the terminal draws ambiguous-width characters two columns wide, as
// terminals set up for Chinese, Japanese or Korean do: asked once, on the
// game screen before its first frame. Keys typed around the answer stay keys,
// in order; a terminal that does not answer in time is taken as narrow, and
// its late answer is swallowed by the key decoder as an unknown sequence.
bool drawsAmbiguousWide(ByteTerminal& t) {
    if (!writeAll(frameDescriptor(), kAmbiguousWidthProbe, kTerminalGoneMillis) && !framesDropped()) {
        terminalGone();
    }
    const std::int64_t deadline = monotonicMillis() + kAmbiguousWidthProbeMillis;
    std::string bytes;
    std::optional<int> column;
    for (std::int64_t left = kAmbiguousWidthProbeMillis; !column && left > 0; left = deadline - monotonicMillis()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        timeval limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000) * 1000};
        if (select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &limit) > 0) {
            ReadBuffer buffer;
            bytes.append(readBytes(buffer));
            column = takeCursorReport(bytes);
        }
    }
    takeBytes(t, bytes, true);
    return column.value_or(0) > 2;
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
        // in between left a negative wait, which the wait takes as no limit, and a
        // lone Escape waited for the next key.
        const std::int64_t now = monotonicMillis();
        if (!hasKeyCode(t.keys) && t.escapeWaitMillis(now) == 0) {
            // The delay ran out, perhaps while the rest of the sequence was
            // already waiting (the game was not running): take it in first.
            waitForInput(t, 0, true);
        }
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

// The start-up line, read whole in the line modes (the kernel edits and
// echoes it as the player's terminal would); its first character is the
// answer. select waits, so a non-blocking standard input, set so by the
// parent on the open file the two share, is waited on rather than taken as
// the end of input, and its flag is left as found. After a stop the line
// modes are set again, the player's own having come back for the shell.
int readStartupChar() {
    for (;;) {
        enterLineModes();
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        const int wake = wakeDescriptor();
        const bool watchWake = wake >= 0 && wake < FD_SETSIZE;
        if (watchWake) {
            FD_SET(wake, &readable);
        }
        const int highest = watchWake && wake > STDIN_FILENO ? wake : STDIN_FILENO;
        const int ready = select(highest + 1, &readable, nullptr, nullptr, nullptr);
        if (ready < 0 && errno == EBADF) {
            leaveLineModes();
            return -1;  // standard input closed under us
        }
        if (ready <= 0) {
            continue;  // a signal: a stop and its continue among them
        }
        if (watchWake && FD_ISSET(wake, &readable)) {
            drainWakeups();
        }
        if (!FD_ISSET(STDIN_FILENO, &readable)) {
            continue;
        }
        char line[4096];
        const ssize_t count = read(STDIN_FILENO, line, sizeof line);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        leaveLineModes();
        return count > 0 ? static_cast<unsigned char>(line[0]) : -1;
    }
}

namespace {

// One line on standard error, then status 2: the game cannot play here.
[[noreturn]] void refuse(const char* why) {
    std::fprintf(stderr, "strata: %s\n", why);
    std::exit(2);
}

}  // namespace

void requireTerminal() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        refuse("standard input and output must be a terminal");
    }
    // A terminal of another session (setsid) is read by that session's shell
    // too, and its Ctrl+C and Ctrl+Z never reach the game. tcgetpgrp answers
    // ENOTTY for any terminal but the controlling one, from the background too.
    if (tcgetpgrp(STDIN_FILENO) < 0 && errno == ENOTTY) {
        refuse("the terminal is not this process's controlling terminal; "
               "start it from a shell in that terminal");
    }
    if (tcgetpgrp(STDOUT_FILENO) < 0 && errno == ENOTTY) {
        refuse("standard input and output are two different terminals; "
               "start it with both on one terminal");
    }
    if (!openGuardDescriptors()) {
        refuse("too many files are open to watch the terminal; "
               "start it from a shell that leaves fewer open");
    }
    // A dumb terminal cannot move its cursor, so the game would scroll by as
    // garbage. Without TERM we go on: every terminal we target speaks the
    // ANSI/xterm sequences the game sends.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        refuse("this terminal (TERM=dumb) cannot draw the game; "
               "run it in a terminal emulator such as xterm");
    }
    // The start-up line's modes from now on, not only once it is read: a
    // terminal that ignores CR drops it as it arrives, so an Enter pressed
    // while the world is built would otherwise be lost. A game started in
    // the background builds its world first and waits for fg at the read.
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        enterLineModes();
    }
}

void start(ByteTerminal& t) {
    installTerminalGuard();
    EncoderOptions options =
        withTerminalKind(optionsFromEnvironment(std::getenv("COLORTERM"), std::getenv("LC_ALL"),
                                                std::getenv("LC_CTYPE"), std::getenv("LANG")),
                         terminalEnvironment([](const char* name) { return std::getenv(name); }));
    // The game's modes turn output post-processing off, and frames are
    // written only while they hold: a line feed is then one row down.
    options.lineFeedMoves = true;
    t.configure(options);
    querySize(t);
    enterGameModes();
    if (options.unicode && drawsAmbiguousWide(t)) {
        options.ambiguousWide = true;
        t.configure(options);
    }
}

void stop() { restoreTerminal(); }

}  // namespace platform::backend

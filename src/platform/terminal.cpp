// The terminal behind the console model: a real POSIX terminal, or memory queues for tests.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/screen_encoder.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {

enum class Backend { Real, Memory };

struct Terminal {
    Backend backend = Backend::Real;
    bool gameScreen = false;
    EncoderOptions options;
    ScreenEncoder encoder;
    KeyDecoder keys;
    std::int64_t lastInputMillis = 0;  // when the decoder last got a byte
    // The terminal's size as last seen; 0 when it does not say.
    int columns = kConsoleColumns;
    int rows = kConsoleRows;
    // The size the size message on screen was drawn for; -1: none shown.
    int messageColumns = -1;
    int messageRows = -1;
    std::string frame;  // the bytes of one present, kept to reuse its storage
    std::string memoryInput;
    std::string memoryOutput;
};

Terminal& terminal() {
    static Terminal instance;
    return instance;
}

// --- The real terminal's descriptors.

// The terminal hung up or input ended: restore (through the exit hook) and end cleanly.
[[noreturn]] void terminalGone() { std::exit(0); }

void writeToTerminal(std::string_view bytes) {
    if (!writeAll(STDOUT_FILENO, bytes)) {
        terminalGone();
    }
}

void send(Terminal& t, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (t.backend == Backend::Memory) {
        t.memoryOutput.append(bytes);
    } else {
        writeToTerminal(bytes);
    }
}

void querySize(Terminal& t) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        t.columns = size.ws_col;
        t.rows = size.ws_row;
    } else {
        t.columns = 0;  // a terminal that does not say is taken to be large enough
        t.rows = 0;
    }
}

bool tooSmall(const Terminal& t) {
    const bool known = t.columns > 0 && t.rows > 0;
    return known && (t.columns < kConsoleColumns || t.rows < kConsoleRows);
}

// One read of whatever the terminal has; with `keep` false it is thrown away.
void readInput(Terminal& t, bool keep) {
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
void waitForInput(Terminal& t, int timeoutMillis, bool keep) {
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

// A pending Escape (or any unfinished sequence) that waited long enough is settled.
void settleEscape(Terminal& t) {
    if (hasKeyCode(t.keys) || !awaitingMoreBytes(t.keys)) {
        return;
    }
    // Memory mode has no later bytes to wait for: what was pushed is all there is.
    if (t.backend == Backend::Memory || monotonicMillis() - t.lastInputMillis >= kEscapeDelayMillis) {
        expireKeyDelay(t.keys);
    }
}

void takeMemoryInput(Terminal& t) {
    feedKeyBytes(t.keys, t.memoryInput);
    t.memoryInput.clear();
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
void handleNotices(Terminal& t) {
    if (t.backend == Backend::Memory) {
        return;
    }
    checkTerminalPresent();
    if (takeResumed()) {
        enterGameModes();
        querySize(t);  // the window may have changed while the game was stopped
        invalidateScreen(t.encoder);
        t.messageColumns = -1;
    }
    if (takeResized()) {
        querySize(t);
        invalidateScreen(t.encoder);
        t.messageColumns = -1;
    }
}

bool localeIsUtf8(const char* locale) {
    std::string normalized;
    for (const char* c = locale; *c != '\0'; ++c) {
        if (*c != '-' && *c != '_') {
            normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    return normalized.find("utf8") != std::string::npos;
}

void applyOptions(Terminal& t, const EncoderOptions& options) {
    t.options = options;
    configureEncoder(t.encoder, options);
}

}  // namespace

EncoderOptions optionsFromEnvironment(const char* colorTerm, const char* lcAll, const char* lcCtype,
                                      const char* lang) {
    EncoderOptions options;
    const bool trueColor = colorTerm != nullptr &&
                           (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
    options.colorMode = trueColor ? ColorMode::TrueColor : ColorMode::Ansi16;
    options.unicode = false;  // the C locale, when nothing is set
    for (const char* locale : {lcAll, lcCtype, lang}) {
        if (locale != nullptr && *locale != '\0') {
            options.unicode = localeIsUtf8(locale);
            break;
        }
    }
    return options;
}

bool gameScreenActive() { return terminal().gameScreen; }

void writeOrdinary(std::string_view text) {
    Terminal& t = terminal();
    if (t.backend == Backend::Memory) {
        t.memoryOutput.append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string& memoryOutputBuffer() { return terminal().memoryOutput; }

// --- Presenting ---------------------------------------------------------------

void present() {
    Terminal& t = terminal();
    if (!t.gameScreen) {
        return;
    }
    for (;;) {
        handleNotices(t);
        if (!tooSmall(t)) {
            break;
        }
        if (t.messageColumns != t.columns || t.messageRows != t.rows) {
            t.frame.clear();
            encodeSizeMessage(t.encoder, t.columns, t.rows, t.frame);
            send(t, t.frame);
            t.messageColumns = t.columns;
            t.messageRows = t.rows;
        }
        if (t.backend == Backend::Memory) {
            return;
        }
        // The game waits here until the window grows. Keys typed meanwhile were
        // aimed at no screen of the game, so they are dropped.
        waitForInput(t, -1, false);
        resetKeyDecoder(t.keys);
    }
    t.messageColumns = -1;
    t.frame.clear();
    encodeFrame(t.encoder, model().cells, t.frame);
    send(t, t.frame);
}

// --- Keys ---------------------------------------------------------------------

bool keyWaiting() {
    Terminal& t = terminal();
    if (t.backend == Backend::Memory) {
        takeMemoryInput(t);
    } else if (!hasKeyCode(t.keys)) {
        waitForInput(t, 0, true);
    }
    settleEscape(t);
    return hasKeyCode(t.keys);
}

int readKey() {
    present();
    Terminal& t = terminal();
    if (t.backend == Backend::Memory) {
        keyWaiting();
        return takeKeyCode(t.keys);
    }
    for (;;) {
        settleEscape(t);
        if (hasKeyCode(t.keys)) {
            return takeKeyCode(t.keys);
        }
        int timeout = -1;  // nothing pending: sleep until a byte or a signal comes
        if (awaitingMoreBytes(t.keys)) {
            const std::int64_t waited = monotonicMillis() - t.lastInputMillis;
            timeout = static_cast<int>(kEscapeDelayMillis - waited);
        }
        waitForInput(t, timeout, true);
        present();  // a resize or resume while waiting shows at once; unchanged: no write
    }
}

int readStartupChar() {
    Terminal& t = terminal();
    if (t.backend == Backend::Memory) {
        if (t.memoryInput.empty()) {
            return -1;
        }
        const auto byte = static_cast<unsigned char>(t.memoryInput.front());
        t.memoryInput.erase(0, 1);
        return byte;
    }
    return std::getchar();
}

// --- Time ---------------------------------------------------------------------

std::int64_t monotonicMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMillis(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal (a resize) cuts the sleep short; the rest is slept after it.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// --- Lifecycle ----------------------------------------------------------------

void requireTerminal() {
    if (terminal().backend == Backend::Memory) {
        return;
    }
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

void startGameScreen() {
    Terminal& t = terminal();
    if (t.gameScreen) {
        return;
    }
    if (t.backend == Backend::Real) {
        std::fflush(stdout);  // the start-up text reaches the ordinary screen first
        installTerminalGuard();
        applyOptions(t, optionsFromEnvironment(std::getenv("COLORTERM"), std::getenv("LC_ALL"),
                                               std::getenv("LC_CTYPE"), std::getenv("LANG")));
        querySize(t);
        enterGameModes();
    } else {
        send(t, kEnterGameScreen);
    }
    model().reset();
    invalidateScreen(t.encoder);
    t.messageColumns = -1;
    t.gameScreen = true;
}

void stopGameScreen() {
    Terminal& t = terminal();
    if (!t.gameScreen) {
        return;
    }
    t.gameScreen = false;
    if (t.backend == Backend::Real) {
        restoreTerminal();
    } else {
        send(t, kLeaveGameScreen);
    }
}

void setColorMode(ColorMode mode) {
    Terminal& t = terminal();
    EncoderOptions options = t.options;
    options.colorMode = mode;
    applyOptions(t, options);
}

void setUnicode(bool unicode) {
    Terminal& t = terminal();
    EncoderOptions options = t.options;
    options.unicode = unicode;
    applyOptions(t, options);
}

// --- Memory mode --------------------------------------------------------------

void useMemoryTerminal() {
    Terminal& t = terminal();
    if (t.backend == Backend::Real && t.gameScreen) {
        restoreTerminal();
    }
    t = Terminal{};
    t.backend = Backend::Memory;
    applyOptions(t, EncoderOptions{});
    model().reset();
}

void pushInput(std::string_view bytes) { terminal().memoryInput.append(bytes); }

std::string takeOutput() {
    std::string out;
    out.swap(terminal().memoryOutput);
    return out;
}

void setTerminalSize(int columns, int rows) {
    Terminal& t = terminal();
    t.columns = columns;
    t.rows = rows;
    invalidateScreen(t.encoder);
    t.messageColumns = -1;
}

}  // namespace platform

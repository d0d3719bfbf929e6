// The front of the terminal layer: memory mode for tests, the real terminal through its backend.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/screen/size_message.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {

// Both modes keep their state in the one instance of this struct. useMemoryTerminal assigns a
// fresh value over all of it, so a field added here falls back to its default there.
struct Terminal {
    bool memory = false;
    bool gameScreen = false;
    ByteTerminal bytes;  // memory mode's terminal, or a POSIX terminal
    std::string memoryInput;
    std::string memoryOutput;
    std::function<void()> memoryKeyWait;
};

// Built on first use, so static initialisation order in other files does not matter.
Terminal& terminal() {
    static Terminal instance;
    return instance;
}

// The bytes are cleared once fed, so calling keyWaiting repeatedly does not decode them twice.
// After this readStartupChar can no longer get them, because it reads the raw queue.
void takeMemoryInput(Terminal& t) {
    feedKeyBytes(t.bytes.keys, t.memoryInput);
    t.memoryInput.clear();
}

// Case, hyphens and underscores are ignored: "en_US.UTF-8" becomes "enus.utf8", which contains
// "utf8".
bool localeIsUtf8(const char* locale) {
    std::string normalized;
    for (const char* c = locale; *c != '\0'; ++c) {
        if (*c != '-' && *c != '_') {
            // std::tolower is undefined for negative values other than EOF, which a plain char
            // above 127 may be; hence the cast.
            normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    return normalized.find("utf8") != std::string::npos;
}

}  // namespace

// --- The byte terminal ----------------------------------------------------------

void ByteTerminal::configure(const EncoderOptions& newOptions) {
    options = newOptions;
    configureEncoder(encoder, newOptions);
}

void ByteTerminal::forgetScreen() {
    invalidateScreen(encoder);
    messageColumns = -1;
    messageRows = -1;
}

bool ByteTerminal::tooSmall() const {
    // Both dimensions must be positive. A size of 0 counts as unknown, not as too small, so frames
    // are still drawn.
    const bool known = columns > 0 && rows > 0;
    return known && (columns < kMinimumColumns || rows < kMinimumRows);
}

int ByteTerminal::rowsShown() const {
    const bool known = columns > 0 && rows > 0;
    return known ? std::min(rows, kConsoleRows) : kConsoleRows;
}

bool ByteTerminal::encodeNext(const ConsoleCells& cells) {
    frame.clear();
    if (tooSmall()) {
        // While the size stays the same, later calls leave the frame empty and the message is not
        // sent again.
        if (messageColumns != columns || messageRows != rows) {
            encodeSizeMessage(encoder, columns, rows, frame);
            messageColumns = columns;
            messageRows = rows;
        }
        return false;
    }
    // Resetting the columns alone is enough: the test above needs only one mismatch, and a
    // terminal that is too small has positive columns. Shrinking back to an earlier size therefore
    // draws the message again.
    messageColumns = -1;
    encodeFrame(encoder, cells, rowsShown(), frame);
    return true;
}

void ByteTerminal::takeInput(std::string_view bytes, std::int64_t now) {
    if (inString(keys) && now - stringBeganMillis >= kEscapeDelayMillis) {
        expireKeyDelay(keys);
    }
    // The count is compared, not inString, because one batch of bytes may end a string and begin
    // another; inString would be true both times and the new start would be missed.
    const std::uint32_t stringsBefore = keys.stringsBegun;
    feedKeyBytes(keys, bytes);
    if (keys.stringsBegun != stringsBefore) {
        stringBeganMillis = now;
    }
    lastInputMillis = now;
}

std::int64_t ByteTerminal::pendingSinceMillis() const {
    return inString(keys) ? stringBeganMillis : lastInputMillis;
}

void ByteTerminal::settleEscape(bool noMoreBytes) {
    if (noMoreBytes) {
        // Keys already decoded go first: a pending sequence is not expired while a code is waiting
        // to be taken.
        if (!hasKeyCode(keys) && awaitingMoreBytes(keys)) {
            expireKeyDelay(keys);
        }
        return;
    }
    settleEscapeAt(monotonicMillis());
}

void ByteTerminal::settleEscapeAt(std::int64_t now) {
    if (!hasKeyCode(keys) && awaitingMoreBytes(keys) && now - pendingSinceMillis() >= kEscapeDelayMillis) {
        expireKeyDelay(keys);
    }
}

int ByteTerminal::escapeWaitMillis(std::int64_t now) const {
    if (!awaitingMoreBytes(keys)) {
        return -1;
    }
    // An overdue wait makes this negative, and without the clamp a reader could mistake it for the
    // -1 that means no limit.
    const std::int64_t left = kEscapeDelayMillis - (now - pendingSinceMillis());
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, kEscapeDelayMillis));
}

EncoderOptions optionsFromEnvironment(const char* colorTerm, const char* lcAll, const char* lcCtype,
                                      const char* lang) {
    EncoderOptions options;
    const bool trueColor = colorTerm != nullptr &&
                           (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
    options.colorMode = trueColor ? ColorMode::TrueColor : ColorMode::Ansi16;
    options.unicode = false;  // the C locale, when nothing is set
    // The first non-empty value decides even when it is not UTF-8: with LC_ALL=C and
    // LANG=en_US.UTF-8, unicode stays false.
    for (const char* locale : {lcAll, lcCtype, lang}) {
        if (locale != nullptr && *locale != '\0') {
            options.unicode = localeIsUtf8(locale);
            break;
        }
    }
    return options;
}

std::optional<int> takeCursorReport(std::string& bytes) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // A candidate that fails, such as an arrow key's ESC [ A, is left in place and the search
    // resumes one byte later. Given a, ESC [ 1 ; 3 R, b, the result is 3 and "ab" remains.
    for (std::size_t start = bytes.find("\x1b["); start != std::string::npos; start = bytes.find("\x1b[", start + 1)) {
        std::size_t at = start + 2;
        const std::size_t rowDigits = at;
        while (at < bytes.size() && isDigit(bytes[at])) {
            ++at;
        }
        if (at == rowDigits || at >= bytes.size() || bytes[at] != ';') {
            continue;
        }
        const std::size_t columnDigits = ++at;
        int column = 0;
        // Reading at most four digits keeps the column from overflowing. A fifth digit then stands
        // where R is required, so that report is passed over.
        while (at < bytes.size() && isDigit(bytes[at]) && at - columnDigits < 4) {
            column = column * 10 + (bytes[at] - '0');
            ++at;
        }
        if (at == columnDigits || at >= bytes.size() || bytes[at] != 'R') {
            continue;
        }
        bytes.erase(start, at + 1 - start);
        return column;
    }
    return std::nullopt;
}

bool gameScreenActive() { return terminal().gameScreen; }

void writeOrdinary(std::string_view text) {
    Terminal& t = terminal();
    if (t.memory) {
        t.memoryOutput.append(text);
        return;
    }
    backend::writeOrdinary(text);
}

std::string& memoryOutputBuffer() { return terminal().memoryOutput; }

// --- Presenting ---------------------------------------------------------------

void present() {
    Terminal& t = terminal();
    if (!t.gameScreen) {
        return;
    }
    if (!t.memory) {
        backend::present(t.bytes);
        return;
    }
    // Memory mode shows the size message once and returns: nobody resizes it while it waits.
    t.bytes.encodeNext(model().cells);
    // Appended whatever encodeNext returned: the frame holds the changes, the size message, or
    // nothing if that message is already up.
    t.memoryOutput += t.bytes.frame;
}

// --- Keys ---------------------------------------------------------------------

bool keyWaiting() {
    Terminal& t = terminal();
    if (!t.memory) {
        return backend::keyWaiting(t.bytes);
    }
    // What was pushed is all there is: nothing can follow a pending Escape.
    takeMemoryInput(t);
    t.bytes.settleEscape(true);
    return hasKeyCode(t.bytes.keys);
}

// Memory mode does not block. It presents first, as a real wait would show the screen, then
// decodes the pushed bytes.
int readKey() {
    Terminal& t = terminal();
    if (!t.memory) {
        return backend::readKey(t.bytes);
    }
    present();
    keyWaiting();
    // The hook runs even when a key is ready, and after decoding: bytes it adds with pushInput
    // wait for the next keyWaiting or readKey, while codes from queueKeyCodes can be taken at
    // once.
    if (t.memoryKeyWait) {
        t.memoryKeyWait();
    }
    return takeKeyCode(t.bytes.keys);
}

int readStartupChar() {
    Terminal& t = terminal();
    if (!t.memory) {
        return backend::readStartupChar();
    }
    if (t.memoryInput.empty()) {
        return -1;
    }
    // Going through unsigned char gives 0 to 255, so no byte can be confused with the -1 for empty
    // input.
    const auto byte = static_cast<unsigned char>(t.memoryInput.front());
    t.memoryInput.erase(0, 1);
    return byte;
}

// Returns a copy and leaves the queue as it was, so saving takes no keys from the game. Bytes not
// yet decoded are not included.
std::vector<int> pendingKeyCodes() {
    const std::deque<int>& codes = terminal().bytes.keys.codes;
    return std::vector<int>(codes.begin(), codes.end());
}

// Added behind codes already queued, in the order given.
void queueKeyCodes(const std::vector<int>& codes) {
    std::deque<int>& queue = terminal().bytes.keys.codes;
    queue.insert(queue.end(), codes.begin(), codes.end());
}

// --- Time ---------------------------------------------------------------------

std::int64_t monotonicMillis() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed. Its zero point is arbitrary,
    // so only differences between readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A wait of 0 still reaches the backend: the page's must yield even then.
void sleepMillis(int milliseconds) { backend::sleepMillis(milliseconds > 0 ? milliseconds : 0); }

// --- Lifecycle ----------------------------------------------------------------

void requireTerminal() {
    if (!terminal().memory) {
        backend::requireTerminal();
    }
}

void startGameScreen() {
    Terminal& t = terminal();
    if (t.gameScreen) {
        return;
    }
    if (t.memory) {
        t.memoryOutput += kEnterGameScreen;
    } else {
        std::fflush(stdout);  // the start-up text reaches the ordinary screen first
        backend::start(t.bytes);
    }
    model().reset();
    t.bytes.forgetScreen();
    // Set last: until then present does nothing, and if backend::start throws, the game screen
    // does not count as active.
    t.gameScreen = true;
}

void stopGameScreen() {
    Terminal& t = terminal();
    if (!t.gameScreen) {
        return;
    }
    t.gameScreen = false;
    if (t.memory) {
        t.memoryOutput += kLeaveGameScreen;
    } else {
        backend::stop();
    }
}

void setColorMode(ColorMode mode) {
    Terminal& t = terminal();
    // Starts from the current options so that the unicode setting survives a change of colour
    // mode.
    EncoderOptions options = t.bytes.options;
    options.colorMode = mode;
    t.bytes.configure(options);
}

void setUnicode(bool unicode) {
    Terminal& t = terminal();
    EncoderOptions options = t.bytes.options;
    options.unicode = unicode;
    t.bytes.configure(options);
}

// --- Memory mode --------------------------------------------------------------

void useMemoryTerminal() {
    Terminal& t = terminal();
    // The real terminal must be left before the reset below, which clears gameScreen;
    // stopGameScreen would then return without doing anything.
    if (!t.memory && t.gameScreen) {
        backend::stop();
    }
    t = Terminal{};
    t.memory = true;
    // Default options, not those from the environment, so test output does not depend on where it
    // runs.
    t.bytes.configure(EncoderOptions{});
    model().reset();
}

// Only queues the raw bytes, so readStartupChar can still take them one at a time before
// keyWaiting or readKey decodes the rest.
void pushInput(std::string_view bytes) { terminal().memoryInput.append(bytes); }

void onMemoryKeyWait(std::function<void()> wait) { terminal().memoryKeyWait = std::move(wait); }

std::string takeOutput() {
    std::string out;
    // The swap leaves the buffer empty, so each call returns only what was written since the last
    // one.
    out.swap(terminal().memoryOutput);
    return out;
}

void setTerminalSize(int columns, int rows) {
    ByteTerminal& bytes = terminal().bytes;
    bytes.columns = columns;
    bytes.rows = rows;
    // Makes the next present redraw everything, or show the size message again, even if the size
    // is unchanged.
    bytes.forgetScreen();
}

}  // namespace platform

// A program run in a pseudo-terminal for end-to-end tests, its screen read through the emulator.
//
// The program runs as the foreground job of a small stand-in shell, as it
// would under a real one: Ctrl+Z can stop it, the shell then takes the
// terminal back until `fg`, it reports each stop, continue and exit, and the
// session ends like a shell's (its exit status or signal is the program's).
// Nothing here sleeps for a fixed time: every wait is for something to show,
// up to a deadline.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

namespace testing_support {

using Millis = std::chrono::milliseconds;

// Environment changes: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct PtyOptions {
    // The program and its arguments; a name without '/' is looked up in PATH
    // (so {"faketime", "-f", "@2026-01-02 03:04:05", STRATA_BINARY} works).
    std::vector<std::string> command;
    int columns = 80;
    int rows = 25;
    // The terminal answers 0 x 0 when asked its size, as serial consoles do;
    // the emulator is columns x rows all the same.
    bool sizeUnknown = false;
    // Applied over the test's own environment, after these defaults: an
    // xterm, a UTF-8 locale, no 24-bit colour.
    EnvironmentChanges environment;
    bool ignoreHangup = false;  // start with SIGHUP ignored, as nohup does
    // What else a launcher may leave behind: signals ignored or blocked at
    // start, the terminal's modes changed (as stty would), and O_NONBLOCK on
    // the terminal's open file, which the program shares with its parent.
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    std::function<void(termios&)> adjustModes;
    bool nonBlocking = false;
    // Libraries preloaded into the command (LD_PRELOAD), each making a call
    // behave as on a system we cannot run here. A sanitized program is told
    // to accept them ahead of its runtime.
    std::vector<std::string> preload;
    // Given, stands in for the emulator's answers to what the program asks
    // (a cursor position report): takes them, gives what the terminal sends.
    std::function<std::string(const std::string&)> answerQueries;
};

// How the program ended: an exit status or a signal.
struct ProgramEnd {
    bool signaled = false;
    int value = 0;  // exit status, or the signal number
};
std::string describe(const ProgramEnd& end);
ProgramEnd exitedWith(int status);
ProgramEnd killedBy(int signal);
bool operator==(const ProgramEnd& a, const ProgramEnd& b);

class PtySession {
public:
    explicit PtySession(PtyOptions options);
    ~PtySession();  // kills the program's job if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return programPid_; }

    // Typing: the bytes go to the program's terminal input.
    void write(std::string_view bytes);
    // New window size; the program gets SIGWINCH, the emulator resizes too.
    void resize(int columns, int rows);
    void sendSignal(int signal);
    // Brings the stopped job back as a shell's `fg` does: the terminal is the
    // job's again, then the job is continued. (On a stop the shell takes the
    // terminal back at once, as a real one does.)
    void foreground();
    // Holds the terminal's output as Ctrl+S does with flow control on: the
    // program's writes wait, in the kernel, until it is released.
    void holdOutput(bool held);
    // How many typed bytes the program has not read yet (-1: cannot tell).
    int unreadInput() const;
    // Until the program has read everything typed, and every process of its
    // job sleeps in a call or is stopped: with the output held, a program
    // then waits in the write of what it made of the input or of a signal.
    bool waitUntilBlocked(Millis timeout = Millis(10000));
    // To every process of the job, as a shell's `kill %1` does: reaches a
    // program that a wrapper (faketime) started as its child, too. SIGCONT
    // is a shell's `bg`.
    void signalJob(int signal);
    // The scheduler's state letter ('S', 'T'...) of every process of the job.
    std::vector<char> jobStates() const;
    // The flags of the terminal's open file the program reads from (O_NONBLOCK...).
    std::optional<int> terminalFileFlags() const;
    // Sets the terminal's modes, as a shell or stty does while the job is stopped.
    void setModes(const termios& modes);

    // Reads output (and the shell's reports) until `done` holds or the deadline passes.
    // `done` is looked at whenever something arrives; given `recheck`, also
    // that often, for a change that shows no output (the terminal's modes).
    bool waitFor(const std::function<bool()>& done, Millis timeout = Millis(10000),
                 std::optional<Millis> recheck = std::nullopt);
    bool waitForOutput(std::string_view bytes, Millis timeout = Millis(10000));
    // Until the job is reported stopped; what it wrote before the stop has
    // been read by then.
    bool waitForStop(Millis timeout = Millis(10000));
    // The program's end, once it came; reads all its output first.
    std::optional<ProgramEnd> waitForEnd(Millis timeout = Millis(10000));

    // Every byte the program wrote so far, and what the emulator shows for them.
    const std::string& output() const { return output_; }
    const VtermScreen& screen() const { return screen_; }
    // Where the terminal stands now, and where it stood before the program ran.
    termios modes() const;
    const termios& modesAtStart() const { return modesAtStart_; }
    // Closes the terminal as a closed window does: the program sees a hang-up.
    void hangUp();

private:
    void pump(int timeoutMillis);
    void readOutput();
    void readReports();

    VtermScreen screen_;
    std::function<std::string(const std::string&)> answerQueries_;
    std::string slavePath_;
    int master_ = -1;
    int reports_ = -1;
    pid_t shellPid_ = -1;
    pid_t programPid_ = -1;
    bool outputEnded_ = false;  // the terminal reported that nobody holds it any more
    bool stopped_ = false;
    std::optional<ProgramEnd> end_;
    bool shellReaped_ = false;
    std::string output_;
    termios modesAtStart_{};
};

// The processor time (user and system) a process has used so far, in seconds.
std::optional<double> processorSeconds(pid_t process);

// Compares the terminal modes that matter (flags and control characters).
bool sameModes(const termios& a, const termios& b);
std::string describeModes(const termios& modes);

// Once the program ended: the terminal's modes as before (or as `modes`
// says), the main screen back and the cursor shown.
::testing::AssertionResult terminalRestored(const PtySession& session);
::testing::AssertionResult terminalRestored(const PtySession& session, const termios& modes);

// The program run with standard input from /dev/null and its output captured
// through pipes: no terminal anywhere.
struct CapturedRun {
    ProgramEnd end;
    std::string standardOutput;
    std::string standardError;
};
CapturedRun runWithoutTerminal(const std::vector<std::string>& command, Millis timeout = Millis(10000));

}  // namespace testing_support

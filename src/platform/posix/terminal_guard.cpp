// Leaving the terminal as it was found, whatever ends the process: exit, signals, crashes, Ctrl+Z.
//
// Everything a signal handler touches is prepared before the handlers exist:
// the saved modes, the restore string, the wake-up pipe, the terminal's own
// descriptor and the frames' descriptor. The handlers only write,
// select, clock_gettime, tcsetattr, dup2, fcntl, sigaction, sigprocmask and
// raise, all async-signal-safe, and use lock-free atomics for their flags.
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/posix/terminal_guard.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "signal handlers need lock-free flags");

termios savedModes{};
bool guardInstalled = false;
bool descriptorsOpened = false;
// True while the terminal is in the game's modes: whoever exchanges it to
// false restores, so the restore runs once however many signals race.
std::atomic<bool> modesChanged{false};
// True while the start-up line is read in modes of ours (see enterLineModes).
std::atomic<bool> lineModesSet{false};
std::atomic<bool> resized{false};
std::atomic<bool> resumed{false};
std::atomic<unsigned> continues{0};  // SIGCONTs handled so far
int wakePipe[2] = {-1, -1};
// The terminal of standard output, opened afresh so that it is non-blocking
// for the game alone: no write to it waits without limit, and the flag is not
// shared with the shell. Where it cannot be opened, standard output itself,
// whose writes wait as long as the terminal does.
int terminalOutput = STDOUT_FILENO;
// Frames are written here: the terminal, until a stop points it at the wake
// pipe's reading end, where every write fails at once.
int frameOutput = STDOUT_FILENO;
std::atomic<bool> dropping{false};  // set before frameOutput leaves the terminal
// SIGTSTP ignored from the start: whoever started the game wants no
// suspending, and Ctrl+Z does nothing.
bool suspendIsIgnored = false;

// Crash handlers run here, so a stack overflow can still restore the terminal.
constexpr std::size_t kAlternateStackBytes = std::size_t{64} * 1024;
alignas(16) char alternateStack[kAlternateStackBytes];

// Every signal whose default action ends the process, faults aside, and the
// real-time ones below: each restores the terminal first, then ends the game
// by its own default action.
constexpr int kTerminationSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef __linux__
    SIGIO, SIGPWR,  // elsewhere ignored by default, or absent
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// Faults (a null dereference compiled to ud2, a seccomp filter's SIGSYS),
// handled on the alternate stack and even when ignored at start: a fault ends
// the process whatever its disposition.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

template <typename Action>
void forEachTerminationSignal(Action action) {
    for (const int signal : kTerminationSignals) {
        action(signal);
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        action(signal);
    }
#endif
}

void wake() {
    const char byte = 0;
    const ssize_t ignored = write(wakePipe[1], &byte, 1);  // a full pipe already wakes the reader
    static_cast<void>(ignored);
}

// The signals with handlers of ours, crash signals aside.
void addGuardedSignals(sigset_t& set) {
    forEachTerminationSignal([&set](int signal) { sigaddset(&set, signal); });
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
}

// Blocks the guarded signals, and `also` where it is not 0, while a change
// the restore must never find half made is under way; returns the mask to
// set back once it is made.
sigset_t holdGuardedSignals(int also = 0) {
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    addGuardedSignals(held);
    if (also != 0) {
        sigaddset(&held, also);
    }
    sigprocmask(SIG_BLOCK, &held, &previous);
    return previous;
}

sigset_t only(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

void setDisposition(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No other guarded signal interrupts a handler; crash signals stay deliverable.
    addGuardedSignals(action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

bool ignoredAtStart(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// Not ignored (nohup), and not taken by code that ran before the game (a
// profiler's SIGPROF): only exec can hand the game anything else.
bool defaultAtStart(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

std::int64_t elapsedMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Modes first: tcsetattr does not wait for output, so the player has the
// terminal's own modes back even when it never reads again. Then the bytes
// that leave the game screen, as long as the terminal is taking them.
void restoreWithin(int patienceMillis) {
    // Our signals wait until the restore is complete: a handler that found it
    // under way would end the process half-restored, the terminal raw. In a
    // handler they are blocked already. SIGTTOU too: once the shell has taken
    // the terminal back, tcsetattr from the background would stop the game in
    // the middle of the restore instead of finishing it.
    const sigset_t previous = holdGuardedSignals(SIGTTOU);
    if (lineModesSet.exchange(false)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    }
    if (modesChanged.load()) {
        // The player's modes first, since tcsetattr waits for no output; but
        // the output flags only once the leave is written: OLCUC, OCRNL and
        // their kind would garble its escape sequences. The kernel processes
        // output as it is written, so the bytes already queued keep their form.
        termios unprocessed = savedModes;
        unprocessed.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(STDIN_FILENO, TCSANOW, &unprocessed);
        writeAll(terminalOutput, kLeaveGameScreen, patienceMillis);
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
        modesChanged.store(false);  // only now: a crash in between still restores
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Restore, then die of the same signal with its default action, so the
// parent sees what ended the game (and a crash still dumps core).
void onFatalSignal(int signal) {
    const int savedErrno = errno;
    restoreTerminal();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered once the handler returns and the signal is unblocked
    errno = savedErrno;
}

// What is left of a frame that a stop cut short, and a frame begun before the
// main path sees the resume, would land on the player's own screen after the
// restore. They are dropped instead, until the game screen is entered again;
// the frame after that is a full redraw. The descriptor is swapped rather than
// a flag checked before each write: a stop between the check and the write
// would let the frame through. No /dev/null: a bare chroot has none.
void dropFrames() {
    if (frameOutput != STDOUT_FILENO) {
        dropping.store(true);
        dup2(wakePipe[0], frameOutput);
        fcntl(frameOutput, F_SETFD, FD_CLOEXEC);
    }
}

// A SIGTSTP from outside (kill, or Ctrl+Z while the shell's modes are in
// place): restore, stop as the default action would, and once continued ask
// the main path to enter the game screen again. In an orphaned process group
// the stop is discarded by the kernel, and the game simply goes on.
void onStop(int) {
    const int savedErrno = errno;
    const unsigned continuesBefore = continues.load();
    dropFrames();
    restoreWithin(kTerminalGoneMillis);
    // Under a parent that stops at once (make), the shell has the terminal
    // back while this runs, and `fg` may continue the job at any moment. A
    // stop sent after that continue would throw it away (a stop signal
    // discards a pending continue) and leave the game stopped for good, and
    // no check made before sending it can close that gap. So the stop is
    // sent while blocked, and only then is it checked whether a continue came
    // since this handler began: one that comes later cancels the pending stop
    // itself, one that came earlier was counted, with its handler let run
    // from here on.
    const sigset_t continueOnly = only(SIGCONT);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &continueOnly, &previous);
    setDisposition(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);  // pending: SIGTSTP stays blocked while its handler runs
    if (continues.load() != continuesBefore) {
        setDisposition(SIGTSTP, SIG_IGN, 0);  // already continued: the pending stop is dropped
    } else {
        const sigset_t stopOnly = only(SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);  // the process stops here until SIGCONT
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    setDisposition(SIGTSTP, onStop, SA_RESTART);
    resumed.store(true);
    wake();
    errno = savedErrno;
}

void onContinue(int) {
    const int savedErrno = errno;
    continues.fetch_add(1);
    resumed.store(true);
    wake();
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    resized.store(true);
    wake();
    errno = savedErrno;
}

void restoreAtExit() { restoreTerminal(); }

// A launcher's thread can leave signals blocked, and a blocked signal never
// reaches its handler: a resize would go unseen, a Ctrl+C do nothing.
void unblockHandledSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN) {
            sigaddset(&handled, signal);
        }
    }
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

// Stops the whole process group with `signal`'s default action, whatever
// the game's own disposition of it, and returns once continued. A continue
// that comes after the stop was sent cancels it if it is still pending, so
// none is lost. Held until the default action is in place, so the one stop
// is the default one.
void stopProcessGroup(int signal) {
    const sigset_t stopOnly = only(signal);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopOnly, &previous);
    struct sigaction own {};
    sigaction(signal, nullptr, &own);
    setDisposition(signal, SIG_DFL, 0);
    kill(0, signal);
    sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);  // the game stops here until continued
    sigaction(signal, &own, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The terminal belongs to another process group: the shell took it back
// while the game ran on (only its parent was stopped, or `bg`).
bool inBackground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground > 0 && foreground != getpgrp();
}

void makeNonBlockingAndPrivate(int descriptor) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

}  // namespace

bool writeAll(int descriptor, std::string_view bytes, int patienceMillis) {
    std::size_t done = 0;
    std::int64_t giveUpAt = elapsedMillis() + patienceMillis;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            giveUpAt = elapsedMillis() + patienceMillis;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        const std::int64_t left = giveUpAt - elapsedMillis();
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || descriptor >= FD_SETSIZE || left <= 0) {
            return false;  // the terminal is gone, or as good as gone
        }
        // select, not poll: poll cannot watch a terminal on macOS.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(descriptor, &writable);
        timeval limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000) * 1000};
        select(descriptor + 1, nullptr, &writable, nullptr, &limit);
    }
    return true;
}

bool openGuardDescriptors() {
    if (!descriptorsOpened) {
        descriptorsOpened = true;
        if (pipe(wakePipe) == 0) {
            makeNonBlockingAndPrivate(wakePipe[0]);
            makeNonBlockingAndPrivate(wakePipe[1]);
        }
        const char* terminalName = ttyname(STDOUT_FILENO);
        const int privateOutput =
            terminalName != nullptr ? open(terminalName, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (privateOutput >= 0) {
            terminalOutput = privateOutput;
        }
        const int frames = fcntl(terminalOutput, F_DUPFD_CLOEXEC, 3);
        if (wakePipe[0] >= 0 && frames >= 0) {
            frameOutput = frames;
        }
    }
    // select watches each of them, and sees no descriptor of FD_SETSIZE or more.
    return wakePipe[0] >= 0 && wakePipe[0] < FD_SETSIZE && terminalOutput < FD_SETSIZE && frameOutput < FD_SETSIZE;
}

void installTerminalGuard() {
    if (guardInstalled) {
        return;
    }
    guardInstalled = true;
    tcgetattr(STDIN_FILENO, &savedModes);
    openGuardDescriptors();
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    std::atexit(restoreAtExit);
    forEachTerminationSignal([](int signal) {
        if (defaultAtStart(signal)) {
            setDisposition(signal, onFatalSignal, 0);
        }
    });
    for (const int signal : kCrashSignals) {
        setDisposition(signal, onFatalSignal, SA_ONSTACK);
    }
    suspendIsIgnored = ignoredAtStart(SIGTSTP);
    if (!suspendIsIgnored) {
        setDisposition(SIGTSTP, onStop, SA_RESTART);
    }
    setDisposition(SIGCONT, onContinue, SA_RESTART);
    setDisposition(SIGWINCH, onResize, SA_RESTART);
    unblockHandledSignals();
}

void enterGameModes() {
    const bool fresh = !modesChanged.load();
    if (fresh) {
        // From the background the kernel stops the game here until it is the
        // terminal's again (tcdrain, like tcsetattr, is a change a background
        // job may not make), so the modes read next are the foreground's.
        tcdrain(STDIN_FILENO);
    }
    // Held as in restoreTerminal: a Ctrl+Z or Ctrl+C between the change of
    // modes and the switch of screens would leave the shell in the game's modes.
    const sigset_t previous = holdGuardedSignals();
    // A continue noted so far (the one that ended a stop in tcdrain) is
    // answered by this entry; another would only redraw once more.
    resumed.store(false);
    // Read again now that nothing can restore meanwhile: a stop may have
    // left the game screen since the first look.
    const bool entering = !modesChanged.load();
    // From the start-up line's modes the player's are the ones saved then.
    const bool fromLine = lineModesSet.exchange(false);
    if (entering && !fromLine) {
        // The modes as they are now: the shell may have changed its own while
        // the game was stopped, and gets those back at the next stop or the end.
        tcgetattr(STDIN_FILENO, &savedModes);
    }
    modesChanged.store(true);  // before the change, so a signal right after it restores
    if (frameOutput != STDOUT_FILENO) {
        dup2(terminalOutput, frameOutput);
        fcntl(frameOutput, F_SETFD, FD_CLOEXEC);
        dropping.store(false);
    }
    termios raw = savedModes;
    // No line editing, no echo, no flow control (Ctrl+S and Ctrl+Q are keys),
    // CR stays CR. Output goes out as written: the frames move with CR and
    // LF, which OCRNL, ONLRET and the like would turn into other moves. The
    // suspend characters are read as keys: the game restores the terminal
    // before it stops, so the shell never sees the game's modes or screen.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
#ifdef IUCLC
    // Upper case read as lower would turn the arrows' sequences and H, K, M
    // and P into other keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // Ctrl+C and Ctrl+\ end the game as the screen says, even where the
    // player's own modes had them off (stty -isig, a terminal left raw by a
    // program that crashed) or undefined: without them there is no way out.
    constexpr cc_t kInterruptKey = 0x03;  // Ctrl+C
    constexpr cc_t kQuitKey = 0x1c;       // Ctrl+backslash
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = kInterruptKey;
    raw.c_cc[VQUIT] = kQuitKey;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;  // macOS and the BSDs: Ctrl+Y, a delayed suspend
#endif
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    writeAll(terminalOutput, entering ? kEnterGameScreen : kGameScreenModes, kTerminalGoneMillis);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void enterLineModes() {
    installTerminalGuard();
    if (lineModesSet.load()) {
        return;
    }
    // As in enterGameModes: from the background this waits to be the
    // terminal's, and the modes read are the foreground's, changed or not by
    // the shell during a stop.
    tcdrain(STDIN_FILENO);
    const sigset_t previous = holdGuardedSignals();
    tcgetattr(STDIN_FILENO, &savedModes);
    termios line = savedModes;
    // Enter must end the line whatever the player's modes make of CR: ignored
    // (igncr), or not turned into the line's end (-icrnl, inlcr); and the
    // line is not folded to lower case (iuclc, xcase). The rest, echo and
    // the signal keys among it, stays the player's.
    line.c_iflag &= ~static_cast<tcflag_t>(IGNCR | INLCR);
    line.c_iflag |= ICRNL;
#ifdef IUCLC
    line.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
#ifdef XCASE
    line.c_lflag &= ~static_cast<tcflag_t>(XCASE);
#endif
    if (line.c_iflag != savedModes.c_iflag || line.c_lflag != savedModes.c_lflag) {
        lineModesSet.store(true);  // before the change, so a signal right after it restores
        tcsetattr(STDIN_FILENO, TCSANOW, &line);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void leaveLineModes() {
    const sigset_t previous = holdGuardedSignals();
    if (lineModesSet.exchange(false)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int suspendCharacter() {
    const cc_t suspend = savedModes.c_cc[VSUSP];
    const bool signals = (savedModes.c_lflag & ISIG) != 0;
    return signals && suspend != _POSIX_VDISABLE ? suspend : -1;
}

void suspendJob() {
    if (suspendIsIgnored) {
        return;
    }
    restoreWithin(kTerminalGoneMillis);
    // The whole job stops, parent included (make, a shell script), as the
    // terminal's own Ctrl+Z would stop it: only now, with the terminal back.
    stopProcessGroup(SIGTSTP);
    // Continued, or never stopped (an orphaned job's stop is discarded):
    // either way the game screen comes back.
    resumed.store(true);
}

bool waitForForeground() {
    if (!inBackground()) {
        return false;
    }
    restoreTerminal();
    // Stopped as the terminal stops a background job that writes to it, with
    // SIGTTOU even where it was ignored at start: that would let the game
    // draw over the shell. `bg` continues it into the background again,
    // where it stops again. An orphaned job's stop is discarded; it waits a
    // frame's time between looks instead of spinning.
    while (inBackground()) {
        stopProcessGroup(SIGTTOU);
        if (inBackground()) {
            timespec frame{0, 50L * 1000 * 1000};  // a frame
            nanosleep(&frame, nullptr);
        }
    }
    resumed.store(true);
    return true;
}

// On the way out the game waits for nobody: a terminal that does not take the
// few bytes of the leave within a second will not take them at all.
void restoreTerminal() { restoreWithin(kLeaveOnEndMillis); }

int frameDescriptor() { return frameOutput; }

bool framesDropped() { return dropping.load(); }

int wakeDescriptor() { return wakePipe[0]; }

void drainWakeups() {
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool takeResized() { return resized.exchange(false); }
bool takeResumed() { return resumed.exchange(false); }

}  // namespace platform

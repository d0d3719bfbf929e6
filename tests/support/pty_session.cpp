// The pseudo-terminal harness: a stand-in shell, its one foreground job, and the emulator reading its output.
#include "support/pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

namespace {

// What the stand-in shell reports about its job, one record per change.
enum class ReportKind : int { Started, Stopped, Continued, Exited, Signaled };
struct Report {
    ReportKind kind;
    int value;  // Started: the program's pid; Stopped, Signaled: the signal; Exited: the status
};

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void setCloseOnExec(int descriptor) { fcntl(descriptor, F_SETFD, FD_CLOEXEC); }
void setNonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

std::string resolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        const std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return name;
}

// The strings behind an argv or envp array, and the array itself.
struct CStrings {
    std::vector<std::string> strings;
    std::vector<char*> pointers;

    void finish() {
        pointers.clear();
        for (std::string& text : strings) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
    }
};

CStrings buildEnvironment(const EnvironmentChanges& changes) {
    EnvironmentChanges all = {{"TERM", "xterm-256color"},
                              {"LANG", "C.UTF-8"},
                              {"LC_ALL", std::nullopt},
                              {"LC_CTYPE", std::nullopt},
                              {"COLORTERM", std::nullopt}};
    all.insert(all.end(), changes.begin(), changes.end());
    CStrings environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.strings.emplace_back(*entry);
    }
    for (const auto& [name, value] : all) {
        const std::string prefix = name + "=";
        auto& strings = environment.strings;
        strings.erase(std::remove_if(strings.begin(), strings.end(),
                                     [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }),
                      strings.end());
        if (value) {
            strings.push_back(prefix + *value);
        }
    }
    environment.finish();
    return environment;
}

CStrings buildArguments(const std::vector<std::string>& command) {
    CStrings arguments;
    arguments.strings = command;
    arguments.finish();
    return arguments;
}

void report(int descriptor, ReportKind kind, int value) {
    const Report record{kind, value};
    const ssize_t written = ::write(descriptor, &record, sizeof record);  // below PIPE_BUF: all or nothing
    static_cast<void>(written);
}

void resetSignals(bool ignoreHangup, const std::vector<int>& ignored = {}, const std::vector<int>& blocked = {}) {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::signal(signal, SIG_DFL);
        }
    }
    if (ignoreHangup) {
        ::signal(SIGHUP, SIG_IGN);
    }
    for (const int signal : ignored) {
        ::signal(signal, SIG_IGN);
    }
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal : blocked) {
        sigaddset(&mask, signal);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// The stand-in shell's job and whether it is stopped, for its SIGHUP handler.
volatile pid_t shellJob = 0;
volatile sig_atomic_t shellJobStopped = 0;
// The test asked, with SIGUSR1, for the job to be brought back as `fg` does.
volatile sig_atomic_t foregroundAsked = 0;

void askForeground(int) { foregroundAsked = 1; }
void noteChild(int) {}  // only wakes the shell's sigsuspend

// A shell whose terminal hangs up passes the hang-up on to its jobs, and wakes
// a stopped one so it can act on it. A running job gets no SIGCONT: one that
// lands while the job is exiting cancels the stop LeakSanitizer's exit-time
// scan waits for, and the sanitized game would spin forever.
void forwardHangUp(int) {
    kill(-shellJob, SIGHUP);
    if (shellJobStopped != 0) {
        kill(-shellJob, SIGCONT);
    }
}

// The forked stand-in shell: owns the session and the terminal, runs the
// program as its foreground job, reports on it, and ends as the program did.
[[noreturn]] void runShell(const std::string& slavePath, int master, int reportsRead, int reportsWrite,
                           const std::string& program, char* const* argv, char* const* envp,
                           const PtyOptions& options) {
    close(master);
    close(reportsRead);
    setsid();
    const int slave = open(slavePath.c_str(), O_RDWR);  // the session's controlling terminal now
    if (slave < 0) {
        _exit(127);
    }
    ioctl(slave, TIOCSCTTY, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // crash tests kill with SIGSEGV and SIGQUIT
    for (const int signal : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) {
        ::signal(signal, SIG_IGN);
    }
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(slave, getpid());  // the foreground job, before it runs a line
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (slave > STDERR_FILENO) {
            close(slave);
        }
        close(reportsWrite);
        if (options.nonBlocking) {
            setNonBlocking(STDIN_FILENO);
        }
        resetSignals(options.ignoreHangup, options.ignoredSignals, options.blockedSignals);
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    setpgid(job, job);
    shellJob = job;
    ::signal(SIGHUP, forwardHangUp);
    // Between looks at the job the shell sleeps in sigsuspend, so neither a
    // change of the job nor the test's request can slip past it.
    sigset_t awaited;
    sigset_t waiting;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGCHLD);
    sigaddset(&awaited, SIGUSR1);
    sigprocmask(SIG_BLOCK, &awaited, &waiting);
    sigdelset(&waiting, SIGCHLD);
    sigdelset(&waiting, SIGUSR1);
    ::signal(SIGCHLD, noteChild);
    ::signal(SIGUSR1, askForeground);
    report(reportsWrite, ReportKind::Started, job);
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (changed < 0 && errno != EINTR) {
            _exit(127);
        }
        if (changed <= 0) {
            if (foregroundAsked != 0) {
                foregroundAsked = 0;
                tcsetpgrp(slave, job);
                kill(-job, SIGCONT);
                continue;
            }
            sigsuspend(&waiting);
            continue;
        }
        if (WIFSTOPPED(status)) {
            // As a real shell does: the terminal is the shell's again at once,
            // whatever the job's other processes are still doing.
            tcsetpgrp(slave, getpgrp());
            shellJobStopped = 1;
            report(reportsWrite, ReportKind::Stopped, WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            shellJobStopped = 0;
            report(reportsWrite, ReportKind::Continued, 0);
        } else if (WIFEXITED(status)) {
            report(reportsWrite, ReportKind::Exited, WEXITSTATUS(status));
            _exit(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            report(reportsWrite, ReportKind::Signaled, signal);
            resetSignals(false);
            kill(getpid(), signal);
            _exit(128 + signal);
        }
    }
}

// The fields of /proc/PID/stat after the command name, which is in
// parentheses and may hold anything; empty when the process is gone.
std::string statFields(const std::string& process) {
    const std::string path = "/proc/" + process + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {};
    }
    char stat[1024] = {};
    const std::size_t length = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    const char* nameEnd = length > 0 ? std::strrchr(stat, ')') : nullptr;
    return nameEnd == nullptr ? std::string() : std::string(nameEnd + 1);
}

// The scheduler's state letter of every process in the process group.
std::vector<char> groupStates(pid_t group) {
    std::vector<char> states;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return states;
    }
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        // State, parent, group.
        const std::string fields = statFields(entry->d_name);
        char state = 0;
        long parent = 0;
        long processGroup = 0;
        if (std::sscanf(fields.c_str(), " %c %ld %ld", &state, &parent, &processGroup) == 3 &&
            processGroup == group) {
            states.push_back(state);
        }
    }
    closedir(processes);
    return states;
}

ProgramEnd fromWaitStatus(int status) {
    if (WIFSIGNALED(status)) {
        return killedBy(WTERMSIG(status));
    }
    return exitedWith(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

std::string describe(const ProgramEnd& end) {
    char text[64];
    if (end.signaled) {
        std::snprintf(text, sizeof text, "killed by signal %d (%s)", end.value, strsignal(end.value));
    } else {
        std::snprintf(text, sizeof text, "exited with status %d", end.value);
    }
    return text;
}

ProgramEnd exitedWith(int status) { return ProgramEnd{false, status}; }
ProgramEnd killedBy(int signal) { return ProgramEnd{true, signal}; }
bool operator==(const ProgramEnd& a, const ProgramEnd& b) { return a.signaled == b.signaled && a.value == b.value; }

PtySession::PtySession(PtyOptions options)
    : screen_(options.columns, options.rows), answerQueries_(std::move(options.answerQueries)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::perror("pty");
        std::abort();
    }
    slavePath_ = ptsname(master_);
    winsize size{};
    if (!options.sizeUnknown) {
        size.ws_col = static_cast<unsigned short>(options.columns);
        size.ws_row = static_cast<unsigned short>(options.rows);
    }
    ioctl(master_, TIOCSWINSZ, &size);
    if (options.adjustModes) {
        termios adjusted{};
        tcgetattr(master_, &adjusted);
        options.adjustModes(adjusted);
        tcsetattr(master_, TCSANOW, &adjusted);  // a pty master sets its slave's modes
    }
    tcgetattr(master_, &modesAtStart_);  // a pty master reads its slave's modes
    setCloseOnExec(master_);
    setNonBlocking(master_);

    int reports[2];
    if (pipe(reports) != 0) {
        std::perror("pipe");
        std::abort();
    }
    setCloseOnExec(reports[0]);
    setCloseOnExec(reports[1]);

    const std::string program = resolveProgram(options.command.at(0));
    CStrings arguments = buildArguments(options.command);
    EnvironmentChanges changes;
    if (!options.preload.empty()) {
        std::string libraries;
        for (const std::string& library : options.preload) {
            libraries += (libraries.empty() ? "" : ":") + library;
        }
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        changes.emplace_back("LD_PRELOAD", libraries);
        changes.emplace_back("ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") +
                                                 (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") +
                                                 "verify_asan_link_order=0");
    }
    changes.insert(changes.end(), options.environment.begin(), options.environment.end());
    CStrings environment = buildEnvironment(changes);
    shellPid_ = fork();
    if (shellPid_ == 0) {
        runShell(slavePath_, master_, reports[0], reports[1], program, arguments.pointers.data(),
                 environment.pointers.data(), options);
    }
    close(reports[1]);
    reports_ = reports[0];
    setNonBlocking(reports_);
    waitFor([this] { return programPid_ > 0 || end_.has_value(); });
}

PtySession::~PtySession() {
    if (!end_ && programPid_ > 0) {
        kill(-programPid_, SIGKILL);  // the job leads its own process group
    }
    if (!shellReaped_ && shellPid_ > 0) {
        int status = 0;
        waitpid(shellPid_, &status, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    if (reports_ >= 0) {
        close(reports_);
    }
}

void PtySession::write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t written = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            pump(10);  // the program is not reading yet; keep its output flowing meanwhile
        } else {
            return;
        }
    }
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground job
    screen_.resize(columns, rows);
}

void PtySession::sendSignal(int signal) { kill(programPid_, signal); }

void PtySession::foreground() {
    // The shell's report of the continue may come late, or not at all when
    // the job stops again first: a stop seen from here on is a new one.
    stopped_ = false;
    kill(shellPid_, SIGUSR1);
}

void PtySession::holdOutput(bool held) {
    // Flow control as Ctrl+S and Ctrl+Q work it: the program's raw modes have
    // it off, so it is switched on for the hold. Setting its modes back, the
    // program releases it too.
    termios now = modes();
    if (held) {
        now.c_iflag |= IXON;
        now.c_iflag &= ~static_cast<tcflag_t>(IXANY);
        tcsetattr(master_, TCSANOW, &now);  // a pty master sets its slave's modes
    }
    write(std::string(1, static_cast<char>(held ? now.c_cc[VSTOP] : now.c_cc[VSTART])));
    if (!held) {
        return;
    }
    // The terminal takes in what was typed on its own time: the hold is on
    // once a write to it would wait.
    const bool on = waitFor(
        [this] {
            const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (slave < 0) {
                return false;
            }
            pollfd out{slave, POLLOUT, 0};
            const int ready = poll(&out, 1, 0);
            close(slave);
            return ready == 0;
        },
        Millis(10000), Millis(1));
    if (!on) {
        ADD_FAILURE() << "the terminal's output was not held";
    }
}

int PtySession::unreadInput() const {
    const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        return -1;
    }
    int unread = -1;
    ioctl(slave, FIONREAD, &unread);
    close(slave);
    return unread;
}

bool PtySession::waitUntilBlocked(Millis timeout) {
    const auto blocked = [this] {
        if (unreadInput() != 0) {
            return false;
        }
        // A signalled process runs until it blocks again, so once every
        // process of the job sleeps or is stopped, each has acted on what it
        // was sent.
        const std::vector<char> states = groupStates(programPid_);
        return std::count(states.begin(), states.end(), 'S') > 0 &&
               std::all_of(states.begin(), states.end(), [](char state) { return state == 'S' || state == 'T'; });
    };
    return waitFor(blocked, timeout, Millis(1));
}

void PtySession::signalJob(int signal) { kill(-programPid_, signal); }

std::vector<char> PtySession::jobStates() const { return groupStates(programPid_); }

std::optional<int> PtySession::terminalFileFlags() const {
    const std::string path = "/proc/" + std::to_string(programPid_) + "/fdinfo/0";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return std::nullopt;
    }
    unsigned flags = 0;
    const bool found = std::fscanf(file, "pos: %*d flags: %o", &flags) == 1;
    std::fclose(file);
    return found ? std::optional<int>(static_cast<int>(flags)) : std::nullopt;
}

void PtySession::setModes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

void PtySession::readOutput() {
    char buffer[8192];
    for (;;) {
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            output_.append(bytes);
            screen_.feed(bytes);
            std::string replies = screen_.takeReplies();
            if (answerQueries_ && !replies.empty()) {
                replies = answerQueries_(replies);
            }
            if (!replies.empty()) {
                write(replies);
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        outputEnded_ = true;  // EIO: every holder of the terminal closed it, and all output was read
        return;
    }
}

void PtySession::readReports() {
    Report record{};
    for (;;) {
        const ssize_t count = read(reports_, &record, sizeof record);
        if (count == static_cast<ssize_t>(sizeof record)) {
            switch (record.kind) {
                case ReportKind::Started:
                    programPid_ = record.value;
                    break;
                case ReportKind::Stopped:
                    // A read takes in everything written to the terminal so
                    // far: what came before the stop counts before it.
                    if (!outputEnded_ && master_ >= 0) {
                        readOutput();
                    }
                    stopped_ = true;
                    break;
                case ReportKind::Continued:
                    stopped_ = false;
                    break;
                case ReportKind::Exited:
                    end_ = exitedWith(record.value);
                    break;
                case ReportKind::Signaled:
                    end_ = killedBy(record.value);
                    break;
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        close(reports_);  // the shell is gone
        reports_ = -1;
        return;
    }
}

void PtySession::pump(int timeoutMillis) {
    const int output = outputEnded_ ? -1 : master_;
    pollfd watched[2] = {{output, POLLIN, 0}, {reports_, POLLIN, 0}};
    if (output < 0 && reports_ < 0) {
        return;
    }
    if (poll(watched, 2, timeoutMillis) <= 0) {
        return;
    }
    if (watched[0].revents != 0) {
        readOutput();
    }
    if (watched[1].revents != 0) {
        readReports();
    }
}

bool PtySession::waitFor(const std::function<bool()>& done, Millis timeout, std::optional<Millis> recheck) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
        const int left = millisLeft(deadline);
        const bool silent = (outputEnded_ || master_ < 0) && reports_ < 0;
        if (left == 0 || (silent && !recheck)) {
            return done();
        }
        const int slice = recheck ? static_cast<int>(std::clamp<Millis::rep>(recheck->count(), 1, left)) : left;
        if (silent) {
            poll(nullptr, 0, slice);  // nothing left to read: only the time passes
        } else {
            pump(slice);
        }
    }
    return true;
}

bool PtySession::waitForOutput(std::string_view bytes, Millis timeout) {
    return waitFor([&] { return output_.find(bytes) != std::string::npos; }, timeout);
}

bool PtySession::waitForStop(Millis timeout) {
    return waitFor([this] { return stopped_; }, timeout);
}

std::optional<ProgramEnd> PtySession::waitForEnd(Millis timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!waitFor([this] { return end_.has_value(); }, timeout)) {
        return std::nullopt;
    }
    if (!shellReaped_) {
        int status = 0;
        waitpid(shellPid_, &status, 0);  // the shell ends right after its report
        shellReaped_ = true;
        if (!(fromWaitStatus(status) == *end_)) {
            std::fprintf(stderr, "stand-in shell %s, program %s\n", describe(fromWaitStatus(status)).c_str(),
                         describe(*end_).c_str());
        }
    }
    // With the shell gone nobody holds the terminal: read to its end.
    waitFor([this] { return outputEnded_ || master_ < 0; }, Millis(millisLeft(deadline)));
    return end_;
}

termios PtySession::modes() const {
    termios now{};
    if (master_ >= 0) {
        tcgetattr(master_, &now);
    }
    return now;
}

void PtySession::hangUp() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

std::optional<double> processorSeconds(pid_t process) {
    // Fields 3 to 13, then user and system time in clock ticks.
    const std::string fields = statFields(std::to_string(process));
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (std::sscanf(fields.c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) {
        return std::nullopt;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeModes(const termios& modes) {
    char text[128];
    std::snprintf(text, sizeof text, "iflag %#x oflag %#x cflag %#x lflag %#x VMIN %d VTIME %d",
                  static_cast<unsigned>(modes.c_iflag), static_cast<unsigned>(modes.c_oflag),
                  static_cast<unsigned>(modes.c_cflag), static_cast<unsigned>(modes.c_lflag), modes.c_cc[VMIN],
                  modes.c_cc[VTIME]);
    return text;
}

CapturedRun runWithoutTerminal(const std::vector<std::string>& command, Millis timeout) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        std::perror("pipe");
        std::abort();
    }
    const std::string program = resolveProgram(command.at(0));
    CStrings arguments = buildArguments(command);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal either
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int descriptor : {nothing, out[0], out[1], err[0], err[1]}) {
            close(descriptor);
        }
        resetSignals(false);
        execv(program.c_str(), arguments.pointers.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    CapturedRun run;
    const Clock::time_point deadline = Clock::now() + timeout;
    pollfd watched[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.standardOutput, &run.standardError};
    while ((watched[0].fd >= 0 || watched[1].fd >= 0) && millisLeft(deadline) > 0) {
        if (poll(watched, 2, millisLeft(deadline)) <= 0) {
            continue;
        }
        for (int stream = 0; stream < 2; ++stream) {
            if (watched[stream].fd < 0 || watched[stream].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = read(watched[stream].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[stream]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(watched[stream].fd);
                watched[stream].fd = -1;
            }
        }
    }
    for (const pollfd& stream : watched) {
        if (stream.fd >= 0) {
            close(stream.fd);
            kill(child, SIGKILL);  // still talking at the deadline
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.end = fromWaitStatus(status);
    return run;
}

// The last bytes the game writes: main screen back, then the cursor shown.
constexpr std::string_view kRestoredTail = "\x1b[?1049l\x1b[?25h";

::testing::AssertionResult terminalRestored(const PtySession& session) {
    return terminalRestored(session, session.modesAtStart());
}

::testing::AssertionResult terminalRestored(const PtySession& session, const termios& modes) {
    if (!sameModes(session.modes(), modes)) {
        return ::testing::AssertionFailure() << "terminal modes changed\nbefore: " << describeModes(modes)
                                             << "\nafter:  " << describeModes(session.modes());
    }
    const std::string& output = session.output();
    if (output.size() < kRestoredTail.size() ||
        output.compare(output.size() - kRestoredTail.size(), kRestoredTail.size(), kRestoredTail) != 0) {
        return ::testing::AssertionFailure() << "the last bytes written are not the restore";
    }
    if (session.screen().altScreen()) {
        return ::testing::AssertionFailure() << "still on the alternate screen";
    }
    if (!session.screen().cursorVisible()) {
        return ::testing::AssertionFailure() << "the cursor is still hidden";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support

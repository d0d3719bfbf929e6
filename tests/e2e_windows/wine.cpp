// wine's set-up for the run: the prefix prepared and its server started before any game, ended after the last.
#include "e2e_windows/wine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

WineSetup readSetup() {
    WineSetup setup;
    const std::string exe = environmentOr("STRATA_WINDOWS_EXE", "");
    if (!exe.empty()) {
        // wine reads a relative path against its own working folder; ctest's is the build's.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(exe, error);
        setup.exe = error ? exe : absolute.string();
    }
    setup.loader = environmentOr("STRATA_WINE", "/usr/lib/wine/wine64");
    // The 64-bit server itself: Debian's `wineserver` script makes it quit
    // as soon as no program is left, which a persistent run must not.
    const std::filesystem::path folder = std::filesystem::path(setup.loader).parent_path();
    std::string server = "wineserver";
    for (const char* name : {"wineserver64", "wineserver"}) {
        if (!folder.empty() && executable((folder / name).string())) {
            server = (folder / name).string();
            break;
        }
    }
    setup.server = environmentOr("STRATA_WINESERVER", server);
    setup.prefix = environmentOr("WINEPREFIX", STRATA_DEFAULT_WINE_PREFIX);
    return setup;
}

// Through the system call itself: glibc 2.36's first <sys/pidfd.h> declares
// pidfd_open without C linkage, so a C++ caller fails to link against it.
int openProcessHandle(pid_t process) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, process, 0));
#else
    static_cast<void>(process);
    errno = ENOSYS;
    return -1;
#endif
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Reaps `child` if it ends before the deadline. A process handle wakes us the
// moment it ends; where the kernel or a sandbox gives none, look every few
// milliseconds instead.
bool awaitExit(pid_t child, Clock::time_point deadline, int& status) {
    const int handle = openProcessHandle(child);
    bool ended = false;
    for (;;) {
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            ended = true;
            break;
        }
        const int left = millisecondsUntil(deadline);
        if ((reaped < 0 && errno != EINTR) || left == 0) {
            break;
        }
        if (handle >= 0) {
            pollfd exited{handle, POLLIN, 0};
            poll(&exited, 1, left);
        } else {
            constexpr int kLookAgainMillis = 10;
            poll(nullptr, 0, std::min(left, kLookAgainMillis));
        }
    }
    if (handle >= 0) {
        close(handle);
    }
    return ended;
}

std::string describeCommand(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& word : command) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// Before the first game and after the last: a prefix that exists and is up
// to date, so wine has nothing of its own to print on a game's screen; a
// server that stays up between games, so each game starts in a second or
// two and wine's own background programs start here, without the games'
// terminal; and at the end, nothing of wine left running.
class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const WineSetup& setup = wineSetup();
        if (setup.exe.empty()) {
            return;
        }
        setenv("WINEPREFIX", setup.prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 0);  // wine's debug notes would land on the games' screens
        std::error_code error;
        std::filesystem::create_directories(setup.prefix, error);  // the server starts in it
        ASSERT_TRUE(executable(setup.loader)) << "no wine loader at " << setup.loader << " (set STRATA_WINE)";
        ASSERT_TRUE(std::filesystem::is_regular_file(setup.exe)) << "no strata.exe at " << setup.exe;
        started_ = true;
        // It may already run for this prefix; then this one quits and that one serves.
        runQuietly({setup.server, "-p"}, std::chrono::seconds(30));
        // A fresh prefix takes about ten seconds.
        const std::vector<std::string> boot = {setup.loader, "wineboot", "--init"};
        const QuietRun run = runQuietly(boot, std::chrono::minutes(3));
        ASSERT_TRUE(run.finished && run.status == 0)
            << describeCommand(boot) << (run.finished ? " failed with status " + std::to_string(run.status)
                                                      : std::string(" did not finish in 3 minutes"))
            << ":\n"
            << run.output;
    }

    void TearDown() override {
        if (started_) {
            runQuietly({wineSetup().server, "-k"}, std::chrono::seconds(30));
        }
    }

private:
    bool started_ = false;
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

}  // namespace

const WineSetup& wineSetup() {
    static const WineSetup setup = readSetup();
    return setup;
}

QuietRun runQuietly(const std::vector<std::string>& command, std::chrono::milliseconds timeout) {
    QuietRun run;
    // A file, not a pipe: wine's background programs inherit it and live on,
    // and a pipe would never reach its end while they do.
    FILE* output = std::tmpfile();
    std::vector<char*> arguments;
    for (const std::string& word : command) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal, and a process group of its own
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        if (output != nullptr) {
            dup2(fileno(output), STDOUT_FILENO);
            dup2(fileno(output), STDERR_FILENO);
        }
        execvp(arguments[0], arguments.data());
        std::perror(arguments[0]);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        run.finished = awaitExit(child, Clock::now() + timeout, status);
        if (!run.finished) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (output != nullptr) {
        std::rewind(output);
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, output)) > 0) {
            run.output.append(buffer, count);
        }
        std::fclose(output);
    }
    return run;
}

::testing::AssertionResult terminalAsFound(const PtySession& session) {
    if (!sameModes(session.modes(), session.modesAtStart())) {
        return ::testing::AssertionFailure() << "terminal modes changed\nbefore: "
                                             << describeModes(session.modesAtStart())
                                             << "\nafter:  " << describeModes(session.modes());
    }
    if (!session.screen().cursorVisible()) {
        return ::testing::AssertionFailure() << "the cursor is still hidden";
    }
    if (session.screen().altScreen()) {
        return ::testing::AssertionFailure() << "on the alternate screen";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult terminalPutBack(PtySession& session, Millis deadline) {
    // Modes change without output: look at them this often too.
    constexpr Millis kRecheck{10};
    session.waitFor([&] { return static_cast<bool>(terminalAsFound(session)); }, deadline, kRecheck);
    return terminalAsFound(session);
}

}  // namespace testing_support

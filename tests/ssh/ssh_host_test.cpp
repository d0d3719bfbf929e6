// Players and hostile clients against a real Strata ssh host (sshd with the packaged drop-in, account and limits).
//
// Run only inside scripts/ssh-host.sh (make test-ssh), which starts the host
// on 127.0.0.1 and says where through STRATA_SSH_* variables. Every client is
// the real ssh in a pseudo-terminal, its screen read through the emulator.
// After each test, nothing may be left of the account: no process, and no
// file anywhere a process of it could have written.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/game_screen.h"
#include "support/pty_session.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

// Arrow keys as an xterm sends them.
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kLastProgressLine = "Generating the underground...";
constexpr std::string_view kRefusal = "strata: standard input and output must be a terminal\n";
// A client that vanishes takes its game with it within this.
constexpr Millis kGoneSoon{10000};

// Names each row of a table of cases by its `name`.
struct ByName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

std::string requiredEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Polls `done` until it holds or the deadline passes: for changes no output shows.
bool eventually(const std::function<bool()>& done, Millis timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Millis(20));
    }
    return true;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The processes running as `uid`, each with its command name.
std::map<pid_t, std::string> processesOf(uid_t uid) {
    std::map<pid_t, std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        if (stat(("/proc/" + name).c_str(), &info) == 0 && info.st_uid == uid) {
            std::string command = readFile("/proc/" + name + "/comm");
            if (!command.empty() && command.back() == '\n') {
                command.pop_back();
            }
            found[static_cast<pid_t>(std::stol(name))] = command;
        }
    }
    closedir(proc);
    return found;
}

// Every path under `directory` owned by `uid` (no following of links).
void filesOwnedBy(uid_t uid, const std::string& directory, std::vector<std::string>& found) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = directory + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (info.st_uid == uid) {
            found.push_back(path);
        }
        if (S_ISDIR(info.st_mode)) {
            filesOwnedBy(uid, path, found);
        }
    }
    closedir(listing);
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
    }
    return names;
}

// A TCP listener on 127.0.0.1 that a forwarding must never reach.
class Listener {
public:
    Listener() {
        socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(socket_, 8) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener: " << std::strerror(errno);
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(socket_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    bool reached() const {
        const int connection = accept(socket_, nullptr, nullptr);
        if (connection >= 0) {
            close(connection);
            return true;
        }
        return false;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on now.
int freePort() {
    const Listener probe;
    return probe.port();
}

// A connection to 127.0.0.1:port, or -1 when refused.
int connectTo(int port) {
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

// A non-blocking connection from `source` (an address of 127.0.0.0/8) to
// 127.0.0.1:port, under way or made; -1 when it could not even start.
int connectFrom(const char* source, int port) {
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(connection, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        close(connection);
        return -1;
    }
    return connection;
}

// Until the other end closes `connection` (true), or the deadline passes.
bool closedByPeer(int connection, Millis timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd watched{connection, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left)) > 0) {
            char buffer[256];
            const ssize_t count = read(connection, buffer, sizeof buffer);
            if (count <= 0) {
                return true;
            }
        }
    }
}

class SshHost : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = requiredEnvironment("STRATA_SSH_CONFIG");
        if (config_.empty()) {
            GTEST_SKIP() << "no ssh host: run these through make test-ssh";
        }
        home_ = requiredEnvironment("STRATA_SSH_HOME");
        const passwd* account = getpwnam(requiredEnvironment("STRATA_SSH_USER").c_str());
        ASSERT_NE(account, nullptr) << "the game's account is missing";
        uid_ = account->pw_uid;
        homeBefore_ = entriesOf(home_);
    }

    // Nothing of the account outlives a test: its processes end, and it wrote nothing.
    void TearDown() override {
        if (config_.empty()) {
            return;
        }
        EXPECT_TRUE(eventually([&] { return processesOf(uid_).empty(); }, kGoneSoon))
            << "processes of the game's account left: " << describeProcesses();
        std::vector<std::string> written;
        for (const char* directory : {"/tmp", "/var/tmp", "/dev/shm", "/run"}) {
            filesOwnedBy(uid_, directory, written);
        }
        filesOwnedBy(uid_, home_, written);
        EXPECT_TRUE(written.empty()) << "the account wrote " << written.front();
        EXPECT_EQ(entriesOf(home_), homeGone_ ? std::vector<std::string>{} : homeBefore_) << "the home changed";
    }

    // For a test that removes the account: its home is to be gone afterwards.
    void expectHomeGone() { homeGone_ = true; }

    // ssh with the host's client configuration, the given options, to the game's account.
    std::vector<std::string> ssh(std::vector<std::string> options, const std::vector<std::string>& remote = {}) const {
        std::vector<std::string> command = {"ssh", "-F", config_};
        command.insert(command.end(), options.begin(), options.end());
        command.emplace_back("strata");
        command.insert(command.end(), remote.begin(), remote.end());
        return command;
    }

    std::unique_ptr<PtySession> player(std::vector<std::string> options = {"-tt"},
                                       const EnvironmentChanges& environment = {},
                                       const std::vector<std::string>& remote = {},
                                       std::function<void(termios&)> modes = {}) const {
        PtyOptions pty = strataIn(80, 25);
        pty.command = ssh(std::move(options), remote);
        pty.environment = environment;
        pty.adjustModes = std::move(modes);
        return std::make_unique<PtySession>(pty);
    }

    // The one game running now, once it runs.
    std::optional<pid_t> game() const {
        std::optional<pid_t> found;
        eventually(
            [&] {
                for (const auto& [pid, command] : processesOf(uid_)) {
                    if (command == "strata") {
                        found = pid;
                        return true;
                    }
                }
                return false;
            },
            kGoneSoon);
        return found;
    }

    bool noGame() const {
        return eventually(
            [&] {
                for (const auto& entry : processesOf(uid_)) {
                    if (entry.second == "strata") {
                        return false;
                    }
                }
                return true;
            },
            kGoneSoon);
    }

    std::string describeProcesses() const {
        std::string text;
        for (const auto& [pid, command] : processesOf(uid_)) {
            text += std::to_string(pid) + " " + command + "; ";
        }
        return text;
    }

    const std::string& home() const { return home_; }

    // The account's connections: each has sshd's half running as the account
    // under the players' sshd's name (cut to 15 characters by the kernel).
    int connections() const {
        int count = 0;
        for (const auto& entry : processesOf(uid_)) {
            count += entry.second.rfind("strata-sshd", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::vector<pid_t> accountProcesses() const {
        std::vector<pid_t> pids;
        for (const auto& entry : processesOf(uid_)) {
            pids.push_back(entry.first);
        }
        return pids;
    }

private:
    std::string config_;
    std::string home_;
    uid_t uid_ = 0;
    std::vector<std::string> homeBefore_;
    bool homeGone_ = false;
};

// From connecting to the player on screen: the progress lines, then Enter.
::testing::AssertionResult playing(PtySession& session) {
    if (!session.waitForOutput(kLastProgressLine, Millis(20000))) {
        return ::testing::AssertionFailure() << "no progress lines; the terminal shows:\n" << session.screen().text();
    }
    return reachPlayer(session);
}

// The game still draws frames after `keys`: it took them and went on.
::testing::AssertionResult stillPlaying(PtySession& session, std::string_view keys) {
    session.write(keys);
    const std::size_t before = session.output().size();
    // The next kind and back: the panel's marker moves, so each is a frame
    // (a walk may be blocked, and a blocked walk draws nothing).
    session.write("eq");
    if (!session.waitFor([&] {
            return session.output().size() > before &&
                   session.output().find(platform::kEndFrame, before) != std::string::npos &&
                   wholeFrames(session.output());
        })) {
        return ::testing::AssertionFailure() << "no frame after the keys; the terminal shows:\n"
                                             << session.screen().text();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult closed(PtySession& session) {
    if (!session.waitForEnd(Millis(15000))) {
        return ::testing::AssertionFailure() << "the connection stayed open; the terminal shows:\n"
                                             << session.screen().text();
    }
    return ::testing::AssertionSuccess();
}

// The panel's inventory counts, column 60 on: a dig makes one of them 1.
bool panelCountsOne(const PtySession& session) {
    for (int row = 6; row <= 20; ++row) {
        const std::string line = session.screen().spanText(row, 60, 20);
        if (line.find(" x1") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(SshHost, AHandfulOfPlayersPlayAtOnceAndCtrlCClosesEach) {
    std::vector<std::unique_ptr<PtySession>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(player());
    }
    for (auto& session : players) {
        ASSERT_TRUE(playing(*session));
    }
    // One digs below itself; the others' inventories stay empty. Down is
    // pressed again until it digs: while the player still falls from its
    // start there is only air below.
    PtySession& digger = *players[1];
    bool dug = false;
    for (int tries = 0; tries < 20 && !dug; ++tries) {
        digger.write(kDown);
        dug = digger.waitFor([&] { return panelCountsOne(digger); }, Millis(1000));
    }
    EXPECT_TRUE(dug) << digger.screen().text();
    EXPECT_FALSE(panelCountsOne(*players[0]));
    EXPECT_FALSE(panelCountsOne(*players[2]));
    for (auto& session : players) {
        session->write("\x03");
        EXPECT_TRUE(closed(*session));
    }
    EXPECT_TRUE(noGame());
}

struct LocaleCase {
    const char* name;
    EnvironmentChanges environment;
    char32_t playerGlyph;
};
void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class SshLocale : public SshHost, public ::testing::WithParamInterface<LocaleCase> {};

// The player's locale crosses the connection and picks the glyphs.
TEST_P(SshLocale, PicksGlyphsOrStandIns) {
    const auto session = player({"-tt"}, GetParam().environment);
    ASSERT_TRUE(playing(*session));
    EXPECT_EQ(session->screen().cell(kPlayerColumn, kPlayerRow).glyph, GetParam().playerGlyph);
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
}

INSTANTIATE_TEST_SUITE_P(
    Players, SshLocale,
    ::testing::Values(LocaleCase{"utf8_lang", {{"LANG", "C.UTF-8"}}, U'\u263B'},
                      LocaleCase{"utf8_lc_ctype", {{"LANG", "C"}, {"LC_CTYPE", "en_GB.UTF-8"}}, U'\u263B'},
                      LocaleCase{"c_locale", {{"LANG", "C"}}, U'@'},
                      LocaleCase{"latin1", {{"LANG", "C.UTF-8"}, {"LC_ALL", "de_DE.ISO-8859-1"}}, U'@'},
                      LocaleCase{"nothing_sent", {{"LANG", std::nullopt}}, U'@'}),
    ByName());

struct RemoteCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> remote;
    // sshd drops what a subsystem writes on its error output.
    bool refusalShown = true;
};
void PrintTo(const RemoteCase& c, std::ostream* out) { *out << c.name; }

class SshWithoutTerminal : public SshHost, public ::testing::WithParamInterface<RemoteCase> {};

// Without a terminal every request, whatever it names, gets the game's one
// line and the connection closes: no shell, no command, no file transfer.
TEST_P(SshWithoutTerminal, GetsTheGamesOneLineRefusal) {
    const CapturedRun run = runWithoutTerminal(ssh(GetParam().options, GetParam().remote), Millis(20000));
    EXPECT_EQ(run.end, exitedWith(2)) << describe(run.end) << "\n" << run.standardError;
    EXPECT_EQ(run.standardError, GetParam().refusalShown ? kRefusal : "");
    EXPECT_EQ(run.standardOutput, "");
}

INSTANTIATE_TEST_SUITE_P(Clients, SshWithoutTerminal,
                         ::testing::Values(RemoteCase{"no_command", {"-T"}, {}},
                                           RemoteCase{"shell", {"-T"}, {"sh"}},
                                           RemoteCase{"id_after_dashes", {"-T", "--"}, {"id"}},
                                           RemoteCase{"sh_c", {"-T"}, {"sh", "-c", "'touch /tmp/owned; id'"}},
                                           RemoteCase{"sftp_subsystem", {"-T", "-s"}, {"sftp"}, false},
                                           RemoteCase{"scp_sink", {"-T"}, {"scp", "-t", "."}}),
                         ByName());

// ssh hands the host the modes of the player's own terminal, and the game's
// pseudo-terminal starts with them: Enter must still pass the start-up, and
// the arrows' sequences must still reach the game whole.
TEST_F(SshHost, PlayersTerminalModesThatWouldEatEnterOrFoldCase) {
    const struct {
        const char* name;
        void (*set)(termios&);
    } rows[] = {
        {"igncr", [](termios& m) { m.c_iflag |= IGNCR; }},
        {"inlcr", [](termios& m) { m.c_iflag |= INLCR; }},
        {"iuclc", [](termios& m) { m.c_iflag |= IUCLC; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto session = player({"-tt"}, {}, {}, row.set);
        ASSERT_TRUE(playing(*session));
        EXPECT_TRUE(digsDown(*session));
        session->write("\x03");
        EXPECT_TRUE(closed(*session));
    }
}

// scp and sftp reach the game too, so no file lands on the host.
TEST_F(SshHost, FileCopiesFail) {
    const std::string file = requiredEnvironment("STRATA_SSH_WORK") + "/upload";
    std::ofstream(file) << "payload\n";
    const std::string config = requiredEnvironment("STRATA_SSH_CONFIG");
    for (const std::vector<std::string>& copy :
         {std::vector<std::string>{"scp", "-F", config, "-O", file, "strata:upload"},
          std::vector<std::string>{"scp", "-F", config, file, "strata:upload"},
          std::vector<std::string>{"scp", "-F", config, "strata:/etc/shadow", file + ".back"}}) {
        const CapturedRun run = runWithoutTerminal(copy, Millis(20000));
        EXPECT_FALSE(run.end == exitedWith(0)) << copy[3] << " " << copy[4];
    }
    EXPECT_NE(access((file + ".back").c_str(), F_OK), 0) << "a file came back from the host";
}

// With a terminal, a command asked for changes nothing: the game plays, and
// what the player types is keys to it.
TEST_F(SshHost, CommandsWithATerminalStartTheGame) {
    for (const std::vector<std::string>& remote : {std::vector<std::string>{"sh"}, {"--", "id"}}) {
        const auto session = player({"-tt"}, {}, remote);
        ASSERT_TRUE(playing(*session));
        EXPECT_TRUE(stillPlaying(*session, "id; sh -i\r"));
        EXPECT_FALSE(session->screen().contains("uid=")) << session->screen().text();
        session->write("\x03");
        EXPECT_TRUE(closed(*session));
    }
}

struct TermCase {
    const char* name;
    std::string term;
    bool plays;  // otherwise refused with a line and closed
};
void PrintTo(const TermCase& c, std::ostream* out) { *out << c.name; }

class SshTerm : public SshHost, public ::testing::WithParamInterface<TermCase> {};

TEST_P(SshTerm, EndsPlayingOrClosed) {
    const auto session = player({"-tt"}, {{"TERM", GetParam().term}});
    if (GetParam().plays) {
        ASSERT_TRUE(playing(*session));
        session->write("\x03");
    } else {
        EXPECT_TRUE(session->waitForOutput("cannot draw the game"));
    }
    EXPECT_TRUE(closed(*session));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, SshTerm,
    ::testing::Values(TermCase{"long", std::string(4000, 'x'), true},
                      TermCase{"escape_sequence", "xterm\x1b]2;owned\x07\x1b[2J", true},
                      TermCase{"path", "../../../../../../bin/sh", true},
                      TermCase{"shell_words", "$(touch /tmp/owned);`id`", true},
                      TermCase{"empty", "", true},
                      TermCase{"dumb", "dumb", false}),
    ByName());

// What the client may pass of its environment and its agent or display: only the locale.
TEST_F(SshHost, OnlyTheLocaleOfTheClientsEnvironmentReachesTheGame) {
    const auto session = player({"-tt", "-A", "-X", "-o", "SetEnv=LD_PRELOAD=/tmp/owned.so LD_LIBRARY_PATH=/tmp",
                                 "-o", "SendEnv=BASH_ENV ENV"},
                                {{"SSH_AUTH_SOCK", "/tmp/strata-test-agent"},
                                 {"DISPLAY", ":37"},
                                 {"BASH_ENV", "/tmp/owned"},
                                 {"ENV", "/tmp/owned"}});
    ASSERT_TRUE(playing(*session));
    const std::optional<pid_t> pid = game();
    ASSERT_TRUE(pid.has_value());
    std::string environment = "\n" + readFile("/proc/" + std::to_string(*pid) + "/environ");
    for (char& c : environment) {
        c = c == '\0' ? '\n' : c;
    }
    EXPECT_NE(environment.find("\nLANG=C.UTF-8\n"), std::string::npos) << environment;
    for (const char* absent : {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "SSH_AUTH_SOCK=", "DISPLAY=", "BASH_ENV=", "\nENV="}) {
        EXPECT_EQ(environment.find(absent), std::string::npos) << absent << " reached the game:\n" << environment;
    }
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
}

// -L, -D and ~C's -L ask the host to open a connection to a listener here; -R
// to listen on the host. None of them gets anywhere.
TEST_F(SshHost, ForwardingIsRefused) {
    const Listener target;
    const std::string to = "127.0.0.1:" + std::to_string(target.port());
    struct Forward {
        const char* name;
        std::vector<std::string> options;
        std::string commandLine;  // typed after ~C, when not empty
        bool socks;
    };
    const int local = freePort();
    const std::string localForward = std::to_string(local) + ":" + to;
    const std::vector<Forward> forwards = {
        {"-L", {"-tt", "-L", localForward}, "", false},
        {"-D", {"-tt", "-D", std::to_string(local)}, "", true},
        {"~C -L", {"-tt", "-o", "EnableEscapeCommandline=yes"}, "-L " + localForward, false},
    };
    for (const Forward& forward : forwards) {
        SCOPED_TRACE(forward.name);
        const auto session = player(forward.options);
        ASSERT_TRUE(session->waitForOutput(kLastProgressLine, Millis(20000)));
        if (!forward.commandLine.empty()) {
            session->write("\r~C");
            ASSERT_TRUE(session->waitForOutput("ssh> "));
            session->write(forward.commandLine + "\r");
        }
        // The client opens its end once it has the forwarding, after the login.
        int connection = -1;
        ASSERT_TRUE(eventually(
            [&] {
                connection = connectTo(local);
                return connection >= 0;
            },
            Millis(15000)))
            << "the client did not listen on " << local;
        if (forward.socks) {
            // SOCKS5: no authentication, then CONNECT to the listener.
            const unsigned char hello[] = {5, 1, 0};
            ASSERT_EQ(::write(connection, hello, sizeof hello), static_cast<ssize_t>(sizeof hello));
            unsigned char answer[2] = {};
            ASSERT_EQ(read(connection, answer, sizeof answer), 2);
            const auto port = static_cast<std::uint16_t>(target.port());
            const unsigned char request[] = {5, 1, 0, 1, 127, 0, 0, 1, static_cast<unsigned char>(port >> 8),
                                             static_cast<unsigned char>(port & 0xFF)};
            ASSERT_EQ(::write(connection, request, sizeof request), static_cast<ssize_t>(sizeof request));
        } else {
            ASSERT_EQ(::write(connection, "GET /\r\n", 7), 7);
        }
        EXPECT_TRUE(closedByPeer(connection, Millis(15000))) << "the forwarded connection stayed open";
        close(connection);
        EXPECT_FALSE(target.reached()) << "a forwarded connection reached the listener";
        // The game went on regardless.
        if (forward.commandLine.empty()) {
            session->write("\r");
        }
        EXPECT_TRUE(session->waitFor([&] { return wholeFrames(session->output()); }, Millis(20000)));
        session->write("\x03");
        EXPECT_TRUE(closed(*session));
    }

    // The host refuses to listen for the client; the client, told to, gives up.
    const int remote = freePort();
    const auto session = player({"-tt", "-o", "ExitOnForwardFailure=yes", "-R", std::to_string(remote) + ":" + to});
    EXPECT_TRUE(closed(*session));
    EXPECT_TRUE(session->screen().contains("forwarding failed")) << session->screen().text();
    const int connection = connectTo(remote);
    EXPECT_LT(connection, 0) << "the host listens on " << remote;
    if (connection >= 0) {
        close(connection);
    }
}

// Every key of the game, Ctrl+Z (which has no job control to stop it under
// sshd) and keys that are nothing to the game leave it playing.
TEST_F(SshHost, EveryKeyLeavesTheGamePlaying) {
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    const std::string gameKeys = "ad 1234567890qeHKMPws\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[H\x1b[F\x1b[5~\x1b[6~";
    const std::string otherKeys = "\x1b\x13\x11\x7f\b\t\r\n\x1bOP\x1b[15~\x1b[200~paste\x1b[201~\xc3\xa9";
    EXPECT_TRUE(stillPlaying(*session, gameKeys));
    EXPECT_TRUE(stillPlaying(*session, otherKeys));
    EXPECT_TRUE(stillPlaying(*session, "\x1a"));  // Ctrl+Z
    EXPECT_TRUE(session->screen().contains("Quit")) << session->screen().text();
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
}

struct EndCase {
    const char* name;
    std::function<void(PtySession&)> end;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SshEnd : public SshHost, public ::testing::WithParamInterface<EndCase> {};

// However a player leaves, the game ends with the connection, within a few
// seconds, and leaves nothing behind (no core file from Ctrl+\ either).
TEST_P(SshEnd, LeavesNoGameBehind) {
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    ASSERT_TRUE(game().has_value());
    GetParam().end(*session);
    EXPECT_TRUE(noGame()) << describeProcesses();
    session->signalJob(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Players, SshEnd,
    ::testing::Values(EndCase{"ctrl_c", [](PtySession& s) { s.write("\x03"); }},
                      EndCase{"ctrl_backslash", [](PtySession& s) { s.write("\x1c"); }},
                      EndCase{"tilde_dot", [](PtySession& s) { s.write("\r~."); }},
                      EndCase{"client_killed", [](PtySession& s) { s.signalJob(SIGKILL); }},
                      EndCase{"terminal_closed", [](PtySession& s) { s.hangUp(); }}),
    ByName());

// A client that stops reading and answering (stopped, or its network gone
// without a word) is dropped by sshd's keepalive, and the game with it.
TEST_F(SshHost, StalledClientIsDropped) {
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    ASSERT_TRUE(game().has_value());
    // Keys for a long walk: the game goes on drawing into the stalled connection.
    session->write(std::string(400, 'd'));
    session->signalJob(SIGSTOP);
    const Clock::time_point stalled = Clock::now();
    EXPECT_TRUE(eventually([&] { return !game().has_value(); }, Millis(300000))) << describeProcesses();
    std::cout << "[ stalled ] game ended "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stalled).count()
              << " s after its client stopped\n";
    session->signalJob(SIGKILL);
}

// pam_limits gives every game the limits the packaged file names.
TEST_F(SshHost, EachGameRunsUnderThePlayersLimits) {
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    const std::optional<pid_t> pid = game();
    ASSERT_TRUE(pid.has_value());
    const std::string limits = readFile("/proc/" + std::to_string(*pid) + "/limits");
    // limits.conf item, its line in /proc/PID/limits, and its unit there.
    const std::map<std::string, std::pair<std::string, long long>> items = {
        {"nproc", {"Max processes", 1}},       {"as", {"Max address space", 1024}},
        {"cpu", {"Max cpu time", 60}},         {"nofile", {"Max open files", 1}},
        {"core", {"Max core file size", 1024}}};
    std::ifstream file(requiredEnvironment("STRATA_SSH_CONF") + "/limits.conf");
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string domain, type, item, value;
        if (!(words >> domain >> type >> item >> value) || domain[0] == '#') {
            continue;
        }
        if (item == "priority") {
            std::istringstream stat(readFile("/proc/" + std::to_string(*pid) + "/stat"));
            std::string field;
            std::string nice;
            // The 19th field; the command name (2nd) has no blank for "strata".
            for (int i = 1; i <= 19 && stat >> field; ++i) {
                nice = field;
            }
            EXPECT_EQ(nice, value) << "nice value";
        } else {
            const auto& [label, unit] = items.at(item);
            const std::string expected = std::to_string(std::stoll(value) * unit);
            const std::size_t at = limits.find(label);
            ASSERT_NE(at, std::string::npos) << label;
            std::istringstream row(limits.substr(at + label.size()));
            std::string soft, hard;
            row >> soft >> hard;
            EXPECT_EQ(hard, expected) << label;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no limits in the packaged file";
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
}

// One address holding hundreds of idle connections open, reopening each that
// sshd drops, keeps no player of another address from the game.
TEST_F(SshHost, OneAddressHoldingHundredsOfConnectionsKeepsNoOtherOut) {
    const int port = std::stoi(requiredEnvironment("STRATA_SSH_PORT"));
    constexpr std::size_t kHeld = 300;
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread flood([&] {
        std::vector<int> open;
        // Bounded whatever the test does: it stops by itself.
        const Clock::time_point end = Clock::now() + Millis(120000);
        while (!done && Clock::now() < end) {
            std::vector<pollfd> watched;
            for (const int connection : open) {
                watched.push_back({connection, POLLIN, 0});
            }
            poll(watched.data(), watched.size(), 0);
            open.clear();
            for (const pollfd& entry : watched) {
                char banner[256];
                if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && read(entry.fd, banner, sizeof banner) <= 0 &&
                    errno != EAGAIN && errno != EINPROGRESS) {
                    close(entry.fd);  // dropped by sshd: opened again below
                } else {
                    open.push_back(entry.fd);
                }
            }
            for (int burst = 0; burst < 30 && open.size() < kHeld; ++burst) {
                const int connection = connectFrom("127.0.0.2", port);
                if (connection < 0) {
                    break;
                }
                open.push_back(connection);
                ++opened;
            }
            std::this_thread::sleep_for(Millis(20));
        }
        for (const int connection : open) {
            close(connection);
        }
    });
    EXPECT_TRUE(eventually([&] { return opened >= static_cast<int>(kHeld); }, Millis(20000)));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const CapturedRun run = runWithoutTerminal(ssh({"-T"}), Millis(30000));
        EXPECT_EQ(run.end, exitedWith(2)) << "attempt " << attempt << ": " << describe(run.end) << "\n"
                                          << run.standardError;
        EXPECT_EQ(run.standardError, kRefusal);
    }
    done = true;
    flood.join();
}

// The connections' own cgroups, inside or beside the players' sshd's.
int connectionCgroups() {
    int count = 0;
    std::istringstream files(requiredEnvironment("STRATA_SSH_CGROUP"));
    std::string procs;
    while (files >> procs) {
        std::string group = procs.substr(0, procs.rfind('/'));
        if (group.size() > 9 && group.compare(group.size() - 9, 9, "/listener") == 0) {
            group.resize(group.size() - 9);
        }
        for (const std::string& name : entriesOf(group)) {
            count += name.rfind("connection-", 0) == 0 ? 1 : 0;
        }
    }
    return count;
}

// sshd's half of each connection and the game run in the players' cgroup,
// whose bounds they share, and each connection's memory in one of its own,
// which goes with the connection.
TEST_F(SshHost, PlayersProcessesAreInThePlayersCgroup) {
    if (requiredEnvironment("STRATA_SSH_CGROUP").empty()) {
        GTEST_SKIP() << "no cgroup could be made on this machine";
    }
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    ASSERT_TRUE(game().has_value());
    const std::vector<pid_t> pids = accountProcesses();
    EXPECT_GE(pids.size(), 2u) << describeProcesses();
    for (const pid_t pid : pids) {
        const std::string groups = readFile("/proc/" + std::to_string(pid) + "/cgroup");
        for (const char* controller : {"memory", "pids", "cpu"}) {
            SCOPED_TRACE(controller);
            std::istringstream lines(groups);
            std::string line;
            bool found = false;
            while (std::getline(lines, line)) {
                const bool unified = line.rfind("0::", 0) == 0;
                const bool ofController = line.find(std::string(":") + controller) != std::string::npos;
                // Memory is bounded for each connection too, in a cgroup of its own inside.
                const bool ofConnection =
                    std::string(controller) != "memory" || line.find("/connection-") != std::string::npos;
                if ((unified || ofController) && line.find("/strata-ssh-t") != std::string::npos && ofConnection) {
                    found = true;
                }
            }
            EXPECT_TRUE(found) << pid << " is not in the players' cgroup:\n" << groups;
        }
    }
    EXPECT_EQ(connectionCgroups(), 1);
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
    EXPECT_TRUE(eventually([] { return connectionCgroups() == 0; }, kGoneSoon)) << "a connection's cgroup is left";
}

// Forwardings asked for by the thousand, each refused, add next to nothing to
// sshd's log.
TEST_F(SshHost, RefusedForwardingsDoNotFloodTheLog) {
    const Listener target;
    const int local = freePort();
    const auto session =
        player({"-tt", "-L", std::to_string(local) + ":127.0.0.1:" + std::to_string(target.port())});
    ASSERT_TRUE(playing(*session));
    const std::string log = requiredEnvironment("STRATA_SSH_LOG");
    const std::size_t linesBefore = [&] {
        const std::string text = readFile(log);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }();
    constexpr int kOpens = 1000;
    int refused = 0;
    for (int open = 0; open < kOpens; ++open) {
        const int connection = connectTo(local);
        ASSERT_GE(connection, 0) << "the client stopped listening";
        // The client closes its end once the host has refused the channel.
        refused += closedByPeer(connection, Millis(5000)) ? 1 : 0;
        close(connection);
    }
    EXPECT_EQ(refused, kOpens);
    EXPECT_FALSE(target.reached());
    const std::string text = readFile(log);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_LT(lines - linesBefore, 10u) << "sshd logged " << lines - linesBefore << " lines for " << kOpens
                                        << " refused forwardings";
    EXPECT_TRUE(stillPlaying(*session, ""));
    session->write("\x03");
    EXPECT_TRUE(closed(*session));
}

// The kit's own commands, run against the host by the last group of tests
// (scripts/test-ssh.sh), with sshd closing a connection without a session
// within seconds.
class SshKit : public SshHost {
protected:
    // The kit run with the account's own settings, and `extra`.
    CapturedRun kit(const std::string& command, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> line = {requiredEnvironment("STRATA_SSH_KIT"), command, "--user",
                                         requiredEnvironment("STRATA_SSH_USER")};
        line.insert(line.end(), extra.begin(), extra.end());
        return runWithoutTerminal(line, Millis(60000));
    }

    // setup again with the account's own settings, `players` and `extra`.
    CapturedRun setupWithPlayers(int players, const std::vector<std::string>& extra = {}) const {
        const std::string settings = readFile(requiredEnvironment("STRATA_SSH_CONF") + "/account.conf");
        const auto setting = [&](const std::string& name) {
            const std::size_t at = settings.find("\n" + name + "=");
            const std::size_t from = at + name.size() + 2;
            return at == std::string::npos ? std::string() : settings.substr(from, settings.find('\n', from) - from);
        };
        std::vector<std::string> options = {"--open", "--game", setting("game"), "--home", setting("home"),
                                            "--port", setting("port"), "--listen", "127.0.0.1", "--players",
                                            std::to_string(players)};
        options.insert(options.end(), extra.begin(), extra.end());
        return kit("setup", options);
    }

    int playersCap() const { return std::stoi(requiredEnvironment("STRATA_SSH_PLAYERS_CAP")); }
};

// The privileged halves of sshd's connections (root's, so not among the
// account's processes): one a connection that has logged in.
int privilegedHalves() {
    int count = 0;
    for (const std::string& name : entriesOf("/proc")) {
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            readFile("/proc/" + name + "/cmdline").find("[priv]") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// Bytes of the client's screen: it is back on the player's own screen, with
// the cursor shown: the game restored it before the connection went.
::testing::AssertionResult restoredForThePlayer(const PtySession& session) {
    if (session.screen().altScreen()) {
        return ::testing::AssertionFailure() << "the player is left on the game's screen";
    }
    if (!session.screen().cursorVisible()) {
        return ::testing::AssertionFailure() << "the player's cursor is left hidden";
    }
    return ::testing::AssertionSuccess();
}

// Connections that open no session (ssh -N) take places and are counted,
// and closed soon; a player who finds the host full is told so in one line.
TEST_F(SshKit, ConnectionsWithoutASessionCountAndCloseAndAFullHostSaysSo) {
    const CapturedRun small = setupWithPlayers(2);
    ASSERT_EQ(small.end, exitedWith(0)) << small.standardError;
    std::vector<std::unique_ptr<PtySession>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.push_back(player({"-N"}));
    }
    ASSERT_TRUE(eventually([&] { return connections() == 2; }, Millis(20000))) << describeProcesses();
    const auto turnedAway = player();
    EXPECT_TRUE(turnedAway->waitForOutput("Strata: the host is full (2 players); try again later.", Millis(20000)))
        << turnedAway->screen().text();
    EXPECT_TRUE(closed(*turnedAway));
    for (auto& session : idle) {
        EXPECT_TRUE(closed(*session)) << "a connection without a session stayed open";
    }
    const auto welcome = player();
    EXPECT_TRUE(playing(*welcome));
    welcome->write("\x03");
    EXPECT_TRUE(closed(*welcome));
    const CapturedRun back = setupWithPlayers(playersCap());
    EXPECT_EQ(back.end, exitedWith(0)) << back.standardError;
}

// A client that never reads (a channel window of 4 GiB, its reading stopped
// once the game draws, its terminal resized 40 times a second so the game
// keeps drawing) leaves sshd's half of its connection holding all the game
// draws. At its connection's memory bound (set low here, so that it is
// reached within a minute or so) the kernel ends that half, and with it the
// connection and its game; a player connected all the while keeps getting
// whole frames and answers to keys.
TEST_F(SshKit, ANeverReadingClientIsEndedAtItsBoundAndOthersPlayOn) {
    const CapturedRun bounded = setupWithPlayers(playersCap(), {"--memory", "8"});
    ASSERT_EQ(bounded.end, exitedWith(0)) << bounded.standardError;
    const auto neighbour = player();
    ASSERT_TRUE(playing(*neighbour));
    const std::vector<pid_t> neighbours = accountProcesses();
    const int neighbourHalves = privilegedHalves();

    CapturedRun hostile;
    std::thread client([&] {
        // Through the working folder's own link: python makes a script's path
        // absolute by the folder's name, which the host's covered /tmp may hide.
        hostile = runWithoutTerminal({"/usr/bin/python3", "/proc/self/cwd/tests/ssh/never_reading_client.py",
                                      requiredEnvironment("STRATA_SSH_PORT"),
                                      requiredEnvironment("STRATA_SSH_USER"), "200"},
                                     Millis(240000));
    });
    // Its game and sshd's half of its connection, once they run.
    std::vector<pid_t> its;
    const auto alive = [&] {
        std::vector<pid_t> now;
        for (const pid_t pid : accountProcesses()) {
            if (std::find(neighbours.begin(), neighbours.end(), pid) == neighbours.end()) {
                now.push_back(pid);
            }
        }
        return now;
    };
    const bool started = eventually([&] { its = alive(); return its.size() >= 2; }, Millis(30000));
    EXPECT_TRUE(started) << describeProcesses() << "\n" << hostile.standardError;
    const Clock::time_point stopped = Clock::now();
    bool ended = false;
    int answered = 0;
    // The neighbour is tried about once a second until the hostile client's
    // processes are all gone, or for three minutes.
    while (started && !ended && Clock::now() - stopped < Millis(180000)) {
        const ::testing::AssertionResult playingOn = stillPlaying(*neighbour, "");
        EXPECT_TRUE(playingOn) << "after " << answered << " answers";
        if (!playingOn) {
            break;
        }
        ++answered;
        ended = eventually([&] { return alive().empty(); }, Millis(1000));
    }
    EXPECT_TRUE(ended) << "the client that never reads still holds " << describeProcesses();
    std::cout << "[ bounded ] " << (ended ? "its connection ended " : "its connection still held ")
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stopped).count()
              << " s after it stopped reading; the other player answered " << answered << " times\n";
    client.join();
    EXPECT_NE(hostile.standardOutput.find("ended"), std::string::npos)
        << hostile.standardOutput << hostile.standardError;
    // Nothing of it is left, on either side of sshd's privilege separation.
    EXPECT_EQ(accountProcesses(), neighbours) << describeProcesses();
    EXPECT_TRUE(eventually([&] { return privilegedHalves() == neighbourHalves; }, Millis(5000)));
    EXPECT_TRUE(stillPlaying(*neighbour, ""));
    // Its connection's cgroup, which sshd ended without closing the session,
    // goes as the next player logs in.
    const auto next = player();
    EXPECT_TRUE(playing(*next));
    if (!requiredEnvironment("STRATA_SSH_CGROUP").empty()) {
        EXPECT_EQ(connectionCgroups(), 2) << "the neighbour's and the next player's, no other";
    }
    next->write("\x03");
    EXPECT_TRUE(closed(*next));
    neighbour->write("\x03");
    EXPECT_TRUE(closed(*neighbour));
    const CapturedRun back = setupWithPlayers(playersCap());
    EXPECT_EQ(back.end, exitedWith(0)) << back.standardError;
}

// stop ends every game first, and each restores its player's terminal
// before the connection goes; start brings the players' sshd back.
TEST_F(SshKit, StopEndsEachGameBeforeItsConnection) {
    std::vector<std::unique_ptr<PtySession>> players;
    for (int i = 0; i < 2; ++i) {
        players.push_back(player());
        ASSERT_TRUE(playing(*players.back()));
    }
    const CapturedRun stop = kit("stop");
    EXPECT_EQ(stop.end, exitedWith(0)) << stop.standardError;
    for (auto& session : players) {
        ASSERT_TRUE(closed(*session));
        EXPECT_TRUE(restoredForThePlayer(*session)) << session->screen().text();
    }
    const int port = std::stoi(requiredEnvironment("STRATA_SSH_PORT"));
    EXPECT_TRUE(eventually([&] {
        const int connection = connectTo(port);
        close(connection);
        return connection < 0;
    }, Millis(10000))) << "the players' sshd still listens";

    // Started again as the unit would: in the background, until the host ends.
    const pid_t starter = fork();
    if (starter == 0) {
        const std::string kitPath = requiredEnvironment("STRATA_SSH_KIT");
        const std::string user = requiredEnvironment("STRATA_SSH_USER");
        execl(kitPath.c_str(), kitPath.c_str(), "start", "--user", user.c_str(), "-o", "UnusedConnectionTimeout=3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(starter, 0);
    EXPECT_TRUE(eventually([&] {
        const int connection = connectTo(port);
        close(connection);
        return connection >= 0;
    }, Millis(10000))) << "start did not bring the players' sshd back";
}

// remove ends the games as stop does, then takes away the account, its
// home, its sshd's configuration and its PAM service.
TEST_F(SshKit, RemoveEndsTheGamesFirstThenTakesItAllAway) {
    const auto session = player();
    ASSERT_TRUE(playing(*session));
    expectHomeGone();
    const CapturedRun remove = kit("remove");
    EXPECT_EQ(remove.end, exitedWith(0)) << remove.standardError;
    ASSERT_TRUE(closed(*session));
    EXPECT_TRUE(restoredForThePlayer(*session)) << session->screen().text();
    const std::string user = requiredEnvironment("STRATA_SSH_USER");
    EXPECT_EQ(getpwnam(user.c_str()), nullptr) << "the account is still there";
    for (const std::string& path : {home(), requiredEnvironment("STRATA_SSH_CONF"), "/etc/pam.d/strata-sshd-" + user}) {
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " is still there";
    }
}

}  // namespace

// Many players at once against a Strata ssh host: frames, bytes, processor and memory per player.
//
//   strata_ssh_players N [SECONDS]
//
// Run inside scripts/ssh-host.sh (make bench-ssh). Starts N real `ssh -tt`
// clients together, each in a pseudo-terminal of its own, presses Enter in
// each once its progress lines show, then for SECONDS (default 10) keeps half
// of them idle and has the other half walk, switch kinds and dig, one key a
// frame. Prints one line of figures: frames each walking player received per
// second (counted from the frame markers in the bytes), bytes per player per
// second, the host's processor time (sshd and the games) and memory
// (proportional set size) per player, the clients' own processor time, and
// the time from starting a client to its progress lines.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/screen_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLastProgressLine = "Generating the underground...";
constexpr int kFrameMillis = 50;
// One key a frame for a walking player, each a single code so that the
// keys never pile up: mostly the next and previous kind (the panel's marker
// moves: a frame is sent), a step right and back, and an aim right and left
// (H K M P aim as the arrows do) that digs or places there.
constexpr std::string_view kWalk[] = {"e", "q", "e", "q", "d", "e", "q", "e", "q", "M",
                                      "e", "q", "e", "q", "a", "e", "q", "e", "q", "K"};

struct Player {
    pid_t pid = -1;
    int master = -1;
    bool walking = false;
    bool started = false;  // Enter pressed after the progress lines
    bool gone = false;
    Clock::time_point launched;
    double progressSeconds = 0;
    std::string head;  // output until the progress lines
    std::size_t keyIndex = 0;
    long long bytes = 0;        // during the measured window
    long long frames = 0;       // frame ends during the measured window
    std::string tail;           // the end of the last read, for a marker split across reads
};

Player launch(bool walking) {
    static int launched = 0;  // players launched so far
    Player player;
    player.walking = walking;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    const char* config = std::getenv("STRATA_SSH_CONFIG");
    player.launched = Clock::now();
    player.pid = forkpty(&player.master, nullptr, nullptr, &size);
    if (player.pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // From 127.0.0.2 on, eight players an address: a crowd comes from
        // many addresses, and the host lets each only a few logins at once.
        const std::string from = "127.0.0." + std::to_string(2 + launched / 8 % 250);
        execlp("ssh", "ssh", "-F", config, "-b", from.c_str(), "-tt", "strata", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (player.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    ++launched;
    fcntl(player.master, F_SETFL, fcntl(player.master, F_GETFL) | O_NONBLOCK);
    return player;
}

// Reads what a player's client has; counts bytes and frames while `measuring`.
void readFrom(Player& player, bool measuring) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(player.master, buffer, sizeof buffer);
        if (count <= 0) {
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                player.gone = true;
            }
            return;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(count));
        if (!player.started) {
            player.head.append(chunk);
            if (player.head.find(kLastProgressLine) != std::string::npos) {
                player.progressSeconds = std::chrono::duration<double>(Clock::now() - player.launched).count();
                player.started = true;
                player.head.clear();
                if (::write(player.master, "\r", 1) != 1) {
                    player.gone = true;
                }
            }
            continue;
        }
        if (measuring) {
            player.bytes += count;
            std::string joined = player.tail;
            joined.append(chunk);
            for (std::size_t at = joined.find(platform::kEndFrame); at != std::string::npos;
                 at = joined.find(platform::kEndFrame, at + platform::kEndFrame.size())) {
                ++player.frames;
            }
            const std::size_t keep = platform::kEndFrame.size() - 1;
            player.tail = joined.size() > keep ? joined.substr(joined.size() - keep) : joined;
        }
    }
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

struct Usage {
    double hostSeconds = 0;    // processor time of sshd and the games
    double clientSeconds = 0;  // processor time of the ssh clients
    double hostPssKiB = 0;
    int games = 0;
};

// Processor time and memory of every process in sight (this runs in the host's own process namespace).
Usage usage() {
    Usage total;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* proc = opendir("/proc");
    while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = readFile("/proc/" + name + "/stat");
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        const std::string command = stat.substr(open + 1, close - open - 1);
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double processor = 0;
        // Fields 3 on; utime and stime are the 14th and 15th.
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                processor += std::stod(field) / ticks;
            }
        }
        if (command == "ssh") {
            total.clientSeconds += processor;
        } else if (command == "sshd" || command.rfind("strata-sshd", 0) == 0 || command == "strata") {
            total.hostSeconds += processor;
            total.games += command == "strata" ? 1 : 0;
            std::istringstream rollup(readFile("/proc/" + name + "/smaps_rollup"));
            std::string line;
            while (std::getline(rollup, line)) {
                if (line.rfind("Pss:", 0) == 0) {
                    total.hostPssKiB += std::stod(line.substr(4));
                }
            }
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return total;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Reads every player's output for `millis`, pressing a key for each walking one every frame.
void play(std::vector<Player>& players, long long millis, bool measuring) {
    std::vector<pollfd> watched(players.size());
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(millis);
    Clock::time_point nextFrame = Clock::now();
    while (Clock::now() < end) {
        const Clock::time_point now = Clock::now();
        if (now >= nextFrame) {
            nextFrame += std::chrono::milliseconds(kFrameMillis);
            for (Player& player : players) {
                if (player.walking && player.started && !player.gone) {
                    const std::string_view key = kWalk[player.keyIndex++ % std::size(kWalk)];
                    if (::write(player.master, key.data(), key.size()) < 0 && errno != EAGAIN) {
                        player.gone = true;
                    }
                }
            }
        }
        for (std::size_t i = 0; i < players.size(); ++i) {
            watched[i] = {players[i].gone ? -1 : players[i].master, POLLIN, 0};
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
        if (poll(watched.data(), watched.size(), static_cast<int>(std::clamp<long long>(wait, 0, kFrameMillis))) > 0) {
            for (std::size_t i = 0; i < players.size(); ++i) {
                if (watched[i].revents != 0) {
                    readFrom(players[i], measuring);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::getenv("STRATA_SSH_CONFIG") == nullptr) {
        std::fprintf(stderr, "usage: strata_ssh_players N [SECONDS] (inside scripts/ssh-host.sh)\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const long long seconds = argc > 2 ? std::atoll(argv[2]) : 10;
    // Two descriptors a player, far beyond the usual 1,024.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    signal(SIGPIPE, SIG_IGN);

    std::vector<Player> players;
    players.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        players.push_back(launch(i % 2 == 1));
    }
    // Everyone in, or given up on after a minute.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline &&
           std::any_of(players.begin(), players.end(), [](const Player& p) { return !p.started && !p.gone; })) {
        play(players, 200, false);
    }
    play(players, 2000, false);  // past the first frames and the landing

    const Usage before = usage();
    const Clock::time_point start = Clock::now();
    play(players, seconds * 1000, true);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = usage();

    int playing = 0;
    int turnedAway = 0;
    std::vector<double> walkingFps;
    std::vector<double> progress;
    long long bytes = 0;
    long long walkingBytes = 0;
    for (const Player& player : players) {
        if (!player.started || player.gone) {
            ++turnedAway;
            continue;
        }
        ++playing;
        progress.push_back(player.progressSeconds);
        bytes += player.bytes;
        if (player.walking) {
            walkingFps.push_back(static_cast<double>(player.frames) / elapsed);
            walkingBytes += player.bytes;
        }
    }
    const double perPlayer = playing > 0 ? 1.0 / playing : 0;
    std::sort(walkingFps.begin(), walkingFps.end());
    std::printf(
        "players %d  playing %d  turned-away %d  walking-fps median %.1f min %.1f  bytes/s/player %.0f "
        "(walking %.0f)  host-cpu %.1f%% of a core (%.2f%% per player)  host-pss %.0f KiB/player  "
        "clients-cpu %.1f%%  connect-to-progress median %.2f s max %.2f s\n",
        count, playing, turnedAway, median(walkingFps), walkingFps.empty() ? 0.0 : walkingFps.front(),
        static_cast<double>(bytes) / elapsed * perPlayer,
        walkingFps.empty() ? 0.0 : static_cast<double>(walkingBytes) / elapsed / static_cast<double>(walkingFps.size()),
        (after.hostSeconds - before.hostSeconds) / elapsed * 100,
        (after.hostSeconds - before.hostSeconds) / elapsed * 100 * perPlayer, after.hostPssKiB * perPlayer,
        (after.clientSeconds - before.clientSeconds) / elapsed * 100, median(progress),
        progress.empty() ? 0.0 : *std::max_element(progress.begin(), progress.end()));

    for (Player& player : players) {
        kill(player.pid, SIGTERM);
    }
    for (Player& player : players) {
        waitpid(player.pid, nullptr, 0);
        close(player.master);
    }
    return turnedAway == 0 ? 0 : 1;
}

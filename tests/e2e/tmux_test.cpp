// Frames through a real tmux: a pane's program writes the encoder's frames of
// scripted play, tmux draws the pane on its own terminal (the emulator here),
// and that must show every cell of the model, in a pane as wide as its window
// (where tmux may pass rows shifted in place on) and in one beside another
// pane (where it redraws them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/screen_encoder.h"
#include "support/fill_terminal.h"
#include "support/pty_session.h"
#include "support/scripted_play.h"

namespace {

using platform::ColorMode;
using testing_support::Millis;
using testing_support::PtyOptions;
using testing_support::PtySession;

constexpr int kFrames = 400;
constexpr int kCheckEvery = 100;

// A tmux server of the test's own, on a socket in a folder of its own, with
// no status line and 24-bit colour passed on to the emulator.
class TmuxServer {
public:
    TmuxServer() {
        char pattern[] = "/tmp/strata-tmux-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ + "/tmux.conf") << "set -g status off\n"
                                                 "set -as terminal-features ',xterm*:RGB'\n";
    }
    ~TmuxServer() {
        tmux("kill-server");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Runs a tmux command on this server; true when it succeeded.
    bool tmux(const std::string& arguments) const {
        return std::system(("tmux -S '" + socket() + "' -f '" + folder_ + "/tmux.conf' " + arguments +
                            " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    // The pane's program: the frames written to its terminal as they are,
    // line feeds not made new lines, as the game's own modes have it.
    std::string writer(const std::string& frames) const {
        const std::string file = folder_ + "/frames-" + std::to_string(written_++);
        std::ofstream(file, std::ios::binary) << frames;
        return "'stty -opost -echo; cat " + file + "; exec sleep 600'";
    }

    std::vector<std::string> attach() const { return {"tmux", "-S", socket(), "attach", "-t", "strata"}; }

private:
    std::string socket() const { return folder_ + "/socket"; }

    std::string folder_;
    mutable int written_ = 0;
};

struct Layout {
    const char* name;
    int columns;  // of the emulator, which tmux's window takes
    const char* split;  // the tmux command that adds another pane, or nothing
};

TEST(ThroughTmux, EveryCellOfScriptedPlayShowsInAWholeWidthPaneAndInOneBesideAnother) {
    const std::vector<testing_support::PlayedFrame> play = testing_support::playScript(42, kFrames);
    const Layout layouts[] = {
        {"a pane as wide as its window", 80, ""},
        {"a pane beside another", 120, "split-window -h -d -l 39 -t strata 'exec sleep 600'"},
    };
    for (const Layout& layout : layouts) {
        // What the game sends under tmux, what it sends on a terminal with
        // bce (rows shifted and moved), and the page's 24-bit colour.
        for (const char* kind : {"TmuxLineFeeds16", "LineFeeds16", "Bce24"}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + kind);
            const platform::EncoderOptions& options = testing_support::kindNamed(kind).options;
            platform::ScreenEncoder encoder;
            platform::configureEncoder(encoder, options);
            TmuxServer server;
            std::string frames;
            std::optional<PtySession> client;
            for (int frame = 0; frame < kFrames; ++frame) {
                platform::encodeFrame(encoder, play[static_cast<std::size_t>(frame)].screen, platform::kConsoleRows,
                                      frames);
                if (frame % kCheckEvery != kCheckEvery - 1) {
                    continue;
                }
                SCOPED_TRACE("after frame " + std::to_string(frame));
                if (!client) {
                    // The panes take their sizes before anything is written:
                    // tmux rewraps what a pane holds when it narrows.
                    ASSERT_TRUE(server.tmux("new-session -d -s strata -x " + std::to_string(layout.columns) +
                                            " -y 25 'exec sleep 600'"));
                    if (*layout.split != '\0') {
                        ASSERT_TRUE(server.tmux(layout.split));
                    }
                }
                // Every frame from the first, which clears the pane.
                ASSERT_TRUE(server.tmux("respawn-pane -k -t strata:0.0 " + server.writer(frames)));
                if (!client) {
                    PtyOptions attach;
                    attach.command = server.attach();
                    attach.columns = layout.columns;
                    attach.environment = {{"TERM", "xterm-256color"}, {"TMUX", std::nullopt}};
                    client.emplace(attach);
                }
                const platform::ConsoleCells& model = play[static_cast<std::size_t>(frame)].screen;
                EXPECT_TRUE(client->waitFor(
                    [&] {
                        return static_cast<bool>(testing_support::showsCells(client->screen(), model, platform::kConsoleRows,
                                                                             options.colorMode, options.unicode));
                    },
                    Millis(10000)))
                    << testing_support::showsCells(client->screen(), model, platform::kConsoleRows, options.colorMode,
                                                   options.unicode)
                           .message();
            }
        }
    }
}

}  // namespace

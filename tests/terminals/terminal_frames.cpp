// The two programs a real terminal runs for scripts/test-terminals.mjs, in one binary.
//
//   play CONTROL FOLDER       each operation the encoder may use, alone, then
//                             scripted play on a fixed world, its frames made by
//                             the game's own encoder with the options the game
//                             picks from this terminal's environment; it stops at
//                             each checkpoint until a line arrives on CONTROL.
//   reference CONTROL FOLDER  draws, for each line read from CONTROL, a plain full
//                             redraw of the screen libvterm computes from a file of
//                             bytes, one cell changed when asked (the control).
//
// Both say what they did through files in FOLDER, written whole and then renamed,
// so the driver never reads half of one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/death.h"
#include "console/viewport.h"
#include "core/world.h"
#include "game/frame.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/terminal_state.h"
#include "support/scripted_play.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::FrameKind;

constexpr unsigned kSeed = 42;        // open ground to the right of the start, hills to the left
constexpr int kScriptFrames = 200;    // one whole round of the scripted keys
constexpr int kCheckpointsPerKind = 2;
constexpr int kFallRows = 14;         // lifted this far, the player falls with the view following row by row
constexpr int kFallFrames = 40;       // time enough to land

struct Step {
    platform::ConsoleCells screen;
    std::string checkpoint;  // empty: written, not looked at
    bool resized = false;    // the terminal changed size just before: a full redraw
};

// The model after one frame of play with these keys.
platform::ConsoleCells playOne(World& world, const std::string& keys) {
    platform::pushInput(keys);
    playFrame(world);
    return testing_support::modelSnapshot();
}

// The whole script, in memory mode: walking, jumps and diagonals over the
// hills, digs and places, the panel's keys, a fall from high up, the death
// screen, and a resize. The first frames of each kind of move are checkpoints.
std::vector<Step> scriptedSteps() {
    platform::useMemoryTerminal();
    const std::unique_ptr<World> world = seededWorld(kSeed);
    platform::startGameScreen();
    std::vector<Step> steps;
    int seen[testing_support::kFrameKinds] = {};
    ViewOrigin origin = viewOrigin(world->player->x, world->player->y);
    for (int frame = 0; frame < kScriptFrames; ++frame) {
        Step step{playOne(*world, testing_support::scriptedKeys(frame)), {}};
        const ViewOrigin next = viewOrigin(world->player->x, world->player->y);
        if (frame == 0) {
            step.checkpoint = "first";
        } else {
            const FrameKind kind = testing_support::classify(steps.back().screen, step.screen, origin, next);
            int& count = seen[static_cast<int>(kind)];
            if (kind != FrameKind::Idle && count < kCheckpointsPerKind) {
                step.checkpoint = std::string(testing_support::frameKindName(kind)) + "-" + std::to_string(++count);
            }
        }
        origin = next;
        steps.push_back(step);
    }
    steps.back().checkpoint = "walked";

    Entity& player = *world->player;
    player.y += kFallRows;
    player.velocityY = 0.0F;
    for (int frame = 0; frame < kFallFrames; ++frame) {
        steps.push_back({playOne(*world, ""), frame == 6 ? "falling" : ""});
    }
    steps.back().checkpoint = "landed";

    // The death screen as the game draws it, without waiting for a death.
    platform::clearScreen();
    drawDeathMessage(player.damageMessage.empty() ? "You fell" : player.damageMessage);
    steps.push_back({testing_support::modelSnapshot(), "death"});
    steps.push_back({playOne(*world, "d"), "after-death"});
    steps.push_back({playOne(*world, "d"), "resize", true});
    platform::takeOutput();
    return steps;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            std::exit(3);
        }
        done += static_cast<std::size_t>(written);
    }
}

// Writes a file whole under a temporary name, then gives it its name.
void publish(const std::string& path, const std::string& contents) {
    const std::string temporary = path + ".part";
    std::ofstream(temporary, std::ios::binary) << contents;
    std::rename(temporary.c_str(), path.c_str());
}

// Blocks until the driver sends a line on the control pipe; false at its end.
bool awaitLine(int control, std::string& line) {
    line.clear();
    char c = 0;
    while (::read(control, &c, 1) == 1) {
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    return false;
}

// Which of the terminal's fills the encoder trusts to take the current
// background: one switch for every operation, or one for each kind of them.
[[maybe_unused]] std::string trustedFills(bool every) { return every ? "all" : "none"; }

template <typename PerOperation>
std::string trustedFills(const PerOperation& fills) {
    std::string names;
    for (const auto& [trusted, name] : {std::pair{fills.erased, "erased"}, std::pair{fills.insertedCells, "inserted"},
                                        std::pair{fills.deletedCells, "deleted"}, std::pair{fills.movedLines, "lines"}}) {
        if (trusted) {
            names += names.empty() ? name : std::string(",") + name;
        }
    }
    return names.empty() ? "none" : names;
}

const char* colourModeName(platform::ColorMode mode) {
    return mode == platform::ColorMode::TrueColor ? "24bit" : "16";
}

// Each operation a frame may use, alone, on a screen of text in one colour,
// with another background current: a terminal that fills with the current
// background shows the new cells in it, as libvterm does.
struct Operation {
    const char* name;
    const char* bytes;  // after the cursor move and the colour
    int column;
    int row;
};
constexpr Operation kOperations[] = {
    {"erase-characters", "\x1b[5X", 9, 2},   // ECH
    {"erase-line", "\x1b[K", 19, 3},         // EL
    {"insert-characters", "\x1b[4@", 9, 4},  // ICH
    {"delete-characters", "\x1b[4P", 9, 5},  // DCH
    {"insert-lines", "\x1b[2L", 0, 7},       // IL
    {"delete-lines", "\x1b[2M", 0, 11},      // DL
};

std::string operationScreen(const Operation& operation, platform::ColorMode mode) {
    const bool rgb = mode == platform::ColorMode::TrueColor;
    std::string out = "\x1b[?2026h\x1b[0m\x1b[2J";
    out += rgb ? "\x1b[38;2;255;255;255;48;2;0;0;128m" : "\x1b[97;44m";
    for (int row = 0; row < platform::kMinimumRows; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < platform::kConsoleColumns; ++column) {
            out += static_cast<char>('a' + (row + column) % 26);
        }
    }
    out += "\x1b[" + std::to_string(operation.row + 1) + ";" + std::to_string(operation.column + 1) + "H";
    out += rgb ? "\x1b[48;2;128;0;0m" : "\x1b[41m";
    out += operation.bytes;
    return out + "\x1b[0m\x1b[?2026l";
}

int play(int control, const std::string& folder) {
    const std::vector<Step> steps = scriptedSteps();
    platform::ByteTerminal terminal;
    platform::backend::start(terminal);  // the game's own start: its modes and its choice of options
    const platform::EncoderOptions& options = terminal.options;
    std::ostringstream chosen;
    chosen << "columns " << terminal.columns << "\nrows " << terminal.rows << "\ncolours "
           << colourModeName(options.colorMode) << "\nunicode " << options.unicode << "\ncolouredFills "
           << trustedFills(options.colouredFills) << "\nmoveCells " << options.moveCells << "\nambiguousWide "
           << options.ambiguousWide << "\n";
    publish(folder + "/options", chosen.str());

    int checkpoint = 0;
    std::string line;
    const auto checkpointFile = [&](const std::string& name) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", checkpoint++);
        return folder + "/" + number + name + ".bin";
    };
    for (const Operation& operation : kOperations) {
        const std::string bytes = operationScreen(operation, options.colorMode);
        writeAll(STDOUT_FILENO, bytes);
        publish(checkpointFile(std::string("op-") + operation.name), bytes);
        if (!awaitLine(control, line)) {
            platform::backend::stop();
            return 1;
        }
    }

    terminal.forgetScreen();
    std::string sent;  // every frame's bytes so far: the first is a whole redraw
    for (const Step& step : steps) {
        if (step.resized) {
            terminal.forgetScreen();
        }
        terminal.encodeNext(step.screen);
        writeAll(STDOUT_FILENO, terminal.frame);
        sent += terminal.frame;
        if (!step.checkpoint.empty()) {
            publish(checkpointFile(step.checkpoint), sent);
            if (!awaitLine(control, line)) {
                break;
            }
        }
    }
    platform::backend::stop();
    publish(folder + "/played", "");
    return 0;
}

std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sgrColour(const testing_support::TermColor& colour, bool foreground) {
    using Kind = testing_support::TermColor::Kind;
    switch (colour.kind) {
        case Kind::Default:
            return foreground ? "39" : "49";
        case Kind::Indexed:
            if (colour.index < 8) {
                return std::to_string((foreground ? 30 : 40) + colour.index);
            }
            if (colour.index < 16) {
                return std::to_string((foreground ? 90 : 100) + colour.index - 8);
            }
            return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(colour.index);
        case Kind::Rgb:
            return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(colour.red) + ";" +
                   std::to_string(colour.green) + ";" + std::to_string(colour.blue);
    }
    return "";
}

void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Another look for the control's cell: another background. Its glyph stays,
// since a glyph may reach a pixel into the next cell in some fonts, and the
// control must change one cell only.
testing_support::TermCell changedCell(testing_support::TermCell cell) {
    using testing_support::TermColor;
    const TermColor& was = cell.background;
    if (was.kind == TermColor::Kind::Rgb) {
        cell.background = TermColor::rgb(static_cast<std::uint8_t>(255 - was.red),
                                         static_cast<std::uint8_t>(255 - was.green),
                                         static_cast<std::uint8_t>(255 - was.blue));
    } else {
        cell.background = TermColor::indexed(was.kind == TermColor::Kind::Default ? 5 : (was.index + 3) % 8);
    }
    return cell;
}

// Every cell written in its own colours, left to right and top to bottom,
// with nothing the terminal might fill or move: the plainest way to draw it.
std::string plainRedraw(const testing_support::VtermScreen& screen, int changedColumn, int changedRow) {
    std::string out = "\x1b[?2026h\x1b[0m\x1b[2J";
    for (int row = 0; row < screen.rows(); ++row) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < screen.columns(); ++column) {
            testing_support::TermCell cell = screen.cell(column, row);
            if (column == changedColumn && row == changedRow) {
                cell = changedCell(cell);
            }
            out += "\x1b[0;" + sgrColour(cell.foreground, true) + ";" + sgrColour(cell.background, false) + "m";
            appendUtf8(out, cell.glyph == 0 ? U' ' : cell.glyph);
        }
    }
    return out + "\x1b[0m\x1b[?2026l";
}

// Two corner cells coloured on a blank screen: where they land tells the
// driver where the grid of cells lies in the window, and how large a cell is.
std::string calibration(int columns, int rows) {
    return "\x1b[0m\x1b[2J\x1b[1;1H\x1b[41m \x1b[" + std::to_string(rows) + ";" + std::to_string(columns) +
           "H\x1b[44m \x1b[0m";
}

int reference(int control, const std::string& folder) {
    // The game's screen modes: the alternate screen, no cursor, no autowrap.
    writeAll(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l\x1b[?7l");
    std::string line;
    for (int drawn = 0; awaitLine(control, line); ++drawn) {
        std::istringstream words(line);
        std::string command;
        std::string file;
        int changedColumn = -1;
        int changedRow = -1;
        words >> command >> file >> changedColumn >> changedRow;
        if (command == "quit") {
            break;
        }
        if (command == "calibrate") {
            writeAll(STDOUT_FILENO, calibration(platform::kConsoleColumns, platform::kMinimumRows));
        } else {
            testing_support::VtermScreen screen(platform::kConsoleColumns, platform::kMinimumRows);
            screen.feed(fileContents(file));
            writeAll(STDOUT_FILENO, plainRedraw(screen, changedColumn, changedRow));
        }
        publish(folder + "/drawn-" + std::to_string(drawn), "");
    }
    writeAll(STDOUT_FILENO, "\x1b[?7h\x1b[?25h\x1b[?1049l");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s play|reference CONTROL-FIFO FOLDER\n", argv[0]);
        return 2;
    }
    // Read and write: the pipe never reads as ended while the driver reopens it.
    const int control = ::open(argv[2], O_RDWR);
    if (control < 0) {
        std::perror(argv[2]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "play") {
        return play(control, argv[3]);
    }
    if (mode == "reference") {
        return reference(control, argv[3]);
    }
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}

// What the page must show for the world of a given second, for the browser
// tests: the progress lines, where the player starts, the blocks asked about,
// and the viewport for a player position after some cells were dug.
//
//   strata_web_reference SECOND [air X Y]... [player X Y] [block X Y]... [rest X Y]...
//
// Prints one JSON object: "progress" (the start-up lines), "start" (the
// player's starting cell), "blocks" and "rests" (for each query in order: the
// block id, and the row a player let go there comes to rest on), and
// "viewport": 24 rows of 60 cells, each the glyph and the background colour
// as #rrggbb.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/viewport.h"
#include "core/world.h"
#include "platform/console.h"
#include "platform/screen/screen_encoder.h"
#include "support/known_world.h"
#include "worldgen/generate.h"

namespace {

std::string colorOf(BlockType block) {
    const platform::Rgb rgb = platform::kConsolePalette[static_cast<std::size_t>((blockColor(block) >> 4) & 0x0F)];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
    return text;
}

[[noreturn]] void usage() {
    std::fputs("usage: strata_web_reference SECOND [air X Y]... [player X Y] [block X Y]... [rest X Y]...\n",
               stderr);
    std::exit(2);
}

int number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') {
        usage();
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
    }
    platform::useMemoryTerminal();  // generation's progress text stays in memory
    auto world = std::make_unique<World>(World::Empty{});
    std::srand(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
    const std::vector<Biome> plan = planBiomes();
    std::srand(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
    buildBiomes(*world);

    int playerX = kPlayerStartColumn;
    int playerY = kPlayerStartRow;
    std::string blocks;
    std::string rests;
    for (int i = 2; i < argc; i += 3) {
        if (i + 2 >= argc) {
            usage();
        }
        const std::string command = argv[i];
        const int x = number(argv[i + 1]);
        const int y = number(argv[i + 2]);
        if (command == "air") {
            world->setBlock(x, y, Air);
        } else if (command == "player") {
            playerX = x;
            playerY = y;
        } else if (command == "block") {
            blocks += (blocks.empty() ? "" : ",") + std::to_string(world->getBlock(x, y));
        } else if (command == "rest") {
            rests += (rests.empty() ? "" : ",") + std::to_string(restingRow(*world, x, y));
        } else {
            usage();
        }
    }

    std::printf("{\"progress\":[");
    const std::vector<std::string> progress = progressLines(plan);
    for (std::size_t n = 0; n < progress.size(); ++n) {
        std::printf("%s\"%s\"", n == 0 ? "" : ",", progress[n].c_str());
    }
    std::printf("],\n");
    std::printf("\"start\":[%d,%d],\"blocks\":[%s],\"rests\":[%s],\n", kPlayerStartColumn, kPlayerStartRow,
                blocks.c_str(), rests.c_str());
    std::printf("\"viewport\":[");
    const ViewOrigin origin = viewOrigin(playerX, playerY);
    for (int row = 0; row < kViewRows; ++row) {
        std::printf("%s\n[", row == 0 ? "" : ",");
        for (int column = 0; column < kViewColumns; ++column) {
            const int x = origin.left + column;
            const int y = origin.top - row;
            const bool player = x == playerX && y == playerY;
            std::printf("%s[\"%s\",\"%s\"]", column == 0 ? "" : ",", player ? "\u263b" : " ",
                        colorOf(static_cast<BlockType>(world->getBlock(x, y))).c_str());
        }
        std::printf("]");
    }
    std::printf("]}\n");
    return 0;
}

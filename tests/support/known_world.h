// What a known world shows before play: its progress lines, and where a player let go comes to rest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/world.h"
#include "worldgen/generate.h"

// The lines world generation prints for `plan`, from "GENERATING WORLD" (and
// the blank line under it) to "Generating the underground...".
inline std::vector<std::string> progressLines(const std::vector<Biome>& plan) {
    std::vector<std::string> lines = {"GENERATING WORLD", ""};
    for (std::size_t n = 0; n < plan.size(); ++n) {
        const char* name = "?";
        switch (plan[n].kind) {
            case BiomeKind::Plains:
                name = "plains...";
                break;
            case BiomeKind::Forest:
                name = "forest...";
                break;
            case BiomeKind::Mountains:
                name = "mountains...";
                break;
            case BiomeKind::Sea:
                name = "sea...";
                break;
        }
        lines.push_back("Generating biome " + std::to_string(n + 1) + ": " + name);
    }
    lines.push_back("Generating the underground...");
    return lines;
}

// The row a player let go at (x, y) comes to rest on: just above the first
// solid cell below it.
inline int restingRow(const World& world, int x, int y) {
    while (world.getBlock(x, y - 1) == Air) {
        --y;
    }
    return y;
}

// The size message: its sentences word-wrapped to the terminal's width and centred on a cleared screen.
#include "platform/screen/size_message.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/screen/encoding.h"

namespace platform {

using screen::appendAbsolute;
using screen::appendNumber;
using screen::kClearScreen;

namespace {

// Greedy word wrap to `width`; a word longer than a line is cut.
std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    const auto limit = static_cast<std::size_t>(width);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view word = text.substr(start, end - start);
        // Past the last word this lands beyond the text's end, which ends the loop.
        start = end + 1;
        // The 1 is the joining space. At width 10, "This one is 60 x 20." becomes "This one", "is
        // 60 x" and "20.": adding "is" to "This one" would take 8 + 1 + 2 = 11.
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        // `line` is empty whenever this loop runs, since a word over the limit has just flushed
        // it; the cut pieces so keep their order. The last piece, never empty, starts the next
        // line.
        while (word.size() > limit) {
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> sizeMessageLines(int columns, int rows) {
    std::string needed = "Strata needs a terminal of at least ";
    appendNumber(needed, kMinimumColumns);
    needed += " x ";
    appendNumber(needed, kMinimumRows);
    needed += '.';
    std::string now = "This one is ";
    appendNumber(now, columns);
    now += " x ";
    appendNumber(now, rows);
    now += '.';
    std::vector<std::string> lines;
    for (const std::string& sentence : {needed, now, std::string("Please make it larger.")}) {
        // A width of 0 would make the cutting loop in wrapWords remove nothing and never end,
        // hence at least 1.
        for (std::string& line : wrapWords(sentence, std::max(columns, 1))) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void encodeSizeMessage(ScreenEncoder& encoder, int columns, int rows, std::string& out) {
    const std::vector<std::string> lines = sizeMessageLines(columns, rows);
    out += kBeginFrame;
    out += kClearScreen;
    // With 24 rows and 3 lines, top is 10. When the lines outnumber the rows it is 0, and the loop
    // drops the last ones.
    const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t line = 0; line < lines.size() && top + static_cast<int>(line) < rows; ++line) {
        const int width = static_cast<int>(lines[line].size());
        appendAbsolute(out, std::max(0, (columns - width) / 2), top + static_cast<int>(line));
        out += lines[line];
    }
    out += kEndFrame;
    // The note bypassed `shown` and the cursor and pen records; without this, the next encodeFrame
    // could compare against the old picture and leave the note's text standing.
    invalidateScreen(encoder);
}

}  // namespace platform

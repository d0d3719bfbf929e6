// Encoding frames: the cheapest cursor moves and colour changes that bring the terminal up to date.
#include "platform/screen_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";  // in the terminal's own colours
constexpr int kGapRewriteLimit = 8;  // longest run of unchanged cells worth resending instead of a move

int digitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// Where the dry runs that price a way write: only the count of bytes, and
// past a limit the run may stop, since it has lost.
struct ByteCounter {
    std::size_t bytes = 0;
    std::size_t limit = SIZE_MAX;

    ByteCounter& operator+=(char /*byte*/) {
        ++bytes;
        return *this;
    }
    ByteCounter& operator+=(std::string_view text) {
        bytes += text.size();
        return *this;
    }
    void append(const char* /*text*/, std::size_t length) { bytes += length; }
    void append(std::size_t count, char /*byte*/) { bytes += count; }
    std::size_t size() const { return bytes; }
};

bool pastLimit(const ByteCounter& out) { return out.bytes > out.limit; }
bool pastLimit(const std::string& /*out*/) { return false; }

template <typename Out>
void appendNumber(Out& out, int value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) {
        out += digits[--length];
    }
}

// --- How cells look: what the terminal shows, compared as one number each.

bool isBlank(std::uint8_t glyph) { return glyph == 0 || glyph == ' '; }

CellLook blankLook(int background) { return CellLook{' '} << 8 | static_cast<CellLook>(background) << 4; }

CellLook lookOf(ConsoleCell cell) {
    if (isBlank(cell.glyph)) {
        return blankLook(cell.attribute >> 4);
    }
    return CellLook{cell.glyph} << 8 | cell.attribute;
}

bool looksBlank(CellLook look) { return (look >> 8) == ' '; }
std::uint8_t glyphOf(CellLook look) { return static_cast<std::uint8_t>(look >> 8); }
int foregroundOf(CellLook look) { return static_cast<int>(look & 0x0F); }
int backgroundOf(CellLook look) { return static_cast<int>((look >> 4) & 0x0F); }

// --- Colours.

template <typename Out>
void appendColor(const ScreenEncoder& encoder, Out& out, int consoleColor, bool background) {
    if (encoder.options.colorMode == ColorMode::TrueColor) {
        const Rgb& rgb = kConsolePalette[static_cast<std::size_t>(consoleColor)];
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
        return;
    }
    const int ansi = ansiColor(consoleColor);
    const int normalBase = background ? 40 : 30;
    const int brightBase = background ? 100 : 90;
    appendNumber(out, ansi < 8 ? normalBase + ansi : brightBase + ansi - 8);
}

// One SGR that sets the colours given; -1: that one is left as it is.
template <typename Out>
void appendColors(const ScreenEncoder& encoder, Out& out, int foreground, int background) {
    out += "\x1b[";
    if (foreground >= 0) {
        appendColor(encoder, out, foreground, false);
    }
    if (foreground >= 0 && background >= 0) {
        out += ';';
    }
    if (background >= 0) {
        appendColor(encoder, out, background, true);
    }
    out += 'm';
}

// --- Cursor moves: each candidate's length in bytes, then the cheapest is sent.

int absoluteCost(int column, int row) {
    if (column == 0) {
        return row == 0 ? 3 : 3 + digitCount(row + 1);  // CSI H, CSI r H
    }
    return 4 + digitCount(row + 1) + digitCount(column + 1);  // CSI r ; c H
}

template <typename Out>
void appendAbsolute(Out& out, int column, int row) {
    out += "\x1b[";
    if (row > 0 || column > 0) {
        appendNumber(out, row + 1);
    }
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

// CSI n <final>, the count 1 implied: the relative moves, the column, the
// insertions, deletions and erasures.
int countedCost(int count) { return count == 0 ? 0 : count == 1 ? 3 : 3 + digitCount(count); }

template <typename Out>
void appendCounted(Out& out, int count, char final) {
    if (count == 0) {
        return;
    }
    out += "\x1b[";
    if (count > 1) {
        appendNumber(out, count);
    }
    out += final;
}

// The terminal's state a row's bytes start from and leave behind.
struct Live {
    int column = -1;  // -1: not known
    int row = -1;
    int foreground = -1;
    int background = -1;
};

// Brings one row of the terminal to its target, writing to `out`; run on
// copies of the row and the live state, it is the dry run that prices a way.
template <typename Out>
struct RowWriter {
    const ScreenEncoder& encoder;
    int row;
    RowLooks& shown;
    Live& live;
    Out& out;

    bool fillsKnown() const { return encoder.options.colouredFills && live.background >= 0; }
    CellLook fillLook() const { return fillsKnown() ? blankLook(live.background) : kUnknownLook; }

    void appendGlyph(std::uint8_t glyph) const {
        const Utf8Bytes& bytes = encoder.glyphBytes[glyph];
        out.append(bytes.bytes.data(), bytes.length);
    }

    // Resending the unchanged cells up to `column` moves the cursor too:
    // worth it for a short gap already in the current colours.
    int gapRewriteCost(int column) const {
        int cost = 0;
        for (int c = live.column; c < column; ++c) {
            const CellLook look = shown[static_cast<std::size_t>(c)];
            const bool inPen = looksBlank(look) ? backgroundOf(look) == live.background
                                                : look != kUnknownLook && foregroundOf(look) == live.foreground &&
                                                      backgroundOf(look) == live.background;
            if (!inPen) {
                return INT_MAX;
            }
            cost += encoder.glyphBytes[glyphOf(look)].length;
        }
        return cost;
    }

    enum class Horizontal { None, Right, Left, Backspaces, Return, Column, Rewrite };

    // The cheapest way along this row from where the cursor is (its column
    // maybe unknown) to `column`.
    Horizontal horizontal(int column, int& cost) const {
        Horizontal best = Horizontal::Column;  // CSI n G
        cost = countedCost(column + 1);
        const auto consider = [&](Horizontal way, int wayCost) {
            if (wayCost < cost) {
                best = way;
                cost = wayCost;
            }
        };
        consider(Horizontal::Return, 1 + countedCost(column));
        if (live.column < 0) {
            return best;
        }
        if (column == live.column) {
            cost = 0;
            return Horizontal::None;
        }
        if (column > live.column) {
            consider(Horizontal::Right, countedCost(column - live.column));
            if (column - live.column <= kGapRewriteLimit) {
                consider(Horizontal::Rewrite, gapRewriteCost(column));
            }
        } else {
            consider(Horizontal::Left, countedCost(live.column - column));
            consider(Horizontal::Backspaces, live.column - column);
        }
        return best;
    }

    void appendHorizontal(Horizontal way, int column) {
        switch (way) {
            case Horizontal::None:
                break;
            case Horizontal::Right:
                appendCounted(out, column - live.column, 'C');
                break;
            case Horizontal::Left:
                appendCounted(out, live.column - column, 'D');
                break;
            case Horizontal::Backspaces:
                out.append(static_cast<std::size_t>(live.column - column), '\b');
                break;
            case Horizontal::Return:
                out += '\r';
                appendCounted(out, column, 'C');
                break;
            case Horizontal::Column:
                appendCounted(out, column + 1, 'G');
                break;
            case Horizontal::Rewrite:
                for (int c = live.column; c < column; ++c) {
                    appendGlyph(glyphOf(shown[static_cast<std::size_t>(c)]));
                }
                break;
        }
        live.column = column;
    }

    // One row up or down is also an index (ESC D) or a reverse index (ESC
    // M), a byte shorter than CSI B or CSI A; neither scrolls here, since
    // the cursor never moves past the rows the frame has.
    int verticalCost(int rows) const {
        if (rows > 0 && encoder.options.lineFeedMoves) {
            return std::min(rows, countedCost(rows));
        }
        return rows == 1 || rows == -1 ? 2 : countedCost(rows < 0 ? -rows : rows);
    }

    void appendVertical(int rows) {
        if (rows > 0 && encoder.options.lineFeedMoves && rows <= countedCost(rows)) {
            out.append(static_cast<std::size_t>(rows), '\n');
        } else if (rows == 1 || rows == -1) {
            out += rows < 0 ? "\x1b" "M" : "\x1b" "D";
        } else {
            appendCounted(out, rows < 0 ? -rows : rows, rows < 0 ? 'A' : 'B');
        }
        live.row = row;
    }

    // To this row, in any column: for the line insertions and deletions.
    void moveToRow() {
        if (live.row == row) {
            return;
        }
        if (live.row < 0 || verticalCost(row - live.row) > absoluteCost(0, row)) {
            appendAbsolute(out, 0, row);
            live.row = row;
            live.column = 0;
            return;
        }
        appendVertical(row - live.row);
    }

    // A move down or up keeps the column, so the horizontal part is the same from any row.
    void moveTo(int column) {
        int cost = 0;
        const Horizontal way = horizontal(column, cost);
        if (live.row == row) {
            appendHorizontal(way, column);
            return;
        }
        if (live.row >= 0 && verticalCost(row - live.row) + cost <= absoluteCost(column, row)) {
            appendVertical(row - live.row);
            appendHorizontal(way, column);
            return;
        }
        appendAbsolute(out, column, row);
        live.row = row;
        live.column = column;
    }

    // The bytes moveTo(column) would send.
    int moveCost(int column) const {
        int cost = 0;
        horizontal(column, cost);
        if (live.row == row) {
            return cost;
        }
        const int absolute = absoluteCost(column, row);
        return live.row >= 0 ? std::min(verticalCost(row - live.row) + cost, absolute) : absolute;
    }

    // Of the colours wanted (-1: any), those that differ from the terminal's; -1: none.
    std::pair<int, int> colorChange(int foreground, int background) const {
        return {foreground >= 0 && foreground != live.foreground ? foreground : -1,
                background >= 0 && background != live.background ? background : -1};
    }

    // The bytes setColors(foreground, background) would send.
    int colorsCost(int foreground, int background) const {
        const auto [changedForeground, changedBackground] = colorChange(foreground, background);
        if (changedForeground < 0 && changedBackground < 0) {
            return 0;
        }
        ByteCounter bytes;
        appendColors(encoder, bytes, changedForeground, changedBackground);
        return static_cast<int>(bytes.size());
    }

    // Only the colours that differ from the terminal's are sent; -1: any.
    void setColors(int foreground, int background) {
        const auto [changedForeground, changedBackground] = colorChange(foreground, background);
        if (changedForeground < 0 && changedBackground < 0) {
            return;
        }
        appendColors(encoder, out, changedForeground, changedBackground);
        live.foreground = changedForeground >= 0 ? changedForeground : live.foreground;
        live.background = changedBackground >= 0 ? changedBackground : live.background;
    }

    void write(int column, CellLook look) {
        moveTo(column);
        if (looksBlank(look)) {
            setColors(-1, backgroundOf(look));
        } else {
            setColors(foregroundOf(look), backgroundOf(look));
        }
        appendGlyph(glyphOf(look));
        shown[static_cast<std::size_t>(column)] = look;
        // Past the last column the cursor stays put on some terminals and
        // moves on others (a pending wrap): it is no longer known.
        live.column = column + 1 < kConsoleColumns ? column + 1 : -1;
    }

    // CSI n X, or CSI K to the row's end: blanks in the current background.
    void erase(int column, int count, int background) {
        moveTo(column);
        setColors(-1, background);
        if (column + count == kConsoleColumns) {
            out += "\x1b[K";
        } else {
            appendCounted(out, count, 'X');
        }
        std::fill_n(shown.begin() + column, count, blankLook(background));
    }

    // CSI n P: the cells right of `column` move left, the row's end is filled.
    void deleteCells(int column, int count) {
        moveTo(column);
        appendCounted(out, count, 'P');
        std::copy(shown.begin() + column + count, shown.end(), shown.begin() + column);
        std::fill(shown.end() - count, shown.end(), fillLook());
    }

    // CSI n @: the cells from `column` on move right, the last ones drop off.
    void insertCells(int column, int count) {
        moveTo(column);
        appendCounted(out, count, '@');
        std::copy_backward(shown.begin() + column, shown.end() - count, shown.end());
        std::fill_n(shown.begin() + column, count, fillLook());
    }

    // The row's differing cells in [first, end), a run of blanks erased where that is shorter.
    void writeChanges(const RowLooks& target, int first = 0, int end = kConsoleColumns) {
        for (int column = first; column < end; ++column) {
            // Most cells are unchanged: the next change is looked for many cells at a time.
            column = static_cast<int>(std::mismatch(shown.begin() + column, shown.begin() + end, target.begin() + column).first -
                                      shown.begin());
            if (column == end || pastLimit(out)) {
                break;
            }
            const CellLook look = target[static_cast<std::size_t>(column)];
            if (encoder.options.colouredFills && looksBlank(look)) {
                const int run = eraseRun(target, column);
                if (run > 0) {
                    erase(column, run, backgroundOf(look));
                    column += run - 1;
                    continue;
                }
            }
            write(column, look);
        }
    }

    // How many cells from `column` (a changed blank) to erase at once; 0
    // where writing them is as short.
    int eraseRun(const RowLooks& target, int column) const {
        const CellLook blank = target[static_cast<std::size_t>(column)];
        int end = column;
        int lastChange = column;
        while (end < kConsoleColumns && target[static_cast<std::size_t>(end)] == blank) {
            if (shown[static_cast<std::size_t>(end)] != blank) {
                lastChange = end;
            }
            ++end;
        }
        int next = end;  // the next change after the run: erasing leaves the cursor further from it
        while (next < kConsoleColumns && shown[static_cast<std::size_t>(next)] == target[static_cast<std::size_t>(next)]) {
            ++next;
        }
        const int written = (lastChange - column + 1) * encoder.glyphBytes[' '].length;
        if (end == kConsoleColumns) {
            return written > 3 ? end - column : 0;
        }
        const int count = lastChange - column + 1;
        const int detour = next < kConsoleColumns ? countedCost(next - column) - countedCost(next - lastChange - 1) : 0;
        return countedCost(count) + detour < written ? count : 0;
    }
};

// --- Rows shifted in place.

constexpr int kMostShifted = 5;  // the widest shift looked for, in columns or rows

// Part of a row moved sideways: the cells [start, end) shift by `count`, the
// cells that come in take the fill, the rest of the row stays.
struct Shift {
    int count = 0;  // 0: no shift
    bool left = false;
    int start = 0;
    int end = 0;
    int fill = -1;  // the background set before the shift; -1: the current one
};

// A shift within the row is a deletion at one end of its span and an
// insertion at the other, which leaves the cells right of the span where
// they were; a span to the row's end needs only one of them.
bool takesTwoSteps(const Shift& shift) { return shift.count > 0 && shift.end < kConsoleColumns; }

// The deletion of a shift in two steps; its fill drops off the row's end with the insertion.
template <typename Out>
void applyFirstStep(RowWriter<Out>& writer, const Shift& shift) {
    writer.deleteCells(shift.left ? shift.start : shift.end - shift.count, shift.count);
}

// Where the rest of the shift acts.
int lastStepColumn(const Shift& shift) { return shift.left && takesTwoSteps(shift) ? shift.end - shift.count : shift.start; }

// The rest of the shift: its one step, or the insertion of two; the fill that stays comes in here.
template <typename Out>
void applyLastStep(RowWriter<Out>& writer, const Shift& shift) {
    if (shift.fill >= 0) {
        writer.setColors(-1, shift.fill);
    }
    if (shift.left && !takesTwoSteps(shift)) {
        writer.deleteCells(lastStepColumn(shift), shift.count);
    } else {
        writer.insertCells(lastStepColumn(shift), shift.count);
    }
}

template <typename Out>
void applyShift(RowWriter<Out>& writer, const Shift& shift) {
    if (takesTwoSteps(shift)) {
        applyFirstStep(writer, shift);
    }
    applyLastStep(writer, shift);
}

// For each direction, the shift whose moved cells match the most targets
// they did not match in place; none where it would gain little.
int findShifts(const RowLooks& shown, const RowLooks& target, std::array<Shift, 2>& found) {
    int firstChange = 0;
    while (firstChange < kConsoleColumns && shown[static_cast<std::size_t>(firstChange)] == target[static_cast<std::size_t>(firstChange)]) {
        ++firstChange;
    }
    int lastChange = kConsoleColumns - 1;
    while (lastChange > firstChange && shown[static_cast<std::size_t>(lastChange)] == target[static_cast<std::size_t>(lastChange)]) {
        --lastChange;
    }
    // The cell at `column` is wrong where it is and right from `offset` columns away.
    // Without branches, so that the compiler compares many cells at once.
    const auto gains = [&](int offset, int column) {
        const auto at = static_cast<std::size_t>(column);
        return static_cast<int>(shown[static_cast<std::size_t>(column + offset)] == target[at]) &
               static_cast<int>(shown[at] != target[at]);
    };
    int kept = 0;
    std::array<int, 2> keptGain{};
    for (const bool left : {true, false}) {
        int bestCount = 0;
        int bestGain = 2;  // fewer matches than this are not worth an insertion and a deletion
        for (int count = 1; count <= kMostShifted; ++count) {
            const int low = std::max(firstChange, left ? 0 : count);
            const int high = std::min(lastChange + 1, left ? kConsoleColumns - count : kConsoleColumns);
            const int offset = left ? count : -count;
            int gain = 0;
            for (int column = low; column < high; ++column) {
                gain += gains(offset, column);
            }
            if (gain > bestGain) {
                bestGain = gain;
                bestCount = count;
            }
        }
        if (bestCount == 0) {
            continue;
        }
        const int offset = left ? bestCount : -bestCount;
        int first = std::max(firstChange, left ? 0 : bestCount);
        while (gains(offset, first) == 0) {
            ++first;
        }
        int last = std::min(lastChange, left ? kConsoleColumns - bestCount - 1 : kConsoleColumns - 1);
        while (gains(offset, last) == 0) {
            --last;
        }
        keptGain[static_cast<std::size_t>(kept)] = bestGain;
        Shift& shift = found[static_cast<std::size_t>(kept++)];
        shift = Shift{};
        shift.count = bestCount;
        shift.left = left;
        shift.start = left ? first : first - bestCount;
        shift.end = std::min(kConsoleColumns, left ? last + bestCount + 1 : last + 1);
    }
    // A direction that gains less than half of what the other does is
    // seldom the cheaper, and not worth the trial.
    if (kept == 2 && std::min(keptGain[0], keptGain[1]) * 2 < std::max(keptGain[0], keptGain[1])) {
        if (keptGain[0] < keptGain[1]) {
            found[0] = found[1];
        }
        kept = 1;
    }
    return kept;
}

// One way of bringing a row up to date, tried on copies of its state.
struct Trial {
    RowLooks shown;
    Live live;
    ByteCounter out;
};

struct RowPlanner {
    const ScreenEncoder& encoder;
    Trial best;
    Trial trial;
    Shift chosen;  // the shift of the best way; count 0: the plain difference

    bool haveBest = false;

    // The cheapest of the plain difference and the shifts found, from `shown`
    // and `live`. The shifts go first: a trial is given up as soon as it
    // costs more than the best so far, and the plain difference, slow to
    // price where the view moved, then mostly stops early. It wins a tie.
    void plan(int row, const RowLooks& shown, const Live& live, const RowLooks& target) {
        haveBest = false;
        if (encoder.options.moveCells) {
            tryShifts(row, shown, live, target);
        }
        trial.shown = shown;
        trial.live = live;
        trial.out = ByteCounter{0, haveBest ? best.out.size() : SIZE_MAX};
        RowWriter<ByteCounter>{encoder, row, trial.shown, trial.live, trial.out}.writeChanges(target);
        if (!haveBest || (!pastLimit(trial.out) && trial.out.size() <= best.out.size())) {
            std::swap(best, trial);
            chosen = Shift{};
        }
    }

    void tryShifts(int row, const RowLooks& shown, const Live& live, const RowLooks& target) {
        std::array<Shift, 2> shifts;
        const int found = findShifts(shown, target, shifts);
        for (int at = 0; at < found; ++at) {
            Shift shift = shifts[static_cast<std::size_t>(at)];
            tryShift(row, shown, live, target, shift);
            // With coloured fills, the cells that come in may already be right.
            const int incoming = shift.left ? shift.end - shift.count : shift.start;
            const CellLook look = target[static_cast<std::size_t>(incoming)];
            if (encoder.options.colouredFills && looksBlank(look) && backgroundOf(look) != live.background) {
                shift.fill = backgroundOf(look);
                tryShift(row, shown, live, target, shift);
            }
        }
    }

    void tryShift(int row, const RowLooks& shown, const Live& live, const RowLooks& target, const Shift& shift) {
        if (haveBest && best.out.size() == 0) {
            return;  // nothing is shorter
        }
        trial.shown = shown;
        trial.live = live;
        trial.out = ByteCounter{0, haveBest ? best.out.size() - 1 : SIZE_MAX};  // only a shorter way wins
        RowWriter<ByteCounter> writer{encoder, row, trial.shown, trial.live, trial.out};
        applyShift(writer, shift);
        writer.writeChanges(target);
        if (!pastLimit(trial.out)) {
            std::swap(best, trial);
            chosen = shift;
            haveBest = true;
        }
    }
};

// --- Bands of rows moved up or down.

bool sameRow(const ScreenLooks& a, const ScreenLooks& b, int row) {
    const auto at = static_cast<std::size_t>(row);
    return std::memcmp(a[at].data(), b[at].data(), sizeof(RowLooks)) == 0;
}

RowLooks& rowOf(ScreenLooks& looks, int row) { return looks[static_cast<std::size_t>(row)]; }
const RowLooks& rowOf(const ScreenLooks& looks, int row) { return looks[static_cast<std::size_t>(row)]; }

// The rows [top, bottom] moved by `count`; the rows that come in take the fill.
struct Band {
    int count = 0;  // 0: no move
    bool up = false;
    int top = 0;
    int bottom = 0;
};

// The background most of a row's blanks have in `looks`; -1 when it has none.
int commonBackground(const ScreenLooks& looks, int firstRow, int lastRow) {
    std::array<int, 16> blanks{};
    for (int row = firstRow; row <= lastRow; ++row) {
        for (const CellLook look : rowOf(looks, row)) {
            if (looksBlank(look)) {
                ++blanks[static_cast<std::size_t>(backgroundOf(look))];
            }
        }
    }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    return *most > 0 ? static_cast<int>(most - blanks.begin()) : -1;
}

constexpr int kSampleStride = 2;
constexpr int kSamples = (kConsoleColumns - 4 + kSampleStride - 1) / kSampleStride;  // two columns clear of each edge

constexpr int kMostAside = 2;
constexpr int kStretch = 10;  // samples
constexpr int kAsides = 2 * kMostAside + 1;

// How many sampled cells (every other one) of a target row match a shown
// row, each stretch of the row as it is or sideways by up to two columns,
// whichever matches more: the view moved both ways, and parts of a row, such
// as a view and a panel beside it, may have moved apart.
int sampledMatches(const ScreenLooks& shown, const ScreenLooks& target, int shownRow, int targetRow) {
    const RowLooks& wanted = rowOf(target, targetRow);
    const RowLooks& there = rowOf(shown, shownRow);
    int total = 0;
    for (int stretch = 0; stretch < kSamples; stretch += kStretch) {
        std::array<int, kAsides> matched{};  // by how far aside, all in one pass over the stretch
        for (int sample = stretch; sample < std::min(kSamples, stretch + kStretch); ++sample) {
            const int column = kMostAside + sample * kSampleStride;
            const CellLook look = wanted[static_cast<std::size_t>(column)];
            for (int aside = 0; aside < kAsides; ++aside) {
                matched[static_cast<std::size_t>(aside)] +=
                    static_cast<int>(look == there[static_cast<std::size_t>(column + aside - kMostAside)]);
            }
        }
        total += *std::max_element(matched.begin(), matched.end());
    }
    return total;
}

struct FramePlanner {
    const ScreenEncoder& encoder;
    const ScreenLooks& target;
    int rows;
    RowPlanner rowPlanner{encoder, {}, {}, {}};
    RowLooks scratchRow{};
    Live scratchLive;

    // The bytes of the plain difference that brings `row` to its target from
    // `from`, the cursor on the row above in an unknown column: enough to
    // weigh one band against another, and far quicker than every shift.
    int rowCost(int row, const RowLooks& from, const Live& live) {
        if (from == rowOf(target, row)) {
            return 0;
        }
        scratchRow = from;
        scratchLive = live;
        scratchLive.row = row - 1;
        scratchLive.column = -1;
        ByteCounter bytes;
        RowWriter<ByteCounter>{encoder, row, scratchRow, scratchLive, bytes}.writeChanges(rowOf(target, row));
        return static_cast<int>(bytes.size());
    }

    // The band whose move, with the repainting it needs, costs least; none
    // when no move is cheaper than the rows' own differences.
    Band chooseBand(const ScreenLooks& shown, const Live& live) {
        int bestGain = kConsoleColumns / 2;  // below this no move is likely to pay
        Band band;
        std::array<bool, kConsoleRows> same{};
        int changed = 0;
        for (int row = 0; row < rows; ++row) {
            same[static_cast<std::size_t>(row)] = sameRow(shown, target, row);
            changed += same[static_cast<std::size_t>(row)] ? 0 : 1;
        }
        if (changed < 3) {
            return band;  // a dig, the panel: no view moved
        }
        std::array<int, kConsoleRows> inPlace{};
        int mostGain = 0;  // were every row's samples matched by a move
        for (int row = 0; row < rows; ++row) {
            const auto at = static_cast<std::size_t>(row);
            inPlace[at] = same[at] ? INT_MAX : sampledMatches(shown, target, row, row);
            mostGain += same[at] ? 0 : kSamples - inPlace[at];
        }
        if (mostGain <= bestGain) {
            return band;  // the rows are much as they were, give or take a shift: the view moved sideways
        }
        for (int count = 1; count <= kMostShifted && count < rows; ++count) {
            for (const bool up : {true, false}) {
                int gain = 0;
                for (int row = 0; row < rows; ++row) {
                    const int from = up ? row + count : row - count;
                    if (from >= 0 && from < rows && inPlace[static_cast<std::size_t>(row)] != INT_MAX) {
                        gain += std::max(0, sampledMatches(shown, target, from, row) - inPlace[static_cast<std::size_t>(row)]);
                    }
                }
                if (gain > bestGain) {
                    bestGain = gain;
                    band.count = count;
                    band.up = up;
                }
            }
        }
        if (band.count == 0) {
            return band;
        }
        const int count = band.count;
        std::array<int, kConsoleRows + 1> kept{};  // prefix sums of each way's row costs
        std::array<int, kConsoleRows + 1> moved{};
        std::array<int, kConsoleRows + 1> fresh{};
        for (int row = 0; row < rows; ++row) {
            const auto at = static_cast<std::size_t>(row);
            const int from = band.up ? row + count : row - count;
            kept[at + 1] = kept[at] + rowCost(row, rowOf(shown, row), live);
            moved[at + 1] = moved[at] + (from >= 0 && from < rows ? rowCost(row, rowOf(shown, from), live) : 0);
            RowLooks filled;
            const int fill = encoder.options.colouredFills ? commonBackground(target, row, row) : -1;
            filled.fill(fill >= 0 ? blankLook(fill) : kUnknownLook);
            fresh[at + 1] = fresh[at] + rowCost(row, filled, live) + (fill >= 0 ? 4 : 0);
        }
        const auto sum = [](const std::array<int, kConsoleRows + 1>& costs, int first, int last) {
            return costs[static_cast<std::size_t>(last + 1)] - costs[static_cast<std::size_t>(first)];
        };
        const int moves = 12 + 2 * countedCost(count);  // two moves to a row, a deletion, an insertion
        const int allInPlace = kept[static_cast<std::size_t>(rows)];
        int bestCost = allInPlace;
        Band chosen;
        for (int top = 0; top < rows; ++top) {
            for (int bottom = top + count; bottom < rows; ++bottom) {
                const int shifted = band.up ? sum(moved, top, bottom - count) : sum(moved, top + count, bottom);
                const int added = band.up ? sum(fresh, bottom - count + 1, bottom) : sum(fresh, top, top + count - 1);
                const int cost = allInPlace - sum(kept, top, bottom) + shifted + added + moves;
                if (cost < bestCost) {
                    bestCost = cost;
                    chosen = Band{count, band.up, top, bottom};
                }
            }
        }
        return chosen;
    }
};

// Line deletions and insertions that move the band, then the shown rows as the terminal has them.
void moveBand(const ScreenEncoder& encoder, const ScreenLooks& target, const Band& band, ScreenLooks& shown, Live& live,
              std::string& out) {
    // Deleting lines at one end of the band and inserting as many at the
    // other leaves the rows below it where they were, whatever the
    // terminal's height: no scroll region, so nothing stays set if the
    // frame is cut short.
    const int removedAt = band.up ? band.top : band.bottom - band.count + 1;
    const int addedAt = band.up ? band.bottom - band.count + 1 : band.top;
    RowLooks unused{};
    RowWriter<std::string> remover{encoder, removedAt, unused, live, out};
    remover.moveToRow();
    appendCounted(out, band.count, 'M');
    live.column = -1;  // some terminals return to the first column
    RowWriter<std::string> adder{encoder, addedAt, unused, live, out};
    adder.moveToRow();
    const int fill = encoder.options.colouredFills ? commonBackground(target, addedAt, addedAt + band.count - 1) : -1;
    if (fill >= 0) {
        adder.setColors(-1, fill);
    }
    const CellLook fillLook = adder.fillLook();
    appendCounted(out, band.count, 'L');
    live.column = -1;
    if (band.up) {
        std::copy(shown.begin() + band.top + band.count, shown.begin() + band.bottom + 1, shown.begin() + band.top);
    } else {
        std::copy_backward(shown.begin() + band.top, shown.begin() + band.bottom - band.count + 1,
                           shown.begin() + band.bottom + 1);
    }
    for (int row = addedAt; row < addedAt + band.count; ++row) {
        rowOf(shown, row).fill(fillLook);
    }
}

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
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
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

// --- The changed cells, in the order that costs least.

// Something left to send: the last step of a row's shift, or a run of a
// row's changed cells that one pen writes.
struct Pending {
    int row = 0;
    int start = 0;
    int end = 0;
    int foreground = -1;  // -1: any, as for blanks, whose foreground shows nowhere
    int background = -1;  // -1: any
    bool shift = false;
};

// Beyond this many, the rows go one after another: a redraw has little to
// gain from the order and much to weigh.
constexpr std::size_t kMostOrdered = 40;

struct PendingList {
    std::array<Pending, kMostOrdered> items;
    std::size_t size = 0;

    bool full() const { return size == kMostOrdered; }
    void push(const Pending& item) { items[size++] = item; }
    Pending take(std::size_t at) {
        const Pending item = items[at];
        std::copy(items.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  items.begin() + static_cast<std::ptrdiff_t>(size), items.begin() + static_cast<std::ptrdiff_t>(at));
        --size;
        return item;
    }
};

// Adds the runs of changed cells of `row`, each of one pen; false when they do not all fit.
bool addRuns(const RowLooks& shown, const RowLooks& target, int row, PendingList& pending) {
    for (int column = 0; column < kConsoleColumns; ++column) {
        if (shown[static_cast<std::size_t>(column)] == target[static_cast<std::size_t>(column)]) {
            continue;
        }
        if (pending.full()) {
            return false;
        }
        Pending run;
        run.row = row;
        run.start = column;
        run.background = backgroundOf(target[static_cast<std::size_t>(column)]);
        for (; column < kConsoleColumns; ++column) {
            const CellLook look = target[static_cast<std::size_t>(column)];
            if (look == shown[static_cast<std::size_t>(column)] || backgroundOf(look) != run.background) {
                break;
            }
            if (!looksBlank(look)) {
                if (run.foreground >= 0 && foregroundOf(look) != run.foreground) {
                    break;
                }
                run.foreground = foregroundOf(look);
            }
        }
        run.end = column--;
        pending.push(run);
    }
    return true;
}

// The bytes that bring the terminal's rows from what `encoder` says they show to `target`.
void encodeChanges(ScreenEncoder& encoder, const ScreenLooks& target, int rows, bool full, std::string& out) {
    Live live{encoder.cursorColumn, encoder.cursorRow, encoder.penForeground, encoder.penBackground};
    FramePlanner planner{encoder, target, rows, {encoder, {}, {}, {}}, {}, {}};
    if (!full && encoder.options.moveCells) {
        const Band band = planner.chooseBand(encoder.shown, live);
        if (band.count > 0) {
            moveBand(encoder, target, band, encoder.shown, live, out);
        }
    }
    // Each row's way, chosen as if the rows were sent one after another.
    std::array<Shift, kConsoleRows> shifts{};
    std::array<bool, kConsoleRows> changed{};
    Live planned = live;
    for (int row = 0; row < rows; ++row) {
        const auto at = static_cast<std::size_t>(row);
        changed[at] = !sameRow(target, encoder.shown, row);
        if (changed[at]) {
            RowPlanner& rowPlanner = planner.rowPlanner;
            rowPlanner.plan(row, rowOf(encoder.shown, row), planned, rowOf(target, row));
            shifts[at] = rowPlanner.chosen;
            planned = rowPlanner.best.live;
        }
    }
    // The rows whose view moved alike shift over one span, so that their
    // steps line up in two columns.
    std::array<int, 2 * kMostShifted + 1> alike{};
    for (const Shift& shift : shifts) {
        if (takesTwoSteps(shift)) {
            ++alike[static_cast<std::size_t>(shift.left ? kMostShifted + shift.count : kMostShifted - shift.count)];
        }
    }
    const auto common = static_cast<int>(std::max_element(alike.begin(), alike.end()) - alike.begin()) - kMostShifted;
    if (alike[static_cast<std::size_t>(common + kMostShifted)] > 1) {
        const auto isCommon = [&](const Shift& shift) {
            return takesTwoSteps(shift) && shift.count == std::abs(common) && shift.left == (common > 0);
        };
        int start = kConsoleColumns;
        int end = 0;
        for (const Shift& shift : shifts) {
            if (isCommon(shift)) {
                start = std::min(start, shift.start);
                end = std::max(end, shift.end);
            }
        }
        for (Shift& shift : shifts) {
            if (isCommon(shift)) {
                shift.start = start;
                shift.end = end;
            }
        }
    }
    // The first steps of every row's shift in one pass down the screen: the
    // deletions of a view that moved sideways line up in one column, which
    // costs a short move a row instead of two.
    for (int row = 0; row < rows; ++row) {
        const Shift& shift = shifts[static_cast<std::size_t>(row)];
        if (takesTwoSteps(shift)) {
            RowWriter<std::string> writer{encoder, row, rowOf(encoder.shown, row), live, out};
            applyFirstStep(writer, shift);
        }
    }
    // Then the rest, nearest first: where the next thing to send is weighed
    // by the move and the colours it needs from here, the cells of one colour
    // go together, which saves most where a colour is long to say (24-bit).
    PendingList pending;
    bool ordered = true;
    for (int row = 0; row < rows && ordered; ++row) {
        const auto at = static_cast<std::size_t>(row);
        if (shifts[at].count > 0) {
            Pending step;
            step.row = row;
            step.start = lastStepColumn(shifts[at]);
            step.background = shifts[at].fill;
            step.shift = true;
            ordered = !pending.full();
            if (ordered) {
                pending.push(step);
            }
        } else if (changed[at]) {
            ordered = addRuns(rowOf(encoder.shown, row), rowOf(target, row), row, pending);
        }
    }
    if (ordered) {
        ByteCounter unused;
        while (pending.size > 0) {
            std::size_t nearest = 0;
            int nearestCost = INT_MAX;
            for (std::size_t at = 0; at < pending.size; ++at) {
                const Pending& next = pending.items[at];
                const RowWriter<ByteCounter> writer{encoder, next.row, rowOf(encoder.shown, next.row), live, unused};
                const int colors = writer.colorsCost(next.foreground, next.background);
                const bool there = next.row == live.row && next.start == live.column;
                if (colors + (there ? 0 : 1) >= nearestCost) {
                    continue;  // no move is shorter than a byte: this one cannot be nearer
                }
                const int cost = writer.moveCost(next.start) + colors;
                if (cost < nearestCost) {
                    nearestCost = cost;
                    nearest = at;
                }
            }
            const Pending next = pending.take(nearest);
            RowWriter<std::string> writer{encoder, next.row, rowOf(encoder.shown, next.row), live, out};
            if (!next.shift) {
                writer.writeChanges(rowOf(target, next.row), next.start, next.end);
                continue;
            }
            applyLastStep(writer, shifts[static_cast<std::size_t>(next.row)]);
            if (!addRuns(rowOf(encoder.shown, next.row), rowOf(target, next.row), next.row, pending)) {
                writer.writeChanges(rowOf(target, next.row));  // no room: this row at once
            }
        }
    } else {
        for (int row = 0; row < rows; ++row) {
            const auto at = static_cast<std::size_t>(row);
            if (!changed[at]) {
                continue;  // the common case: most rows of a frame are unchanged
            }
            RowWriter<std::string> writer{encoder, row, rowOf(encoder.shown, row), live, out};
            if (shifts[at].count > 0) {
                applyLastStep(writer, shifts[at]);
            }
            writer.writeChanges(rowOf(target, row));
        }
    }
    encoder.cursorColumn = live.column;
    encoder.cursorRow = live.row;
    encoder.penForeground = live.foreground;
    encoder.penBackground = live.background;
}

}  // namespace

int ansiColor(int consoleColor) {
    const int blue = consoleColor & 1;
    const int green = consoleColor & 2;
    const int red = (consoleColor >> 2) & 1;
    const int bright = consoleColor & 8;
    return (blue << 2) | green | red | bright;
}

void configureEncoder(ScreenEncoder& encoder, const EncoderOptions& options) {
    encoder.options = options;
    for (int glyph = 0; glyph < 256; ++glyph) {
        const auto byte = static_cast<std::uint8_t>(glyph);
        Utf8Bytes& bytes = encoder.glyphBytes[byte];
        if (options.unicode && !(options.ambiguousWide && glyphHasAmbiguousWidth(byte))) {
            bytes = encodeUtf8(glyphToUnicode(byte));
        } else {
            bytes = Utf8Bytes{};
            bytes.bytes[0] = glyphToAscii(byte);
            bytes.length = 1;
        }
    }
    invalidateScreen(encoder);
}

void invalidateScreen(ScreenEncoder& encoder) {
    encoder.shownValid = false;
    encoder.cursorColumn = -1;
    encoder.cursorRow = -1;
    encoder.penForeground = -1;
    encoder.penBackground = -1;
}

void encodeFrame(ScreenEncoder& encoder, const ConsoleCells& cells, int rows, std::string& out) {
    rows = std::clamp(rows, 0, kConsoleRows);
    // Rows never sent hold stale cells in `shown`, so a frame that would show
    // them starts from a cleared screen.
    const bool full = !encoder.shownValid || rows != encoder.shownRows;
    ScreenLooks target;
    for (int row = 0; row < rows; ++row) {
        std::transform(cells.begin() + row * kConsoleColumns, cells.begin() + (row + 1) * kConsoleColumns,
                       rowOf(target, row).begin(), lookOf);
    }
    const std::size_t start = out.size();
    out += kBeginFrame;
    if (full) {
        out += kClearScreen;  // the default colours, which no cell of ours has
        for (RowLooks& row : encoder.shown) {
            row.fill(kUnknownLook);
        }
        encoder.penForeground = -1;
        encoder.penBackground = -1;
    }
    encodeChanges(encoder, target, rows, full, out);
    if (out.size() == start + kBeginFrame.size()) {
        out.resize(start);  // nothing changed: nothing is sent
    } else {
        out += kEndFrame;
    }
    encoder.shownValid = true;
    encoder.shownRows = rows;
}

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
    const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t line = 0; line < lines.size() && top + static_cast<int>(line) < rows; ++line) {
        const int width = static_cast<int>(lines[line].size());
        appendAbsolute(out, std::max(0, (columns - width) / 2), top + static_cast<int>(line));
        out += lines[line];
    }
    out += kEndFrame;
    invalidateScreen(encoder);
}

}  // namespace platform

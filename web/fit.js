// Where the touch controls go on this screen. Each arrangement is tried in
// the page itself, since the browser's own layout of the controls decides
// whether they fit; the one that leaves the game the largest cells wins.
function touchFit(root, screenArea, terminal, linesHeight, optional) {
  // Android's back gesture begins this close to either side: no control there.
  const kEdgeBand = 24;
  // Below this width a cell's letters blur into one another on a phone: the
  // controls may then lie over the game, where that gives it larger cells.
  const kLegibleCell = 5;
  // The player's row and every row above it stay clear of the controls;
  // the game keeps the player on this row unless the world's top or bottom is in view.
  const kClearRows = 13;
  const kGridColumns = 80;
  const kGridRows = 25;
  // Each: where the controls go, the move pad's shape (columns), and the
  // smaller buttons (44 px, still a finger's width) where 48 px do not fit;
  // the first of equals wins. Over the game only where off it the cells
  // would be too small, and 44 px only where 48 px do not fit.
  const kOff = ['beside move-2', 'below move-4', 'below move-3', 'below move-2', 'stacked move-3'];
  const kOffSmall = ['beside move-2 small', 'below move-3 small', 'below move-2 small', 'stacked move-3 small'];
  const kOver = ['over below move-4', 'over below move-3', 'over below move-2', 'over stacked move-3'];
  const kOverSmall = ['over below move-2 small', 'over stacked move-3 small'];
  const kClasses = [...new Set([...kOff, ...kOffSmall, ...kOver, ...kOverSmall].flatMap((arrangement) => arrangement.split(' ')))];
  // The viewport and lines last fitted, and what was chosen for them.
  let last = { key: '', arrangement: '', shown: false };
  const controls = [...document.querySelectorAll('.controls')];

  function apply(arrangement) {
    root.classList.remove(...kClasses);
    root.classList.add(...arrangement.split(' '));
  }

  // Every control inside `width` x `height` and clear of the edge bands.
  function controlsFit(width, height) {
    return controls.every((group) => [...group.querySelectorAll('button')].every((button) => {
      const box = button.getBoundingClientRect();
      return box.left >= kEdgeBand - 0.01 && box.right <= width - kEdgeBand + 0.01 &&
        box.top >= -0.01 && box.bottom <= height + 0.01;
    }));
  }

  // The room the grid has in `arrangement`, and the font size it allows.
  function room(arrangement, width, height) {
    apply(arrangement);
    const box = { arrangement, fits: controlsFit(width, height), width: screenArea.clientWidth,
      height: screenArea.clientHeight - linesHeight() };
    if (arrangement.startsWith('over')) {
      // The grid starts under the lines at the top of the screen's area;
      // its rows down to the player's must end above the highest control.
      const top = screenArea.getBoundingClientRect().top + linesHeight();
      const controlsTop = Math.min(...controls.map((group) => group.getBoundingClientRect().top));
      box.height = Math.min(box.height, (controlsTop - top) * kGridRows / kClearRows);
    }
    box.size = box.height > 0 && box.width > 0 ? terminal.fontSizeFor(box.width, box.height) : 0;
    // The smallest font may still be too large for the room: the grid would be cut.
    const cell = terminal.cellFor(box.size);
    box.fits = box.fits && cell.width * kGridColumns <= box.width + 0.01 && cell.height * kGridRows <= box.height + 0.01;
    return box;
  }

  // The best arrangement of `arrangements` that fits, null if none does.
  function bestOf(arrangements, width, height) {
    return arrangements.map((arrangement) => room(arrangement, width, height))
      .reduce((best, box) => (box.fits && (best === null || box.size > best.size) ? box : best), null);
  }

  // The arrangement that gives the grid the largest cells: off the game
  // if that leaves it legible, with 48 px buttons if any fit.
  function choose(width, height) {
    let best = bestOf(kOff, width, height) || bestOf(kOffSmall, width, height);
    if (best === null || terminal.cellFor(best.size).width < kLegibleCell) {
      const over = bestOf(kOver, width, height) || bestOf(kOverSmall, width, height);
      if (over !== null && (best === null || over.size > best.size)) {
        best = over;
      }
    }
    // Nothing fits (a phone's keyboard up on a small screen): the most compact.
    return best || { arrangement: kOverSmall[kOverSmall.length - 1], fits: false, size: 0 };
  }

  // Applies the best arrangement for a viewport of `width` x `height` and
  // returns the room it leaves the grid: { width, height, size }. In
  // portrait `optional` (a line saying landscape is larger) shows unless the
  // room it takes would make the grid smaller still. Tried afresh only when
  // the viewport, the font or the lines under the game change: each trial
  // lays the page out again.
  function fit(width, height) {
    const lines = [...screenArea.querySelectorAll('p')].filter((line) => line !== optional && !line.hidden);
    const cell = terminal.cellFor(100);  // the font's, once it has loaded
    const key = [width, height, cell.width, cell.height, ...lines.map((line) => line.textContent)].join('\n');
    if (key !== last.key) {
      optional.hidden = true;
      let best = choose(width, height);
      let shown = false;
      if (height > width) {
        optional.hidden = false;
        const withLine = choose(width, height);
        if (withLine.fits && withLine.size >= best.size) {
          best = withLine;
          shown = true;
        }
      }
      last = { key, arrangement: best.arrangement, shown };
    }
    optional.hidden = !last.shown;
    return room(last.arrangement, width, height);
  }

  function clear() {
    root.classList.remove(...kClasses);
    optional.hidden = true;
    last = { key: '', arrangement: '', shown: false };
  }

  return { fit, clear };
}

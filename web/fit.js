// Where the touch controls go on this screen. Each arrangement is tried in
// the page itself, since the browser's own layout of the controls decides
// whether they fit; the one that leaves the game the largest cells wins.
function touchFit(root, screenArea, terminal, linesHeight) {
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
  // smaller buttons (44 px, still a finger's width) where 48 px do not fit.
  // The order breaks ties: larger buttons, then controls off the game.
  const kArrangements = [
    'beside move-2', 'below move-4', 'below move-3', 'below move-2', 'stacked move-3',
    'beside move-2 small', 'below move-3 small', 'below move-2 small', 'stacked move-3 small',
    'over below move-4', 'over below move-3', 'over below move-2', 'over stacked move-3',
    'over below move-2 small', 'over stacked move-3 small',
  ];
  const kClasses = [...new Set(kArrangements.flatMap((arrangement) => arrangement.split(' ')))];
  const controls = [...document.querySelectorAll('.controls')];

  function clear() {
    root.classList.remove(...kClasses);
  }

  function apply(arrangement) {
    clear();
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

  // Applies the best arrangement for a viewport of `width` x `height` and
  // returns its room: { width, height, size } for the grid, and whether it
  // `fits` at all.
  function fit(width, height) {
    const rooms = kArrangements.map((arrangement) => room(arrangement, width, height));
    // The largest of those that fit, with 48 px buttons if any fit.
    const largest = (over) => {
      const fitting = rooms.filter((box) => box.fits && box.arrangement.startsWith('over') === over);
      const large = fitting.filter((box) => !box.arrangement.endsWith('small'));
      const boxes = large.length > 0 ? large : fitting;
      return boxes.reduce((best, box) => (best === null || box.size > best.size ? box : best), null);
    };
    let best = largest(false);
    const over = largest(true);
    if (over !== null &&
        (best === null || (terminal.cellFor(best.size).width < kLegibleCell && over.size > best.size))) {
      best = over;
    }
    // Nothing fits (a phone's keyboard up on a small screen): the most compact.
    best = best || rooms[rooms.length - 1];
    apply(best.arrangement);
    return best;
  }

  return { fit, clear };
}

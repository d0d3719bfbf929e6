// The page's one entry point: the terminal, the touch controls, and what the
// page itself says and does around them (its layout, the line under the
// terminal, the question before leaving a world in play).
const root = document.documentElement;
const screenArea = document.getElementById('screen');
const status = document.getElementById('status');
const caps = document.getElementById('caps');
const turn = document.getElementById('turn');
const kStartHint = 'Press Enter or tap to start';
const kNoKeyboard = 'Click the game to play';
let statusText = '';  // what the terminal last had to say (the end message)
let appNote = '';     // what the app shell last had to say (an update, no offline copy here)
const speaker = announcer(document.getElementById('announce'), document.getElementById('game-state'),
  status, [kNoKeyboard]);

// Told while this script still runs (no terminal yet): the line waits a turn.
const app = startAppShell({ note: function (text) { appNote = text; Promise.resolve().then(update); } });
const terminal = gameTerminal(document.getElementById('terminal'), {
  changed: update,
  status: function (text) { statusText = text; update(); },
  taken: function () { touch.taken(); },
  touching: function () { return touch.touchDevice; },
  screen: speaker.screen,
  frame: speaker.frame,
  key: function (event) {
    caps.hidden = !(event.getModifierState && event.getModifierState('CapsLock'));
  },
});
const touch = touchControls([document.getElementById('move'), document.getElementById('aim')],
  document.getElementById('terminal'), terminal, { changed: update });

// Whether keys reach the game: the page has the focus and the terminal holds it.
function hasKeyboard() {
  return document.hasFocus() && terminal.textarea !== null && document.activeElement === terminal.textarea;
}

function update() {
  let line = terminal.waitingForLine ? kStartHint : statusText;
  if (line === '' && terminal.inWorld && !touch.shown && !hasKeyboard()) {
    line = kNoKeyboard;
  }
  // Two lines in one: the first ends as a sentence does.
  status.textContent = line !== '' && appNote !== '' ? line.replace(/[^.!?]$/, '$&.') + ' ' + appNote : line || appNote;
  if (terminal.inWorld) {
    app.playing();
  } else {
    speaker.ended();
  }
  const wasTouch = root.classList.contains('touch');
  if (wasTouch !== touch.shown) {
    root.classList.toggle('touch', touch.shown);
    layout();
  }
}

// The height the lines under the screen take, each with its margin.
function linesHeight() {
  let height = 0;
  for (const line of screenArea.querySelectorAll('p')) {
    if (!line.hidden && getComputedStyle(line).display !== 'none') {
      height += line.offsetHeight + parseFloat(getComputedStyle(line).marginTop);
    }
  }
  return height;
}

// The font size `size` for a grid in `width` x `height` CSS px, or less: the
// font's metrics do not say it all, since xterm.js rounds each row to whole
// device pixels and 25 of them can come out a few pixels taller.
function setFontSizeWithin(size, width, height, step) {
  terminal.setFontSize(size);
  for (let grid = terminal.gridSize(); grid !== null && size - step >= 4 &&
       (grid.width > width || grid.height > height); grid = terminal.gridSize()) {
    size -= step;
    terminal.setFontSize(size);
  }
}

// The largest grid the window leaves room for. Without the controls, as
// on a desktop; with them, beside the screen or under it, whichever gives
// the larger cells (always under it in portrait), in the visual viewport
// that a phone's own keyboard or bars leave.
function layout() {
  if (!touch.shown) {
    root.classList.remove('beside', 'below');
    turn.hidden = true;
    document.body.style.height = '';
    const width = window.innerWidth - 16;
    const height = window.innerHeight - linesHeight() - 28;  // a margin above and below
    setFontSizeWithin(Math.max(6, Math.floor(terminal.fontSizeFor(width, height))), width, height, 1);
    return;
  }
  const view = window.visualViewport;
  const width = view ? view.width : window.innerWidth;
  const height = view ? view.height : window.innerHeight;
  document.body.style.height = height + 'px';
  const portrait = height > width;
  turn.hidden = !portrait;
  const room = (arrangement) => {
    root.classList.remove('beside', 'below');
    root.classList.add(arrangement);
    const box = { width: screenArea.clientWidth, height: screenArea.clientHeight - linesHeight() };
    box.size = terminal.fontSizeFor(box.width, box.height);
    return box;
  };
  const arrangements = portrait ? ['below'] : ['beside', 'below'];
  const sizes = arrangements.map((arrangement) => room(arrangement).size);
  const best = room(arrangements[sizes.indexOf(Math.max(...sizes))]);
  setFontSizeWithin(best.size, best.width, best.height, 0.25);
}

// A line under the screen that appears, goes or wraps (Caps Lock, the
// status line) changes the room the grid has.
const lineHeights = new Map();
const linesWatch = new ResizeObserver(function (entries) {
  let changed = false;
  for (const entry of entries) {
    const line = entry.target;
    changed = changed || lineHeights.get(line) !== line.offsetHeight;
    lineHeights.set(line, line.offsetHeight);
  }
  if (changed) {
    layout();
  }
});
for (const line of screenArea.querySelectorAll('p')) {
  linesWatch.observe(line);
}
window.addEventListener('resize', layout);
if (window.visualViewport) {
  window.visualViewport.addEventListener('resize', layout);
}
window.addEventListener('focus', function () {
  if (!touch.shown) {
    terminal.focus();
  }
});
// The page has nothing else to type into: a click anywhere but on a control
// keeps the keyboard with the game, or gives it back.
document.addEventListener('mousedown', function (event) {
  if (touch.shown || terminal.textarea === null ||
      event.target.closest('#terminal, button, a, input, select, textarea, [contenteditable]') !== null) {
    return;
  }
  event.preventDefault();  // the focus stays where it is
  terminal.focus();
});
for (const type of ['focusin', 'focusout']) {
  document.addEventListener(type, update);
}
window.addEventListener('blur', update);
// Leaving or reloading the page would lose the world in play.
window.addEventListener('beforeunload', function (event) {
  if (terminal.inWorld) {
    event.preventDefault();
    event.returnValue = '';
  }
});

terminal.open(12).then(function () {
  touch.start();
  update();
  layout();
  terminal.focus();
});

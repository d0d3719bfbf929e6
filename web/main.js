// The page's one entry point: the terminal, the touch controls, a gamepad,
// and what the page itself says and does around them (its layout, the line
// under the terminal, the question before leaving a world in play).
const root = document.documentElement;
const screenArea = document.getElementById('screen');
const status = document.getElementById('status');
const caps = document.getElementById('caps');
const turn = document.getElementById('turn');
const kStartHint = 'Press Enter or tap to start';
const kNoKeyboard = 'Click the game to play';
const kKept = 'This world is kept in this browser.';
let statusText = '';  // what the terminal last had to say (the end message)
let appNote = '';     // what the app shell last had to say (an update, no offline copy here)
const speaker = announcer(document.getElementById('announce'), document.getElementById('game-state'),
  status, [kNoKeyboard, kKept]);  // each said once: they come back at every focus change

// Told while this script still runs (no terminal yet): the line waits a turn.
startAppShell({ note: function (text) { appNote = text; Promise.resolve().then(update); } });
const keeper = worldKeeper({ changed: function () { update(); } });
const terminal = gameTerminal(document.getElementById('terminal'), {
  keeper: keeper,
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
keepWorldSaved(terminal);
const touch = touchControls([document.getElementById('move'), document.getElementById('aim')],
  document.getElementById('terminal'), terminal, { changed: update });
const fit = touchFit(root, screenArea, terminal, linesHeight, turn);
gamepadControls(terminal);

// Whether keys reach the game: the page has the focus and the terminal holds it.
function hasKeyboard() {
  return document.hasFocus() && terminal.textarea !== null && document.activeElement === terminal.textarea;
}

// What the line under the screen says of the world in play being kept.
function keptNote() {
  if (keeper.failed) {
    return 'This world cannot be kept in this browser: ' + keeper.failure + '. Leaving the page loses it.';
  }
  if (keeper.elsewhere) {
    return 'The kept world is open in another tab or window: this one is not kept. Leaving the page loses it.';
  }
  return keeper.kept ? kKept : '';
}

function update() {
  let line = terminal.waitingForLine ? (statusText === '' ? '' : statusText + ' ') + kStartHint : statusText;
  if (line === '' && terminal.inWorld && !touch.shown && !hasKeyboard()) {
    line = kNoKeyboard;
  }
  if (line === '' && terminal.inWorld) {
    line = keptNote();
  }
  // Two lines in one: the first ends as a sentence does.
  status.textContent = line !== '' && appNote !== '' ? line.replace(/[^.!?]$/, '$&.') + ' ' + appNote : line || appNote;
  if (!terminal.inWorld) {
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
// on a desktop; with them, wherever web/fit.js finds them the most room, in
// the visual viewport that a phone's own keyboard or bars leave.
function layout() {
  if (!touch.shown) {
    fit.clear();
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
  const best = fit.fit(width, height);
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
// Leaving or reloading the page would lose a world in play that is not kept.
window.addEventListener('beforeunload', function (event) {
  if (terminal.inWorld && !keeper.kept) {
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

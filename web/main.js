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

startAppShell();
const terminal = gameTerminal(document.getElementById('terminal'), {
  changed: update,
  status: function (text) { statusText = text; update(); },
  taken: function () { touch.taken(); },
  touching: function () { return touch.touchDevice; },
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
  status.textContent = line;
  const wasTouch = root.classList.contains('touch');
  if (wasTouch !== touch.shown) {
    root.classList.toggle('touch', touch.shown);
    layout();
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
    const below = document.getElementById('keys').offsetHeight + status.offsetHeight + 40;
    terminal.setFontSize(Math.max(6, Math.floor(terminal.fontSizeFor(window.innerWidth - 16, window.innerHeight - below))));
    return;
  }
  const view = window.visualViewport;
  const width = view ? view.width : window.innerWidth;
  const height = view ? view.height : window.innerHeight;
  document.body.style.height = height + 'px';
  const portrait = height > width;
  turn.hidden = !portrait;
  const fits = (arrangement) => {
    root.classList.remove('beside', 'below');
    root.classList.add(arrangement);
    let lines = 0;
    for (const line of screenArea.querySelectorAll('p')) {
      if (getComputedStyle(line).display !== 'none' && !line.hidden) {
        lines += line.offsetHeight + 2;
      }
    }
    return terminal.fontSizeFor(screenArea.clientWidth, screenArea.clientHeight - lines);
  };
  const arrangements = portrait ? ['below'] : ['beside', 'below'];
  const sizes = arrangements.map(fits);
  const best = sizes.indexOf(Math.max(...sizes));
  fits(arrangements[best]);
  terminal.setFontSize(sizes[best]);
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

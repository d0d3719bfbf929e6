// A gamepad with the standard mapping plays as the keys do: the d-pad and
// the left stick walk, A jumps, the right stick and the face buttons aim,
// the shoulders choose the previous and next kind, Start is Enter. Every
// action sends its key's bytes through the terminal's send(), and a held
// one repeats as a held touch control does. The pads are read once a frame
// only while one is connected and the page is shown.
function gamepadControls(terminal) {
  // As a key held down: one press at once, repeats after a pause, so a
  // quick press is always exactly one step.
  const kRepeatDelayMillis = 150;
  // How far a stick goes before it counts as pressed, and how far back
  // before it lets go, so a stick resting near the edge does not chatter.
  const kStickPress = 0.5;
  const kStickRelease = 0.35;

  const pressed = (pad, index) => index < pad.buttons.length && pad.buttons[index].pressed;
  // An axis pushed towards `sign` (-1 or 1); `on` is whether it counted as pushed before.
  const pushed = (pad, axis, sign, on) =>
    axis < pad.axes.length && pad.axes[axis] * sign >= (on ? kStickRelease : kStickPress);
  const key = (text) => () => text;
  const arrow = (letter) => () => terminal.arrow(letter);

  // One row an action: what reads it from the pad, the bytes it sends,
  // whether holding it repeats. Button numbers are the standard mapping's:
  // 0 A, 1 B, 2 X, 3 Y, 4 and 5 the shoulders, 9 Start, 12 to 15 the d-pad
  // up, down, left, right; axes 0 and 1 the left stick, 2 and 3 the right.
  // An aim goes in at once: two directions in quick succession are a
  // diagonal, as two arrow keys are; a stick pushed at a slant gives both.
  const kActions = [
    { read: (pad, on) => pressed(pad, 14) || pushed(pad, 0, -1, on), bytes: key('a'), hold: true, walk: true },
    { read: (pad, on) => pressed(pad, 15) || pushed(pad, 0, 1, on), bytes: key('d'), hold: true, walk: true },
    { read: (pad) => pressed(pad, 0), bytes: key(' '), hold: true },
    { read: (pad, on) => pressed(pad, 3) || pushed(pad, 3, -1, on), bytes: arrow('A') },
    { read: (pad, on) => pushed(pad, 3, 1, on), bytes: arrow('B') },
    { read: (pad, on) => pressed(pad, 1) || pushed(pad, 2, 1, on), bytes: arrow('C') },
    { read: (pad, on) => pressed(pad, 2) || pushed(pad, 2, -1, on), bytes: arrow('D') },
    { read: (pad) => pressed(pad, 4), bytes: key('q') },
    { read: (pad) => pressed(pad, 5), bytes: key('e') },
    { read: (pad) => pressed(pad, 9), bytes: key('\r'), enter: true },
  ];

  // pad index -> per action: null when let go, else { order, ready, timer }.
  const pads = new Map();
  const repeated = new Set();  // keys repeated into the queue, not yet read by the game
  let presses = 0;             // the order of presses, so the latest walk wins
  let frame = 0;

  function connectedPads() {
    const all = navigator.getGamepads ? navigator.getGamepads() : [];
    return [...all].filter((pad) => pad !== null && pad.connected && pad.mapping === 'standard');
  }

  function press(action, held) {
    if (action.enter) {
      terminal.send(action.bytes());
    } else if (!terminal.inWorld) {
      // Before a world is in play a button is a tap on the screen, as a touch control is.
      terminal.tap();
    } else {
      terminal.send(action.bytes());
      if (action.hold) {
        held.timer = setTimeout(() => { held.ready = true; }, kRepeatDelayMillis);
      }
    }
  }

  // A repeat the game has not read yet is taken back when its action ends:
  // the player stops where the button was let go.
  function release(action, held) {
    clearTimeout(held.timer);
    const bytes = action.bytes();
    if (repeated.has(bytes) && !holding().some((other) => other.action.bytes() === bytes)) {
      repeated.delete(bytes);
      terminal.withdraw(bytes);
    }
  }

  // Every held action, with its state, across the pads.
  function holding() {
    const all = [];
    for (const states of pads.values()) {
      states.forEach((held, i) => {
        if (held !== null) {
          all.push({ action: kActions[i], held });
        }
      });
    }
    return all;
  }

  function releaseAll() {
    for (const [index, states] of pads) {
      states.forEach((held, i) => {
        if (held !== null) {
          states[i] = null;
          release(kActions[i], held);
        }
      });
      pads.delete(index);
    }
  }

  // Held actions send once more only into an empty queue, so repeats never
  // run ahead of the frames; of two walks held, only the latest walks.
  function repeat() {
    if (terminal.pending() > 0) {
      return;
    }
    repeated.clear();
    if (!terminal.inWorld) {
      return;
    }
    const held = holding().filter(({ action }) => action.hold);
    const walks = held.filter(({ action }) => action.walk);
    const walking = walks.reduce((latest, walk) => (latest === null || walk.held.order > latest.held.order ? walk : latest), null);
    const ready = held.filter((entry) => entry.held.ready && (!entry.action.walk || entry === walking));
    for (const bytes of new Set(ready.map(({ action }) => action.bytes()))) {
      repeated.add(bytes);
      terminal.send(bytes);
    }
  }

  function poll() {
    frame = 0;
    const connected = connectedPads();
    const seen = new Set();
    for (const pad of connected) {
      seen.add(pad.index);
      if (!pads.has(pad.index)) {
        pads.set(pad.index, kActions.map(() => null));
      }
      const states = pads.get(pad.index);
      kActions.forEach((action, i) => {
        const on = action.read(pad, states[i] !== null);
        if (on && states[i] === null) {
          states[i] = { order: ++presses, ready: false, timer: 0 };
          press(action, states[i]);
        } else if (!on && states[i] !== null) {
          const held = states[i];
          states[i] = null;
          release(action, held);
        }
      });
    }
    // A pad gone lets go of all it held.
    for (const [index, states] of [...pads]) {
      if (!seen.has(index)) {
        pads.delete(index);
        states.forEach((held, i) => held !== null && release(kActions[i], held));
      }
    }
    repeat();
    if (connected.length > 0) {
      schedule();
    }
  }

  function schedule() {
    if (frame === 0 && document.visibilityState === 'visible') {
      frame = requestAnimationFrame(poll);
    }
  }

  function stop() {
    cancelAnimationFrame(frame);
    frame = 0;
    releaseAll();
  }

  window.addEventListener('gamepadconnected', schedule);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      if (connectedPads().length > 0) {
        schedule();
      }
    } else {
      stop();
    }
  });
  // The pads go on being read through a disconnection: the next poll sees
  // which are gone, lets go of what they held, and stops when none is left.
  window.addEventListener('pagehide', stop);
  document.addEventListener('freeze', stop);
}

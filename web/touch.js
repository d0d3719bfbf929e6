// The touch controls: shown once a device has shown it has touch, and kept
// from then on, a tablet's keyboard beside them. Each sends exactly the bytes
// its key would, through the terminal's send(); a held control sends its next
// key only once the game has taken the last, so a release stops the player at once.
function touchControls(groups, host, terminal, hooks) {
  const buttons = groups.flatMap((group) => [...group.querySelectorAll('button')]);
  // As a key held down: one press at once, repeats after a pause, so a
  // quick tap is always exactly one step.
  const kRepeatDelayMillis = 150;
  // "New world" loses the world in play: a second tap within this time confirms the first.
  const kConfirmMillis = 3000;
  const holds = new Map();  // pointer id -> the held button, the latest held last
  // pointer id -> the timer of its repeat delay, until it fires: a hold
  // repeats once its own timer says so, never by comparing clock readings,
  // which a browser may coarsen until 150 ms read as less.
  const delayed = new Map();
  const repeated = new Set();    // keys repeated into the queue, not yet read by the game
  const worldButton = buttons.find((b) => b.dataset.do === 'world');
  const worldNames = [worldButton.textContent, worldButton.getAttribute('aria-label')];
  let confirmTimer = 0;  // "New world" waits for its second tap
  let shown = false;
  let touchDevice = false;
  let keyboardWanted = false;  // "Keyboard" asked for the phone's own keyboard
  let keyboardRose = false;    // the visual viewport shrank for it since
  let viewportBefore = 0;      // the visual viewport's height when it was asked for
  let refocusing = false;      // the field's blur is the page's own
  let pointerDown = false;     // a pointerdown on a control, not yet followed by its click

  function bytesOf(button) {
    if (button.dataset.aim !== undefined) {
      // A diagonal is the two arrows a keyboard player presses in quick succession.
      return button.dataset.aim.split(' ').map(terminal.arrow).join('');
    }
    return button.dataset.key;
  }

  function show() {
    if (shown) {
      return;
    }
    shown = true;
    for (const group of groups) {
      group.hidden = false;
    }
    hooks.changed();
  }

  // The terminal's text field raises no keyboard of its own on a touch
  // device: only "Keyboard" asks for one.
  function becomeTouchDevice() {
    touchDevice = true;
    const field = terminal.textarea;
    if (field !== null && !keyboardWanted) {
      field.setAttribute('inputmode', 'none');
    }
    show();
  }

  function showKeyboard(wanted) {
    keyboardWanted = wanted;
    terminal.textarea.setAttribute('inputmode', wanted ? 'text' : 'none');
    buttons.find((b) => b.dataset.do === 'keyboard').setAttribute('aria-pressed', String(wanted));
  }

  function setKeyboard(wanted) {
    if (terminal.textarea === null) {
      return;
    }
    showKeyboard(wanted);
    keyboardRose = false;
    viewportBefore = window.visualViewport ? window.visualViewport.height : 0;
    // A field that keeps its focus keeps the keyboard it had: focus it afresh.
    refocusing = true;
    terminal.blur();
    terminal.focus();
    refocusing = false;
  }

  // The system hides the keyboard by itself (a back gesture, its own key):
  // the field loses the focus, or the visual viewport grows back. The
  // control shows it, so that one tap asks for the keyboard again.
  function keyboardHidden() {
    if (keyboardWanted) {
      showKeyboard(false);
    }
  }
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', () => {
      if (!keyboardWanted) {
        return;
      }
      if (window.visualViewport.height < viewportBefore) {
        keyboardRose = true;
      } else if (keyboardRose) {
        keyboardHidden();
      }
    });
  }

  // A repeat the game has not read yet is taken back when its control is
  // let go: the player stops where the finger lifted.
  function release(pointerId) {
    const button = holds.get(pointerId);
    if (button !== undefined) {
      holds.delete(pointerId);
      clearTimeout(delayed.get(pointerId));
      delayed.delete(pointerId);
      if (![...holds.values()].includes(button)) {
        button.classList.remove('held');
      }
      const key = bytesOf(button);
      if (repeated.has(key) && ![...holds.values()].some((other) => bytesOf(other) === key)) {
        repeated.delete(key);
        terminal.withdraw(key);
      }
      // A walk control still held under the one lifted takes over at once,
      // not only after the game reads a key that may never come.
      if (holds.size > 0) {
        setTimeout(taken, 0);
      }
    }
  }

  function releaseAll() {
    for (const id of [...holds.keys()]) {
      release(id);
    }
  }

  // The game took what was queued: each held control sends once more, but
  // only into an empty queue, so repeats never run ahead of the frames.
  function taken() {
    if (terminal.pending() === 0) {
      repeated.clear();
    }
    if (holds.size === 0 || terminal.pending() > 0 || !terminal.inWorld) {
      return;  // nor into a start-up line, should a hold outlast its world
    }
    // Of the walk controls held, only the latest walks, as the last of two
    // keys held down repeats: both at once would step back and forth.
    const walks = [...holds.keys()].filter((id) => holds.get(id).dataset.walk !== undefined);
    const walking = walks[walks.length - 1];
    const repeating = [...holds.keys()].filter((id) =>
      !delayed.has(id) && (holds.get(id).dataset.walk === undefined || id === walking));
    for (const key of new Set(repeating.map((id) => bytesOf(holds.get(id))))) {
      repeated.add(key);
      terminal.send(key);
    }
  }

  // "New world" with a world in play first says what a second tap does.
  function setConfirming(confirming) {
    clearTimeout(confirmTimer);
    confirmTimer = confirming ? setTimeout(setConfirming, kConfirmMillis, false) : 0;
    worldButton.classList.toggle('confirm', confirming);
    worldButton.textContent = confirming ? 'End world?' : worldNames[0];
    worldButton.setAttribute('aria-label', confirming ? 'End this world: tap again for a new one' : worldNames[1]);
  }

  // `event` is the pointerdown that may hold the control; null for a click,
  // which acts once.
  function press(button, event) {
    const action = button.dataset.do;
    const confirming = confirmTimer !== 0;
    if (confirming) {
      setConfirming(false);
    }
    if (action === 'keyboard') {
      setKeyboard(!keyboardWanted);
    } else if (action === 'world') {
      if (confirming || !terminal.worldAtStake) {
        terminal.newWorld();
      } else {
        setConfirming(true);
      }
    } else if (!terminal.inWorld) {
      // Before a world is in play a control is a tap on the screen: it
      // starts the game at its prompt and never types into its line.
      terminal.tap();
    } else {
      if (button.dataset.hold !== undefined && event !== null) {
        const id = event.pointerId;
        holds.delete(id);
        holds.set(id, button);
        delayed.set(id, setTimeout(() => {
          delayed.delete(id);
          taken();
        }, kRepeatDelayMillis));
        button.classList.add('held');
        button.setPointerCapture(id);
      }
      terminal.send(bytesOf(button));
    }
  }

  for (const group of groups) {
    group.addEventListener('pointerdown', (event) => {
      const button = event.target.closest('button');
      event.preventDefault();  // no focus, no selection, no mouse events after it
      pointerDown = true;
      // "Keyboard" acts on the click: a phone raises its keyboard only for
      // a focus from a click or a lift, not from a pointerdown.
      if (button !== null && event.button === 0 && button.dataset.do !== 'keyboard') {
        press(button, event);
      }
    });
    // A click no pointerdown preceded (a screen reader's, a switch's, a
    // key's on a focused control) acts once, as a tap does.
    group.addEventListener('click', (event) => {
      const button = event.target.closest('button');
      const tapped = pointerDown;
      pointerDown = false;
      if (button !== null && (!tapped || button.dataset.do === 'keyboard')) {
        press(button, null);
      }
    });
    group.addEventListener('pointercancel', () => { pointerDown = false; });
    // A finger sliding from one walk control to the other turns the player round.
    group.addEventListener('pointermove', (event) => {
      const held = holds.get(event.pointerId);
      if (held === undefined || held.dataset.walk === undefined) {
        return;
      }
      const under = document.elementFromPoint(event.clientX, event.clientY);
      const other = under === null ? null : under.closest('button[data-walk]');
      if (other !== null && other !== held) {
        held.classList.remove('held');
        other.classList.add('held');
        holds.set(event.pointerId, other);
        if (terminal.pending() === 0 && terminal.inWorld) {
          terminal.send(bytesOf(other));
        }
      }
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      group.addEventListener(type, (event) => release(event.pointerId));
    }
    group.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // In a world, a kind's line in the side panel selects that kind.
  function pointedAt(x, y) {
    const cell = terminal.cellAt(x, y);
    if (cell !== null && cell.column >= 60 && cell.row >= 6 && cell.row <= 20) {
      selectKind(cell.row - 5);
    }
  }

  // A tap on the terminal: outside a world, as terminal.tap() says; in one,
  // as pointedAt() says. The terminal never takes the focus from a tap.
  host.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (!terminal.inWorld) {
      terminal.tap();
      return;
    }
    pointedAt(event.clientX, event.clientY);
  }, true);
  // A mouse's click does the same as a tap, unless it ended a selection;
  // the terminal's own click handler starts the game outside a world.
  host.addEventListener('click', (event) => {
    const pointer = event.pointerType;
    if (pointer === 'touch' || pointer === 'pen' || (!pointer && touchDevice)) {
      return;  // the pointerdown above had it
    }
    if (terminal.inWorld && !terminal.hasSelection()) {
      pointedAt(event.clientX, event.clientY);
    }
  });
  host.addEventListener('contextmenu', (event) => {
    if (shown) {
      event.preventDefault();
    }
  });

  // Digits reach kinds 1 to 10 (0 is the tenth); the rest take q or e from
  // the marked kind, the shorter way round.
  function selectKind(kind) {
    if (kind <= 10) {
      terminal.send(String(kind % 10));
      return;
    }
    const from = terminal.selectedKind();
    if (from === 0 || from === kind) {
      return;
    }
    const forward = (kind - from + 15) % 15;
    const back = (from - kind + 15) % 15;
    terminal.send(forward <= back ? 'e'.repeat(forward) : 'q'.repeat(back));
  }

  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' || event.pointerType === 'pen') {
      becomeTouchDevice();
    }
  }, true);
  // Whatever ends a hold without its pointerup: the page losing focus or going away.
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', releaseAll);
  document.addEventListener('freeze', releaseAll);
  window.addEventListener('pagehide', releaseAll);

  return {
    // Once the terminal is open: a coarse pointer means touch from the start.
    start: function () {
      terminal.textarea.addEventListener('blur', () => {
        if (!refocusing) {
          keyboardHidden();
        }
      });
      if (touchDevice || window.matchMedia('(pointer: coarse)').matches) {
        becomeTouchDevice();
      }
    },
    taken: taken,
    get shown() { return shown; },
    get touchDevice() { return touchDevice; },
  };
}

// The terminal the game draws in, the keys it is sent, and a new game
// whenever the last one ended. Every source of input (keys, taps, a held
// control) ends in send(); nothing here calls into the game from a handler.
function gameTerminal(host, hooks) {
  const kColumns = 80;
  const kRows = 25;
  // Fonts every desktop has (or a generic one) whose box and arrow glyphs keep
  // to the cell; the first found is measured before the terminal opens.
  const kFontFamily = '"DejaVu Sans Mono", "Cascadia Mono", Consolas, Menlo, "Liberation Mono", monospace';
  const kEndMessage = 'The game has ended. Press Enter or click here to start a new world.';
  const encoder = new TextEncoder();

  let term = null;
  let state = 'starting';  // 'running' while a game plays, 'ended' after it
  let game = null;         // the running game's input queue and waker
  let waitingForLine = false;  // the game waits for Enter after its progress lines
  let inWorld = false;         // a world is in play: the game says so, from its line read to its end
  let newWorldWanted = false;  // "New world": Ctrl+C went in, Enter follows once the game ended
  let glyphBox = null;         // the font's cell at 100 px

  function changed() { hooks.changed(); }

  function measureGlyph() {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-size:100px;line-height:normal';
    probe.style.fontFamily = kFontFamily;
    probe.textContent = 'W'.repeat(10);
    document.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    return { width: box.width / 10, height: box.height };
  }

  // The largest font size (in quarter pixels) at which the 80 x 25 grid fits
  // a box of `width` x `height` CSS px.
  function fontSizeFor(width, height) {
    glyphBox = glyphBox || measureGlyph();
    const size = Math.min(width / (kColumns * glyphBox.width / 100), height / (kRows * glyphBox.height / 100));
    return Math.max(4, Math.floor(size * 4) / 4);
  }

  function showStatus(text) { hooks.status(text); }

  // The running game is gone: nothing waits for its line or plays its world.
  // False for any other game.
  function leave(which) {
    if (game !== which) {
      return false;
    }
    state = 'ended';
    game = null;
    waitingForLine = false;
    inWorld = false;
    return true;
  }

  // Both ignore a game other than the running one: a game that ended may
  // still report (an abort after its exit), and must not end its successor.
  function ended(which, exitStatus) {
    if (!leave(which)) {
      return;
    }
    term.write('\r\n' + kEndMessage + '\r\n');
    showStatus(kEndMessage);
    console.info('Strata: the game ended with status ' + exitStatus);
    if (newWorldWanted) {
      newWorldWanted = false;
      // As Enter would, outside the ending game's stack; unless a tap or
      // Enter in between already started the next game.
      setTimeout(function () {
        if (state === 'ended') {
          startGame();
        }
      }, 0);
    }
    changed();
  }

  function failed(which, reason) {
    if (!leave(which)) {
      return;
    }
    newWorldWanted = false;
    term.write('\x1b[?1049l\x1b[0m\r\nThe game stopped: ' + reason + '\r\nPress Enter or click here to start a new world.\r\n');
    showStatus('The game stopped. Press Enter or click to start a new world.');
    console.error('Strata stopped:', reason);
    changed();
  }

  function startGame() {
    state = 'running';
    waitingForLine = false;
    inWorld = false;
    showStatus('');
    // A full reset in the stream, after whatever the last game wrote and
    // xterm.js has not yet shown (its end, when Enter follows at once).
    term.write('\x1bc');
    const input = [];
    let wakeUp = null;
    let timer = 0;
    // Resumes the game from its wait, once; never from inside a handler's own
    // stack, so the game never runs while xterm.js is mid-event.
    const wake = function () {
      if (wakeUp === null) {
        return;
      }
      const resume = wakeUp;
      wakeUp = null;
      clearTimeout(timer);
      try {
        resume();
      } catch (error) {
        // The game ending (Ctrl+C) unwinds out of its wait as an exit.
        if (!(error && error.name === 'ExitStatus')) {
          failed(self, error);
        }
      }
    };
    const self = { input: input, wake: wake };
    game = self;
    createStrata({
      strataInput: input,
      // Told from inside the game's read: a held control's repeat goes out
      // from a task of its own, so no chain of reads and sends can keep the
      // event loop from turning.
      strataTaken: function () { setTimeout(hooks.taken, 0); },
      strataWrite: function (bytes) {
        term.write(bytes);
        hooks.frame();
      },
      strataScreen: function (read, columns) {
        if (game === self) {
          hooks.screen(read, columns);
        }
      },
      strataWorld: function (inPlay) {
        if (game === self) {
          inWorld = inPlay;
          if (inPlay) {
            waitingForLine = false;  // its line was read, whatever ended it
          }
          changed();
        }
      },
      strataWait: function (timeout, resume, forLine) {
        wakeUp = resume;
        if (forLine !== waitingForLine && game === self) {
          waitingForLine = forLine;
          changed();
        }
        if (input.length > 0) {
          Promise.resolve().then(wake);
        } else if (timeout >= 0) {
          timer = setTimeout(wake, timeout);
        }
      },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      stdin: function () { return null; },  // never the browser's prompt(): input comes from the terminal
      onExit: function (exitStatus) { ended(self, exitStatus); },
      onAbort: function (what) { failed(self, what); },
    }).catch(function (error) { failed(self, error); });
    changed();
  }

  function send(data) {
    if (state === 'ended') {
      if (data.indexOf('\r') >= 0) {
        startGame();
      }
      return;
    }
    if (game === null) {
      return;
    }
    const bytes = encoder.encode(data);
    for (let i = 0; i < bytes.length; ++i) {
      game.input.push(bytes[i]);
    }
    Promise.resolve().then(game.wake);
  }

  // A tap or click on the screen outside a world: Enter while the game waits
  // for its line or after it ended, else nothing (the game is not there yet).
  function tap() {
    if (state === 'ended' || waitingForLine) {
      send('\r');
    }
  }

  // The browser's own keys: its shortcuts (every Ctrl, Alt or Meta chord
  // but the game's Ctrl+C and Ctrl+Z, decided by the key code as xterm.js
  // decides what it sends), the function keys, and Tab to move the focus on.
  // xterm.js neither sends them nor keeps their default from the browser.
  function browserKey(event) {
    if (event.key === 'Tab' || /^F\d+$/.test(event.key)) {
      return true;
    }
    if (!event.ctrlKey && !event.altKey && !event.metaKey) {
      return false;
    }
    const plainControl = event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    return !(plainControl && (event.keyCode === 67 || event.keyCode === 90));
  }

  function keyFilter(event) {
    if (event.type === 'keydown') {
      hooks.key(event);
    }
    if (browserKey(event)) {
      return false;
    }
    if (event.type !== 'keydown') {
      return true;
    }
    const control = event.ctrlKey && !event.altKey && !event.metaKey;
    // The letter by its key code, as xterm.js decides what Ctrl+letter sends:
    // on a Cyrillic layout the key of C is 'с' and still sends Ctrl+C.
    const letter = event.keyCode >= 65 && event.keyCode <= 90;
    const key = letter ? String.fromCharCode(event.keyCode + 32) : event.key.toLowerCase();
    if (control && key === 'c' && term.hasSelection()) {
      return false;  // the browser copies the selection
    }
    if (control && key === 'z') {
      event.preventDefault();  // nothing to suspend to in a page
      return false;
    }
    return true;
  }

  async function open(fontSize) {
    // xterm.js measures its cell once when it opens: the font must be there first.
    try {
      await document.fonts.load('16px ' + kFontFamily, '\u263b\u2191\u2588');
    } catch (error) {
      // A font that cannot load leaves the fallbacks, which are measured as they are.
    }
    glyphBox = null;
    term = new Terminal({
      cols: kColumns,
      rows: kRows,
      scrollback: 0,
      convertEol: true,  // a terminal's own line discipline turns the start-up lines' LF into CR LF
      fontFamily: kFontFamily,
      fontSize: fontSize,
      lineHeight: 1,
      cursorBlink: false,
      drawBoldTextInBrightColors: false,
      theme: { background: '#000000', foreground: '#c0c0c0' },
    });
    // The wheel would become arrow keys on the game screen, and an arrow digs.
    term.attachCustomWheelEventHandler(function (event) {
      event.preventDefault();
      return false;
    });
    term.attachCustomKeyEventHandler(keyFilter);
    term.onData(send);
    term.open(host);
    host.addEventListener('click', function (event) {
      // A tap is the touch controls' to handle (a browser whose click says
      // nothing of its pointer: any click once touch was seen).
      const pointer = event.pointerType;
      if (pointer === 'touch' || pointer === 'pen' || (!pointer && hooks.touching())) {
        return;
      }
      if (!term.hasSelection()) {
        tap();
      }
      term.focus();
    });
    startGame();
  }

  return {
    open: open,
    send: send,
    fontSizeFor: fontSizeFor,
    setFontSize: function (size) {
      if (term !== null && term.options.fontSize !== size) {
        term.options.fontSize = size;
      }
    },
    // The grid's size as drawn, in CSS px; null before the terminal opens.
    gridSize: function () {
      const screen = term === null ? null : host.querySelector('.xterm-screen');
      return screen === null ? null : screen.getBoundingClientRect();
    },
    // What an arrow key sends now: the terminal's cursor key mode decides, as for the keyboard.
    arrow: function (letter) { return (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + letter; },
    // Ctrl+C, then Enter once the game has ended; from the end message, Enter alone.
    newWorld: function () {
      if (state === 'running') {
        newWorldWanted = true;
        send('\x03');
      } else {
        send('\r');
      }
    },
    // The kind the side panel marks, 0 when no game screen shows it.
    selectedKind: function () {
      for (let kind = 1; kind <= 15; ++kind) {
        const line = term.buffer.active.getLine(5 + kind);
        if (line && line.translateToString(true, 60).trimEnd().endsWith(' <')) {
          return kind;
        }
      }
      return 0;
    },
    // The cell (column, row) under a point of the page, or null outside the grid.
    cellAt: function (x, y) {
      const box = host.querySelector('.xterm-screen').getBoundingClientRect();
      const column = Math.floor((x - box.left) / (box.width / kColumns));
      const row = Math.floor((y - box.top) / (box.height / kRows));
      return column >= 0 && column < kColumns && row >= 0 && row < kRows ? { column: column, row: row } : null;
    },
    tap: tap,
    pending: function () { return game === null ? 0 : game.input.length; },
    // Takes back `data` if it is still the last thing queued, the game not yet
    // having read it: a held control's repeat, when the finger lifts.
    withdraw: function (data) {
      const bytes = encoder.encode(data);
      const queue = game === null ? [] : game.input;
      const from = queue.length - bytes.length;
      if (from >= 0 && bytes.every((byte, i) => queue[from + i] === byte)) {
        queue.splice(from, bytes.length);
      }
    },
    get waitingForLine() { return waitingForLine; },
    get inWorld() { return inWorld; },
    get ended() { return state === 'ended'; },
    get textarea() { return term === null ? null : term.textarea; },
    // Nothing to focus before the terminal opens; the page focuses it once open.
    focus: function () {
      if (term !== null) {
        term.focus();
      }
    },
    blur: function () { term.blur(); },
  };
}

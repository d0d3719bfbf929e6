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
  const kOffer = 'A world of yours is kept in this browser. Press Enter or tap to continue it.';
  const kAskNew = 'Start a new world? The kept one will be forgotten. Press Y for a new world, any other key to go back.';
  const keeper = hooks.keeper;
  const encoder = new TextEncoder();

  let term = null;
  let state = 'starting';  // 'running' while a game plays, 'ended' after it; 'offer' while a kept world waits
  let early = [];          // what was typed before the game or the offer was there
  let game = null;         // the running game's input queue and waker
  let waitingForLine = false;  // the game waits for Enter after its progress lines
  let inWorld = false;         // a world is in play: the game says so, from its line read to its end
  let newWorldWanted = false;  // "New world": Ctrl+C went in, Enter follows once the game ended
  let glyphBox = null;         // the font's cell at 100 px
  let kept = null;             // the kept world's snapshot while it is offered
  let askingNew = false;       // the offer asks whether to forget the kept world
  let unsaved = false;         // the game drew something since the last save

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

  // The cell at font size `size`, in CSS px, as the font says.
  function cellFor(size) {
    glyphBox = glyphBox || measureGlyph();
    return { width: size * glyphBox.width / 100, height: size * glyphBox.height / 100 };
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
    // Ended by the player (Ctrl+C, "End world?"): never offered again.
    keeper.forget();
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

  // The kept world offered: Enter or a tap continues it, N asks to start anew.
  function offer() {
    state = 'offer';
    askingNew = false;
    term.write('\x1bc\r\n ' + kOffer + '\r\n\r\n Press N to start a new world instead.\r\n');
    showStatus(kOffer);
    drawWithWebglSoon();
    changed();
  }

  function askNew() {
    askingNew = true;
    term.write('\r\n ' + kAskNew + '\r\n');
    showStatus(kAskNew);
  }

  function startNew() {
    kept = null;
    keeper.forget();
    startGame(null);
  }

  // Whoever owns the kept world first: then it is offered, or a new world
  // starts. Keys typed while storage answers are not lost: they go to what
  // comes up, as they would have gone to the game had it been there at once.
  async function begin() {
    const found = await keeper.open();
    if (found !== null) {
      kept = found;
      offer();
    } else {
      startGame(null);
    }
    const typed = early;
    early = [];
    typed.forEach(send);
  }

  // A snapshot of the game in play, taken while it waits (the page's script
  // runs only then), handed to the keeper; false when there is none to take.
  function save() {
    if (state !== 'running' || game === null || game.module === null || !inWorld || !unsaved || keeper.elsewhere) {
      return false;
    }
    unsaved = false;
    const started = performance.now();
    let bytes = null;
    game.saved = function (snapshot) { bytes = snapshot; };
    const taken = game.module._strata_save() === 1;
    game.saved = null;
    if (!taken || bytes === null) {
      return false;
    }
    const finished = performance.now();
    // For measurements from outside (the page's tools read User Timing).
    performance.measure('strata save', { start: started, end: finished, detail: { bytes: bytes.length } });
    keeper.save(bytes, finished - started);
    return true;
  }

  function startGame(snapshot) {
    state = 'running';
    kept = null;
    askingNew = false;
    unsaved = true;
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
    const run = function (resume) {
      try {
        resume();
      } catch (error) {
        // The game ending (Ctrl+C) unwinds out of its wait as an exit.
        if (!(error && error.name === 'ExitStatus')) {
          failed(self, error);
        }
      }
    };
    const wake = function () {
      if (wakeUp === null) {
        return;
      }
      const resume = wakeUp;
      wakeUp = null;
      clearTimeout(timer);
      run(resume);
    };
    const self = { input: input, wake: wake, module: null, saved: null };
    game = self;
    createStrata({
      strataInput: input,
      strataKept: snapshot,
      // One line on the page, and a new world: the game makes it at once.
      strataKeptRefused: function (reason) {
        const line = 'The kept world could not be continued: ' + reason + '. A new world is made.';
        console.warn('Strata: ' + line);
        keeper.forget();
        if (game === self) {
          term.write(' ' + line + '\r\n\r\n');
          showStatus(line);
        }
      },
      strataSaved: function (bytes) {
        if (self.saved !== null) {
          self.saved(bytes);
        }
      },
      // Told from inside the game's read: a held control's repeat goes out
      // from a task of its own, so no chain of reads and sends can keep the
      // event loop from turning.
      strataTaken: function () { setTimeout(hooks.taken, 0); },
      strataWrite: function (bytes) {
        unsaved = unsaved || inWorld;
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
            drawWithWebglSoon();  // a kept world continued waits for no line
            waitingForLine = false;  // its line was read, whatever ended it
            unsaved = true;
            showStatus('');  // a refused snapshot's line has been read by now
            Promise.resolve().then(save);  // kept from the first frame on
          }
          changed();
        }
      },
      strataWait: function (timeout, resume, forLine) {
        wakeUp = resume;
        if (forLine) {
          drawWithWebglSoon();
        }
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
      // Told between frames while the page is hidden: the game waits there,
      // and goes on from the same frame once the page shows again. Its
      // frames are paced one by one, so the time hidden is owed to none.
      strataUntilShown: function (resume) {
        const shown = function () {
          if (!document.hidden) {
            document.removeEventListener('visibilitychange', shown);
            run(resume);
          }
        };
        document.addEventListener('visibilitychange', shown);
      },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      stdin: function () { return null; },  // never the browser's prompt(): input comes from the terminal
      onExit: function (exitStatus) { ended(self, exitStatus); },
      onAbort: function (what) { failed(self, what); },
    }).then(function (module) { self.module = module; }, function (error) { failed(self, error); });
    changed();
  }

  function send(data) {
    if (state === 'starting') {
      early.push(data);
      return;
    }
    if (state === 'offer') {
      if (askingNew) {
        if (/^[yY]$/.test(data)) {
          startNew();
        } else {
          offer();
        }
      } else if (data.indexOf('\r') >= 0) {
        startGame(kept);
      } else if (/^[nN]$/.test(data)) {
        askNew();
      }
      return;
    }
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
    if (state === 'offer' && !askingNew) {
      startGame(kept);
    } else if (state === 'ended' || waitingForLine) {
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
    // The game takes one key a frame, and a key held down repeats faster than
    // that (more so on a slow device): its repeats would pile up, and the
    // player walk on long after the key was let go. A repeat goes in only
    // into an empty queue, as a held control's does. Cancelled, so that no
    // keypress or text input sends it after all.
    if (event.repeat && inWorld && game !== null && game.input.length > 0) {
      event.preventDefault();
      return false;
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

  // The DOM renderer rebuilds every changed row's elements, and on a slow
  // phone their style and layout took most of a walking frame; WebGL draws
  // the cells from a texture of glyphs. Without WebGL, or once its context
  // is lost (the GPU reset, or a phone took it back from a page in the
  // background), the DOM renderer draws again, slower but the same screen,
  // and WebGL is tried again the next time the page is shown: a few times,
  // not for ever, should the GPU keep failing.
  const kWebglTries = 3;
  let webglTries = 0;
  let webglAsked = false;
  // WebGL's context and first glyphs would hold back the start-up lines by
  // 50 ms to over half a second (a browser's first context starts its GPU
  // process): the DOM renderer draws them, and WebGL takes over once the page
  // is first idle after them, while nothing moves (the game waits for its
  // line, or a kept world is offered).
  function drawWithWebglSoon() {
    if (webglAsked) {
      return;
    }
    webglAsked = true;
    // Once the lines are on the screen: a loaded browser can be idle before
    // it draws a page's first frame, and a render may come before the
    // terminal has parsed the lines written to it.
    const drawn = term.onRender(function () {
      if (!screenHasText()) {
        return;
      }
      drawn.dispose();
      if (window.requestIdleCallback) {
        requestIdleCallback(drawWithWebgl, { timeout: 1000 });
      } else {
        setTimeout(drawWithWebgl, 100);  // a browser without idle callbacks: after the lines' frame
      }
    });
    term.refresh(0, term.rows - 1);
  }
  function screenHasText() {
    const buffer = term.buffer.active;
    for (let row = 0; row < term.rows; row += 1) {
      const line = buffer.getLine(buffer.viewportY + row);
      if (line && line.translateToString(true) !== '') {
        return true;
      }
    }
    return false;
  }
  function drawWithWebgl() {
    webglTries += 1;
    try {
      const webgl = new WebglAddon.WebglAddon();
      webgl.onContextLoss(function () {
        console.info('Strata: WebGL was lost; the terminal draws with the DOM again');
        webgl.dispose();
        if (webglTries < kWebglTries) {
          const shown = function () {
            if (!document.hidden) {
              document.removeEventListener('visibilitychange', shown);
              drawWithWebgl();
            }
          };
          document.addEventListener('visibilitychange', shown);
        }
      });
      term.loadAddon(webgl);
    } catch (error) {
      console.info('Strata: no WebGL here; the terminal draws with the DOM', error);
    }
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
    // Not awaited: while another tab holds the kept world, the page still lays itself out.
    begin().catch(function (error) { console.error('Strata: the kept world could not be opened:', error); });
  }

  return {
    open: open,
    send: send,
    fontSizeFor: fontSizeFor,
    cellFor: cellFor,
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
      if (state === 'offer') {
        startNew();  // asked first: "New world" confirms when a world is at stake
      } else if (state === 'running') {
        newWorldWanted = true;
        send('\x03');
      } else if (state === 'ended') {
        send('\r');
      }  // while the page starts, the world that comes is a new one anyway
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
    hasSelection: function () { return term !== null && term.hasSelection(); },
    save: save,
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
    // A world that "New world" would lose: one in play, or the kept one offered.
    get worldAtStake() { return inWorld || state === 'offer'; },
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

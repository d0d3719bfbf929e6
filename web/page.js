// The page around the game: the terminal it draws in, the keys it is sent,
// and a new game whenever the last one ended.
(function () {
  'use strict';

  const kColumns = 80;
  const kRows = 25;
  // Fonts every desktop has (or a generic one) whose box and arrow glyphs keep
  // to the cell; the first found is measured before the terminal opens.
  const kFontFamily = '"DejaVu Sans Mono", "Cascadia Mono", Consolas, Menlo, "Liberation Mono", monospace';
  const kEndMessage = 'The game has ended. Press Enter or click here to start a new world.';

  const host = document.getElementById('terminal');
  const status = document.getElementById('status');
  const encoder = new TextEncoder();

  let term = null;
  let state = 'starting';  // 'running' while a game plays, 'ended' after it
  let game = null;         // the running game's input queue and waker

  // The largest whole font size at which the 80 x 25 grid and the lines under
  // it fit the window.
  function fittingFontSize() {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-size:100px;line-height:normal';
    probe.style.fontFamily = kFontFamily;
    probe.textContent = 'W'.repeat(10);
    document.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    const below = document.getElementById('keys').offsetHeight + status.offsetHeight + 40;
    const width = (window.innerWidth - 16) / (kColumns * box.width / 10 / 100);
    const height = (window.innerHeight - below) / (kRows * box.height / 100);
    return Math.max(6, Math.floor(Math.min(width, height)));
  }

  function showStatus(text) { status.textContent = text; }

  // Both ignore a game other than the running one: a game that ended may
  // still report (an abort after its exit), and must not end its successor.
  function ended(which, exitStatus) {
    if (game !== which) {
      return;
    }
    state = 'ended';
    game = null;
    term.write('\r\n' + kEndMessage + '\r\n');
    showStatus(kEndMessage);
    console.info('Strata: the game ended with status ' + exitStatus);
  }

  function failed(which, reason) {
    if (game !== which) {
      return;
    }
    state = 'ended';
    game = null;
    term.write('\x1b[?1049l\x1b[0m\r\nThe game stopped: ' + reason + '\r\nPress Enter or click here to start a new world.\r\n');
    showStatus('The game stopped. Press Enter or click to start a new world.');
    console.error('Strata stopped:', reason);
  }

  function startGame() {
    state = 'running';
    showStatus('');
    term.reset();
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
      strataWrite: function (bytes) { term.write(bytes); },
      strataWait: function (timeout, resume) {
        wakeUp = resume;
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
  }

  function typed(data) {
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

  function keyFilter(event) {
    if (event.type !== 'keydown') {
      return true;
    }
    const control = event.ctrlKey && !event.altKey && !event.metaKey;
    const key = event.key.toLowerCase();
    if (control && key === 'c' && term.hasSelection()) {
      return false;  // the browser copies the selection
    }
    if (control && key === 'z') {
      event.preventDefault();  // nothing to suspend to in a page
      return false;
    }
    return true;
  }

  async function open() {
    // xterm.js measures its cell once when it opens: the font must be there first.
    try {
      await document.fonts.load('16px ' + kFontFamily, '\u263b\u2191\u2588');
    } catch (error) {
      // A font that cannot load leaves the fallbacks, which are measured as they are.
    }
    term = new Terminal({
      cols: kColumns,
      rows: kRows,
      scrollback: 0,
      convertEol: true,  // a terminal's own line discipline turns the start-up lines' LF into CR LF
      fontFamily: kFontFamily,
      fontSize: fittingFontSize(),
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
    term.onData(typed);
    term.open(host);
    host.addEventListener('click', function () {
      if (state === 'ended' && !term.hasSelection()) {
        startGame();
      }
      term.focus();
    });
    window.addEventListener('resize', function () { term.options.fontSize = fittingFontSize(); });
    window.addEventListener('focus', function () { term.focus(); });
    term.focus();
    startGame();
  }

  open();
})();

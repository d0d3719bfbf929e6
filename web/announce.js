// What a screen reader hears: the game's state as text (health, the kind in
// hand and its count, what is carried, the death screen) read from the
// console model's own cells, and one polite live region that says what
// changed, at most once a second, never once a frame.
//   announcer(live, summary, statusLine, once): the page's speaker
//   announcer.reading: how a screen of cells is read and put into words

// `live` speaks; `summary` holds the whole state for a reader to find;
// `statusLine` is the page's own line, spoken when it changes, except the
// texts of `once`, spoken the first time only (the focus hint comes back at
// every focus change on a desktop).
function announcer(live, summary, statusLine, once) {
  const { gameState, describe, changes, kSpeakEvery, kSettle } = announcer.reading;
  let read = null;       // the running game's cells, once it shows its screen
  let columns = 0;
  let heard = null;      // the state last spoken, or null: none yet
  let lines = [];        // the page's lines waiting to be spoken
  let lastStatus = '';
  const spokenOnce = new Set();
  let lastSpoken = -Infinity;
  let timer = 0;

  function speak() {
    timer = 0;
    const said = lines.slice();
    lines = [];
    if (read !== null) {
      const now = gameState(read(), columns);
      if (now !== null) {
        said.push(changes(heard, now));
        summary.textContent = describe(now);
        heard = now;
      }
    }
    const text = said.filter(Boolean).join(' ');
    if (text !== '') {
      live.textContent = text;
      lastSpoken = performance.now();
    }
  }

  function schedule(settle) {
    if (timer === 0) {
      timer = setTimeout(speak, Math.max(settle, lastSpoken + kSpeakEvery - performance.now()));
    }
  }

  new MutationObserver(function () {
    let text = statusLine.textContent;
    for (const line of once) {
      if (text.includes(line)) {
        text = spokenOnce.has(line) ? text.replace(line, '') : text;
        spokenOnce.add(line);
      }
    }
    text = text.replace(/^[\s.]+/, '').trim();  // what is left after a line taken out
    if (text !== '' && text !== lastStatus) {
      lines.push(text);
      schedule(0);
    }
    lastStatus = text;
  }).observe(statusLine, { childList: true, characterData: true, subtree: true });

  return {
    // A new game's screen: `readCells()` gives its cells as they are now.
    screen: function (readCells, width) {
      read = readCells;
      columns = width;
      heard = null;
    },
    // The game drew a frame: read once things settle, and speak at most once a second.
    frame: function () {
      if (read !== null) {
        schedule(kSettle);
      }
    },
    // The game is gone: its state with it.
    ended: function () {
      read = null;
      heard = null;
      if (summary.textContent !== '') {
        summary.textContent = '';
      }
    },
  };
}

// Apart from the speaker, for its tests: the state a screen of cells shows
// (or null), all of it in words, and what of a change is said.
announcer.reading = (function () {
  const kPanelColumn = 60;      // the side panel: columns 60 to 79
  const kInventoryRows = [6, 20];  // first and last: " <name> x<count>", and " <" on the kind in hand
  const kSpeakEvery = 1000;     // ms: a live region that talks faster is talked over
  const kSettle = 200;          // ms: a frame's neighbours join its change

  // A row of the model as text: the glyphs the game prints here are ASCII;
  // any other (the world's blocks, the arrows) is a space.
  function rowText(cells, columns, row, from, to) {
    let text = '';
    for (let column = from; column < to; ++column) {
      const glyph = cells[(row * columns + column) * 2];
      text += glyph >= 0x20 && glyph < 0x7f ? String.fromCharCode(glyph) : ' ';
    }
    return text.trim();
  }

  function gameState(cells, columns) {
    const rows = cells.length / 2 / columns;
    const whole = [];
    for (let row = 0; row < rows; ++row) {
      whole.push(rowText(cells, columns, row, 0, columns));
    }
    // The death screen clears the panel away and centres its lines in the view.
    const died = whole.indexOf('YOU DIED');
    if (died >= 0) {
      const after = whole.slice(died + 1).filter((line) => line !== '');
      return { died: true, cause: after.length > 1 ? after[0] : '', prompt: after[after.length - 1] || '' };
    }
    const health = /^Health: (-?\d+)$/.exec(rowText(cells, columns, 0, kPanelColumn, columns));
    if (!health) {
      return null;  // no game screen (the start-up lines, or the game has ended)
    }
    const state = { died: false, health: Number(health[1]), selected: null, carried: [] };
    for (let row = kInventoryRows[0]; row <= kInventoryRows[1]; ++row) {
      const line = /^(.+) x(\d+)( <)?$/.exec(rowText(cells, columns, row, kPanelColumn, columns));
      if (line) {
        const kind = { name: line[1], count: Number(line[2]) };
        if (line[3]) {
          state.selected = kind;
        }
        if (kind.count > 0) {
          state.carried.push(kind);
        }
      }
    }
    return state;
  }

  const inHand = (kind) => `${kind.name} in hand, ${kind.count === 0 ? 'none' : kind.count} carried.`;

  // All of it, for the accessibility tree.
  function describe(state) {
    if (state.died) {
      const prompt = state.prompt && !/[.!?]$/.test(state.prompt) ? state.prompt + '.' : state.prompt;
      return ['You died.', state.cause, prompt].filter(Boolean).join(' ');
    }
    const carried = state.carried.map((kind) => `${kind.name} ${kind.count}`).join(', ');
    return [`Health ${state.health}.`, state.selected ? inHand(state.selected) : '',
      `Carrying ${carried || 'nothing'}.`].filter(Boolean).join(' ');
  }

  // What changed from `heard` to `now`, as a player needs it: a loss of health
  // at once, healing only once it is whole (a point every three seconds would
  // talk over everything else), the kind in hand and its count.
  function changes(heard, now) {
    if (now.died) {
      return heard && heard.died ? '' : describe(now);
    }
    if (heard === null || heard.died) {
      return (heard && heard.died ? 'Back in the world. ' : '') + describe(now);
    }
    const said = [];
    if (now.health < heard.health || (now.health !== heard.health && now.health >= 100)) {
      said.push(`Health ${now.health}.`);
    }
    const before = heard.selected;
    const after = now.selected;
    if (after && (!before || before.name !== after.name || before.count !== after.count)) {
      said.push(inHand(after));
    }
    return said.join(' ');
  }

  return { gameState, describe, changes, kSpeakEvery, kSettle };
})();

// The world kept in this browser (IndexedDB), so that a tab the browser
// discards, a reload, or an app closed and opened again goes on where it
// stopped. One tab or app window owns the kept world at a time (a Web
// Lock): another plays a world of its own that it does not keep, so neither
// ever saves over the other. Copies of the page in different folders of one
// site keep different worlds, as they are different apps. Every operation is
// queued behind the last, so a forget never races a save.
function worldKeeper(hooks) {
  const kFolder = location.pathname.replace(/[^/]*$/, '');
  const kDatabase = 'strata';
  const kStore = 'worlds';
  const kKey = 'world ' + kFolder;
  const kLock = 'strata-world ' + kFolder;

  let database = null;     // the open IndexedDB, once owned
  let queue = Promise.resolve();
  let state = 'unknown';   // 'kept'; 'failed' (storage refused or full); 'elsewhere' (another tab owns it); 'unknown'
  let failure = '';
  let lastSave = null;     // { bytes, milliseconds } of the last save that landed

  function setState(next, why) {
    if (state !== next || failure !== (why || '')) {
      state = next;
      failure = why || '';
      hooks.changed();
    }
  }

  function openDatabase() {
    return new Promise(function (resolve, reject) {
      const request = indexedDB.open(kDatabase, 1);
      request.onupgradeneeded = function () { request.result.createObjectStore(kStore); };
      request.onsuccess = function () {
        // A newer page (or the site's data cleared) wants the database: let it go.
        request.result.onversionchange = function () { request.result.close(); };
        resolve(request.result);
      };
      request.onerror = function () { reject(request.error); };
      request.onblocked = function () { reject(new Error('the storage is held by an older page')); };
    });
  }

  // One request in its own transaction; resolves once the transaction is
  // durable, so "kept" is never said of bytes still in flight.
  function transact(mode, act) {
    return new Promise(function (resolve, reject) {
      const transaction = database.transaction(kStore, mode);
      let result;
      const request = act(transaction.objectStore(kStore));
      request.onsuccess = function () { result = request.result; };
      transaction.oncomplete = function () { resolve(result); };
      transaction.onerror = transaction.onabort = function () {
        reject(transaction.error || request.error || new Error('the transaction was aborted'));
      };
      // Sent at once: a page being hidden or closed may get no later turn.
      if (typeof transaction.commit === 'function') {
        transaction.commit();
      }
    });
  }

  function enqueue(work) {
    const next = queue.then(work);
    queue = next.catch(function () {});
    return next;
  }

  function describe(error) {
    if (error && error.name === 'QuotaExceededError') {
      return 'the browser\'s storage for this site is full';
    }
    return 'the browser refused to store it' + (error && error.message ? ' (' + error.message + ')' : '');
  }

  // Whether this page owns the kept world: true until it goes, once it has
  // the lock; false while another tab or window holds it.
  function own() {
    if (!navigator.locks) {
      return Promise.resolve(true);  // no locks: one page at a time is all we can hope for
    }
    return new Promise(function (resolve) {
      navigator.locks.request(kLock, { ifAvailable: true }, function (lock) {
        resolve(lock !== null);
        // Held while the page lives: the promise never settles.
        return lock !== null ? new Promise(function () {}) : undefined;
      }).catch(function () { resolve(true); });
    });
  }

  // The kept snapshot's bytes, or null; storage that cannot be opened, or a
  // world another tab owns, leaves the page playing worlds it does not keep.
  async function open() {
    if (!(await own())) {
      setState('elsewhere');
      return null;
    }
    try {
      database = await openDatabase();
    } catch (error) {
      setState('failed', describe(error));
      return null;
    }
    try {
      const kept = await enqueue(function () { return transact('readonly', (store) => store.get(kKey)); });
      return kept && kept.bytes instanceof Uint8Array ? kept.bytes : null;
    } catch (error) {
      setState('failed', describe(error));
      return null;
    }
  }

  // Once a world is kept the player means to come back: the browser is then
  // asked not to clear it when storage runs short. Asked then, not at load,
  // since some browsers put the question to the player; asked, not required.
  let asked = false;
  function askToKeep() {
    if (asked || !navigator.storage || !navigator.storage.persist) {
      return;
    }
    asked = true;
    navigator.storage.persisted().then(function (already) {
      return already || navigator.storage.persist();
    }).catch(function () {});
  }

  function save(bytes, milliseconds) {
    if (database === null) {
      return Promise.resolve(false);
    }
    return enqueue(function () {
      return transact('readwrite', (store) => store.put({ bytes: bytes, savedAt: Date.now() }, kKey));
    }).then(function () {
      lastSave = { bytes: bytes.length, milliseconds: milliseconds };
      setState('kept');
      askToKeep();
      return true;
    }, function (error) {
      setState('failed', describe(error));
      return false;
    });
  }

  function forget() {
    if (database === null) {
      return Promise.resolve();
    }
    return enqueue(function () { return transact('readwrite', (store) => store.delete(kKey)); })
      .then(function () {
        if (state === 'kept') {
          setState('unknown');  // until the next world's first save
        }
      }, function (error) { console.warn('Strata: the kept world could not be forgotten:', error); });
  }

  return {
    open: open,
    save: save,
    forget: forget,
    get kept() { return state === 'kept'; },
    get failed() { return state === 'failed'; },
    get elsewhere() { return state === 'elsewhere'; },
    get failure() { return failure; },
    get lastSave() { return lastSave; },
  };
}

// When the world in play is saved: every few seconds while it changes, and
// whenever the page may be about to go (hidden, frozen, left), each time in
// a task of its own between the game's frames.
function keepWorldSaved(terminal) {
  const kSaveEveryMillis = 5000;
  setInterval(terminal.save, kSaveEveryMillis);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') {
      terminal.save();
    }
  });
  window.addEventListener('pagehide', terminal.save);
  document.addEventListener('freeze', terminal.save);
}

// The runs kept in this browser, in the page's IndexedDB database: every run played here once
// the ship is destroyed (bounded: the oldest go first, the best stays), and the run a player
// dropped on the page, kept while the page loads again to play it (the game runs from a page's
// start to its end). A browser without the database for this page keeps nothing; the calls
// then fail with the browser's reason, and the page goes on without.
'use strict';

var ZantoriaRuns = (function() {
  var NAME = 'zantoria';
  var VERSION = 1;
  var RUNS = 'runs';        // {id, text, frames, score, at (ms since the epoch), daily}
  var HANDOFF = 'handoff';  // {key: 'watch', text}: the run to play once the page is loaded again
  var KEEP_RUNS = 100;
  var KEEP_BYTES = 32 * 1024 * 1024;  // of the runs' texts, as UTF-16 (what the database stores)

  var opened = null;

  function open() {
    if (opened) return opened;
    opened = new Promise(function(resolve, reject) {
      if (typeof indexedDB == 'undefined' || !indexedDB) {
        reject(new Error('this browser keeps no database for the page'));
        return;
      }
      var request;
      try {
        request = indexedDB.open(NAME, VERSION);
      } catch (e) {
        reject(e);
        return;
      }
      request.onupgradeneeded = function() {
        var db = request.result;
        if (!db.objectStoreNames.contains(RUNS)) db.createObjectStore(RUNS, {keyPath: 'id', autoIncrement: true});
        if (!db.objectStoreNames.contains(HANDOFF)) db.createObjectStore(HANDOFF, {keyPath: 'key'});
      };
      request.onsuccess = function() { resolve(request.result); };
      request.onerror = function() { reject(request.error || new Error('the database did not open')); };
      request.onblocked = function() { reject(new Error('the database is held by another tab')); };
    });
    opened.catch(function() { opened = null; });
    return opened;
  }

  // Runs `work(store)` in one transaction; resolves with what the last request it made gave,
  // once the transaction is done (so a write is kept when the promise resolves).
  function transact(storeName, mode, work) {
    return open().then(function(db) {
      return new Promise(function(resolve, reject) {
        var result;
        var t = db.transaction(storeName, mode);
        var request = work(t.objectStore(storeName));
        if (request) request.onsuccess = function() { result = request.result; };
        t.oncomplete = function() { resolve(result); };
        t.onerror = t.onabort = function() {
          reject(t.error || new Error('the database refused the change'));
        };
      });
    });
  }

  function summary(run) {
    return {id: run.id, frames: run.frames, score: run.score, at: run.at, daily: run.daily || null};
  }

  // The best run: the highest score, the earlier of equal ones.
  function bestOf(runs) {
    var best = null;
    runs.forEach(function(r) {
      if (!best || r.score > best.score || (r.score === best.score && r.id < best.id)) best = r;
    });
    return best;
  }

  // Every run kept, oldest first, without their texts.
  function list() {
    return transact(RUNS, 'readonly', function(store) { return store.getAll(); }).then(function(runs) {
      return runs.map(summary);
    });
  }

  // Drops the oldest runs but the best until the kept ones are within the bounds.
  function trim() {
    return transact(RUNS, 'readwrite', function(store) {
      var request = store.getAll();
      request.onsuccess = function() {
        var runs = request.result;
        var best = bestOf(runs);
        var bytes = runs.reduce(function(sum, r) { return sum + r.text.length * 2; }, 0);
        var count = runs.length;
        for (var i = 0; i < runs.length && (count > KEEP_RUNS || bytes > KEEP_BYTES); ++i) {
          if (runs[i] === best) continue;
          store.delete(runs[i].id);
          --count;
          bytes -= runs[i].text.length * 2;
        }
      };
      return null;
    });
  }

  // Keeps a run: {text, frames, score, daily}; resolves with its id.
  function add(run) {
    var record = {text: run.text, frames: run.frames, score: run.score, at: Date.now(),
                  daily: run.daily || null};
    return transact(RUNS, 'readwrite', function(store) { return store.add(record); }).then(function(id) {
      return trim().then(function() { return id; });
    });
  }

  // One run with its text, or undefined.
  function get(id) {
    return transact(RUNS, 'readonly', function(store) { return store.get(id); });
  }

  function remove(id) {
    return transact(RUNS, 'readwrite', function(store) { return store.delete(id); });
  }

  function handOff(text) {
    return transact(HANDOFF, 'readwrite', function(store) { return store.put({key: 'watch', text: text}); });
  }

  // The run handed off, or undefined; it stays, so it can be watched again.
  function handedOff() {
    return transact(HANDOFF, 'readonly', function(store) { return store.get('watch'); }).then(function(r) {
      return r ? r.text : undefined;
    });
  }

  return {list: list, add: add, get: get, remove: remove, bestOf: bestOf, handOff: handOff,
          handedOff: handedOff, KEEP_RUNS: KEEP_RUNS};
})();

// The two blocks of memory the page and the game's host meet in, and both sides' access to them.
// The page's thread loads this file with a script element, the game's worker with importScripts;
// the host (platform/host/web_host.cpp) calls the host side through Module.ztIo.
//
// The input block (32-bit words): the event ring the page writes and the host reads, and one
// record per controller slot the page writes as it samples the pads. The frame block: three
// frames of RGBA bytes handed from the host to the page without tearing (one is the host's to
// draw into, one the page's to show, one waits in the middle), and a frame counter.
//
// Shared memory between the page and a worker where the page has it (cross-origin isolation);
// plain memory on the page's own thread otherwise, with the same code.
'use strict';

var ZantoriaIo = (function() {
  var RING_HEAD = 0;      // events written, by the page
  var RING_TAIL = 1;      // events taken, by the host
  var PADS_USABLE = 2;    // 1 when the page can read controllers at all
  var SLEEP = 3;          // a word nobody changes: the worker waits on it to sleep
  var PAUSED = 4;         // 1 while the player has paused the game, by the page
  var RING = 8;           // the events: kind << 16 | virtual key
  var RING_SIZE = 256;
  var PADS = RING + RING_SIZE;
  var PAD_SLOTS = 4;
  // A record: a sequence count (odd while the page writes it), the attachment (0: none), the
  // standard layout, the buttons' mask, the first two axes (32-bit floats), the name's length,
  // then the name's UTF-8 bytes.
  var PAD_SEQ = 0, PAD_ATTACHMENT = 1, PAD_STANDARD = 2, PAD_BUTTONS = 3, PAD_X = 4, PAD_Y = 5,
      PAD_NAME_LENGTH = 6, PAD_NAME = 8, PAD_NAME_BYTES = 127;
  var PAD_WORDS = PAD_NAME + 32;
  var INPUT_WORDS = PADS + PAD_SLOTS * PAD_WORDS;

  // The frame block: the middle slot (bit 2: a new frame is in it), the frame count, the width
  // and height of the newest frame, the first frame's time (ms since the epoch), then the slots.
  var FRAME_MIDDLE = 0, FRAME_COUNT = 1, FRAME_WIDTH = 2, FRAME_HEIGHT = 3;
  var FRAME_FIRST_AT = 2;  // in 64-bit floats
  var FRAME_HEADER_BYTES = 64;
  var FRESH = 4;
  var FRAME_PIXELS = 480 * 640;

  var KEY_DOWN = 1, KEY_UP = 2, FOCUS_LOST = 3;

  function isShared(buffer) {
    return typeof SharedArrayBuffer == 'function' && buffer instanceof SharedArrayBuffer;
  }

  function makeBlocks(shared) {
    var Buffer = shared ? SharedArrayBuffer : ArrayBuffer;
    var made = {
      input: new Buffer(INPUT_WORDS * 4),
      frames: new Buffer(FRAME_HEADER_BYTES + 3 * FRAME_PIXELS * 4),
    };
    new Int32Array(made.frames)[FRAME_MIDDLE] = 1;  // the host starts in slot 0, the page shows 2
    return made;
  }

  function views(b) {
    return {
      words: new Int32Array(b.input),
      floats: new Float32Array(b.input),
      bytes: new Uint8Array(b.input),
      frameHeader: new Int32Array(b.frames, 0, FRAME_HEADER_BYTES / 4),
      frameStamp: new Float64Array(b.frames, 0, FRAME_HEADER_BYTES / 8),
      slots: [0, 1, 2].map(function(i) {
        return new Uint8Array(b.frames, FRAME_HEADER_BYTES + i * FRAME_PIXELS * 4, FRAME_PIXELS * 4);
      }),
    };
  }

  // What the host calls. `canSleep`: in a worker, on shared memory, where Atomics.wait may block.
  // `b.replay`, when the page sets it, is a recorded run's text to play back.
  function hostSide(b, canSleep, page) {
    var v = views(b);
    var back = 0;  // the slot the host draws into
    var lastPads = [];
    return {
      canSleep: canSleep,
      takeEvent: function() {
        var tail = Atomics.load(v.words, RING_TAIL);
        if (tail === Atomics.load(v.words, RING_HEAD)) return -1;
        var e = v.words[RING + (tail >>> 0) % RING_SIZE];
        Atomics.store(v.words, RING_TAIL, (tail + 1) | 0);
        return e;
      },
      padsAvailable: function() { return Atomics.load(v.words, PADS_USABLE) === 1; },
      // A consistent copy of one record: read again while the page was writing it, and where
      // the page is still at it after that, the record as last read (never a detached pad for
      // one the page was only updating).
      readPad: function(slot) {
        var at = PADS + slot * PAD_WORDS;
        for (var tries = 0; tries < 1000; ++tries) {
          var seq = Atomics.load(v.words, at + PAD_SEQ);
          if (seq & 1) continue;
          var length = Math.min(v.words[at + PAD_NAME_LENGTH] >>> 0, PAD_NAME_BYTES);
          var pad = {
            attachment: v.words[at + PAD_ATTACHMENT],
            standard: v.words[at + PAD_STANDARD],
            buttons: v.words[at + PAD_BUTTONS],
            x: v.floats[at + PAD_X],
            y: v.floats[at + PAD_Y],
            name: v.bytes.slice((at + PAD_NAME) * 4, (at + PAD_NAME) * 4 + length),
          };
          if (Atomics.load(v.words, at + PAD_SEQ) === seq) return (lastPads[slot] = pad);
        }
        return lastPads[slot] || {attachment: 0, standard: 0, buttons: 0, x: 0, y: 0, name: new Uint8Array(0)};
      },
      present: function(rgba, width, height) {
        if (width * height > FRAME_PIXELS) return false;
        v.slots[back].set(rgba);
        v.frameHeader[FRAME_WIDTH] = width;
        v.frameHeader[FRAME_HEIGHT] = height;
        var count = v.frameHeader[FRAME_COUNT] + 1;
        if (count === 1) v.frameStamp[FRAME_FIRST_AT] = performance.timeOrigin + performance.now();
        back = Atomics.exchange(v.frameHeader, FRAME_MIDDLE, back | FRESH) & 3;
        Atomics.store(v.frameHeader, FRAME_COUNT, count);
        if (isShared(b.frames)) Atomics.notify(v.frameHeader, FRAME_COUNT);
        if (page) page.frameReady();
        return true;
      },
      sleepUntil: function(until) {
        var left = until - performance.now();
        if (left > 0) Atomics.wait(v.words, SLEEP, 0, left);
      },
      paused: function() { return Atomics.load(v.words, PAUSED) === 1; },
      sleepWhilePaused: function(ms) { Atomics.wait(v.words, PAUSED, 1, ms); },
      setTitle: function(title) { if (page) page.setTitle(title); },
      messageBox: function(text, caption) { if (page) page.messageBox(text, caption); },
      // The recorded run the page was given to play back (its text), or null: then the run is
      // recorded.
      replay: typeof b.replay == 'string' ? b.replay : null,
      // The seed a recorded run starts from where the page gives one (a daily challenge's), or
      // null for the calendar's.
      seed: typeof b.seed == 'number' ? b.seed : null,
      // The run played back has ended (ok, its frames and last score) or was refused (the line
      // and why).
      replayEnded: function(ok, frames, line, why, score) {
        if (page) page.replayEnded({ok: ok, frames: frames, line: line || 0, why: why || '',
                                    score: score || 0});
      },
      // The run recorded so far, from the start to the ship's end, as a .zrp's text, with its
      // score as the top line shows it.
      runRecorded: function(text, frames, score) {
        if (page) page.runRecorded({text: text, frames: frames, score: score});
      },
    };
  }

  // What the page calls.
  function pageSide(b) {
    var v = views(b);
    var front = 2;  // the slot the page shows
    var encoder = new TextEncoder();
    // Each key's state as the host will have it once it has read everything handed over (down
    // or up; absent: up), so a held key's repeats are not handed over again.
    var handed = new Map();
    // What did not fit in the ring, in order, waiting for the host to take some: at most one
    // event a key (its latest state) and a focus loss, which releases everything before it.
    var waiting = [];
    var retry = null;

    function fits() {
      return ((v.words[RING_HEAD] - Atomics.load(v.words, RING_TAIL)) >>> 0) < RING_SIZE;
    }
    function write(event) {
      var head = v.words[RING_HEAD];
      v.words[RING + (head >>> 0) % RING_SIZE] = event;
      Atomics.store(v.words, RING_HEAD, (head + 1) | 0);
    }
    // Moves what waits into the ring as far as the host has made room, and looks again soon
    // while anything is left: a release must reach the host even if no other event comes.
    function flush() {
      while (waiting.length && fits()) write(waiting.shift());
      if (waiting.length && retry === null && typeof setTimeout == 'function')
        retry = setTimeout(function() {
          retry = null;
          flush();
        }, 5);
    }
    function push(kind, key) {
      key &= 0xffff;
      if (kind === FOCUS_LOST) {
        handed.clear();
        waiting.length = 0;
      } else {
        var down = kind === KEY_DOWN;
        if (down && handed.get(key) === KEY_DOWN) return;  // a repeat of a held key
        handed.set(key, kind);
        waiting = waiting.filter(function(e) { return (e >>> 16) === FOCUS_LOST || (e & 0xffff) !== key; });
      }
      waiting.push((kind << 16) | key);
      flush();
    }

    return {
      // Hands an event to the host. A ring the host has not emptied in time keeps the events
      // that change what it knows: a press, a release, a focus loss; a held key's repeats are
      // left out, and a key's events that cannot be handed over yet become its latest one.
      push: push,
      keyDown: function(key) { push(KEY_DOWN, key); },
      keyUp: function(key) { push(KEY_UP, key); },
      focusLost: function() { push(FOCUS_LOST, 0); },
      setPadsUsable: function(usable) { Atomics.store(v.words, PADS_USABLE, usable ? 1 : 0); },
      // Stops or restarts the clock the game reads (the host waits while it is stopped).
      setPaused: function(paused) {
        Atomics.store(v.words, PAUSED, paused ? 1 : 0);
        if (isShared(b.input)) Atomics.notify(v.words, PAUSED);
      },
      padSlots: PAD_SLOTS,
      // One record: `pad` null for nothing attached, else {attachment, standard, buttons, x, y,
      // name}.
      writePad: function(slot, pad) {
        var at = PADS + slot * PAD_WORDS;
        var name = pad ? encoder.encode(pad.name).subarray(0, PAD_NAME_BYTES) : new Uint8Array(0);
        var seq = v.words[at + PAD_SEQ];
        Atomics.store(v.words, at + PAD_SEQ, (seq + 1) | 0);
        v.words[at + PAD_ATTACHMENT] = pad ? pad.attachment : 0;
        v.words[at + PAD_STANDARD] = pad && pad.standard ? 1 : 0;
        v.words[at + PAD_BUTTONS] = pad ? pad.buttons : 0;
        v.floats[at + PAD_X] = pad ? pad.x : 0;
        v.floats[at + PAD_Y] = pad ? pad.y : 0;
        v.bytes.set(name, (at + PAD_NAME) * 4);
        v.words[at + PAD_NAME_LENGTH] = name.length;
        Atomics.store(v.words, at + PAD_SEQ, (seq + 2) | 0);
      },
      // The newest frame not yet shown, or null: {pixels, width, height}.
      takeFrame: function() {
        if (!(Atomics.load(v.frameHeader, FRAME_MIDDLE) & FRESH)) return null;
        front = Atomics.exchange(v.frameHeader, FRAME_MIDDLE, front) & 3;
        return {pixels: v.slots[front], width: v.frameHeader[FRAME_WIDTH],
                height: v.frameHeader[FRAME_HEIGHT]};
      },
      frames: function() { return Atomics.load(v.frameHeader, FRAME_COUNT); },
      // A promise kept once the host has finished a frame after the `seen`th; null where the
      // browser cannot wait for that (no Atomics.waitAsync, or no shared memory).
      nextFrame: function(seen) {
        if (!isShared(b.frames) || typeof Atomics.waitAsync != 'function')
          return null;
        var wait = Atomics.waitAsync(v.frameHeader, FRAME_COUNT, seen);
        return wait.async ? wait.value : Promise.resolve();
      },
      // The first frame's time on the page's clock (0 before it).
      firstFrameAt: function() {
        return v.frameHeader[FRAME_COUNT] ? v.frameStamp[FRAME_FIRST_AT] - performance.timeOrigin : 0;
      },
    };
  }

  return {makeBlocks: makeBlocks, hostSide: hostSide, pageSide: pageSide};
})();

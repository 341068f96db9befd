// The page around the game: it lays the canvas out, turns keys, focus, visibility and touches
// into the host's events, samples the game controllers, draws the frames the game hands over,
// and starts the game — in a worker where the page can share memory with one, on the page's own
// thread where it cannot. The blocks the page and the host share are web/io.js's.
'use strict';

(function() {
  var FIELD_WIDTH = 480, FIELD_HEIGHT = 640;
  // A whole number of device pixels per game pixel is used when it gives at least this share of
  // the largest fit; else the fit itself, smoothed by no filter either.
  var WHOLE_SCALE_SHARE = 0.875;
  var FOOTER_HEIGHT = 20;
  var VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40;
  var VK_PAUSE = 19, VK_P = 80;  // the page's own keys: they pause, and the game never hears them

  var game = document.getElementById('game');
  var canvas = document.getElementById('canvas');
  var help = document.getElementById('help');
  var touchLayer = document.getElementById('touch');
  var pad = document.getElementById('pad');
  var fire = document.getElementById('fire');
  var fullscreenButton = document.getElementById('fullscreen');
  var pauseButton = document.getElementById('pause');
  var runsButton = document.getElementById('runs-open');
  var runsPanel = document.getElementById('runs');
  var runsList = document.getElementById('runs-list');
  var runEnd = document.getElementById('run-end');
  var context = null;  // made once the game starts (see start)

  // What the page tells whoever looks at it (the tests, a curious player's console).
  var status = window.zantoria = {
    mode: 'starting',  // 'worker' (sleeping), 'page' (the page's own thread) or 'none'
    gamepads: false,   // whether the Gamepad API can be read here
    scale: 0,          // CSS pixels per game pixel
    program: null,     // the program's script: 'zantoria-threads.js' or 'zantoria.js'
    drawingThreads: 0, // the threads the device draws on, the program's own included
    // The frames the game has finished, and the first one's time on the page's clock.
    get frames() { return io ? io.frames() : 0; },
    // A recorded run played back: {state: 'watching', 'ended' or 'refused', frames, score, why};
    // null while the page plays (and records).
    replay: null,
    // The run offered once the ship is destroyed: {frames, score, url, name, id}, id the run's in
    // this browser's list once it is kept there (null before, or where it cannot be).
    recorded: null,
    paused: false,     // whether the player has paused the game
    board: false,      // whether the page's server keeps a scoreboard
    daily: null,       // the daily challenge played: {day, seed}
    // A run sent to the board: {status: 'sending' | 'not sent' (why) | the board's view of it}.
    submitted: null,
    get firstFrameAt() { return io ? io.firstFrameAt() : 0; },
  };

  function messageBox(caption, text, dismissable) {
    var box = document.createElement('div');
    box.className = 'message-box';
    box.setAttribute('role', dismissable ? 'alertdialog' : 'alert');
    var title = document.createElement('strong');
    title.textContent = caption;
    var body = document.createElement('p');
    body.textContent = text;
    box.append(title, body);
    if (dismissable) {
      var ok = document.createElement('button');
      ok.textContent = 'OK';
      ok.onclick = function() { box.remove(); };
      box.append(ok);
    }
    document.body.append(box);
    if (dismissable) ok.focus();
  }

  // ---- layout ----

  function touchScreen() {
    return navigator.maxTouchPoints > 0 ||
           (typeof matchMedia == 'function' && matchMedia('(any-pointer: coarse)').matches);
  }

  function place(element, left, top, width, height) {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
    element.style.width = width + 'px';
    element.style.height = height + 'px';
  }

  // The field as large as fits with its aspect kept. On a touch screen the controls sit at the
  // lower corners: below the field where the page is tall enough (portrait), over the field's
  // lower corners, translucent, where it is not (landscape without wide margins).
  function layout() {
    var width = document.documentElement.clientWidth || window.innerWidth;
    var height = document.documentElement.clientHeight || window.innerHeight;
    var touch = touchScreen();
    touchLayer.hidden = !touch;
    var control = touch ? Math.round(Math.max(88, Math.min(170, Math.min(width, height) * 0.3))) : 0;
    var margin = Math.round(control * 0.12);
    // Portrait: the controls take a strip of their own below the field when the field still
    // gets the page's whole width; landscape: the field takes the whole height.
    var strip = touch && height - (width * FIELD_HEIGHT) / FIELD_WIDTH >= control + 2 * margin +
                FOOTER_HEIGHT;
    var roomHeight = height - FOOTER_HEIGHT;
    if (strip) roomHeight = height - control - 2 * margin - FOOTER_HEIGHT;
    else if (touch) roomHeight = height;
    var fit = Math.min(width / FIELD_WIDTH, roomHeight / FIELD_HEIGHT);
    var ratio = window.devicePixelRatio || 1;
    var whole = Math.floor(fit * ratio);
    var scale = whole >= 1 && whole / (fit * ratio) >= WHOLE_SCALE_SHARE ? whole / ratio : fit;
    var w = FIELD_WIDTH * scale, h = FIELD_HEIGHT * scale;
    var left = Math.round((width - w) / 2);
    var top = Math.max(0, Math.round((roomHeight - h) / 2));
    place(canvas, left, top, w, h);
    status.scale = scale;
    // How to play: under the field, or beside it, above the pad, where the field takes the
    // whole height; left out where there is no room for it.
    help.classList.toggle('touch-screen', touch);
    var beside = touch && !strip;
    help.classList.toggle('beside', beside);
    if (beside) {
      help.style.top = margin + 'px';
      help.style.left = margin + 'px';
      help.style.right = 'auto';
      help.style.width = left - margin + 'px';
      help.hidden = left < 120;
    } else {
      help.style.top = top + h + 'px';
      help.style.left = '0';
      help.style.right = '0';
      help.style.width = 'auto';
      help.hidden = top + h + FOOTER_HEIGHT > height;
    }
    if (touch) {
      var y = height - control - margin;
      place(pad, margin, y, control, control);
      place(fire, width - control - margin, y, control, control);
    }
  }

  // ---- input ----

  // The page's side of the blocks, once the game starts. Everything the game hears from the
  // page passes through it: keys and focus (io.keyDown, io.keyUp, io.focusLost) and the
  // controllers once a game frame (io.writePad, from samplePads).
  var io = null;

  // Keys held by each source; the host hears a key go down when the first source holds it and
  // up when the last lets go, so the keyboard and the touch controls cannot release each other.
  var keyboardKeys = new Set();
  var touchKeys = new Set();

  function held(key) { return keyboardKeys.has(key) || touchKeys.has(key); }

  function keyboardEvent(event) {
    var key = event.keyCode >>> 0;
    if (key === 0 || key > 255) return;
    if (key === VK_P || key === VK_PAUSE) {
      if (event.type === 'keydown' && !event.repeat && !event.ctrlKey && !event.metaKey &&
          !event.altKey)
        setPaused(!status.paused);
      return;
    }
    // Keys that would scroll the page under the game.
    if (key >= VK_SPACE && key <= VK_DOWN) event.preventDefault();
    if (!io) return;
    if (event.type === 'keydown') {
      keyboardKeys.add(key);
      io.keyDown(key);  // a held key's repeats are left out by io.js
    } else {
      keyboardKeys.delete(key);
      if (!held(key)) io.keyUp(key);
    }
  }

  function setTouchKeys(keys) {
    touchKeys.forEach(function(key) {
      if (!keys.has(key)) {
        touchKeys.delete(key);
        if (io && !held(key)) io.keyUp(key);
      }
    });
    keys.forEach(function(key) {
      if (!touchKeys.has(key)) {
        var already = held(key);
        touchKeys.add(key);
        if (io && !already) io.keyDown(key);
      }
    });
  }

  // Every finger that went down on a control, where it is now. What they hold is worked out
  // afresh from all of them on every change, so no sequence of fingers can leave a key behind.
  var fingers = new Map();

  // The pad's keys for a point: none near its centre, else one of eight directions, each held
  // as its arrow keys (the game reads only full deflection).
  var DIRECTIONS = [[VK_RIGHT], [VK_RIGHT, VK_DOWN], [VK_DOWN], [VK_DOWN, VK_LEFT], [VK_LEFT],
                    [VK_LEFT, VK_UP], [VK_UP], [VK_UP, VK_RIGHT]];
  function padKeys(x, y, box, keys) {
    var r = box.width / 2;
    var dx = x - (box.left + r), dy = y - (box.top + r);
    if (Math.hypot(dx, dy) < r * 0.25) return;
    var sector = (Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) + 8) % 8;
    DIRECTIONS[sector].forEach(function(key) { keys.add(key); });
  }

  // A control's own square and a little around it, so a thumb on its rim still counts.
  function within(x, y, box) {
    var slack = box.width * 0.1;
    return x >= box.left - slack && x <= box.right + slack && y >= box.top - slack &&
           y <= box.bottom + slack;
  }

  function updateTouch() {
    var keys = new Set();
    var padBox = pad.getBoundingClientRect(), fireBox = fire.getBoundingClientRect();
    var padHeld = false, fireHeld = false;
    fingers.forEach(function(at) {
      if (within(at.x, at.y, padBox)) {
        padKeys(at.x, at.y, padBox, keys);
        padHeld = true;
      } else if (within(at.x, at.y, fireBox)) {
        keys.add(VK_SPACE);
        fireHeld = true;
      }
    });
    pad.classList.toggle('held', padHeld);
    fire.classList.toggle('held', fireHeld);
    setTouchKeys(keys);
  }

  function fingerDown(event) {
    if (event.pointerType === 'mouse') return;
    event.preventDefault();
    // Not captured by the control it started on, so it can slide onto the other one.
    if (event.target.releasePointerCapture && event.target.hasPointerCapture &&
        event.target.hasPointerCapture(event.pointerId))
      event.target.releasePointerCapture(event.pointerId);
    fingers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    updateTouch();
  }

  function fingerMove(event) {
    if (!fingers.has(event.pointerId)) return;
    fingers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    updateTouch();
  }

  function fingerUp(event) {
    if (!fingers.delete(event.pointerId)) return;
    updateTouch();
  }

  function releaseEverything() {
    keyboardKeys.clear();
    fingers.clear();
    touchKeys.clear();
    pad.classList.remove('held');
    fire.classList.remove('held');
    if (io) io.focusLost();
  }

  // ---- game controllers ----

  // Read by the page itself, and only what the host uses: the first two axes and at most 32
  // buttons. Whatever a pad reports, nothing but those few numbers reaches the game.
  var padsUsable = false;
  var padNames = [];  // per slot: the attachment the slot was last given and the pad's name
  var attachments = 0;

  function gamepadApiUsable() {
    try {
      if (typeof navigator.getGamepads != 'function') return false;
      navigator.getGamepads();  // a permissions policy that refuses the pads throws here
      return true;
    } catch (e) {
      return false;
    }
  }

  // A pad as the host reads it, or null for one that is not attached or cannot be read.
  function readGamepad(gamepad) {
    if (!gamepad || typeof gamepad != 'object' || gamepad.connected !== true) return null;
    var axes = gamepad.axes, buttons = gamepad.buttons;
    var axisCount = axes.length >>> 0;
    var axis = function(i) {
      var value = i < axisCount ? Number(axes[i]) : 0;
      return Number.isFinite(value) ? Math.max(-1, Math.min(1, value)) : 0;
    };
    var standard = gamepad.mapping === 'standard';
    var mask = 0;
    var count = Math.min(buttons.length >>> 0, 32);
    for (var i = 0; i < count; ++i) {
      var button = buttons[i];
      if (button === null || button === undefined) return null;
      var down = typeof button == 'object' ? button.pressed === true : Number(button) > 0.5;
      if (down) mask |= 1 << i;
    }
    return {standard: standard, buttons: mask, x: axis(0), y: axis(1),
            name: String(gamepad.id).slice(0, 128)};
  }

  function samplePads(released) {
    if (!io || !padsUsable) return;
    var list = null;
    try {
      list = navigator.getGamepads();
    } catch (e) {
      list = null;
    }
    for (var slot = 0; slot < io.padSlots; ++slot) {
      var reading = null;
      try {
        reading = list ? readGamepad(list[slot]) : null;
      } catch (e) {
        reading = null;
      }
      if (!reading) {
        padNames[slot] = null;
        io.writePad(slot, null);
        continue;
      }
      var known = padNames[slot];
      if (!known || known.name !== reading.name) known = padNames[slot] = {attachment: ++attachments,
                                                                           name: reading.name};
      reading.attachment = known.attachment;
      if (released) {
        reading.buttons = 0;
        reading.x = reading.y = 0;
      }
      io.writePad(slot, reading);
    }
  }

  // ---- frames ----

  var image = null;

  function draw() {
    var frame = io.takeFrame();
    if (!frame) return;
    if (!image || image.width !== frame.width || image.height !== frame.height) {
      image = context.createImageData(frame.width, frame.height);
      if (canvas.width !== frame.width) canvas.width = frame.width;
      if (canvas.height !== frame.height) canvas.height = frame.height;
    }
    image.data.set(frame.pixels.subarray(0, frame.width * frame.height * 4));
    context.putImageData(image, 0, 0);
  }

  // Each game frame: the pads sampled (the game reads them once a frame), the frame drawn where
  // anyone can see it. The page sleeps between the game's frames; only where it cannot wait for
  // them does it look each time the display is about to show a frame.
  function frameDone() {
    if (document.hidden) return;
    samplePads(false);
    draw();
  }

  function followFrames() {
    var seen = io.frames();
    var next = io.nextFrame(seen);
    if (!next) {
      var animate = function() {
        frameDone();
        requestAnimationFrame(animate);
      };
      requestAnimationFrame(animate);
      return;
    }
    next.then(function() {
      frameDone();
      followFrames();
    });
  }

  // ---- recorded runs ----

  // A run to play back comes from a file dropped on the page or the run list (kept in the page's
  // database while the page loads again to play it: the game runs from a page's start to its
  // end), or from ?replay=, a URL of this site. The game's own reader checks the text.
  var WATCH = 'zantoria-watch';  // in the session: 'dropped' or 'run:ID', what to play next
  var REPLAY_LIMIT = 64 * 1024 * 1024;
  var TOO_LARGE = 'larger than 64 MiB, the limit of a recorded run';
  var REPLAY_IDLE_SECONDS = 10;  // a download that sends nothing this long is given up

  // Where the run being played back came from: {from: 'dropped' | 'run' | 'url', id}.
  var watched = null;

  // Loads the page again to play `what` (see WATCH); false where the session keeps nothing.
  function watchAfterReload(what) {
    try {
      sessionStorage.setItem(WATCH, what);
    } catch (e) {
      return false;
    }
    // Loaded again without ?replay=, so the run asked for is the one played.
    if (location.search) location.replace(location.pathname);
    else location.reload();
    return true;
  }

  // The text of a run of this site, at most REPLAY_LIMIT bytes: refused by its Content-Length
  // before reading, else read no further than the limit; given up when nothing comes for a while.
  function fetchRun(href) {
    var controller = typeof AbortController == 'function' ? new AbortController() : null;
    var timer = null, stalled = false;
    var waitForMore = function() {
      clearTimeout(timer);
      timer = setTimeout(function() {
        stalled = true;
        if (controller) controller.abort();
      }, REPLAY_IDLE_SECONDS * 1000);
    };
    waitForMore();
    return fetch(href, {credentials: 'same-origin', redirect: 'error',
                        signal: controller ? controller.signal : undefined}).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      if (Number(response.headers.get('Content-Length')) > REPLAY_LIMIT) {
        if (controller) controller.abort();
        throw new Error(TOO_LARGE);
      }
      if (!response.body || typeof response.body.getReader != 'function') {
        return response.arrayBuffer().then(function(bytes) {
          if (bytes.byteLength > REPLAY_LIMIT) throw new Error(TOO_LARGE);
          return new TextDecoder().decode(bytes);
        });
      }
      var reader = response.body.getReader();
      var chunks = [], total = 0;
      var more = function() {
        waitForMore();
        return reader.read().then(function(part) {
          if (part.done) return;
          total += part.value.length;
          if (total > REPLAY_LIMIT) {
            reader.cancel().catch(function() {});
            throw new Error(TOO_LARGE);
          }
          chunks.push(part.value);
          return more();
        });
      };
      return more().then(function() {
        var bytes = new Uint8Array(total), at = 0;
        chunks.forEach(function(c) {
          bytes.set(c, at);
          at += c.length;
        });
        return new TextDecoder().decode(bytes);
      });
    }).catch(function(error) {
      if (stalled) throw new Error('the site sent nothing for ' + REPLAY_IDLE_SECONDS + ' seconds');
      throw error;
    }).finally(function() { clearTimeout(timer); });
  }

  function takeReplay() {
    var asked = null;
    try {
      asked = sessionStorage.getItem(WATCH);
      sessionStorage.removeItem(WATCH);
    } catch (e) {
      asked = null;
    }
    var kept = /^run:(\d+)$/.exec(asked || '');
    if (asked === 'dropped' || kept) {
      var text = kept ? ZantoriaRuns.get(Number(kept[1])).then(function(run) { return run && run.text; })
                      : ZantoriaRuns.handedOff();
      return text.then(function(found) {
        if (typeof found != 'string') throw new Error('it is no longer kept in this browser');
        watched = kept ? {from: 'run', id: Number(kept[1])} : {from: 'dropped'};
        return found;
      }).catch(function(error) {
        messageBox('Zantoria', 'Cannot play the recorded run: ' + error.message, true);
        return null;
      });
    }
    var given = new URLSearchParams(location.search).get('replay');
    if (given === null) return Promise.resolve(null);
    var url;
    try {
      url = new URL(given, location.href);
    } catch (e) {
      url = null;
    }
    // Only this site's own files: a page of another site cannot make this one fetch for it.
    if (!url || url.origin !== location.origin) {
      messageBox('Zantoria', 'A recorded run is only played from this site; ' + given +
                 ' is not on it.', true);
      return Promise.resolve(null);
    }
    return fetchRun(url.href).then(function(text) {
      watched = {from: 'url'};
      return text;
    }).catch(function(error) {
      messageBox('Zantoria', 'Cannot read the recorded run ' + given + ': ' + error.message, true);
      return null;
    });
  }

  function dropped(event) {
    event.preventDefault();
    var file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
    if (!file) return;
    if (file.size > REPLAY_LIMIT) {
      messageBox('Zantoria', file.name + ' is ' + TOO_LARGE + '.', true);
      return;
    }
    file.text().then(function(text) {
      return ZantoriaRuns.handOff(text).then(function() {
        if (!watchAfterReload('dropped'))
          messageBox('Zantoria', file.name + ' cannot be played here: this browser keeps no ' +
                     'session for the page.', true);
      }, function(error) {
        messageBox('Zantoria', file.name + ' cannot be kept for playing here: ' + error.message, true);
      });
    }, function(error) {
      messageBox('Zantoria', 'Cannot read ' + file.name + ': ' + error.message, true);
    });
  }

  // Says where the run being played back came from, so it can be watched again.
  function watchAgain() {
    if (watched && watched.from === 'run') watchAfterReload('run:' + watched.id);
    else if (watched && watched.from === 'dropped') watchAfterReload('dropped');
    else location.reload();
  }

  // A new game: the page loaded again with nothing to play back.
  function playAgain() { location.replace(location.pathname); }

  function replayEnded(ended) {
    if (ended.ok) {
      status.replay = {state: 'ended', frames: ended.frames, score: ended.score, why: ''};
      showEnd('End of the recorded run \u2014 score ' + ended.score,
              [button('watch-again', 'Watch again', watchAgain), button('play', 'Play', playAgain)]);
      return;
    }
    var where = ended.line ? ' line ' + ended.line : '';
    status.replay = {state: 'refused', frames: 0, score: 0, why: ended.why};
    messageBox('Zantoria', 'Not a recorded run:' + where + ': ' + ended.why, true);
    showEnd('Not a recorded run', [button('play', 'Play', playAgain)]);
  }

  function fileName(at) {
    var stamp = new Date(at).toISOString().slice(0, 19).replace('T', '_').replace(/:/g, '-');
    return 'zantoria-' + stamp + '.zrp';
  }

  function runRecorded(recorded) {
    if (status.recorded) URL.revokeObjectURL(status.recorded.url);
    var name = fileName(Date.now());
    var url = URL.createObjectURL(new Blob([recorded.text], {type: 'text/plain'}));
    var run = status.recorded = {frames: recorded.frames, score: recorded.score, url: url, name: name,
                                 id: null};
    var say = function(best, note) {
      var save = document.createElement('a');
      save.id = 'save-run';
      save.className = 'button';
      save.textContent = 'Save';
      save.href = url;
      save.download = name;
      save.title = 'The run as a .zrp file, to watch or replay anywhere';
      var buttons = [button('play-again', 'Play again', playAgain)];
      if (run.id !== null)
        buttons.push(button('watch-run', 'Watch', function() { watchAfterReload('run:' + run.id); }));
      buttons.push(save);
      if (status.board) {
        buttons.push(button('submit-run', 'Submit this run', function() {
          run.sending = true;
          offerSubmit(recorded.text, run);
        }));
      }
      run.said = 'Run over \u2014 score ' + run.score + (best === null ? '' : ' (best ' + best + ')') +
                 (note || '');
      if (!run.sending) showEnd(run.said, buttons);
    };
    say(null);
    ZantoriaRuns.add({text: recorded.text, frames: recorded.frames, score: recorded.score,
                      daily: daily ? daily.day : null})
        .then(function(id) {
          run.id = id;
          return ZantoriaRuns.list();
        })
        .then(function(runs) {
          var best = ZantoriaRuns.bestOf(runs);
          say(Math.max(best ? best.score : 0, run.score));
          if (!runsPanel.hidden) showRuns();
        }, function(error) {
          console.warn('The run is not kept in this browser: ' + error.message);
          say(null, ' (not kept in this browser)');
        });
  }

  // ---- the scoreboard, where the page's server keeps one ----

  // The daily challenge this load plays ({day, seed, token, endsAt}), or null.
  var daily = null;

  // Asks for the run's name (the one kept, at first) and sends it to the board, then says what
  // the board made of it.
  function offerSubmit(text, run) {
    var field = document.createElement('input');
    field.id = 'player-name';
    field.type = 'text';
    field.maxLength = 64;
    field.placeholder = 'your name';
    field.value = ZantoriaBoard.keptName();
    field.setAttribute('aria-label', 'Your name on the board');
    var send = button('send-run', 'Submit', function() {
      send.disabled = true;
      status.submitted = {status: 'sending'};
      say(run.said + ' \u2014 sending\u2026');
      ZantoriaBoard.submit(text, field.value, daily, function() {
        say(run.said + ' \u2014 verifying on the board\u2026');
      }).then(function(verified) {
        status.submitted = verified;
        var board = document.createElement('a');
        board.className = 'button';
        board.id = 'board-run';
        board.href = '/board';
        board.textContent = 'Board';
        if (verified.status === 'verified')
          showEnd('On the board: score ' + verified.score +
                  (verified.rank ? ', rank ' + verified.rank : ' (unranked: not the day\'s first try)'),
                  [button('play-again', 'Play again', playAgain), board]);
        else
          showEnd('The board refused the run: ' + verified.reason, [button('play-again', 'Play again', playAgain)]);
      }, function(error) {
        status.submitted = {status: 'not sent', why: error.message};
        send.disabled = false;
        say('Not sent: ' + error.message);
      });
    });
    var say = function(text) { runEnd.querySelector('.said').textContent = text; };
    showEnd(run.said, [field, send]);
    field.addEventListener('keydown', function(event) {
      event.stopPropagation();  // typing a name plays nothing
      if (event.key === 'Enter') send.click();
    });
    field.addEventListener('keyup', function(event) { event.stopPropagation(); });
    field.focus();
  }

  function timeLeft(endsAt) {
    var minutes = Math.max(0, Math.floor((Date.parse(endsAt) - Date.now()) / 60000));
    return Math.floor(minutes / 60) + ' h ' + (minutes % 60) + ' min left';
  }

  // The footer names the day's challenge and the time left of it.
  function showDaily() {
    var line = help.querySelector('.daily');
    var update = function() {
      line.textContent = 'Daily challenge of ' + daily.day + ', ' + timeLeft(daily.endsAt) +
                         (daily.ranked === false ? ' (unranked: today\'s ranked try is taken)' : '') +
                         ' \u00b7 P pauses';
    };
    update();
    setInterval(update, 30000);
    help.classList.add('daily');
  }

  // The board's own buttons, once the page knows its server keeps a board.
  function offerBoard() {
    ZantoriaBoard.served().then(function(served) {
      if (!served) return;
      status.board = true;
      document.getElementById('board-open').hidden = false;
      var start = document.getElementById('daily-start');
      start.hidden = false;
      start.addEventListener('click', function() {
        start.disabled = true;
        ZantoriaBoard.startDaily().then(playAgain, function(error) {
          start.disabled = false;
          messageBox('Zantoria', 'The daily challenge cannot start: ' + error.message, true);
        });
      });
    });
  }

  // ---- the footer: how to play, or how the run ended ----

  function button(id, label, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.id = id;
    b.textContent = label;
    b.onclick = action;
    return b;
  }

  // The end of a run, said below the field (or beside it) in place of how to play.
  function showEnd(text, buttons) {
    var line = document.createElement('span');
    line.className = 'said';
    line.textContent = text;
    runEnd.replaceChildren(line);
    buttons.forEach(function(b) { runEnd.append(' ', b); });
    runEnd.hidden = false;
    help.classList.remove('watching');
    help.classList.add('ended');
  }

  // ---- pause ----

  // The page stops the clock the game reads, so the game waits as it waits between frames and
  // presents nothing; the picture it showed last is dimmed, with nothing over it.
  function setPaused(paused) {
    if (!io) return;
    status.paused = paused;
    io.setPaused(paused);
    canvas.classList.toggle('paused', paused);
    pauseButton.setAttribute('aria-pressed', paused ? 'true' : 'false');
    pauseButton.title = paused ? 'Resume (P)' : 'Pause (P)';
  }

  // ---- the runs played in this browser ----

  function showRuns() {
    runsPanel.hidden = false;
    ZantoriaRuns.list().then(function(runs) {
      var best = ZantoriaRuns.bestOf(runs);
      runsList.replaceChildren();
      runs.slice().reverse().forEach(function(run) {
        var item = document.createElement('li');
        item.dataset.id = run.id;
        var when = document.createElement('span');
        when.className = 'when';
        when.textContent = new Date(run.at).toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});
        var score = document.createElement('span');
        score.className = 'score';
        score.textContent = 'score ' + run.score;
        var frames = document.createElement('span');
        frames.className = 'frames';
        frames.textContent = run.frames + ' frames';
        item.append(when, ' ', score, ' ', frames);
        if (run.daily) {
          var day = document.createElement('span');
          day.className = 'daily';
          day.textContent = 'daily ' + run.daily;
          item.append(' ', day);
        }
        if (best && run.id === best.id) {
          item.classList.add('best');
          var mark = document.createElement('span');
          mark.className = 'mark';
          mark.textContent = 'best';
          item.append(' ', mark);
        }
        item.append(' ', button('', 'Watch', function() { watchAfterReload('run:' + run.id); }), ' ',
                    button('', 'Download', function() { download(run); }), ' ',
                    button('', 'Delete', function() {
                      ZantoriaRuns.remove(run.id).then(showRuns, listFailed);
                    }));
        item.querySelectorAll('button').forEach(function(b) { b.removeAttribute('id'); });
        runsList.append(item);
      });
      document.getElementById('runs-empty').hidden = runs.length > 0;
    }, listFailed);
  }

  function listFailed(error) {
    runsList.replaceChildren();
    var empty = document.getElementById('runs-empty');
    empty.textContent = 'No runs are kept in this browser: ' + error.message + '.';
    empty.hidden = false;
  }

  function download(run) {
    ZantoriaRuns.get(run.id).then(function(kept) {
      if (!kept) return showRuns();
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([kept.text], {type: 'text/plain'}));
      link.download = fileName(kept.at);
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
    }, listFailed);
  }

  // ---- starting the game ----

  function simdSupported() {
    // The game's device draws with WebAssembly SIMD. The bytes are the smallest module using a
    // SIMD instruction.
    try {
      return typeof WebAssembly == 'object' && WebAssembly.validate(new Uint8Array([
        0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0,
        253, 15, 253, 98, 11]));
    } catch (e) {
      return false;
    }
  }

  function sharedMemory() {
    return self.crossOriginIsolated === true && typeof SharedArrayBuffer == 'function' &&
           typeof Worker == 'function' && typeof Atomics == 'object';
  }

  // A plain static server sends no cross-origin isolation, so the site's own service worker
  // adds it: the first visit registers it and loads the page again, once. True while that
  // reload is under way.
  var RELOADED = 'zantoria-isolation-reload';
  function isolate() {
    if (window !== window.top || !window.isSecureContext || !('serviceWorker' in navigator))
      return Promise.resolve(false);
    try {
      if (sessionStorage.getItem(RELOADED)) return Promise.resolve(false);
      sessionStorage.setItem(RELOADED, '1');
    } catch (e) {
      return Promise.resolve(false);  // no storage: no way to stop at one reload
    }
    // Once it is active (installed now, or from an earlier visit that this load bypassed), the
    // page loads again through it. A service worker that never becomes active, or a browser that
    // does not load the page again, leaves the page as it is: the game starts on its thread.
    var after = function(ms) {
      return new Promise(function(resolve) { setTimeout(function() { resolve(false); }, ms); });
    };
    var active = navigator.serviceWorker.register('service-worker.js').then(function() {
      return navigator.serviceWorker.ready;
    });
    return Promise.race([active.then(function() { return true; }), after(4000)]).then(function(ready) {
      if (!ready) return false;
      location.reload();
      return after(3000);
    }, function() { return false; });
  }

  function stopped(what) {
    console.error('The game stopped: ' + what);
    messageBox('Zantoria', 'The game stopped: ' + what, false);
  }

  function startInWorker(replay) {
    var blocks = ZantoriaIo.makeBlocks(true);
    if (replay !== null) blocks.replay = replay;
    else if (daily) blocks.seed = daily.seed;
    io = ZantoriaIo.pageSide(blocks);
    io.setPadsUsable(padsUsable);
    samplePads(false);  // the program looks for controllers as it starts
    status.mode = 'worker';
    var worker = new Worker('worker.js');
    worker.onmessage = function(event) {
      var m = event.data;
      if (m.program !== undefined) status.program = m.program;
      if (m.drawingThreads !== undefined) status.drawingThreads = m.drawingThreads;
      if (m.title !== undefined) document.title = m.title;
      if (m.messageBox) {
        console.error(m.messageBox.caption + ': ' + m.messageBox.text);
        messageBox(m.messageBox.caption, m.messageBox.text, true);
      }
      if (m.print !== undefined) console.log(m.print);
      if (m.printErr !== undefined) console.warn(m.printErr);
      if (m.abort !== undefined) stopped(m.abort);
      if (m.replayEnded) replayEnded(m.replayEnded);
      if (m.recorded) runRecorded(m.recorded);
    };
    worker.onerror = function(event) {
      event.preventDefault();
      stopped(event.message || 'an error in its worker');
    };
    // Isolated, the page can share memory with the workers a worker starts: the threaded
    // program, whose device draws on them.
    worker.postMessage({blocks: blocks, threaded: sharedMemory()});
  }

  function startOnPage(replay) {
    var blocks = ZantoriaIo.makeBlocks(false);
    if (replay !== null) blocks.replay = replay;
    else if (daily) blocks.seed = daily.seed;
    io = ZantoriaIo.pageSide(blocks);
    io.setPadsUsable(padsUsable);
    samplePads(false);
    status.mode = 'page';
    status.program = 'zantoria.js';
    status.drawingThreads = 1;
    window.Module = {
      ztIo: ZantoriaIo.hostSide(blocks, false, {
        frameReady: frameDone,
        setTitle: function(title) { document.title = title; },
        messageBox: function(text, caption) {
          console.error(caption + ': ' + text);
          messageBox(caption, text, true);
        },
        replayEnded: replayEnded,
        runRecorded: runRecorded,
      }),
      onAbort: function(what) { messageBox('Zantoria', 'The game stopped: ' + what, false); },
    };
    var script = document.createElement('script');
    script.src = 'zantoria.js';
    document.body.append(script);
  }

  function start() {
    if (!simdSupported()) {
      status.mode = 'none';
      messageBox('Zantoria', 'This browser cannot run the game: it needs WebAssembly with SIMD ' +
                 '(a current Chrome, Edge, Firefox or Safari).', false);
      return;
    }
    var shared = sharedMemory();
    (shared ? Promise.resolve(false) : isolate()).then(function(reloading) {
      return reloading ? {reloading: true} : takeReplay().then(function(replay) {
        return {reloading: false, replay: replay};
      });
    }).then(function(next) {
      if (next.reloading) return;
      var replay = next.replay;
      if (replay !== null) {
        status.replay = {state: 'watching', frames: 0, score: 0, why: ''};
        help.classList.add('watching');
      } else {
        daily = ZantoriaBoard.takeDaily();
        if (daily) {
          status.daily = {day: daily.day, seed: daily.seed};
          showDaily();
        }
      }
      offerBoard();
      try {
        if (shared) sessionStorage.removeItem(RELOADED);
      } catch (e) {
        // nothing to forget
      }
      padsUsable = status.gamepads = gamepadApiUsable();
      // Drawn from the game's worker, the canvas may show frames without waiting for the
      // page's own painting (cheaper); drawn on the page's thread, where the game holds that
      // thread between its turns, it takes part in the page's painting as usual.
      context = canvas.getContext('2d', {alpha: false, desynchronized: shared});
      if (shared) {
        startInWorker(replay);
        followFrames();
      } else {
        startOnPage(replay);
      }
      canvas.focus();
    });
  }

  // ---- wiring ----

  window.addEventListener('keydown', keyboardEvent);
  window.addEventListener('keyup', keyboardEvent);
  window.addEventListener('blur', releaseEverything);
  document.addEventListener('visibilitychange', function() {
    if (!document.hidden) return;
    // A hidden page hears no releases: everything held is let go, the pads read as released.
    releaseEverything();
    samplePads(true);
  });
  pad.addEventListener('pointerdown', fingerDown);
  fire.addEventListener('pointerdown', fingerDown);
  window.addEventListener('pointermove', fingerMove);
  window.addEventListener('pointerup', fingerUp);
  window.addEventListener('pointercancel', fingerUp);
  // No long-press menu, no double-tap zoom, no emulated mouse over the game; the page's own
  // buttons and links still take a tap.
  game.addEventListener('touchstart', function(event) {
    if (!event.target.closest('button, a')) event.preventDefault();
  }, {passive: false});
  game.addEventListener('contextmenu', function(event) { event.preventDefault(); });

  var root = document.documentElement;
  if ((document.fullscreenEnabled || document.webkitFullscreenEnabled) &&
      (root.requestFullscreen || root.webkitRequestFullscreen)) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', function() {
      var request = root.requestFullscreen || root.webkitRequestFullscreen;
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      var result;
      try {
        result = document.fullscreenElement || document.webkitFullscreenElement
                     ? exit.call(document)
                     : request.call(root, {navigationUI: 'hide'});
      } catch (e) {
        result = null;  // refused: the page stays as it is
      }
      if (result && result.catch) result.catch(function() {});
      canvas.focus();
    });
  }

  pauseButton.addEventListener('click', function() {
    setPaused(!status.paused);
    canvas.focus();
  });
  runsButton.addEventListener('click', function() {
    if (runsPanel.hidden) showRuns();
    else runsPanel.hidden = true;
  });
  document.getElementById('runs-close').addEventListener('click', function() {
    runsPanel.hidden = true;
    canvas.focus();
  });

  // A recorded run dropped anywhere on the page is played back.
  document.addEventListener('dragover', function(event) { event.preventDefault(); });
  document.addEventListener('drop', dropped);

  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();
  start();
})();

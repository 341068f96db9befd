// The page's side of the scoreboard, where the page is served by zantoria-server (which says so
// in a header of the page): the player's key and name, the daily challenge's start, and sending a
// run to the board and following it until it is verified. Served by a plain static server the
// page never calls any of this but `served`, which then answers false without a request that
// could fail.
'use strict';

var ZantoriaBoard = (function() {
  // In the page's storage, where /board finds them too.
  var PLAYER_KEY = 'zantoria.playerKey';  // 64 hexadecimal digits: the player, never shown
  var PLAYER_ID = 'zantoria.playerId';    // the board's public id of that key
  var PLAYER_NAME = 'zantoria.playerName';
  var DAILY = 'zantoria-daily';  // in the session: the daily challenge the page loads again to play
  var FOLLOW_SECONDS = 120;      // how long a run sent is followed while the board verifies it

  var served = null;

  // Whether the page's server keeps a board: its answer to the page itself names it.
  function boardServed() {
    if (!served) {
      served = fetch(location.pathname, {method: 'HEAD', cache: 'no-store', credentials: 'same-origin'})
                   .then(function(response) {
                     var named = response.ok && response.headers.get('X-Zantoria-Server') !== null;
                     // Read to its (empty) end, so the browser does not count it as given up.
                     return response.text().then(function() { return named; }, function() { return named; });
                   }, function() { return false; });
    }
    return served;
  }

  function hex(bytes) {
    return Array.from(bytes, function(b) { return b.toString(16).padStart(2, '0'); }).join('');
  }

  // The player's key, made on first use: 256 random bits.
  function playerKey() {
    var key = localStorage.getItem(PLAYER_KEY);
    if (!/^[0-9a-f]{64}$/.test(key || '')) {
      key = hex(crypto.getRandomValues(new Uint8Array(32)));
      localStorage.setItem(PLAYER_KEY, key);
      localStorage.removeItem(PLAYER_ID);
    }
    return key;
  }

  function keptName() {
    try {
      return localStorage.getItem(PLAYER_NAME) || '';
    } catch (e) {
      return '';
    }
  }

  // A name as the board takes it: trimmed, composed, 1 to 20 letters, digits, spaces and - _ .
  // (marks after a letter). Null with why for one it would refuse.
  function checkName(text) {
    var name = String(text).normalize('NFC').replace(/^ +| +$/g, '');
    var count = Array.from(name).length;
    if (count < 1 || count > 20) return {name: null, why: 'A name has 1 to 20 characters.'};
    if (!/^[\p{L}\p{Nd}._ -][\p{L}\p{Nd}\p{Mn}\p{Mc}._ -]*$/u.test(name))
      return {name: null, why: 'A name holds only letters, digits, spaces and - _ .'};
    return {name: name, why: ''};
  }

  // The board's JSON answer, or an Error with its one sentence.
  function call(method, path, body) {
    return fetch(path, {method: method, credentials: 'same-origin', cache: 'no-store',
                        headers: body ? {'Content-Type': 'application/json'} : {},
                        body: body ? JSON.stringify(body) : undefined})
        .then(function(response) {
          return response.json().catch(function() { return {}; }).then(function(answer) {
            if (response.ok || response.status === 409) return {status: response.status, body: answer};
            var error = new Error(answer.error || 'the board answered HTTP ' + response.status);
            error.status = response.status;
            throw error;
          });
        });
  }

  // Asks for the day's challenge and keeps it for the page's next load, which plays it.
  function startDaily() {
    return call('POST', '/api/daily/start', {player: playerKey()}).then(function(answer) {
      var d = answer.body;
      sessionStorage.setItem(DAILY, JSON.stringify({day: d.day, seed: d.seed, token: d.token,
                                                    endsAt: d.ends_at, ranked: d.ranked}));
    });
  }

  // The daily challenge this load is to play, or null; asked once.
  function takeDaily() {
    var kept = null;
    try {
      kept = JSON.parse(sessionStorage.getItem(DAILY) || 'null');
      sessionStorage.removeItem(DAILY);
    } catch (e) {
      kept = null;
    }
    if (!kept || typeof kept.seed != 'number' || typeof kept.token != 'string') return null;
    return kept;
  }

  // Sends a run (with the daily challenge's token for a daily run) and follows it until the
  // board has verified or refused it: resolves with the board's view of the run.
  function submit(text, name, daily, progress) {
    var checked = checkName(name);
    if (!checked.name) return Promise.reject(new Error(checked.why));
    localStorage.setItem(PLAYER_NAME, checked.name);
    var body = {zrp: text, player: playerKey(), name: checked.name};
    if (daily) body.token = daily.token;
    return call('POST', '/api/runs', body).then(function(answer) {
      var id = answer.body.id;
      if (answer.status === 409 && !id) throw new Error(answer.body.error);
      var until = Date.now() + FOLLOW_SECONDS * 1000;
      var look = function() {
        return call('GET', '/api/runs/' + encodeURIComponent(id)).then(function(run) {
          var r = run.body;
          if (r.player) localStorage.setItem(PLAYER_ID, r.player);
          if (r.status !== 'pending') return r;
          if (progress) progress(r);
          if (Date.now() > until) throw new Error('the board has not verified the run yet');
          return new Promise(function(resolve) { setTimeout(resolve, 400); }).then(look);
        });
      };
      return look();
    });
  }

  return {served: boardServed, startDaily: startDaily, takeDaily: takeDaily, submit: submit,
          checkName: checkName, keptName: keptName};
})();

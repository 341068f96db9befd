// The board page: the daily and open boards from the server's API, the viewer's own rows and
// ranks highlighted, and the time left in the day. Every text from the server goes in through
// textContent, never as markup.
'use strict';

(function () {
  const PAGE = 50;
  const state = { playerId: null, clockSkew: 0, endsAt: 0, day: null, next: { daily: null, open: null } };

  function $(id) { return document.getElementById(id); }

  function say(text) { $('status').textContent = text; }

  // The game page keeps the player's key (64 hexadecimal digits) in its storage; the public id
  // is the first 16 digits of the SHA-256 of that text.
  async function ownPlayerId() {
    try {
      const kept = localStorage.getItem('zantoria.playerId');
      if (kept && /^[0-9a-f]{16}$/.test(kept)) return kept;
      const key = localStorage.getItem('zantoria.playerKey');
      if (!key || !/^[0-9a-f]{64}$/.test(key) || !crypto.subtle) return null;
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(key));
      return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('').slice(0, 16);
    } catch (e) {
      return null;
    }
  }

  async function getJson(url) {
    const response = await fetch(url, { headers: { Accept: 'application/json' } });
    const body = await response.json();
    if (!response.ok) throw new Error(body.error || ('HTTP ' + response.status));
    return body;
  }

  function cell(row, className, text) {
    const td = document.createElement('td');
    td.className = className;
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function link(parent, className, href, text) {
    const a = document.createElement('a');
    a.className = className;
    a.href = href;
    a.textContent = text;
    parent.appendChild(a);
    return a;
  }

  function addRows(board, entries) {
    const body = $(board + '-rows');
    for (const entry of entries) {
      const row = document.createElement('tr');
      row.className = 'entry';
      row.dataset.run = entry.id;
      row.dataset.player = entry.player;
      if (state.playerId && entry.player === state.playerId) row.classList.add('own');
      cell(row, 'rank', String(entry.rank));
      cell(row, 'score', String(entry.score));
      cell(row, 'frames', String(entry.frames));
      cell(row, 'name', entry.name);
      cell(row, 'date', entry.submitted_at.slice(0, 10));
      const actions = cell(row, 'actions', '');
      link(actions, 'watch', '/?replay=' + entry.file, 'Watch');
      actions.appendChild(document.createTextNode(' '));
      const download = link(actions, 'download', entry.file, 'Download');
      download.setAttribute('download', 'zantoria-run-' + entry.id + '.zrp');
      body.appendChild(row);
    }
  }

  async function loadPage(board) {
    let url = '/api/boards/' + board + '?limit=' + PAGE;
    if (board === 'daily' && state.day) url += '&day=' + state.day;
    if (state.next[board]) url += '&after=' + encodeURIComponent(state.next[board]);
    const page = await getJson(url);
    if (board === 'daily' && !state.day) {
      state.day = page.day;
      $('daily-day').textContent = page.day;
      state.endsAt = Date.parse(page.ends_at);
      state.clockSkew = Date.parse(page.server_time) - Date.now();
    }
    addRows(board, page.entries);
    state.next[board] = page.next;
    $(board + '-more').hidden = !page.next;
    if (page.entries.length === 0 && $(board + '-rows').children.length === 0) {
      const row = document.createElement('tr');
      row.className = 'empty';
      const td = cell(row, 'empty', 'No runs yet.');
      td.colSpan = 6;
      $(board + '-rows').appendChild(row);
    }
  }

  function tick() {
    if (!state.endsAt) return;
    const left = Math.max(0, state.endsAt - (Date.now() + state.clockSkew));
    const s = Math.floor(left / 1000);
    const two = (n) => String(n).padStart(2, '0');
    $('countdown').textContent = two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
    if (left === 0) location.reload();
  }

  async function loadOwn() {
    if (!state.playerId) return;
    try {
      const player = await getJson('/api/players/' + state.playerId);
      $('own-name').textContent = player.name;
      for (const best of player.bests) {
        if (best.board === 'open') $('own-open-rank').textContent = String(best.rank);
        if (best.board === 'daily' && best.day === state.day) $('own-daily-rank').textContent = String(best.rank);
      }
      $('own').hidden = false;
    } catch (e) {
      // A player who has not sent a run yet has no entry.
    }
  }

  async function start() {
    state.playerId = await ownPlayerId();
    try {
      await loadPage('daily');
      await loadPage('open');
      await loadOwn();
      say('');
    } catch (e) {
      say('The board cannot be read: ' + e.message);
    }
    document.body.dataset.ready = 'true';
    tick();
    setInterval(tick, 1000);
    for (const board of ['daily', 'open']) {
      $(board + '-more').addEventListener('click', () => {
        loadPage(board).catch((e) => say('The board cannot be read: ' + e.message));
      });
    }
  }

  document.addEventListener('DOMContentLoaded', start);
})();

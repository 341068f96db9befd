// The web build in a real browser: serves build-web/site/ on a loopback port as a plain static
// server does, drives the system's Chromium headless through puppeteer-core, and checks the page
// as a player sees it. Screenshots of the checks go to build-web/test-artifacts/.
//
//   node tests/web/test_web.mjs BUILD_WEB_DIR
//
// Figures that depend on the machine's load (time to the first frame, the pace, processor time)
// are printed as measured and checked only against bounds a loaded machine still meets.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import {launch, processTimes, serve} from './browser.mjs';

const root = path.resolve(process.argv[2] || 'build-web');
const site = path.join(root, 'site');
const artifacts = path.join(root, 'test-artifacts');

const VK = {space: 32, left: 37, up: 38, right: 39, down: 40};

// A short run with keys held, recorded by hand: 160 frames from seed 4242.
const SCRIPTED_FRAMES = 160;
const SCRIPTED_RUN = 'zantoria replay 1 seed 4242\n20 -\n40 L\n30 LF\n40 UR\n30 F\n' +
                     `frames ${SCRIPTED_FRAMES}\n`;

// ---- the frame as pixels ----

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The canvas's pixels and the page's frame counter, read in the page (or the frame it is in).
// The pixels travel as base64, which keeps the page's own work to a few milliseconds.
async function grab(where) {
  const frame = await where.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let text = '';
    for (let i = 0; i < image.data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
    const z = window.zantoria;
    return {width: image.width, height: image.height, base64: btoa(text), frames: z.frames,
            firstFrameAt: z.firstFrameAt, now: performance.now()};
  });
  const bytes = Buffer.from(frame.base64, 'base64');
  frame.pixels = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  delete frame.base64;
  return frame;
}

// RGBA bytes in a little-endian word.
const rgbOf = (p) => [p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff];

function fieldColour(frame) {
  const counts = new Map();
  for (let y = 100; y < 540; y += 4)
    for (let x = 0; x < frame.width; x += 4) {
      const p = frame.pixels[y * frame.width + x];
      counts.set(p, (counts.get(p) || 0) + 1);
    }
  return [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
}

// The pixels that are not the field in a box of rows and columns.
function marks(frame, field, top, bottom, left = 0, right = frame.width) {
  const found = [];
  for (let y = Math.max(0, top); y < Math.min(frame.height, bottom); ++y)
    for (let x = Math.max(0, left); x < Math.min(frame.width, right); ++x)
      if (frame.pixels[y * frame.width + x] !== field) found.push([x, y]);
  return found;
}

// The ship: the largest group of marks in the lower field, by its bounding box.
function ship(frame, field) {
  const points = marks(frame, field, 200, 600);
  if (points.length === 0) return null;
  // Marks within 40 px of the lowest cluster's centre: the ship stays in the lower field while
  // enemies and shots are above it.
  points.sort((a, b) => b[1] - a[1]);
  const seed = points[Math.floor(points.length / 2)];
  const near = points.filter(([x, y]) => Math.abs(x - seed[0]) < 40 && Math.abs(y - seed[1]) < 40);
  const xs = near.map((p) => p[0]);
  const ys = near.map((p) => p[1]);
  const box = {left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys)};
  box.x = (box.left + box.right) / 2;
  box.y = (box.top + box.bottom) / 2;
  box.fill = near.length / ((box.right - box.left + 1) * (box.bottom - box.top + 1));
  return box;
}

// The marks in a band above the ship: its shots.
function shotsAbove(frame, field, at) {
  return marks(frame, field, at.top - 160, at.top - 4, at.left - 24, at.right + 24).length;
}

// Polls `probe` until `ok` holds of its value or `ms` pass; returns the last value. Waiting for
// the outcome, not for a fixed time, keeps the checks from depending on the machine's load.
async function until(probe, ok, ms = 5000) {
  const end = Date.now() + ms;
  let value = await probe();
  while (!ok(value) && Date.now() < end) {
    await sleep(50);
    value = await probe();
  }
  return value;
}

// The frame counter alone: cheap enough not to hold up the frames it counts.
async function count(where) {
  return where.evaluate(() => ({frames: window.zantoria.frames, now: performance.now()}));
}

// ---- the checks ----

const results = [];
function check(name, ok, detail) {
  results.push({name, ok: Boolean(ok)});
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
function measured(name, detail) {
  console.log(`---- ${name}: ${detail}`);
}

// The canvas as it is, pixel for pixel; the whole page where there is no frame yet.
async function screenshot(page, name, where = page) {
  const file = path.join(artifacts, `${name}.png`);
  const url = await where.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return window.zantoria && window.zantoria.frames > 0 ? canvas.toDataURL('image/png') : null;
  });
  if (url) fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  else await page.screenshot({path: file});
  return file;
}

// Opens the page and records what would show a fault: console errors, page errors, failed
// requests, message boxes.
async function open(browser, url, {before, viewport, bypassServiceWorker} = {}) {
  let page;
  try {
    page = await browser.newPage();
  } catch (error) {
    // Now and then Chromium loses the session a new tab is made through just after another tab
    // closed: made again, the tab is as good.
    console.log(`(a new tab failed, made again: ${error.message})`);
    await sleep(500);
    page = await browser.newPage();
  }
  const faults = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') faults.push('console: ' + m.text()); });
  page.on('pageerror', (e) => faults.push('page error: ' + e.message));
  page.on('requestfailed', (r) => faults.push(`request failed: ${r.method()} ${r.url()} ${r.failure() && r.failure().errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) faults.push(`HTTP ${r.status()}: ${r.url()}`); });
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  if (viewport) await page.setViewport(viewport);
  if (bypassServiceWorker) await page.setBypassServiceWorker(true);
  if (before) await before(page);
  await page.goto(url);
  return {page, faults, requests};
}

// Waits for the first frame, at most `ms` after the navigation started.
async function firstFrame(where, ms = 15000) {
  try {
    await where.waitForFunction(() => window.zantoria && window.zantoria.frames > 0,
                                {timeout: ms, polling: 20});
  } catch {
    return null;
  }
  await sleep(100);  // the frame drawn on the canvas
  return grab(where);
}

// The game's frame intervals as the page sees them, polled on the page's own thread for `ms`
// (free there while the game runs in a worker): median and 99th percentile.
async function frameIntervals(page, ms) {
  const times = await page.evaluate((ms) => new Promise((resolve) => {
    const seen = [];
    let last = window.zantoria.frames;
    const end = performance.now() + ms;
    const poll = () => {
      const start = performance.now();
      while (performance.now() - start < 50) {
        const frames = window.zantoria.frames;
        if (frames !== last) {
          seen.push(performance.now());
          last = frames;
        }
      }
      if (performance.now() < end) setTimeout(poll, 0);
      else resolve(seen);
    };
    poll();
  }), ms);
  const intervals = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  const at = (q) => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];
  return {median: at(0.5), p99: at(0.99), count: intervals.length};
}

// Processor time of the browser's processes over `ms` of play: the busiest renderer's share of
// one core and the whole browser's.
async function processorShare(browser, ms) {
  const before = processTimes(browser);
  const start = Date.now();
  await sleep(ms);
  const after = processTimes(browser);
  const wall = (Date.now() - start) / 1000;
  let renderer = 0, total = 0;
  for (const [pid, t] of after) {
    const used = t.seconds - (before.has(pid) ? before.get(pid).seconds : 0);
    total += used;
    if (t.kind === 'renderer') renderer = Math.max(renderer, used);
  }
  return {renderer: renderer / wall, total: total / wall};
}

const percent = (share) => `${(share * 100).toFixed(1)} %`;

// The game plays from a plain static server: the page isolates itself through its service
// worker and runs the game in a worker; the keyboard moves and fires; the pace, the hidden tab
// and the processor time are measured.
async function playChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  const first = await firstFrame(page);
  check('the game starts from a plain static server', first !== null,
        first ? `first frame at ${first.firstFrameAt.toFixed(0)} ms` : 'no frame');
  if (!first) return;
  const mode = await page.evaluate(() => [window.zantoria.mode, self.crossOriginIsolated]);
  check('the page isolated itself and runs the game in a worker', mode[0] === 'worker' && mode[1],
        `mode ${mode[0]}, cross-origin isolated ${mode[1]}`);
  const drawing = await page.evaluate(() => [window.zantoria.program, window.zantoria.drawingThreads,
                                             Math.min(navigator.hardwareConcurrency || 1, 8)]);
  check('isolated, the threaded program runs and its device draws on a thread for each core (at most 8)',
        drawing[0] === 'zantoria-threads.js' && drawing[1] === drawing[2],
        `${drawing[0]}, ${drawing[1]} drawing threads for ${drawing[2]}`);
  await sleep(200);
  let frame = await grab(page);
  await screenshot(page, 'start');
  const field = fieldColour(frame);
  const [r, g, b] = rgbOf(field);
  check('the field is teal', r < 40 && g > 40 && b > 40 && Math.abs(g - b) < 24,
        `rgb(${r}, ${g}, ${b})`);
  const start = ship(frame, field);
  check('the ship is at the centre', start && Math.abs(start.x - 240) < 16 &&
        Math.abs(start.y - 320) < 32, start && `at ${start.x}, ${start.y}`);
  check('the ship is drawn from the atlas (not a plain square)', start && start.fill < 0.8,
        start && `fill ${start.fill.toFixed(2)}`);

  // The HUD: glyph pixels on the top line and on the bottom line.
  const top = marks(frame, field, 0, 24).length;
  const bottom = marks(frame, field, 616, 640).length;
  check('HUD text on both lines', top > 150 && bottom > 300, `${top} and ${bottom} glyph pixels`);

  await keyboardChecks(page, page, field, start);

  // The pace, 3 s after the first frame.
  const wait = Math.max(0, first.firstFrameAt + 3000 - (await count(page)).now);
  await sleep(wait);
  const a = await count(page);
  await sleep(3000);
  const z = await count(page);
  const fps = ((z.frames - a.frames) * 1000) / (z.now - a.now);
  const intervals = await frameIntervals(page, 3000);
  measured('pace in the worker', `${fps.toFixed(1)} frames/s; intervals median ` +
           `${intervals.median.toFixed(2)} ms, 99th percentile ${intervals.p99.toFixed(2)} ms`);
  check('the pace is the game\'s (about 33 frames a second)', fps >= 25 && fps <= 35.5 &&
        intervals.median >= 28 && intervals.median <= 34, fps.toFixed(1));
  await screenshot(page, 'pace');

  const share = await processorShare(browser, 10000);
  measured('processor over 10 s of play, game in a worker',
           `renderer ${percent(share.renderer)} of a core, whole browser ${percent(share.total)}`);
  check('the renderer stays well below one core while the game waits', share.renderer < 0.5,
        percent(share.renderer));

  // Hidden and shown again: the game goes on meanwhile, and no burst of frames follows.
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  const h0 = await count(page);
  const hiddenShare = await processorShare(browser, 3000);
  const h1 = await count(page);
  await page.bringToFront();
  await sleep(500);
  const s0 = await count(page);
  await sleep(1000);
  const s1 = await count(page);
  await other.close();
  const hiddenRate = ((h1.frames - h0.frames) * 1000) / (h1.now - h0.now);
  const shownRate = ((s1.frames - s0.frames) * 1000) / (s1.now - s0.now);
  measured('hidden page', `${hidden}: ${hiddenRate.toFixed(1)} frames/s, renderer ` +
           `${percent(hiddenShare.renderer)} of a core, whole browser ${percent(hiddenShare.total)}`);
  check('the game goes on while the page is hidden', hiddenRate > 20, hiddenRate.toFixed(1));
  check('a hidden page is no busier than the bound of a shown one', hiddenShare.renderer < 0.5,
        percent(hiddenShare.renderer));
  check('no burst of frames once shown again', shownRate <= 36, `${shownRate.toFixed(1)} frames/s`);

  const boxes = await page.$$eval('.message-box', (b) => b.map((e) => e.textContent));
  check('no message box', boxes.length === 0, boxes.join(' | '));
  check('no console error, page error or failed request', faults.length === 0, faults.join(' | '));
  await page.close();
}

// The keyboard moves and fires, and a lost focus lets go; `where` is the page or the frame the
// game is in.
async function keyboardChecks(page, where, field, start, label = '') {
  await where.focus('#canvas');
  await page.keyboard.down('ArrowLeft');
  const moved = await until(async () => ship(await grab(where), field),
                            (s) => s && s.x < start.x - 30);
  await page.keyboard.up('ArrowLeft');
  check(`${label}holding Left moves the ship left`, moved && moved.x < start.x - 30,
        moved && `from ${start.x} to ${moved.x}`);

  // Losing the focus lets go of the held key: the ship stops though no key-up came.
  await page.keyboard.down('ArrowLeft');
  await sleep(150);
  await where.evaluate(() => window.dispatchEvent(new Event('blur')));
  await sleep(150);
  const released = ship(await grab(where), field);
  await sleep(400);
  const after = ship(await grab(where), field);
  await page.keyboard.up('ArrowLeft');
  check(`${label}losing the focus releases the held key`, released && after &&
        Math.abs(after.x - released.x) < 2, released && after && `${released.x} then ${after.x}`);

  // Holding space fires: shots above the ship.
  const at = ship(await grab(where), field);
  const before = shotsAbove(await grab(where), field, at);
  await page.keyboard.down('Space');
  const shots = await until(async () => shotsAbove(await grab(where), field, at), (n) => n > before + 20);
  await page.keyboard.up('Space');
  check(`${label}holding space fires shots above the ship`, shots > before + 20,
        `${before} then ${shots} pixels above the ship`);
}

// More key events in one go than the page's ring to the host holds (a flood of another key's
// presses and releases while an arrow is held): the arrow's release, or a focus loss, still
// reaches the game, so the ship stops. On the page's thread the game cannot read the ring while
// the page dispatches, so the ring overflows for certain; in the worker it usually does.
async function floodChecks(browser, base) {
  const cases = [
    {mode: 'page', bypassServiceWorker: true, end: 'release'},
    {mode: 'page', bypassServiceWorker: true, end: 'focus loss'},
    {mode: 'worker', bypassServiceWorker: false, end: 'release'},
  ];
  for (const c of cases) {
    const label = `${c.mode === 'page' ? 'on the page\'s thread' : 'in the game\'s worker'}, ` +
                  `after 600 other key events a ${c.end}`;
    const {page, faults} = await open(browser, `${base}/index.html`,
                                      {bypassServiceWorker: c.bypassServiceWorker});
    const first = await firstFrame(page);
    const mode = first && (await page.evaluate(() => window.zantoria.mode));
    if (!first || mode !== c.mode) {
      check(`${label}: the game starts`, false, `mode ${mode}`);
      await page.close();
      continue;
    }
    const field = fieldColour(first);
    const where = async () => ship(await grab(page), field);
    const start = await where();
    const key = (type, keyCode) => window.dispatchEvent(new KeyboardEvent(type, {keyCode}));
    await page.evaluate(`(${key})('keydown', 37)`);
    const moving = await until(where, (s) => s && s.x < start.x - 10);
    await page.evaluate(`(() => {
      const key = ${key};
      for (let i = 0; i < 300; ++i) {
        key('keydown', 65);
        key('keyup', 65);
      }
      if (${c.end === 'release'}) key('keyup', 37);
      else window.dispatchEvent(new Event('blur'));
    })()`);
    await sleep(300);
    const a = await where();
    await sleep(500);
    const b = await where();
    check(`${label} stops the ship`, moving && a && b && moving.x < start.x - 10 &&
          Math.abs(a.x - b.x) < 2 && faults.length === 0,
          a && b && `from ${start.x} moving to ${moving && moving.x}, then ${a.x} and ${b.x} ` +
          faults.join(' | '));
    await page.close();
  }
}

// Where the page cannot isolate itself (here: its service worker bypassed), the game runs on
// the page's own thread and still plays; its processor time is measured too.
async function pageThreadChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`, {bypassServiceWorker: true});
  const first = await firstFrame(page);
  check('without cross-origin isolation the game starts on the page', first !== null);
  if (!first) return;
  const mode = await page.evaluate(() => window.zantoria.mode);
  check('without cross-origin isolation the game runs on the page\'s thread', mode === 'page', mode);
  const program = await page.evaluate(() => window.zantoria.program);
  check('without cross-origin isolation the single-threaded program runs', program === 'zantoria.js',
        program);
  const field = fieldColour(first);
  await keyboardChecks(page, page, field, ship(first, field), 'on the page\'s thread: ');
  const a = await count(page);
  const share = await processorShare(browser, 10000);
  const z = await count(page);
  const fps = ((z.frames - a.frames) * 1000) / (z.now - a.now);
  measured('processor over 10 s of play, game on the page\'s thread',
           `${fps.toFixed(1)} frames/s, renderer ${percent(share.renderer)} of a core, ` +
           `whole browser ${percent(share.total)}`);
  check('on the page\'s thread the pace holds and the renderer stays below one core',
        fps >= 25 && fps <= 35.5 && share.renderer < 0.9,
        `${fps.toFixed(1)} frames/s, ${percent(share.renderer)}`);
  // Hidden, the page's own timers would run once a second: the game keeps its pace all the same
  // without spinning.
  const other = await browser.newPage();
  await other.bringToFront();
  const h0 = await count(page);
  const hidden = await processorShare(browser, 5000);
  const h1 = await count(page);
  await other.close();
  const hiddenRate = ((h1.frames - h0.frames) * 1000) / (h1.now - h0.now);
  measured('hidden page, game on the page\'s thread', `${hiddenRate.toFixed(1)} frames/s, renderer ` +
           `${percent(hidden.renderer)} of a core, whole browser ${percent(hidden.total)}`);
  check('hidden, on the page\'s thread the pace holds and the renderer stays below one core',
        hiddenRate >= 25 && hiddenRate <= 35.5 && hidden.renderer < 0.9,
        `${hiddenRate.toFixed(1)} frames/s, ${percent(hidden.renderer)}`);
  check('on the page\'s thread no console error or page error', faults.length === 0,
        faults.join(' | '));
  await page.close();
}

// Loaded again by the browser's own reload (which here comes without the page's isolation and
// ignores the page asking to load again), the game still starts, on one thread or the other.
async function reloadChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  const first = await firstFrame(page);
  await page.reload();
  const again = first && (await firstFrame(page));
  const mode = await page.evaluate(() => window.zantoria.mode);
  check('reloaded, the game starts again', again !== null && again !== undefined && faults.length === 0,
        `mode ${mode} ${faults.join(' | ')}`);
  await page.close();
}

// ---- game controllers ----

// A standard-mapping pad in place of the Gamepad API's list; the test moves its stick, presses
// its buttons, pulls it out or breaks it through `window.testPad` and `window.padFault`.
function fakePad() {
  const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
  window.testPad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                    axes: [0, 0, 0, 0], buttons};
  window.padFault = null;
  navigator.getGamepads = () => {
    if (window.padFault === 'null list') return null;
    if (window.padFault === 'throws') throw new DOMException('refused', 'SecurityError');
    if (window.padFault === 'null button') window.testPad.buttons[3] = null;
    return window.testPad.connected ? [window.testPad] : [null];
  };
}

// A pad reporting far more axes and buttons than any layout has.
function hugePad() {
  const buttons = Array.from({length: 100000}, () => ({pressed: false, touched: false, value: 0}));
  const axes = new Array(5000).fill(0);
  window.testPad = {id: 'Huge pad', index: 0, connected: true, mapping: '', timestamp: 0, axes, buttons};
  navigator.getGamepads = () => [window.testPad];
}

async function gamepadChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`, {before: (p) => p.evaluateOnNewDocument(fakePad)});
  const first = await firstFrame(page);
  if (!first) {
    check('with a gamepad the game starts', false);
    return;
  }
  measured('the page with a gamepad runs the game', await page.evaluate(() => window.zantoria.mode));
  const field = fieldColour(first);
  const where = async () => ship(await grab(page), field);
  const pad = (f) => page.evaluate(f);
  const start = await where();

  await pad(() => { testPad.axes[0] = -1; });
  const left = await until(where, (s) => s.x < start.x - 30);
  await pad(() => { testPad.axes[0] = 0; });
  check('the left stick moves the ship', left.x < start.x - 30, `from ${start.x} to ${left.x}`);

  await sleep(100);
  const stopped = await where();
  await pad(() => { testPad.buttons[15].pressed = true; testPad.buttons[15].value = 1; });
  const right = await until(where, (s) => s.x > stopped.x + 30);
  await pad(() => { testPad.buttons[15].pressed = false; testPad.buttons[15].value = 0; });
  check('the D-pad moves the ship', right.x > stopped.x + 30, `from ${stopped.x} to ${right.x}`);

  await sleep(100);
  const at = await where();
  const before = shotsAbove(await grab(page), field, at);
  await pad(() => { testPad.buttons[0].pressed = true; testPad.buttons[0].value = 1; });
  const shots = await until(async () => shotsAbove(await grab(page), field, at), (n) => n > before + 20);
  await screenshot(page, 'gamepad-firing');
  await pad(() => { testPad.buttons[0].pressed = false; testPad.buttons[0].value = 0; });
  check('the south button fires', shots > before + 20, `${before} then ${shots}`);

  check('with a gamepad no page error', faults.length === 0, faults.join(' | '));
  await page.close();

  // A pad that cannot be read any more, in each way a page can report it, while its stick is
  // held: it reads as detached (nothing held) and the game goes on.
  for (const fault of ['pulled out', 'null list', 'throws', 'null button']) {
    const name = fault === 'pulled out' ? 'is pulled out' : fault === 'throws' ? 'throws' : `reports a ${fault}`;
    const {page, faults} = await open(browser, `${base}/index.html`, {before: (p) => p.evaluateOnNewDocument(fakePad)});
    const first = await firstFrame(page);
    if (!first) {
      check(`a pad that ${name}: the game starts`, false);
      await page.close();
      continue;
    }
    const field = fieldColour(first);
    const where = async () => ship(await grab(page), field);
    const from = await where();
    await page.evaluate(() => { testPad.axes[0] = -1; });
    const moving = await until(where, (s) => s.x < from.x - 10);
    await page.evaluate((fault) => {
      if (fault === 'pulled out') testPad.connected = false;
      else padFault = fault;
    }, fault);
    await sleep(200);
    const detached = await where();
    const c0 = await count(page);
    await sleep(400);
    const later = await where();
    const c1 = await count(page);
    check(`a pad that ${name} while its stick is held reads as detached and the game goes on`,
          moving.x < from.x - 10 && Math.abs(later.x - detached.x) < 2 && c1.frames > c0.frames + 5 &&
          faults.length === 0,
          `${from.x} moving to ${moving.x}, then ${detached.x} and ${later.x}; ` +
          `${c1.frames - c0.frames} frames in 0.4 s ${faults.join(' | ')}`);
    await page.close();
  }
}

// A pad with 5000 axes and 100 000 buttons: the page reads only what the host uses.
async function hugePadChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`, {before: (p) => p.evaluateOnNewDocument(hugePad)});
  const first = await firstFrame(page);
  check('with a pad of 5000 axes and 100 000 buttons the game starts', first !== null);
  if (!first) return;
  const field = fieldColour(first);
  const start = ship(first, field);
  await page.evaluate(() => { testPad.axes[0] = 1; });
  const moved = await until(async () => ship(await grab(page), field), (s) => s && s.x > start.x + 30);
  await page.evaluate(() => { testPad.axes[0] = 0; });
  const c0 = await count(page);
  await sleep(500);
  const c1 = await count(page);
  check('with a pad of 5000 axes and 100 000 buttons the stick moves the ship and the game plays on',
        moved && moved.x > start.x + 30 && c1.frames > c0.frames + 5,
        moved && `from ${start.x} to ${moved.x}; ${c1.frames - c0.frames} frames in 0.5 s`);
  check('with a pad of 5000 axes and 100 000 buttons no memory error', faults.length === 0,
        faults.join(' | '));
  await page.close();
}

// A permissions policy that refuses the Gamepad API, by header and by an iframe's allow list:
// the game plays by keyboard, without a controller, and nothing is reported as an error.
async function refusedGamepadChecks(browser, base) {
  const cases = [
    {name: 'Permissions-Policy: gamepad=()', url: `${base}/index.html?refuse-gamepad`, frame: false},
    {name: 'an iframe with allow="gamepad \'none\'"', url: `${base}/framed.html`, frame: true},
  ];
  for (const c of cases) {
    const {page, faults} = await open(browser, c.url);
    let where = page;
    if (c.frame) {
      const handle = await page.waitForSelector('iframe');
      where = await handle.contentFrame();
    }
    const first = await firstFrame(where);
    check(`with ${c.name} the game starts`, first !== null);
    if (!first) {
      await page.close();
      continue;
    }
    const refused = await where.evaluate(() => {
      try {
        navigator.getGamepads();
        return false;
      } catch {
        return true;
      }
    });
    const gamepads = await where.evaluate(() => window.zantoria.gamepads);
    check(`with ${c.name} the Gamepad API is refused and the page reads no controller`,
          refused && gamepads === false, `refused ${refused}, gamepads ${gamepads}`);
    const field = fieldColour(first);
    await keyboardChecks(page, where, field, ship(first, field), `with ${c.name}: `);
    check(`with ${c.name} no console error or page error`, faults.length === 0, faults.join(' | '));
    await page.close();
  }
}

// ---- the page on a phone, and on a desktop ----

// The canvas, the controls and whether anything scrolls, as laid out.
async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const e = document.getElementById(id);
      if (!e || e.closest('[hidden]')) return null;
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
    };
    const s = document.scrollingElement;
    return {canvas: box('canvas'), pad: box('pad'), fire: box('fire'), width: innerWidth,
            height: innerHeight, scrolls: s.scrollWidth > innerWidth || s.scrollHeight > innerHeight,
            scale: window.zantoria.scale, ratio: devicePixelRatio,
            rendering: getComputedStyle(document.getElementById('canvas')).imageRendering};
  });
}

// Fingers through the browser's own touch input, several at once: `points` are the fingers
// down after the event.
async function touch(session, type, points) {
  await session.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1})),
  });
}

async function phoneChecks(browser, base) {
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const label = `at ${width} x ${height} with touch`;
    const {page, faults} = await open(browser, `${base}/index.html`, {
      viewport: {width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    });
    const first = await firstFrame(page);
    check(`${label} the game starts`, first !== null);
    if (!first) {
      await page.close();
      continue;
    }
    const l = await layoutOf(page);
    await page.screenshot({path: path.join(artifacts, `phone-${width}x${height}.png`)});
    const help = await page.$eval('#help', (e) => (e.hidden ? '' : e.innerText));
    check(`${label} the page says how to play by touch`, /pad/.test(help) && /FIRE/.test(help),
          help.replace(/\s+/g, ' '));
    const c = l.canvas;
    check(`${label} the whole field is visible, aspect kept, nothing scrolls`,
          c.left >= 0 && c.top >= 0 && c.right <= l.width + 0.5 && c.bottom <= l.height + 0.5 &&
          Math.abs(c.width / c.height - 0.75) < 0.01 && !l.scrolls && l.rendering === 'pixelated',
          `field ${c.width.toFixed(0)} x ${c.height.toFixed(0)} at ${c.left.toFixed(0)}, ${c.top.toFixed(0)}; ` +
          `scrolls ${l.scrolls}; ${l.rendering}`);
    check(`${label} the field takes most of the page`,
          Math.max(c.width / l.width, c.height / l.height) > 0.85, `scale ${l.scale.toFixed(3)}`);
    const portrait = height > width;
    check(`${label} the pad and fire sit at the lower corners${portrait ? ', below the field' : ''}`,
          l.pad && l.fire && l.pad.right < l.fire.left && l.pad.bottom <= l.height && l.fire.bottom <= l.height &&
          (!portrait || (l.pad.top >= c.bottom && l.fire.top >= c.bottom)),
          l.pad && `pad at ${l.pad.left.toFixed(0)}, ${l.pad.top.toFixed(0)}; fire at ${l.fire.left.toFixed(0)}, ${l.fire.top.toFixed(0)}`);

    const session = await page.createCDPSession();
    const field = fieldColour(first);
    const where = async () => ship(await grab(page), field);
    const padAt = (dx, dy, id = 1) => ({x: l.pad.left + l.pad.width * (0.5 + dx), y: l.pad.top + l.pad.height * (0.5 + dy), id});
    const fireAt = (id = 2) => ({x: l.fire.left + l.fire.width / 2, y: l.fire.top + l.fire.height / 2, id});
    const still = async () => {
      const a = await where();
      await sleep(600);
      const b = await where();
      // A held key moves the ship 40 px in that time; a few pixels are the box around the ship
      // meeting a bullet or a spark.
      return {a, b, still: a && b && Math.abs(a.x - b.x) < 14 && Math.abs(a.y - b.y) < 14};
    };

    // The pad's right side moves the ship right; lifting stops it.
    let start = await where();
    await touch(session, 'touchStart', [padAt(0.4, 0)]);
    const right = await until(where, (s) => s.x > start.x + 30);
    await touch(session, 'touchEnd', []);
    const afterLift = await still();
    check(`${label} touching the pad's right side moves the ship right, lifting stops it`,
          right.x > start.x + 30 && afterLift.still, `from ${start.x} to ${right.x}; then ${afterLift.a.x}, ${afterLift.b.x}`);

    // Holding fire fires.
    let at = await where();
    const before = shotsAbove(await grab(page), field, at);
    await touch(session, 'touchStart', [fireAt()]);
    const shots = await until(async () => shotsAbove(await grab(page), field, at), (n) => n > before + 20);
    await touch(session, 'touchEnd', []);
    check(`${label} holding fire fires`, shots > before + 20, `${before} then ${shots}`);

    // Both at once do both: the pad's upper-left diagonal and fire.
    await sleep(600);
    start = await where();
    await touch(session, 'touchStart', [padAt(-0.4, 0)]);
    await touch(session, 'touchStart', [padAt(-0.4, 0), fireAt()]);
    const both = await until(async () => {
      const f = await grab(page);
      const s = ship(f, field);
      return {s, shots: s ? shotsAbove(f, field, s) : 0};
    }, (v) => v.s && v.s.x < start.x - 30 && v.shots > 20);
    await touch(session, 'touchEnd', [padAt(-0.4, 0)]);
    await touch(session, 'touchEnd', []);
    check(`${label} the pad and fire at once move and fire`, both.s && both.s.x < start.x - 30 && both.shots > 20,
          both.s && `from ${start.x} to ${both.s.x}, ${both.shots} shot pixels`);

    // Fingers that end oddly: none leaves a key held once all have lifted.
    const oddEndings = [
      ['many fingers at once, lifted in another order', async () => {
        const fingers = [padAt(0.4, 0, 1), fireAt(2), padAt(0, 0.4, 3), {x: 5, y: 5, id: 4}, fireAt(5),
                         padAt(-0.4, -0.4, 6), {x: l.width / 2, y: l.height / 2, id: 7}];
        for (let n = 1; n <= fingers.length; ++n) await touch(session, 'touchStart', fingers.slice(0, n));
        await sleep(200);
        for (let n = fingers.length - 1; n >= 0; --n) await touch(session, 'touchEnd', fingers.slice(0, n).reverse());
      }],
      ['cancelled touches', async () => {
        await touch(session, 'touchStart', [padAt(0.4, 0, 1)]);
        await touch(session, 'touchStart', [padAt(0.4, 0, 1), fireAt(2)]);
        await sleep(200);
        await touch(session, 'touchCancel', []);
      }],
      ['a finger sliding from the pad to fire and off', async () => {
        const path = [padAt(0.4, 0, 1)];
        for (let i = 1; i <= 10; ++i) {
          const f = fireAt(1);
          const p = padAt(0.4, 0, 1);
          path.push({x: p.x + ((f.x - p.x) * i) / 10, y: p.y + ((f.y - p.y) * i) / 10, id: 1});
        }
        path.push({x: l.width - 2, y: 2, id: 1});
        await touch(session, 'touchStart', [path[0]]);
        for (const p of path.slice(1)) {
          await touch(session, 'touchMove', [p]);
          await sleep(20);
        }
        await touch(session, 'touchEnd', []);
      }],
      ['the page losing the focus while fingers are down', async () => {
        await touch(session, 'touchStart', [padAt(0.4, 0, 1), fireAt(2)]);
        await sleep(200);
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        await sleep(100);
        await touch(session, 'touchEnd', []);
      }],
    ];
    for (const [name, act] of oddEndings) {
      // A new game each time, so the ship that shows a held key is alive and in the open.
      await page.goto(`${base}/index.html`);
      if (!(await firstFrame(page))) {
        check(`${label} after ${name} the game starts again`, false,
              JSON.stringify(await page.evaluate(() => [zantoria.mode, zantoria.frames, self.crossOriginIsolated])) + faults.join(' | '));
        continue;
      }
      await sleep(300);
      await act();
      await sleep(700);  // shots fired meanwhile fly off
      const s = await still();
      // Shots just leaving the ship, in two frames apart: a held fire shows in both, a passing
      // enemy seldom does.
      const nearShip = (f) => marks(f, field, s.b.top - 70, s.b.top - 4, s.b.left - 10, s.b.right + 10).length;
      const first = nearShip(await grab(page));
      await sleep(200);
      const shotsLeft = Math.min(first, nearShip(await grab(page)));
      const holds = await page.evaluate(() => document.querySelectorAll('.touch-control.held').length);
      check(`${label} after ${name} no key stays held`, s.still && shotsLeft < 20 && holds === 0,
            `${s.a.x} then ${s.b.x}, ${shotsLeft} shot pixels, ${holds} controls shown held`);
    }
    // The fullscreen button answers a tap (the page keeps taps on the game to itself).
    const button = await page.$eval('#fullscreen', (e) => {
      const r = e.getBoundingClientRect();
      document.documentElement.requestFullscreen = () => {
        window.fullscreenAsked = true;
        return Promise.reject(new TypeError('refused'));
      };
      return e.hidden ? null : {x: r.left + r.width / 2, y: r.top + r.height / 2, id: 9};
    });
    if (button) {
      await touch(session, 'touchStart', [button]);
      await touch(session, 'touchEnd', []);
      await sleep(200);
    }
    check(`${label} a tap on the fullscreen button asks for fullscreen`,
          button && (await page.evaluate(() => window.fullscreenAsked === true)));
    await screenshot(page, `touch-${width}x${height}`);
    check(`${label} no console error or page error`, faults.length === 0, faults.join(' | '));
    await page.close();
  }
}

async function desktopChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`, {viewport: {width: 1100, height: 1340}});
  const first = await firstFrame(page);
  check('on a desktop the game starts', first !== null);
  if (!first) return;
  const l = await layoutOf(page);
  await page.screenshot({path: path.join(artifacts, 'desktop-1100x1340.png')});
  check('on a desktop there are no touch controls', l.pad === null && l.fire === null);
  check('on a desktop the field is scaled by a whole number, whole and unscrolled',
        l.scale === 2 && l.canvas.width === 960 && l.canvas.height === 1280 && l.canvas.left >= 0 &&
        l.canvas.bottom <= l.height && !l.scrolls,
        `scale ${l.scale}, ${l.canvas.width} x ${l.canvas.height}`);
  const help = await page.$eval('#help', (e) => (e.hidden ? '' : e.innerText));
  check('the footer says how to play with keys or a pad', /arrow keys/.test(help) && /space/.test(help) &&
        /pad/.test(help) && !/FIRE/.test(help), help.replace(/\s+/g, ' '));

  // The fullscreen button: shown where the Fullscreen API is; a refusal breaks nothing.
  const button = await page.$('#fullscreen:not([hidden])');
  check('a fullscreen button is shown where the Fullscreen API is', button !== null);
  if (button) {
    await page.evaluate(() => {
      document.documentElement.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
    await button.click();
    await sleep(300);
    const c0 = await count(page);
    await sleep(500);
    const c1 = await count(page);
    check('a refused fullscreen leaves the game playing', c1.frames > c0.frames + 5);
  }

  // The icon and the manifest.
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = await (await fetch(link.href)).json();
    const icons = await Promise.all(m.icons.map(async (i) => {
      const image = new Image();
      image.src = new URL(i.src, link.href);
      await image.decode();
      return `${image.naturalWidth}x${image.naturalHeight}` === i.sizes;
    }));
    const icon = new Image();
    icon.src = document.querySelector('link[rel=icon]').href;
    await icon.decode();
    return {display: m.display, icons, icon: icon.naturalWidth};
  });
  check('the manifest starts the game fullscreen with the ship\'s icons',
        manifest.display === 'fullscreen' && manifest.icons.length >= 2 && manifest.icons.every(Boolean) &&
        manifest.icon === 32, JSON.stringify(manifest));
  check('on a desktop no console error or page error', faults.length === 0, faults.join(' | '));
  await page.close();

  // A browser without the Fullscreen API shows no button for it.
  const bare = await open(browser, `${base}/index.html`, {before: (p) => p.evaluateOnNewDocument(() => {
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled'])
      Object.defineProperty(Document.prototype, name, {get: () => undefined});
    delete Element.prototype.requestFullscreen;
    delete Element.prototype.webkitRequestFullscreen;
  })});
  const started = await firstFrame(bare.page);
  const shown = await bare.page.$('#fullscreen:not([hidden])');
  check('without the Fullscreen API no fullscreen button and the game plays', started && shown === null &&
        bare.faults.length === 0, `started ${Boolean(started)}, button ${shown !== null} ${bare.faults.join(' | ')}`);
  await bare.page.close();
}

async function noAtlasChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  const first = await firstFrame(page);
  check('without tex1.dds the game starts', first !== null);
  if (!first) return;
  await sleep(300);
  const frame = await grab(page);
  await screenshot(page, 'no-atlas');
  const field = fieldColour(frame);
  const square = ship(frame, field);
  check('without tex1.dds the ship is a plain square', square && square.fill > 0.9 &&
        Math.abs(square.x - 240) < 16, square && `fill ${square.fill.toFixed(2)} at ${square.x}`);
  // That site has no threaded program either: its worker falls back to the single-threaded one.
  const ran = await page.evaluate(() => [window.zantoria.mode, window.zantoria.program,
                                         window.zantoria.drawingThreads]);
  check('a site without the threaded program runs the single-threaded one in its worker',
        ran[0] === 'worker' && ran[1] === 'zantoria.js' && ran[2] === 1, ran.join(', '));
  const missing = (f) => /HTTP 404: .*\/zantoria-threads\.js$/.test(f);
  check('without tex1.dds no page error', faults.filter((f) => !missing(f)).length === 0,
        faults.join(' | '));
  await page.close();
}

// ---- recorded runs ----

// The native replay tool of the Linux tree the web build took its atlas from.
function nativeBuildDir() {
  const cache = fs.readFileSync(path.join(root, 'CMakeCache.txt'), 'utf8');
  return /^ZT_NATIVE_BUILD_DIR:PATH=(.*)$/m.exec(cache)[1];
}

function nativeReplayTool() {
  return path.join(nativeBuildDir(), 'bin', 'zantoria-replay');
}

// A PNG's pixels as the canvas's, decoded by the page's own image decoder.
async function decodePng(page, file) {
  const base64 = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const c = canvas.getContext('2d');
    c.drawImage(image, 0, 0);
    const pixels = c.getImageData(0, 0, image.width, image.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return btoa(text);
  }, fs.readFileSync(file).toString('base64'));
  const bytes = Buffer.from(base64, 'base64');
  return new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

// The pixels that differ above the bottom line. The bottom line shows the frame rate the page's
// clock counted, which a replay's scripted clock counts at other frames for a run it was not
// recorded with.
const BANNER_TOP = 620;
function differing(frame, expected) {
  let n = 0;
  for (let i = 0; i < BANNER_TOP * frame.width; ++i) if (frame.pixels[i] !== expected[i]) ++n;
  return n;
}

// Drops a file on the page as a file manager does.
async function dropFile(page, name, text) {
  await page.evaluate((n, t) => {
    const data = new DataTransfer();
    data.items.add(new File([t], n, {type: 'text/plain'}));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true,
                                                       cancelable: true}));
  }, name, text);
}

async function replayState(page, ms) {
  try {
    await page.waitForFunction(() => window.zantoria && window.zantoria.replay &&
                                     window.zantoria.replay.state !== 'watching',
                               {timeout: ms, polling: 50});
  } catch {
    // reported by the caller
  }
  return page.evaluate(() => window.zantoria && window.zantoria.replay);
}

async function messageText(page) {
  return page.evaluate(() => [...document.querySelectorAll('.message-box')]
                                 .map((box) => box.textContent).join(' | '));
}

// A scripted run with keys held, its last frame pictured by the native replay tool; dropped on
// the page (and given by ?replay=) it plays back to the same frame, held keys doing nothing.
async function watchChecks(browser, base, scratch, tool) {
  const frames = SCRIPTED_FRAMES;
  const run = path.join(scratch, 'scripted.zrp');
  fs.writeFileSync(run, SCRIPTED_RUN);
  const shot = path.join(scratch, 'scripted-last.png');
  const native = spawnSync(tool, [run, '--screenshot', `${frames}:${shot}`], {encoding: 'utf8'});
  check('the native replay tool takes the scripted run', native.status === 0 && fs.existsSync(shot),
        native.stderr.trim());
  if (native.status !== 0) return;
  const text = fs.readFileSync(run, 'utf8');

  const {page, faults} = await open(browser, `${base}/index.html`);
  if (!(await firstFrame(page))) {
    check('the page starts before a run is dropped on it', false);
    return;
  }
  const expected = await decodePng(page, shot);
  await dropFile(page, 'scripted.zrp', text);
  await page.waitForNavigation({timeout: 15000}).catch(() => {});
  await firstFrame(page);
  // Keys held while it plays: a played-back run hears none of them.
  const held = await page.evaluate(() => window.zantoria.replay);
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('Space');
  const ended = await replayState(page, 30000);
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.up('Space');
  check('a dropped run plays back on the page, in the game\'s worker, drawn on its threads', held &&
        held.state === 'watching' && ended && ended.state === 'ended' && ended.frames === frames &&
        (await page.evaluate(() => window.zantoria.mode)) === 'worker' &&
        (await page.evaluate(() => window.zantoria.drawingThreads ===
                                   Math.min(navigator.hardwareConcurrency || 1, 8))),
        JSON.stringify(ended));
  await sleep(200);
  const last = await grab(page);
  await screenshot(page, 'watch-dropped');
  const off = differing(last, expected);
  check('its last frame is the native replay tool\'s picture of that frame, keys held or not',
        last.frames === frames && off === 0, `${off} pixels differ, ${last.frames} frames shown`);
  check('watching shows no message box and no fault', faults.length === 0 &&
        (await messageText(page)) === '', faults.join(' | '));
  await page.close();

  // The same run from a URL of the site, on the page's own thread.
  const given = await open(browser, `${base}/index.html?replay=runs/scripted.zrp`,
                           {bypassServiceWorker: true});
  const byUrl = await replayState(given.page, 30000);
  const mode = await given.page.evaluate(() => window.zantoria.mode);
  await sleep(200);
  const lastByUrl = await grab(given.page);
  const offByUrl = differing(lastByUrl, expected);
  check('?replay= with a URL of the site plays the run back on the page\'s thread to the same ' +
        'last frame', mode === 'page' && byUrl && byUrl.state === 'ended' && offByUrl === 0,
        `${mode}, ${JSON.stringify(byUrl)}, ${offByUrl} pixels differ, ${lastByUrl.frames} ` +
        `frames shown ${given.faults.join(' | ')}`);
  await given.page.close();

  // Another site's URL is refused (the game is played as usual); so is a file that is not a run.
  const other = base.replace('127.0.0.1', 'localhost');
  const foreign = await open(browser, `${base}/index.html?replay=${encodeURIComponent(other)}` +
                             '/runs/scripted.zrp');
  await firstFrame(foreign.page);
  await sleep(300);
  const foreignState = await foreign.page.evaluate(() => window.zantoria.replay);
  const foreignText = await messageText(foreign.page);
  check('?replay= with another site\'s URL is refused and the game plays', foreignState === null &&
        /only played from this site/.test(foreignText) &&
        !foreign.requests.some((r) => r.includes('runs/')), foreignText);
  await foreign.page.close();

  const bad = await open(browser, `${base}/index.html`);
  await firstFrame(bad.page);
  await dropFile(bad.page, 'notes.zrp', 'zantoria replay 1 seed 5\n20 -\n7 Q\nframes 27\n');
  await bad.page.waitForNavigation({timeout: 15000}).catch(() => {});
  const refused = await replayState(bad.page, 15000);
  const badText = await messageText(bad.page);
  check('a dropped file that is not a run is refused, naming the line', refused &&
        refused.state === 'refused' && /line 3/.test(badText), badText);
  await bad.page.close();
}

// The limits of a run to play back: a dropped run larger than a session's storage plays; ?replay=
// of a response that stalls says so and the game plays; one larger than the limit is refused by
// its length before it is read, or, without a length, read no further than the limit.
async function replayLimitChecks(browser, base, served) {
  const frames = SCRIPTED_FRAMES;
  const run = SCRIPTED_RUN;
  const padding = ('#' + '.'.repeat(1023) + '\n').repeat(6 * 1024);
  const big = await open(browser, `${base}/index.html`);
  if (await firstFrame(big.page)) {
    await dropFile(big.page, 'big.zrp', run.replace('\n', '\n' + padding));
    await big.page.waitForNavigation({timeout: 15000}).catch(() => {});
    const ended = await replayState(big.page, 30000);
    const text = await messageText(big.page);
    check('a dropped valid run of 6 MiB plays to its end', ended && ended.state === 'ended' &&
          ended.frames === frames && text === '' && big.faults.length === 0,
          `${JSON.stringify(ended)} ${text} ${big.faults.join(' | ')}`);
  } else {
    check('the page starts before a large run is dropped on it', false);
  }
  await big.page.close();

  const stalled = await open(browser, `${base}/index.html?replay=runs/stalled.zrp`);
  const started = await firstFrame(stalled.page, 25000);
  const stalledText = await messageText(stalled.page);
  const stalledState = await stalled.page.evaluate(() => window.zantoria.replay);
  check('?replay= of a response that never ends gives up with a message and the game plays',
        started && stalledState === null && /sent nothing for 10 seconds/.test(stalledText),
        `${started ? 'started' : 'no frame'}; ${stalledText}`);
  await stalled.page.close();

  const cases = [
    {name: 'with a Content-Length of 80 MiB is refused before it is read', path: 'long',
     most: 16 << 20},
    {name: 'without a length is read no further than 64 MiB', path: 'endless', most: 80 << 20},
  ];
  for (const c of cases) {
    served[c.path] = 0;
    const given = await open(browser, `${base}/index.html?replay=runs/${c.path}.zrp`);
    const first = await firstFrame(given.page, 30000);
    const text = await messageText(given.page);
    await sleep(300);
    check(`?replay= of a file ${c.name}, and the game plays`, first &&
          /larger than 64 MiB/.test(text) && served[c.path] <= c.most,
          `${(served[c.path] / (1 << 20)).toFixed(1)} MiB sent; ${text}`);
    await given.page.close();
  }
}

// Answers a run that never ends: its first line, then nothing, until the browser lets go.
function stalledRun(request, response) {
  response.writeHead(200, {'Content-Type': 'text/plain'});
  response.write('zantoria replay 1 seed 1\n');
}

// A run of comment lines as long as the browser reads it (at most `most` bytes), counted in
// `served[name]`; with its Content-Length when `length` is given.
function longRun(served, name, most, length) {
  return (request, response) => {
    const headers = {'Content-Type': 'text/plain'};
    if (length) headers['Content-Length'] = String(length);
    response.writeHead(200, headers);
    const line = Buffer.from('#' + '.'.repeat(65534) + '\n');
    response.write('zantoria replay 1 seed 1\n');
    served[name] = 0;
    const pump = () => {
      while (!response.destroyed) {
        if (served[name] + line.length > most) {
          response.end();
          return;
        }
        served[name] += line.length;
        if (!response.write(line)) {
          response.once('drain', pump);
          return;
        }
      }
    };
    pump();
  };
}

// A run played on the page (keys held for a while, then the ship left to its end) is offered
// as a download once the ship is destroyed; the download replays natively with every check
// value the page stored matching, and ends with the ship destroyed.
async function recordChecks(browser, base, scratch, tool) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  if (!(await firstFrame(page))) {
    check('the page starts to record a run', false);
    return;
  }
  await page.keyboard.down('ArrowRight');
  await page.keyboard.down('Space');
  await sleep(1500);
  await page.keyboard.up('ArrowRight');
  // Paused for a while with fire held: the run goes on afterwards as if it had not been.
  await sleep(500);
  await page.keyboard.press('KeyP');
  await sleep(800);
  await page.keyboard.press('KeyP');
  const offered = await page.evaluate(() => window.zantoria.recorded);
  try {
    // Firing to the end, so the run scores.
    await page.waitForFunction(() => window.zantoria.recorded !== null, {timeout: 180000,
                                                                        polling: 200});
    await page.keyboard.up('Space');
  } catch {
    check('the page offers the run once the ship is destroyed', false, 'no offer in 180 s');
    await page.close();
    return;
  }
  const recorded = await page.evaluate(async () => {
    const r = window.zantoria.recorded;
    const link = document.getElementById('save-run');
    return {frames: r.frames, name: r.name, linkShown: !link.hidden, download: link.download,
            text: await (await fetch(link.href)).text()};
  });
  check('the page offers the run as a .zrp download once the ship is destroyed, not before',
        offered === null && recorded.linkShown && recorded.download === recorded.name &&
        /^zantoria-.*\.zrp$/.test(recorded.name) && recorded.frames > 60,
        `${recorded.name}, ${recorded.frames} frames`);
  await screenshot(page, 'recorded');
  const file = path.join(scratch, 'page-run.zrp');
  fs.writeFileSync(file, recorded.text);
  const replay = spawnSync(tool, [file], {encoding: 'utf8', maxBuffer: 1 << 30});
  const trace = replay.stdout || '';
  const lastFrame = trace.slice(trace.lastIndexOf('\nF ') + 1);
  const shipLeft = /^A 0 0 [1-9]/m.test(lastFrame);
  check('the download replays natively with no desync, to the frame the ship was destroyed',
        replay.status === 0 && !/desync/.test(replay.stderr) &&
        lastFrame.startsWith(`F ${recorded.frames} `) && !shipLeft,
        `status ${replay.status} ${replay.stderr.trim()}`);
  check('the recording holds the keys played and the page\'s checks', /^\d+ R?F?$/m.test(recorded.text) &&
        /^\d+ RF$/m.test(recorded.text) && /^check \d+ [0-9a-f]{16}$/m.test(recorded.text),
        recorded.text.split('\n').slice(0, 6).join(' / '));

  // Said below the field: the score the replay computes (the top line shows it × 10), the best
  // of the runs kept here, and what to do next.
  const score = 10 * Number(lastFrame.split(' ')[3]);
  const end = await until(() => runEndOf(page), (e) => /best/.test(e.text));
  check('the end of the run is said below the field: its score, the best, Play again, Watch, ' +
        'Save', end.shown && !end.over && end.text.startsWith(`Run over \u2014 score ${score} (best `) &&
        end.buttons.join() === 'Play again,Watch,Save', `${end.text}; over the field ${end.over}`);
  await page.screenshot({path: path.join(artifacts, 'run-over.png')});
  await page.click('#runs-open');
  const listed = await until(() => listOf(page), (l) => l.length > 0);
  check('the run is in the list of runs played in this browser', listed.length >= 1 &&
        listed[0].score === `score ${score}` && listed[0].frames === `${recorded.frames} frames`,
        JSON.stringify(listed[0]));
  check('recording shows no fault', faults.length === 0, faults.join(' | '));
  await page.close();
}

// The footer's end of a run: its text and buttons, and whether it lies over the field.
async function runEndOf(page) {
  return page.evaluate(() => {
    const e = document.getElementById('run-end');
    const r = e.getBoundingClientRect();
    const c = document.getElementById('canvas').getBoundingClientRect();
    return {shown: !e.hidden && r.height > 0, text: e.querySelector('.said') ? e.querySelector('.said').textContent : '',
            buttons: [...e.querySelectorAll('button, a')].map((b) => b.textContent),
            over: r.bottom > c.top + 0.5 && r.top < c.bottom - 0.5 && r.right > c.left + 0.5 &&
                  r.left < c.right - 0.5};
  });
}

// The list of runs as shown, newest first.
async function listOf(page) {
  return page.evaluate(() => [...document.querySelectorAll('#runs-list li')].map((li) => ({
    id: Number(li.dataset.id), score: li.querySelector('.score').textContent,
    frames: li.querySelector('.frames').textContent, best: li.classList.contains('best'),
  })));
}

// Pausing by the P key and by the page's button: no frame comes while paused, the picture is
// dimmed with nothing over it, and the game resumes at its pace, with no frames caught up.
async function pauseChecks(browser, base) {
  for (const onPage of [false, true]) {
    const where = onPage ? ' on the page\'s thread' : '';
    const {page, faults} = await open(browser, `${base}/index.html`, {bypassServiceWorker: onPage});
    if (!(await firstFrame(page))) {
      check(`the page starts to be paused${where}`, false);
      await page.close();
      continue;
    }
    await pauseWays(page, where);
    check(`pausing${where} shows no fault`, faults.length === 0, faults.join(' | '));
    await page.close();
  }
}

async function pauseWays(page, where) {
  await page.focus('#canvas');
  const ways = [{name: `the P key${where}`, toggle: () => page.keyboard.press('KeyP')},
                {name: `the page's pause button${where}`, toggle: () => page.click('#pause')}];
  for (const way of ways) {
    await way.toggle();
    await sleep(200);  // a frame under way when the clock stopped is finished
    const a = await count(page);
    await sleep(1000);
    const b = await count(page);
    const look = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const r = canvas.getBoundingClientRect();
      const bare = [[0.5, 0.5], [0.1, 0.3], [0.9, 0.9], [0.5, 0.99]].every(([x, y]) =>
        document.elementFromPoint(r.left + r.width * x, r.top + r.height * y) === canvas);
      return {paused: window.zantoria.paused, filter: getComputedStyle(canvas).filter, bare};
    });
    if (!where && way.toggle === ways[0].toggle) await page.screenshot({path: path.join(artifacts, 'paused.png')});
    await way.toggle();
    await sleep(300);
    const c = await count(page);
    await sleep(1000);
    const d = await count(page);
    const rate = ((d.frames - c.frames) * 1000) / (d.now - c.now);
    check(`${way.name} pauses: no frame for a second, the picture dimmed with nothing over it`,
          look.paused && b.frames === a.frames && /brightness/.test(look.filter) && look.bare,
          `${b.frames - a.frames} frames while paused; ${look.filter}; bare ${look.bare}`);
    check(`${way.name} again resumes at the game's pace, with no frames caught up`,
          rate > 25 && rate <= 36, `${rate.toFixed(1)} frames/s`);
  }
}

// The runs kept in this browser (on a site of its own, so its list starts empty): bounded, the
// oldest dropped first but the best; listed newest first with the best marked; downloaded,
// deleted and watched from the list; a watched run's help line and end, watched again, played.
async function runListChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  if (!(await firstFrame(page))) {
    check('the page starts to keep runs', false);
    return;
  }
  const keep = await page.evaluate(() => ZantoriaRuns.KEEP_RUNS);
  const scoreOf = (i) => (i === 1 ? 99990 : i * 10);
  await page.evaluate(async (text, count) => {
    for (let i = 0; i < count; ++i)
      await ZantoriaRuns.add({text: text + `# run ${i}\n`, frames: 160, score: i === 1 ? 99990 : i * 10});
  }, SCRIPTED_RUN, keep + 4);
  await page.click('#runs-open');
  let listed = await until(() => listOf(page), (l) => l.length > 0);
  await page.screenshot({path: path.join(artifacts, 'run-list.png')});
  const scores = listed.map((r) => Number(r.score.slice(6)));
  const expected = [];
  for (let i = keep + 3; i >= 0; --i) if (i === 1 || i > 4) expected.push(scoreOf(i));
  const marked = listed.filter((r) => r.best).map((r) => r.score);
  check(`the list keeps the newest ${keep} runs and the best, newest first, the best marked`,
        scores.join() === expected.join() && marked.join() === 'score 99990',
        `${listed.length} runs: ${scores.slice(0, 3).join(', ')} ... ${scores.slice(-3).join(', ')}; ` +
        `marked ${marked.join()}`);

  // Download: the run's own text, as a .zrp.
  const downloaded = await page.evaluate(async () => {
    const clicked = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function() { clicked.push({href: this.href, name: this.download}); };
    document.querySelector('#runs-list li.best button:nth-of-type(2)').click();
    for (let i = 0; i < 100 && clicked.length === 0; ++i) await new Promise((r) => setTimeout(r, 20));
    HTMLAnchorElement.prototype.click = click;
    return clicked.length ? {name: clicked[0].name, text: await (await fetch(clicked[0].href)).text()} : null;
  });
  check('Download gives the run\'s own text as a .zrp', downloaded &&
        downloaded.text === SCRIPTED_RUN + '# run 1\n' && /^zantoria-.*\.zrp$/.test(downloaded.name),
        downloaded && downloaded.name);

  // Delete: gone from the list and from the browser.
  const newest = listed[0];
  await page.click('#runs-list li:first-child button:nth-of-type(3)');
  listed = await until(() => listOf(page), (l) => l.length === keep - 1);
  const stored = await page.evaluate(() => ZantoriaRuns.list());
  check('Delete takes the run from the list and from the browser', listed.length === keep - 1 &&
        !listed.some((r) => r.id === newest.id) && !stored.some((r) => r.id === newest.id) &&
        stored.length === keep - 1, `${listed.length} listed, ${stored.length} kept`);

  // Watch: the run played back; the help line says so, its end offers Watch again and Play.
  await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}),
                     page.click('#runs-list li.best button:nth-of-type(1)')]);
  await firstFrame(page);
  const help = await page.$eval('#help', (e) => e.innerText);
  let ended = await replayState(page, 30000);
  let end = await runEndOf(page);
  await page.screenshot({path: path.join(artifacts, 'watched-end.png')});
  check('Watch plays the run from the list; the help line says it is a recorded run',
        ended && ended.state === 'ended' && ended.frames === SCRIPTED_FRAMES &&
        /recorded run, played back/.test(help), `${JSON.stringify(ended)}; ${help}`);
  check('the end of a watched run is said below the field with Watch again and Play',
        end.shown && !end.over && end.text.startsWith('End of the recorded run') &&
        end.buttons.join() === 'Watch again,Play', `${end.text} ${end.buttons.join()}`);
  await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}), page.click('#watch-again')]);
  await firstFrame(page);
  const again = await page.evaluate(() => window.zantoria.replay);
  ended = await replayState(page, 30000);
  check('Watch again plays the same run again', again && again.state === 'watching' && ended &&
        ended.state === 'ended' && ended.frames === SCRIPTED_FRAMES, JSON.stringify(ended));
  await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}), page.click('#play')]);
  const playing = await firstFrame(page);
  await sleep(300);
  const state = await page.evaluate(() => [window.zantoria.replay, document.getElementById('help').innerText]);
  check('Play starts a game', playing && state[0] === null && /arrow keys/.test(state[1]), state[1]);
  check('the run list shows no fault', faults.length === 0, faults.join(' | '));
  await page.close();
}

// ---- the page served by zantoria-server ----

// A zantoria-server of the native build on a free loopback port, its database in the scratch
// folder, serving the site; resolves with {process, base} once it listens.
function startBoardServer(scratch) {
  const folder = fs.mkdtempSync(path.join(scratch, 'board-'));
  const program = path.join(nativeBuildDir(), 'bin', 'zantoria-server');
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['--listen', '127.0.0.1:0', '--database',
                                  path.join(folder, 'board.sqlite'), '--site', site],
                        {env: {...process.env, XDG_DATA_HOME: folder}, stdio: ['ignore', 'pipe', 'pipe']});
    let said = '';
    const timer = setTimeout(() => reject(new Error(`no listening line: ${said}`)), 15000);
    const heard = (chunk) => {
      said += chunk;
      const at = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(said);
      if (at) {
        clearTimeout(timer);
        resolve({process: child, base: at[1], database: path.join(folder, 'board.sqlite')});
      }
    };
    child.stdout.on('data', heard);
    child.stderr.on('data', heard);
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the server ended with status ${code}: ${said}`));
    });
  });
}

// The board page's rows of one board: {run, name, score, nameMarkup}.
async function boardRows(page, board) {
  return page.evaluate((board) => [...document.querySelectorAll(`#${board}-rows tr.entry`)].map((row) => ({
    run: row.dataset.run, name: row.querySelector('.name').textContent,
    score: row.querySelector('.score').textContent, elements: row.querySelector('.name').children.length,
  })), board);
}

// The daily challenge on a page served by zantoria-server: started beside free play, played to
// the ship's end, sent under a name (one with markup refused before it is sent, and by the board
// itself), verified by the board with the page's score and listed on /board; a name with markup
// put straight into the database shows there as text; Watch plays the run to its last frame,
// the native replay tool's picture of it; a free run submitted goes to the open board. Served as
// a plain static site the page offers none of this.
async function boardChecks(browser, base, scratch, tool) {
  const plain = await open(browser, `${base}/index.html`);
  await firstFrame(plain.page);
  await sleep(500);
  const plainState = await plain.page.evaluate(() => [window.zantoria.board,
    !document.getElementById('daily-start').hidden, !document.getElementById('board-open').hidden]);
  check('served by a plain static server the page offers no board, asking nothing that fails',
        plainState.join() === 'false,false,false' && plain.faults.length === 0,
        `${plainState.join()} ${plain.faults.join(' | ')}`);
  await plain.page.close();

  let server;
  try {
    server = await startBoardServer(scratch);
  } catch (error) {
    check('zantoria-server starts for the page', false, error.message);
    return;
  }
  try {
    const {page, faults, requests} = await open(browser, `${server.base}/`);
    const first = await firstFrame(page);
    const offered = await until(() => page.evaluate(() => [window.zantoria.board,
      !document.getElementById('daily-start').hidden, window.zantoria.daily]), (s) => s[0]);
    check('served by zantoria-server the page plays free and offers the daily challenge',
          first && offered[0] && offered[1] && offered[2] === null, JSON.stringify(offered));
    await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}), page.click('#daily-start')]);
    await firstFrame(page);
    const daily = await page.evaluate(() => window.zantoria.daily);
    const line = await page.$eval('#help', (e) => e.innerText);
    check('the daily challenge starts from the board\'s seed, its day and time left said',
          daily && Number.isInteger(daily.seed) && line.includes(`Daily challenge of ${daily.day}`) &&
          /\d+ h \d+ min left/.test(line), `${JSON.stringify(daily)}; ${line}`);
    await page.focus('#canvas');
    await page.keyboard.down('Space');
    try {
      await page.waitForFunction(() => window.zantoria.recorded !== null, {timeout: 180000, polling: 200});
    } catch {
      check('the daily run reaches the ship\'s end', false);
      await page.close();
      return;
    }
    await page.keyboard.up('Space');
    const recorded = await page.evaluate(() => window.zantoria.recorded);
    // Read from the browser's list of runs: the board's page policy lets the page fetch only
    // from its server.
    const text = await until(() => page.evaluate(async () => {
      const id = window.zantoria.recorded.id;
      return id === null ? '' : (await ZantoriaRuns.get(id)).text;
    }), (t) => t !== '');
    check('the daily run is recorded from the day\'s seed',
          text.startsWith('zantoria replay ') && new RegExp(` seed ${daily.seed}( |$)`, 'm').test(text.split('\n')[0]),
          text.split('\n')[0]);
    await page.click('#submit-run');
    await page.waitForSelector('#player-name');
    const posts = () => requests.filter((r) => r === '/api/runs').length;
    for (const hostile of ['<img src=x onerror=alert(1)>', '<b>x</b>']) {
      await page.$eval('#player-name', (e, v) => { e.value = v; }, hostile);
      await page.click('#send-run');
      const refused = await until(() => page.evaluate(() => window.zantoria.submitted),
                                  (s) => s && s.status === 'not sent');
      await page.evaluate(() => { window.zantoria.submitted = null; });
      const direct = await fetch(`${server.base}/api/runs`, {method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({zrp: text, player: 'a'.repeat(64), name: hostile})});
      const directBody = await direct.json().catch(() => ({}));
      check(`the name ${hostile} is refused at the edge: by the page before sending, and by the board`,
            refused && refused.status === 'not sent' && /characters|letters, digits/.test(refused.why) &&
            posts() === 0 && direct.status === 400 && typeof directBody.error == 'string',
            `${JSON.stringify(refused)}; the board: ${direct.status} ${JSON.stringify(directBody)}`);
    }
    await page.$eval('#player-name', (e) => { e.value = ''; });
    await page.type('#player-name', 'Page Tester');
    await page.click('#send-run');
    const verified = await until(() => page.evaluate(() => window.zantoria.submitted),
                                 (s) => s && (s.status === 'verified' || s.status === 'refused' ||
                                              s.status === 'not sent'), 60000);
    const said = await page.$eval('#run-end', (e) => e.innerText);
    check('the daily run is submitted and verified by the board with the page\'s score',
          verified && verified.status === 'verified' && verified.board === 'daily' &&
          verified.score === recorded.score && verified.rank === 1 && /On the board: score/.test(said),
          `${JSON.stringify(verified)}; ${said}`);
    if (!verified || verified.status !== 'verified') {
      await page.close();
      return;
    }
    check('the daily run on the page shows no fault', faults.length === 0, faults.join(' | '));

    // /board lists it with the board's score, the player's own row marked.
    await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}), page.click('#board-run')]);
    let rows = await until(() => boardRows(page, 'daily'), (r) => r.length > 0);
    const own = await page.$$eval('#daily-rows tr.own', (r) => r.length);
    check('/board lists the daily run with the board\'s score, as the player\'s own',
          rows.length === 1 && rows[0].run === verified.id && rows[0].name === 'Page Tester' &&
          Number(rows[0].score) === verified.score && own === 1, JSON.stringify(rows));
    await page.screenshot({path: path.join(artifacts, 'board.png')});

    // A name with markup written straight into the database is shown as text.
    const markup = '<img src=x onerror="window.hacked=1"><b>bold</b>';
    const written = spawnSync('python3', ['-c', 'import sqlite3, sys\n' +
      'db = sqlite3.connect(sys.argv[1])\n' +
      'db.execute("UPDATE players SET name = ? WHERE public_id = ?", (sys.argv[2], sys.argv[3]))\n' +
      'db.commit()\n', server.database, markup, verified.player], {encoding: 'utf8'});
    await page.reload();
    rows = await until(() => boardRows(page, 'daily'), (r) => r.length > 0 && r[0].name === markup);
    const hacked = await page.evaluate(() => window.hacked === 1 || document.querySelector('#daily-rows img') !== null);
    check('a name with markup put straight into the database is shown on /board as text',
          written.status === 0 && rows.length === 1 && rows[0].name === markup && rows[0].elements === 0 &&
          !hacked, `${written.stderr.trim()} ${JSON.stringify(rows)}`);

    // Watch plays the run on the page to its last frame, the native replay tool's picture.
    const file = path.join(scratch, 'board-run.zrp');
    fs.writeFileSync(file, await (await fetch(`${server.base}/runs/${verified.id}.zrp`)).text());
    const shot = path.join(scratch, 'board-run-last.png');
    const native = spawnSync(tool, [file, '--screenshot', `${verified.frames}:${shot}`], {encoding: 'utf8', maxBuffer: 1 << 30});
    await Promise.all([page.waitForNavigation({timeout: 15000}).catch(() => {}), page.click('#daily-rows tr.entry a.watch')]);
    const ended = await replayState(page, 180000);
    await sleep(200);
    const last = await grab(page);
    const expected = native.status === 0 ? await decodePng(page, shot) : null;
    const off = expected ? differing(last, expected) : -1;
    check('Watch on /board plays the run to its last frame, the native replay tool\'s picture of it',
          ended && ended.state === 'ended' && ended.frames === verified.frames && off === 0,
          `${JSON.stringify(ended)}; ${off} pixels differ; ${native.stderr.trim()}`);
    await page.close();

    // A free run played to the ship's end and submitted under the name the page kept goes to the
    // open board, verified with the page's score; /board lists the player's best there, of this
    // run and the daily one (which the open board has too).
    const free = await open(browser, `${server.base}/`);
    await firstFrame(free.page);
    await free.page.focus('#canvas');
    await free.page.keyboard.down('Space');
    const freeEnded = await free.page.waitForFunction(() => window.zantoria.recorded !== null,
                                                      {timeout: 180000, polling: 200}).then(() => true, () => false);
    await free.page.keyboard.up('Space');
    if (!freeEnded) {
      check('a free run on the board\'s page reaches the ship\'s end', false);
      await free.page.close();
      return;
    }
    const freeRun = await free.page.evaluate(() => [window.zantoria.recorded, window.zantoria.daily]);
    await until(() => free.page.$('#submit-run'), (b) => b !== null);
    await free.page.click('#submit-run');
    await free.page.waitForSelector('#player-name');
    const keptName = await free.page.$eval('#player-name', (e) => e.value);
    await free.page.click('#send-run');
    const freeVerified = await until(() => free.page.evaluate(() => window.zantoria.submitted),
                                     (s) => s && (s.status === 'verified' || s.status === 'refused' ||
                                                  s.status === 'not sent'), 60000);
    check('a free run is submitted under the kept name and verified on the open board with the page\'s score',
          freeRun[1] === null && keptName === 'Page Tester' && freeVerified &&
          freeVerified.status === 'verified' && freeVerified.board === 'open' &&
          freeVerified.score === freeRun[0].score && freeVerified.rank >= 1,
          `${keptName}; ${JSON.stringify(freeVerified)}`);
    if (freeVerified && freeVerified.status === 'verified') {
      await Promise.all([free.page.waitForNavigation({timeout: 15000}).catch(() => {}),
                         free.page.click('#board-run')]);
      const openRows = await until(() => boardRows(free.page, 'open'), (r) => r.length > 0);
      const best = Math.max(freeVerified.score, verified.score);
      const bestRun = freeVerified.score > verified.score ? freeVerified.id :
                      freeVerified.score < verified.score ? verified.id : null;  // a tie: by frames
      const own = openRows.filter((row) => row.name === 'Page Tester');
      check('/board lists the player\'s best run on the open board, once, with the board\'s score',
            own.length === 1 && Number(own[0].score) === best && (bestRun === null || own[0].run === bestRun),
            JSON.stringify(openRows));
    }
    check('the free run on the page shows no fault', free.faults.length === 0, free.faults.join(' | '));
    await free.page.close();
  } finally {
    server.process.kill('SIGTERM');
  }
}

async function noSimdChecks(browser, base) {
  // A browser whose WebAssembly has no SIMD: the page says so instead of loading the game.
  const {page, requests} = await open(browser, `${base}/index.html`, {before: (p) =>
    p.evaluateOnNewDocument(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => {
        const b = new Uint8Array(bytes.buffer || bytes);
        for (let i = 0; i + 1 < b.length; ++i) if (b[i] === 0xfd) return false;  // SIMD prefix
        return validate(bytes);
      };
    })});
  await sleep(1000);
  const text = await page.$$eval('.message-box', (b) => b.map((e) => e.textContent).join(' '));
  await screenshot(page, 'no-simd');
  check('without WebAssembly SIMD the page says so', /SIMD/.test(text), text);
  check('without WebAssembly SIMD the game is not loaded',
        !requests.some((r) => r.endsWith('.wasm') || r.endsWith('zantoria.js')));
  await page.close();
}

// The site folder holds the site and nothing else: no build files, no test leftovers.
function siteChecks() {
  const expected = ['icon-128.png', 'icon-256.png', 'icon-32.png', 'index.html', 'io.js',
                    'manifest.webmanifest', 'page.js', 'runs.js', 'scoreboard.js', 'service-worker.js',
                    'worker.js',
                    'zantoria.data', 'zantoria.js', 'zantoria.wasm',
                    'zantoria-threads.data', 'zantoria-threads.js', 'zantoria-threads.wasm',
                    'zantoria-threads.worker.js'];
  const found = fs.readdirSync(site, {recursive: true}).sort();
  const extra = found.filter((f) => !expected.includes(f));
  const missing = expected.filter((f) => !found.includes(f));
  check('the site folder holds only the site\'s files', extra.length === 0 && missing.length === 0,
        `extra: ${extra.join(', ') || 'none'}; missing: ${missing.join(', ') || 'none'}`);
}

// The web link's Asyncify list is checked against the module it links (web/link_checked.sh): a
// name that matches no function, as after a rename, fails the link instead of trapping the page.
function asyncifyListChecks(scratch) {
  const folder = fs.mkdtempSync(path.join(scratch, 'link-'));
  const source = path.join(folder, 'waits.cpp');
  fs.writeFileSync(source, '#include <emscripten.h>\nint main() { emscripten_sleep(1); return 0; }\n');
  const script = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../web/link_checked.sh');
  const link = (names) => {
    const list = path.join(folder, 'only.txt');
    fs.writeFileSync(list, names.join('\n') + '\n');
    return spawnSync(script, ['em++', '-O2', source, '-o', path.join(folder, 'waits.js'), '-sASYNCIFY',
                              `-sASYNCIFY_ONLY=@${list}`], {
      encoding: 'utf8', env: {...process.env, NODE_PATH: process.env.NODE_PATH || '/usr/share/nodejs'}});
  };
  const good = link(['main']);
  const renamed = link(['main', 'waitForTheClock()']);
  check('the Asyncify list links when every name is a function of the module', good.status === 0,
        good.stderr.trim().split('\n').slice(-2).join(' '));
  check('a name in the Asyncify list that names no function fails the link', renamed.status !== 0 &&
        /names no function/.test(renamed.stderr), renamed.stderr.trim().split('\n').slice(-2).join(' '));
}

async function main() {
  fs.rmSync(artifacts, {recursive: true, force: true});
  fs.mkdirSync(artifacts, {recursive: true});
  siteChecks();
  const scratch = fs.mkdtempSync(path.join(root, 'test-scratch-'));
  // The site as a plain static server gives it, plus what the checks need around it: a page
  // that frames the game with the Gamepad API refused, and the refusing header on request.
  const served = {};  // the bytes of the long runs the server sent
  const server = await serve(site, {
    pages: {'/framed.html': '<!doctype html><title>framed</title><link rel="icon" href="icon-32.png">' +
            '<iframe allow="gamepad \'none\'" src="index.html" width="500" height="700"></iframe>',
            '/runs/scripted.zrp': () => fs.readFileSync(path.join(scratch, 'scripted.zrp'))},
    routes: {'/runs/stalled.zrp': stalledRun,
             '/runs/long.zrp': longRun(served, 'long', 80 << 20, 80 << 20),
             '/runs/endless.zrp': longRun(served, 'endless', 100 << 20)},
    headers: (url) => (url.search === '?refuse-gamepad' ? {'Permissions-Policy': 'gamepad=()'} : {}),
  });
  const noAtlas = await serve(path.join(root, 'no-atlas'));
  const base = `http://127.0.0.1:${server.address().port}`;
  let browser;
  try {
    browser = await launch(scratch);
    const only = process.env.ZT_WEB_CHECKS ? process.env.ZT_WEB_CHECKS.split(',') : null;
    const run = async (name, f) => { if (!only || only.includes(name)) await f(); };
    await run('link', () => asyncifyListChecks(scratch));
    await run('play', () => playChecks(browser, base));
    await run('page', () => pageThreadChecks(browser, base));
    await run('reload', () => reloadChecks(browser, base));
    await run('flood', () => floodChecks(browser, base));
    await run('gamepad', () => gamepadChecks(browser, base));
    await run('huge', () => hugePadChecks(browser, base));
    await run('refused', () => refusedGamepadChecks(browser, base));
    await run('phone', () => phoneChecks(browser, base));
    await run('desktop', () => desktopChecks(browser, base));
    await run('noatlas', () => noAtlasChecks(browser, `http://127.0.0.1:${noAtlas.address().port}`));
    await run('nosimd', () => noSimdChecks(browser, base));
    await run('watch', () => watchChecks(browser, base, scratch, nativeReplayTool()));
    await run('limits', () => replayLimitChecks(browser, base, served));
    await run('pause', () => pauseChecks(browser, base));
    await run('runs', () => runListChecks(browser, base.replace('127.0.0.1', 'localhost')));
    await run('board', () => boardChecks(browser, base, scratch, nativeReplayTool()));
    await run('record', () => recordChecks(browser, base, scratch, nativeReplayTool()));
  } catch (error) {
    check('the checks ran to the end', false, error.stack || String(error));
  } finally {
    if (browser) await browser.close();
    server.close();
    noAtlas.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  const failed = results.filter((r) => !r.ok);
  console.log(`${results.length - failed.length}/${results.length} checks passed; ` +
              `screenshots in ${artifacts}`);
  process.exit(failed.length === 0 ? 0 : 1);
}

main();

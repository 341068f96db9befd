// The web build in a real browser: serves build-web/ on a loopback port, drives the system's
// Chromium headless through puppeteer-core, and checks the page as a player sees it. Screenshots
// of the checks go to build-web/test-artifacts/.
//
//   node tests/web/test_web.mjs BUILD_WEB_DIR
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import {launch, serve} from './browser.mjs';

const root = path.resolve(process.argv[2] || 'build-web');
const artifacts = path.join(root, 'test-artifacts');

// ---- the frame as pixels ----

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The canvas's pixels and the page's frame counter, read in the page. The pixels travel as
// base64, which keeps the page's own work (and so the game's lost time) to a few milliseconds.
async function grab(page) {
  const frame = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let text = '';
    for (let i = 0; i < image.data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
    const counter = (window.Module && Module.zantoria) || {frames: 0, firstFrameAt: 0};
    return {width: image.width, height: image.height, base64: btoa(text), frames: counter.frames,
            firstFrameAt: counter.firstFrameAt, now: performance.now()};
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
  // Marks within 24 px of the lowest cluster's centre: the ship stays in the lower field while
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

// The frame counter alone: cheap enough not to hold up the frames it counts.
async function count(page) {
  return page.evaluate(() => ({frames: Module.zantoria.frames, now: performance.now()}));
}

// ---- the checks ----

const results = [];
function check(name, ok, detail) {
  results.push({name, ok});
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The canvas as it is, pixel for pixel; the whole page where there is no frame yet.
async function screenshot(page, name) {
  const file = path.join(artifacts, `${name}.png`);
  const url = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return window.Module && Module.zantoria ? canvas.toDataURL('image/png') : null;
  });
  if (url) fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  else await page.screenshot({path: file});
  return file;
}

// Opens the page and records what would show a fault: console errors, page errors, failed
// requests, message boxes.
async function open(browser, url, before) {
  const page = await browser.newPage();
  const faults = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') faults.push('console: ' + m.text()); });
  page.on('pageerror', (e) => faults.push('page error: ' + e.message));
  page.on('requestfailed', (r) => faults.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) faults.push(`HTTP ${r.status()}: ${r.url()}`); });
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  if (before) await before(page);
  await page.goto(url);
  return {page, faults, requests};
}

// Waits for the first frame, at most `ms` after the navigation started.
async function firstFrame(page, ms) {
  try {
    await page.waitForFunction(() => window.Module && Module.zantoria && Module.zantoria.frames > 0,
                               {timeout: ms, polling: 20});
  } catch {
    return null;
  }
  return grab(page);
}

async function playChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`);
  const first = await firstFrame(page, 2000);
  check('first frame within 2 s of the navigation', first !== null,
        first ? `${first.firstFrameAt.toFixed(0)} ms` : 'no frame');
  if (!first) return;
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

  // Holding Left moves the ship left.
  await page.keyboard.down('ArrowLeft');
  await sleep(600);
  await page.keyboard.up('ArrowLeft');
  await sleep(100);
  frame = await grab(page);
  await screenshot(page, 'after-left');
  const moved = ship(frame, field);
  check('holding Left moves the ship left', moved && start && moved.x < start.x - 30,
        moved && `from ${start.x} to ${moved.x}`);

  // Losing the focus lets go of the held key: the ship stops though no key-up came.
  await page.keyboard.down('ArrowLeft');
  await sleep(150);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await sleep(100);
  const released = ship(await grab(page), field);
  await sleep(400);
  const after = ship(await grab(page), field);
  await page.keyboard.up('ArrowLeft');
  check('losing the focus releases the held key', released && after &&
        Math.abs(after.x - released.x) < 2, released && after && `${released.x} then ${after.x}`);

  // Holding space fires: shots above the ship.
  const base0 = ship(await grab(page), field);
  const band = (f) => marks(f, field, base0.top - 160, base0.top - 4, base0.left - 24,
                            base0.right + 24).length;
  const before = band(await grab(page));
  await page.keyboard.down('Space');
  await sleep(300);
  frame = await grab(page);
  await screenshot(page, 'firing');
  await page.keyboard.up('Space');
  const shots = band(frame);
  check('holding space fires shots above the ship', shots > before + 20,
        `${before} then ${shots} pixels above the ship`);

  // The pace: 30 to 35 frames a second, measured 3 s after the first frame.
  const wait = Math.max(0, first.firstFrameAt + 3000 - (await count(page)).now);
  await sleep(wait);
  const a = await count(page);
  await sleep(2000);
  const z = await count(page);
  const fps = ((z.frames - a.frames) * 1000) / (z.now - a.now);
  check('30 to 35 frames a second', fps >= 30 && fps <= 35, fps.toFixed(1));
  await screenshot(page, 'pace');

  // Hidden and shown again: the game goes on meanwhile, and no burst of frames follows.
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  const h0 = await count(page);
  await sleep(1500);
  const h1 = await count(page);
  await page.bringToFront();
  await sleep(500);
  const s0 = await count(page);
  await sleep(1000);
  const s1 = await count(page);
  await other.close();
  const hiddenRate = ((h1.frames - h0.frames) * 1000) / (h1.now - h0.now);
  const shownRate = ((s1.frames - s0.frames) * 1000) / (s1.now - s0.now);
  check('the game goes on while the page is hidden', hiddenRate > 0,
        `${hidden}: ${hiddenRate.toFixed(1)} frames/s`);
  check('no burst of frames once shown again', shownRate <= 35, `${shownRate.toFixed(1)} frames/s`);

  const boxes = await page.$$eval('.message-box', (b) => b.map((e) => e.textContent));
  check('no message box', boxes.length === 0, boxes.join(' | '));
  check('no console error, page error or failed request', faults.length === 0, faults.join(' | '));
  await page.close();
}

// A standard-mapping pad in place of the Gamepad API's list; the test moves its stick, presses
// its buttons and pulls it out through `window.testPad`.
function fakePad() {
  const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
  window.testPad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                    axes: [0, 0, 0, 0], buttons};
  navigator.getGamepads = () => (window.testPad.connected ? [window.testPad] : [null]);
}

async function gamepadChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/index.html`, (p) => p.evaluateOnNewDocument(fakePad));
  if (!(await firstFrame(page, 2000))) {
    check('with a gamepad the game starts', false);
    return;
  }
  await sleep(200);
  const field = fieldColour(await grab(page));
  const where = async () => ship(await grab(page), field);
  const pad = (f) => page.evaluate(f);
  const start = await where();

  await pad(() => { testPad.axes[0] = -1; });
  await sleep(500);
  await pad(() => { testPad.axes[0] = 0; });
  await sleep(100);
  const left = await where();
  check('the left stick moves the ship', left.x < start.x - 30, `from ${start.x} to ${left.x}`);

  await pad(() => { testPad.buttons[15].pressed = true; testPad.buttons[15].value = 1; });
  await sleep(500);
  await pad(() => { testPad.buttons[15].pressed = false; testPad.buttons[15].value = 0; });
  await sleep(100);
  const right = await where();
  check('the D-pad moves the ship', right.x > left.x + 30, `from ${left.x} to ${right.x}`);

  const band = (f) => marks(f, field, right.top - 160, right.top - 4, right.left - 24,
                            right.right + 24).length;
  const before = band(await grab(page));
  await pad(() => { testPad.buttons[0].pressed = true; testPad.buttons[0].value = 1; });
  await sleep(300);
  const firing = await grab(page);
  await screenshot(page, 'gamepad-firing');
  await pad(() => { testPad.buttons[0].pressed = false; testPad.buttons[0].value = 0; });
  check('the south button fires', band(firing) > before + 20, `${before} then ${band(firing)}`);

  // Pulled out while the stick is held: nothing is held any more.
  await pad(() => { testPad.axes[0] = -1; });
  await sleep(200);
  await pad(() => { testPad.connected = false; });
  await sleep(150);
  const detached = await where();
  await sleep(400);
  const later = await where();
  check('a pad pulled out while held leaves nothing held', Math.abs(later.x - detached.x) < 2,
        `${detached.x} then ${later.x}`);
  check('with a gamepad no page error', faults.length === 0, faults.join(' | '));
  await page.close();
}

async function noAtlasChecks(browser, base) {
  const {page, faults} = await open(browser, `${base}/no-atlas/index.html`);
  const first = await firstFrame(page, 2000);
  check('without tex1.dds the game starts', first !== null);
  if (!first) return;
  await sleep(300);
  const frame = await grab(page);
  await screenshot(page, 'no-atlas');
  const field = fieldColour(frame);
  const square = ship(frame, field);
  check('without tex1.dds the ship is a plain square', square && square.fill > 0.9 &&
        Math.abs(square.x - 240) < 16, square && `fill ${square.fill.toFixed(2)} at ${square.x}`);
  check('without tex1.dds no page error', faults.length === 0, faults.join(' | '));
  await page.close();
}

async function noSimdChecks(browser, base) {
  // A browser whose WebAssembly has no SIMD: the page says so instead of loading the game.
  const {page, requests} = await open(browser, `${base}/index.html`, (p) =>
    p.evaluateOnNewDocument(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => {
        const b = new Uint8Array(bytes.buffer || bytes);
        for (let i = 0; i + 1 < b.length; ++i) if (b[i] === 0xfd) return false;  // SIMD prefix
        return validate(bytes);
      };
    }));
  await sleep(500);
  const text = await page.$$eval('.message-box', (b) => b.map((e) => e.textContent).join(' '));
  await screenshot(page, 'no-simd');
  check('without WebAssembly SIMD the page says so', /SIMD/.test(text), text);
  check('without WebAssembly SIMD the game is not loaded',
        !requests.some((r) => r.endsWith('.wasm') || r.endsWith('zantoria.js')));
  await page.close();
}

async function main() {
  fs.rmSync(artifacts, {recursive: true, force: true});
  fs.mkdirSync(artifacts, {recursive: true});
  const scratch = fs.mkdtempSync(path.join(root, 'test-scratch-'));
  const server = await serve(root);
  const base = `http://127.0.0.1:${server.address().port}`;
  let browser;
  try {
    browser = await launch(scratch);
    await playChecks(browser, base);
    await gamepadChecks(browser, base);
    await noAtlasChecks(browser, base);
    await noSimdChecks(browser, base);
  } catch (error) {
    check('the checks ran to the end', false, error.stack || String(error));
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  const failed = results.filter((r) => !r.ok);
  console.log(`${results.length - failed.length}/${results.length} checks passed; ` +
              `screenshots in ${artifacts}`);
  process.exit(failed.length === 0 ? 0 : 1);
}

main();

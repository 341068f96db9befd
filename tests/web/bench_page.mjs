// Opens build-web/bench/ (the device's scenes per span kernel) in the system's Chromium,
// headless, and prints the figures the page measured.
//
//   node tests/web/bench_page.mjs BUILD_WEB_DIR
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import {launch, serve} from './browser.mjs';

const root = path.resolve(process.argv[2] || 'build-web');
if (!fs.existsSync(path.join(root, 'bench', 'device_scenes.js'))) {
  console.error(`bench_page: no ${path.join(root, 'bench')}/device_scenes.js (make bench-web builds it)`);
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(root, 'bench-scratch-'));
// Cross-origin isolated, as the threaded page needs (the single-threaded one does not mind).
const server = await serve(root, {headers: () => ({'Cross-Origin-Opener-Policy': 'same-origin',
                                                   'Cross-Origin-Embedder-Policy': 'require-corp'})});
let browser;
let status = 1;
try {
  browser = await launch(scratch);
  const page = await browser.newPage();
  page.on('console', (m) => console.log(m.text()));
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  page.on('response', (r) => { if (r.status() >= 400) console.log(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(`http://127.0.0.1:${server.address().port}/bench/index.html`);
  await page.waitForFunction(() => window.Module && Module.deviceScenes, {timeout: 120000});
  if (fs.existsSync(path.join(root, 'threads', 'bench', 'device_scenes.js'))) {
    console.log('threaded build, in a worker:');
    await page.goto(`http://127.0.0.1:${server.address().port}/threads/bench/index.html`);
    await page.waitForFunction(() => window.deviceScenes, {timeout: 240000});
  }
  status = 0;
} finally {
  if (browser) await browser.close();
  server.close();
  fs.rmSync(scratch, {recursive: true, force: true});
}
process.exit(status);

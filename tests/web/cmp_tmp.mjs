import fs from 'node:fs';
import {launch, processTimes, serve} from './browser.mjs';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const scratch = fs.mkdtempSync('/tmp/exp/s-');
const servers = {[process.argv[2]]: await serve(process.argv[2]), [process.argv[3]]: await serve(process.argv[3])};
const browser = await launch(scratch);
async function share(ms) {
  const b = processTimes(browser); const t = Date.now(); await sleep(ms); const a = processTimes(browser);
  const wall = (Date.now() - t) / 1000; let r = 0, tot = 0;
  for (const [pid, x] of a) { const u = x.seconds - (b.has(pid) ? b.get(pid).seconds : 0); tot += u; if (x.kind === 'renderer') r = Math.max(r, u); }
  return [r / wall * 100, tot / wall * 100];
}
for (let round = 0; round < 2; ++round)
for (const name of Object.keys(servers)) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${servers[name].address().port}/index.html`);
  await page.waitForFunction(() => window.zantoria && zantoria.frames > 0, {timeout: 20000, polling: 100});
  await sleep(1500);
  const [r, tot] = await share(8000);
  const other = await browser.newPage(); await other.bringToFront();
  const [hr, htot] = await share(6000);
  await other.close();
  console.log(`${name} ${await page.evaluate(() => zantoria.mode)}: shown renderer ${r.toFixed(1)} % browser ${tot.toFixed(1)} %; hidden renderer ${hr.toFixed(1)} % browser ${htot.toFixed(1)} %`);
  await page.close();
}
await browser.close(); for (const s of Object.values(servers)) s.close(); fs.rmSync(scratch, {recursive: true, force: true});

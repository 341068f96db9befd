// What the page's drivers share: a static server for a build folder on a loopback port, and the
// system's Chromium, headless, with a profile of its own in a scratch folder.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// `options.pages`: extra pages by path (their text, or a function giving it when asked), served as
// HTML from outside the folder; `options.routes`: paths answered by a handler of their own
// (request, response); `options.headers`: extra response headers for a request URL.
export function serve(folder, options = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    const name = decodeURIComponent(url.pathname);
    const extra = options.headers ? options.headers(url) : {};
    if (options.routes && options.routes[name]) {
      options.routes[name](request, response);
      return;
    }
    if (options.pages && options.pages[name] !== undefined) {
      response.writeHead(200, {'Content-Type': types['.html'], ...extra});
      const page = options.pages[name];
      response.end(typeof page == 'function' ? page() : page);
      return;
    }
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                               ...extra});
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The processor time (in seconds) of the browser's processes: each one's, by its kind
// (`--type=renderer`, `gpu-process`, ...; `browser` for the first), read from /proc.
export function processTimes(browser) {
  const root = browser.process().pid;
  const tick = 100;  // USER_HZ, the unit of /proc/<pid>/stat's times on Linux
  const parents = new Map();
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      stats.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  const times = new Map();
  for (const [pid, seconds] of stats) {
    if (!inTree(pid)) continue;
    let kind = 'browser';
    if (pid !== root) {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      kind = (/--type=([a-z-]+)/.exec(cmdline) || [null, 'other'])[1];
    }
    times.set(pid, {kind, seconds});
  }
  return times;
}

export function launch(scratch) {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${path.join(scratch, 'profile')}`, '--window-size=600,800',
    '--remote-debugging-pipe',
  ];
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  if (os.userInfo().uid === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', pipe: true,
                           ignoreDefaultArgs: true, args: [...args, 'about:blank']});
}

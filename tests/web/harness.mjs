// What the browser test and the measurement share: the site served on the
// loopback address, and Debian's headless Chromium (WebGL 2 through
// SwiftShader) driven by puppeteer-core, with a fresh profile each time.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {execFileSync} from 'node:child_process';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// A static server for the folder; resolves to [server, url].
export function serve(site) {
  const root = path.resolve(site);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve([server, `http://127.0.0.1:${server.address().port}/`])));
}

// A headless Chromium with its own profile folder; close() removes both.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    // Waits are bounded by the game's frames, not by the clock: a slow
    // machine may keep one in the page for minutes.
    protocolTimeout: 3600000,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--window-size=1280,960', '--autoplay-policy=user-gesture-required'],
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// What goes wrong in a page, collected into `problems`: console errors,
// anything the game says (it speaks only when something is wrong: a missing
// sound, a best score not stored), uncaught exceptions, failed requests and
// answers of 400 or more, except those to addresses that `expected` matches.
export function watchproblems(page, problems, expected = []) {
  const allowed = (u) => expected.some((re) => re.test(u));
  page.on('console', (m) => {
    if ((m.type() === 'error' && !allowed(m.location().url || '')) ||
        m.text().startsWith('vexaloid:')) {
      problems.push(`console: ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.stack || e.message}`));
  page.on('requestfailed', (r) => problems.push(`request: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400 && !allowed(r.url())) problems.push(`response ${r.status()}: ${r.url()}`);
  });
  return problems;
}

export const state = (page) => page.evaluate(() => window.vexaloidState());

// Brings a tab to the front as a player does: one left while it held the
// pointer comes back with the page's pause, which a click on the picture
// ends (below the pause's note, whose links lead away).
export async function tofront(page) {
  await page.bringToFront();
  if (await page.$eval('#paused', (e) => !e.hidden)) {
    await page.mouse.click(640, 800);
    await page.waitForSelector('#paused', {hidden: true, timeout: 0});
  }
}

// Waits until the game shows `screen`; fails once it has shown `frames` more
// pictures (a minute of the game's time) on others, however slowly it runs.
export async function waitscreen(page, screen, frames = 3600) {
  const from = await page.evaluate(() => window.vexaloidState ? window.vexaloidState().frame : 0);
  const got = await (await page.waitForFunction((s, last) => {
    const st = window.vexaloidState && window.vexaloidState();
    if (!st) return false;
    if (st.screen === s) return 'ok';
    return st.frame > last ? st.screen : false;
  }, {polling: 50, timeout: 0}, screen, from + frames)).jsonValue();
  if (got !== 'ok') throw new Error(`not on ${screen} after ${frames} pictures, but on ${got}`);
}

// The time from navigation to the first picture on the canvas: the page marks
// it (performance.mark) by its clock, whose origin is the navigation's start.
export async function firstpicture(page) {
  await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                             {timeout: 0, polling: 10});
  return page.evaluate(() => performance.getEntriesByName('vexaloid-first-picture')[0].startTime);
}

// Game frames a second over `ms`, counted in the page.
export const framerate = (page, ms) => page.evaluate(async (ms) => {
  const f0 = window.vexaloidState().frame, t = performance.now();
  await new Promise((r) => setTimeout(r, ms));
  return (window.vexaloidState().frame - f0) * 1000 / (performance.now() - t);
}, ms);

// The recordings the page offers as its games end, kept in the page as text:
// call before the games end; replays(page) lists them, oldest first.
export const keepreplays = (page) => page.evaluate(() => {
  window.vexaloidReplays = [];
  window.addEventListener('vexaloid-replay', async (e) => {
    window.vexaloidReplays.push({name: e.detail.name, text: await e.detail.blob.text()});
  });
});
export const replays = (page) => page.evaluate(() => window.vexaloidReplays);

// The simulator for node, built beside the site (build-web/vexaloid-sim.js),
// run on a replay's text in a folder of its own: what it prints.
export function simreplay(site, name, text) {
  const sim = path.resolve(site, '..', 'vexaloid-sim.js');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-replay-'));
  try {
    fs.writeFileSync(path.join(dir, name), text);
    return execFileSync('node', [sim, '--replay', name],
                        {cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']}).trim();
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Waits until the game has presented `n` pictures after `from` (its frame
// count): the pace of a busy machine is the game's own.
export const frames = (page, from, n) =>
  page.waitForFunction((f, k) => window.vexaloidState().frame >= f + k, {polling: 10, timeout: 0},
                      from, n);

// Plays until the score is above `above`: the ship sweeps and fires, and a
// game lost on the way is started again. It gives up after `limit` of the
// game's frames (four minutes of play), however long a busy machine takes.
export async function scoreabove(page, above, limit = 14400) {
  const start = (await state(page)).frame;
  for (let i = 0;; i++) {
    const s = await state(page);
    if (s.score > above && s.screen === 'play') return s;
    if (s.frame > start + limit) throw new Error(`nothing above ${above} was scored in ${limit} frames`);
    if (s.screen === 'title') await page.mouse.click(640, 480);
    await page.mouse.move(400 + 480 * (0.5 + 0.5 * Math.sin(i / 7)), 800);
    await page.mouse.down();
    await page.mouse.up();
    await frames(page, s.frame, 3);
  }
}

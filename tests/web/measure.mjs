// The web build's goals, measured in Debian's headless Chromium: the site's
// weight (at most 8 MB), the first picture on the canvas within 3 s of
// navigation (the median of three loads, each in a fresh browser), as much on
// a repeat visit (in each of those browsers a new page once the service
// worker holds the site, every file from its cache), and 60 +- 2
// game frames a second on the title screen, counted in the page over 5 s, and
// as many while the page shows a recorded game (index.html?watch=1, the
// checked-in real game served where the hall would serve it).
// Prints each figure against its goal; the status is 1 when one is missed.
// Timings need a quiet machine: SwiftShader draws on the CPU. The browser's own
// animation frames a second are printed beside the game's: when both are low
// the machine is the limit, not the game's pacing. The title is counted one
// second after it shows, while the worker still makes the sound set on the
// other core; MEASURE_SETTLE=25 counts it 25 s later instead, and
// MEASURE_VIEWPORT=800x600 sets the page's size (default 1280x960, a 2x picture).
//   node tests/web/measure.mjs build-web/site
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve, launch, waitscreen, firstpicture, framerate} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';
const [vw, vh] = (process.env.MEASURE_VIEWPORT || '1280x960').split('x').map(Number);
const settle = Number(process.env.MEASURE_SETTLE || 1) * 1000;
let missed = 0;
function report(what, value, unit, ok, goal) {
  console.log(`${what}: ${value} ${unit} (goal ${goal}) ${ok ? 'ok' : 'MISSED'}`);
  if (!ok) missed++;
}

const bytes = fs.readdirSync(site).reduce((n, f) => n + fs.statSync(path.join(site, f)).size, 0);
report('site', bytes, 'bytes', bytes <= 8 * 1024 * 1024, '<= 8388608');

// The site, with one entry of a hall of fame where the hall would serve it.
const here = path.dirname(fileURLToPath(import.meta.url));
const served = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-measure-'));
fs.cpSync(site, served, {recursive: true});
fs.mkdirSync(path.join(served, 'api', 'games'), {recursive: true});
fs.copyFileSync(path.join(here, '..', 'replays', 'real_game_450.vxr'),
                path.join(served, 'api', 'games', '1.vxr'));
fs.writeFileSync(path.join(served, 'api', 'games', '1'), JSON.stringify(
    {id: 1, name: 'measure', score: 450, wave: 1, frames: 1708, rank: 1, version: '1.0',
     date: '2026-12-13T00:00:00Z', seed: ''}));

const [server, url] = await serve(served);
let watching = 0;
try {
  const firsts = [], repeats = [];
  let rate = 0;
  for (let i = 0; i < 3; i++) {
    const chromium = await launch();
    try {
      const page = await chromium.browser.newPage();
      await page.setViewport({width: vw, height: vh});
      await page.goto(url);
      firsts.push(await firstpicture(page));
      if (i === 0) {
        await page.mouse.click(640, 480);
        await waitscreen(page, 'title');
        // A second for the title's start (and the sound set still being made).
        await new Promise((r) => setTimeout(r, settle));
        // The browser's own animation frames over the same time tell a slow
        // machine (fewer of them too) from slow pacing.
        const display = page.evaluate(() => new Promise((resolve) => {
          let n = 0;
          const t0 = performance.now();
          const count = () => {
            n++;
            if (performance.now() - t0 < 5000) requestAnimationFrame(count);
            else resolve(n * 1000 / (performance.now() - t0));
          };
          requestAnimationFrame(count);
        }));
        rate = await framerate(page, 5000);
        console.log(`display: ${(await display).toFixed(2)} animation frames a second`);
        // The same page showing a recorded game, counted the same way.
        await page.goto(url + 'index.html?watch=1');
        await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                                   {timeout: 30000});
        await new Promise((r) => setTimeout(r, settle));
        watching = await framerate(page, 5000);
      }
      // The repeat visit: a new page once the worker holds the site, its files
      // all from the worker's cache.
      await page.evaluate(() => navigator.serviceWorker.ready.then((r) => new Promise((resolve) => {
        const w = r.active;
        if (w.state === 'activated') resolve();
        else w.addEventListener('statechange', () => w.state === 'activated' && resolve());
      })));
      await page.close();
      const again = await chromium.browser.newPage();
      await again.setViewport({width: vw, height: vh});
      await again.goto(url);
      repeats.push(await firstpicture(again));
      if (!await again.evaluate(() => !!navigator.serviceWorker.controller)) {
        report('repeat visit', 'not from the cache', '', false, 'served by the worker');
      }
    } finally {
      await chromium.close();
    }
  }
  firsts.sort((a, b) => a - b);
  const median = firsts[1];
  report('first picture', median.toFixed(0), `ms after navigation, median of ${firsts.map(
      (t) => t.toFixed(0)).join(' ')}`, median <= 3000, '<= 3000');
  repeats.sort((a, b) => a - b);
  report('repeat visit', repeats[1].toFixed(0), `ms to the first picture from the cache, median of ${
      repeats.map((t) => t.toFixed(0)).join(' ')}`, repeats[1] <= 3000, '<= 3000');
  report('title', rate.toFixed(2), `game frames a second (${vw}x${vh}, after ${settle / 1000} s)`, Math.abs(rate - 60) <= 2, '60 +- 2');
  report('watching', watching.toFixed(2), 'game frames a second (a recorded game)',
         Math.abs(watching - 60) <= 2, '60 +- 2, as the title');
} finally {
  server.close();
  fs.rmSync(served, {recursive: true, force: true});
}
process.exit(missed ? 1 : 0);

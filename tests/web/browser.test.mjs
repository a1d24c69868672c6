// The web build in Debian's headless Chromium (SwiftShader's WebGL 2), driven
// by puppeteer-core: the first picture, the splash, the title after a click
// with the audio running, 60 game frames a second measured in the page, a game
// started, Escape pausing the page, the best score kept across a reload, and a
// console without errors.
//   node tests/web/browser.test.mjs build-web/site
import {test} from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2] || 'build-web/site');
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// A static server for the site on the loopback address.
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const state = (page) => page.evaluate(() => window.vexaloidState());
const waitscreen = (page, screen, timeout = 15000) =>
  page.waitForFunction((s) => window.vexaloidState && window.vexaloidState().screen === s,
                       {timeout, polling: 50}, screen);

test('the game in headless Chromium', {timeout: 300000}, async () => {
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--window-size=1280,960'],
  });
  const problems = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`request: ${r.url()}`));

    // The first picture within 3 s of navigation, the splash on it.
    const t0 = Date.now();
    await page.goto(url);
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                               {timeout: 10000, polling: 20});
    const first = Date.now() - t0;
    console.log(`first picture after ${first} ms`);
    assert.ok(first <= 3000, `first picture after ${first} ms`);
    let s = await state(page);
    assert.equal(s.screen, 'splash');
    assert.equal(s.audio, 'none');

    // The splash's click: the title, with the audio context running.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 5000, polling: 50});

    // 60 game frames a second on the title, measured in the page.
    const rate = await page.evaluate(async () => {
      const f0 = window.vexaloidState().frame, t = performance.now();
      await new Promise((r) => setTimeout(r, 3000));
      return (window.vexaloidState().frame - f0) * 1000 / (performance.now() - t);
    });
    console.log(`title: ${rate.toFixed(2)} frames a second`);
    assert.ok(Math.abs(rate - 60) <= 2, `${rate} frames a second`);

    // Escape pauses the page: no frames, the page says so, a click goes on.
    await page.keyboard.press('Escape');
    await page.waitForSelector('#paused:not([hidden])', {timeout: 2000});
    const held = (await state(page)).frame;
    await new Promise((r) => setTimeout(r, 500));
    assert.ok((await state(page)).frame - held <= 1, 'frames ran while paused');
    await page.mouse.click(640, 480);
    await page.waitForSelector('#paused', {hidden: true, timeout: 2000});
    await page.waitForFunction((f) => window.vexaloidState().frame > f + 10, {timeout: 3000},
                               held);
    s = await state(page);
    assert.equal(s.screen, 'title', 'the click that ends the pause starts no game');

    // A game: get-ready, then play.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'getready', 5000);
    await waitscreen(page, 'play', 10000);

    // Play until something is scored: sweep the ship and fire.
    const deadline = Date.now() + 90000;
    for (let i = 0; Date.now() < deadline; i++) {
      s = await state(page);
      if (s.score > 0 && s.screen === 'play') break;
      if (s.screen === 'title') await page.mouse.click(640, 480);
      const x = 400 + 480 * (0.5 + 0.5 * Math.sin(i / 7));
      await page.mouse.move(x, 800);
      await page.mouse.down();
      await page.mouse.up();
      await new Promise((r) => setTimeout(r, 60));
    }
    s = await state(page);
    assert.ok(s.score > 0, 'nothing was scored');
    // F1 ends the game: back on the title the record is stored.
    await page.keyboard.press('F1');
    await waitscreen(page, 'title', 5000);
    const best = (await state(page)).hscore;
    assert.ok(best >= s.score);
    await new Promise((r) => setTimeout(r, 500));

    await page.reload();
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 10000});
    assert.equal((await state(page)).hscore, best, 'the best score after a reload');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
});

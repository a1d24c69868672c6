// The web build in Debian's headless Chromium, driven by puppeteer-core: the
// splash on the first picture, the title after a click with the audio
// running, never more than 60 game frames a second, the picture's place and
// sampling at several page sizes and pixel ratios, Escape pausing the page,
// a game played until it scores and its replay offered and played back by
// the simulator, the best score kept across a reload, and a console without
// errors. Speeds are printed here and checked by
// tests/web/measure.mjs (scripts/web.sh --measure), on a quiet machine.
//   node tests/web/browser.test.mjs build-web/site
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {serve, launch, state, waitscreen, firstpicture, framerate} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';
// The simulator for node, built beside the site, checks the page's replay.
const sim = path.resolve(site, '..', 'vexaloid-sim.js');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// VEXALOID_SHOTS=FOLDER keeps pictures of the title and of play there.
const shot = (page, name) => page.screenshot({path: `${process.env.VEXALOID_SHOTS}/${name}.png`});

test('the game in headless Chromium', {timeout: 600000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.stack || e.message}`));
    page.on('requestfailed', (r) => problems.push(`request: ${r.url()}`));
    page.on('response', (r) => {
      if (r.status() >= 400) problems.push(`response ${r.status()}: ${r.url()}`);
    });

    // The splash on the first picture, no sound before a click.
    await page.goto(url);
    console.log(`first picture ${(await firstpicture(page)).toFixed(0)} ms after navigation`);
    let s = await state(page);
    assert.equal(s.screen, 'splash');
    assert.equal(s.audio, 'none');

    // The splash's click: the title, with the audio context running.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 5000, polling: 50});

    // A fixed step: never more than 60 game frames a second, whatever the
    // display's rate (a slow machine may give fewer).
    const rate = await framerate(page, 2000);
    console.log(`title: ${rate.toFixed(2)} game frames a second`);
    assert.ok(rate > 0 && rate <= 62, `${rate} frames a second`);
    if (process.env.VEXALOID_SHOTS) await shot(page, 'title');

    // The picture's place follows the page's size and pixel ratio: the largest
    // whole multiple of device pixels that fits, centred, sampled nearest; a
    // page smaller than the picture scales it down smoothly. [CSS width,
    // height, pixel ratio] and the canvas's CSS box [left, top, width, height].
    const places = [
      [1000, 700, 1, [180, 110, 640, 480], 'pixelated'],
      [800, 600, 2, [80, 60, 640, 480], 'pixelated'],
      [1366, 768, 1.25, [172, 0, 1024, 768], 'pixelated'],
      [500, 400, 1, [0, 12, 500, 375], 'auto'],
      [1280, 960, 1, [0, 0, 1280, 960], 'pixelated'],
    ];
    for (const [width, height, deviceScaleFactor, box, sampling] of places) {
      await page.setViewport({width, height, deviceScaleFactor});
      const where = `${width}x${height} at ${deviceScaleFactor}`;
      // The page lays the canvas out on its resize event: the box is read once
      // it is the one wanted, or after 5 s, when the assertion names the fault.
      await page.waitForFunction((want) => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height].every((v, i) => Math.round(v) === want[i]);
      }, {timeout: 5000, polling: 50}, box).catch(() => {});
      const got = await page.$eval('#canvas', (c) => {
        const r = c.getBoundingClientRect();
        return [[r.left, r.top, r.width, r.height], getComputedStyle(c).imageRendering,
                c.width, c.height];
      });
      assert.deepEqual(got[0].map((v) => Math.round(v)), box, `canvas box at ${where}`);
      assert.equal(got[1], sampling, `sampling at ${where}`);
      assert.deepEqual(got.slice(2), [640, 480], `canvas buffer at ${where}`);
    }

    // Escape pauses the page: no frames, the page says so, a click goes on
    // and starts no game.
    await page.keyboard.press('Escape');
    await page.waitForSelector('#paused:not([hidden])', {timeout: 5000});
    assert.match(await page.$eval('#paused', (e) => e.textContent), /Paused/);
    await page.waitForFunction(() => window.vexaloidState().audio === 'suspended',
                               {timeout: 5000, polling: 50});
    const held = (await state(page)).frame;
    await sleep(500);
    assert.ok((await state(page)).frame - held <= 1, 'frames ran while paused');
    await page.mouse.click(640, 480);
    await page.waitForSelector('#paused', {hidden: true, timeout: 5000});
    await page.waitForFunction((f) => window.vexaloidState().frame > f + 10, {timeout: 20000},
                               held);
    s = await state(page);
    assert.equal(s.screen, 'title', 'the click that ends the pause starts no game');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 5000, polling: 50});

    // A game: get-ready, then play.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'getready', 10000);
    await waitscreen(page, 'play');

    // Play until something is scored: sweep the ship and fire.
    const deadline = Date.now() + 240000;
    for (let i = 0; Date.now() < deadline; i++) {
      s = await state(page);
      if (s.score > 0 && s.screen === 'play') break;
      if (s.screen === 'title') await page.mouse.click(640, 480);
      await page.mouse.move(400 + 480 * (0.5 + 0.5 * Math.sin(i / 7)), 800);
      await page.mouse.down();
      await page.mouse.up();
      await sleep(60);
    }
    s = await state(page);
    assert.ok(s.score > 0, 'nothing was scored');
    assert.ok(s.wave >= 1);
    if (process.env.VEXALOID_SHOTS) await shot(page, 'play');

    // F1 ends the game: back on the title the record is stored.
    await page.keyboard.press('F1');
    await waitscreen(page, 'title', 20000);
    const best = (await state(page)).hscore;
    assert.ok(best >= s.score, `best ${best} after a game of ${s.score}`);

    // The game's replay is offered on the paused page, and the simulator plays
    // it back to the same end.
    await page.waitForFunction(() => !document.getElementById('replay').hidden,
                               {timeout: 5000});
    await page.keyboard.press('Escape');
    await page.waitForSelector('#replay', {visible: true, timeout: 5000});
    const [name, text] = await page.evaluate(async () => {
      const a = document.getElementById('replay');
      return [a.download, await (await fetch(a.href)).text()];
    });
    assert.match(name, new RegExp(`^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_${best}_best\\.vxr$`));
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-replay-'));
    try {
      fs.writeFileSync(path.join(dir, name), text);
      const out = execFileSync('node', [sim, '--replay', name],
                               {cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
      assert.match(out.trim(), new RegExp(`^replay ok: frames \\d+ score ${best} wave \\d+$`));
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
    await page.mouse.click(640, 480);
    await page.waitForSelector('#paused', {hidden: true, timeout: 5000});
    await sleep(500);

    await page.reload();
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 30000});
    assert.equal((await state(page)).hscore, best, 'the best score after a reload');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

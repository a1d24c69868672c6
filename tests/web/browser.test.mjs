// The web build in Debian's headless Chromium, driven by puppeteer-core: the
// splash on the first picture, the title after a click with the audio
// running, never more than 60 game frames a second, the picture's place and
// sampling at several page sizes and pixel ratios, Escape pausing the page,
// a game played until it scores and its replay offered and played back by
// the simulator, the best score kept across a reload, and a console without
// errors; then the page suspended every way it can be, on every screen, with
// and without a store of the best score under way. Speeds are printed here and
// checked by tests/web/measure.mjs (scripts/web.sh --measure), on a quiet
// machine.
//   node tests/web/browser.test.mjs build-web/site
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, state, waitscreen, firstpicture, framerate, simreplay, watchproblems,
        scoreabove} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// VEXALOID_SHOTS=FOLDER keeps pictures of the title and of play there.
const shot = (page, name) => page.screenshot({path: `${process.env.VEXALOID_SHOTS}/${name}.png`});

// What goes wrong in a page; here no hall serves it.
const watch = (page) => watchproblems(page, []);

// Waits until the game has presented `n` more pictures than `from`.
const advanced = (page, from, n, what) =>
  page.waitForFunction((f, k) => window.vexaloidState().frame >= f + k,
                       {timeout: 0, polling: 50}, from, n)
      .catch(() => assert.fail(`${what}: the game stopped at frame ${from}`));

// Waits until no copy of the user data folder into IndexedDB is under way.
const settled = (page) =>
  page.waitForFunction(() => !window.vexaloidState().storing, {timeout: 0, polling: 50});

test('the game in headless Chromium', {timeout: 600000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    const problems = watch(page);

    // The splash on the first picture, no sound before a click.
    await page.goto(url);
    console.log(`first picture ${(await firstpicture(page)).toFixed(0)} ms after navigation`);
    let s = await state(page);
    assert.equal(s.screen, 'splash');
    assert.equal(s.audio, 'none');

    // The splash's click: the title, with the audio context running and the
    // title music playing once the page has made it (a few seconds on a quiet
    // machine; the wait is long for a busy one).
    const clicked = Date.now();
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 0, polling: 50});
    await page.waitForFunction(() => window.vexaloidState().music, {timeout: 0, polling: 50});
    console.log(`title music ${Date.now() - clicked} ms after the first click`);
    assert.equal((await state(page)).screen, 'title');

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
    await page.waitForSelector('#paused:not([hidden])', {timeout: 0});
    assert.match(await page.$eval('#paused', (e) => e.textContent), /Paused/);
    await page.waitForFunction(() => window.vexaloidState().audio === 'suspended',
                               {timeout: 0, polling: 50});
    const held = (await state(page)).frame;
    await sleep(500);
    assert.ok((await state(page)).frame - held <= 1, 'frames ran while paused');
    await page.mouse.click(640, 480);
    await page.waitForSelector('#paused', {hidden: true, timeout: 0});
    await page.waitForFunction((f) => window.vexaloidState().frame > f + 10, {timeout: 0},
                               held);
    s = await state(page);
    assert.equal(s.screen, 'title', 'the click that ends the pause starts no game');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 0, polling: 50});

    // A game: get-ready, then play.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'getready');
    await waitscreen(page, 'play');

    // No help line covers the picture in play.
    const covered = await page.evaluate(() => {
      const [l, c] = ['lines', 'canvas'].map((id) => document.getElementById(id).getBoundingClientRect());
      return l.height > 0 && l.bottom > c.top && l.top < c.bottom && l.right > c.left && l.left < c.right;
    });
    assert.equal(covered, false, 'a help line over the picture in play');

    // Play until something is scored: sweep the ship and fire.
    s = await scoreabove(page, 0);
    assert.ok(s.wave >= 1);
    if (process.env.VEXALOID_SHOTS) await shot(page, 'play');

    // F1 ends the game: back on the title the record is stored.
    await page.keyboard.press('F1');
    await waitscreen(page, 'title');
    const best = (await state(page)).hscore;
    assert.ok(best >= s.score, `best ${best} after a game of ${s.score}`);
    // Without a hall the page offers none.
    assert.deepEqual(await page.$$eval('.halllink, #hallenter', (es) => es.map((e) => e.hidden)),
                     [true, true, true]);

    // The game's replay is offered on the paused page, and the simulator plays
    // it back to the same end.
    await page.waitForFunction(() => !document.getElementById('replay').hidden,
                               {timeout: 0});
    await page.keyboard.press('Escape');
    await page.waitForSelector('#replay', {visible: true, timeout: 0});
    const [name, text] = await page.evaluate(async () => {
      const a = document.getElementById('replay');
      return [a.download, await (await fetch(a.href)).text()];
    });
    assert.match(name, new RegExp(`^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_${best}_best\\.vxr$`));
    assert.match(simreplay(site, name, text),
                 new RegExp(`^replay ok: frames \\d+ score ${best} wave \\d+$`));
    await page.mouse.click(640, 480);
    await page.waitForSelector('#paused', {hidden: true, timeout: 0});
    await sleep(500);

    await page.reload();
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 0});
    assert.equal((await state(page)).hscore, best, 'the best score after a reload');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// Every way the page can be suspended: how it begins and how it ends, and
// whether the game's pictures stop meanwhile (Space's pause screen goes on
// presenting). Space pauses only during play and ends that pause; elsewhere
// its press waits for play, until the flush of the next suspension drops it.
const ways = [
  {
    name: 'Space',
    holds: false,
    after: {play: 'pause', pause: 'play'},
    async begin(page) {
      await page.keyboard.press('Space');
    },
    async end(page, other, screen) {
      if (screen === 'play' || screen === 'pause') await page.keyboard.press('Space');
    },
  },
  {
    name: 'Escape with the Pointer Lock released',
    holds: true,
    after: {},
    async begin(page) {
      await page.keyboard.press('Escape');
      // A browser ends Pointer Lock on Escape by itself, before the page hears of it.
      await page.evaluate(() => document.exitPointerLock());
      await page.waitForSelector('#paused:not([hidden])', {timeout: 0});
    },
    async end(page) {
      await page.mouse.click(640, 480);
      await page.waitForSelector('#paused', {hidden: true, timeout: 0});
    },
  },
  {
    name: 'a hidden page',
    holds: true,
    after: {},
    async begin(page, other) {
      await other.bringToFront();
      // A hidden page has no animation frames: the waits poll by the clock.
      await page.waitForFunction(() => document.hidden, {timeout: 0, polling: 50});
    },
    async end(page) {
      await page.bringToFront();
      await page.waitForFunction(() => !document.hidden, {timeout: 0, polling: 50});
      // A page that lost its Pointer Lock when hidden waits for a click.
      if (await page.$eval('#paused', (e) => !e.hidden)) await ways[1].end(page);
    },
  },
];

// Suspends the game one way and lets it go on: while suspended it presents
// nothing (unless the way is Space), then it plays on from the same screen
// with its score and best kept, and the page logs nothing wrong. Returns the
// game's state while it was suspended.
async function suspendonce(page, other, way, problems, label) {
  const before = await state(page);
  await way.begin(page, other, before.screen);
  const screen = way.after[before.screen] || before.screen;
  await page.waitForFunction((s) => window.vexaloidState().screen === s,
                             {timeout: 0, polling: 50}, screen)
      .catch(() => assert.fail(`${label}: not on ${screen} while suspended`));
  const during = await state(page);
  if (way.holds) {
    await sleep(400);
    assert.ok((await state(page)).frame - during.frame <= 1, `${label}: pictures while suspended`);
  } else {
    // The pause screen flushes the keys after its first picture: a player's
    // next press comes later than that.
    await advanced(page, (await state(page)).frame, 3, label);
  }
  await way.end(page, other, before.screen);
  await advanced(page, (await state(page)).frame, 10, label);
  const after = await state(page);
  assert.equal(after.screen, before.screen, `${label}: the screen it went on with`);
  assert.ok(after.score >= before.score, `${label}: score ${before.score} became ${after.score}`);
  assert.ok(after.hscore >= before.hscore, `${label}: best ${before.hscore} became ${after.hscore}`);
  assert.deepEqual(problems, [], label);
  return during;
}

test('a game with a new best not yet stored, paused by Escape and by a hidden page, plays on',
     {timeout: 300000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  try {
    const other = await chromium.browser.newPage();
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    const problems = watch(page);
    await page.goto(url);
    await firstpicture(page);
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.mouse.click(640, 480);
    await waitscreen(page, 'play');
    const s = await scoreabove(page, 0);
    assert.ok(s.hscore > 0, 'no new best');
    let best = 0;
    for (const way of ways.filter((w) => w.holds)) {
      best = (await suspendonce(page, other, way, problems, `${way.name} at score ${s.score}`))
                 .hscore;
    }
    // The suspensions stored the best: a reload finds at least the last one's.
    await settled(page);
    await page.reload();
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 0});
    const found = (await state(page)).hscore;
    assert.ok(found >= best, `the best ${best} stored while suspended, ${found} after a reload`);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// Holds the game's IndexedDB store with a transaction of the test's own, kept
// alive request after request, so every copy of the user data folder the page
// begins waits behind it: a store under way for as long as the test likes.
const holdstore = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/vexaloid');
  open.onerror = () => reject(String(open.error));
  open.onsuccess = () => {
    const db = open.result;
    const files = db.transaction(['FILE_DATA'], 'readwrite').objectStore('FILE_DATA');
    window.vexaloidHeld = true;
    const again = () => {
      if (window.vexaloidHeld) files.count().onsuccess = again;
      else db.close();
    };
    again();
    resolve();
  };
}));
const releasestore = (page) => page.evaluate(() => { window.vexaloidHeld = false; });

// The screens in the order a game meets them, each reached from the one before.
const screens = [
  ['title', async () => {}],
  ['getready', async (page) => {
    await page.mouse.click(640, 480);
    await waitscreen(page, 'getready');
  }],
  ['play', async (page, pending) => {
    await waitscreen(page, 'play');
    // A new best for the store to be under way with.
    if (pending) await scoreabove(page, 0);
  }],
  ['pause', async (page) => {
    await page.keyboard.press('Space');
    await waitscreen(page, 'pause');
    await advanced(page, (await state(page)).frame, 3, 'the pause');
  }],
  ['gameover', async (page) => {
    await page.keyboard.press('Space');
    await waitscreen(page, 'play');
    // The ship stays where it is until a bee or a spark finds it.
    await waitscreen(page, 'gameover', 14400);
  }],
];

test('the page suspended every way, on every screen, with and without a store under way',
     {timeout: 900000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  try {
    const other = await chromium.browser.newPage();
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    const problems = watch(page);
    await page.goto(url);
    await firstpicture(page);
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    // A first game that scores nothing and stores nothing new, then a second
    // one with the store held from the first one's end until the page reloads.
    const start = Date.now();
    for (const pending of [false, true]) {
      for (const [screen, reach] of screens) {
        await reach(page, pending);
        const s = await state(page);
        console.log(`${((Date.now() - start) / 1000).toFixed(1)} s: ${screen} at frame ${s.frame}`);
        for (const way of ways) {
          const label = `${way.name} on ${screen}, ${pending ? 'with' : 'without'} a store under way`;
          if (!pending) await settled(page);
          const now = await state(page);
          assert.equal(now.storing, pending, `${label}: the store`);
          if (pending && (screen === 'play' || screen === 'pause')) {
            assert.ok(now.hscore > 0, `${label}: no new best`);
          }
          await suspendonce(page, other, way, problems, label);
        }
        if (!pending && screen === 'gameover') await holdstore(page);
      }
      await waitscreen(page, 'title');
    }
    const best = (await state(page)).hscore;
    await releasestore(page);
    await settled(page);
    await page.reload();
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 0});
    assert.equal((await state(page)).hscore, best, 'the best score after a reload');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// The page's store of the best score and the replays, in Debian's headless
// Chromium: two tabs of one browser playing in turn never lower the stored
// best nor delete a replay the other kept (the store holds the last 50 games
// over all tabs and every best); and a reload at every screen, right after F1
// too, never loses the best score nor a best game's replay.
//   node tests/web/store.test.mjs build-web/site
// VEXALOID_RELOADS=N reloads N times at each screen (10 unless told).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, state, waitscreen, firstpicture, keepreplays, replays, watchproblems,
        scoreabove, frames, tofront} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';
const tries = Number(process.env.VEXALOID_RELOADS || 10);

// What the page's IndexedDB holds: the best score and the replays' names.
const stored = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/vexaloid');
  open.onerror = () => reject(String(open.error));
  open.onsuccess = () => {
    const db = open.result;
    const files = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
    const out = {best: 0, replays: []};
    files.get('/vexaloid/hiscore.dat').onsuccess = (e) => {
      const c = e.target.result && e.target.result.contents;
      if (c) out.best = c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
    };
    files.getAllKeys().onsuccess = (e) => {
      out.replays = e.target.result.filter((k) => k.startsWith('/vexaloid/replays/'))
                        .map((k) => k.slice('/vexaloid/replays/'.length)).sort();
    };
    files.transaction.oncomplete = () => {
      db.close();
      resolve(out);
    };
  };
}));

// Replays put in the store as a page of the site would have left them: the
// folder, then each file (text), in the layout the page reads.
const plant = (page, names) => page.evaluate((names) => new Promise((resolve, reject) => {
  const open = indexedDB.open('/vexaloid', 21);
  open.onupgradeneeded = () => {
    open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
  };
  open.onerror = () => reject(String(open.error));
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['FILE_DATA'], 'readwrite');
    const files = tx.objectStore('FILE_DATA');
    files.put({timestamp: new Date(), mode: 16895}, '/vexaloid/replays');
    for (const n of names) {
      files.put({timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode('x\n')},
                `/vexaloid/replays/${n}`);
    }
    tx.oncomplete = () => {
      db.close();
      resolve();
    };
  };
}), names);

// The page loaded, its first pictures shown and no store under way (one
// taking in what a page left behind).
async function loaded(page) {
  await firstpicture(page);
  await frames(page, 0, 2);
  await page.waitForFunction(() => !window.vexaloidState().storing, {polling: 50, timeout: 0});
}

async function toplay(page) {
  if ((await state(page)).screen === 'splash') {
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
  }
  await page.mouse.click(640, 480);
  await waitscreen(page, 'play');
}

// Ends the game in play with F1: the title, and the game's replay offered.
async function endbyf1(page) {
  const n = (await replays(page)).length;
  await page.keyboard.press('F1');
  await waitscreen(page, 'title');
  await page.waitForFunction((n) => window.vexaloidReplays.length > n, {polling: 50, timeout: 0},
                             n);
  return (await state(page)).hscore;
}

test('two tabs merge their best scores and replays into one store', {timeout: 900000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    // Old games already stored: 55 ordinary ones and one best.
    const old = Array.from({length: 55}, (_, i) => `2000-01-01_00-00-${String(i).padStart(2, '0')}_10.vxr`);
    old.push('2000-01-01_00-01-00_5_best.vxr');
    const a = await chromium.browser.newPage();
    await a.goto(url + 'hall.html');
    await plant(a, old);
    const b = await chromium.browser.newPage();
    for (const page of [a, b]) {
      // Only the tab in front is shown, and only a shown page draws.
      await page.bringToFront();
      await page.setViewport({width: 1280, height: 960});
      watchproblems(page, problems, []);
      await page.goto(url);
      await loaded(page);
      await keepreplays(page);
    }
    // B makes a best and stores it; A makes a higher one; then B, which still
    // knows only its own, ends a game with none and stores again.
    await tofront(b);
    await toplay(b);
    await scoreabove(b, 0);
    const low = await endbyf1(b);
    await tofront(a);
    await toplay(a);
    await scoreabove(a, low);
    const high = await endbyf1(a);
    await tofront(b);
    await toplay(b);
    await endbyf1(b);
    for (const page of [a, b]) {
      await page.waitForFunction(() => !window.vexaloidState().storing, {polling: 50, timeout: 0});
    }
    assert.ok(high > low, `A's best ${high}, B's ${low}`);
    assert.equal((await state(b)).hscore, low, 'B still shows its own best');

    // A new tab: the higher best, and the newest 50 games of both tabs and
    // the old ones, with every best.
    const c = await chromium.browser.newPage();
    await c.bringToFront();
    watchproblems(c, problems, []);
    await c.goto(url);
    await loaded(c);
    assert.equal((await state(c)).hscore, high, 'the best in a new tab');
    const played = [...(await replays(a)), ...(await replays(b))].map((r) => r.name);
    assert.equal(played.length, 3);
    assert.equal(played.filter((n) => n.includes('_best')).length, 2, played.join(' '));
    const all = [...old, ...played].sort();
    const want = all.filter((n, i) => i + 50 >= all.length || n.includes('_best'));
    const got = await stored(c);
    assert.deepEqual(got.replays, want);
    assert.equal(got.best, high);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// Where a reload comes: [the screen, whether the try begins from an empty
// store (so that the game on it makes a new best), how to get there from the
// splash, the try's number given]. After F1 the reload comes 0 to 30 frames
// after the key (the game ends, writes its replay and stores both meanwhile).
const moments = [
  ['play with a new best', true, async (page) => {
    await toplay(page);
    await scoreabove(page, 0);
  }],
  ['pause with a new best', true, async (page) => {
    await toplay(page);
    await scoreabove(page, 0);
    await page.keyboard.press('Space');
    await waitscreen(page, 'pause');
  }],
  ['right after F1 with a new best', true, async (page, i) => {
    await toplay(page);
    await scoreabove(page, 0);
    const f = (await state(page)).frame;
    await page.keyboard.press('F1');
    await frames(page, f, Math.round(i * 30 / tries));
  }],
  ['game over with a new best', true, async (page) => {
    await toplay(page);
    await scoreabove(page, 0);
    // The ship stays where it is until a bee or a spark finds it.
    await page.mouse.move(640, 300);
    await page.waitForFunction(() => window.vexaloidState().screen === 'gameover',
                               {polling: 50, timeout: 0});
  }],
  ['splash', false, async () => {}],
  ['title', false, async (page) => {
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
  }],
];

test('a reload at every screen keeps the best score and the best games', {timeout: 3600000},
     async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    watchproblems(page, problems, []);
    const cdp = await page.createCDPSession();
    const origin = new URL(url).origin;
    for (const [where, empty, reach] of moments) {
      for (let i = 0; i < tries; i++) {
        const label = `reload ${i + 1} on ${where}`;
        if (empty || i === 0) {
          await page.goto('about:blank');
          if (empty) {
            await cdp.send('Storage.clearDataForOrigin',
                           {origin, storageTypes: 'indexeddb,local_storage'});
          }
          await page.goto(url);
          await loaded(page);
        }
        await keepreplays(page);
        await reach(page, i);
        const before = await state(page);
        const bests = (await replays(page)).map((r) => r.name).filter((n) => n.includes('_best'));
        if (empty) assert.ok(before.hscore > 0, `${label}: no new best`);
        await page.reload();
        await loaded(page);
        const after = await state(page);
        assert.ok(after.hscore >= before.hscore,
                  `${label}: best ${before.hscore} before, ${after.hscore} after`);
        const got = await stored(page);
        assert.ok(got.best >= before.hscore, `${label}: ${got.best} stored`);
        for (const n of bests) assert.ok(got.replays.includes(n), `${label}: ${n} lost`);
        console.log(`${label}: best ${before.hscore} on frame ${before.frame}, ` +
                    `${after.hscore} after, ${bests.length} best replays kept`);
      }
    }
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

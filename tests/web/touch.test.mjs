// The web build on a phone-sized touch screen, in Debian's headless Chromium:
// the picture whole and as wide as fits on phones held upright, the page
// saying how to play by touch, nothing that scrolls, zooms, opens a menu or
// leaves the page under a finger; a tap ends the splash (with the sound) and
// a tap in the margin starts a game; then a game played by touch until it
// scores (a finger steering, a second one tapping to fire), a finger held for
// hyperspace and a two-finger tap for the pause, and that game's replay
// played back by the simulator to the same score.
//   node tests/web/touch.test.mjs build-web/site
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, state, waitscreen, firstpicture, keepreplays, replays, simreplay,
        watchproblems, frames} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// VEXALOID_SHOTS=FOLDER keeps pictures of the phone's page there.
const shot = (page, name) => process.env.VEXALOID_SHOTS &&
    page.screenshot({path: `${process.env.VEXALOID_SHOTS}/${name}.png`});

// Fingers on the page through the DevTools protocol: a touchStart or a
// touchMove lists every finger down, and the browser presses and moves each
// that changed; one finger of several lifts by a touchEnd that lists only it
// (a touchMove that leaves it out lifts nothing in Chromium), the last by an
// empty touchEnd.
class Fingers {
  constructor(client) {
    this.client = client;
    this.down = new Map();
  }
  async send(type) {
    const touchPoints = [...this.down].map(([id, [x, y]]) => ({id, x, y}));
    await this.client.send('Input.dispatchTouchEvent', {type, touchPoints});
  }
  async press(id, x, y) {
    this.down.set(id, [x, y]);
    await this.send('touchStart');
  }
  async move(id, x, y) {
    this.down.set(id, [x, y]);
    await this.send('touchMove');
  }
  async lift(id) {
    const [x, y] = this.down.get(id);
    this.down.delete(id);
    const touchPoints = this.down.size ? [{id, x, y}] : [];
    await this.client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints});
  }
  async tap(x, y, id = 0) {
    await this.press(id, x, y);
    await sleep(60);
    await this.lift(id);
  }
  // A drag of one finger in steps of about one frame.
  async drag(id, x0, y0, x1, y1, steps, between = async () => {}) {
    await this.press(id, x0, y0);
    for (let i = 1; i <= steps; i++) {
      await this.move(id, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      await between(i);
      await sleep(16);
    }
    await this.lift(id);
  }
}

// Plays by touch until something is scored: one finger sweeps the ship to and
// fro while a second one taps to fire, and a game lost on the way is started
// again by a tap.
async function touchscore(page, fingers, limit = 14400) {
  const start = (await state(page)).frame;
  for (let i = 0; ; i++) {
    const s = await state(page);
    if (s.score > 0 && s.screen === 'play') return s;
    if (s.frame > start + limit) break;
    if (s.screen === 'title') {
      await fingers.tap(195, 780);
      continue;
    }
    const x = 195 + 60 * Math.sin(i / 4);
    await fingers.press(0, x, 700);
    await sleep(16);
    await fingers.move(0, x + 40 * Math.cos(i / 4), 700);
    await fingers.tap(300, 600, 1);
    await fingers.lift(0);
    await sleep(30);
  }
  throw new Error(`nothing was scored by touch in ${limit} frames`);
}

// F1 ends the game in play: its recording, with the score the page shows on
// the title after it.
async function endbyf1(page) {
  const ended = (await replays(page)).length;
  await page.keyboard.press('F1');
  await waitscreen(page, 'title');
  const {score} = await state(page);
  await page.waitForFunction((n) => window.vexaloidReplays.length > n, {polling: 50, timeout: 0},
                             ended);
  return {...(await replays(page))[ended], score};
}

// A two-finger tap pauses a game in play. The game may be between lives when
// the tap lands, and a loaded machine may stretch the tap past the half second
// that makes it a hold, so it is tried again (a few times at most) in play.
async function pauseby2(page, fingers) {
  for (let tries = 0; tries < 4; tries++) {
    if ((await state(page)).screen === 'title') await fingers.tap(195, 780);
    await waitscreen(page, 'play');
    await fingers.press(0, 100, 700);
    await fingers.press(1, 300, 700);
    await sleep(60);
    await fingers.lift(1);
    await fingers.lift(0);
    const paused = await waitscreen(page, 'pause', 120).then(() => true, () => false);
    if (paused) return;
  }
  throw new Error('four two-finger taps in play never paused the game');
}

test('the page on a phone, by touch', {timeout: 600000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    watchproblems(page, problems);
    const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
    await page.setViewport(phone);
    await page.goto(url);
    await firstpicture(page);
    await keepreplays(page);
    const fingers = new Fingers(await page.createCDPSession());

    // The page says how to play by touch, until the first touch.
    const help = await page.$eval('#touchhelp', (e) => [e.hidden, e.textContent]);
    assert.equal(help[0], false, 'the touch help shows');
    assert.match(help[1], /Drag a finger anywhere to steer/);
    assert.equal(await page.$eval('#help', (e) => e.hidden), true, 'no mouse help on a phone');
    await shot(page, 'phone-splash');

    // Upright and sideways, the help sits off the picture: below it, or in
    // the margin beside it.
    for (const [width, height] of [[844, 390], [390, 844]]) {
      await page.setViewport({...phone, width, height});
      // The page lays the picture out on its resize event: centred on the new size.
      await page.waitForFunction((w, h) => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return Math.abs(r.left + r.right - w) < 2 && Math.abs(r.top + r.bottom - h) < 2;
      }, {timeout: 0, polling: 50}, width, height);
      const [c, h] = await page.evaluate(() => ['canvas', 'touchhelp'].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];
      }));
      const apart = h[2] <= c[0] + 0.5 || h[0] >= c[2] - 0.5 || h[1] >= c[3] - 0.5 ||
                    h[3] <= c[1] + 0.5;
      assert.ok(apart, `${width}x${height}: the help ${h} over the picture ${c}`);
      await shot(page, `phone-splash-${width}x${height}`);
    }

    // A tap ends the splash, with the sound running; the help goes once touched.
    await fingers.tap(195, 420);
    await waitscreen(page, 'title');
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 0, polling: 50});
    assert.equal(await page.$eval('#touchhelp', (e) => e.hidden), true);

    // Whole and as large as fits: upright, where a whole multiple would fill
    // under 80% of the width, the width. [CSS width, height, pixel ratio],
    // the canvas's CSS width, its sampling.
    const places = [
      [390, 844, 3, 390, 'auto'],
      [412, 915, 2.625, 412, 'auto'],
      [360, 640, 2, 320, 'pixelated'],
      [844, 390, 3, 426.67, 'pixelated'],
    ];
    for (const [width, height, deviceScaleFactor, cssw, sampling] of places) {
      await page.setViewport({...phone, width, height, deviceScaleFactor});
      const where = `${width}x${height} at ${deviceScaleFactor}`;
      await page.waitForFunction((w) => Math.abs(
          document.getElementById('canvas').getBoundingClientRect().width - w) < 0.5,
                                 {timeout: 5000, polling: 50}, cssw).catch(() => {});
      const [box, got] = await page.$eval('#canvas', (c) => {
        const r = c.getBoundingClientRect();
        return [[r.left, r.top, r.width, r.height], getComputedStyle(c).imageRendering];
      });
      assert.ok(Math.abs(box[2] - cssw) < 0.5, `canvas width ${box[2]} at ${where}`);
      assert.ok(Math.abs(box[3] - cssw * 0.75) < 1, `canvas height ${box[3]} at ${where}`);
      assert.ok(box[0] >= -0.5 && box[1] >= -0.5 && box[0] + box[2] <= width + 0.5 &&
                box[1] + box[3] <= height + 0.5, `the picture whole at ${where}: ${box}`);
      assert.equal(got, sampling, `sampling at ${where}`);
    }
    await page.setViewport(phone);

    // Nothing of the page moves under a finger: no scrolling, no zoom, no
    // menu, no going back.
    const before = await page.evaluate(() => [location.href, history.length]);
    await fingers.drag(0, 4, 700, 380, 690, 10);    // a swipe from the left margin
    await fingers.drag(0, 200, 120, 200, 800, 10);  // down the top margin
    const after = await page.evaluate(() => {
      const menu = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
      const c = document.getElementById('canvas');
      return [location.href, history.length, window.scrollX, window.scrollY,
              window.visualViewport.scale, !c.dispatchEvent(menu),
              getComputedStyle(document.body).touchAction,
              getComputedStyle(document.documentElement).overscrollBehaviorX];
    });
    assert.deepEqual(after, [...before, 0, 0, 1, true, 'none', 'none']);
    assert.equal((await state(page)).screen, 'title', 'drags are no taps');
    await shot(page, 'phone-title');

    // A tap in the margin below the picture starts a game.
    await fingers.tap(195, 780);
    await waitscreen(page, 'getready');
    await waitscreen(page, 'play');

    // Played by touch until it scores. F1 ends the game; its recording is an
    // ordinary replay, played back by the simulator to the score the page
    // reached.
    assert.ok((await touchscore(page, fingers)).score > 0);
    let game = await endbyf1(page);
    assert.match(simreplay(site, game.name, game.text),
                 new RegExp(`^replay ok: frames \\d+ score ${game.score} wave \\d+$`));

    // A second finger's tap fires while the first steers: the first goes
    // down and drags the ship, the second taps twice, the first drags on and
    // lifts. Each tap is a press of the left button between the first
    // finger's moves, as the game's recording shows.
    await fingers.tap(195, 780);
    await waitscreen(page, 'play');
    await fingers.press(0, 100, 700);
    const steer = async (k) => {
      for (let j = 1; j <= 4; j++) {
        const f = (await state(page)).frame;
        await fingers.move(0, 100 + 12 * (4 * k + j), 700);
        await frames(page, f, 1);
      }
    };
    await steer(0);
    for (let k = 1; k <= 2; k++) {
      const f = (await state(page)).frame;
      await fingers.tap(300, 600, 1);
      await frames(page, f, 2);
      await steer(k);
    }
    await fingers.lift(0);
    game = await endbyf1(page);
    const lines = game.text.split('\n').map((l) => l.split(' '));
    const moves = lines.filter((l) => l[1] === 'move').map((l) => Number(l[0]));
    const presses = lines.filter((l) => l[1] === 'press' && l[2] === 'left').map((l) => Number(l[0]));
    const steering = presses.filter((f) => moves.some((m) => m < f) && moves.some((m) => m > f));
    assert.equal(steering.length, 2, `presses ${presses} among moves ${moves}`);
    assert.doesNotMatch(game.text, /^\d+ press right$/m, 'a tap of the second finger held');

    // In a fresh game (all its lives ahead, so it cannot end on the way): a
    // finger held still is the right button, a two-finger tap pauses and a
    // tap plays on; the recording holds both.
    await fingers.tap(195, 780);
    await waitscreen(page, 'play');
    await fingers.press(0, 100, 700);
    await sleep(700);
    await fingers.lift(0);
    await pauseby2(page, fingers);
    await shot(page, 'phone-pause');
    await fingers.tap(195, 780);
    await waitscreen(page, 'play');
    game = await endbyf1(page);
    assert.match(game.text, /^\d+ press right$/m, 'the held finger is in the recording');
    assert.match(game.text, /^\d+ press space$/m, 'the two-finger tap is in the recording');
    assert.match(simreplay(site, game.name, game.text),
                 new RegExp(`^replay ok: frames \\d+ score ${game.score} wave \\d+$`));

    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

// The web build played with a gamepad, in Debian's headless Chromium: a pad
// put in the page's Gamepad API (the browser has no real one) ends the splash
// and starts a game with Start, steers with the stick and fires with A until
// a score, pauses with Start, steps the volumes with the shoulders, and ends
// the game with Back; the game's replay is played back by the simulator to
// the same score.
//   node tests/web/gamepad.test.mjs build-web/site
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, state, waitscreen, firstpicture, keepreplays, replays, simreplay,
        watchproblems, frames} from './harness.mjs';

const site = process.argv[2] || 'build-web/site';

// The standard mapping's buttons the game reads.
const A = 0, LB = 4, RB = 5, BACK = 8, START = 9;

// One pad in the standard mapping, connected before the page loads; the test
// moves its stick and presses its buttons through window.vexaloidPad.
function plugpad() {
  const pad = {
    id: 'test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
    axes: [0, 0, 0, 0],
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
  };
  window.vexaloidPad = pad;
  navigator.getGamepads = () => [pad, null, null, null];
}

// The browser's rule for sound, which headless Chromium does not keep: an
// audio context made without a user's gesture stays suspended, and resumes
// only within one (a click, a tap, a key; never a gamepad's press).
function autoplayrule() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      if (!navigator.userActivation.isActive) super.suspend();
    }
    resume() {
      return navigator.userActivation.isActive ? super.resume() : new Promise(() => {});
    }
  };
}

const stick = (page, x, y) => page.evaluate((x, y) => {
  window.vexaloidPad.axes[0] = x;
  window.vexaloidPad.axes[1] = y;
}, x, y);

const hold = (page, b, down) => page.evaluate((b, down) => {
  Object.assign(window.vexaloidPad.buttons[b], {pressed: down, touched: down, value: down ? 1 : 0});
}, b, down);

// Two game frames pass (the page reads its pads once a frame, at whatever
// pace a busy machine leaves it).
const twoframes = async (page) => frames(page, (await state(page)).frame, 2);

// A press that a game frame reads, and a release that one reads too.
async function press(page, b) {
  await hold(page, b, true);
  await twoframes(page);
  await hold(page, b, false);
  await twoframes(page);
}

// A press and release while the page is paused, when it draws no frames:
// each is seen by the page's next animation frame.
async function pressedpaused(page, b) {
  const animationframe = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(
      () => requestAnimationFrame(r))));
  await hold(page, b, true);
  await animationframe();
  await hold(page, b, false);
  await animationframe();
}

// Plays with the pad until something is scored: the stick sweeps the ship,
// A fires, Start begins a game lost on the way again.
async function padscore(page, limit = 14400) {
  const start = (await state(page)).frame;
  for (let i = 0; ; i++) {
    const s = await state(page);
    if (s.score > 0 && s.screen === 'play') return s;
    if (s.frame > start + limit) break;
    if (s.screen === 'title') await press(page, START);
    await stick(page, Math.sin(i / 5), 0);
    await press(page, A);
  }
  throw new Error(`nothing was scored with the pad in ${limit} frames`);
}

test('the page played with a gamepad', {timeout: 600000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    watchproblems(page, problems);
    await page.evaluateOnNewDocument(plugpad);
    await page.evaluateOnNewDocument(autoplayrule);
    await page.goto(url);

    // A player with only a pad: A ends the splash. A pad is no gesture that
    // lets a page start its sound, and neither may the test's look into the
    // page be (puppeteer's evaluations count as one), until the page has said
    // once what to do; then a click (in the margin, on no game) starts it.
    const cdp = await page.createCDPSession();
    const look = async (expression) => (await cdp.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true, userGesture: false})).result.value;
    const until = async (expression) => {
      while (!(await look(expression))) {
        await look('new Promise((r) => requestAnimationFrame(() => r(true)))');
      }
    };
    const button = (b, down) => look(`Object.assign(window.vexaloidPad.buttons[${b}],
        {pressed: ${down}, touched: ${down}, value: ${down ? 1 : 0}}) && true`);
    await until('window.vexaloidState && window.vexaloidState().frame >= 1');
    assert.match(await look('document.getElementById("help").textContent'), /A gamepad plays too/,
                 'the page says how a pad plays');
    await button(A, true);
    await until('window.vexaloidState().screen === "title"');
    await button(A, false);
    await until('!document.getElementById("soundnote").hidden && ' +
                'window.vexaloidState().audio === "suspended"');
    assert.deepEqual(await look(`[window.vexaloidState().audio, navigator.userActivation.hasBeenActive,
                                   document.getElementById('soundnote').textContent.replace(/\\s+/g, ' ').trim()]`),
                     ['suspended', false, 'Click or tap once for sound: the browser starts it ' +
                      'only for a click, a tap or a key, never for a gamepad.']);
    await keepreplays(page);
    await page.mouse.click(4, 4);
    await page.waitForFunction(() => window.vexaloidState().audio === 'running',
                               {timeout: 0, polling: 50});
    await page.waitForSelector('#soundnote', {hidden: true, timeout: 0});
    assert.equal((await state(page)).screen, 'title', 'the click for sound started a game');

    // The page's own pause (Escape) ends by A or by Start, let go, and that
    // press does nothing more; the pointer shows while it lasts.
    for (const button of [A, START]) {
      await page.keyboard.press('Escape');
      await page.waitForSelector('#paused', {visible: true, timeout: 0});
      assert.equal(await page.$eval('#canvas', (c) => c.style.cursor), 'auto');
      assert.match(await page.$eval('#paused', (e) => e.textContent), /press A or Start/);
      await pressedpaused(page, button);
      await page.waitForSelector('#paused', {hidden: true, timeout: 0});
      await frames(page, (await state(page)).frame, 10);
      assert.equal((await state(page)).screen, 'title', `the ${button} that ended the pause`);
      assert.equal(await page.$eval('#canvas', (c) => c.style.cursor), 'none');
    }

    // On the title Start starts a game.
    await press(page, START);
    await waitscreen(page, 'getready');
    await waitscreen(page, 'play');

    // A full deflection crosses the ship's box; the pointer follows the stick.
    const s = await padscore(page);
    assert.ok(s.score > 0);
    await stick(page, 0, 0);

    // Start pauses; the shoulders step the volumes there; Start plays on.
    await press(page, START);
    await waitscreen(page, 'pause');
    await press(page, LB);
    await press(page, RB);
    await press(page, START);
    await waitscreen(page, 'play');

    // Back ends the game: its recording replays to the score it reached.
    const ended = (await replays(page)).length;
    await press(page, BACK);
    await waitscreen(page, 'title');
    const score = (await state(page)).score;
    await page.waitForFunction((n) => window.vexaloidReplays.length > n, {timeout: 0, polling: 50},
                               ended);
    const game = (await replays(page))[ended];
    for (const key of ['space', 'f2', 'f3', 'f1']) {
      assert.match(game.text, new RegExp(`^\\d+ press ${key}$`, 'm'), `${key} in the recording`);
    }
    assert.match(simreplay(site, game.name, game.text),
                 new RegExp(`^replay ok: frames \\d+ score ${score} wave \\d+$`));
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    server.close();
  }
});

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
        watchproblems} from './harness.mjs';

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

const stick = (page, x, y) => page.evaluate((x, y) => {
  window.vexaloidPad.axes[0] = x;
  window.vexaloidPad.axes[1] = y;
}, x, y);

const hold = (page, b, down) => page.evaluate((b, down) => {
  Object.assign(window.vexaloidPad.buttons[b], {pressed: down, touched: down, value: down ? 1 : 0});
}, b, down);

// Two game frames pass (the page reads its pads once a frame, at whatever
// pace a busy machine leaves it).
const frames = async (page) => {
  const f = (await state(page)).frame;
  await page.waitForFunction((f) => window.vexaloidState().frame >= f + 2, {polling: 10}, f);
};

// A press that a game frame reads, and a release that one reads too.
async function press(page, b) {
  await hold(page, b, true);
  await frames(page);
  await hold(page, b, false);
  await frames(page);
}

// Plays with the pad until something is scored: the stick sweeps the ship,
// A fires, Start begins a game lost on the way again.
async function padscore(page, ms = 240000) {
  const deadline = Date.now() + ms;
  for (let i = 0; Date.now() < deadline; i++) {
    const s = await state(page);
    if (s.score > 0 && s.screen === 'play') return s;
    if (s.screen === 'title') await press(page, START);
    await stick(page, Math.sin(i / 5), 0);
    await press(page, A);
  }
  throw new Error('nothing was scored with the pad');
}

test('the page played with a gamepad', {timeout: 600000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    watchproblems(page, problems);
    await page.evaluateOnNewDocument(plugpad);
    await page.goto(url);
    await firstpicture(page);
    await keepreplays(page);

    // Start ends the splash, and on the title starts a game.
    await press(page, START);
    await waitscreen(page, 'title', 10000);
    await press(page, START);
    await waitscreen(page, 'getready', 10000);
    await waitscreen(page, 'play');

    // A full deflection crosses the ship's box; the pointer follows the stick.
    const s = await padscore(page);
    assert.ok(s.score > 0);
    await stick(page, 0, 0);

    // Start pauses; the shoulders step the volumes there; Start plays on.
    await press(page, START);
    await waitscreen(page, 'pause', 5000);
    await press(page, LB);
    await press(page, RB);
    await press(page, START);
    await waitscreen(page, 'play', 5000);

    // Back ends the game: its recording replays to the score it reached.
    const ended = (await replays(page)).length;
    await press(page, BACK);
    await waitscreen(page, 'title', 20000);
    const score = (await state(page)).score;
    await page.waitForFunction((n) => window.vexaloidReplays.length > n, {timeout: 10000}, ended);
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

// The hall of fame in the browser. Watching: a recorded game fetched from
// /api/games/ID.vxr and played in the page to its recorded end, storing
// nothing; an altered one said in the band to leave its recording where it
// does; and each way a recording cannot be had told in one line. The whole
// hall, against a real vexaloid-hall on the loopback address with a fresh
// database and the built site: a game played in the page until it scores and
// entered from the page's offer, found on hall.html with the same score,
// watched to its end with that score; a desktop recording entered through the
// form, and altered or repeated copies refused in words; a game on a hall
// seed, asked for at the click that starts it, marked so and timed; a seed
// not given within 2 s, the game played from its own start, untimed, said
// once; every entry sent gzipped; a console without errors.
//   node tests/web/hall.test.mjs build-web/site build/vexaloid-hall
// VEXALOID_SHOTS=FOLDER keeps pictures of the pages at a desktop's and a
// phone's size.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve, launch, state, waitscreen, framerate, watchproblems, scoreabove} from
    './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || 'build-web/site');
// The hall's program; without one only the watching is tried.
const hallbin = process.argv[3] || process.env.VEXALOID_HALL || '';
const desktop = path.join(here, '..', 'replays', 'real_game_450.vxr');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.VEXALOID_SHOTS;
const shot = (page, name) => shots && page.screenshot({path: `${shots}/${name}.png`, fullPage: true});
const phone = {width: 390, height: 780, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
const wide = {width: 1280, height: 960, deviceScaleFactor: 1};

// Waits until the page's watched recording has ended, asking once a second
// (a long wait inside the page would outlast the browser protocol's timeout
// on a slow machine); its end line, or a failure after `ms`.
async function watchend(page, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const end = await page.$eval('#watchend', (e) => e.textContent);
    if (end !== '') return end;
    if (Date.now() > deadline) throw new Error(`the recording did not end within ${ms} ms`);
    await sleep(1000);
  }
}

// A port nobody listens on now (the hall takes it a moment later).
function freeport() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The hall on a fresh database, with more options, once it answers (at most 20 s).
async function starthall(dir, options = []) {
  const port = await freeport();
  const url = `http://127.0.0.1:${port}/`;
  const log = [];
  const proc = spawn(path.resolve(hallbin), ['--listen', `127.0.0.1:${port}`, '--db',
                               `sqlite:${path.join(dir, 'hall.db')}`, '--site', site, ...options],
                     {stdio: ['ignore', 'pipe', 'pipe']});
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  let exited = null;
  proc.on('exit', (code) => { exited = code; });
  for (let i = 0; i < 200; i++) {
    if (exited !== null) throw new Error(`vexaloid-hall ended (${exited}): ${log.join('')}`);
    try {
      // The hall serves the site's files under /play/.
      if ((await fetch(url + 'api/games?limit=1')).ok) return {proc, url, site: url + 'play/', log};
    } catch (e) {
      // not listening yet
    }
    await sleep(100);
  }
  proc.kill('SIGTERM');
  throw new Error(`vexaloid-hall did not answer: ${log.join('')}`);
}

// Plays in the page until something is scored, then F1: the game's score, as
// its recording's name gives it.
async function playscore(page) {
  const s = await scoreabove(page, 0);
  assert.ok(s.score > 0, 'nothing was scored');
  const before = await page.$eval('#replay', (a) => a.download);
  await page.keyboard.press('F1');
  await waitscreen(page, 'title');
  await page.waitForFunction((b) => document.getElementById('replay').download !== b,
                             {timeout: 0}, before);
  const download = await page.$eval('#replay', (a) => a.download);
  const score = Number(/_(\d+)(_best)?\.vxr$/.exec(download)[1]);
  assert.ok(score >= s.score, `a game of ${score} after ${s.score} was seen`);
  return score;
}

// Fills the page's offer with the mouse, as a player would (the game lets go
// of the pointer when it offers), and sends it: the answer.
async function enteroffer(page, name) {
  await page.waitForSelector('#hallenter', {visible: true, timeout: 0});
  await page.click('#hallname', {clickCount: 3});
  await page.keyboard.type(name);
  await page.click('#hallsend');
  await page.waitForFunction(() => /Entered|Refused|hall/.test(
      document.getElementById('hallanswer').textContent) &&
      !/Sending/.test(document.getElementById('hallanswer').textContent), {timeout: 0});
  assert.equal((await state(page)).screen, 'title', 'a click on the offer started a game');
  return page.$eval('#hallanswer', (e) => e.textContent);
}

// The table's rows on hall.html as [rank, name, score, wave, watch href].
const rows = (page) => page.$$eval('#rows tr', (trs) => trs.map((tr) => [
  Number(tr.querySelector('.rank').textContent), tr.querySelector('.name').firstChild.textContent,
  Number(tr.querySelector('.score').textContent), Number(tr.querySelector('.wave').textContent),
  tr.querySelector('.links a').getAttribute('href')]));

// The page's own answer to a recording it cannot show: [id, what the
// static server has at /api/games/ID.vxr, the line the page shows].
const unshowable = [
  ['999', null, 'There is no game 999 in the hall of fame. The game cannot be shown.'],
  ['x<b>1', null, 'There is no game "x<b>1" in the hall of fame.'],
  ['2', 'not a replay\n', 'This recording cannot be shown: the replay is not one this game ' +
                           'reads (line 1: '],
];

test('watching a recorded game, served without a hall', {timeout: 900000}, async () => {
  // The site with two entries' files where the hall would serve them.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-watch-'));
  fs.cpSync(site, dir, {recursive: true});
  fs.mkdirSync(path.join(dir, 'api', 'games'), {recursive: true});
  fs.copyFileSync(desktop, path.join(dir, 'api', 'games', '1.vxr'));
  fs.writeFileSync(path.join(dir, 'api', 'games', '1'), JSON.stringify(
      {id: 1, name: 'Zoë <i>', score: 450, wave: 1, frames: 1708, rank: 1, version: '1.0',
       date: '2026-12-13T01:48:42Z', seed: ''}));
  for (const [id, body] of unshowable) {
    if (body !== null) fs.writeFileSync(path.join(dir, 'api', 'games', `${id}.vxr`), body);
  }
  // An entry whose second check line was altered: the game leaves it there.
  fs.writeFileSync(path.join(dir, 'api', 'games', '3.vxr'), fs.readFileSync(desktop, 'utf8')
      .replace(/^120 check \S+/m, '120 check 0000000000000000'));
  const [server, url] = await serve(dir);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport(wide);
    // The game page asks once whether a hall serves it: here none does.
    watchproblems(page, problems);
    await page.goto(url + 'index.html?watch=1');
    await page.waitForFunction(() => document.getElementById('watchwho').textContent.includes('·'),
                               {timeout: 0});
    assert.equal(await page.$eval('#watchwho', (e) => e.textContent), 'Zoë <i> · score 450 · wave 1');
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 0});
    // The picture, placed once the game has started, sits below the band.
    const [band, top] = await page.evaluate(() => [
      document.getElementById('watchbar').getBoundingClientRect().bottom,
      document.getElementById('canvas').getBoundingClientRect().top]);
    assert.ok(top >= band, `the picture (${top}) under the band (${band})`);
    // The viewer's clicks and Space neither fire nor pause the recorded game:
    // Space holds the picture, a second Space goes on.
    await page.mouse.click(640, 480);
    await page.keyboard.press('Space');
    await sleep(300);
    const held = (await state(page)).frame;
    await sleep(700);
    assert.equal((await state(page)).frame, held, 'Space did not hold the recording');
    await page.keyboard.press('Space');
    await page.waitForFunction((f) => window.vexaloidState().frame > f, {timeout: 0}, held);
    console.log(`watching: ${(await framerate(page, 2000)).toFixed(2)} game frames a second`);
    if (shots) await shot(page, 'watch');
    assert.equal(await watchend(page, 600000), 'replay: score 450 wave 1');
    const s = await state(page);
    assert.deepEqual([s.frame >= 1708, s.score, s.wave], [true, 450, 1]);
    if (shots) await shot(page, 'watch-end');

    // Watching stored no best score: the game in the same browser has none.
    await page.goto(url + 'index.html');
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                               {timeout: 0});
    assert.equal((await state(page)).hscore, 0, 'watching stored a best score');
    await page.close();
    assert.deepEqual(problems, []);

    // On a phone the page says nothing of playing by touch while it shows a
    // recorded game.
    const small = await chromium.browser.newPage();
    await small.setViewport(phone);
    await small.goto(url + 'index.html?watch=1');
    await small.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                                {timeout: 0});
    assert.deepEqual(await small.$$eval('#touchhelp, #help, #watchhelp', (es) => es.map((e) => e.hidden)),
                     [true, true, false]);
    if (shots) await shot(small, 'watch-phone');
    await small.close();

    for (const [id, , line] of unshowable) {
      const lost = await chromium.browser.newPage();
      await lost.goto(url + 'index.html?watch=' + encodeURIComponent(id));
      await lost.waitForSelector('#failed', {visible: true, timeout: 0});
      const [text, visibility] = await lost.evaluate(() => [
        document.getElementById('failed').textContent, Module.canvas.style.visibility]);
      assert.ok(text.startsWith(line), `game ${id}: ${text}`);
      assert.equal(visibility, 'hidden', `game ${id}: the picture shows`);
      await lost.close();
    }

    // The band says where the game no longer follows its recording, in the
    // desktop's line, and the game is shown on.
    const altered = await chromium.browser.newPage();
    await altered.goto(url + 'index.html?watch=3');
    await altered.waitForFunction(() => document.getElementById('watchlost').textContent !== '',
                                  {timeout: 0});
    assert.equal(await altered.$eval('#watchlost', (e) => e.textContent),
                 'the game no longer follows the recording from frame 120 ' +
                 '(state 9a02f963f4997e79, recorded 0000000000000000)');
    const at = (await state(altered)).frame;
    await altered.waitForFunction((f) => window.vexaloidState().frame > f + 30, {timeout: 0}, at);
    await altered.close();
  } finally {
    await chromium.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// A name as typed, and the field's text after: 16 characters at most,
// counted as the hall counts them (code points, not UTF-16 units), a letter
// and its separate accent composed into one.
const names = [
  ['𝒜'.repeat(17), '𝒜'.repeat(16)],
  ['Zoe\u0301', 'Zoé'],
  ['e\u0301'.repeat(17), 'é'.repeat(16)],
  ['Ωmega 7 is sixteen+', 'Ωmega 7 is sixte'],
];

test('the name fields count characters and compose them', {timeout: 300000}, async () => {
  const [server, url] = await serve(site);
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    await page.goto(url + 'hall.html');
    for (const [typed, want] of names) {
      await page.$eval('#name', (e) => { e.value = ''; });
      await page.type('#name', typed);
      assert.equal(await page.$eval('#name', (e) => e.value), want, `typed ${typed}`);
    }
    // The game page's offer, filled in as a paste would.
    await page.goto(url + 'index.html');
    for (const [typed, want] of names) {
      const got = await page.$eval('#hallname', (e, t) => {
        e.value = t;
        e.dispatchEvent(new InputEvent('input', {bubbles: true}));
        return e.value;
      }, typed);
      assert.equal(got, want, `pasted ${typed}`);
    }
  } finally {
    await chromium.close();
    server.close();
  }
});

test('the hall of fame in headless Chromium', {timeout: 900000,
  skip: !hallbin && 'no vexaloid-hall given'}, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-hallweb-'));
  // A game on a hall seed is timed when it is entered in its own time after
  // the click that started it; this page is played by a headless browser on
  // a busy machine, maybe slower than 60 frames a second, and entered by a
  // test: 300 s more than the game's length is its time here.
  const hall = await starthall(dir, ['--timed-allowance', '300']);
  const chromium = await launch();
  const problems = [];
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport(wide);
    // Each refusal the form is shown below answers 4xx: those are expected.
    watchproblems(page, problems, [/\/api\/games\?name=/]);
    // Every entry the page sends goes gzipped (Chromium has CompressionStream).
    const encodings = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && /\/api\/games\?name=/.test(r.url())) {
        encodings.push(r.headers()['content-encoding'] || 'none');
      }
    });

    // The game page served by the hall shows its links.
    await page.goto(hall.site + 'index.html');
    await page.waitForSelector('#help .halllink', {visible: true, timeout: 0});
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                               {timeout: 0});

    // A game played until it scores, ended by F1.
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    assert.ok(await page.$eval('#hallenter', (e) => e.hidden), 'offered before any game');
    await page.mouse.click(640, 480);
    await waitscreen(page, 'play');
    const score = await playscore(page);

    // The offer: nothing was sent before the click (the table is empty).
    await page.waitForSelector('#hallenter', {visible: true, timeout: 0});
    let table = await (await fetch(hall.url + 'api/games')).json();
    assert.equal(table.total, 0, 'a game was entered without the click');
    // A name with letters of two scripts and inner spaces, typed as a player would.
    const name = 'Zoë  Ωmega-7';
    if (shots) await shot(page, 'offer');
    const answer = await enteroffer(page, name);
    assert.match(answer, new RegExp(`^Entered at rank 1 with a score of ${score} \\(wave \\d+\\)\\.$`));
    assert.equal(await page.evaluate(() => localStorage.getItem('vexaloid-hall-name')), name);

    // The table lists it with the same score and the name as typed.
    await page.goto(hall.site + 'hall.html');
    await page.waitForSelector('#rows tr', {timeout: 0});
    const [first] = await rows(page);
    assert.deepEqual(first.slice(0, 3), [1, name, score]);
    assert.equal(await page.$eval('#name', (e) => e.value), name, 'the name remembered');
    if (shots) {
      await shot(page, 'hall-desktop');
      await page.setViewport(phone);
      await shot(page, 'hall-phone');
      await page.setViewport(wide);
    }

    // Watching it: the band names the entry, the page ends at its score.
    await page.click(`#rows tr a[href="${first[4]}"]`);
    await page.waitForSelector('#watchbar', {visible: true, timeout: 0});
    await page.waitForFunction((n) => document.getElementById('watchwho').textContent.includes(n),
                               {timeout: 0}, name);
    assert.match(await page.$eval('#watchwho', (e) => e.textContent), new RegExp(`score ${score}`));
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 30,
                               {timeout: 0});
    if (shots) await shot(page, 'watch');
    const end = await watchend(page, 600000);
    assert.match(end, new RegExp(`^replay: score ${score} wave \\d+$`));
    assert.equal((await state(page)).score, score);
    if (shots) await shot(page, 'watch-end');
    // Watching entered nothing: the table is as it was.
    table = await (await fetch(hall.url + 'api/games')).json();
    assert.equal(table.total, 1);

    // The form: a desktop recording, then refusals in words.
    const altered = path.join(dir, 'altered.vxr');
    const text = fs.readFileSync(desktop, 'utf8');
    fs.writeFileSync(altered, text.replace('\n614 move 120 380\n', '\n614 move 121 380\n'));
    assert.notEqual(fs.readFileSync(altered, 'utf8'), text);
    const uploads = [
      [desktop, 'desk top', /^Entered at rank \d with a score of 450 \(wave 1\)\.$/],
      [desktop, 'again', /^Refused: this game is already in the hall of fame\.$/],
      [altered, 'forger', /^Refused: the replay does not prove its score \(.*diverged.*\)\.$/],
    ];
    await page.goto(hall.site + 'hall.html');
    for (const [file, who, want] of uploads) {
      await page.waitForSelector('#send:not([disabled])');
      await (await page.$('#file')).uploadFile(file);
      await page.$eval('#name', (e) => { e.value = ''; });
      await page.type('#name', who);
      await page.click('#send');
      await page.waitForFunction(() => document.getElementById('answer').textContent !== '' &&
          !/^Sending/.test(document.getElementById('answer').textContent), {timeout: 0});
      assert.match(await page.$eval('#answer', (e) => e.textContent), want, `${who}'s upload`);
    }
    const listed = await rows(page);
    assert.deepEqual(listed.map((r) => [r[1], r[2]]).sort((a, b) => b[1] - a[1]),
                     [[name, score], ['desk top', 450]].sort((a, b) => b[1] - a[1]));
    if (shots) await shot(page, 'hall-answer');

    // Games on hall seeds: hall.html opens the game page on them, and the
    // seed is asked for at the click that starts the game, not before. The
    // game played and entered from the offer is marked in the table, timed.
    const seedasks = [], seeds = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && /\/api\/seeds$/.test(r.url())) seedasks.push(r.url());
    });
    page.on('response', (r) => {
      if (/\/api\/seeds$/.test(r.url()) && r.status() === 201) seeds.push(r.json());
    });
    await page.click('#seedplay');
    await page.waitForSelector('#seedline', {visible: true, timeout: 0});
    assert.equal(new URL(page.url()).search, '?hallseed=1');
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                               {timeout: 0});
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    assert.equal(seedasks.length, 0, 'a seed was asked for before the click that starts a game');
    await page.mouse.click(640, 480);
    await waitscreen(page, 'play');
    assert.equal(seedasks.length, 1, 'the click that started the game asked for one seed');
    assert.equal(seeds.length, 1, 'the game began before the seed came');
    const {seed, rng} = await seeds[0];
    assert.match(seed, /^[0-9a-f]{32}$/);
    assert.match(await page.$eval('#seedline', (e) => e.textContent), /gave out at your click/);
    const seeded = await playscore(page);
    assert.match(await enteroffer(page, 'Seeded'),
                 new RegExp(`^Entered at rank \\d with a score of ${seeded} \\(wave \\d+\\)\\.$`));
    table = await (await fetch(hall.url + 'api/games')).json();
    const entry = table.games.find((g) => g.name === 'Seeded');
    assert.deepEqual([entry.seed, entry.timed], [seed, true]);
    const replay = await (await fetch(`${hall.url}api/games/${entry.id}.vxr`)).text();
    assert.match(replay, new RegExp(`^rng ${rng}$`, 'm'), 'the game started from the seed');
    assert.ok((await (await fetch(hall.url)).text()).includes('<bdi>Seeded</bdi> (hall seed)'));

    // Back on hall.html, from the browser's back-forward cache as it was left
    // (asking for a seed), every button works again: another seed, the form;
    // and so after Forward and Back again.
    const hallback = async (step, cached) => {
      await page.goBack();
      await page.waitForSelector('#seedplay', {timeout: 0});
      const got = await page.evaluate(() => [
        window.vexaloidLeft === true, document.getElementById('seedplay').disabled,
        document.getElementById('seedstate').textContent, document.getElementById('send').disabled]);
      assert.deepEqual(got, [cached || got[0], false, '', false], `hall.html after ${step}`);
      await page.evaluate(() => { window.vexaloidLeft = true; });
    };
    const seedagain = async (step) => {
      await page.click('#seedplay');
      await page.waitForSelector('#seedline', {visible: true, timeout: 0});
      assert.equal(new URL(page.url()).search, '?hallseed=1', `hall seeds after ${step}`);
    };
    await hallback('the seeded game', false);
    await seedagain('the seeded game');
    await hallback('Back', true);
    await page.goForward();
    await page.waitForSelector('#seedline', {visible: true, timeout: 0});
    await hallback('Forward and Back', true);
    await seedagain('Forward and Back');

    // A hall that gives no seed within 2 s of the click (its request held
    // here): the game plays from its own start, untimed, and the page says
    // so once. The seed given out later is not this game's.
    // (Held through the page's own DevTools connection: the browser's workers
    // have no Fetch domain.)
    const held = [];
    const cdp = await page.createCDPSession();
    cdp.on('Fetch.requestPaused', (e) => held.push(e.requestId));
    await cdp.send('Fetch.enable', {patterns: [{urlPattern: '*/api/seeds', requestStage: 'Request'}]});
    await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                               {timeout: 0});
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.mouse.click(640, 480);
    await waitscreen(page, 'play');
    assert.equal(held.length, 1, 'the click asked for one seed');
    const late = 'The hall of fame gave no seed within 2 seconds: this game plays from its own ' +
                 'start and is not timed.';
    assert.equal(await page.$eval('#seedline', (e) => e.textContent), late);
    // Counted in the page's text, shown or not: in play a line that would
    // cover the picture waits hidden until the title.
    const said = await page.evaluate((t) => {
      const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      let n = 0;
      while (w.nextNode()) n += w.currentNode.data.split(t).length - 1;
      return n;
    }, late);
    assert.equal(said, 1, 'said once');
    if (shots) await shot(page, 'seed-untimed');
    await cdp.send('Fetch.continueRequest', {requestId: held[0]});
    await cdp.send('Fetch.disable');
    await cdp.detach();
    const own = await playscore(page);
    assert.match(await enteroffer(page, 'Own start'),
                 new RegExp(`^Entered at rank \\d with a score of ${own} \\(wave \\d+\\)\\.$`));
    table = await (await fetch(hall.url + 'api/games')).json();
    const untimed = table.games.find((g) => g.name === 'Own start');
    assert.deepEqual([untimed.seed, untimed.timed], ['', false]);
    for (let i = 0; i < 200 && seeds.length < 2; i++) await sleep(100);
    assert.equal(seeds.length, 2, 'the held seed was given out at last');
    const ownreplay = await (await fetch(`${hall.url}api/games/${untimed.id}.vxr`)).text();
    assert.doesNotMatch(ownreplay, new RegExp(`^rng ${(await seeds[1]).rng}$`, 'm'));
    assert.deepEqual(encodings, Array(6).fill('gzip'), 'the offers and the form send gzip');
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    hall.proc.kill('SIGTERM');
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

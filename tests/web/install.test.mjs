// The page as an installable game, in headless Chromium: the manifest and
// Chromium's own installability check (the DevTools protocol's
// Page.getInstallabilityErrors) with the site served by python3 -m
// http.server, by the hall's --site under /play/ and by a server like the
// docs' nginx, each then starting with its server gone; a game played to a
// score, the server stopped, and the reload starting offline, making its
// sound set and playing to a score with the best kept; watching and entering
// offline said in one line, the game offered again once the hall answers; a
// new version deployed while pages are open (they go on with the old one and
// say so once, the next start runs the new one whole, the best score kept);
// and a browser that refuses storage or grants or refuses keeping it.
//   node tests/web/install.test.mjs build-web/site [build/vexaloid-hall]
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {launch, state, waitscreen, firstpicture, watchproblems, scoreabove, tofront} from
    './harness.mjs';

// The page asks whether a hall serves it; offline that question fails.
const hallprobe = /\/hall\.json$/;

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..', '..');
const site = path.resolve(process.argv[2] || 'build-web/site');
const hallbin = process.argv[3] || process.env.VEXALOID_HALL || '';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// The site in `root` served under `prefix` on the loopback address, with a
// hall's API at the root when `hall` is set (its table empty, every entry
// taken at rank 1). down() is the network going away (the port refuses),
// up() its return on the same port.
async function host(root, {prefix = '/', hall = false} = {}) {
  const entered = [];
  let server = null;
  let port = 0;
  const api = (req, res, u) => {
    const answer = (status, body) => {
      res.writeHead(status, {'Content-Type': 'application/json'});
      res.end(JSON.stringify(body));
    };
    if (!hall) return answer(404, {error: 'no such page'});
    if (u.pathname === '/api/games' && req.method === 'GET') {
      return answer(200, {total: entered.length, offset: 0, games: []});
    }
    if (u.pathname === '/api/games' && req.method === 'POST') {
      const body = [];
      req.on('data', (d) => body.push(d));
      req.on('end', () => {
        entered.push({name: u.searchParams.get('name'), bytes: Buffer.concat(body).length});
        answer(201, {id: entered.length, rank: 1, score: 1, wave: 1});
      });
      return undefined;
    }
    return answer(404, {error: 'no such game'});
  };
  const handler = (req, res) => {
    const u = new URL(req.url, 'http://x');
    if (u.pathname.startsWith('/api/')) return api(req, res, u);
    // A hall answers its site's hall.json itself: yes, a hall serves this page.
    if (hall && u.pathname === prefix + 'hall.json') {
      res.writeHead(200, {'Content-Type': 'application/json'});
      return res.end('{"hall": true}');
    }
    const name = decodeURIComponent(u.pathname);
    const file = path.join(root, name.startsWith(prefix) ? name.slice(prefix.length) || 'index.html' : '\0');
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    return fs.createReadStream(file).pipe(res);
  };
  const h = {
    entered,
    url: '',
    up: () => new Promise((resolve) => {
      server = http.createServer(handler);
      server.listen(port, '127.0.0.1', () => {
        port = server.address().port;
        h.url = `http://127.0.0.1:${port}${prefix}`;
        resolve();
      });
    }),
    down: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
  await h.up();
  return h;
}

// python3 -m http.server in the site's folder, once it says where it listens.
async function python(root) {
  const proc = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'],
                     {cwd: root, stdio: ['ignore', 'pipe', 'pipe']});
  let out = '';
  const port = await new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    proc.on('exit', (code) => reject(new Error(`python3 -m http.server ended (${code}): ${out}`)));
  });
  return {url: `http://127.0.0.1:${port}/`, down: async () => { proc.kill('SIGTERM'); }};
}

// The hall on a fresh database serving the site under /play/, once it answers.
async function hall(root) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-install-hall-'));
  const proc = spawn(path.resolve(hallbin), ['--listen', '127.0.0.1:0', '--db',
                     `sqlite:${path.join(dir, 'hall.db')}`, '--site', root],
                     {stdio: ['ignore', 'pipe', 'pipe']});
  let out = '';
  const url = await new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+\/)/.exec(out);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`vexaloid-hall ended (${code}): ${out}`)));
  });
  return {
    url: url + 'play/',
    down: async () => {
      if (proc.exitCode === null && proc.signalCode === null) {
        const ended = new Promise((r) => proc.on('exit', r));
        proc.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

// Waits until the page's service worker is active and serves the page: the
// site is in its cache.
const cached = (page) => page.evaluate(() => navigator.serviceWorker.ready.then((r) =>
    new Promise((resolve) => {
      const done = () => {
        if (r.active.state === 'activated' && navigator.serviceWorker.controller) resolve(r.scope);
      };
      r.active.addEventListener('statechange', done);
      navigator.serviceWorker.addEventListener('controllerchange', done);
      done();
    })));

const started = (page) =>
  page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 2,
                       {timeout: 0, polling: 50});

// Waits until no copy of the user data folder into IndexedDB is under way.
const settled = (page) =>
  page.waitForFunction(() => !window.vexaloidState().storing, {timeout: 0, polling: 50});

// Plays from the title until the score is above 0, then F1 back to the title:
// the best score.
async function playscore(page) {
  await scoreabove(page, 0);
  await page.keyboard.press('F1');
  await waitscreen(page, 'title');
  await settled(page);
  return (await state(page)).hscore;
}

async function totitle(page) {
  await started(page);
  await page.mouse.click(640, 480);
  await waitscreen(page, 'title');
}

// The lines the page says at its top, by what they are about.
const lines = (page) => page.$$eval('#pagelines p', (ps) => ps.map((p) => [p.id, p.textContent]));

const servings = [
  ['python3 -m http.server in the site\'s folder', () => python(site)],
  ['the hall of fame with --site, under /play/', () => hall(site)],
  // The docs' nginx passes everything to the hall; a server with the API at
  // its root and the site under /play/ stands in where no hall is built.
  ['a server with the site under /play/ and the API beside it',
   () => host(site, {prefix: '/play/', hall: true})],
];

for (const [name, start] of servings) {
  test(`installable and starting offline when served by ${name}`, {timeout: 180000,
       skip: name.includes('hall of fame') && !hallbin && 'no vexaloid-hall built'}, async () => {
    const server = await start();
    const chromium = await launch();
    try {
      const page = await chromium.browser.newPage();
      await page.setViewport({width: 1280, height: 960});
      const problems = watchproblems(page, [], [hallprobe]);
      await page.goto(server.url);
      await started(page);
      assert.equal(await cached(page), server.url, 'the worker\'s scope');
      const cdp = await page.createCDPSession();
      const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const m = JSON.parse(manifest.data);
      assert.equal(new URL(m.start_url, manifest.url).href, server.url);
      assert.equal(new URL(m.scope, manifest.url).href, server.url);
      assert.equal(m.display, 'fullscreen');
      assert.equal(m.orientation, 'any');
      const icons = m.icons.map((i) => `${i.sizes} ${i.purpose}`).sort();
      assert.deepEqual(icons, ['192x192 any', '192x192 maskable', '512x512 any',
                               '512x512 maskable']);
      // Each icon is a PNG of its size.
      for (const i of m.icons) {
        const size = await page.evaluate(async (src) => {
          const b = await createImageBitmap(await (await fetch(src)).blob());
          return `${b.width}x${b.height}`;
        }, new URL(i.src, manifest.url).href);
        assert.equal(size, i.sizes, i.src);
      }
      await server.down();
      await page.reload();
      await started(page);
      assert.equal((await state(page)).screen, 'splash');
      assert.deepEqual(problems.filter((p) => !/request|ERR_|Failed to load/.test(p)), []);
    } finally {
      await chromium.close();
      await server.down().catch(() => {});
    }
  });
}

// The network goes away as the game's server stops: the port refuses, and
// every request the worker does not answer fails.
test('a game to a score, then offline: the reload plays to a score, the best kept, ' +
     'watching and entering say they need the network', {timeout: 600000}, async () => {
  const server = await host(site, {hall: true});
  const chromium = await launch();
  try {
    const blank = await chromium.browser.newPage();
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1280, height: 960});
    const problems = watchproblems(page, [], [/\/api\//]);
    await page.goto(server.url);
    await totitle(page);
    await cached(page);
    const best = await playscore(page);
    assert.ok(best > 0);
    await page.waitForSelector('#hallenter', {visible: true, timeout: 0});

    // The network goes: the game's offer says so and sends nothing.
    await server.down();
    await page.click('#hallname', {clickCount: 3});
    await page.keyboard.type('offline');
    await page.click('#hallsend');
    await page.waitForFunction(() => /nothing was entered/.test(
        document.getElementById('hallanswer').textContent), {timeout: 0});
    assert.equal(await page.$eval('#hallanswer', (e) => e.textContent),
                 'The hall of fame could not be reached; nothing was entered. It is ' +
                 'offered again when the hall can be reached.');

    // The reload starts from the cache, makes the sound set and plays.
    await page.reload();
    await started(page);
    assert.equal((await state(page)).hscore, best, 'the best score after an offline reload');
    await page.mouse.click(640, 480);
    await waitscreen(page, 'title');
    await page.waitForFunction(() => window.vexaloidState().music, {timeout: 0, polling: 50});
    const again = await playscore(page);
    assert.ok(again >= best, `best ${best}, then ${again}`);
    assert.equal(await page.$eval('#hallenter', (e) => e.hidden), true,
                 'an offer with no hall to be reached');

    // Watching needs the hall: one line says so, in a browser that knows it
    // is offline and in one that does not.
    for (const [online, line] of [
      [false, 'The hall of fame cannot be reached offline. The game cannot be shown.'],
      [true, 'The hall of fame could not be reached. The game cannot be shown.'],
    ]) {
      const watcher = await chromium.browser.newPage();
      if (!online) {
        await watcher.evaluateOnNewDocument(() =>
            Object.defineProperty(Navigator.prototype, 'onLine', {get: () => false}));
      }
      await watcher.goto(server.url + 'index.html?watch=1');
      await watcher.waitForSelector('#failed:not([hidden])', {timeout: 0});
      assert.equal(await watcher.$eval('#failed', (e) => e.textContent), line);
      await watcher.close();
    }

    // The network comes back: once the player is back on the page the game
    // played offline is offered, and sent only by the player's click.
    await server.up();
    await blank.bringToFront();
    await page.waitForFunction(() => document.hidden, {timeout: 0, polling: 50});
    // The page comes back paused (it had the pointer); the offer's form works
    // as it is.
    await page.bringToFront();
    await page.waitForSelector('#hallenter', {visible: true, timeout: 0});
    assert.equal(server.entered.length, 0);
    await page.click('#hallname', {clickCount: 3});
    await page.keyboard.type('offline');
    await page.click('#hallsend');
    await page.waitForFunction(() => /Entered/.test(document.getElementById('hallanswer').textContent),
                               {timeout: 0});
    assert.deepEqual(server.entered.map((e) => e.name), ['offline']);

    await server.down();
    await page.reload();
    await started(page);
    assert.equal((await state(page)).hscore, again, 'the best score after a second offline reload');
    // What failed is the requests past the worker, each for the network.
    assert.deepEqual(problems.filter((p) => !/^request: .*\/(api\/|sw\.js|hall\.json)|ERR_CONNECTION_REFUSED/.test(p)), []);
  } finally {
    await chromium.close();
    await server.down().catch(() => {});
  }
});

// A new version of the site, `n`, deployed into `dir` as the build makes one:
// its page and a script marked with n, and the worker written anew.
function deploy(dir, n) {
  const index = path.join(dir, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace(
      /(<meta name="deployed"[^>]*>\n)?<\/head>/, `<meta name="deployed" content="${n}">\n</head>`));
  fs.appendFileSync(path.join(dir, 'install.js'), `window.vexaloidDeployed = ${n};\n`);
  execFileSync('cmake', [`-DSITE=${dir}`, `-DSW_SOURCE=${path.join(repo, 'src/programs/web/site/sw.js')}`,
                         '-P', path.join(repo, 'cmake/siteversion.cmake')]);
}

// The version a page runs, as its page and its script say: a mix shows two.
const version = (page) => page.evaluate(() => {
  const m = document.querySelector('meta[name="deployed"]');
  return [m ? m.content : '1', String(window.vexaloidDeployed || 1)];
});

// A page hidden and shown again, as a player comes back to it: it looks for
// a new version.
async function comeback(page, other) {
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, {timeout: 0, polling: 50});
  await tofront(page);
  await page.waitForFunction(() => !document.hidden, {timeout: 0, polling: 50});
}

const updateline = 'A new version of Vexaloid is ready: it starts the next time the game is opened.';

test('a new version deployed while pages are open: they go on, the next start runs it whole',
     {timeout: 600000}, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-deploy-'));
  fs.cpSync(site, dir, {recursive: true});
  const server = await host(dir);
  const chromium = await launch();
  try {
    const blank = await chromium.browser.newPage();
    const first = await chromium.browser.newPage();
    await first.setViewport({width: 1280, height: 960});
    const problems = watchproblems(first, [], [hallprobe]);
    await first.goto(server.url);
    await totitle(first);
    await cached(first);
    const best = await playscore(first);

    // Version 2 while a game is played: the page goes on with version 1 and
    // says once that 2 is ready.
    deploy(dir, 2);
    await first.mouse.click(640, 480);
    await waitscreen(first, 'getready', 10000);
    await comeback(first, blank);
    await first.waitForSelector('#line-update', {timeout: 0});
    const frame = (await state(first)).frame;
    await first.waitForFunction((f) => window.vexaloidState().frame > f + 30, {timeout: 0}, frame);
    // Looked for again, with nothing newer: still said once.
    await comeback(first, blank);
    await first.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    assert.deepEqual(await lines(first), [['line-update', updateline]]);
    assert.deepEqual(await version(first), ['1', '1']);

    // A second page opened meanwhile is still version 1, and says so too.
    const second = await chromium.browser.newPage();
    await second.goto(server.url);
    await started(second);
    await second.waitForSelector('#line-update', {timeout: 0});
    assert.deepEqual(await version(second), ['1', '1']);

    // Both closed, the next start is version 2, whole, with the best score.
    await first.close();
    await second.close();
    const third = await chromium.browser.newPage();
    await third.setViewport({width: 1280, height: 960});
    await third.goto(server.url);
    await third.waitForFunction(() => document.querySelector('meta[name="deployed"]'),
                                {timeout: 0});
    await started(third);
    assert.deepEqual(await version(third), ['2', '2']);
    assert.equal((await state(third)).hscore, best, 'the best score after an update');
    await third.waitForFunction(async () => (await caches.keys()).length === 1, {timeout: 0});

    // Version 3 while the one page of version 2 is on its title: its reload
    // starts version 3.
    await third.mouse.click(640, 480);
    await waitscreen(third, 'title');
    deploy(dir, 3);
    await comeback(third, blank);
    await third.waitForSelector('#line-update', {timeout: 0});
    assert.deepEqual(await version(third), ['2', '2']);
    await third.reload();
    await third.waitForFunction(() => document.querySelector('meta[name="deployed"]').content === '3',
                                {timeout: 0});
    await started(third);
    assert.deepEqual(await version(third), ['3', '3']);
    assert.equal((await state(third)).hscore, best, 'the best score after a second update');
    assert.deepEqual(await lines(third), []);
    assert.deepEqual(problems, []);
  } finally {
    await chromium.close();
    await server.down();
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// Where the browser refuses IndexedDB (a private window), as it does: the
// factory throws, or there is none.
const refusals = [
  ['an IndexedDB that throws', () => {
    IDBFactory.prototype.open = () => {
      throw new DOMException('A mutation operation was attempted on a database that did not ' +
                             'allow mutations.', 'InvalidStateError');
    };
  }],
  ['no IndexedDB', () => { Object.defineProperty(window, 'indexedDB', {value: undefined}); }],
];

for (const [name, refuse] of refusals) {
  test(`${name}: the game plays and says once that nothing will be kept`, {timeout: 300000},
       async () => {
    const server = await host(site);
    const chromium = await launch();
    try {
      const page = await chromium.browser.newPage();
      await page.setViewport({width: 1280, height: 960});
      await page.evaluateOnNewDocument(refuse);
      const problems = watchproblems(page, [], [hallprobe]);
      await page.goto(server.url);
      await totitle(page);
      assert.deepEqual(await lines(page), [['line-nostorage', 'This browser keeps nothing for ' +
          'this page (a private window?): the game plays, but its best score and replays will ' +
          'not be kept.']]);
      const best = await playscore(page);
      assert.ok(best > 0);
      // The line went with the game's start and is not said again.
      assert.deepEqual(await lines(page), []);
      assert.deepEqual(problems, []);
    } finally {
      await chromium.close();
      await server.down();
    }
  });
}

// Once there is a best score the page asks to keep its storage for good, and
// tells what the browser answered, once a browser.
const keeps = [
  [true, 'Your best score and replays are kept: the browser will not clear them.'],
  [false, 'The browser may clear your best score after weeks without a visit; installing the ' +
          'game keeps it.'],
];

for (const [granted, line] of keeps) {
  test(`persistent storage ${granted ? 'granted' : 'refused'}: said once`, {timeout: 300000},
       async () => {
    const server = await host(site);
    const chromium = await launch();
    try {
      const context = chromium.browser.defaultBrowserContext();
      if (granted) await context.overridePermissions(new URL(server.url).origin, ['persistent-storage']);
      const page = await chromium.browser.newPage();
      await page.setViewport({width: 1280, height: 960});
      await page.goto(server.url);
      await totitle(page);
      assert.deepEqual(await lines(page), []);
      await playscore(page);
      await page.waitForSelector('#line-storage', {timeout: 0});
      assert.deepEqual(await lines(page), [['line-storage', line]]);
      assert.equal(await page.evaluate(() => navigator.storage.persisted()), granted);
      // After a reload the page asks again (a best score is there from the
      // start) and says nothing: a second of the game's frames later, no line.
      await page.reload();
      await totitle(page);
      const f = (await state(page)).frame;
      await page.waitForFunction((f0) => window.vexaloidState().frame > f0 + 60,
                                 {timeout: 0, polling: 50}, f);
      assert.deepEqual(await lines(page), [], 'said again after a reload');
    } finally {
      await chromium.close();
      await server.down();
    }
  });
}

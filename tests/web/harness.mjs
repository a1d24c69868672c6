// What the browser test and the measurement share: the site served on the
// loopback address, and Debian's headless Chromium (WebGL 2 through
// SwiftShader) driven by puppeteer-core, with a fresh profile each time.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// A static server for the folder; resolves to [server, url].
export function serve(site) {
  const root = path.resolve(site);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve([server, `http://127.0.0.1:${server.address().port}/`])));
}

// A headless Chromium with its own profile folder; close() removes both.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vexaloid-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--window-size=1280,960', '--autoplay-policy=user-gesture-required'],
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

export const state = (page) => page.evaluate(() => window.vexaloidState());

export const waitscreen = (page, screen, timeout = 60000) =>
  page.waitForFunction((s) => window.vexaloidState && window.vexaloidState().screen === s,
                       {timeout, polling: 50}, screen);

// The time from navigation to the first picture on the canvas: the page marks
// it (performance.mark) by its clock, whose origin is the navigation's start.
export async function firstpicture(page) {
  await page.waitForFunction(() => window.vexaloidState && window.vexaloidState().frame >= 1,
                             {timeout: 30000, polling: 10});
  return page.evaluate(() => performance.getEntriesByName('vexaloid-first-picture')[0].startTime);
}

// Game frames a second over `ms`, counted in the page.
export const framerate = (page, ms) => page.evaluate(async (ms) => {
  const f0 = window.vexaloidState().frame, t = performance.now();
  await new Promise((r) => setTimeout(r, ms));
  return (window.vexaloidState().frame - f0) * 1000 / (performance.now() - t);
}, ms);

// The site's service worker: the game starts and plays with no network. The
// build puts BUILD above this text: the site's version and every file's
// SHA-256. Each version keeps its files in a cache of its own, filled only
// with the very bytes that version was built with, so a page never runs a mix
// of two versions. A new version installs beside the one in use and waits;
// it takes over when no page of the old one is open, or when the one page
// left starts again (install.js). The hall of fame's API and anything not in the list go to
// the network, never into a cache.
'use strict';

const CACHE = 'vexaloid-' + BUILD.version;

// A file's path in the site from a URL, '' for none of the site's files.
function sitefile(url) {
  const scope = new URL(self.registration.scope);
  const u = new URL(url);
  if (u.origin !== scope.origin || !u.pathname.startsWith(scope.pathname)) return '';
  const name = decodeURIComponent(u.pathname.slice(scope.pathname.length)) || 'index.html';
  return Object.prototype.hasOwnProperty.call(BUILD.files, name) ? name : '';
}

async function sha256(bytes) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// One file as this version was built, from the browser's HTTP cache if it
// holds those bytes, else from the server; a server already holding another
// version's file fails the install (the browser tries again later).
async function fetchexact(name) {
  const url = new URL(name, self.registration.scope);
  for (const cache of ['default', 'reload']) {
    const res = await fetch(url, {cache});
    if (!res.ok) throw new Error(`${name}: ${res.status}`);
    const bytes = await res.clone().arrayBuffer();
    if (await sha256(bytes) === BUILD.files[name]) return [url, res];
  }
  throw new Error(`${name} on the server is not the one of version ${BUILD.version}`);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const got = await Promise.all(Object.keys(BUILD.files).map(fetchexact));
    const cache = await caches.open(CACHE);
    await Promise.all(got.map(([url, res]) => cache.put(url, res)));
  })());
});

// The version taking over drops the caches of the ones before it. The first
// one takes the page that installed it, which runs that same version, so a
// game opened once already starts and plays from the cache.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    let first = true;
    for (const name of await caches.keys()) {
      if (!name.startsWith('vexaloid-') || name === CACHE) continue;
      first = false;
      await caches.delete(name);
    }
    if (first) await self.clients.claim();
  })());
});

// A page asks how many pages this version has open (itself among them); a
// page that is the only one tells a waiting version to take over.
self.addEventListener('message', (event) => {
  if (event.data === 'pages') {
    event.waitUntil(self.clients.matchAll({type: 'window'}).then((all) =>
        event.source.postMessage({version: BUILD.version, pages: all.length})));
  }
  if (event.data === 'take-over') self.skipWaiting();
});

async function answer(event, name) {
  const hit = await caches.open(CACHE).then((c) => c.match(new URL(name, self.registration.scope)));
  return hit || fetch(event.request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = sitefile(event.request.url);
  if (name) event.respondWith(answer(event, name));
});

// The page's service worker: after one visit the site plays without a network. It keeps the
// site's own files in a cache named for the release (filled when it installs); a request is
// answered from the cache when it holds the file (the query, such as ?seed=1, is not part of
// the match) and fetched meanwhile to refresh it, else fetched and kept. Only this site's own
// GET requests are taken.
'use strict';
const CACHE = '@ZB_WEB_CACHE_NAME@';
const FILES = ['./', 'index.html', 'zembrola-page.js', 'zembrola-controls.js', 'zembrola.js',
  'zembrola.wasm', 'manifest.webmanifest', 'icon-64.png', 'icon-192.png', 'icon-512.png',
  'licences.txt'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES))
    .then(() => self.skipWaiting()));
});

// Caches of other releases go; the worker takes the open pages at once.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zembrola-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = await cache.match(request, { ignoreSearch: true });
    const fresh = fetch(request).then((response) => {
      // Kept under the address without its query, so that every link shares one copy.
      const key = new URL(request.url);
      key.search = '';
      if (response.ok && response.type === 'basic') cache.put(key.href, response.clone());
      return response;
    });
    if (kept) {
      fresh.catch(() => {});  // offline: the kept copy is the answer
      return kept;
    }
    return fresh;
  }));
});

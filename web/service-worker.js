// Gives the site cross-origin isolation from a plain static server: every response of the site's
// own origin is handed on with the headers that isolation needs (a plain server sends none),
// so the page can share memory with the game's worker. Other origins are left alone.
'use strict';

self.addEventListener('install', function() { self.skipWaiting(); });
self.addEventListener('activate', function(event) { event.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  // What the page and the game's worker read with fetch() (the module, its data, a recorded run)
  // is read from this origin in cors mode, which isolation lets through without these headers.
  // Left to the browser, such a download also stops when its reader lets go of it, which a body
  // handed on from here does not.
  if (request.destination === '') return;
  event.respondWith(fetch(request).then(function(response) {
    if (response.status === 0) return response;
    var headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    headers.set('Cross-Origin-Resource-Policy', 'same-origin');
    return new Response(response.body,
                        {status: response.status, statusText: response.statusText, headers: headers});
  }));
});

// The device's scenes in a worker, as the threaded game runs: the page posts the drawing
// threads to ask for (0: the device's own count) and hears each printed line, then the figures.
'use strict';
self.onmessage = function(event) {
  self.onmessage = null;
  var threads = event.data.threads;
  self.Module = {
    mainScriptUrlOrBlob: 'device_scenes.js',
    preRun: [function() {
      if (threads > 0) ENV.ZT_RENDER_THREADS = String(threads);
    }],
    postRun: [function() { self.postMessage({scenes: Module.deviceScenes}); }],
    print: function(text) { self.postMessage({print: text}); },
    printErr: function(text) { self.postMessage({print: text}); },
  };
  importScripts('device_scenes.js');
};

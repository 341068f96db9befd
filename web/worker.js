// The game in a dedicated worker: the page posts the shared blocks (web/io.js), then the program
// runs here from start to end and never returns to this worker's event loop. Its clock's waiting
// sleeps in Atomics.wait; the page draws the frames and writes the input. What the page must
// show (the title, a message box, the program's output) goes to it as messages.
//
// Where the page is cross-origin isolated, the threaded program runs (zantoria-threads.js: the
// device draws on workers of its own, started from here); the single-threaded one where this
// worker cannot start workers, or the site has no threaded program.
'use strict';
importScripts('io.js');

self.onmessage = function(event) {
  self.onmessage = null;
  var post = function(message) { self.postMessage(message); };
  var blocks = event.data.blocks;
  var programs = ['zantoria.js'];
  if (event.data.threaded && self.crossOriginIsolated === true && typeof Worker == 'function')
    programs.unshift('zantoria-threads.js');
  var start = function(program) {
    var toldThreads = false;
    self.Module = {
      ztIo: ZantoriaIo.hostSide(blocks, true, {
        // By the first frame the device has started the drawing threads it will use.
        frameReady: function() {
          if (toldThreads) return;
          toldThreads = true;
          var pool = typeof PThread == 'object' ? PThread.runningWorkers.length : 0;
          post({drawingThreads: pool + 1});
        },
        setTitle: function(title) { post({title: title}); },
        messageBox: function(text, caption) { post({messageBox: {text: text, caption: caption}}); },
        replayEnded: function(ended) { post({replayEnded: ended}); },
        runRecorded: function(recorded) { post({recorded: recorded}); },
      }),
      // The pool's workers load the program's script by this name (this worker's own would be
      // taken otherwise).
      mainScriptUrlOrBlob: program,
      print: function(text) { post({print: text}); },
      printErr: function(text) { post({printErr: text}); },
      onAbort: function(what) { post({abort: String(what)}); },
    };
    post({program: program});
    importScripts(program);
  };
  for (var i = 0;; ++i) {
    try {
      start(programs[i]);
      return;
    } catch (e) {
      // A program that would not load: the next one, until none is left.
      if (i + 1 === programs.length) throw e;
      post({printErr: programs[i] + ' did not start (' + e + '); ' + programs[i + 1] + ' instead'});
    }
  }
};

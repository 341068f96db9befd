// The game in a dedicated worker: the page posts the shared blocks (web/io.js), then the program
// runs here from start to end and never returns to this worker's event loop. Its clock's waiting
// sleeps in Atomics.wait; the page draws the frames and writes the input. What the page must
// show (the title, a message box, the program's output) goes to it as messages.
'use strict';
importScripts('io.js');

self.onmessage = function(event) {
  self.onmessage = null;
  var post = function(message) { self.postMessage(message); };
  self.Module = {
    ztIo: ZantoriaIo.hostSide(event.data, true, {
      frameReady: function() {},
      setTitle: function(title) { post({title: title}); },
      messageBox: function(text, caption) { post({messageBox: {text: text, caption: caption}}); },
      replayEnded: function(ended) { post({replayEnded: ended}); },
      runRecorded: function(recorded) { post({recorded: recorded}); },
    }),
    print: function(text) { post({print: text}); },
    printErr: function(text) { post({printErr: text}); },
    onAbort: function(what) { post({abort: String(what)}); },
  };
  importScripts('zantoria.js');
};

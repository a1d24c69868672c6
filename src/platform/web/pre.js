// Runs before the game starts. The best score's folder is kept in IndexedDB
// (library_store.js) and read back first. The sound set is synthesised by a worker running the
// game's own synthesiser while the game starts: its files land in /sounds as
// they are made, and the game picks them up as they arrive (the effects first,
// then the title music), so the first picture waits for none of them.
(function() {
  // Files that arrive before the game's memory exists wait here.
  var early = [];
  var store = function(name, bytes) {
    if (early) {
      early.push([name, bytes]);
      return;
    }
    FS.writeFile('/sounds/' + name, bytes);
  };
  if (typeof Worker !== 'undefined') {
    var worker = new Worker('vexaloid-sndgen.js');
    worker.onmessage = function(e) {
      if (e.data.done) {
        worker.terminate();
        return;
      }
      store(e.data.name, e.data.bytes);
    };
    worker.onerror = function(e) {
      console.warn('vexaloid: the sound set could not be made; the game plays silently (' +
                   e.message + ')');
    };
  }
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    FS.mkdir('/sounds');
    var files = early;
    early = null;
    files.forEach(function(f) { store(f[0], f[1]); });
    addRunDependency('vexaloid-data');
    VXStore.load(function() { removeRunDependency('vexaloid-data'); });
    // A recording to watch (watch.js) starts the game once it has arrived;
    // one that never arrives keeps it from starting.
    if (Module['watchreplay']) {
      addRunDependency('vexaloid-watch');
      Module['watchreplay'].then(function(text) {
        FS.writeFile('/watch.vxr', text);
        removeRunDependency('vexaloid-watch');
      }, function() {});
    }
  });
})();

// Runs before the game starts. The best score's folder is kept in IndexedDB
// and read back first. The sound set is synthesised by a worker running the
// game's own synthesiser; its files land in /sounds as they are made, and the
// game starts once the effects are there (or after two seconds at most: later
// arrivals are picked up while it runs).
(function() {
  var kEffects = 14;
  var effects = 0, waiting = false;
  var mkdirs = function() {
    if (!FS.analyzePath('/sounds').exists) FS.mkdir('/sounds');
  };
  var release = function() {
    if (!waiting) return;
    waiting = false;
    removeRunDependency('vexaloid-sounds');
  };
  if (typeof Worker !== 'undefined') {
    var worker = new Worker('vexaloid-sndgen.js');
    worker.onmessage = function(e) {
      if (e.data.done) {
        worker.terminate();
        release();
        return;
      }
      mkdirs();
      FS.writeFile('/sounds/' + e.data.name, e.data.bytes);
      if (!/^techno/.test(e.data.name) && ++effects === kEffects) release();
    };
    worker.onerror = function(e) {
      console.warn('vexaloid: the sound set could not be made; the game plays silently (' +
                   e.message + ')');
      release();
    };
  }
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    mkdirs();
    FS.mkdir('/vexaloid');
    FS.mount(IDBFS, {}, '/vexaloid');
    addRunDependency('vexaloid-data');
    FS.syncfs(true, function(err) {
      if (err) console.warn('vexaloid: the stored best score could not be read: ' + err);
      removeRunDependency('vexaloid-data');
    });
    if (effects < kEffects && typeof Worker !== 'undefined') {
      waiting = true;
      addRunDependency('vexaloid-sounds');
      setTimeout(release, 2000);
    }
  });
})();

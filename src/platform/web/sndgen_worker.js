// The synthesiser of the sound set, run in a worker by the page: it writes the
// files into its own memory file system, and each one is handed to the page
// as soon as it is closed.
//
// The names are the game's own (vxSoundSet, written by the build before this).
// The effects first (a game needs them), then the title music (the splash and
// the title play it), then the waves' tracks in the order a game meets them,
// which is their numbers' order.
(function() {
  var tracks = vxSoundSet.tracks;
  var waves = Object.keys(tracks).filter(function(n) { return n !== 'kTitleTrack'; });
  Module['arguments'] = ['/sounds'].concat(vxSoundSet.effects, [tracks.kTitleTrack],
                                           waves.map(function(n) { return tracks[n]; }));
})();
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  FS.mkdir('/sounds');
  var close = FS.close;
  FS.close = function(stream) {
    var path = stream.path;
    var writing = (stream.flags & 3) !== 0;
    close(stream);
    if (writing && /\.wav$/.test(path)) {
      var bytes = FS.readFile(path);
      FS.unlink(path);
      postMessage({name: path.replace(/^.*\//, ''), bytes: bytes}, [bytes.buffer]);
    }
  };
});
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function() { postMessage({done: true}); });

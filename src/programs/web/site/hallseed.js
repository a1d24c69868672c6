// index.html?seed=SEED&rng=RNG: the next game is played from a start the hall
// of fame gave out (hall.html asks for one). The game begins it from that
// state of its random generator (`--start-rng RNG`), its recording starts
// from it, and the offer to enter the game sends the seed's name with it.
(function() {
  'use strict';

  if (Module['watch']) return;
  var q = new URLSearchParams(location.search);
  var seed = q.get('seed'), rng = q.get('rng');
  if (seed === null && rng === null) return;
  var line = document.getElementById('seedline');
  if (!/^[0-9a-f]{32}$/.test(seed || '') || !/^[0-9a-f]{16}$/.test(rng || '')) {
    line.textContent = 'This link does not hold a hall seed; the game plays from a start ' +
                       'of its own.';
    line.hidden = false;
    return;
  }
  Module['arguments'] = ['--start-rng', rng];
  Module['hallseed'] = seed;
  line.textContent = 'Your next game is played from a start the hall of fame gave out; ' +
                     'enter it when it ends, and the table marks it "hall seed".';
  line.hidden = false;
})();

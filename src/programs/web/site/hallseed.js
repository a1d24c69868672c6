// Games on hall seeds. index.html?hallseed=1 (hall.html's "Play on a hall
// seed"): each game asks the hall of fame for a seed at the click that begins
// it, and the game waits for the answer, 2 s at most. The hall times the game
// from the moment it gave the seed out, so the game starts from the seed's
// state of its random generator only when the answer comes at once; else it
// plays from its own start, untimed, and the page says so. The offer to enter
// the game sends the seed's name with it (Module.hallseed, halloffer.js).
// index.html?seed=SEED&rng=RNG, a seed asked for before the page loaded,
// still plays its next game from it (`--start-rng RNG`).
(function() {
  'use strict';

  if (Module['watch']) return;
  var q = new URLSearchParams(location.search);
  var line = document.getElementById('seedline');
  var say = function(text) {
    line.textContent = text;
    line.hidden = false;
  };

  if (q.get('hallseed') === '1') {
    var wait = 2000;
    say('Each game you start here asks the hall of fame for a seed at your click: played ' +
        'through and entered, it is marked "timed" in the table.');
    // The game's call (vxweb_askseed): the seed's generator state, or '' for
    // the game's own start. An answer that comes too late is dropped.
    Module['askseed'] = function() {
      Module['hallseed'] = '';
      return new Promise(function(resolve) {
        var done = false;
        var answer = function(rng, text) {
          if (done) return;
          done = true;
          clearTimeout(timer);
          say(text);
          resolve(rng);
        };
        var timer = setTimeout(function() {
          answer('', 'The hall of fame gave no seed within 2 seconds: this game plays from ' +
                     'its own start and is not timed.');
        }, wait);
        window.VexaloidHall.newseed().then(function(s) {
          if (done) return;
          Module['hallseed'] = s.seed;
          answer(s.rng, 'This game plays from a seed the hall of fame gave out at your click: ' +
                        'enter it when it ends, and it is timed.');
        }, function(e) {
          answer('', 'No hall seed for this game (' + e.message.replace(/\.$/, '') +
                     '): it plays from its own start and is not timed.');
        });
      });
    };
    return;
  }

  var seed = q.get('seed'), rng = q.get('rng');
  if (seed === null && rng === null) return;
  if (!/^[0-9a-f]{32}$/.test(seed || '') || !/^[0-9a-f]{16}$/.test(rng || '')) {
    say('This link does not hold a hall seed; the game plays from a start of its own.');
    return;
  }
  Module['arguments'] = ['--start-rng', rng];
  Module['hallseed'] = seed;
  say('Your next game is played from a start the hall of fame gave out; enter it when it ' +
      'ends, and the table marks it "hall seed".');
})();

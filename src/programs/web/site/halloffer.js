// The game page's side of the hall of fame. When a hall serves the page (it
// is asked once), its links show, and each game that ends is offered for the
// hall under a name this browser remembers; the game's own recording is sent
// only when the player asks. Served by anything else, the page shows none of it.
(function() {
  'use strict';

  if (Module['watch']) return;
  var hall = window.VexaloidHall;
  var $ = function(id) { return document.getElementById(id); };
  var panel = $('hallenter'), answer = $('hallanswer'), send = $('hallsend');
  var here = false;
  var last = null;  // the last game's recording: {name, blob, seed}
  var watching = 0;

  function hide() {
    if (panel.contains(document.activeElement)) document.activeElement.blur();
    panel.hidden = true;
    clearInterval(watching);
    watching = 0;
  }

  // The offer stays until the next game starts.
  function offer() {
    if (!here || !last) return;
    $('hallname').value = hall.cleanname($('hallname').value || hall.remembered());
    answer.textContent = '';
    $('hallseen').hidden = true;
    send.disabled = false;
    panel.hidden = false;
    // The pointer is the game's while it is locked: give it back for the form.
    if (Module['releasepointer']) Module['releasepointer']();
    if (!watching) {
      watching = setInterval(function() {
        var s = window.vexaloidState && window.vexaloidState();
        if (s && (s.screen === 'getready' || s.screen === 'play')) hide();
      }, 250);
    }
  }

  window.addEventListener('vexaloid-replay', function(e) {
    // The hall seed this game was played on (hallseed.js), used once.
    var seed = Module['hallseed'] || '';
    Module['hallseed'] = '';
    last = {name: e.detail.name, blob: e.detail.blob, seed: seed};
    if (seed) {
      $('seedline').textContent = 'This game was played from a hall seed: enter it, and the ' +
                                  'table marks it "hall seed".';
    }
    offer();
    probe();
  });

  function probe() {
    hall.here().then(function(h) {
      if (!h || here) return;
      here = h;
      document.querySelectorAll('.halllink').forEach(function(a) { a.hidden = false; });
      // A page started offline offers its last game once the hall can be reached.
      var s = window.vexaloidState && window.vexaloidState();
      if (!s || (s.screen !== 'getready' && s.screen !== 'play')) offer();
    });
  }
  // A page that could not reach the hall asks again when the network comes
  // back, when it is shown again and when a game ends.
  probe();
  window.addEventListener('online', probe);
  document.addEventListener('visibilitychange', function() {
    if (!document.hidden) probe();
  });

  hall.limitname($('hallname'));
  $('hallform').addEventListener('submit', async function(e) {
    e.preventDefault();
    var name = hall.cleanname($('hallname').value);
    if (!name.trim()) {
      answer.textContent = 'Give the name to enter it under.';
      return;
    }
    var game = last;
    send.disabled = true;
    answer.textContent = 'Sending the game to the hall…';
    var r = await hall.submit(name, await game.blob.text(), game.seed);
    answer.textContent = r.text;
    if (r.unreachable) answer.textContent += ' It is offered again when the hall can be reached.';
    if (game.seed) $('seedline').hidden = true;
    if (!r.ok) {
      send.disabled = false;
      return;
    }
    hall.remember(name);
    var seen = $('hallseen');
    seen.href = 'hall.html?offset=' + Math.floor((r.entry.rank - 1) / 20) * 20 + '#game-' +
                r.entry.id;
    seen.hidden = false;
  });

  // A click on the game gives the keyboard back to the game.
  Module['canvas'].addEventListener('mousedown', function() {
    var a = document.activeElement;
    if (a && a !== document.body && a.blur) a.blur();
  });
})();

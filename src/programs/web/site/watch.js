// index.html?watch=ID: the page shows an entry of the hall of fame played
// back, frame for frame, instead of a game to play. The entry and its
// recording are fetched while the game loads; the game starts on the
// recording (`--replay /watch.vxr`, as on the desktop) once the page's file
// system holds it. A recording that cannot be had says why in one line, and
// the game does not start; a game that no longer follows its recording is
// said so in the band, in the line the desktop's `--replay` writes.
(function() {
  'use strict';

  var id = new URLSearchParams(location.search).get('watch');
  if (id === null) return;
  var hall = window.VexaloidHall;
  var $ = function(elid) { return document.getElementById(elid); };
  Module['watch'] = true;
  Module['arguments'] = ['--replay', '/watch.vxr'];

  // The band above the picture changes height as its text does.
  function relayout() { window.dispatchEvent(new Event('resize')); }

  function fail(text) {
    Module['canvas'].style.visibility = 'hidden';
    $('watchhelp').hidden = true;
    $('watchwho').textContent = 'Game ' + id;
    var f = $('failed');
    f.textContent = text;
    f.hidden = false;
    relayout();
  }

  $('help').hidden = true;
  $('watchbar').hidden = false;
  $('watchhelp').hidden = false;
  $('watchwho').textContent = 'Fetching game ' + id + '…';
  document.title = 'Vexaloid: watching game ' + id;

  if (!/^[1-9][0-9]{0,15}$/.test(id)) {
    // Never started: the page says so instead of showing a black picture.
    Module['watchreplay'] = new Promise(function() {});
    fail('There is no game "' + id + '" in the hall of fame.');
    return;
  }

  var replay = hall.replay(id);
  Module['watchreplay'] = replay;
  replay.catch(function(e) { fail(e.message + ' The game cannot be shown.'); });
  hall.entry(id).then(function(g) {
    var who = $('watchwho');
    who.textContent = '';
    var name = document.createElement('bdi');
    name.className = 'who';
    name.textContent = g.name;
    who.appendChild(name);
    var played = hall.played(g);
    who.appendChild(document.createTextNode(' · score ' + g.score + ' · wave ' + g.wave +
                                            (played ? ' · ' + played : '')));
    document.title = 'Vexaloid: ' + g.name + ', ' + g.score;
    relayout();
  }, function() {});

  window.addEventListener('vexaloid-watchfailed', function(e) {
    fail('This recording cannot be shown: ' + e.detail.why + '.');
  });
  window.addEventListener('vexaloid-watchlost', function(e) {
    $('watchlost').textContent = e.detail.line;
    relayout();
  });
  window.addEventListener('vexaloid-watchended', function(e) {
    $('watchend').textContent = 'replay: score ' + e.detail.score + ' wave ' + e.detail.wave;
    $('watchagain').hidden = false;
    $('watchhelp').hidden = true;
    relayout();
  });
  Module['canvas'].addEventListener('mousedown', function() { $('watchhelp').hidden = true; });
  $('watchagain').addEventListener('click', function(e) {
    e.preventDefault();
    location.reload();
  });
})();

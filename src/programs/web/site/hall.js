// The hall of fame's page: the table a page at a time (hall.html?offset=N),
// each entry with "watch" (the game page plays its recording) and "download";
// and the form that enters a recording made by the desktop game. Names are
// put in as text, never as markup.
(function() {
  'use strict';

  var perpage = 20;
  var hall = window.VexaloidHall;
  var $ = function(id) { return document.getElementById(id); };

  function offsetof(search) {
    var n = parseInt(new URLSearchParams(search).get('offset') || '0', 10);
    return n > 0 ? n : 0;
  }

  function say(el, text, kind) {
    el.textContent = text;
    el.className = 'status' + (kind ? ' ' + kind : '');
  }

  function cell(tr, cls, text) {
    var td = document.createElement('td');
    td.className = cls;
    td.textContent = text;
    tr.appendChild(td);
    return td;
  }

  function link(parent, text, href, label) {
    var a = document.createElement('a');
    a.textContent = text;
    a.href = href;
    a.setAttribute('aria-label', label);
    parent.appendChild(a);
    return a;
  }

  function row(g, fresh) {
    var tr = document.createElement('tr');
    tr.id = 'game-' + g.id;
    if (fresh) tr.className = 'new';
    cell(tr, 'rank num', String(g.rank));
    var name = cell(tr, 'name', g.name);
    name.dir = 'auto';
    if (g.seed) {
      var mark = document.createElement('span');
      mark.className = 'mark';
      mark.textContent = 'hall seed';
      mark.title = 'Played on a start the hall issued';
      name.appendChild(mark);
    }
    cell(tr, 'score num', String(g.score));
    cell(tr, 'wave num', String(g.wave));
    cell(tr, 'date', hall.day(g));
    cell(tr, 'played', hall.played(g));
    var links = cell(tr, 'links', '');
    var who = g.name + "'s game of " + g.score;
    link(links, 'watch', 'index.html?watch=' + g.id, 'watch ' + who);
    var dl = link(links, 'download', hall.replayurl(g.id), 'download ' + who);
    dl.download = 'vexaloid-hall-' + g.id + '.vxr';
    return tr;
  }

  function pagelink(a, offset, show) {
    a.hidden = !show;
    if (show) a.href = '?offset=' + offset;
    else a.removeAttribute('href');
  }

  // Shows the page of the table that starts at `offset`; `fresh` is the id of
  // an entry just made, marked in it.
  async function show(offset, fresh) {
    var state = $('tablestate');
    var t;
    try {
      t = await hall.list(perpage, offset);
    } catch (e) {
      say(state, e.message, 'bad');
      $('table').hidden = true;
      $('pages').hidden = true;
      return;
    }
    var rows = $('rows');
    rows.textContent = '';
    t.games.forEach(function(g) { rows.appendChild(row(g, g.id === fresh)); });
    $('table').hidden = t.games.length === 0;
    if (t.total === 0) {
      say(state, 'No game has been entered yet.');
    } else if (t.games.length === 0) {
      say(state, 'The table has ' + t.total + ' entries; none this far down.');
    } else {
      say(state, '');
    }
    var first = t.offset + 1, last = t.offset + t.games.length;
    $('where').textContent = t.games.length ? first + '–' + last + ' of ' + t.total : '';
    pagelink($('prev'), Math.max(0, t.offset - perpage), t.offset > 0);
    pagelink($('next'), t.offset + perpage, last < t.total);
    $('pages').hidden = t.total <= perpage && t.offset === 0;
  }

  async function enter(e) {
    e.preventDefault();
    var answer = $('answer'), send = $('send');
    var file = $('file').files[0], name = hall.cleanname($('name').value);
    if (!file) return say(answer, 'Choose a replay file first.', 'bad');
    if (!name.trim()) return say(answer, 'Give the name to enter it under.', 'bad');
    // A file past any game's length is not even read; a long game is sent
    // gzipped, and submit says when even that is past 1 MiB.
    if (file.size > hall.maxtext) {
      return say(answer, 'Refused: the file is too long for a replay (the hall takes at most ' +
                 '16 MiB).', 'bad');
    }
    send.disabled = true;
    say(answer, 'Sending ' + file.name + ' to the hall…');
    var r = await hall.submit(name, await file.text());
    send.disabled = false;
    say(answer, r.text, r.ok ? 'good' : 'bad');
    if (!r.ok) return;
    hall.remember(name);
    // The page of the table that holds the new entry.
    var offset = Math.floor((r.entry.rank - 1) / perpage) * perpage;
    history.replaceState(null, '', '?offset=' + offset);
    await show(offset, r.entry.id);
  }

  // Opens the game page on hall seeds: each game there asks for its seed at
  // the click that starts it, and the hall times it from that moment.
  function seedplay() {
    $('seedplay').disabled = true;
    say($('seedstate'), 'Opening the game…');
    location.href = 'index.html?hallseed=1';
  }

  $('seedplay').addEventListener('click', seedplay);
  // Back or Forward brings the page back from the browser's cache as it was
  // left: opening the game, its button off. Every button works again.
  window.addEventListener('pageshow', function(e) {
    if (!e.persisted) return;
    $('seedplay').disabled = false;
    say($('seedstate'), '');
    $('send').disabled = false;
  });
  $('name').value = hall.remembered();
  hall.limitname($('name'));
  $('upload').addEventListener('submit', enter);
  show(offsetof(location.search), 0);
})();

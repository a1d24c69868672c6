// The pages' side of the hall of fame's API: whether the site is served by a
// hall at all, the table, one entry, and a replay entered under a name with
// the hall's answer put in words. The API is at the server's root, wherever
// the hall serves the site's pages.
(function() {
  'use strict';

  var games = '/api/games';
  // The largest body the hall takes, as sent, and the largest replay's text
  // (what a gzipped one may inflate to).
  var maxbytes = 1 << 20, maxtext = 16 << 20;
  var probed = null;
  var namekey = 'vexaloid-hall-name';

  // "Try again in 30 seconds." from a Retry-After header.
  function later(res) {
    var s = parseInt(res.headers.get('Retry-After') || '', 10);
    if (!(s > 0)) return 'Try again later.';
    if (s < 120) return 'Try again in ' + s + (s === 1 ? ' second.' : ' seconds.');
    return 'Try again in ' + Math.ceil(s / 60) + ' minutes.';
  }

  // Why a request got no answer at all.
  function unreachable() {
    return navigator.onLine === false ? 'The hall of fame cannot be reached offline.' :
                                        'The hall of fame could not be reached.';
  }

  async function body(res) {
    try {
      return await res.json();
    } catch (e) {
      return {};
    }
  }

  function reason(b) {
    return b && typeof b.error === 'string' && b.error ? b.error : '';
  }

  // The hall's answer to an entry as a sentence, for each status it gives.
  var answers = {
    201: function(b) {
      return 'Entered at rank ' + b.rank + ' with a score of ' + b.score + ' (wave ' + b.wave +
             ').';
    },
    400: function(b) { return 'Refused: ' + (reason(b) || 'the name is not one the hall takes') + '.'; },
    // The same game entered before, or a hall seed already played.
    409: function(b) {
      var why = reason(b);
      return 'Refused: ' + (/seed/.test(why) ? why : 'this game is already in the hall of fame') +
             '.';
    },
    413: function(b) {
      return 'Refused: the file is too long for a replay (' +
             (reason(b) || 'the hall takes at most 1 MiB') + ').';
    },
    422: function(b) {
      return 'Refused: the replay does not prove its score (' +
             (reason(b) || 'it does not verify') + ').';
    },
    429: function(b, res) {
      return 'Refused for now: too many entries from this address. ' + later(res);
    },
    503: function(b, res) { return 'The hall of fame is busy; nothing was entered. ' + later(res); },
  };

  // The replay as it is sent: gzipped where the browser can (a long game's
  // text is several times its gzip, and the hall takes 1 MiB as sent), else
  // plain.
  async function packed(text) {
    var plain = {body: new Blob([text]), headers: {'Content-Type': 'text/plain'}};
    if (typeof CompressionStream !== 'function') return plain;
    try {
      var gz = plain.body.stream().pipeThrough(new CompressionStream('gzip'));
      return {body: await new Response(gz).blob(),
              headers: {'Content-Type': 'text/plain', 'Content-Encoding': 'gzip'}};
    } catch (e) {
      return plain;
    }
  }

  // Enters a replay (its text) under a name, with the hall seed it was played
  // on if any: {ok, entry, text}.
  async function submit(name, text, seed) {
    var res;
    var query = '?name=' + encodeURIComponent(cleanname(name));
    if (seed) query += '&seed=' + encodeURIComponent(seed);
    var sent = await packed(text);
    if (sent.body.size > maxbytes) return {ok: false, text: answers[413]({})};
    try {
      res = await fetch(games + query, {method: 'POST', headers: sent.headers, body: sent.body});
    } catch (e) {
      return {ok: false, unreachable: true,
              text: unreachable().slice(0, -1) + '; nothing was entered.'};
    }
    var b = await body(res);
    var say = answers[res.status];
    var words = say ? say(b, res) :
        'The hall of fame answered ' + res.status + (reason(b) ? ' (' + reason(b) + ')' : '') +
        '; nothing was entered.';
    return {ok: res.status === 201, entry: res.status === 201 ? b : null, text: words};
  }

  // A JSON answer of the API, or an Error whose message says what went wrong.
  async function get(path, what) {
    var res;
    try {
      res = await fetch(path);
    } catch (e) {
      throw new Error(unreachable());
    }
    if (!res.ok) {
      // Read whole, so the browser does not report the request as cut off.
      var b = await body(res);
      if (res.status === 404) throw new Error('There is no ' + what + ' in the hall of fame.');
      throw new Error('The hall of fame answered ' + res.status +
                      (reason(b) ? ' (' + reason(b) + ')' : '') + '.');
    }
    return res;
  }

  // A name as the hall counts it: composed (a letter typed with a separate
  // accent is one character, as the hall takes it), at most 16 characters
  // (code points, not the UTF-16 units an input's maxlength counts).
  function cleanname(text) {
    var name = String(text).normalize('NFC');
    var chars = Array.from(name);
    return chars.length > 16 ? chars.slice(0, 16).join('') : name;
  }

  // Keeps a name field to that rule as it is typed; the caret stays where it
  // was, counted from the end. Text an input method is still composing is
  // left alone until it is done.
  function limitname(input) {
    var clean = function() {
      var v = input.value, c = cleanname(v);
      if (c === v) return;
      var fromend = v.length - (input.selectionEnd === null ? v.length : input.selectionEnd);
      input.value = c;
      var at = Math.max(0, c.length - fromend);
      try {
        input.setSelectionRange(at, at);
      } catch (e) {}
    };
    input.addEventListener('input', function(e) {
      if (!e.isComposing) clean();
    });
    input.addEventListener('compositionend', clean);
    clean();
  }

  window.VexaloidHall = {
    cleanname: cleanname,
    limitname: limitname,
    submit: submit,

    // A start for one game: {seed, rng, expires}, or an Error that says why not.
    newseed: async function() {
      var res;
      try {
        res = await fetch('/api/seeds', {method: 'POST'});
      } catch (e) {
        throw new Error(unreachable());
      }
      var b = await body(res);
      if (res.status === 201) return b;
      if (res.status === 429) throw new Error('Too many seeds asked for from this address. ' + later(res));
      throw new Error('The hall of fame answered ' + res.status +
                      (reason(b) ? ' (' + reason(b) + ')' : '') + '.');
    },

    // {total, offset, games: [...]}, best first.
    list: async function(limit, offset) {
      var res = await get(games + '?limit=' + limit + '&offset=' + offset, 'such page');
      return res.json();
    },

    // One entry, and its replay's text.
    entry: async function(id) {
      return (await get(games + '/' + id, 'game ' + id)).json();
    },
    replay: async function(id) {
      return (await get(games + '/' + id + '.vxr', 'game ' + id)).text();
    },
    replayurl: function(id) { return games + '/' + id + '.vxr'; },

    // Whether a hall serves this site: asked once. The site's own hall.json
    // says no; a hall answers that address itself with yes. Either way the
    // request succeeds, so a page on a plain server logs no error.
    here: function() {
      if (!probed) {
        probed = fetch('hall.json', {cache: 'no-store'})
                     .then(function(res) { return res.ok ? res.json() : null; })
                     .then(function(b) { return !!(b && b.hall === true); })
                     .catch(function() {
                       // No network: asked again next time.
                       probed = null;
                       return false;
                     });
      }
      return probed;
    },

    // An entry's day as YYYY-MM-DD: the API's date is UTC ("2026-12-13T01:48:42Z"),
    // as the plain table shows it.
    day: function(g) {
      var m = /^\d{4}-\d\d-\d\d/.exec(String(g.date || ''));
      return m ? m[0] : String(g.date || '');
    },

    // How an entry's game was played, in words ("timed, 2 pauses (1.5 s),
    // played at 10 frames a second"), as the plain table says it; '' for a
    // game at full speed, untimed and never paused.
    played: function(g) {
      var words = [];
      if (g.timed) words.push('timed');
      if (g.pauses > 0) {
        var tenths = Math.floor((g.pauseframes * 10 + 30) / 60);
        words.push(g.pauses + (g.pauses === 1 ? ' pause (' : ' pauses (') +
                   Math.floor(tenths / 10) + '.' + (tenths % 10) + ' s)');
      }
      if (g.suspends > 0) {
        words.push(g.suspends + (g.suspends === 1 ? ' suspension' : ' suspensions'));
      }
      if (g.rate > 0 && g.rate < 60) words.push('played at ' + g.rate + ' frames a second');
      return words.join(', ');
    },

    // The name this browser entered under last, shared by the hall's page and
    // the game's offer; '' where the browser keeps nothing.
    remembered: function() {
      try {
        return localStorage.getItem(namekey) || '';
      } catch (e) {
        return '';
      }
    },

    remember: function(name) {
      try {
        localStorage.setItem(namekey, name);
      } catch (e) {
        // A browser that keeps nothing asks for the name again next time.
      }
    },

    maxbytes: maxbytes,
    maxtext: maxtext,
    // The name field's rule, as the hall checks it: 1 to 16 characters.
    maxname: 16,
  };
})();

// The page as an installed game: the service worker (sw.js) that lets it
// start with no network, the line that says a new version is ready, the
// browser asked to keep the game's storage once there is a best score, and
// the line that says nothing will be kept where the browser refuses storage.
(function() {
  'use strict';

  var lines = document.getElementById('pagelines');
  var said = {};
  var shown = [];  // lines that go when the next game starts
  var screen = '';

  // Says something once in this page, in a line at the top that stays until
  // the next game starts.
  function say(key, text) {
    if (said[key]) return;
    said[key] = true;
    var p = document.createElement('p');
    p.id = 'line-' + key;
    p.textContent = text;
    lines.appendChild(p);
    lines.hidden = false;
    shown.push(p);
  }

  var asked = false;  // persistent storage, asked for once a page

  // The game's state, looked at a few times a second.
  setInterval(function() {
    var s = window.vexaloidState && window.vexaloidState();
    if (!s) return;
    if (s.screen !== screen && (s.screen === 'getready' || s.screen === 'play')) {
      shown.forEach(function(p) { p.remove(); });
      shown = [];
      lines.hidden = !lines.firstChild;
    }
    screen = s.screen;
    if (s.frame >= 1 && !registered) register();
    if (s.hscore > 0 && !asked && !Module['watch']) {
      asked = true;
      keepstorage();
    }
  }, 250);

  // A browser that refuses storage altogether (a private window) still plays.
  function nostorage() {
    asked = true;
    say('nostorage', 'This browser keeps nothing for this page (a private window?): the ' +
                     'game plays, but its best score and replays will not be kept.');
  }
  window.addEventListener('vexaloid-nostorage', nostorage);
  if (Module['nostorage']) nostorage();

  // Phones' browsers clear a site's storage after days without a visit unless
  // it is kept for good. What the browser answered is told once a browser.
  function keepstorage() {
    var st = navigator.storage;
    if (Module['nostorage'] || !st || !st.persist || !st.persisted) return;
    st.persisted().then(function(already) {
      return already || st.persist();
    }).then(function(granted) {
      var answer = granted ? 'granted' : 'refused';
      try {
        if (localStorage.getItem('vexaloid-storage') === answer) return;
        localStorage.setItem('vexaloid-storage', answer);
      } catch (e) {
        // Told again next time.
      }
      say('storage', granted ?
          'Your best score and replays are kept: the browser will not clear them.' :
          'The browser may clear your best score after weeks without a visit; installing ' +
          'the game keeps it.');
    }, function() {});
  }

  // The service worker is registered once the first picture is up, so it
  // never competes with the game's own files for the network.
  var registered = false;
  var sw = navigator.serviceWorker;
  function register() {
    registered = true;
    if (!sw || !window.isSecureContext) return;
    sw.register('sw.js').then(watch, function(e) {
      console.warn('vexaloid: the game cannot be kept for offline play: ' + e.message);
    });
  }

  // Asks this version's worker something; resolves to its answer.
  function ask(what) {
    return new Promise(function(resolve) {
      sw.addEventListener('message', function got(e) {
        sw.removeEventListener('message', got);
        resolve(e.data);
      });
      sw.controller.postMessage(what);
    });
  }

  // A new version installed while this page runs an old one: a page that is
  // still on its splash and the only one of its version starts again in the
  // new one at once; any other goes on and says so.
  function newversion(reg) {
    if (!reg.waiting || !sw.controller) return;
    ask('pages').then(function(a) {
      var s = window.vexaloidState();
      if (a.pages <= 1 && s.screen === 'splash' && !Module['watch'] && reg.waiting) {
        sw.addEventListener('controllerchange', function() { location.reload(); });
        reg.waiting.postMessage('take-over');
        return;
      }
      say('update', 'A new version of Vexaloid is ready: it starts the next time the game ' +
                    'is opened.');
    });
  }

  function watch(reg) {
    var installing = function(w) {
      if (!w) return;
      w.addEventListener('statechange', function() {
        if (w.state === 'installed') newversion(reg);
      });
    };
    reg.addEventListener('updatefound', function() { installing(reg.installing); });
    installing(reg.installing);
    newversion(reg);
    // A page left open looks for a new version when it is shown again, and
    // every half hour.
    var update = function() { reg.update().catch(function() {}); };
    document.addEventListener('visibilitychange', function() {
      if (!document.hidden) update();
    });
    setInterval(update, 30 * 60 * 1000);
  }
})();

// The page's user data folder (/vexaloid: the best score, the replays) and
// its store in IndexedDB, in the layout Emscripten's IDBFS reads it with.
// Several tabs share one store, so a tab never writes its folder over it: it
// merges, in one readwrite transaction, the best score (the higher one wins)
// and its replays (the union, pruned as the game prunes its folder: the last
// 50 and every best). A page being left cannot wait for IndexedDB, so what it
// has not stored yet goes into localStorage at once, under a key of its own,
// and the next page to load takes it.
mergeInto(LibraryManager.library, {
  $VXStore__deps: ['$FS', '$IDBFS'],
  $VXStore: {
    root: '/vexaloid',
    kept: 50,                // the newest replays kept, besides every best
    db: null,
    stored: {},              // replay names this page knows are in the store
    storedbest: 0,           // the best score it knows the store holds
    busy: false,             // a merge is under way
    again: false,            // and something changed since it began
    failed: 0,               // merges failed in a row
    journal: 'vexaloid-unstored-' + Math.random().toString(36).slice(2),
    journalled: 0,           // times this page wrote its journal
    taken: [],               // other pages' journals, removed once stored

    best: function() {
      try {
        var b = FS.readFile(VXStore.root + '/hiscore.dat');
        return b.length >= 4 ? (b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) : 0;
      } catch (e) {
        return 0;
      }
    },

    setbest: function(v) {
      FS.writeFile(VXStore.root + '/hiscore.dat',
                   new Uint8Array([v & 255, (v >> 8) & 255, (v >> 16) & 255, (v >>> 24) & 255]));
    },

    // The replays in the folder ('.recording-…' is a game still being played).
    replays: function() {
      try {
        return FS.readdir(VXStore.root + '/replays').filter(function(n) {
          return n.length > 4 && n.slice(-4) === '.vxr' && n[0] !== '.';
        });
      } catch (e) {
        return [];
      }
    },

    // The names the game would keep of these: the newest (names begin with
    // the date and time) and every best.
    keep: function(names) {
      var sorted = names.slice().sort(), n = sorted.length;
      return sorted.filter(function(name, i) {
        return i + VXStore.kept >= n || name.indexOf('_best') >= 0;
      });
    },

    key: function(name) { return VXStore.root + '/replays/' + name; },

    entry: function(contents) {
      var e = {timestamp: new Date(), mode: contents ? 33206 : 16895};
      if (contents) e.contents = contents;
      return e;
    },

    // Loads the folder (before the game starts), then what pages left
    // unstored; done() when the game may read it.
    load: function(done) {
      FS.mkdir(VXStore.root);
      FS.mount(IDBFS, {}, VXStore.root);
      FS.syncfs(true, function(err) {
        if (err) console.warn('vexaloid: the stored best score could not be read: ' + err);
        VXStore.storedbest = VXStore.best();
        VXStore.replays().forEach(function(n) { VXStore.stored[n] = true; });
        if (VXStore.takejournals()) VXStore.store();
        done();
      });
    },

    // Puts the journals of pages left before their store ended into the
    // folder: the higher best, the replays it lacks. True when there were any.
    takejournals: function() {
      var keys = [];
      try {
        for (var i = 0; i < localStorage.length; i++) {
          var k = localStorage.key(i);
          if (k && k.indexOf('vexaloid-unstored-') === 0) keys.push(k);
        }
      } catch (e) {
        return false;
      }
      keys.forEach(function(k) {
        var j;
        try {
          j = JSON.parse(localStorage.getItem(k));
        } catch (e) {
          j = null;
        }
        VXStore.taken.push(k);
        if (!j || typeof j !== 'object') return;
        if (j.best > VXStore.best()) VXStore.setbest(j.best | 0);
        var files = j.files && typeof j.files === 'object' ? j.files : {};
        Object.keys(files).forEach(function(name) {
          if (!/^[^/.][^/]*\.vxr$/.test(name) || typeof files[name] !== 'string') return;
          FS.mkdirTree(VXStore.root + '/replays');
          var path = VXStore.key(name);
          if (!FS.analyzePath(path).exists) FS.writeFile(path, files[name]);
        });
      });
      return keys.length > 0;
    },

    // The page is being left: what it has not stored (a best score, kept
    // replays) goes into its journal now. `best` is the game's best as shown,
    // which the game itself may not have written yet.
    leave: function(best) {
      best = Math.max(best | 0, VXStore.best());
      var j = {best: best > VXStore.storedbest ? best : 0, files: {}}, any = j.best > 0;
      VXStore.keep(VXStore.replays()).forEach(function(name) {
        if (VXStore.stored[name]) return;
        try {
          j.files[name] = FS.readFile(VXStore.key(name), {encoding: 'utf8'});
          any = true;
        } catch (e) {}
      });
      try {
        if (!any) {
          localStorage.removeItem(VXStore.journal);
          return;
        }
        VXStore.journalled++;
        try {
          localStorage.setItem(VXStore.journal, JSON.stringify(j));
        } catch (e) {
          // Too large for localStorage: the best score at least.
          localStorage.setItem(VXStore.journal, JSON.stringify({best: j.best, files: {}}));
        }
      } catch (e) {
        // A browser that keeps nothing.
      }
    },

    // Merges the folder into the store in the background; a change made while
    // a merge runs is merged once more after it.
    store: function() {
      if (VXStore.busy) {
        VXStore.again = true;
        return;
      }
      VXStore.busy = true;
      var journalled = VXStore.journalled, taken = VXStore.taken.slice();
      var finish = function(err) {
        VXStore.busy = false;
        if (!err) {
          VXStore.failed = 0;
          try {
            taken.forEach(function(k) { localStorage.removeItem(k); });
            if (journalled === VXStore.journalled) localStorage.removeItem(VXStore.journal);
          } catch (e) {}
          VXStore.taken = VXStore.taken.filter(function(k) { return taken.indexOf(k) < 0; });
        } else if (++VXStore.failed < 3) {
          VXStore.again = true;
        } else {
          VXStore.failed = 0;
          console.warn('vexaloid: the best score could not be stored: ' + err);
        }
        if (VXStore.again) {
          VXStore.again = false;
          VXStore.store();
        }
        VX.wakestate();
      };
      IDBFS.getDB(VXStore.root, function(err, db) {
        if (err) return finish(err);
        try {
          VXStore.merge(db, finish);
        } catch (e) {
          finish(e);
        }
      });
    },

    merge: function(db, finish) {
      var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      var files = tx.objectStore(IDBFS.DB_STORE_NAME);
      var root = VXStore.root, best = VXStore.best(), names = VXStore.replays();
      var newbest = 0, kept = null;
      tx.oncomplete = function() {
        VXStore.storedbest = Math.max(VXStore.storedbest, newbest);
        VXStore.stored = {};
        kept.forEach(function(n) { VXStore.stored[n] = true; });
        finish(null);
      };
      tx.onabort = function() { finish(tx.error || 'the store was interrupted'); };
      files.get(root + '/hiscore.dat').onsuccess = function(e) {
        var c = e.target.result && e.target.result.contents;
        var there = c && c.length >= 4 ? (c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24) : 0;
        newbest = Math.max(there, best);
        if (best > there) {
          files.put(VXStore.entry(FS.readFile(root + '/hiscore.dat')), root + '/hiscore.dat');
        }
      };
      var prefix = root + '/replays/';
      files.getAllKeys(IDBKeyRange.bound(root + '/', root + '/\uffff')).onsuccess = function(e) {
        var keys = e.target.result, there = {};
        if (keys.indexOf(root + '/replays') < 0 && names.length) {
          files.put(VXStore.entry(null), root + '/replays');
        }
        keys.forEach(function(k) {
          if (k.indexOf(prefix) === 0) there[k.slice(prefix.length)] = true;
        });
        var all = Object.keys(there);
        names.forEach(function(n) { if (!there[n]) all.push(n); });
        kept = VXStore.keep(all);
        var keep = {};
        kept.forEach(function(n) { keep[n] = true; });
        // Another tab's newer games push old ones out, never its kept ones;
        // a replay never changes once written, so one there stays as it is.
        Object.keys(there).forEach(function(n) {
          if (!keep[n]) files.delete(prefix + n);
        });
        names.forEach(function(n) {
          if (keep[n] && !there[n]) files.put(VXStore.entry(FS.readFile(prefix + n)), prefix + n);
        });
      };
    },
  },
});

// The page's side of the web platform: the canvas and its size, keys, the
// mouse with Pointer Lock, the pacing by requestAnimationFrame, suspension
// (hidden page, Pointer Lock lost, Escape), full screen and the Web Audio
// output fed by the game's mixer. The C++ side (web_platform.cpp) calls these.
mergeInto(LibraryManager.library, {
  $VX__deps: ['$Asyncify', '$FS', '$VXStore'],
  $VX: {
    canvas: null,
    events: [],          // [type, a, b] waiting for the game's next look
    waiter: null,        // the sleeping present's wake-up
    next: -1,            // when the next game frame is due (rAF clock, ms)
    locked: false,       // Pointer Lock held now
    lettinggo: false,    // the page itself is releasing the lock
    lockfailed: false,   // the browser refused it: absolute positions instead
    paused: false,       // Escape or a lost Pointer Lock: suspended until a click
    leaving: false,      // the page is being left (pagehide)
    suspended: false,
    padwas: false,       // a gamepad's A or Start held at the last look
    padheld: false,      // and pressed while the page was paused
    soundtold: false,    // the page said sound needs a click or a tap
    playing: false,      // the game is past its splash and title
    ctx: null,           // the AudioContext, made by the first click
    audioend: 0,         // where the next mixed block starts (ctx clock, s)
    rate: 48000,
    state: {frame: 0, screen: 'splash', score: 0, hscore: 0, wave: 0, music: false},
    statewaiters: [],

    post: function(type, a, b) { VX.events.push([type, a || 0, b || 0]); },

    // A key typed into the page's own fields and buttons (a name for the hall
    // of fame) is theirs, not the game's.
    typing: function(e) {
      var t = e.target;
      return !!(t && t.closest && t.closest('input, textarea, select, button, a'));
    },

    // Drawing-buffer pixels per CSS pixel of the canvas.
    scale: function() {
      var r = VX.canvas.getBoundingClientRect();
      return r.width > 0 ? VX.canvas.width / r.width : 1;
    },

    // The canvas's buffer is the 640x480 picture itself, and the page shows it
    // at the largest whole multiple that fits its device pixels, sampled
    // nearest (pixelated), centred on black; on a page smaller than the
    // picture, scaled down smoothly. Where the page's width limits the picture
    // and that multiple would fill under 80% of it (a phone held upright), the
    // picture fills the width instead, smoothly. The browser's compositor
    // scales it on its way to the screen anyway: a blit onto a page-sized
    // buffer first would double the pixels drawn, which a software renderer
    // cannot afford at 60.
    resize: function() {
      var c = VX.canvas, dpr = window.devicePixelRatio || 1;
      // A band above the picture (the recorded game's name and score) takes its height.
      var band = document.getElementById('watchbar');
      var bh = band && !band.hidden ? Math.round(band.offsetHeight * dpr) : 0;
      var pw = Math.floor(window.innerWidth * dpr), ph = Math.floor(window.innerHeight * dpr) - bh;
      var n = Math.min(Math.floor(pw / 640), Math.floor(ph / 480)), w, h;
      if (n >= 1 && pw / 640 <= ph / 480 && 640 * n < 0.8 * pw) n = 0;
      if (n >= 1) {
        w = 640 * n;
        h = 480 * n;
      } else {
        var k = Math.min(pw / 640, ph / 480);
        w = Math.max(1, Math.floor(640 * k));
        h = Math.max(1, Math.floor(480 * k));
      }
      if (c.width !== 640 || c.height !== 480) { c.width = 640; c.height = 480; }
      var st = c.style;
      st.imageRendering = n >= 1 ? 'pixelated' : 'auto';
      st.width = w / dpr + 'px';
      st.height = h / dpr + 'px';
      st.left = VX.csslength(Math.floor((pw - w) / 2), dpr);
      st.top = VX.csslength(bh + Math.floor((ph - h) / 2), dpr);
      VX.placelines();
    },

    // The help lines never cover the picture in play: below it where they
    // fit, else in the margin beside it (a phone held sideways), else over
    // its bottom, shown on the splash and the title only (body.playing).
    placelines: function() {
      var box = document.getElementById('lines');
      if (!box) return;
      var r = VX.canvas.getBoundingClientRect();
      box.className = '';
      box.style.width = box.style.top = box.style.left = '';
      var h = box.offsetHeight;
      if (h === 0 || h + 16 <= window.innerHeight - r.bottom) return;
      if (r.left >= 150) {
        box.className = 'side';
        box.style.left = '0';
        box.style.width = Math.floor(r.left) + 'px';
        box.style.top = Math.max(0, Math.floor((window.innerHeight - box.offsetHeight) / 2)) + 'px';
        if (box.offsetHeight <= window.innerHeight) return;
        box.className = '';
        box.style.width = box.style.top = box.style.left = '';
      }
      box.className = 'over';
    },

    // A place DEVICE pixels from the page's edge as a CSS length. The layout
    // keeps lengths in 64ths of a CSS pixel, and a place between two device
    // pixels makes the compositor's sampling slip by one in some columns: at a
    // fractional pixel ratio the place moves by a few pixels to one whose
    // length is a whole number of 64ths.
    csslength: function(device, dpr) {
      for (var d = 0; d < 64; d++) {
        for (var s = device - d; s <= device + d; s += Math.max(1, 2 * d)) {
          var u = s * 64 / dpr;
          if (s >= 0 && Math.abs(u - Math.round(u)) < 1e-6) return Math.round(u) / 64 + 'px';
        }
      }
      return device / dpr + 'px';
    },

    // The page is suspended while it is hidden (or being left) or paused. The
    // game hears of it as an event and takes it in at once: a present asleep
    // until the next animation frame (which a hidden page never gives) is
    // woken, so the game's own suspension step runs now, on its own stack.
    setsuspended: function() {
      var s = document.hidden || VX.paused || VX.leaving;
      var note = document.getElementById('paused');
      if (note) note.hidden = !VX.paused;
      // The pointer shows while the page is paused (its lock let go).
      VX.canvas.style.cursor = VX.paused ? 'auto' : 'none';
      if (s === VX.suspended) return;
      VX.suspended = s;
      VX.post(s ? 7 : 8);
      if (VX.ctx) {
        if (s) VX.ctx.suspend(); else VX.ctx.resume();
      }
      VX.next = -1;
      VX.wakestate();
      if (s) VX.wake();
    },

    // Ends the present's sleep. Only the page's own callbacks call this, with
    // none of the game's code below them on the stack.
    wake: function() {
      var w = VX.waiter;
      if (!w) return;
      VX.waiter = null;
      w();
    },

    // Calls into the game while its loop sleeps (the mixer, from an animation
    // frame). Such a call runs on top of the sleeping game and must never sleep
    // itself: a second sleep would take the place of the first one's saved
    // stack, and the next wake-up would resume the wrong one. It stops the
    // game with a message instead of letting memory be overwritten.
    callin: function(f, a) {
      var sleeping = Asyncify.currData;
      var r = f(a);
      if (Asyncify.currData !== sleeping) {
        abort('the game waited inside a call from the page');
      }
      return r;
    },

    pause: function() {
      if (VX.paused) return;
      VX.paused = true;
      VX.setsuspended();
    },

    // A gamepad's A or Start, pressed and let go while the page is paused,
    // ends the pause like a click, and only ends it (the game never sees
    // that press). Read on every animation frame: the game reads no pad
    // while suspended.
    padpause: function() {
      var pressed = false;
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      for (var i = 0; pads && i < pads.length; i++) {
        var p = pads[i];
        if (!p || p.connected === false) continue;
        [0, 9].forEach(function(k) {
          var b = p.buttons[k];
          if (b && (typeof b === 'object' ? b.pressed || b.value > 0.5 : b > 0.5)) pressed = true;
        });
      }
      if (!VX.paused) {
        VX.padheld = false;
      } else if (pressed && !VX.padwas) {
        VX.padheld = true;
      } else if (!pressed && VX.padheld) {
        VX.padheld = false;
        VX.paused = false;
        VX.setsuspended();
      }
      VX.padwas = pressed;
    },

    // A gamepad was pressed. A pad is no gesture that lets a page start its
    // sound: where no click, tap or key has come yet, the page says once what
    // to do, and the first one starts it (VX.gesture).
    padpressed: function() {
      if (VX.ctx && VX.ctx.state === 'running') return;
      VX.unlockaudio();
      var ua = navigator.userActivation;
      if (VX.soundtold || !ua || ua.hasBeenActive) return;
      VX.soundtold = true;
      var note = document.getElementById('soundnote');
      if (!note) return;
      note.hidden = false;
      VX.placelines();
    },

    // Any click, tap or key may start the sound a pad could not.
    gesture: function() {
      if (VX.ctx && VX.ctx.state === 'suspended') VX.unlockaudio();
    },

    // The sound runs: the word about it goes.
    soundstate: function() {
      var note = document.getElementById('soundnote');
      if (note && !note.hidden && VX.ctx && VX.ctx.state === 'running') {
        note.hidden = true;
        VX.placelines();
      }
      VX.wakestate();
    },

    // The first click (the splash's) makes the audio context: browsers let
    // sound start only from a user's gesture.
    unlockaudio: function() {
      if (VX.ctx) {
        if (VX.ctx.state === 'suspended' && !VX.suspended) VX.ctx.resume();
        return;
      }
      var AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      try {
        VX.ctx = new AC({sampleRate: VX.rate, latencyHint: 'interactive'});
      } catch (e) {
        VX.ctx = new AC();
      }
      VX.ctx.onstatechange = VX.soundstate;
      VX.audioend = 0;
    },

    // Keeps about 80 ms of the mixer's output queued ahead of the audio clock.
    pumpaudio: function() {
      var ctx = VX.ctx;
      if (!ctx || ctx.state !== 'running' || ctx.sampleRate !== VX.rate) return;
      var block = 1024, lead = 0.08, now = ctx.currentTime;
      if (VX.audioend < now) VX.audioend = now + 0.01;
      while (VX.audioend < now + lead) {
        var ptr = VX.callin(Module['_vexaloid_mix'], block) >> 2;
        var buf = ctx.createBuffer(2, block, VX.rate);
        var l = buf.getChannelData(0), r = buf.getChannelData(1);
        for (var i = 0; i < block; i++) {
          l[i] = HEAPF32[ptr + 2 * i];
          r[i] = HEAPF32[ptr + 2 * i + 1];
        }
        var src = ctx.createBufferSource();
        src.buffer = buf;
        src.connect(ctx.destination);
        src.start(VX.audioend);
        VX.audioend += block / VX.rate;
      }
    },

    // One animation frame: feed the audio, then wake the game when a game
    // frame is due. Exactly 60 a second: at 120 or 144 Hz some animation frames
    // pass without one; a display at 60 Hz wakes it every time (2 ms of slack
    // for the callback's jitter). After a stall the schedule starts anew
    // instead of running frames to catch up.
    tick: function(t) {
      requestAnimationFrame(VX.tick);
      VX.pumpaudio();
      if (VX.paused || VX.padheld) VX.padpause();
      if (!VX.waiter || VX.suspended) return;
      var period = 1000 / 60;
      if (VX.next < 0 || t - VX.next > period) VX.next = t;
      if (t < VX.next - 2) return;
      VX.next += period;
      VX.wake();
    },

    wakestate: function() {
      var ws = VX.statewaiters;
      VX.statewaiters = [];
      for (var i = 0; i < ws.length; i++) ws[i]();
    },

    key: function(code) {
      switch (code) {
        case 'Space': return 1;
        case 'F1': return 2;
        case 'F2': return 3;
        case 'F3': return 4;
        default: return -1;
      }
    },

    togglefullscreen: function() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(function() {});
      }
    },

    listen: function() {
      var c = VX.canvas;
      window.addEventListener('resize', VX.resize);
      // The device's pixel ratio changes without a resize when the window
      // moves to a screen of another density.
      var watchratio = function() {
        matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
            .addEventListener('change', function() { VX.resize(); watchratio(); }, {once: true});
      };
      watchratio();
      document.addEventListener('visibilitychange', VX.setsuspended);
      // A page being left (or put in the back-forward cache) is suspended
      // like a hidden one, and what it has not stored yet is kept at once: it
      // may be gone before IndexedDB hears of it. A recorded game's best
      // score is not this browser's.
      window.addEventListener('pagehide', function() {
        VXStore.leave(Module['watch'] ? 0 : VX.state.hscore);
        VX.leaving = true;
        VX.setsuspended();
      });
      window.addEventListener('pageshow', function() {
        VX.leaving = false;
        VX.setsuspended();
      });
      ['pointerdown', 'keydown', 'touchend'].forEach(function(type) {
        window.addEventListener(type, VX.gesture, true);
      });
      window.addEventListener('keydown', function(e) {
        if (VX.typing(e)) return;
        if (e.code === 'Enter' && e.altKey) {
          e.preventDefault();
          if (!e.repeat) VX.togglefullscreen();
          return;
        }
        if (e.code === 'Escape') {
          // Escape belongs to the browser (it ends Pointer Lock and full
          // screen); in the page it pauses and never quits.
          if (!e.repeat) VX.pause();
          return;
        }
        var k = VX.key(e.code);
        if (k < 0) return;
        e.preventDefault();
        VX.unlockaudio();
        if (!e.repeat && !VX.suspended) VX.post(1, k);
      });
      window.addEventListener('keyup', function(e) {
        var k = VX.key(e.code);
        if (k < 0) return;
        if (!VX.typing(e)) e.preventDefault();
        VX.post(2, k);
      });
      c.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      c.addEventListener('mousedown', function(e) {
        e.preventDefault();
        VX.unlockaudio();
        // A recorded game being watched has no use for the pointer.
        if (!VX.locked && !VX.lockfailed && !Module['watch'] && c.requestPointerLock) {
          // A refusal is also told as 'pointerlockerror', heard below.
          var asked = c.requestPointerLock();
          if (asked && asked.catch) asked.catch(function() {});
        }
        if (VX.paused) {
          // The click that ends a pause only ends the pause.
          VX.paused = false;
          VX.setsuspended();
          return;
        }
        if (e.button === 0 || e.button === 2) VX.post(3, e.button === 0 ? 5 : 6);
      });
      window.addEventListener('mouseup', function(e) {
        if (e.button === 0 || e.button === 2) VX.post(4, e.button === 0 ? 5 : 6);
      });
      window.addEventListener('mousemove', function(e) {
        var s = VX.scale();
        if (VX.locked) {
          VX.post(5, e.movementX * s, e.movementY * s);
        } else {
          var r = c.getBoundingClientRect();
          VX.post(6, (e.clientX - r.left) * s, (e.clientY - r.top) * s);
        }
      });
      document.addEventListener('pointerlockchange', function() {
        var now = document.pointerLockElement === c;
        // Let go by the page itself (releasepointer) is no reason to pause.
        var lost = VX.locked && !now && !VX.lettinggo;
        VX.lettinggo = false;
        VX.locked = now;
        VX.post(9, now ? 1 : 0);
        if (lost) VX.pause();
      });
      document.addEventListener('pointerlockerror', function() {
        // No Pointer Lock here (a headless browser, a policy): the pointer's
        // own position steers instead.
        VX.lockfailed = true;
      });
    },
  },

  vxweb_init__deps: ['$VX', '$VXTouch'],
  vxweb_init: function() {
    VX.canvas = Module['canvas'] || document.getElementById('canvas');
    VX.canvas.style.cursor = 'none';
    VX.resize();
    VX.listen();
    VXTouch.listen();
    // The page gives the pointer back between games (to fill in a form)
    // without pausing; the next click on the picture takes it again.
    Module['releasepointer'] = function() {
      if (!VX.locked || !document.exitPointerLock) return;
      VX.lettinggo = true;
      document.exitPointerLock();
    };
    window['vexaloidState'] = function() {
      var s = VX.state;
      return {frame: s.frame, screen: s.screen, score: s.score, hscore: s.hscore,
              wave: s.wave, music: s.music, audio: VX.ctx ? VX.ctx.state : 'none',
              storing: VXStore.busy || VXStore.again};
    };
    requestAnimationFrame(VX.tick);
  },

  vxweb_settitle__deps: ['$VX'],
  // A recording being watched: the page's title names its player instead.
  vxweb_settitle: function(title) {
    if (!Module['watch']) document.title = UTF8ToString(title);
  },

  vxweb_setversion: function(text) {
    var v = document.getElementById('version');
    if (v) v.textContent = UTF8ToString(text);
  },

  // The last game's replay, read from the data folder, becomes the paused
  // note's download link.
  // It is also told to the page (the hall of fame's offer) as a
  // 'vexaloid-replay' event: {name, blob}.
  vxweb_offerreplay: function(path) {
    var name = UTF8ToString(path);
    var blob = new Blob([FS.readFile(name)], {type: 'text/plain'});
    name = name.replace(/^.*\//, '');
    window.dispatchEvent(new CustomEvent('vexaloid-replay', {detail: {name: name, blob: blob}}));
    var a = document.getElementById('replay');
    if (!a) return;
    if (a.href) URL.revokeObjectURL(a.href);
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.hidden = false;
  },

  // A watched recording that the game cannot read ('vexaloid-watchfailed',
  // {why}), the game no longer following it ('vexaloid-watchlost', {line}),
  // and the end of one shown to its end ('vexaloid-watchended', {score, wave}).
  vxweb_watchfailed: function(why) {
    window.dispatchEvent(new CustomEvent('vexaloid-watchfailed',
                                         {detail: {why: UTF8ToString(why)}}));
  },

  vxweb_watchlost: function(line) {
    window.dispatchEvent(new CustomEvent('vexaloid-watchlost',
                                         {detail: {line: UTF8ToString(line)}}));
  },

  vxweb_watchended: function(score, wave) {
    window.dispatchEvent(new CustomEvent('vexaloid-watchended',
                                         {detail: {score: score, wave: wave}}));
  },

  vxweb_state__deps: ['$VX'],
  vxweb_state: function(frame, screen, score, hscore, wave, music) {
    var s = VX.state;
    if (frame === 1) performance.mark('vexaloid-first-picture');
    s.frame = frame;
    s.screen = UTF8ToString(screen);
    s.score = score;
    s.hscore = hscore;
    s.wave = wave;
    s.music = music !== 0;
    // The help lines that sit over the picture go from the get-ready on.
    var playing = s.screen !== 'splash' && s.screen !== 'title';
    if (playing !== VX.playing) {
      VX.playing = playing;
      document.body.classList.toggle('playing', playing);
    }
  },

  // Fills ev[0..1] and returns the type of the next waiting event, 0 when none:
  // 1 key down, 2 key up, 3 button down, 4 button up (the game's key numbers),
  // 5 relative motion, 6 position (drawing-buffer pixels), 7 suspended,
  // 8 resumed, 9 Pointer Lock held (1) or not (0), 10 a finger's relative
  // motion (picture pixels), 11 a two-finger tap (a pad's Start).
  vxweb_nextevent__deps: ['$VX'],
  vxweb_nextevent: function(ev) {
    var e = VX.events.shift();
    if (!e) return 0;
    HEAPF64[ev >> 3] = e[1];
    HEAPF64[(ev >> 3) + 1] = e[2];
    return e[0];
  },

  vxweb_suspended__deps: ['$VX'],
  vxweb_suspended: function() { return VX.suspended ? 1 : 0; },

  // Sleeps until the next game frame is due.
  vxweb_waitframe__deps: ['$VX'],
  vxweb_waitframe: function() {
    return Asyncify.handleSleep(function(wakeUp) { VX.waiter = wakeUp; });
  },

  vxweb_delay__deps: ['$VX'],
  vxweb_delay: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, ms); });
  },

  // The start of a game just begun, when the page plays on hall seeds: the
  // page asks the hall (hallseed.js) and the game waits for its answer, 2 s
  // at most. 16 hex digits into `rng` and 1, or 0 for the game's own start.
  vxweb_askseed__deps: ['$VX'],
  vxweb_askseed: function(rng) {
    var ask = Module['askseed'];
    if (!ask) return 0;
    return Asyncify.handleSleep(function(wakeUp) {
      ask().then(function(hex) {
        if (!/^[0-9a-f]{16}$/.test(hex || '')) return wakeUp(0);
        stringToUTF8(hex, rng, 17);
        wakeUp(1);
      }, function() { wakeUp(0); });
    });
  },

  // Sleeps until the page's state changes, or 100 ms at most.
  vxweb_waitevents__deps: ['$VX'],
  vxweb_waitevents: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var done = false;
      var once = function() { if (!done) { done = true; wakeUp(); } };
      VX.statewaiters.push(once);
      setTimeout(once, 100);
    });
  },

  // Keeps the user data folder (the best score, the replays) in IndexedDB.
  vxweb_syncdata__deps: ['$VXStore'],
  vxweb_syncdata: function() { VXStore.store(); },

  // A file flushed by the game. The page's files live in memory and reach
  // IndexedDB by a merge (library_store.js): the flush asks for one and
  // returns at once, so the game never waits for the browser's storage (which
  // would make it sleep where it cannot, inside a call from the page).
  fd_sync__deps: ['$VXStore'],
  fd_sync: function(fd) {
    VXStore.store();
    return 0;
  },
});

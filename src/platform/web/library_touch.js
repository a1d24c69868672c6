// Touch on the page: fingers become the game's own pointer and buttons, so a
// game played by touch is an ordinary game (and an ordinary replay).
//  - a finger dragged anywhere (the black margins too) steers like a trackpad:
//    relative motion, a drag across the page's width crossing the ship's box;
//  - a short tap without movement is one left-button press (fire, leave the
//    splash, start a game, leave the pause); a second finger's tap fires
//    while the first steers;
//  - a finger held still for half a second is the right button (hyperspace);
//  - two fingers tapped together are a pad's Start (the pause).
// The page itself never scrolls, zooms, opens a menu or goes back in history.
mergeInto(LibraryManager.library, {
  $VXTouch__deps: ['$VX'],
  $VXTouch: {
    fingers: {},     // by identifier: {x, y, sx, sy, t, moved, held, timer}
    order: [],       // identifiers in the order they touched; the first steers
    waiting: false,  // a tap that may be half of a two-finger tap
    holdms: 500,     // a press held this long is the right button
    slop: 10,        // CSS pixels a tap may wander and stay a tap
    box: 450,        // the ship's box, in picture pixels across

    // Picture pixels per CSS pixel of a finger's motion.
    gain: function() { return VXTouch.box / Math.max(1, window.innerWidth); },

    tap: function() { VX.post(3, 5); VX.post(4, 5); },

    // A busy page gets some touches the browser has already committed to
    // (cancelable is false); holding those back is refused with a console
    // warning, and touch-action: none keeps the page still anyway.
    nodefault: function(e) { if (e.cancelable) e.preventDefault(); },

    // A waiting tap is a single tap after all.
    flush: function() {
      if (!VXTouch.waiting) return;
      VXTouch.waiting = false;
      VXTouch.tap();
    },

    start: function(e) {
      VXTouch.nodefault(e);
      var now = performance.now();
      for (var i = 0; i < e.changedTouches.length; i++) {
        var t = e.changedTouches[i], id = t.identifier;
        var f = {x: t.clientX, y: t.clientY, sx: t.clientX, sy: t.clientY, t: now,
                 moved: false, held: false, timer: 0};
        f.timer = setTimeout(function(f) {
          return function() {
            if (f.moved || VX.suspended) return;
            f.held = true;
            VXTouch.flush();
            VX.post(3, 6);
          };
        }(f), VXTouch.holdms);
        VXTouch.fingers[id] = f;
        VXTouch.order.push(id);
      }
    },

    move: function(e) {
      VXTouch.nodefault(e);
      var g = VXTouch.gain();
      for (var i = 0; i < e.changedTouches.length; i++) {
        var t = e.changedTouches[i], f = VXTouch.fingers[t.identifier];
        if (!f) continue;
        var dx = t.clientX - f.x, dy = t.clientY - f.y;
        f.x = t.clientX;
        f.y = t.clientY;
        if (!f.moved && Math.hypot(f.x - f.sx, f.y - f.sy) > VXTouch.slop) {
          f.moved = true;
          clearTimeout(f.timer);
          VXTouch.flush();
        }
        if (t.identifier === VXTouch.order[0] && !VX.suspended && (dx || dy))
          VX.post(10, dx * g, dy * g);
      }
    },

    end: function(e) {
      VXTouch.nodefault(e);
      VX.unlockaudio();
      var help = document.getElementById('touchhelp');
      if (help) help.hidden = true;
      var now = performance.now();
      for (var i = 0; i < e.changedTouches.length; i++) {
        var id = e.changedTouches[i].identifier, f = VXTouch.fingers[id];
        if (!f) continue;
        clearTimeout(f.timer);
        delete VXTouch.fingers[id];
        VXTouch.order.splice(VXTouch.order.indexOf(id), 1);
        if (f.held) {
          VX.post(4, 6);
          continue;
        }
        var tapped = e.type === 'touchend' && !f.moved && now - f.t < VXTouch.holdms;
        if (!tapped) continue;
        if (VX.paused) {
          // The tap that ends the page's pause only ends the pause.
          VX.paused = false;
          VX.setsuspended();
          continue;
        }
        // Another finger down, still and fresh: perhaps a two-finger tap.
        var other = VXTouch.order.length ? VXTouch.fingers[VXTouch.order[0]] : null;
        if (other && !other.moved && !other.held && now - other.t < VXTouch.holdms) {
          VXTouch.flush();
          VXTouch.waiting = true;
        } else if (!other && VXTouch.waiting) {
          VXTouch.waiting = false;
          VX.post(11);
        } else {
          VXTouch.flush();
          VXTouch.tap();
        }
      }
      if (!VXTouch.order.length) VXTouch.flush();
    },

    listen: function() {
      var opts = {passive: false};
      document.addEventListener('touchstart', VXTouch.start, opts);
      document.addEventListener('touchmove', VXTouch.move, opts);
      document.addEventListener('touchend', VXTouch.end, opts);
      document.addEventListener('touchcancel', VXTouch.end, opts);
      // No menu from a long press, no zoom from a pinch (Safari's gestures).
      document.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      document.addEventListener('gesturestart', function(e) { e.preventDefault(); });
      // The page says once, in words, how to play by touch; a recorded game
      // being watched is not played.
      var help = document.getElementById('touchhelp');
      if (help && !Module['watch'] && (navigator.maxTouchPoints > 0 || 'ontouchstart' in window)) {
        help.hidden = false;
        // A phone or a tablet needs no word on the mouse; a touch screen on a
        // machine with a mouse gets both, one above the other.
        var mouse = document.getElementById('help');
        if (mouse && matchMedia('(pointer: coarse)').matches) mouse.hidden = true;
        VX.placelines();
      }
    },
  },
});

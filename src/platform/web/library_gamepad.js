// The page's gamepads through the Gamepad API, read once per game frame by the
// C++ side (web_platform.cpp), which maps them as on the desktop.
mergeInto(LibraryManager.library, {
  // Fills 16 floats for each of the first `max` slots: connected (0 or 1), the
  // left stick's x and y, the left and right triggers, then the d-pad's up,
  // down, left and right, A, B, Start, Back and the left and right shoulders,
  // each 0 to 1, in the layout of the API's standard mapping. Returns the
  // number of pads connected.
  vxweb_readpads__deps: ['$VX'],
  vxweb_readpads: function(out, max) {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var buttons = [6, 7, 12, 13, 14, 15, 0, 1, 9, 8, 4, 5];
    var n = 0;
    for (var i = 0; i < (pads ? pads.length : 0); i++) {
      var p = pads[i];
      if (!p || p.connected === false || p.index >= max) continue;
      var at = (out >> 2) + p.index * 16;
      // The triggers by how far they are pulled, the others pressed or not.
      var value = function(k) {
        var b = p.buttons[k];
        if (b === undefined || b === null) return 0;
        if (typeof b !== 'object') return +b;
        if (k === 6 || k === 7) return b.value > 0 ? b.value : (b.pressed ? 1 : 0);
        return b.pressed || b.value > 0.5 ? 1 : 0;
      };
      HEAPF32[at] = 1;
      if (!VX.ctx || VX.ctx.state !== 'running') {
        for (var k = 0; k < p.buttons.length; k++) {
          if (value(k) > 0.5) {
            VX.padpressed();
            break;
          }
        }
      }
      HEAPF32[at + 1] = +(p.axes[0] || 0);
      HEAPF32[at + 2] = +(p.axes[1] || 0);
      for (var k = 0; k < buttons.length; k++) HEAPF32[at + 3 + k] = value(buttons[k]);
      n++;
    }
    return n;
  },
});

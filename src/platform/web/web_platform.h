// The platform of the browser: WebGL 2 on the page's canvas, keys and the
// mouse through the page's events (Pointer Lock where the browser grants it),
// requestAnimationFrame pacing at exactly 60 game frames a second, and Web
// Audio fed by the game's own mixer. The game's loops run unchanged: a present
// sleeps (Asyncify) until the browser's next due frame.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace vx {

class WebPlatform : public Platform {
  public:
    // Called at every present, with the number of pictures presented so far.
    std::function<void(int frame)> onpresent;
    // Called when the page is hidden or paused, from the game's own loop as it
    // takes the suspension in (never from the page's callbacks), so it may
    // wait for the browser like a present does.
    std::function<void()> onsuspend;
};

std::unique_ptr<WebPlatform> makewebplatform();

}  // namespace vx

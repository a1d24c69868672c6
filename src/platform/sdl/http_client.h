// The real HTTP client, on libcurl: a thread of its own for the game, or one
// exchange on the calling thread for the command line.
#pragma once

#include <memory>

#include "platform/http.h"

namespace vx {

std::unique_ptr<HttpClient> makehttpclient();
HttpAnswer httpexchange(const HttpRequest& r);

}  // namespace vx

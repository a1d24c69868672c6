// Empties the gameplay lists, in their declaration order.
#include "world/world.h"

namespace vx {

void clearplayfield(World& g) {
    eachplaylist(g, [](auto& list) { list.clear(); });
}

}  // namespace vx

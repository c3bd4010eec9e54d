/*
 * Fills the UTM zone list with 1 through 60, in order.
 */
#include "constants.h"

namespace terravant::constants {

std::array<int, 60> utm_zones() {
    std::array<int, 60> zones{};
    for (int i = 0; i < 60; ++i) zones[i] = i + 1;
    return zones;
}

}  // namespace terravant::constants

// The asteroids' values.
#include "rules/arithmetic.h"

namespace rules {

int AsteroidPoints(int size) {
    return size == SIZE_LARGE ? POINTS_LARGE : size == SIZE_MEDIUM ? POINTS_MEDIUM : POINTS_SMALL;
}

}  // namespace rules

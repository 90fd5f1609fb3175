#include "drawing/paint.h"

#include "display/point_handover.h"

namespace drawing {

// Placeholder until the fill is built.
void paintRegion(std::int16_t, std::int16_t) { display::resolveFirstPoint(); }

}  // namespace drawing

#pragma once

namespace numeric::detail::sineCosine {

// The remainder r = a - k pi/2 of a = aHi + aLo (pi/4 < a <= 2^31, its bits at 2^-64 or
// above) and an integer k from 1 to 2^31, as hi + lo, exact to far below the last bit of lo
// however small r is: the arithmetic is done in integers, with pi/2 to 192 bits.
void reduceExactly(double aHi, double aLo, double k, double& hi, double& lo);

}  // namespace numeric::detail::sineCosine

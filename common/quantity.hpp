// The one numeric type of the calculators.
#pragma once

namespace rechner {

// Every number that is read, computed, stored or written is an IEEE 754
// single-precision value. Calculations widen their operands to double,
// and round once to single precision when the result is stored.
using Quantity = float;

}  // namespace rechner

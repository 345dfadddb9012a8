// Floating-point numbers as text, in the form every value read from a
// database takes.
#pragma once

#include <string>

namespace tavimo {

// The general form with at most 15 significant digits, as printf's "%.15g"
// gives it ("." as the decimal point, no trailing zeros), except that an
// exponent is written "E", followed by "-" for a negative one and its digits
// without leading zeros: 0.1 -> "0.1", 100.0 -> "100", 1e20 -> "1E20",
// 1.5e-05 -> "1.5E-5". Never fails.
std::string FloatText(double value);

}  // namespace tavimo

/*
 * Checks FloatText, which turns a double into text, against printf's "%.15g" with the exponent
 * reshaped. It is tested first on hand-picked values and then on a wide spread of doubles: random
 * bit patterns, short decimals, powers of ten and the limits of the type. PrintfForm gives the
 * expected text for each value, and any mismatch is reported with that text.
 */
#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tavimo {
namespace {

// printf's "%.15g" with the exponent rewritten: "e+XX" -> "EXX",
// "e-0X" -> "E-X".
std::string PrintfForm(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string out(text);
  size_t e = out.find('e');
  if (e == std::string::npos) return out;
  std::string exponent = out.substr(e + 1);
  // printf always writes a sign after 'e', so the sign is noted and then erased.
  bool negative = exponent[0] == '-';
  exponent.erase(0, 1);
  // Strips the leading zeros of the exponent but keeps at least one digit: "05" becomes "5", "300"
  // stays, and "00" would become "0".
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return out.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

TEST(FloatTextTest, Examples) {
  // 12345678901234567.0 has 17 significant digits, so 15 digits round it and force the exponent
  // form. 1e15 switches to exponent form while 1e14 is written in full, because %g uses the
  // exponent once it reaches the precision of 15.
  const std::pair<double, std::string> cases[] = {
      {0.1, "0.1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {1e20, "1E20"},
      {1e-5, "1E-5"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {12345678901234567.0, "1.23456789012346E16"},
      {1.0 / 3, "0.333333333333333"},
      {0.0, "0"},
      {-0.0, "-0"},
      {5e-324, "4.94065645841247E-324"},
      {1.5e300, "1.5E300"},
      {9.9999999999999999e22, "1E23"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatText(value), text) << text;
}

// Every kind of double: decimals with few digits (the common case, met by
// the shortcut), any bit pattern (mostly 17 digits), powers of ten and their
// neighbours, subnormals, and the values that round up to a new exponent.
std::vector<double> ManyDoubles() {
  // A fixed seed draws the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(20261214);
  std::vector<double> values;
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Random bits can form NaN or infinity; only finite values are kept from this source.
    if (std::isfinite(value)) values.push_back(value);
    // A mantissa in [-1000000, 1000000] times a power of ten from 1e-30 to 1e29 gives decimals of
    // at most seven digits.
    int64_t mantissa = static_cast<int64_t>(random() % 2000001) - 1000000;
    values.push_back(static_cast<double>(mantissa) *
                     std::pow(10.0, static_cast<int>(random() % 60) - 30));
  }
  // Starts at -330, where pow underflows to zero, and runs up to 308. Each power comes with its
  // two neighbours and two values just below the next power; at 15 digits 9.999999999999999 rounds
  // up to a new exponent, while 9.99999999999999 does not.
  for (int p = -330; p <= 308; ++p) {
    double power = std::pow(10.0, p);
    values.insert(values.end(), {power, std::nextafter(power, 0.0),
                                 std::nextafter(power, std::numeric_limits<double>::infinity()),
                                 9.99999999999999 * power, 9.999999999999999 * power});
  }
  values.insert(values.end(), {DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, DBL_TRUE_MIN,
                               std::numeric_limits<double>::infinity()});
  return values;
}

TEST(FloatTextTest, SameAsPrintfForEveryKindOfDouble) {
  for (double value : ManyDoubles()) {
    // Every value is checked with both signs, so the minus sign, including that of -0, is covered
    // too.
    for (double signed_value : {value, -value}) {
      ASSERT_EQ(FloatText(signed_value), PrintfForm(signed_value)) << PrintfForm(signed_value);
    }
  }
}

}  // namespace
}  // namespace tavimo

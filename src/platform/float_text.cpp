#include "platform/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace tavimo {
namespace {

constexpr int kSignificantDigits = 15;

// "1e+20" -> "1E20", "1.5e-05" -> "1.5E-5": the exponent without "+" and
// without leading zeros.
std::string ExponentForm(std::string_view general) {
  size_t e = general.find('e');
  if (e == std::string_view::npos) return std::string(general);
  std::string out(general.substr(0, e));
  out += 'E';
  size_t digits = e + 1;
  if (general[digits] == '-') out += '-';
  if (general[digits] == '-' || general[digits] == '+') ++digits;
  while (digits + 1 < general.size() && general[digits] == '0') ++digits;
  out.append(general.substr(digits));
  return out;
}

// The general form of the number written by `digits` (no trailing zeros)
// times ten to `exponent`, `digits[0]` being the units digit.
std::string GeneralForm(bool negative, std::string_view digits, int exponent) {
  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= kSignificantDigits) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits.substr(1));
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    size_t units = static_cast<size_t>(exponent) + 1;
    out.append(digits.substr(0, units));
    if (digits.size() < units) out.append(units - digits.size(), '0');
    if (digits.size() > units) out.append(".").append(digits.substr(units));
  }
  return out;
}

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Finds `value` as units / 10^decimals with fewer than 16 digits in units,
// when dividing them gives `value` back. That decimal then lies within half
// a unit in the last place of `value`, much nearer than half a step of the
// 15th significant digit, so it is the number's 15-digit form. Most stored
// amounts are found with a few multiplications, far cheaper than rounding.
// Zero is left to the general way, which keeps the sign of -0.
bool AsShortDecimal(double value, int64_t& units, int& decimals) {
  if (value == 0) return false;
  for (int k = 0; k < static_cast<int>(std::size(kPowersOfTen)); ++k) {
    double scaled = value * kPowersOfTen[k];
    if (!(std::fabs(scaled) < 1e15)) return false;
    double whole = std::round(scaled);
    if (whole / kPowersOfTen[k] == value) {
      units = static_cast<int64_t>(whole);
      decimals = k;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FloatText(double value) {
  int64_t units = 0;
  int decimals = 0;
  if (AsShortDecimal(value, units, decimals)) {
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, units < 0 ? -units : units).ptr;
    int exponent = static_cast<int>(end - buffer) - 1 - decimals;
    while (end[-1] == '0') --end;
    return GeneralForm(units < 0, std::string_view(buffer, end), exponent);
  }
  char buffer[64];
  auto rounded = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                               kSignificantDigits);
  return ExponentForm(std::string_view(buffer, rounded.ptr));
}

}  // namespace tavimo

// Times the date-format conversion of one line holding N markers
// "日付形式変換（2024/1/5）", back to back, for each N given, and prints
// "N microseconds-per-line nanoseconds-per-marker" per N. Small lines are
// converted repeatedly until at least a quarter of a second has passed, so
// every figure rests on enough work to be read off the clock. A count whose
// one line would take longer than BUDGET seconds, judging by how the time grew
// between the two counts before it, is skipped and printed as "N skipped
// ESTIMATED-SECONDS".
//
//   date_marker_timing BUDGET N...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/date_markers.h"

namespace {

constexpr const char* kMarker = "日付形式変換（2024/1/5）";
constexpr const char* kConverted = "2024-01-05";

std::string LineOf(long markers) {
  std::string line;
  for (long i = 0; i < markers; ++i) line += kMarker;
  return line;
}

// The seconds one line of `markers` would take, from the two counts before.
double Estimate(long markers, long n1, double t1, long n2, double t2) {
  if (n1 <= 0 || n2 <= n1 || t1 <= 0) return t2 * static_cast<double>(markers) / n2;
  const double growth = std::log(t2 / t1) / std::log(static_cast<double>(n2) / n1);
  return t2 * std::pow(static_cast<double>(markers) / n2, std::max(1.0, growth));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const double budget = std::strtod(argv[1], nullptr);
  long n1 = 0, n2 = 0;
  double t1 = 0, t2 = 0;
  for (int i = 2; i < argc; ++i) {
    const long markers = std::strtol(argv[i], nullptr, 10);
    if (n2 > 0) {
      const double estimate = Estimate(markers, n1, t1, n2, t2);
      if (estimate > budget) {
        std::printf("%ld skipped %.0f\n", markers, estimate);
        continue;
      }
    }
    const std::string line = LineOf(markers);
    const size_t expected = static_cast<size_t>(markers) * std::string(kConverted).size();
    long repeats = 0;
    auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
      if (tavimo::DateFormatConvert(line).size() != expected) {
        std::fprintf(stderr, "date_marker_timing: wrong conversion of %ld markers\n", markers);
        return 1;
      }
      ++repeats;
      elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.25);
    const double per_line = elapsed.count() / static_cast<double>(repeats);
    std::printf("%ld %.1f %.2f\n", markers, per_line * 1e6,
                per_line * 1e9 / static_cast<double>(markers));
    n1 = n2, t1 = t2, n2 = markers, t2 = per_line;
  }
  return 0;
}

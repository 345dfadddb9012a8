#include "server/http/read_pace.h"

#include <algorithm>

namespace tavimo {

BodyPace::BodyPace(const ReadLimits& limits, PaceClock::time_point head_done)
    : window_(limits.body_window),
      needed_(limits.body_rate * static_cast<uint64_t>(limits.body_window.count()) / 1000),
      window_end_(head_done + limits.body_window) {}

// Bytes that arrive after a window's end belong to the next window, which
// begins at that end, or now when the server itself was busy past it.
bool BodyPace::Received(uint64_t bytes, PaceClock::time_point now) {
  if (now >= window_end_) {
    if (in_window_ < needed_) return false;
    in_window_ = 0;
    window_end_ = std::max(window_end_, now) + window_;
  }
  in_window_ += bytes;
  return true;
}

std::string SlowHeadReason(const ReadLimits& limits) {
  return "Request head not complete within " + std::to_string(limits.head_time.count()) + " ms";
}

std::string SlowBodyReason(const ReadLimits& limits) {
  return "Request body slower than " + std::to_string(limits.body_rate) + " bytes/s over " +
         std::to_string(limits.body_window.count()) + " ms";
}

}  // namespace tavimo

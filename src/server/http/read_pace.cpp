/*
 * Implements the window bookkeeping of WindowPace and the log reasons built from ReadLimits. The
 * byte quota per window is fixed at construction; Received checks it only once a window's end has
 * passed, and Taken counts its bytes before that check.
 */
#include "server/http/read_pace.h"

#include <algorithm>

namespace tavimo {

WindowPace::WindowPace(std::chrono::milliseconds window, uint64_t rate, PaceClock::time_point start)
    : window_(window),
      needed_(rate * static_cast<uint64_t>(window.count()) / 1000),
      window_end_(start + window) {}

// A window that ends while the server itself was busy past it is followed by
// one that begins now.
bool WindowPace::Received(uint64_t bytes, PaceClock::time_point now) {
  if (now >= window_end_) {
    // A failed window is left as it is, and the bytes of this call are not counted.
    if (in_window_ < needed_) return false;
    in_window_ = 0;
    // Here now is never before window_end_, so a window ending at 30 s and checked at 45 s is
    // followed by one ending at 75 s.
    window_end_ = std::max(window_end_, now) + window_;
  }
  in_window_ += bytes;
  return true;
}

bool WindowPace::Taken(uint64_t bytes, PaceClock::time_point now) {
  // Added before the end check, so bytes first seen at a window's end count for the window that is
  // ending.
  in_window_ += bytes;
  return Received(0, now);
}

std::string SlowHeadReason(const ReadLimits& limits) {
  return "Request head not complete within " + std::to_string(limits.head_time.count()) + " ms";
}

std::string SlowBodyReason(const ReadLimits& limits) {
  return "Request body slower than " + std::to_string(limits.body_rate) + " bytes/s over " +
         std::to_string(limits.body_window.count()) + " ms";
}

std::string SlowResponseReason(const ReadLimits& limits) {
  return "Response taken slower than " + std::to_string(limits.response_rate) + " bytes/s over " +
         std::to_string(limits.response_window.count()) + " ms";
}

}  // namespace tavimo

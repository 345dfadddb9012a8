// The pace a client must keep, so that one slow client cannot hold the
// single-threaded server: while it sends its request, the whole head within
// a time from the accept, then the body at an average rate over each window
// of time (or complete within it); while it reads the response, the same
// kind of rate over each window. Pure bookkeeping on time points that the
// caller supplies, so tests drive it without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tavimo {

using PaceClock = std::chrono::steady_clock;

struct ReadLimits {
  // The request line and header lines, from the accept.
  std::chrono::milliseconds head_time{30000};
  // Each window of this length after the head brings at least
  // body_rate bytes a second on average, or the rest of the body.
  std::chrono::milliseconds body_window{30000};
  uint64_t body_rate = 16 * 1024;
  // Each window of this length, from the first byte of the response on,
  // in which the server waits for the client to take more, sees at least
  // response_rate bytes a second taken on average.
  std::chrono::milliseconds response_window{30000};
  uint64_t response_rate = 16 * 1024;
};

// Bytes over consecutive windows of time: each window must bring at least
// `rate` bytes a second on average.
class WindowPace {
 public:
  WindowPace(std::chrono::milliseconds window, uint64_t rate, PaceClock::time_point start);

  // When the current window ends: the latest time to wait for bytes.
  PaceClock::time_point Deadline() const { return window_end_; }
  // Notes `bytes` received at `now` (0 when a wait ended without bytes):
  // bytes that arrive after a window's end belong to the next window.
  // False when a window ended with fewer bytes than the rate asks.
  bool Received(uint64_t bytes, PaceClock::time_point now);
  // Notes that `bytes` more had been taken by `now`, as counted at `now`:
  // what is first seen at a window's end was taken within that window.
  // False like Received.
  bool Taken(uint64_t bytes, PaceClock::time_point now);

 private:
  std::chrono::milliseconds window_;
  uint64_t needed_;  // bytes that one window must bring
  PaceClock::time_point window_end_;
  uint64_t in_window_ = 0;
};

// The reasons a connection is closed for, as the system log shows them.
std::string SlowHeadReason(const ReadLimits& limits);
std::string SlowBodyReason(const ReadLimits& limits);
std::string SlowResponseReason(const ReadLimits& limits);

}  // namespace tavimo

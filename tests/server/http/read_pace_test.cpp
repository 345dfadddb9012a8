#include "server/http/read_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavimo {
namespace {

using std::chrono::milliseconds;

// Bytes arriving some milliseconds after the head (0 bytes: a wait that
// ended without any), and whether the pace still holds; windows of 30 s at
// 16 KiB/s ask 491,520 bytes each.
TEST(WindowPaceTest, EachWindowMustBringTheRate) {
  struct Arrival {
    int64_t at_ms;
    uint64_t bytes;
    bool kept;
  };
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
  };
  const Case cases[] = {
      {"network speed",
       {{1, 1 << 20, true}, {2, 1 << 20, true}, {30001, 1 << 20, true}, {60002, 1 << 20, true}}},
      {"one byte every 20 s", {{20000, 1, true}, {40000, 1, false}}},
      {"enough in the first window, too little in the second",
       {{10000, 500000, true}, {30000, 1, true}, {59999, 1000, true}, {60000, 0, false}}},
      {"exactly the rate",
       {{29999, 491520, true}, {30000, 0, true}, {59999, 491520, true}, {60000, 0, true}}},
      {"one byte short", {{29999, 491519, true}, {30000, 0, false}}},
      {"silent from the start", {{30000, 0, false}}},
      {"the server busy past several windows after a full one",
       {{1000, 600000, true}, {95000, 600000, true}, {100000, 10, true}}},
  };
  const PaceClock::time_point start;
  for (const Case& c : cases) {
    WindowPace pace(milliseconds(30000), 16 * 1024, start);
    for (const Arrival& a : c.arrivals) {
      EXPECT_EQ(pace.Received(a.bytes, start + milliseconds(a.at_ms)), a.kept)
          << c.what << ", at " << a.at_ms << " ms";
    }
  }
}

// What a client has taken is only looked at now and then, at the latest at a
// window's end: what is first seen there was taken within that window.
TEST(WindowPaceTest, ProgressSeenAtAWindowsEndCountsForThatWindow) {
  struct Look {
    int64_t at_ms;
    uint64_t taken;  // more than at the previous look
    bool kept;
  };
  struct Case {
    const char* what;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      {"the rate, seen only at each end",
       {{30000, 491520, true}, {60000, 491520, true}, {90000, 491520, true}}},
      {"one byte short, seen at the end", {{30000, 491519, false}}},
      {"a full window, then nothing", {{100, 491520, true}, {30000, 0, true}, {60000, 0, false}}},
      {"seen late, after the server was busy", {{95000, 491520, true}, {125000, 0, false}}},
  };
  const PaceClock::time_point start;
  for (const Case& c : cases) {
    WindowPace pace(milliseconds(30000), 16 * 1024, start);
    for (const Look& look : c.looks) {
      EXPECT_EQ(pace.Taken(look.taken, start + milliseconds(look.at_ms)), look.kept)
          << c.what << ", at " << look.at_ms << " ms";
    }
  }
  // Bytes received at a window's end belong to the next one instead.
  WindowPace received(milliseconds(30000), 16 * 1024, start);
  EXPECT_FALSE(received.Received(491520, start + milliseconds(30000)));
}

TEST(WindowPaceTest, DeadlineIsTheEndOfTheCurrentWindow) {
  const PaceClock::time_point start;
  WindowPace pace(milliseconds(200), 1000, start);
  EXPECT_EQ(pace.Deadline(), start + milliseconds(200));
  ASSERT_TRUE(pace.Received(200, start + milliseconds(100)));
  ASSERT_TRUE(pace.Received(0, start + milliseconds(200)));
  EXPECT_EQ(pace.Deadline(), start + milliseconds(400));
}

}  // namespace
}  // namespace tavimo

#include "server/process_state.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

// A request may leave a definition name or script of many megabytes; the
// next request must not keep that memory for the rest of the process.
TEST(ProcessState, ForgettingTheDefinitionGivesItsMemoryBack) {
  SQLname.assign(8 << 20, 'n');
  SQLbun.assign(8 << 20, 's');
  ForgetLatestDefinition();
  EXPECT_TRUE(SQLname.empty());
  EXPECT_TRUE(SQLbun.empty());
  EXPECT_LT(SQLname.capacity(), 4096u);
  EXPECT_LT(SQLbun.capacity(), 4096u);
}

}  // namespace
}  // namespace tavimo

// The main program as a whole, run by the play-through driver: set-up, frames,
// the hit-point bar, death and respawn.
#include <gtest/gtest.h>

#include "tests/game/playthrough.h"

TEST(MainLoop, DriverSmoke) {
  std::string why;
  if (!PlaythroughsAvailable(&why)) GTEST_SKIP() << why;
  Playthrough run("smoke");
  run.Dump(3).Capture(3).Until(5);
  PlaythroughResult result = run.Run();
  ASSERT_TRUE(result.ran) << result.output;
  EXPECT_EQ(result.At(3).Number("MapX"), 100);
  EXPECT_EQ(result.At(3).Number("MessageMode"), -1);
}

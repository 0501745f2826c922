// The pixel pipeline's depth from an interpolated double: NaN and values at
// or below zero give 0, values at or above 2^32 - 1 the largest depth, the
// rest their integer part.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "console/gs/internal/Pixel.h"

namespace console::gs::test {
namespace {

uint32_t Expected(double z) {
  if (!(z > 0.0)) return 0;
  if (z >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(z);
}

TEST(GsDepthTest, InterpolatedDepthIsBoundedAndTruncated) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double z;
    uint32_t depth;
  } cases[] = {{nan, 0},
               {-nan, 0},
               {-inf, 0},
               {-1.5, 0},
               {-0.0, 0},
               {0.0, 0},
               {std::numeric_limits<double>::denorm_min(), 0},
               {0.999, 0},
               {1.0, 1},
               {2147483647.5, 2147483647u},
               {2147483648.0, 2147483648u},
               {4294967294.99, 4294967294u},
               {4294967295.0, 0xFFFFFFFFu},
               {4294967296.5, 0xFFFFFFFFu},
               {1e300, 0xFFFFFFFFu},
               {inf, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(raster::ToDepth(c.z), c.depth) << c.z;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> spread(-1e3, 4294967295.0 + 1e3);
  for (int i = 0; i < 100000; ++i) {
    const double z = spread(rng);
    ASSERT_EQ(raster::ToDepth(z), Expected(z)) << z;
  }
}

}  // namespace
}  // namespace console::gs::test

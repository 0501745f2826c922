// The observer-distance cache, the dataset time source and the performance
// counters.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/ObserverDistanceCache.h"
#include "kit/Core/PerfCounter.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

// Distances by pair; 0 is a handle that names no DO.
struct Distances : Kit::DistanceSource {
  int asked = 0;
  bool GetDistanceTo(uint32_t observer, uint32_t object, float& d) override {
    ++asked;
    if (observer == 0 || object == 0) return false;
    d = static_cast<float>(observer * 10 + object);
    return true;
  }
};

TEST(KitObserverDistance, SamePairWithinASecondIsNotAskedAgain) {
  RunOnEe([] {
    Kit::ObserverDistanceCache& cache = Kit::ObserverDistanceCache::GetInstance();
    cache.Clear();
    EXPECT_EQ(cache.GetStoredValue(), -1.0f);
    EXPECT_EQ(cache.GetDistance(1, 2), -1.0f) << "no source";
    Distances source;
    cache.SetSource(&source);
    const struct {
      uint32_t observer, object;
      uint32_t sleepBefore;
      float distance;
      int asked;  // total asks after this query
    } cases[] = {
        {1, 2, 0, 12.0f, 1},      // first ask
        {1, 2, 999, 12.0f, 1},    // cached
        {1, 3, 0, 13.0f, 2},      // another DO
        {2, 3, 0, 23.0f, 3},      // another observer
        {2, 3, 1001, 23.0f, 4},   // older than 1000 ms
        {0, 3, 0, -1.0f, 5},      // unresolved: not stored
        {2, 3, 0, 23.0f, 5},      // the stored entry is still there
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.observer << "->" << c.object << " after " << c.sleepBefore);
      if (c.sleepBefore) Kit::Thread::Sleep(c.sleepBefore);
      EXPECT_EQ(cache.GetDistance(c.observer, c.object), c.distance);
      EXPECT_EQ(source.asked, c.asked);
    }
    cache.SetSource(nullptr);
    cache.Clear();
  });
}

Kit::Time SessionTime() { return Kit::Time(4242); }

TEST(KitDataSetTime, ZeroUntilASourceIsInstalled) {
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 0);
  Kit::DataSetTimeSource::Install(&SessionTime);
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 4242);
  Kit::DataSetTimeSource::Install(nullptr);
  EXPECT_EQ(Kit::DataSetTimeSource::GetTime().GetValue(), 0);
}

TEST(KitPerfCounter, CountersLinkAndUnlink) {
  const uint32_t before = Kit::PerfCounter::GetCounterCount();
  {
    Kit::PerfCounter a("a", Kit::Time(1));
    auto* b = new Kit::PerfCounter("b", Kit::Time(2));
    Kit::PerfCounter c("c", Kit::Time(3));
    EXPECT_EQ(Kit::PerfCounter::GetCounterCount(), before + 3);
    delete b;  // from the middle of the list
    EXPECT_EQ(Kit::PerfCounter::Find("b"), nullptr);
    EXPECT_EQ(Kit::PerfCounter::Find("a"), &a);
    a.SetName("renamed");
    EXPECT_EQ(Kit::PerfCounter::Find("renamed"), &a);
    a.Increment();
    a.AddSample(5, Kit::Time(10));
    a.AddSample(7, Kit::Time(11));
    EXPECT_EQ(a.GetCount(), 3u);
    EXPECT_EQ(a.GetSampleTotal(), 12);
    EXPECT_EQ(a.GetLastSample(), 7);
    EXPECT_EQ(a.GetLastSampleTime().GetValue(), 11);
  }
  EXPECT_EQ(Kit::PerfCounter::GetCounterCount(), before);
  Kit::DataSetPerfCounters set("ds_position");
  EXPECT_STREQ(set.GetTypeName().CStr(), "ds_position");
  EXPECT_FALSE(set.IsInitialized());
  EXPECT_EQ(set.GetUpdateCounter(), nullptr);
  EXPECT_EQ(set.GetSizeCounter(), nullptr);
}

}  // namespace

// The model animation queue: scheduled render animations once, looping and
// back and forth, blends whose values ramp with their position, and
// entries replaced by animation and channel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "anim/ModelAnimQueue.h"

namespace {

using vrk::ModelAnimQueue;

// A model set whose render animation n is lengths[n] frames long; records
// what it was told to show.
class RecordingTarget : public vrk::RenderAnimTarget {
 public:
  int32_t GetRenderAnimLength(int32_t anim) const override {
    const auto found = lengths.find(anim);
    return found != lengths.end() ? found->second : 0;
  }
  void PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) override {
    shown.push_back("anim " + std::to_string(anim) + " frame " + std::to_string(frame) + " channel " +
                    std::to_string(channel));
  }
  void PlayRenderAnimBlend(int32_t anim, int32_t channel, float first, float second) override {
    blends.push_back({static_cast<float>(anim), static_cast<float>(channel), first, second});
  }
  std::map<int32_t, int32_t> lengths{{1, 10}, {2, 0}};
  std::vector<std::string> shown;
  std::vector<std::vector<float>> blends;
};

TEST(ModelAnimQueue, ScheduledAnimationsRunOnceLoopOrBackAndForth) {
  struct Case {
    const char* what;
    int32_t mode;
    float rate;
    float dt;
    float position;
    float rateAfter;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"once stops on its last frame", ModelAnimQueue::kOnce, 30.0f, 0.4f, 9.0f, 0.0f, {"anim 1 frame 9 channel 3"}},
      {"a loop wraps", ModelAnimQueue::kLoop, 30.0f, 0.4f, 2.0f, 30.0f, {"anim 1 frame 2 channel 3"}},
      {"back and forth reflects", 1, 30.0f, 0.4f, 7.99f, -30.0f, {"anim 1 frame 7 channel 3"}},
      {"backwards below 0 turns", ModelAnimQueue::kLoop, -30.0f, 0.1f, 3.0f, 30.0f, {"anim 1 frame 3 channel 3"}},
      {"the same frame is not shown again", ModelAnimQueue::kOnce, 1.0f, 0.5f, 0.5f, 1.0f, {}},
      {"a loop far past its end wraps at once", ModelAnimQueue::kLoop, 3.0e8f, 1.0f, 0.0f, 3.0e8f, {}},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    ModelAnimQueue queue(&target);
    queue.Schedule(c.mode, 1, 3, c.rate);
    queue.Update(c.dt);
    const ModelAnimQueue::Scheduled* s = queue.FindScheduled(1, 3);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_NEAR(s->position, c.position, 1e-4f) << c.what;
    EXPECT_EQ(s->rate, c.rateAfter) << c.what;
    EXPECT_EQ(target.shown, c.shown) << c.what;
  }
}

TEST(ModelAnimQueue, EntriesAreReplacedByAnimationAndChannel) {
  RecordingTarget target;
  ModelAnimQueue queue(&target);
  queue.Schedule(ModelAnimQueue::kOnce, 1, 0, 30.0f);
  queue.Update(0.4f);
  queue.Update(0.4f);
  EXPECT_EQ(target.shown.size(), 1u) << "a finished once-mode entry stays where it stopped";
  queue.Schedule(ModelAnimQueue::kLoop, 1, 0, 10.0f);
  queue.Schedule(ModelAnimQueue::kLoop, 1, 1, 10.0f);
  EXPECT_EQ(queue.GetScheduledCount(), 2);
  EXPECT_EQ(queue.FindScheduled(1, 0)->position, 0.0f) << "restarted";
  EXPECT_EQ(queue.FindScheduled(1, 0)->mode, ModelAnimQueue::kLoop);

  queue.PlayNow(4, 1, 1);
  EXPECT_EQ(queue.FindScheduled(1, 1), nullptr);
  EXPECT_EQ(target.shown.back(), "anim 1 frame 4 channel 1");

  // An animation the model set reports empty never shows a frame.
  target.shown.clear();
  queue.Schedule(ModelAnimQueue::kLoop, 2, 0, 30.0f);
  queue.Update(1.0f);
  for (const std::string& line : target.shown) EXPECT_EQ(line.find("anim 2"), std::string::npos) << line;
}

TEST(ModelAnimQueue, BlendsRampTheirValuesWithTheirPosition) {
  RecordingTarget target;
  ModelAnimQueue queue(&target);
  queue.SetBlend(ModelAnimQueue::kOnce, 5, 1, 2.0f, 0.5f, 1.0f);
  queue.Update(0.5f);
  ASSERT_EQ(target.blends.size(), 1u);
  EXPECT_EQ(target.blends[0], (std::vector<float>{5, 1, 0.125f, 0.25f}));
  queue.Update(2.0f);
  EXPECT_EQ(target.blends.back(), (std::vector<float>{5, 1, 0.5f, 1.0f})) << "once: held at its length";
  EXPECT_EQ(queue.FindBlend(5, 1)->rate, 0.0f);
  queue.Update(1.0f);
  EXPECT_EQ(target.blends.size(), 2u) << "a stopped blend sets nothing";

  queue.SetBlend(3, 5, 1, 2.0f, 1.0f, 2.0f);  // back and forth, replacing the first
  EXPECT_EQ(queue.GetBlendCount(), 1);
  queue.Update(2.5f);
  const ModelAnimQueue::Blend* b = queue.FindBlend(5, 1);
  EXPECT_NEAR(b->position, 1.49f, 1e-5f);
  EXPECT_EQ(b->rate, -1.0f);
  EXPECT_NEAR(target.blends.back()[2], 0.745f, 1e-5f);

  queue.SetBlend(ModelAnimQueue::kLoop, 6, 0, 0.0f, 1.0f, 1.0f);
  target.blends.clear();
  queue.Update(0.1f);
  ASSERT_EQ(target.blends.size(), 1u) << "a blend without a length has nothing to ramp";
  EXPECT_EQ(target.blends[0][0], 5.0f);

  // Blending everything out zeroes both values of each blend in order and
  // starts each again from position 0.
  target.blends.clear();
  queue.BlendOutAll();
  EXPECT_EQ(target.blends, (std::vector<std::vector<float>>{{5, 1, 0, 0}, {6, 0, 0, 0}}));
  EXPECT_EQ(queue.FindBlend(5, 1)->position, 0.0f);
  EXPECT_EQ(queue.FindBlend(6, 0)->position, 0.0f);
}

// A looping blend goes back round by its length once per step: a step
// longer than the length leaves it beyond the end until the next.
TEST(ModelAnimQueue, ALoopingBlendGoesRoundOncePerStep) {
  RecordingTarget target;
  ModelAnimQueue queue(&target);
  queue.SetBlend(ModelAnimQueue::kLoop, 7, 2, 2.0f, 1.0f, 2.0f);
  queue.Update(2.5f);
  const ModelAnimQueue::Blend* loop = queue.FindBlend(7, 2);
  ASSERT_NE(loop, nullptr);
  EXPECT_FLOAT_EQ(loop->position, 0.5f);
  EXPECT_EQ(loop->rate, 1.0f) << "still forwards";
  EXPECT_EQ(target.blends.back(), (std::vector<float>{7, 2, 0.25f, 0.5f}));
  queue.Update(5.0f);
  EXPECT_FLOAT_EQ(loop->position, 3.5f);
  EXPECT_EQ(target.blends.back(), (std::vector<float>{7, 2, 1.75f, 3.5f}));
}

}  // namespace

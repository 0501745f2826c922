// "animreel" chunks: the input is a symbol list and a chunk body as the
// chunk-file loader hands them to the reel type. A reel that is built is
// sampled on every channel (with and without a player's states), cached,
// released through the manager, combined with itself and measured.
#include <vector>

#include "anim/AnimManager.h"
#include "anim/AnimReel.h"
#include "foundation/Alloc.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"

namespace {

void Exercise(vrk::AnimReel& reel) {
  const int32_t n = reel.GetChannelCount();
  std::vector<void*> states(static_cast<size_t>(n), nullptr);
  auto* words = static_cast<uint32_t*>(vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(n + 1) * 4, 0));
  for (int32_t i = 0; i < n; ++i) {
    const vrk::ReelChannel* c = reel.GetEntry(i).Channel();
    states[i] = c != nullptr ? c->CreateChannelState() : nullptr;
    words[i] = console::ToAddr(states[i]);
  }
  vrk::ChannelSamplePos pos;
  pos.states = words;
  const float times[] = {0.0f, 0.02f, 0.5f, 1.7f, 0.3f, -0.2f, 1e9f};
  const int32_t frames[] = {0, 1, 15, 51, 9, -6, 70000};
  for (int32_t i = 0; i < n; ++i) {
    const vrk::ReelChannelEntry& e = reel.GetEntry(i);
    for (size_t k = 0; k < sizeof(times) / sizeof(times[0]); ++k) {
      const float t = times[k];
      reel.Sample(e.target, e.group, e.axis, nullptr, t);
      pos.frame = frames[k];
      pos.fraction = 0.6f;
      reel.Sample(e.target, e.group, e.axis, &pos, t);
    }
    reel.SampleDeltaAt(i, 0.0f, 0.4f, &pos);
    int32_t hint = 0;
    reel.FindChannel(e.target, e.group, e.axis, &hint);
    reel.IsFlagOn(e.target, 0.1f, nullptr);
    if (vrk::ReelChannel* c = e.Channel()) {
      c->GetFirstValue();
      c->GetDuration(&reel, reel.GetRate());
    }
  }
  for (void* s : states) vrk::Alloc::s_defAllocator->Free(s);
  vrk::Alloc::s_defAllocator->Free(words);
  uint32_t bits = 0;
  reel.GetUsageBits(bits, true);
  vrk::Array<uint32_t> sizes;
  reel.GatherChannelStates(sizes);
  reel.GetDuration();
  reel.AcquireFrameCache();
  reel.ReleaseFrameCache();
  for (int i = 0; i < 5; ++i) vrk::AnimManager::Update(0.0f);
  vrk::RefPtr<vrk::CombinedAnimReel> both(
      new (vrk::AnimReel::kCategory) vrk::CombinedAnimReel(&reel, &reel, nullptr));
  both->GetDuration();
  both->AcquireFrameCache();
  both->ReleaseFrameCache();
}

}  // namespace

VX_FUZZ_TARGET(anim_reel) {
  CreateStreamManager();
  vrk::CreateAnimManager(nullptr);
  {
    fuzz::BodyInput body(data, fuzz::CappedSize(size));
    vrk::RefPtr<vrk::RefObject> held(vrk::AnimManager::Get()->GetReelResource()->Read(body.Input(), vrk::Symbol("fuzzed")));
    if (auto* reel = static_cast<vrk::AnimReel*>(held.Get())) Exercise(*reel);
  }
  vrk::DestroyAnimManager();
  DestroyStreamManager();
}

// The EE sound driver started against the real audiodrv.IRX for one test
// body, and shut down after it whatever the body did.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "SoundLink.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/Spu2CommandQueue.h"

namespace sound_test {

// Runs body on the EE with the module loaded and the driver initialised.
inline void WithDriver(const std::function<void()>& body) {
  console::test::RunOnEe([&] {
    SoundLink module;  // loads audiodrv.IRX
    vrk::SND_Init();
    body();
    vrk::SND_Shutdown();
    vrk::SND_SetReplyHandlers({});
    vrk::SND_VoiceMasks() = {};
    for (int core = 0; core < 2; ++core) {
      vrk::SND_SetReverbType(core, 0);
      vrk::SND_SetReverbDepth(core, 0);
    }
  });
}

// Pumps until the module has run every message sent and its replies have
// come back, then `calls` more calls.
inline void Settle(int calls = 3) {
  vrk::EeSndRpc& link = vrk::GetSoundLink();
  link.PumpUntilIdle();
  const uint32_t until = link.CallsSent() + static_cast<uint32_t>(calls);
  while (link.CallsSent() < until || link.IsBusy()) link.Pump();
}

// One frame step, returned once the module has run its batch and reported
// the voices.
inline void RunFrame() {
  vrk::SND_Update(0.0f);
  while (!vrk::SND_FrameDone()) vrk::GetSoundLink().Pump();
  Settle();
}

inline uint16_t VoiceEntry(int index) { return iop::SdVoiceEntry(index % 2, index / 2); }

}  // namespace sound_test

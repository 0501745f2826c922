// The driver's voices: allocation order, priorities and stealing, key-on
// with its registers, key-off and release, and the end of a sample seen in
// the module's voice addresses.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "vrkSound/ps2/SpuRam.h"

namespace sound_test {
namespace {

using namespace vrk;

// A record that voices can play: listed at an address, marked resident.
SndSample* ResidentAt(uint32_t address) {
  SndSample* s = SND_NewSample(address, 64, 0);
  SND_SampleUploaded(s->id);
  return s;
}

void Key(int voice, SndSample* sample, float hz) {
  SND_SetVoiceSample(voice, sample);
  SND_SetVoiceFreq(voice, hz);
  SND_SetVoiceVolume(voice, 0x4000, 0x4000);
  SND_PlayVoice(voice);
}

TEST(SoundVoices, AllocationTakesCoreOneFirstAndStealsOnlyLowerPriorities) {
  WithDriver([] {
    LostVoices::Seen().clear();
    // Any core: odd indices before even ones.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(SND_AllocChannel(-1, 5, LostVoices::Record), 2 * i + 1);
    EXPECT_EQ(SND_AllocChannel(-1, 5, LostVoices::Record), 0) << "the 25th goes to core 0";
    EXPECT_EQ(SND_AllocChannel(7, 9, LostVoices::Record), -1) << "no such core";

    // Core 1 full at priority 5: the same priority is refused; a higher one
    // steals the first voice in scan order, and its owner hears of it.
    EXPECT_EQ(SND_AllocChannel(1, 5, LostVoices::Record), -1);
    SndSample* sample = ResidentAt(0x5020);
    Key(1, sample, 48000.0f);
    ASSERT_EQ(SND_GetVoice(1).playing, 1);
    EXPECT_EQ(SND_AllocChannel(1, 6, LostVoices::Record), 1);
    EXPECT_EQ(LostVoices::Seen(), std::vector<int>{1});
    EXPECT_EQ(SND_GetVoice(1).priority, 6);
    EXPECT_EQ(SND_GetVoice(1).playing, 0);

    // The lowest priority goes first, whatever its place.
    SND_SetVoicePriority(13, 2);
    EXPECT_EQ(SND_AllocChannel(1, 6, LostVoices::Record), 13);
    EXPECT_EQ(LostVoices::Seen().size(), 1u) << "a victim that was not playing is taken without a callback";

    testing::internal::CaptureStderr();
    const int orphan = SND_AllocChannel(0, 99, nullptr);
    SND_LoseChannel(orphan);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("NULL lostfunc passed to SND_AllocChannel"), std::string::npos) << err;
    EXPECT_NE(err.find("NULL lostfunc detected"), std::string::npos) << err;
    EXPECT_EQ(SND_GetVoice(orphan).allocated, 0);
    SND_DumpSample(sample);
  });
}

TEST(SoundVoices, KeyOnQueuesTheVoiceRegistersFromFrequencyAndGains) {
  struct Case {
    float hz;
    uint32_t pitch;
  };
  for (const Case c : {Case{44100.0f, 3763}, Case{48000.0f, 4096}, Case{500.0f, 42}, Case{200000.0f, 17066}})
    EXPECT_EQ(SND_PitchRegister(c.hz), c.pitch) << c.hz;
  EXPECT_EQ(SND_VolumeRegister(-1.0f), 0x4000);
  EXPECT_EQ(SND_VolumeRegister(0.0f), 0);

  WithDriver([] {
    LostVoices::Seen().clear();
    SndSample* sample = ResidentAt(0x5020);
    const int voice = SND_AllocChannel(-1, 1, LostVoices::Record);
    SND_SetVoiceVolume(voice, 0x7FFF, 0);
    EXPECT_NEAR(Gains(voice).first, 0.99997f, 1e-5f);
    EXPECT_EQ(Gains(voice).second, 0.0f);
    SND_SetVoiceSample(voice, sample);
    SND_SetVoiceFreq(voice, 44100.0f);
    const uint32_t before = SND_QueuedCommands();
    SND_PlayVoice(voice);
    EXPECT_EQ(SND_QueuedCommands(), before + 7);
    EXPECT_EQ(SND_GetVoice(voice).volumeLeft, 16382);
    EXPECT_EQ(SND_GetVoice(voice).volumeRight, 0);
    EXPECT_NE(SND_VoiceMasks().keyOn[voice & 1] & (1u << (voice >> 1)), 0u);
    RunFrame();
    const uint16_t entry = VoiceEntry(voice);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoicePitch | entry), 3763);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoiceVolL | entry), 16382);
    EXPECT_EQ(iop::sceSdGetAddr(iop::kSdVoiceStart | entry), 0x5020u);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoiceAdsr1 | entry), kSndEnvelope1);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoiceAdsr2 | entry), kSndEnvelope2);
    SND_StopVoice(voice);
    SND_DumpSample(sample);
  });
}

TEST(SoundVoices, FrequenciesOutsideTheRangeAndUnreadySamplesGiveTheVoiceUp) {
  WithDriver([] {
    SndSample* resident = ResidentAt(0x5020);
    SndSample* pending = SND_NewSample(0x6000, 64, 0);
    SndSample* dumped = SND_NewSample(0x7000, 64, 0);
    SND_DumpSample(dumped);
    struct Case {
      const char* what;
      SndSample* sample;
      float hz;
      bool plays;
    };
    for (const Case& c : {Case{"500 Hz", resident, 500.0f, true}, Case{"1 MHz", resident, 1000000.0f, true},
                          Case{"499.9 Hz", resident, 499.9f, false}, Case{"0 Hz", resident, 0.0f, false},
                          Case{"no sample", nullptr, 48000.0f, false},
                          Case{"not resident", pending, 48000.0f, false},
                          Case{"dumped", dumped, 48000.0f, false}}) {
      SCOPED_TRACE(c.what);
      LostVoices::Seen().clear();
      const int voice = SND_AllocChannel(-1, 1, LostVoices::Record);
      Key(voice, c.sample, c.hz);
      EXPECT_EQ(SND_GetVoice(voice).playing, c.plays ? 1 : 0);
      EXPECT_EQ(LostVoices::Seen(), c.plays ? std::vector<int>{} : std::vector<int>{voice});
      EXPECT_EQ(SND_GetVoice(voice).allocated, c.plays ? 1 : 0);
      SND_StopVoice(voice);
      RunFrame();
    }
    // A streamed voice may start before its data is resident.
    const int voice = SND_AllocChannel(-1, 1, LostVoices::Record);
    SND_SetVoiceStreamed(voice, 1);
    Key(voice, pending, 48000.0f);
    EXPECT_EQ(SND_GetVoice(voice).playing, 1);
    SND_StopVoice(voice);
    SND_DumpSample(resident);
    SND_DumpSample(pending);
  });
}

TEST(SoundVoices, AVoiceKeyedOnAndStoppedInOneFrameSendsNeitherKey) {
  WithDriver([] {
    LostVoices::Seen().clear();
    SndSample* sample = ResidentAt(0x5020);
    const int voice = SND_AllocChannel(-1, 1, LostVoices::Record);
    Key(voice, sample, 48000.0f);
    SND_StopVoice(voice);
    const SndVoiceMasks& masks = SND_VoiceMasks();
    EXPECT_EQ(masks.keyOn[voice & 1], 0u);
    EXPECT_EQ(masks.keyOff[voice & 1], 0u);
    EXPECT_EQ(SND_GetVoice(voice).releaseCount, 0) << "free again at once";
    EXPECT_EQ(LostVoices::Seen(), std::vector<int>{voice});
    EXPECT_EQ(SND_AllocChannel(-1, 1, LostVoices::Record), voice);
    SND_DumpSample(sample);
  });
}

// A one-shot sample played to its end: the owner is told in the frame step
// after the module reports the voice in the silent loop, and a stopped
// voice is free once its release has reached the silent loop too.
TEST(SoundVoices, TheEndOfASampleAndOfAReleaseComeFromTheModulesVoiceAddresses) {
  WithSoundOutput("", [] {
    LostVoices::Seen().clear();
    const std::vector<uint8_t> tone = tools::SineAdpcm(1000.0, 48000, 0.05, 0.5, false);
    SndSample* sample = SND_CreateSample(tone.data(), static_cast<int>(tone.size()), 0);
    Settle();
    ASSERT_EQ(sample->resident, 1);
    const int voice = SND_AllocChannel(-1, 1, LostVoices::Record);
    Key(voice, sample, 48000.0f);
    int frames = 0;
    for (; frames < 60 && LostVoices::Seen().empty(); ++frames) PlayFrame();
    EXPECT_EQ(LostVoices::Seen(), std::vector<int>{voice});
    EXPECT_GE(frames, 2) << "50 ms of sound takes a few frames";
    EXPECT_LT(frames, 60);
    EXPECT_EQ(SND_GetVoice(voice).playing, 0);
    EXPECT_EQ(SND_GetVoice(voice).allocated, 0);

    // A looping voice stopped: releasing (not free) until the silent loop.
    const std::vector<uint8_t> loop = tools::SineAdpcm(1000.0, 48000, 0.05, 0.5, true);
    SndSample* looping = SND_CreateSample(loop.data(), static_cast<int>(loop.size()), 0);
    Settle();
    const int held = SND_AllocChannel(-1, 1, LostVoices::Record);
    Key(held, looping, 48000.0f);
    for (int i = 0; i < 5; ++i) PlayFrame();
    ASSERT_EQ(SND_GetVoice(held).started, 1);
    SND_StopVoice(held);
    EXPECT_EQ(SND_GetVoice(held).releaseCount, 1);
    for (int i = 0; i < 30 && SND_GetVoice(held).releaseCount != 0; ++i) PlayFrame();
    EXPECT_EQ(SND_GetVoice(held).releaseCount, 0);
    SND_DumpSample(sample);
    SND_DumpSample(looping);
  });
}

// A reset of the SPU2 its owners do not see (a movie takes the sound
// hardware): the held voices are keyed on again with their pitch, volumes and
// pause, the owners hear nothing, and a voice whose sample went meanwhile is
// lost.
TEST(SoundVoices, HeldVoicesPlayAgainAfterTheSoundHardwareIsReset) {
  WithSoundOutput("", [] {
    LostVoices::Seen().clear();
    const std::vector<uint8_t> loop = tools::SineAdpcm(1000.0, 48000, 0.05, 0.5, true);
    SndSample* kept = SND_CreateSample(loop.data(), static_cast<int>(loop.size()), 0);
    SndSample* dropped = SND_CreateSample(loop.data(), static_cast<int>(loop.size()), 0);
    Settle();
    const int playing = SND_AllocChannel(-1, 1, LostVoices::Record);
    const int paused = SND_AllocChannel(-1, 1, LostVoices::Record);
    const int orphan = SND_AllocChannel(-1, 1, LostVoices::Record);
    Key(playing, kept, 24000.0f);
    Key(paused, kept, 48000.0f);
    Key(orphan, dropped, 48000.0f);
    SND_SetVoiceVolume(playing, 0x2000, 0x6000);
    for (int i = 0; i < 5; ++i) PlayFrame();
    SND_PauseVoice(paused);
    PlayFrame();
    const uint16_t volumeLeft = iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceVolL | playing));
    const uint16_t volumeRight = iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceVolR | playing));

    SND_HoldVoices();
    SND_InitSPU();
    ASSERT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceEnvx | playing)), 0) << "the reset silenced it";
    // The sample of one voice goes while the hardware is away (its owner
    // dumps it without stopping the voice first).
    const uint32_t droppedAt = dropped->address;
    dropped->address = SndSample::kDumped;
    SND_RestoreVoices();
    for (int i = 0; i < 3; ++i) PlayFrame();

    EXPECT_EQ(LostVoices::Seen(), std::vector<int>{orphan});
    for (int voice : {playing, paused}) {
      EXPECT_EQ(SND_GetVoice(voice).playing, 1) << voice;
      EXPECT_EQ(SND_GetVoice(voice).started, 1) << voice;
      EXPECT_GT(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceEnvx | voice)), 0) << voice << " keyed on";
    }
    EXPECT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoicePitch | playing)), SND_PitchRegister(24000.0f));
    EXPECT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceVolL | playing)), volumeLeft);
    EXPECT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoiceVolR | playing)), volumeRight);
    EXPECT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoicePitch | paused)), 0) << "still paused";
    SND_ResumeVoice(paused);
    PlayFrame();
    EXPECT_EQ(iop::sceSdGetParam(static_cast<uint16_t>(iop::kSdVoicePitch | paused)), SND_PitchRegister(48000.0f));
    SND_StopVoice(playing);
    SND_StopVoice(paused);
    dropped->address = droppedAt;
    SND_DumpSample(kept);
    SND_DumpSample(dropped);
  });
}

}  // namespace
}  // namespace sound_test

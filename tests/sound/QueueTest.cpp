// The SPU2 command queue and the frame step against the real audiodrv.IRX:
// reverb settings, effect volumes and sends, key-ons, and a queue that
// overflows into a second message without losing or reordering a write.
#include <gtest/gtest.h>

#include "DriverFixture.h"

namespace sound_test {
namespace {

uint16_t EffectVolume(int core) { return iop::sceSdGetParam(iop::kSdEffectVolL | core); }

TEST(Spu2CommandQueue, EffectReturnVolumesFollowTheReverbMode) {
  WithDriver([] {
    vrk::SND_SetReverbDepth(0, 0x1111);
    vrk::SND_SetReverbDepth(1, 0x2222);
    vrk::SND_SetReverbType(1, 5);
    RunFrame();
    EXPECT_EQ(EffectVolume(0), 0) << "mode 0 sends no effect return, whatever the depth";
    EXPECT_EQ(EffectVolume(1), 0x2222);
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdEffectVolR | 1), 0x2222);

    // Modes the driver does not use, and cores that do not exist, leave
    // the settings as they were.
    struct Case {
      int core;
      uint32_t mode;
    };
    for (const Case c : {Case{0, 6}, Case{0, 7}, Case{0, 8}, Case{0, 10}, Case{2, 3}, Case{-1, 3}})
      vrk::SND_SetReverbType(c.core, c.mode);
    for (int core : {2, -1}) vrk::SND_SetReverbDepth(core, 0x7FFF);
    RunFrame();
    EXPECT_EQ(EffectVolume(0), 0);
    EXPECT_EQ(EffectVolume(1), 0x2222);

    vrk::SND_SetReverbType(0, 9);
    vrk::SND_SetReverbType(1, 0);
    RunFrame();
    EXPECT_EQ(EffectVolume(0), 0x1111);
    EXPECT_EQ(EffectVolume(1), 0);
  });
}

TEST(Spu2CommandQueue, AFullQueueShipsItsRecordsAndKeepsTheirOrder) {
  WithDriver([] {
    // 600 writes over 200 registers, three rounds: each register must end
    // with its last value, so no record may be lost, doubled or reordered.
    constexpr int kRegisters = 200;
    auto entryOf = [](int n) {
      static constexpr uint16_t kCodes[] = {iop::kSdVoiceVolL, iop::kSdVoiceVolR, iop::kSdVoicePitch,
                                            iop::kSdVoiceAdsr1, iop::kSdVoiceAdsr2};
      return static_cast<uint16_t>(kCodes[n / 48] | VoiceEntry(n % 48));
    };
    for (int i = 0; i < 600; ++i) vrk::SND_QueueCommand(vrk::kSndBatchParam, entryOf(i % kRegisters), 0x100 + i);
    EXPECT_EQ(vrk::SND_QueuedCommands(), 88u);
    EXPECT_TRUE(vrk::SND_FrameDone()) << "the full queue went out and was run before the 513th record";
    EXPECT_EQ(iop::sceSdGetParam(entryOf(0)), 0x100 + 400) << "the first 512 have run";
    EXPECT_EQ(iop::sceSdGetParam(entryOf(199)), 0x100 + 399);
    RunFrame();
    EXPECT_EQ(vrk::SND_QueuedCommands(), 0u);
    for (int r = 0; r < kRegisters; ++r) EXPECT_EQ(iop::sceSdGetParam(entryOf(r)), 0x100 + 400 + r) << r;
  });
}

TEST(Spu2CommandQueue, KeyOnStartsTheVoiceAtItsStartAddress) {
  WithDriver([] {
    // Core 1, voice 5 (index 11) parked away from the module's silent block,
    // then keyed on there (and keyed off in the same frame, which the key-on
    // overrides); voice index 10 (core 0, voice 5) is only keyed off and
    // stays where it was.
    constexpr int kKeyed = 11, kOther = 10;
    for (int index : {kKeyed, kOther}) {
      vrk::SND_QueueCommand(vrk::kSndBatchAddr, iop::kSdVoiceNext | VoiceEntry(index), 0x30000);
      vrk::SND_QueueCommand(vrk::kSndBatchAddr, iop::kSdVoiceStart | VoiceEntry(index), 0x5000);
      vrk::SND_QueueCommand(vrk::kSndBatchParam, iop::kSdVoicePitch | VoiceEntry(index), 0x1000);
    }
    RunFrame();
    EXPECT_EQ(vrk::SND_VoiceAddress(kKeyed) & ~0xFu, 0x30000u);
    vrk::SndVoiceMasks& masks = vrk::SND_VoiceMasks();
    masks.keyOn[1] = 1u << 5;
    masks.keyOff[1] = 1u << 5;
    masks.keyOff[0] = 1u << 5;
    RunFrame();
    EXPECT_EQ(masks.keyOn[1] | masks.keyOff[0] | masks.keyOff[1], 0u) << "the key masks are consumed";
    const uint32_t keyed = vrk::SND_VoiceAddress(kKeyed);
    EXPECT_GE(keyed, 0x5000u);
    EXPECT_LE(keyed, 0x5020u + 16) << std::hex << keyed;
    EXPECT_EQ(vrk::SND_VoiceAddress(kOther) & ~0xFu, 0x30000u);
  });
}

}  // namespace
}  // namespace sound_test

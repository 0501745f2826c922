// The "sample" resource type: sample chunks read, uploaded to sound memory
// and found by name; chunks that cannot make a sample make none and say why.
#include <gtest/gtest.h>

#include "EffectFixture.h"
#include "vrkSound/ps2/SpuRam.h"

namespace sound_test {
namespace {

using namespace vrk;

TEST(SoundSampleType, ASampleChunkLoadsIntoSoundMemoryAndIsFoundInAnyCase) {
  WithSoundSystem([] {
    tools::SampleChunk chunk = Tone(1000.0, 22050, 0.5, true);
    chunk.word2 = 0x1234;
    chunk.word4 = 0x55;
    RefPtr<Sample> sample(ReadSample("Weapons/Shot", chunk));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->GetName(), Symbol("weapons/shot"));
    EXPECT_EQ(sample->GetRate(), 22050);
    EXPECT_EQ(sample->GetWord2(), 0x1234u);
    EXPECT_EQ(sample->GetLoop(), 1u);
    EXPECT_EQ(sample->GetDataSize(), chunk.data.size());
    const SndSample* spu = sample->GetSpuSample();
    ASSERT_NE(spu, nullptr);
    EXPECT_EQ(spu->user, 0x55u);
    Settle();
    EXPECT_EQ(spu->resident, 1);
    EXPECT_EQ(SpuRead(spu->address, static_cast<uint32_t>(chunk.data.size())), chunk.data);

    SampleType& type = *SampleType::Get();
    EXPECT_EQ(type.FindSample(Symbol("WEAPONS/SHOT")), sample.Get());
    EXPECT_EQ(type.FindSample(Symbol()), nullptr);

    // The same name again: the loaded sample, the chunk left unread.
    const std::vector<uint8_t> body = tools::WriteSampleBody(chunk);
    MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(type.Read(input, Symbol("weapons/shot")), sample.Get());
    EXPECT_EQ(input.GetLimitRemaining(), body.size());

    // The last reference gives the sound memory back.
    const uint32_t address = spu->address;
    sample = nullptr;
    EXPECT_EQ(type.FindSample(Symbol("weapons/shot")), nullptr);
    EXPECT_EQ(SND_AllocSRAM(64), address);
  });
}

TEST(SoundSampleType, ChunksThatCannotMakeASampleMakeNoneAndSayWhy) {
  WithSoundSystem([] {
    struct Case {
      const char* what;
      int32_t rate;
      size_t dataBytes;
      const char* report;  // null: the sample loads
    };
    const Case cases[] = {
        {"rate 500", 500, 64, "rate 500 Hz"},         {"rate 501", 501, 64, nullptr},
        {"rate 99999", 99999, 64, nullptr},           {"rate 100000", 100000, 64, "rate 100000 Hz"},
        {"no data", 22050, 0, "0 bytes of sound data"}, {"too large", 22050, 41000, "41000 bytes"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::SampleChunk chunk;
      chunk.rate = c.rate;
      chunk.data.assign(c.dataBytes, 0);
      const uint32_t free = SND_AllocSRAM(64);
      SND_FreeSRAM(free);
      testing::internal::CaptureStderr();
      RefPtr<Sample> sample(ReadSample(std::string("s") + c.what, chunk));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(static_cast<bool>(sample), c.report == nullptr);
      if (c.report) {
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
        EXPECT_EQ(SND_AllocSRAM(64), free) << "no sound memory kept";
        SND_FreeSRAM(free);
      }
    }

    // A chunk shorter than its header.
    const std::vector<uint8_t> body(12, 0);
    MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SampleType::Get()->Read(input, Symbol("short")), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("less than its 20-byte header"), std::string::npos);

    // With sound memory exhausted the loader makes nothing.
    while (SND_AllocSRAM(0x10000) != 0) {
    }
    EXPECT_EQ(ReadSample("late", Tone(1000.0, 22050, 0.1, false)), nullptr);
  });
}

}  // namespace
}  // namespace sound_test

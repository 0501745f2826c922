// Animation stream files: the input is the file, opened through a small
// ring (records wrap round it) and played to its end with every channel
// sampled, with and without interpolation, then held and reopened.
#include "anim/AnimChannel.h"
#include "anim/AnimStream.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "fuzz/support/MemoryVolume.h"
#include "platform/FileSystem.h"
#include "support/EeRunner.h"

namespace {

void Play(vrk::AnimStream& stream) {
  const int key = 0;
  stream.SetUserTime(&key, 0.0f);
  vrk::ChannelSamplePos still;
  still.step = 1;
  const float steps[] = {0.0f, 0.013f, 0.37f, 1.0f, 2.5f};
  for (int round = 0; round < 40; ++round) {
    stream.Update(steps[round % 5]);
    for (int32_t c = 0; c <= stream.GetChannelCount(); ++c) {
      stream.Sample(static_cast<uint32_t>(c), nullptr, nullptr);
      stream.Sample(static_cast<uint32_t>(c), nullptr, &still);
    }
  }
  stream.Hold(1);
  stream.Update(0.5f);
}

}  // namespace

VX_FUZZ_TARGET(anim_stream) {
  console::test::RunOnEe([&] {
    fuzz::MemoryVolume memory;
    memory.device->files["input"].assign(data, data + fuzz::CappedSize(size));
    FileSystemBase files;
    files.SetCurrentVolume(memory.volume.Get());
    {
      vrk::RefPtr<vrk::AnimStream> stream(new (vrk::AnimStream::kCategory) vrk::AnimStream("input", 1));
      Play(*stream);
      stream->Open("input");
      Play(*stream);
    }
    files.Shutdown();
  });
}

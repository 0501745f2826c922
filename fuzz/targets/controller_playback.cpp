// Controller playback files: the input is the file, replayed record by
// record to its end with every query a frame makes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "fuzz/support/MemoryVolume.h"
#include "platform/FileSystem.h"
#include "platform/PS2ControllerPlaybackStream.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(controller_playback) {
  console::test::RunOnEe([&] {
    fuzz::MemoryVolume memory;
    memory.device->files["input.pbk"].assign(data, data + fuzz::CappedSize(size));
    FileSystemBase files;
    files.SetCurrentVolume(memory.volume.Get());
    {
      PS2ControllerPlaybackStream playback("input.pbk");
      playback.Start();
      while (!playback.Advance()) {
        playback.IsAnyInput();
        playback.IsAnyButtonDown();
        for (int b = -1; b <= ControllerDevice::kNumButtons; ++b) {
          playback.IsButtonDown(b);
          playback.IsButtonChanged(b);
          playback.GetPressure(b);
        }
        for (int a = -1; a <= ControllerDevice::kNumAxes; ++a) playback.GetAxis(a);
      }
    }
    files.Shutdown();
  });
}

// The headset microphone's WAV files: any bytes are refused with a reason
// or read as 16-bit mono samples, never past the file's end.
#include "console/host/wav/WavHeadset.h"
#include "fuzz/FuzzTarget.h"

VX_FUZZ_TARGET(headset_wav) {
  console::HostVector<int16_t> samples;
  int rate = 0;
  console::HostString error;
  const bool ok = console::host::ParseMonoWav(data, size, &samples, &rate, &error);
  if (ok && (rate <= 0 || samples.size() * 2 > size)) __builtin_trap();
  if (!ok && error.empty()) __builtin_trap();
}

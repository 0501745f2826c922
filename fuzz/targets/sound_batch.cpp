// The sound library's batches of register writes, as the sound driver's
// frame messages carry them from the EE: an effect set-up (core, mode, echo
// delay and feedback, effect end address), then 8-byte records (function,
// entry, value), run on a powered-on SPU2 that then plays for a while.
#include <vector>

#include "console/spu2/Libsd.h"
#include "console/spu2/Spu2.h"
#include "fuzz/FuzzTarget.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

VX_FUZZ_TARGET(sound_batch) {
  if (size < 8) return;
  console::spu2::PowerOn();
  iop::sceSdInit(0);
  const uint16_t core = data[0] & 1;
  iop::sceSdSetAddr(iop::kSdEffectEnd | core, Le32(data + 4));
  const iop::sceSdEffectAttr attr{core, data[1], 0x7FFF, 0x7FFF, data[2], data[3]};
  iop::sceSdSetEffectAttr(core, &attr);
  iop::sceSdSetCoreAttr(iop::kSdCoreEffectEnable | core, 1);
  std::vector<iop::sceSdBatch> records;
  for (size_t at = 8; at + 8 <= size && records.size() < 512; at += 8)
    records.push_back({static_cast<uint16_t>(data[at] | data[at + 1] << 8),
                       static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8), Le32(data + at + 4)});
  iop::sceSdProcBatch(records.data(), nullptr, static_cast<uint32_t>(records.size()));
  static int16_t out[2 * 2048];
  console::spu2::Render(out, 2048);
}

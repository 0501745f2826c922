#include "render/device/Vu1ProgramCache.h"

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/vu1/Programs.h"
#include "foundation/DebugOutput.h"
#include "render/device/RenderFrame.h"
#include "render/device/RenderQueue.h"
#include "render/models/Vu1RigidPrograms.h"
#include "render/decals/Vu1ShadowPrograms.h"
// >>> decal program
#include "render/decals/Vu1DecalPrograms.h"
// <<< decal program
#include "render/models/Vu1ThreeMatrixPrograms.h"
#include "render/models/Vu1SkinnedPrograms.h"
#include "render/effects/Vu1SpritePrograms.h"

namespace {

namespace cdma = console::dma;
namespace cvu1 = console::vu1;

constexpr uint32_t kPieceInstructions = 256;

uint32_t ChainAddr(uint32_t addr) { return addr & 0x0FFFFFFFu; }

void WriteQword(uint32_t at, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  uint32_t* q = console::FromAddr<uint32_t>(at);
  q[0] = w0;
  q[1] = w1;
  q[2] = w2;
  q[3] = w3;
}

void WriteTag(uint32_t at, cdma::TagId id, uint32_t qwc, uint32_t addr, uint32_t vif0, uint32_t vif1) {
  uint64_t tag = cdma::MakeTag(id, qwc, ChainAddr(addr));
  WriteQword(at, static_cast<uint32_t>(tag), static_cast<uint32_t>(tag >> 32), vif0, vif1);
}

bool Usable(const VU1ProgramDescriptor& p) {
  uint32_t n = p.Size();
  return n > 0 && n <= VU1ProgramCache::kFreeAfterReset && (p.start & 15) == 0 && p.end > p.start &&
         console::CheckedAddr(p.start, p.end - p.start) != nullptr;
}

}  // namespace

void VU1ProgramCache::Reset() {
  for (uint32_t i = 0; i < count_; ++i) cached_[i]->residentAddress = 0;
  count_ = 0;
  current_ = nullptr;
  cursor_ = kFirstFree;
  free_ = kFreeAfterReset;
}

// One REF tag per piece of at most 256 instructions, straight from the code
// image: FLUSHE (or NOP) and MPG of the piece at the cursor. An odd piece
// sends one instruction more, which VIF1 reads as two NOP codes.
uint32_t VU1ProgramCache::Upload(VU1ProgramDescriptor& program, bool flush, uint32_t* out) {
  uint32_t n = program.Size();
  program.residentAddress = static_cast<uint16_t>(cursor_);
  cached_[count_++] = &program;
  free_ -= n;
  uint32_t pieces = 0;
  for (uint32_t done = 0; done < n; done += kPieceInstructions, ++pieces) {
    uint32_t k = n - done < kPieceInstructions ? n - done : kPieceInstructions;
    uint32_t first = flush ? cdma::VifCode(cdma::kVifFlushe) : cdma::VifCode(cdma::kVifNop);
    WriteTag(*out, cdma::kTagRef, (k + 1) / 2, program.start + done * 8, first,
             cdma::VifCode(cdma::kVifMpg, k & 0xFF, cursor_));
    cursor_ += k;
    *out += 16;
  }
  return pieces;
}

uint32_t VU1ProgramCache::Select(VU1ProgramDescriptor* program, uint32_t patchSlot, Vu1FrameMemory& frame) {
  if (program == current_) return patchSlot;
  if (!program || !Usable(*program) || !console::CheckedAddr(patchSlot, 4)) {
    vrk::ReportError("VU1ProgramCache::Select: unusable program descriptor or patch slot\n");
    return patchSlot;
  }
  uint32_t n = program->Size();
  bool upload = program->residentAddress == 0;
  bool flush = false;
  if (upload && (n > free_ || count_ == kMaxPrograms)) {
    Reset();
    flush = true;
  }
  uint32_t pieces = upload ? (n + kPieceInstructions - 1) / kPieceInstructions : 0;
  uint32_t block = frame.Take((pieces + 3) * 16);
  if (!block) return patchSlot;  // the frame has no memory; it will be discarded
  uint32_t at = block;
  if (upload) Upload(*program, flush, &at);

  // The switch: FLUSH and BASE in the NEXT tag, then OFFSET and MPG of the
  // three jump-table instructions at 0.
  uint32_t resident = program->residentAddress;
  uint32_t next = at;
  WriteTag(next, cdma::kTagNext, 2, 0, cdma::VifCode(cdma::kVifFlush), cdma::VifCode(cdma::kVifBase, 0, program->base));
  uint64_t main = cvu1::JumpToEntry(0, resident);
  uint64_t xtop = cvu1::XtopVi4();
  uint64_t second = cvu1::JumpToEntry(2, (resident + program->secondEntry) % cvu1::kMicroInstructions);
  WriteQword(next + 16, cdma::VifCode(cdma::kVifOffset, 0, program->offset), cdma::VifCode(cdma::kVifMpg, 3, 0),
             static_cast<uint32_t>(main), static_cast<uint32_t>(main >> 32));
  WriteQword(next + 32, static_cast<uint32_t>(xtop), static_cast<uint32_t>(xtop >> 32), static_cast<uint32_t>(second),
             static_cast<uint32_t>(second >> 32));

  *console::FromAddr<uint32_t>(patchSlot) = ChainAddr(block);
  current_ = program;
  return next + 4;
}

VU1ProgramCache& GetVU1ProgramCache() {
  static VU1ProgramCache cache;
  return cache;
}

namespace {

// The render frame's DMA memory as the cache takes it.
class FrameMemory final : public Vu1FrameMemory {
 public:
  explicit FrameMemory(RenderFrame& frame) : frame_(frame) {}
  uint32_t Take(uint32_t bytes) override {
    void* p = frame_.Alloc(bytes);
    return p ? RenderFrame::AddrOf(p) : 0;
  }

 private:
  RenderFrame& frame_;
};

void ResetForFrame(RenderFrame&) { GetVU1ProgramCache().Reset(); }

uint32_t SelectForFrame(RenderFrame& frame, uint32_t descriptor, uint32_t patchSlot) {
  FrameMemory memory(frame);
  auto* program = console::CheckedAddr<VU1ProgramDescriptor>(descriptor, sizeof(VU1ProgramDescriptor));
  return GetVU1ProgramCache().Select(program, patchSlot, memory);
}

}  // namespace

void InstallVU1ProgramCache() {
  // The code image's mesh programs run as host functions: VU1 must know them
  // before the first chain makes one resident.
  RegisterVu1RigidPrograms();
  RegisterVu1SkinnedPrograms();
  RegisterVu1SpritePrograms();
  RegisterVu1ShadowPrograms();
  RegisterVu1ThreeMatrixPrograms();
  // >>> decal program
  RegisterVu1DecalProgram();
  // <<< decal program
  Vu1ChainHooks hooks;
  hooks.reset = &ResetForFrame;
  hooks.select = &SelectForFrame;
  hooks.upload = &UploadVU1Microcode;
  SetVu1ChainHooks(hooks);
  GetVU1ProgramCache().Reset();
}

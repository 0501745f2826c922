#include "render/decals/Shadow.h"

#include <cstring>

#include "console/core/Address.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "foundation/DebugOutput.h"
#include "render/models/InstanceList.h"
#include "render/models/ModelImage.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/RenderQueue.h"
#include "render/screen/ScreenPass.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"
#include "render/decals/Vu1ShadowPrograms.h"

using namespace rchain;
namespace gs = console::gs;

namespace vrk {

namespace {

constexpr uint32_t kShadowFormat = 2;  // PSMCT16
constexpr uint32_t kSpritePrim = 0x106;
constexpr uint32_t kStripPrim = 4;
constexpr uint32_t kReceiverGifHigh = 0x302E4000;
constexpr uint64_t kReceiverRegs = 0x412;  // ST, RGBAQ, XYZF2
constexpr uint32_t kGsCentre = 2048;
constexpr uint32_t kStcycl = 0x01000101;
constexpr uint32_t kUnpackFlg = 0x8000;

uint32_t UnpackV4_32(uint32_t n, uint32_t at) { return VifCode(0x6C, n, at | kUnpackFlg); }

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The open projections, innermost last (records live in the scratchpad).
constexpr int kMaxOpen = 64;
ProjectorRecord* g_open[kMaxOpen];
int g_openCount = 0;

ProjectorRecord* Open(const Vector4& eye, const Vector4 window[4], float nearDistance, float farDistance,
                      uint32_t keyWord) {
  if (g_openCount >= kMaxOpen) {
    ReportError("projection refused: %d projections already open\n", g_openCount);
    return nullptr;
  }
  ProjectorRecord* r = PushProjector(eye, window, nearDistance, farDistance);
  if (r == nullptr) return nullptr;
  r->keyWord = keyWord;
  g_open[g_openCount++] = r;
  return r;
}

bool InPass(const PS2RenderDevice& device) {
  if (device.InFrame() && device.IsPassOpen() && device.BuildingFrame() != nullptr) return true;
  ReportError("projection refused: no pass is open\n");
  return false;
}

void Quad(uint32_t*& q, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  q[0] = a;
  q[1] = b;
  q[2] = c;
  q[3] = d;
  q += 4;
}
void Rows(uint32_t*& q, const Matrix& m) {
  for (const auto& row : m.m) Quad(q, Bits(row[0]), Bits(row[1]), Bits(row[2]), Bits(row[3]));
}
uint32_t Addr(const void* p) { return console::ToAddr(p); }

// The sprite that clears the shadow texture to black with alpha 255, the
// darkness left as the current colour, the one-pixel black border.
void QueueShadowClear(RenderFrame& frame, Texture& target, uint32_t w, uint32_t h, float darkness) {
  auto* start = frame.AllocQwords<uint32_t>(7);
  if (start == nullptr) return;
  uint32_t* q = start;
  Quad(q, TagWord(kNext, 6), 0, VifCode(kVifNop), VifCode(kVifDirect, 0, 6));
  WriteGifTag(q, 1, true, kSpritePrim, true, 5,
              gs::kGifRgbaq | gs::kGifXyzf2 << 4 | gs::kGifXyzf2 << 8 | gs::kGifRgbaq << 12 | uint64_t{gs::kGifAd} << 16);
  q += 4;
  Quad(q, 0, 0, 0, 255);
  Quad(q, (kGsCentre - w / 2) * 16, (kGsCentre - h / 2) * 16, 0, 0);
  Quad(q, (kGsCentre + w / 2) * 16, (kGsCentre + h / 2) * 16, 0, 0);
  const float grey = darkness * 255.0f;
  const uint32_t g = grey <= 0.0f ? 0u : (grey >= 255.0f ? 255u : static_cast<uint32_t>(grey));
  Quad(q, g, g, g, 255);
  WriteAd(q, gs::SCISSOR_1, screenwork::ScissorRegister(1, w - 2, 1, h - 2));
  RenderQueue::Add(frame, Addr(start), Addr(start) + 4, &target, rstate::Key(0, kShadowCasterState),
                   kShadowPacketDepth);
}

// Back to the pass's target; TEX0 gets the shadow texture's page when it is
// made resident.
void QueueShadowRestore(PS2RenderDevice& device, RenderFrame& frame, RenderTargetTexture& target,
                        uint32_t keyWord) {
  auto* start = frame.AllocQwords<uint32_t>(8);
  if (start == nullptr) return;
  uint32_t* q = start;
  Quad(q, TagWord(kNext, 7), 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, 7));
  WriteGifTag(q, 6, true, 0, false, 1, gs::kGifAd);
  q += 4;
  target.SetWaitingTex0(reinterpret_cast<uint8_t*>(q));
  const ViewState& view = device.GetViewState();
  const std::pair<uint8_t, uint64_t> writes[6] = {{gs::TEX0_1, 0},          {gs::TEX1_1, 0x221},
                                                 {gs::FRAME_1, view.Frame()}, {gs::ZBUF_1, view.Zbuf()},
                                                 {gs::SCISSOR_1, view.Scissor()}, {gs::XYOFFSET_1, view.XyOffset()}};
  for (const auto& [reg, value] : writes) {
    WriteAd(q, reg, value);
    q += 4;
  }
  RenderQueue::Add(frame, Addr(start), Addr(start) + 4, &target, rstate::Key(0, keyWord), kShadowPacketDepth);
}

// The projector's clip space onto the shadow texture, centred on 2048.
Matrix CasterView(const ProjectorRecord& r, uint32_t w, uint32_t h) {
  Matrix s = Matrix::kIdentity;
  s.m[0][0] = static_cast<float>(w) * 0.5f;
  s.m[1][1] = static_cast<float>(h) * 0.5f;
  s.m[2][2] = 0.0f;
  s.m[3][0] = static_cast<float>(kGsCentre);
  s.m[3][1] = static_cast<float>(kGsCentre);
  Matrix out;
  Matrix::Multiply(out, s, r.clipMatrix);  // clip matrix first, then S
  return out;
}

bool SkippedByCasters(const ModelMesh& mesh) {
  return (mesh.flags & kMeshProgramMask) == 5 || (mesh.flags & (kMeshHidden | kMeshNearRange)) != 0;
}

}  // namespace

ProjectorRecord* BeginShadow(PS2RenderDevice& device, const ShadowDescription& desc) {
  if (!InPass(device)) return nullptr;
  if (desc.width < 4 || desc.height < 4 || desc.width > 1024 || desc.height > 1024) {
    ReportError("shadow refused: texture size %ux%u\n", desc.width, desc.height);
    return nullptr;
  }
  ProjectorRecord* r = Open(desc.lightPosition, desc.window, desc.nearDistance, desc.nearDistance + desc.depth,
                            kProjectedShadowKey);
  if (r == nullptr) return nullptr;
  auto* target = new (kMemTexture) RenderTargetTexture(desc.width, desc.height, kShadowFormat);
  if (target == nullptr) {
    ReportError("shadow: no memory for its texture\n");
    EndProjection();
    return nullptr;
  }
  r->texture = target;
  target->Release();  // freed after the frame that draws with it

  RenderFrame& frame = *device.BuildingFrame();
  QueueShadowClear(frame, *target, desc.width, desc.height, desc.darkness);
  const Matrix view = CasterView(*r, desc.width, desc.height);
  const int32_t casters = desc.casterModels != nullptr && desc.casterMatrices != nullptr ? desc.casterCount : 0;
  for (int32_t i = 0; i < casters; ++i) {
    if (desc.casterModels[i] != nullptr && desc.casterMatrices[i] != nullptr)
      DrawModelDirect(device, desc.casterModels[i], target, desc.casterMatrices[i],
                      desc.casterMatrixCounts != nullptr ? desc.casterMatrixCounts[i] : 1, view);
  }
  QueueShadowRestore(device, frame, *target, r->keyWord);
  return r;
}

ProjectorRecord* BeginTextureProjection(PS2RenderDevice& device, const TextureProjectionDescription& desc) {
  if (!InPass(device)) return nullptr;
  ProjectorRecord* r =
      Open(desc.lightPosition, desc.window, desc.nearDistance, desc.farDistance, kProjectedTextureKey);
  if (r != nullptr) r->texture = desc.texture;
  return r;
}

void EndProjection() {
  if (g_openCount == 0) {
    ReportError("EndProjection without an open projection\n");
    return;
  }
  PopProjector(*g_open[--g_openCount]);
}

void EndTextureProjection() { EndProjection(); }

const ProjectorRecord* CurrentProjector() { return g_openCount > 0 ? g_open[g_openCount - 1] : nullptr; }

namespace {

void DrawRigidDirect(RenderFrame& frame, const RenderModel& model, RenderState* stateObject, const Matrix& modelMatrix,
                     const Matrix& viewMatrix) {
  const uint32_t descriptor = Addr(&VU1RigidPrograms()[kVu1RigidCasterProgram]);
  for (int32_t i = 0; i < model.GetMeshCount(); ++i) {
    const ModelMesh& mesh = model.GetMesh(i);
    if (SkippedByCasters(mesh)) continue;
    auto* start = frame.AllocQwords<uint32_t>(11);
    if (start == nullptr) return;
    uint32_t* q = start;
    Quad(q, TagWord(kCall, 9), mesh.chain & kAddrMask, kStcycl, UnpackV4_32(9, vu1caster::kRigidTemplate));
    WriteGifTag(q, 0, true, kStripPrim, true, 1, gs::kGifXyzf2);
    q += 4;
    Rows(q, viewMatrix);
    Rows(q, modelMatrix);
    const uint32_t tail = Addr(q) + 4;
    Quad(q, TagWord(kNext, 0), 0, 0, 0);
    RenderQueue::Add(frame, Addr(start), tail, stateObject, rstate::Key(descriptor, kShadowCasterState),
                     kShadowPacketDepth);
  }
}

// The sub-blocks mesh i draws: its own, or (shared) those of the mesh
// before it; cursor is where the next mesh's own start.
void MeshSubBlocks(const RenderModel& model, int32_t i, int32_t& cursor, int32_t& first, int32_t& blocks) {
  const ModelMesh& mesh = model.GetMesh(i);
  blocks = static_cast<int32_t>(mesh.chain);
  first = cursor;
  if ((mesh.flags & kMeshShared) != 0) first = cursor - blocks;
  else cursor += blocks;
  if (first < 0 || first + blocks > model.GetRecordCount()) blocks = 0;  // the model refused such images
}

// One packet of every mesh that is drawn: per mesh the template, vertex
// scale and view; per sub-block its bones' matrices from the palette and
// the call of its chain with the bone count.
void DrawSkinnedDirect(RenderFrame& frame, const RenderModel& model, RenderState* stateObject,
                       const Matrix* matrices, int32_t count, const Matrix& viewMatrix) {
  const int32_t bones = model.GetBoneCount();
  auto* palette = frame.AllocQwords<Matrix>(static_cast<uint32_t>(bones) * 4);
  if (palette == nullptr && bones > 0) return;
  for (int32_t i = 0; i < bones; ++i) {
    const uint32_t index = model.GetBoneIndex(i);
    palette[i] = index < static_cast<uint32_t>(count) ? matrices[index] : matrices[0];
  }
  uint32_t qwords = 1;  // the next tag
  int32_t cursor = 0;
  for (int32_t i = 0; i < model.GetMeshCount(); ++i) {
    int32_t first, blocks;
    MeshSubBlocks(model, i, cursor, first, blocks);
    if (SkippedByCasters(model.GetMesh(i))) continue;
    qwords += 7;
    for (int32_t r = first; r < first + blocks; ++r)
      qwords += 1 + RenderInstance::BoneRuns(model.GetSubBlocks()[r], nullptr);
  }
  if (qwords == 1) return;
  auto* start = frame.AllocQwords<uint32_t>(qwords);
  if (start == nullptr) return;
  uint32_t* q = start;
  const float* scale = model.GetHeader().vertexScale;
  cursor = 0;
  for (int32_t i = 0; i < model.GetMeshCount(); ++i) {
    int32_t first, blocks;
    MeshSubBlocks(model, i, cursor, first, blocks);
    if (SkippedByCasters(model.GetMesh(i))) continue;
    Quad(q, TagWord(kCnt, 6), 0, kStcycl, UnpackV4_32(6, vu1caster::kSkinTemplate));
    WriteGifTag(q, 0, true, kStripPrim, true, 1, gs::kGifXyzf2);
    q += 4;
    Quad(q, Bits(scale[0]), Bits(scale[1]), Bits(scale[2]), Bits(scale[3]));
    Rows(q, viewMatrix);
    for (int32_t r = first; r < first + blocks; ++r) {
      const ModelSubBlock& block = model.GetSubBlocks()[r];
      uint32_t sent = 0;
      RenderInstance::BoneRuns(block, [&](uint32_t from, uint32_t to) {
        const uint32_t n = 4 * (to - from);
        Quad(q, TagWord(kRef, n), (Addr(palette) & kAddrMask) + 64 * from, kStcycl,
             UnpackV4_32(n, vu1caster::kSkinBones + 4 * sent));
        sent += to - from;
      });
      Quad(q, TagWord(kCall, 0), block.chain & kAddrMask, VifCode(0x60, 1, vu1caster::kSkinBoneCount | kUnpackFlg),
           sent);
    }
  }
  const uint32_t tail = Addr(q) + 4;
  Quad(q, TagWord(kNext, 0), 0, 0, 0);
  const uint32_t descriptor = Addr(&VU1SkinnedPrograms()[kVu1SkinnedCasterProgram]);
  RenderQueue::Add(frame, Addr(start), tail, stateObject, rstate::Key(descriptor, kShadowCasterState),
                   kShadowPacketDepth);
}

}  // namespace

void DrawModelDirect(PS2RenderDevice& device, const RenderModel* model, RenderState* stateObject,
                     const Matrix* matrices, int32_t count, const Matrix& viewMatrix) {
  RenderFrame* frame = device.BuildingFrame();
  if (frame == nullptr || model == nullptr || matrices == nullptr || count < 1) return;
  if (model->GetKind() == kModelRigid) DrawRigidDirect(*frame, *model, stateObject, matrices[0], viewMatrix);
  if (model->GetKind() == kModelSkinned) DrawSkinnedDirect(*frame, *model, stateObject, matrices, count, viewMatrix);
}

namespace {

constexpr uint32_t kReceiverChunkContinuation = 0x10;  // in the w of the receiver template

// The whole receiver call of one mesh (or a mesh's first visible chunk).
void WriteReceiverCall(uint32_t*& q, uint32_t chain, const float* scale, const Matrix& world,
                       const ProjectorRecord& projector) {
  Quad(q, TagWord(kCall, 14), chain & kAddrMask, kStcycl, UnpackV4_32(14, vu1receiver::kTemplate));
  WriteGifTag(q, 0, true, 0, false, 3, kReceiverRegs);
  q[1] = kReceiverGifHigh;
  q += 4;
  Quad(q, Bits(scale[0]), Bits(scale[1]), Bits(scale[2]), Bits(projector.nearDistance));
  Rows(q, world);
  Rows(q, projector.textureMatrix);
  Rows(q, projector.clipMatrix);
}

// A following chunk: a one-quadword call whose S-32 unpack marks the
// template as a continuation, so the program keeps its set-up.
void WriteReceiverChunkCall(uint32_t*& q, uint32_t chain) {
  Quad(q, TagWord(kCall, 0), chain & kAddrMask, VifCode(0x60, 1, vu1receiver::kTemplate | kUnpackFlg),
       kReceiverChunkContinuation);
}

}  // namespace

void RenderInstance::DrawProjected(const Matrix& worldMatrix) {
  PS2RenderDevice* device = GetRenderDevice();
  drawnFrame_ = lastFrame_ = device != nullptr ? device->GetFrameNumber() : 0;
  const ProjectorRecord* projector = CurrentProjector();
  if (device == nullptr || projector == nullptr || model_ == nullptr || device->BuildingFrame() == nullptr) return;
  const bool chunked = model_->GetKind() == kModelChunked;
  if ((model_->GetKind() != kModelRigid && !chunked) || !projector->texture) return;
  RenderFrame& frame = *device->BuildingFrame();
  const float* scale = model_->GetHeader().vertexScale;
  // Chunks that meet the projection volume (their boxes in model units).
  auto chunkVisible = [&](int32_t r) {
    const ModelChunk& c = model_->GetChunks()[r];
    const Vector3 lo(c.boxMin[0] * scale[0], c.boxMin[1] * scale[1], c.boxMin[2] * scale[2]);
    const Vector3 hi(c.boxMax[0] * scale[0], c.boxMax[1] * scale[1], c.boxMax[2] * scale[2]);
    return BoxOutsideProjection(*projector, worldMatrix, lo, hi) == 0;
  };
  uint32_t qwords = 1;
  for (int32_t i = 0, record = 0; i < model_->GetMeshCount(); ++i) {
    const ModelMesh& mesh = model_->GetMesh(i);
    const int32_t chunks = chunked ? static_cast<int32_t>(mesh.chain) : 0;
    const int32_t first = record;
    record += chunks;
    if ((mesh.flags & kMeshNoCapture) != 0) continue;
    if (!chunked) {
      qwords += 15;
      continue;
    }
    int32_t visible = 0;
    for (int32_t r = first; r < first + chunks; ++r) visible += chunkVisible(r) ? 1 : 0;
    if (visible > 0) qwords += 15 + static_cast<uint32_t>(visible - 1);
  }
  auto* start = frame.AllocQwords<uint32_t>(qwords);
  if (start == nullptr) return;
  uint32_t* q = start;
  for (int32_t i = 0, record = 0; i < model_->GetMeshCount(); ++i) {
    const ModelMesh& mesh = model_->GetMesh(i);
    const int32_t chunks = chunked ? static_cast<int32_t>(mesh.chain) : 0;
    const int32_t first = record;
    record += chunks;
    if ((mesh.flags & kMeshNoCapture) != 0) continue;
    if (!chunked) {
      WriteReceiverCall(q, mesh.chain, scale, worldMatrix, *projector);
      continue;
    }
    bool started = false;
    for (int32_t r = first; r < first + chunks; ++r) {
      if (!chunkVisible(r)) continue;
      const uint32_t chain = model_->GetChunks()[r].chain;
      if (started) {
        WriteReceiverChunkCall(q, chain);
      } else {
        WriteReceiverCall(q, chain, scale, worldMatrix, *projector);
        started = true;
      }
    }
  }
  const uint32_t tail = Addr(q) + 4;
  Quad(q, TagWord(kNext, 0), 0, 0, 0);
  const uint32_t descriptor = Addr(&VU1RigidPrograms()[kVu1ReceiverProgram]);
  RenderQueue::Add(frame, Addr(start), tail, projector->texture.get(), rstate::Key(descriptor, projector->keyWord),
                   0.0f);
}

int32_t InstanceList::DrawProjected(int32_t sinceFrame) {
  PS2RenderDevice* device = GetRenderDevice();
  const ProjectorRecord* projector = CurrentProjector();
  int32_t drawn = 0;
  if (device == nullptr || projector == nullptr) return drawn;
  for (int32_t i = 0; i < count_; ++i) {
    Entry& entry = entries_[i];
    RenderInstance* instance = console::FromAddr<RenderInstance>(entry.instance);
    if (instance->GetDrawnFrame() >= device->GetFrameNumber() || instance->GetLastFrame() < sinceFrame) continue;
    const Vector3 lo(entry.boxMin[0], entry.boxMin[1], entry.boxMin[2]);
    const Vector3 hi(entry.boxMax[0], entry.boxMax[1], entry.boxMax[2]);
    if (BoxOutsideProjection(*projector, entry.matrix, lo, hi)) continue;
    instance->DrawProjected(entry.matrix);
    ++drawn;
  }
  return drawn;
}

}  // namespace vrk

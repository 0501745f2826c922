// Mesh packets: a visible render instance becomes DMA packets in the current
// frame, one per mesh (or per run of visible chunks), filed in the render
// queue. A packet carries the per-draw values in line (matrix, colour,
// flags, texture-coordinate offset) with references to the lighting,
// point-light and displacement blocks, then calls the mesh's own chain in
// the model image, which unpacks the vertices and starts the VU1 program;
// vertex data is never copied. A next tag ends every packet; the render
// queue links it.
#include <cmath>
#include <cstring>
#include <functional>

#include "console/core/Address.h"
#include "render/device/RenderFrame.h"
#include "render/models/RenderInstance.h"

#include "render/screen/BuiltinPasses.h"
#include "render/models/MeshPacket.h"
#include "render/device/RenderQueue.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"

using namespace rchain;

namespace vrk {

namespace {

// VU1 flag bits the packets add.
constexpr uint32_t kFastPath = 0x0008;
constexpr uint32_t kChunkContinuation = 0x0010;
constexpr uint32_t kPointLightBits = 0x01C0;
constexpr uint32_t kNearRange = 0x0800;
constexpr uint32_t kGifStrip = 0x302E4000, kGifStripFogged = 0x303E4000;
constexpr uint32_t kNeutral = 0x80808080;
constexpr uint32_t kOverlayState = 0x25;
constexpr float kBackdropDepth = 10000000.0f;

// Draw-mode bits of the mesh flag word (the instance's draw mode << 16).
constexpr uint32_t kModeOverlay = 0x10000, kModeWhite = 0x20000, kModeNear = 0x40000;

// Rigid table entries.
constexpr int kRigidOverlay = 5, kRigidExtraPass = 6, kThreeMatrix = 7, kThreeMatrixOverlay = 8;
constexpr int kSkinnedOverlay = 5, kSkinnedExtraPass = 6;

// VU1 addresses of the per-draw values: the rigid and skinned programs' own,
// and those of the three-matrix programs.
constexpr uint32_t kThreeTriples = 0xF9, kThreePointLights = 0x111, kThreeMatrixAt = 0x109;
constexpr uint32_t kThreeOffset = 0x110, kThreeColour = 0x10F, kThreeFlags = 0x10E;

constexpr uint32_t kDisplacementQwords = 8;

// VIF codes: STCYCL 1,1 and the unpacks with the double-buffer flag (the
// colour and offset unpacks unsigned).
constexpr uint32_t kStcycl = 0x01000101;
constexpr uint32_t kFlg = 0x8000, kUsn = 0x4000;
uint32_t UnpackV4_32(uint32_t n, uint32_t at) { return VifCode(0x6C, n, at | kFlg); }
uint32_t UnpackV3_32(uint32_t n, uint32_t at) { return VifCode(0x68, n, at | kFlg); }
uint32_t UnpackV4_8(uint32_t at) { return VifCode(0x6E, 1, at | kFlg | kUsn); }
uint32_t UnpackV2_16(uint32_t at) { return VifCode(0x65, 1, at | kFlg | kUsn); }
uint32_t UnpackS32(uint32_t at) { return VifCode(0x60, 1, at | kFlg); }

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

uint32_t Masked(const void* p) { return console::ToAddr(p) & kAddrMask; }

uint32_t Descriptor(VU1ProgramDescriptor* table, int entry) { return console::ToAddr(&table[entry]); }

// The state object that owns a texture handle word.
RenderState* StateOfHandle(uint32_t handle) {
  static const RenderState probe;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(&probe.handle) - reinterpret_cast<uintptr_t>(&probe);
  return reinterpret_cast<RenderState*>(static_cast<uintptr_t>(handle) - offset);
}

uint32_t ScaleColour(uint32_t colour, const uint16_t* scale) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t c = ((colour >> (8 * i)) & 0xFF) * scale[i] >> 7;
    out |= (c > 255 ? 255 : c) << (8 * i);
  }
  return out;
}

// Whether an array lies in the stack of the calling thread (above this
// frame): its contents may change between draws at the same address.
bool OnCallersStack(const void* p) {
  const char probe = 0;
  const uintptr_t here = reinterpret_cast<uintptr_t>(&probe), at = reinterpret_cast<uintptr_t>(p);
  constexpr uintptr_t kStackWindow = 1u << 20;
  return at >= here && at - here < kStackWindow;
}


// The skinned palette of the last skinned draw, reused by the next part of
// the same skeleton in the same frame.
struct Palette {
  const Matrix* array = nullptr;
  int32_t count = 0;
  int32_t frameNumber = -1;
  const RenderFrame* frame = nullptr;
  uint32_t address = 0;
} g_palette;

}  // namespace

// Writes quadwords one after another into a packet taken from the frame.
class MeshPacketWriter {
 public:
  explicit MeshPacketWriter(uint32_t* q) : start_(q), q_(q) {}
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    q_[0] = a;
    q_[1] = b;
    q_[2] = c;
    q_[3] = d;
    q_ += 4;
  }
  // ref n -> at: n quadwords at block unpacked V4-32 to VU1 address at.
  void Ref(uint32_t n, uint32_t block, uint32_t at) { Quad(TagWord(kRef, n), block, kStcycl, UnpackV4_32(n, at)); }
  void Tag(TagId id, uint32_t qwc, uint32_t addr, uint32_t vif0, uint32_t vif1) {
    Quad(TagWord(id, qwc), addr, vif0, vif1);
  }
  void Rows(const Matrix& m) {
    for (const auto& row : m.m) Quad(Bits(row[0]), Bits(row[1]), Bits(row[2]), Bits(row[3]));
  }
  void Floats(const float v[4]) { Quad(Bits(v[0]), Bits(v[1]), Bits(v[2]), Bits(v[3])); }
  // The next tag that ends the packet; gives the address of its ADDR word.
  uint32_t Next() {
    const uint32_t slot = console::ToAddr(q_) + 4;
    Tag(kNext, 0, 0, 0, 0);
    return slot;
  }
  uint32_t Qwords() const { return static_cast<uint32_t>(q_ - start_) / 4; }

 private:
  uint32_t* start_;
  uint32_t* q_;
};

// What one draw needs of the device, its view and the instance.
struct RenderInstance::DrawContext {
  PS2RenderDevice* device;
  RenderFrame* frame;
  Matrix world;
  float depth, radius;
  uint32_t gifHigh;
  uint32_t flags;  // vuFlags with the point-light bits
  bool needsClipping;
};

// The per-mesh values every kind sends.
struct RenderInstance::MeshDraw {
  int32_t index;
  uint32_t meshFlags;  // with the draw mode in bits 16-22
  uint32_t colour;
  uint32_t uvOffset;
  uint32_t flags;
  bool overlay;
  bool lighting;
};

void RenderInstance::DrawCulled(const Matrix* matrices, int32_t count, bool needsClipping) {
  PS2RenderDevice* device = GetRenderDevice();
  drawnFrame_ = lastFrame_ = device != nullptr ? device->GetFrameNumber() : 0;
  drawnMatrices_ = matrices;
  drawnFirst_ = matrices[0];
  drawnClipping_ = needsClipping;
  ++drawCount_;
  if (device == nullptr || !device->InFrame() || !device->IsPassOpen() || device->BuildingFrame() == nullptr ||
      model_ == nullptr) {
    return;
  }
  DrawContext ctx{device, device->BuildingFrame(), matrices[0], 0.0f, 0.0f, kGifStrip, 0, needsClipping};
  Prepare(ctx);
  switch (model_->GetKind()) {
    case kModelRigid:
      DrawRigid(ctx);
      break;
    case kModelSkinned:
      DrawSkinned(ctx, matrices, count);
      break;
    case kModelThreeMatrix:
      DrawThreeMatrix(ctx);
      break;
    case kModelChunked:
      DrawChunked(ctx);
      break;
    default:
      break;
  }
}

void RenderInstance::Prepare(DrawContext& ctx) const {
  const ViewState& view = ctx.device->GetViewState();
  const LightingState& lighting = ctx.device->GetLighting();
  const ModelHeader& header = model_->GetHeader();
  Vector3 centre, world;
  GetSphere(centre, ctx.radius);
  Matrix::TransformPoint(world, ctx.world, centre);
  Vector3 viewPoint;
  Matrix::TransformPoint(viewPoint, view.GetViewMatrix(), world);
  ctx.depth = -viewPoint.z;

  uint32_t lights = 0;
  for (int i = 0; i < kPointLights; ++i) {
    const PointLight& light = lighting.GetPointLight(i);
    const float dx = world.x - light.position[0], dy = world.y - light.position[1], dz = world.z - light.position[2];
    const float reach = light.radius + ctx.radius;
    if (dx * dx + dy * dy + dz * dz < reach * reach) lights |= 0x40u << i;
  }

  const Vector3 camera = view.GetCameraPosition();
  if ((header.flags & kModelScreenScaled) != 0) {
    const float s = (view.GetView().farClip * 0.5f) / (header.vertexScale[2] * 32768.0f);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) ctx.world.m[r][c] *= s;
    }
    ctx.world.m[3][0] = camera.x;
    ctx.world.m[3][1] = camera.y;
    ctx.world.m[3][2] = camera.z;
    ctx.depth = kBackdropDepth;
  }
  if ((header.flags & kModelFacesCameraZ) != 0) {
    Matrix inverse;
    Matrix::InverseRigid(ctx.world, inverse);
    Vector3 local;
    Matrix::TransformPoint(local, inverse, camera);
    const float length = std::sqrt(local.x * local.x + local.y * local.y);
    if (length > 0.0f) {
      const float dx = local.x / length, dy = local.y / length;
      float x[4], y[4];
      for (int c = 0; c < 4; ++c) {
        x[c] = -(dx * ctx.world.m[0][c] + dy * ctx.world.m[1][c]);
        y[c] = dy * ctx.world.m[0][c] - dx * ctx.world.m[1][c];
      }
      for (int c = 0; c < 4; ++c) {
        ctx.world.m[0][c] = x[c];
        ctx.world.m[1][c] = y[c];
      }
    }
  } else if ((header.flags & kModelFacesCamera) != 0) {
    const Matrix& cam = view.GetView().camera;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) ctx.world.m[r][c] = cam.m[r][c];
    }
  }
  if ((header.flags & kModelFogable) != 0 && ctx.depth + ctx.radius > lighting.FogStart()) ctx.gifHigh = kGifStripFogged;
  ctx.flags = GetVuFlags() | lights;
  if (model_->GetKind() == kModelRigid && !ctx.needsClipping) ctx.flags |= kFastPath;
}

bool RenderInstance::SelectMesh(const DrawContext& ctx, int32_t i, MeshDraw& out) const {
  const ModelMesh& mesh = model_->GetMesh(i);
  const ModelMaterial& material = model_->GetMaterial(i);
  const Override* o = GetOverride(i);
  out.index = i;
  out.meshFlags = (o != nullptr ? o->meshFlags : mesh.flags) | (flagWord_ & 0x7F0000u);
  if ((out.meshFlags & kMeshHidden) != 0 || (out.meshFlags & (kModeNear | kMeshNearRange)) == (kModeNear | kMeshNearRange)) {
    return false;
  }
  out.overlay = (out.meshFlags & kMeshProgramMask) == 5 ||
                (out.meshFlags & (kModeOverlay | kMeshOverlayInMode)) == (kModeOverlay | kMeshOverlayInMode);
  if (out.overlay && (out.meshFlags & kMeshPassOnly) != 0) return false;
  const uint32_t colour = o != nullptr ? ((out.meshFlags & kModeWhite) != 0 ? o->colourA : o->colourB) : material.colour;
  out.colour = ScaleColour(colour, ctx.device->GetLighting().GetColourScale());
  out.uvOffset = o != nullptr ? o->uvOffset : 0;
  out.flags = ctx.flags;
  const ModelDistanceRange* range = model_->GetDistanceRange(i);
  if ((mesh.flags & kMeshHasRange) != 0 && range != nullptr) {
    if (range->farDistance < ctx.depth - ctx.radius) return false;
    if (range->nearDistance < ctx.depth + ctx.radius) out.flags |= kNearRange;
  }
  if ((mesh.flags & kMeshNoPointLights) != 0) out.flags &= ~kPointLightBits;
  out.lighting = (mesh.flags & kMeshNoLighting) == 0 && !model_->IsUnlit();
  if (model_->GetKind() == kModelRigid && (out.uvOffset != 0 || out.colour != kNeutral)) out.flags &= ~kFastPath;
  return true;
}

// The lighting, point-light and displacement references of a rigid or
// chunked mesh (quadwords written).
void RenderInstance::WriteBlockRefs(const DrawContext& ctx, const MeshDraw& mesh, uint32_t vuLighting,
                                    uint32_t vuPointLights, bool displacement, MeshPacketWriter& w) const {
  if (displacement) {
    const uint32_t index = displacementIndex_ < PS2RenderDevice::kDisplacementQwords - kDisplacementQwords
                               ? displacementIndex_
                               : PS2RenderDevice::kDisplacementQwords - kDisplacementQwords;
    w.Ref(kDisplacementQwords, Masked(ctx.device->DisplacementTable() + index * 4), vu1rigid::kDisplacement);
  }
  if ((mesh.flags & kPointLightBits) != 0) {
    if (const float* block = ctx.device->GetPointLightBlock()) w.Ref(kPointLightBlockQwords, Masked(block), vuPointLights);
  }
  if (mesh.lighting) w.Ref(PS2RenderDevice::kLightingQwords, Masked(ctx.device->GetLightingBlock()), vuLighting);
}

void RenderInstance::Submit(const DrawContext& ctx, const MeshDraw& mesh, uint32_t* start, uint32_t qwords,
                            uint32_t tailSlot, VU1ProgramDescriptor* table, int normal, int extraPass,
                            int overlay) const {
  RenderFrame& frame = *ctx.frame;
  const uint32_t startAddr = console::ToAddr(start);
  if (mesh.overlay) {
    RenderQueue::Add(frame, startAddr, tailSlot, GetPassMarker(frame, true),
                     rstate::Key(Descriptor(table, overlay), kOverlayState), 0.0f);
    return;
  }
  const ModelMesh& meshEntry = model_->GetMesh(mesh.index);
  const Override* o = GetOverride(mesh.index);
  uint32_t texture = o != nullptr ? o->texture : model_->GetTextureHandle(model_->GetMaterial(mesh.index).textureIndex);
  uint32_t gsState = o != nullptr ? o->gsState : meshEntry.gsState;
  const uint32_t white = model_->GetTextureHandle(-1);
  if ((mesh.meshFlags & kModeWhite) != 0) {
    texture = white;
    gsState &= 0xFFF1;
  }
  if (texture == 0) texture = white;  // a material whose texture was taken away
  if (texture == 0) return;           // no texture to draw with
  RenderState* state = StateOfHandle(texture);
  if ((mesh.meshFlags & kModeWhite) == 0 && (mesh.meshFlags & (kMeshGlowPass | kMeshHazePass)) != 0) {
    const uint64_t key = rstate::Key(Descriptor(table, extraPass), gsState);
    const bool glow = (mesh.meshFlags & kMeshGlowPass) != 0;
    if (ScreenPasses* passes = ctx.device->GetScreenPasses()) {
      if (!glow) {
        passes->haze.AddMesh(startAddr, tailSlot, state, key);
      } else if (!ctx.device->GetViewState().GetView().glowOff) {
        passes->glow.AddMesh(startAddr, tailSlot, state, key);
      }
    }
    if ((mesh.meshFlags & kMeshPassOnly) != 0) return;
    // The list keeps the packet; a copy is drawn normally.
    auto* copy = frame.AllocQwords<uint32_t>(qwords);
    if (copy == nullptr) return;
    std::memcpy(copy, start, qwords * 16);
    tailSlot = console::ToAddr(copy) + (tailSlot - startAddr);
    start = copy;
  }
  const float depth = ctx.depth + meshEntry.depthBias + (o != nullptr ? o->sortOffset : 0.0f);
  const float lodDepth = (ctx.depth - ctx.radius) * ctx.device->GetViewState().GetProjectionScale();
  RenderQueue::AddTextured(frame, console::ToAddr(start), tailSlot, state, rstate::Key(Descriptor(table, normal), gsState),
                           static_cast<int>((mesh.meshFlags >> 6) & 3), depth, lodDepth);
}

void RenderInstance::DrawRigid(const DrawContext& ctx) {
  VU1ProgramDescriptor* rigid = VU1RigidPrograms();
  const bool displaced = (model_->GetFlags() & kModelDisplaced) != 0;
  for (int32_t i = 0; i < model_->GetMeshCount(); ++i) {
    MeshDraw mesh;
    if (!SelectMesh(ctx, i, mesh)) continue;
    auto* q = ctx.frame->AllocQwords<uint32_t>(3 + 7 + 1);
    if (q == nullptr) return;
    MeshPacketWriter w(q);
    const uint32_t chain = model_->GetMesh(i).chain & kAddrMask;
    if (mesh.overlay) {
      w.Tag(kCall, 6, chain, kStcycl, UnpackV4_32(4, vu1rigid::kInstanceMatrix));
      w.Rows(ctx.world);
      w.Quad(UnpackV4_8(vu1rigid::kColour), mesh.colour, UnpackS32(vu1rigid::kTexOffset), Bits(overlayParam_));
      w.Quad(UnpackV3_32(1, vu1rigid::kFlags), 0, 0, 0);
    } else {
      WriteBlockRefs(ctx, mesh, vu1rigid::kLighting, vu1rigid::kPointLights, displaced, w);
      w.Tag(kCall, 6, chain, kStcycl, UnpackV4_32(4, vu1rigid::kInstanceMatrix));
      w.Rows(ctx.world);
      w.Quad(UnpackV3_32(1, vu1rigid::kFlags), mesh.flags, ctx.gifHigh, 0);
      w.Quad(UnpackV2_16(vu1rigid::kTexOffset), mesh.uvOffset, UnpackV4_8(vu1rigid::kColour), mesh.colour);
    }
    const uint32_t tail = w.Next();
    const int kind = static_cast<int>(mesh.meshFlags & kMeshProgramMask);
    Submit(ctx, mesh, q, w.Qwords(), tail, rigid, kind, kind == 0 ? 0 : kRigidExtraPass, kRigidOverlay);
  }
}

void RenderInstance::DrawThreeMatrix(const DrawContext& ctx) {
  VU1ProgramDescriptor* rigid = VU1RigidPrograms();
  auto* triples = ctx.frame->AllocQwords<float>(12);
  if (triples == nullptr) return;
  const Matrix* m[3] = {GetExtraMatrix(0), GetExtraMatrix(1), GetExtraMatrix(2)};
  for (int j = 0; j < 16; ++j) {
    for (int k = 0; k < 3; ++k) triples[3 * j + k] = m[k] != nullptr ? m[k]->m[j / 4][j % 4] : 0.0f;
  }
  const float* scale = model_->GetHeader().vertexScale;
  for (int32_t i = 0; i < model_->GetMeshCount(); ++i) {
    MeshDraw mesh;
    if (!SelectMesh(ctx, i, mesh)) continue;
    auto* q = ctx.frame->AllocQwords<uint32_t>(2 + 8 + 1);
    if (q == nullptr) return;
    MeshPacketWriter w(q);
    w.Quad(TagWord(kRef, 12), Masked(triples), kStcycl, UnpackV3_32(16, kThreeTriples));
    const uint32_t chain = model_->GetMesh(i).chain & kAddrMask;
    if (mesh.overlay) {
      w.Tag(kCall, 6, chain, kStcycl, UnpackV4_32(5, kThreeMatrixAt));
      w.Rows(ctx.world);
      w.Floats(scale);
      w.Quad(UnpackV4_8(kThreeOffset), mesh.colour, UnpackS32(kThreePointLights), Bits(overlayParam_));
    } else {
      if ((mesh.flags & kPointLightBits) != 0) {
        if (const float* block = ctx.device->GetPointLightBlock()) {
          w.Ref(kPointLightBlockQwords, Masked(block), kThreePointLights);
        }
      }
      w.Tag(kCall, 7, chain, 0, UnpackV4_32(5, kThreeMatrixAt));
      w.Rows(ctx.world);
      w.Floats(scale);
      w.Quad(UnpackV2_16(kThreeOffset), mesh.uvOffset, UnpackV4_8(kThreeColour), mesh.colour);
      w.Quad(UnpackV3_32(1, kThreeFlags), mesh.flags, ctx.gifHigh, 0);
    }
    const uint32_t tail = w.Next();
    Submit(ctx, mesh, q, w.Qwords(), tail, rigid, kThreeMatrix, kThreeMatrix, kThreeMatrixOverlay);
  }
}

int32_t RenderInstance::CullChunk(const Matrix& world, int32_t record) const {
  const ModelChunk& chunk = model_->GetChunks()[record];
  const float* scale = model_->GetHeader().vertexScale;
  const Vector3 lo(chunk.boxMin[0] * scale[0], chunk.boxMin[1] * scale[1], chunk.boxMin[2] * scale[2]);
  const Vector3 hi(chunk.boxMax[0] * scale[0], chunk.boxMax[1] * scale[1], chunk.boxMax[2] * scale[2]);
  return CullBox(world, lo, hi);
}

void RenderInstance::DrawChunked(const DrawContext& ctx) {
  VU1ProgramDescriptor* rigid = VU1RigidPrograms();
  const ModelHeader& header = model_->GetHeader();
  const bool displaced = (header.flags & kModelDisplaced) != 0;
  const int32_t frameNumber = ctx.device->GetFrameNumber();
  int32_t* stamps = GetChunkStamps();
  if (stamps == nullptr) return;
  int32_t record = 0;
  for (int32_t i = 0; i < model_->GetMeshCount(); ++i) {
    const int32_t chunks = static_cast<int32_t>(model_->GetMesh(i).chain);
    const int32_t first = record;
    record += chunks;
    MeshDraw mesh;
    if (!SelectMesh(ctx, i, mesh)) continue;
    // The visible chunks of the mesh, each with its fast-path bit.
    int32_t visible = 0;
    for (int32_t r = first; r < first + chunks; ++r) {
      if (stamps[r] >= frameNumber) continue;
      if (CullChunk(ctx.world, r) == kCulled) continue;
      ++visible;
    }
    if (visible == 0) continue;
    auto* q = ctx.frame->AllocQwords<uint32_t>(3 + 8 + static_cast<uint32_t>(visible - 1) + 1);
    if (q == nullptr) return;
    MeshPacketWriter w(q);
    bool started = false;
    for (int32_t r = first; r < first + chunks; ++r) {
      if (stamps[r] >= frameNumber) continue;
      const ModelChunk& chunk = model_->GetChunks()[r];
      const int32_t clip = CullChunk(ctx.world, r);
      if (clip == kCulled) continue;
      stamps[r] = frameNumber;
      uint32_t flags = mesh.flags & ~kFastPath;
      if (clip == kInside && mesh.colour == kNeutral && mesh.uvOffset == 0) flags |= kFastPath;
      const uint32_t chain = chunk.chain & kAddrMask;
      if (started) {
        w.Tag(kCall, 0, chain, UnpackS32(vu1rigid::kFlags), mesh.overlay ? kChunkContinuation : flags | kChunkContinuation);
        continue;
      }
      started = true;
      if (mesh.overlay) {
        w.Tag(kCall, 7, chain, kStcycl, UnpackV4_32(5, vu1rigid::kInstanceMatrix));
        w.Rows(ctx.world);
        w.Floats(header.vertexScale);
        w.Quad(UnpackV4_8(vu1rigid::kColour), mesh.colour, UnpackS32(vu1rigid::kTexOffset), Bits(overlayParam_));
        w.Quad(UnpackV3_32(1, vu1rigid::kFlags), 0, 0, 0);
      } else {
        WriteBlockRefs(ctx, mesh, vu1rigid::kLighting, vu1rigid::kPointLights, displaced, w);
        w.Tag(kCall, 7, chain, kStcycl, UnpackV4_32(5, vu1rigid::kInstanceMatrix));
        w.Rows(ctx.world);
        w.Floats(header.vertexScale);
        w.Quad(UnpackV2_16(vu1rigid::kTexOffset), mesh.uvOffset, UnpackV4_8(vu1rigid::kColour), mesh.colour);
        w.Quad(UnpackV3_32(1, vu1rigid::kFlags), flags, ctx.gifHigh, 0);
      }
    }
    const uint32_t tail = w.Next();
    const int kind = static_cast<int>(mesh.meshFlags & kMeshProgramMask);
    Submit(ctx, mesh, q, w.Qwords(), tail, rigid, kind, kind == 0 ? 0 : kRigidExtraPass, kRigidOverlay);
  }
  int32_t oldest = frameNumber;
  for (int32_t r = 0; r < model_->GetRecordCount(); ++r) oldest = stamps[r] < oldest ? stamps[r] : oldest;
  drawnFrame_ = oldest;
}

void RenderInstance::DrawSkinned(const DrawContext& ctx, const Matrix* matrices, int32_t count) {
  VU1ProgramDescriptor* skinned = VU1SkinnedPrograms();
  const int32_t bones = model_->GetBoneCount();
  // The palette: model bone i is the skeleton's matrix boneTable[i].
  Palette& p = g_palette;
  const bool reuse = p.array == matrices && p.count >= bones && p.frame == ctx.frame &&
                     p.frameNumber == ctx.device->GetFrameNumber() && p.address != 0 && !OnCallersStack(matrices);
  if (!reuse) {
    auto* palette = ctx.frame->AllocQwords<Matrix>(static_cast<uint32_t>(bones) * 4);
    if (palette == nullptr) return;
    for (int32_t i = 0; i < bones; ++i) {
      const uint32_t index = model_->GetBoneIndex(i);
      palette[i] = index < static_cast<uint32_t>(count) ? matrices[index] : matrices[0];
    }
    p = Palette{matrices, bones, ctx.device->GetFrameNumber(), ctx.frame, console::ToAddr(palette)};
  }
  const float* scale = model_->GetHeader().vertexScale;
  int32_t cursor = 0;
  for (int32_t i = 0; i < model_->GetMeshCount(); ++i) {
    const ModelMesh& entry = model_->GetMesh(i);
    const int32_t blocks = static_cast<int32_t>(entry.chain);
    int32_t first = cursor;
    if ((entry.flags & kMeshShared) != 0) {
      first = cursor - blocks;  // the sub-blocks of the mesh before
    } else {
      cursor += blocks;
    }
    MeshDraw mesh;
    if (!SelectMesh(ctx, i, mesh)) continue;
    // Quadwords: header, then per sub-block one reference per run of bones and a call.
    uint32_t qwords = 2 + 4 + 1;
    for (int32_t r = first; r < first + blocks; ++r) qwords += 1 + BoneRuns(model_->GetSubBlocks()[r], nullptr);
    auto* q = ctx.frame->AllocQwords<uint32_t>(qwords);
    if (q == nullptr) return;
    MeshPacketWriter w(q);
    if (mesh.overlay) {
      w.Tag(kCnt, 2, 0, kStcycl, UnpackV4_32(1, vu1skin::kVertexScale));
      w.Floats(scale);
      w.Quad(UnpackV4_8(vu1skin::kColour), mesh.colour, UnpackS32(vu1skin::kTexOffset), Bits(overlayParam_));
    } else {
      if (mesh.lighting) w.Ref(PS2RenderDevice::kLightingQwords, Masked(ctx.device->GetLightingBlock()), vu1skin::kLighting);
      if ((mesh.flags & kPointLightBits) != 0) {
        if (const float* block = ctx.device->GetPointLightBlock()) {
          w.Ref(kPointLightBlockQwords, Masked(block), vu1skin::kPointLights);
        }
      }
      w.Tag(kCnt, 3, 0, kStcycl, UnpackV4_32(1, vu1skin::kVertexScale));
      w.Floats(scale);
      w.Quad(UnpackV4_8(vu1skin::kColour), mesh.colour, UnpackV2_16(vu1skin::kTexOffset), mesh.uvOffset);
      w.Quad(UnpackV3_32(1, vu1skin::kFlags), mesh.flags, ctx.gifHigh, 0);
    }
    for (int32_t r = first; r < first + blocks; ++r) {
      const ModelSubBlock& block = model_->GetSubBlocks()[r];
      uint32_t sent = 0;
      BoneRuns(block, [&](uint32_t from, uint32_t to) {
        const uint32_t n = 4 * (to - from);
        w.Ref(n, (p.address & kAddrMask) + 64 * from, vu1skin::kBoneMatrices + 4 * sent);
        sent += to - from;
      });
      w.Tag(kCall, 0, block.chain & kAddrMask, UnpackS32(vu1skin::kBoneCount), sent);
    }
    const uint32_t tail = w.Next();
    const int kind = static_cast<int>(mesh.meshFlags & kMeshProgramMask);
    Submit(ctx, mesh, q, w.Qwords(), tail, skinned, kind, kind == 0 ? 0 : kSkinnedExtraPass, kSkinnedOverlay);
  }
}

uint32_t RenderInstance::BoneRuns(const ModelSubBlock& block, const std::function<void(uint32_t, uint32_t)>& run) {
  uint32_t runs = 0;
  int k = 0;
  while (k < 32 && block.bones[k] != kSubBlockBonesEnd) {
    const uint32_t from = block.bones[k];
    uint32_t to = from + 1;
    ++k;
    while (k < 32 && block.bones[k] != kSubBlockBonesEnd && block.bones[k] == to) {
      ++to;
      ++k;
    }
    if (run) run(from, to);
    ++runs;
  }
  return runs;
}

}  // namespace vrk

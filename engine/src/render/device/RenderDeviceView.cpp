// The pass set-up the device writes at SetView: the view state derives the
// pass's matrices and GS images, the pass packet (the clear of the view's
// clear kind with the fog colour, the GS registers of the target and the
// view constants for VU1) goes into the frame, and the render queue restarts
// with it.
#include <cstring>

#include "render/screen/BuiltinPasses.h"
#include "render/device/RenderDevice.h"

#include "render/screen/BuiltinPasses.h"

using namespace rchain;

void PS2RenderDevice::SetFog(const Fog& fog) {
  fog_ = fog;
  vrk::FogRecord record;
  record.start = fog.start;
  record.end = fog.end;
  record.red = fog.red;
  record.green = fog.green;
  record.blue = fog.blue;
  record.enabled = fog.enabled;
  lightingState_.SetFog(record);
  fogColour_ = lightingState_.FogColour();
}

// The short form: a 2D view of width x height units over the whole draw
// buffer, seen through the matrix (camera to world).
void PS2RenderDevice::SetView(const View& view) {
  view_ = view;
  vrk::ViewRecord record;
  record.orthoWidth = view.width;
  record.orthoHeight = view.height;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) record.camera.m[r][c] = view.matrix[4 * r + c];
  record.clearKind = static_cast<uint32_t>(view.clearKind);
  SetView(record);
}

void PS2RenderDevice::SetView(vrk::ViewRecord& record) {
  if (!inFrame_ || !building_) return;
  RenderFrame& frame = *building_;
  passPointLights_ = nullptr;  // every pass makes its own
  GetLightingBlock();          // the frame's block follows the lights before any program reads it
  viewState_.Set(record, drawBuffer_, lightingState_.FogEnabled(), lightingState_.FogStart(),
                 lightingState_.FogEnd());
  SetPassRegisters(viewState_.Frame(), viewState_.Zbuf());
  auto* q = frame.AllocQwords<uint8_t>(viewState_.PassPacketQwords());
  if (!q) return;
  uint8_t *patch = nullptr, *xyOffset = nullptr, *block = nullptr;
  viewState_.WritePassPacket(q, fogColour_, &patch, &xyOffset, &block);
  frame.RecordXyOffset(reinterpret_cast<uint64_t*>(xyOffset));
  RenderQueue::RestartBuckets(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(patch));
  ForgetPassMarkers();
  if (screenPasses_) screenPasses_->BeginPass(block ? RenderFrame::AddrOf(block) : 0);
  passOpen_ = true;
}

const float* PS2RenderDevice::GetLightingBlock() {
  if (!lightingCurrent_ || !lightingState_.LightingBlockValid()) {
    std::memcpy(lighting_, lightingState_.GetLightingBlock(), sizeof(vrk::LightingBlock));
    lightingCurrent_ = true;
  }
  return lighting_;
}

const float* PS2RenderDevice::GetPointLightBlock() {
  if (!inFrame_ || !building_) return nullptr;
  if (passPointLights_) return passPointLights_;
  auto* q = building_->AllocQwords<float>(vrk::kPointLightBlockQwords);
  if (!q) return nullptr;
  float block[vrk::kPointLightBlockQwords][4];
  lightingState_.BuildPointLightBlock(viewState_.GetViewProjection(), block);
  std::memcpy(q, block, sizeof block);
  passPointLights_ = q;
  return q;
}

void PS2RenderDevice::SetDisplacementVector(int index, const vrk::Vector3& v) {
  if (index < 0 || index >= static_cast<int>(kDisplacementQwords)) return;
  float* entry = displacement_ + 4 * index;
  entry[0] = v.x;
  entry[1] = v.y;
  entry[2] = v.z;
  entry[3] = 0.0f;
}

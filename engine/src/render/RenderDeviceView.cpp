// The pass set-up the device writes at SetView: the view state derives the
// pass's matrices and GS images, the pass packet (the clear of the view's
// clear kind with the fog colour, the GS registers of the target and the
// view constants for VU1) goes into the frame, and the render queue restarts
// with it.
#include <cstring>

#include "console/core/Address.h"
#include "render/RenderDevice.h"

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
  lighting_.SetFog(record);
  fogColour_ = lighting_.FogColour();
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
  // The frame's first pass (no pass has recorded its offset yet) starts a
  // new lighting block; every pass a new point-light block.
  if (frame.xyOffsetCount == 0) frameLighting_ = frameDisplacement_ = 0;
  passPointLights_ = 0;
  viewState_.Set(record, drawBuffer_, lighting_.FogEnabled(), lighting_.FogStart(), lighting_.FogEnd());
  SetPassRegisters(viewState_.Frame(), viewState_.Zbuf());
  auto* q = frame.AllocQwords<uint8_t>(viewState_.PassPacketQwords());
  if (!q) return;
  uint8_t *patch = nullptr, *xyOffset = nullptr, *block = nullptr;
  viewState_.WritePassPacket(q, fogColour_, &patch, &xyOffset, &block);
  frame.RecordXyOffset(reinterpret_cast<uint64_t*>(xyOffset));
  RenderQueue::RestartBuckets(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(patch));
  ForgetPassMarkers();
  passOpen_ = true;
}

uint32_t PS2RenderDevice::GetLightingBlock() {
  if (!inFrame_ || !building_) return 0;
  if (frameLighting_ && lighting_.LightingBlockValid()) return frameLighting_;
  const vrk::LightingBlock& block = lighting_.GetLightingBlock();
  auto* q = building_->AllocQwords<float>(vrk::kLightingBlockQwords);
  if (!q) return 0;
  std::memcpy(q, block, sizeof(vrk::LightingBlock));
  frameLighting_ = RenderFrame::AddrOf(q);
  return frameLighting_;
}

uint32_t PS2RenderDevice::GetPointLightBlock() {
  if (!inFrame_ || !building_) return 0;
  if (passPointLights_) return passPointLights_;
  auto* q = building_->AllocQwords<float>(vrk::kPointLightBlockQwords);
  if (!q) return 0;
  float block[vrk::kPointLightBlockQwords][4];
  lighting_.BuildPointLightBlock(viewState_.GetViewProjection(), block);
  std::memcpy(q, block, sizeof block);
  passPointLights_ = RenderFrame::AddrOf(q);
  return passPointLights_;
}

void PS2RenderDevice::SetDisplacementVector(int index, const vrk::Vector3& v) {
  lighting_.SetDisplacementVector(index, v);
  if (frameDisplacement_ && index >= 0 && index < vrk::kDisplacementVectors)
    std::memcpy(console::FromAddr<uint8_t>(frameDisplacement_ + 16 * static_cast<uint32_t>(index)),
                lighting_.GetDisplacementTable() + 4 * index, 16);
}

uint32_t PS2RenderDevice::GetDisplacementTable() {
  if (!inFrame_ || !building_) return 0;
  if (frameDisplacement_) return frameDisplacement_;
  auto* q = building_->AllocQwords<float>(vrk::kDisplacementVectors);
  if (!q) return 0;
  std::memcpy(q, lighting_.GetDisplacementTable(), vrk::kDisplacementVectors * 16);
  frameDisplacement_ = RenderFrame::AddrOf(q);
  return frameDisplacement_;
}

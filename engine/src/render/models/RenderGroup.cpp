#include "render/models/RenderGroup.h"

#include "foundation/Alloc.h"
#include "render/models/RenderInstance.h"

namespace vrk {

void* RenderGroup::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void RenderGroup::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

RenderGroup* CreateRenderGroup() { return new RenderGroup(); }

bool RenderGroup::Reserve(int32_t count) { return !closed_ && list_.Init(count); }

bool RenderGroup::Add(RenderInstance* instance, const Matrix& matrix) {
  return !closed_ && list_.Add(instance, matrix);
}

void RenderGroup::Draw() { list_.Draw(); }

int32_t RenderGroup::DrawAgain(int32_t viewPass) {
  secondDrawn_ = 0;
  PS2RenderDevice* device = GetRenderDevice();
  const int32_t pass = device != nullptr ? device->GetFrameNumber() : 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    RenderInstance* instance = list_.GetInstance(i);
    // Only what the view saw, and only once in this pass.
    if (instance->GetLastFrame() < viewPass || instance->GetDrawnFrame() == pass) continue;
    Vector3 boxMin, boxMax;
    instance->GetModel()->GetBounds(boxMin, boxMax);
    const Matrix& matrix = *list_.GetMatrix(i);
    const int32_t clip = CullBox(matrix, boxMin, boxMax);
    if (clip == kCulled) continue;
    instance->DrawCulled(&matrix, 1, clip != kInside);
    ++secondDrawn_;
  }
  return secondDrawn_;
}

int32_t RenderGroup::FirstPass(int32_t viewPass) {
  secondDrawn_ = list_.DrawProjected(viewPass);
  return secondDrawn_;
}

void RenderGroup::Report(int32_t& drawn, int32_t& second) const {
  int32_t count = 0;
  list_.GetCounts(count, drawn);
  second = secondDrawn_;
}

int32_t RenderGroup::GetCount() const {
  int32_t count = 0, drawn = 0;
  list_.GetCounts(count, drawn);
  return count;
}

}  // namespace vrk

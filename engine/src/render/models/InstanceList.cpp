#include "render/models/InstanceList.h"

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "render/models/RenderInstance.h"

namespace vrk {

void* InstanceList::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void InstanceList::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

InstanceList* CreateInstanceList() { return new InstanceList(); }

InstanceList::~InstanceList() { FreeRender(entries_); }

uint32_t InstanceList::MemorySize() const { return RenderBlockSize(entries_) + sizeof(*this); }

bool InstanceList::Init(int32_t capacity) {
  FreeRender(entries_);
  entries_ = nullptr;
  capacity_ = count_ = drawnCount_ = 0;
  if (capacity <= 0) return capacity == 0;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(capacity)} * sizeof(Entry);
  if (bytes > UINT32_MAX / 2) return false;
  entries_ = static_cast<Entry*>(AllocRender(static_cast<uint32_t>(bytes), 64, kCategory));
  if (entries_ == nullptr) return false;
  capacity_ = capacity;
  return true;
}

bool InstanceList::Add(RenderInstance* instance, const Matrix& matrix) {
  if (count_ >= capacity_ || instance == nullptr || instance->GetModel() == nullptr) return false;
  SetEntry(count_, instance);
  entries_[count_].matrix = matrix;
  ++count_;
  return true;
}

void InstanceList::SetEntry(int32_t i, RenderInstance* instance) {
  if (i < 0 || i > count_ || i >= capacity_ || instance == nullptr || instance->GetModel() == nullptr) return;
  Entry& entry = entries_[i];
  Vector3 boxMin, boxMax;
  instance->GetModel()->GetBounds(boxMin, boxMax);
  entry.boxMin[0] = boxMin.x;
  entry.boxMin[1] = boxMin.y;
  entry.boxMin[2] = boxMin.z;
  entry.instance = console::ToAddr(instance);
  entry.boxMax[0] = boxMax.x;
  entry.boxMax[1] = boxMax.y;
  entry.boxMax[2] = boxMax.z;
  entry.boxMax[3] = 1.0f;
  if (i == count_) entry.matrix = Matrix::kIdentity;
}

void InstanceList::Draw() {
  PS2RenderDevice* device = GetRenderDevice();
  drawnCount_ = 0;
  for (int32_t i = 0; i < count_; ++i) {
    Entry& entry = entries_[i];
    RenderInstance* instance = console::FromAddr<RenderInstance>(entry.instance);
    if (device != nullptr && instance->GetDrawnFrame() == device->GetFrameNumber()) continue;  // drawn already
    const int32_t clip = CullBox(entry.matrix, Vector3(entry.boxMin[0], entry.boxMin[1], entry.boxMin[2]),
                                 Vector3(entry.boxMax[0], entry.boxMax[1], entry.boxMax[2]));
    if (clip == kCulled) continue;
    instance->DrawCulled(&entry.matrix, 1, clip != kInside);
    ++drawnCount_;
  }
}

const Matrix* InstanceList::GetMatrix(int32_t i) const {
  return i >= 0 && i < count_ ? &entries_[i].matrix : nullptr;
}

RenderInstance* InstanceList::GetInstance(int32_t i) const {
  return i >= 0 && i < count_ ? console::FromAddr<RenderInstance>(entries_[i].instance) : nullptr;
}

}  // namespace vrk

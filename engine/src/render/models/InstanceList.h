// An instance list: many static render instances, each with one world
// matrix, kept together with their boxes so that drawing them is one loop of
// box tests. Entries are filled with Add (or SetEntry) up to the capacity
// given to Init; an entry keeps the box its instance's model had then.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "render/device/RenderDevice.h"

namespace vrk {

class RenderInstance;

class InstanceList : public RenderDeviceObject {
 public:
  static constexpr MemCategory kCategory = kMemTerrain;

  struct Entry {
    float boxMin[3];
    uint32_t instance;  // the instance's address
    float boxMax[4];
    Matrix matrix;      // world matrix
  };
  static_assert(sizeof(Entry) == 96);

  InstanceList() = default;
  ~InstanceList() override;
  InstanceList(const InstanceList&) = delete;
  InstanceList& operator=(const InstanceList&) = delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Deletes the list and its entries at once: no frame refers to them.
  void Release() override { delete this; }
  uint32_t MemorySize() const override;

  // Room for capacity entries (any earlier ones are dropped); false when
  // memory is short.
  bool Init(int32_t capacity);
  // Appends an entry; false (nothing added) when the list is full.
  bool Add(RenderInstance* instance, const Matrix& matrix);
  // Entry i takes the instance and its model's box (i below the count or
  // the next free entry; others are ignored).
  void SetEntry(int32_t i, RenderInstance* instance);
  // Draws every entry not yet drawn this frame whose box the view does not
  // cull; the number drawn is kept for GetCounts.
  void Draw();
  // The receiver pass of the current projection: every entry not drawn this
  // frame, last drawn at or after sinceFrame, whose box the projector does
  // not reject; gives how many were drawn.
  int32_t DrawProjected(int32_t sinceFrame);
  // >>> decal capture pass
  // The capture pass of the open decal over the same entries.
  void Capture(int32_t sinceFrame);
  // <<< decal capture pass
  const Matrix* GetMatrix(int32_t i) const;
  RenderInstance* GetInstance(int32_t i) const;
  void GetCounts(int32_t& count, int32_t& drawnCount) const {
    count = count_;
    drawnCount = drawnCount_;
  }

 private:
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t drawnCount_ = 0;
  Entry* entries_ = nullptr;  // render memory, 64-aligned
};

// The render device's list creation: an empty list (Init gives it room).
InstanceList* CreateInstanceList();

}  // namespace vrk

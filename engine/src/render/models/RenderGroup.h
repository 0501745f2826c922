// A render group: the static render instances of one cell, each at a world
// matrix of its own, kept in an instance list and drawn in one loop. The
// owner reserves room, adds the instances and closes the group; from then on
// it draws the group in the pass of its view, and may draw it again in two
// extra passes that follow the view: the first as the receivers of the
// projection open then (the views that render into a target of their own),
// the second for render requests.
//
// Pass numbers are the render device's frame numbers: a view takes a new
// one before it draws, so an instance that two groups hold (two cells share
// it) is drawn once per view, and the extra passes, each with a number of
// its own, draw again the instances that the view they follow drew.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "render/models/InstanceList.h"
#include "render/device/RenderDevice.h"

namespace vrk {

class RenderInstance;

class RenderGroup : public RenderDeviceObject {
 public:
  static constexpr MemCategory kCategory = kMemTerrain;

  RenderGroup() = default;
  ~RenderGroup() override = default;
  RenderGroup(const RenderGroup&) = delete;
  RenderGroup& operator=(const RenderGroup&) = delete;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Deletes the group at once: no frame refers to it.
  void Release() override { delete this; }
  uint32_t MemorySize() const override { return list_.MemorySize() - sizeof(InstanceList) + sizeof(*this); }

  // Room for count instances (any added earlier are dropped); false when
  // memory is short or the group is closed.
  bool Reserve(int32_t count);
  // Appends the instance at the matrix; false (nothing added) when the group
  // is closed or full, or the instance has no model.
  bool Add(RenderInstance* instance, const Matrix& matrix);
  // Ends the adding.
  void Close() { closed_ = true; }
  bool IsClosed() const { return closed_; }

  // Draws, in the pass of the current view, every instance the view does
  // not cull and that nothing drew in this pass yet.
  void Draw();
  // The receivers of the open projection: the instances that the view of
  // pass number `viewPass` drew and the open pass has not drawn yet, whose
  // boxes the projector does not reject, drawn with the projected texture
  // (InstanceList::DrawProjected); gives how many.
  int32_t FirstPass(int32_t viewPass);
  // Draws again, into the pass open now, the instances that the view of
  // pass number `viewPass` drew and the open pass has not drawn yet, each
  // culled by the open pass's view; gives how many it drew (render
  // requests).
  int32_t SecondPass(int32_t viewPass) { return DrawAgain(viewPass); }
  // How many instances the last Draw drew, and the last extra pass.
  void Report(int32_t& drawn, int32_t& second) const;

  int32_t GetCount() const;
  RenderInstance* GetInstance(int32_t i) const { return list_.GetInstance(i); }
  const Matrix* GetMatrix(int32_t i) const { return list_.GetMatrix(i); }

 private:
  int32_t DrawAgain(int32_t viewPass);

  InstanceList list_;
  int32_t secondDrawn_ = 0;
  bool closed_ = false;
};

// The render device's group creation: an empty group (Reserve gives it room).
RenderGroup* CreateRenderGroup();

}  // namespace vrk

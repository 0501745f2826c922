// The world's list of draw handlers: objects that draw part of the world
// each frame, in the order they were added.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class PS2RenderDevice;

namespace vrk {

class WorldDrawHandler {
 public:
  virtual ~WorldDrawHandler() = default;
  virtual void Draw(PS2RenderDevice* device) = 0;
};

class WorldHandlerList : public Singleton<WorldHandlerList> {
 public:
  static constexpr MemCategory kCategory = kMemStlList;

  void Add(WorldDrawHandler* handler) { handlers_.push_back(handler); }
  void Remove(WorldDrawHandler* handler) { handlers_.remove(handler); }
  const List<WorldDrawHandler*>& GetHandlers() const { return handlers_; }

 private:
  List<WorldDrawHandler*> handlers_{kCategory};
};

inline void CreateWorldHandlerList() { WorldHandlerList::Create(); }
inline void DestroyWorldHandlerList() { WorldHandlerList::Destroy(); }
// Draws every handler of the list (nothing without a list).
void DrawWorldHandlers(PS2RenderDevice* device);

}  // namespace vrk

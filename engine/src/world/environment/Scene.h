// Scenes: a drawable world with its members (cell occupants that join and
// leave it) and up to five draw callbacks, run in priority order with the
// seconds since the first of them was registered. The world has one current
// scene, created at start-up; the HUD and world services make scenes of
// their own. Beside it, a small auxiliary table.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Timer.h"
#include "render/device/DrawCallbackHandle.h"
#include "world/cells/CellRef.h"

namespace vrk {

class CellOccupant;

class Scene : public Singleton<Scene>, public CategoryAllocated<Scene> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr int32_t kMaxCallbacks = 5;
  // The priority of an empty slot.
  static constexpr int32_t kEmptyPriority = -1000000;

  Scene();
  // Removes every callback; the members leave the scene.
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The slot (0-4) of the new callback; -1 when all five are taken or the
  // function is null.
  int32_t AddDrawCallback(SceneDrawFn function, void* argument, int32_t priority);
  // Releases the slot's callback; a negative or empty slot does nothing.
  void RemoveDrawCallback(int32_t slot);
  void RemoveAllDrawCallbacks();
  // Draws the members for the key, then runs the callbacks whose handles
  // do not hold them back, highest priority first.
  void Draw(int32_t drawKey);

  // An occupant is in at most one scene: CellOccupant::SetScene leaves the
  // old one first.
  void AddMember(CellOccupant* occupant);
  void RemoveMember(CellOccupant* occupant);
  void ClearMembers();
  const Array<CellOccupant*>& GetMembers() const { return members_; }

  // The world's current scene records the camera and visible cells of the
  // views drawn for it.
  bool IsWorldScene() const { return worldScene_ != 0; }
  // The camera cells and the visible cells of the last world view drawn
  // for this scene (kept only for the world scene).
  Array<CellRef>& GetCameraCells() { return cameraCells_; }
  Array<CellRef>& GetVisibleCells() { return visibleCells_; }
  int32_t GetCallbackCount() const { return callbackCount_; }
  DrawCallbackHandle* GetCallback(int32_t slot) const { return callbacks_[slot]; }
  int32_t GetPriority(int32_t slot) const { return priorities_[slot]; }
  // The slot at order position i (0-4).
  int32_t GetOrder(int32_t i) const { return order_[i]; }

 private:
  friend void CreateScene();
  void SortOrder();

  Array<CellOccupant*> members_{kMemVrkScene};
  uint8_t worldScene_ = 0;
  int8_t callbackCount_ = 0;
  DrawCallbackHandle* callbacks_[kMaxCallbacks] = {};
  int32_t priorities_[kMaxCallbacks];
  int32_t order_[kMaxCallbacks];
  uint8_t timerRunning_ = 0;
  uint64_t elapsed_ = 0;
  Timer timer_;
  Array<CellRef> cameraCells_{kMemVrkScene};
  Array<CellRef> visibleCells_{kMemVrkScene};
};

// The world's current scene: made at start-up (marked as the world scene),
// destroyed at shutdown, read through Scene::Get().
void CreateScene();
inline void DestroyScene() { Scene::Destroy(); }

// The model level-of-detail scale: tan of half the main view's field of
// view over tan of half the 75-degree reference lens (1 at 75 degrees). The
// camera code writes it as it draws the world.
extern float g_modelLodScale;

class SceneAuxTable : public Singleton<SceneAuxTable> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
};

inline void CreateSceneAuxTable() { SceneAuxTable::Create(); }
inline void DestroySceneAuxTable() { SceneAuxTable::Destroy(); }

}  // namespace vrk

// The scene: the world's top-level container of regions and cells that the
// cameras draw, and a small auxiliary table beside it.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class Scene : public Singleton<Scene> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
};

class SceneAuxTable : public Singleton<SceneAuxTable> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
};

inline void CreateScene() { Scene::Create(); }
inline void DestroyScene() { Scene::Destroy(); }
inline void CreateSceneAuxTable() { SceneAuxTable::Create(); }
inline void DestroySceneAuxTable() { SceneAuxTable::Destroy(); }

}  // namespace vrk

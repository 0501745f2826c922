// The animation system: the animation manager, created at start-up with
// the game's animation-event handler, stepped with the game's scaled step.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"

namespace vrk {

// Told of the events that animations fire.
class AnimEventHandler {
 public:
  virtual ~AnimEventHandler() = default;
  virtual void OnEvent(int32_t event, void* owner) = 0;
};

class AnimManager : public Singleton<AnimManager> {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;

  // Takes ownership of the handler (deleted with the manager).
  explicit AnimManager(AnimEventHandler* handler) : handler_(handler) {}
  ~AnimManager() { delete handler_; }
  AnimManager(const AnimManager&) = delete;
  AnimManager& operator=(const AnimManager&) = delete;

  static void Update(float dt) {
    if (AnimManager* manager = Get()) manager->time_ += dt;
  }
  // The default animation resource, or null while none is loaded.
  static RefObject* GetDefault() { return Get() ? Get()->default_.Get() : nullptr; }
  void SetDefault(RefObject* animation) { default_ = animation; }

  AnimEventHandler* GetEventHandler() const { return handler_; }
  float GetTime() const { return time_; }

 private:
  AnimEventHandler* handler_;
  RefPtr<RefObject> default_;
  float time_ = 0.0f;
};

}  // namespace vrk

// Fades: script updaters that ramp one float from a start to a target over a
// duration and apply it each step, to a parameter of a sound node or of a
// sound-script object. A fade may belong to an owner's fade list: it joins
// the list when built and leaves it when stopped, so the owner can kill the
// fades that still run when it goes away.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/WeakRef.h"
#include "script/ScriptVM.h"

namespace vrk {

class SoundNode;
class SoundScriptObject;
class ValueFade;

// An owner's fades; nodes in category "Game".
class FadeList : public List<ValueFade*> {
 public:
  FadeList() : List<ValueFade*>(kMemGame) {}
  // Kills every fade: detaches it, stops it and removes it from the VM's
  // updater set.
  void KillAll();
};

class ValueFade : public ScriptUpdater {
 public:
  // remaining = duration, current = start, rate = (target - start) /
  // duration (callers build fades with duration > 0 only); pushed on the
  // front of ownerList when one is given.
  ValueFade(FadeList* ownerList, float duration, float start, float target);
  ~ValueFade() override;

  bool IsActive() override { return remaining_ > 0.0f; }
  // Leaves the owner list; remaining = 0.
  void Stop() override;
  // One step, then the current value is applied.
  void Update(float dt) override;

  // Forgets the owner list without touching it (the owner is going away).
  void DetachOwner() { ownerList_ = nullptr; }
  float GetCurrent() const { return current_; }
  float GetTarget() const { return target_; }
  float GetRemaining() const { return remaining_; }

 protected:
  // Applies the current value to the target; nothing in the base.
  virtual void Apply() {}

 private:
  // remaining -= dt; below 0.001 left the value becomes the target, else it
  // moves by rate x dt.
  void Step(float dt);

  FadeList* ownerList_;
  float remaining_;
  float rate_;
  float current_;
  float target_;
};

// A fade of a sound node's parameter. The node is held weakly: a fade whose
// node is gone applies nothing.
class ObjectFade : public ValueFade {
 public:
  ObjectFade(FadeList* ownerList, SoundNode* node, float duration, float start, float target);
  SoundNode* GetNode() const { return node_.Get<SoundNode>(); }

 private:
  WeakRef node_;
};

class SoundVolumeFade : public ObjectFade {
 public:
  using ObjectFade::ObjectFade;

 protected:
  void Apply() override;
};

class SoundPanFade : public ObjectFade {
 public:
  using ObjectFade::ObjectFade;

 protected:
  void Apply() override;
};

class SoundPitchFade : public ObjectFade {
 public:
  using ObjectFade::ObjectFade;

 protected:
  void Apply() override;
};

class SoundReverbFade : public ObjectFade {
 public:
  using ObjectFade::ObjectFade;

 protected:
  void Apply() override;
};

// A fade of a sound-script object's value (its volume or pitch, or a
// layer's); the object kills its fades before it dies.
class LayerFade : public ValueFade {
 public:
  LayerFade(FadeList* ownerList, SoundScriptObject* object, int32_t layer, float duration, float start,
            float target)
      : ValueFade(ownerList, duration, start, target), object_(object), layer_(layer) {}

 protected:
  SoundScriptObject* object_;
  int32_t layer_;
};

class ScriptSoundVolumeFade : public LayerFade {
 public:
  using LayerFade::LayerFade;

 protected:
  void Apply() override;
};

class ScriptSoundPitchFade : public LayerFade {
 public:
  using LayerFade::LayerFade;

 protected:
  void Apply() override;
};

class ScriptLayerVolumeFade : public LayerFade {
 public:
  using LayerFade::LayerFade;

 protected:
  void Apply() override;
};

class ScriptLayerPitchFade : public LayerFade {
 public:
  using LayerFade::LayerFade;

 protected:
  void Apply() override;
};

}  // namespace vrk

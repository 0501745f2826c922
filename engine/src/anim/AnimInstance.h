// The animation instance of a model that is driven from outside: a few
// layers, each playing one animation of the model's class at its own speed
// once started, and each with an optional goal that the pose is bent
// towards: a ground plane with a weight (the ground layers that keep a
// model's feet on the floor) or a world target with angles (the aim layers).
// The owner sets the goals and advances the instance every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/AnimController.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimInstance {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;
  static constexpr int32_t kMaxLayers = 8;

  struct Layer {
    int32_t animation = -1;  // -1: none
    float speed = 1.0f;
    float time = 0.0f;
    bool running = false;
    // Ground goal: how far the layer may reach for the plane, the plane
    // {p : normal · p = distance} and the weight it is followed with.
    float reach = 0.0f;
    bool hasGround = false;
    Vector3 groundNormal;
    float groundDistance = 0.0f;
    float groundWeight = 0.0f;
    // Aim goal.
    bool hasTarget = false;
    Vector3 targetPosition;
    Vector3 targetAngles;
  };

  // An instance of layerCount layers (clamped to 1..kMaxLayers) built on
  // animation `animation` of cls (the class may be null: the layers then
  // keep time without wrapping).
  AnimInstance(AnimClass* cls, int32_t animation, int32_t layerCount);
  AnimInstance(const AnimInstance&) = delete;
  AnimInstance& operator=(const AnimInstance&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  AnimClass* GetClass() const { return class_.Get(); }
  int32_t GetAnimation() const { return animation_; }
  int32_t GetLayerCount() const { return layerCount_; }
  // Null for a layer outside the instance.
  const Layer* GetLayer(int32_t layer) const;
  bool IsLayerRunning(int32_t layer) const;

  // Sets the animation a layer plays (a negative index: none); false for a
  // layer outside the instance or an index the class does not have.
  bool SetLayerAnimation(int32_t layer, int32_t index);
  void SetLayerSpeed(int32_t layer, float speed);
  // Starts a layer from the start of its animation; stopping it also drops
  // its goals.
  void StartLayer(int32_t layer);
  void StopLayer(int32_t layer);

  // Makes a layer a ground layer reaching up to reach for the floor.
  void SetupGroundLayer(int32_t layer, float reach);
  void SetGroundPlane(int32_t layer, const Vector3& normal, float distance, float weight);
  void ClearGroundPlane(int32_t layer);
  void SetLayerTarget(int32_t layer, const Vector3& position, const Vector3& angles);

  // Advances every running layer by dt times its speed, wrapping at the end
  // of an animation whose length the class knows.
  void Update(float dt);

 private:
  Layer* Find(int32_t layer);

  RefPtr<AnimClass> class_;
  int32_t animation_;
  int32_t layerCount_;
  Layer layers_[kMaxLayers];
};

}  // namespace vrk

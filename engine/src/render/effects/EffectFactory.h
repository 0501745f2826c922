// Effect definitions: one "newfx" chunk body becomes one EffectFactory, the
// read-only settings every instance of that effect type reads each frame.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class EffectFactory : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemEffect;
  static constexpr int kMaxKeys = 4;
  static constexpr int kParamCount = 11;

  // Main flags.
  static constexpr uint32_t kKindMask = 0xF;
  static constexpr uint32_t kMayRunForever = 1u << 4;
  static constexpr uint32_t kImmortal = 1u << 5;
  static constexpr uint32_t kSecondBlend = 1u << 6;
  static constexpr uint32_t kRingOutward = 1u << 7;
  static constexpr uint32_t kOnRim = 1u << 8;
  static constexpr uint32_t kConstantLook = 1u << 15;
  static constexpr uint32_t kHasBounds = 1u << 20;
  static constexpr uint32_t kHasSpriteScale = 1u << 21;
  static constexpr uint32_t kLit = 1u << 22;
  // flags2.
  static constexpr uint32_t kFollowEmitter = 1u << 0;
  static constexpr uint32_t kFloorCollide = 1u << 1;
  static constexpr uint32_t kFloorProbe = 1u << 2;
  static constexpr uint32_t kFloorBounce = 1u << 3;
  static constexpr uint32_t kEmitterRelative = 1u << 5;
  static constexpr uint32_t kHeightMapCollide = 1u << 6;
  // flags3.
  static constexpr uint32_t kAttractorOn = 1u << 0;
  static constexpr uint32_t kAttractorModeMask = 6u;
  static constexpr uint32_t kGlobalWind = 1u << 4;
  static constexpr uint32_t kRandomStartTexture = 1u << 6;

  enum Shape : uint32_t { kPoint = 0, kRing = 1, kSphere = 2, kLine = 3, kBox = 4, kBox3 = 5 };

  struct Key {
    float time, red, green, blue, alpha, sizeMin, sizeMax;
  };
  struct SpriteScale {
    float ratioXMin, ratioXMax, ratioYMin, ratioYMax, ratioXRate, ratioYRate;
  };
  struct SubEffect {
    float delay = 0.0f;
    RefPtr<EffectFactory> nearFactory, farFactory;
    Vector3 offset{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 angles;
    float switchDistance = 0.0f;
  };

  // The factory of a chunk body; null with one report when the body is cut
  // short or its counts do not fit it. Textures and the model are looked up
  // by name; ones not loaded yet leave their slots empty.
  static EffectFactory* Read(ResourceInput& input, const Symbol& name);
  ~EffectFactory() override;

  // Emits for a bounded time: a burst or a duration, and mortal particles;
  // a composite is finite when all its children are.
  bool IsFinite() const;
  // Makes immortal particles live `life` seconds and gives an effect with
  // neither burst nor duration `duration` seconds of emission.
  void ForceFinite(float life, float duration);

  const Symbol& GetName() const { return name_; }
  uint32_t GetKind() const { return flags & kKindMask; }
  uint32_t GetShape() const { return (flags >> 9) & 7; }
  int GetKeyCount() const;
  // 0 placed by cells, 1 close-up, 2 to 7 global.
  uint32_t GetTier() const { return (flags >> 16) & 7; }
  int GetTextureCount() const { return textures.GetCount(); }
  // The render-device texture of slot i is loaded.
  bool IsTextureLoaded(int i) const;
  bool HasModel() const { return static_cast<bool>(model); }

  int16_t maxParticles = 20;
  int16_t burstCount = 0;
  int16_t countPerEmission = 0;
  uint32_t flags = 0;
  float frameTime = 0.1f;
  float spinStartMin = 0.0f, spinStartMax = 0.0f;
  float spinRateMin = 0.0f, spinRateMax = 0.0f;
  Vector3 gravity{0.0f, 0.0f, 0.0f, 1.0f};
  float coneMin = 0.0f, coneMax = 0.0f;
  float timeScale = 1.0f;
  float sortBias = 0.0f;
  float intervalMin = 0.0f, intervalMax = 0.0f;
  float emitDuration = 0.0f;
  float lifeMin = 1.0f, lifeMax = 1.0f;
  float speedMin = 0.0f, speedMax = 0.0f;
  int16_t shapeSizeX = 0, shapeSizeY = 0, shapeSizeZ = 0;
  Key keys[kMaxKeys] = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {}, {}};
  bool hasBounds = false;
  Vector3 boundsMin, boundsMax;
  bool hasSpriteScale = false;
  SpriteScale spriteScale{};
  float params[kParamCount] = {1, 1, 1, 1, 0, 32, 32, 0.5f, 5, 0, 0};
  uint32_t flags2 = 0;
  Vector3 attractorOffset{0.0f, 0.0f, 0.0f, 1.0f};
  float attractorStrength = 100.0f;
  float beamAmplitude = 0.0f;
  float drag = 0.0f;
  uint32_t flags3 = 0;
  Array<SubEffect> subEffects{kMemEffect};
  Array<Symbol> textureNames{kMemEffect};
  Array<RefPtr<RefObject>> textures{kMemEffect};
  Symbol modelName;
  RefPtr<RefObject> model;

 private:
  explicit EffectFactory(const Symbol& name);
  bool ReadBody(ResourceInput& input);
  void ResolveDrawables();

  Symbol name_;
};

}  // namespace vrk

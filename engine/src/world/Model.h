// Models and model sets as the world's drawable instances use them.
//
// A Model is one drawable part: its name, its flag word (bits 29-31 choose
// the render pass), its render model and its extras: the skeleton that a
// skeleton instance binds to (the bone table), the model points (markers)
// and the render-animation tracks of its materials. A ModelSet is an
// array of models, each made of up to seven parts (levels of detail or
// pieces). Sets hold counted references to their parts; an instance of a
// set never frees either.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "anim/AnimationInst.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/RenderModel.h"

namespace vrk {

// A point of a model: position and Euler angles (radians) in the model's
// frame, its 16-bit id and the bone it hangs from.
struct ModelPoint {
  Vector3 position;
  Vector3 rotation;
  uint16_t id = 0;
  uint16_t bone = 0;
};

// One render-animation track of a material layer (8 bytes in the model
// data): word 0 holds the kind (bits 28-31), a parameter (bits 16-27) and
// the layer (bits 0-15); word 1 the rate.
struct RenderAnimTrack {
  uint32_t word = 0;
  float rate = 0.0f;
};

class Model : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  static constexpr uint32_t kPassShift = 29;
  // Bit 27: the model has render data of its own (a mesh, or its cooked
  // record says so).
  static constexpr uint32_t kRenderable = 1u << 27;
  static constexpr uint32_t kFlagB = 1u << 28;

  explicit Model(const Symbol& name) : name_(name) {}
  ~Model() override;

  const Symbol& GetName() const { return name_; }
  void SetName(const Symbol& name) { name_ = name; }
  uint32_t GetFlags() const { return flags_; }
  bool IsRenderable() const { return (flags_ & kRenderable) != 0; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  // The render pass of the part (bits 29-31 of the flag word).
  int32_t GetPass() const { return static_cast<int32_t>(flags_ >> kPassShift); }

  // The render model, owned; replacing it deletes the previous one.
  RenderModel* GetRenderModel() const { return renderModel_; }
  void SetRenderModel(RenderModel* model);

  // The bone table skeleton instances bind to, owned; null when none.
  const Skeleton* GetSkeleton() const { return skeleton_; }
  void SetSkeleton(Skeleton* skeleton);

  // The first point whose id equals id, or null.
  const ModelPoint* FindMarker(uint16_t id) const;
  bool AddPoint(const ModelPoint& point);
  const Array<RenderAnimTrack>& GetRenderAnimTracks() const { return tracks_; }
  bool AddRenderAnimTrack(const RenderAnimTrack& track);

 private:
  Symbol name_;
  uint32_t flags_ = 0;
  RenderModel* renderModel_ = nullptr;
  Skeleton* skeleton_ = nullptr;
  Array<ModelPoint> points_{kCategory};
  Array<RenderAnimTrack> tracks_{kCategory};
};

// One model of a set: the part count in the low 3 bits of its first byte,
// then its parts.
struct ModelSetModel {
  static constexpr int32_t kMaxParts = 7;
  uint8_t info = 0;
  RefPtr<Model> parts[kMaxParts];

  int32_t GetPartCount() const { return info & 7; }
};

class ModelSet : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemModel;

  int32_t GetModelCount() const { return models_.GetCount(); }
  // Model i, or null.
  const ModelSetModel* GetModel(int32_t i) const { return i >= 0 && i < models_.GetCount() ? &models_[i] : nullptr; }
  // Appends a model of the given parts (at most seven are kept); false
  // without memory.
  bool AddModel(std::initializer_list<Model*> parts);

 private:
  Array<ModelSetModel> models_{kCategory};
};

}  // namespace vrk

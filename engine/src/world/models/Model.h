// Models and model sets as the world's drawable instances use them.
//
// A Model is one drawable part: its name, its flag word (use count in bits
// 16-25, registered bit 26, renderable bit 27, flag B bit 28, bits 29-31 the
// render pass), its collision model, its render model with the textures it
// draws with, and its extras: the skeleton that a skeleton instance binds
// to (the bone table), the model points (markers), the render simulations
// of its materials and the observers told when the render model changes.
// A ModelSet is an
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
#include "render/textures/PixmapManager.h"
#include "render/models/RenderModel.h"

namespace vrk {

class CollisionModel;
class Model;
struct BoneRecord;
class ModelManager;
struct CookedModelRecord;

// Told whenever a model's render model is replaced or detached. Observers
// form a list through their successor references, newest first.
class ModelObserver : public RefObject {
 public:
  virtual void OnRenderModelChanged(Model& model) = 0;
  ModelObserver* GetNext() const { return next_.Get(); }

 private:
  friend class Model;
  RefPtr<ModelObserver> next_;
};

// A point of a model: position and Euler angles (radians) in the model's
// frame, its 16-bit id and the bone it hangs from.
struct ModelPoint {
  Vector3 position;
  Vector3 rotation;
  uint16_t id = 0;
  uint16_t bone = 0;
};

// One render simulation of a material layer (8 bytes in the model data):
// word 0 holds the kind (bits 28-31), a parameter (bits 16-27) and the
// layer (bits 0-15); word 1 the rate.
struct RenderAnimTrack {
  uint32_t word = 0;
  float rate = 0.0f;
};

class Model : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  static constexpr uint32_t kPassShift = 29;
  static constexpr uint32_t kUseShift = 16;
  static constexpr uint32_t kUseMask = 0x3FFu << kUseShift;
  // Bit 26: the model is in the model manager's map.
  static constexpr uint32_t kRegistered = 1u << 26;
  // Bit 27: the model has render data of its own (a mesh, or its cooked
  // record says so).
  static constexpr uint32_t kRenderable = 1u << 27;
  static constexpr uint32_t kFlagB = 1u << 28;
  // The bits a cooked record gives (SetFlags changes only these).
  static constexpr uint32_t kCookedBits = kRenderable | kFlagB | 7u << kPassShift;

  explicit Model(const Symbol& name) : name_(name) {}
  ~Model() override;

  // A new model from a cooked record: flags, render model (from the
  // record's mesh and textures), render simulations, points and the
  // record's collision models (taken). With a manager the model is
  // registered under name. Null without memory.
  static Model* FromCooked(CookedModelRecord& cooked, const Symbol& name, ModelManager* manager);
  // The flags a cooked model record gives: its render pass, renderable with
  // flag A or a mesh, and flag B.
  static uint32_t CookedFlags(const CookedModelRecord& cooked);

  const Symbol& GetName() const { return name_; }
  void SetName(const Symbol& name) { name_ = name; }
  uint32_t GetFlags() const { return flags_; }
  bool IsRenderable() const { return (flags_ & kRenderable) != 0; }
  bool IsRegistered() const { return (flags_ & kRegistered) != 0; }
  void SetRegistered(bool on) { flags_ = on ? flags_ | kRegistered : flags_ & ~kRegistered; }
  // Sets the cooked bits (renderable, flag B, pass); the rest are kept.
  void SetFlags(uint32_t flags) { flags_ = (flags_ & ~kCookedBits) | (flags & kCookedBits); }
  // The render pass of the part (bits 29-31 of the flag word).
  int32_t GetPass() const { return static_cast<int32_t>(flags_ >> kPassShift); }

  // How many placed instances and model data use the model (10 bits; the
  // count stays within 0..1023).
  int32_t GetUseCount() const { return static_cast<int32_t>((flags_ & kUseMask) >> kUseShift); }
  void AddUse();
  void RemoveUse();

  // The collision model, owned; replacing it deletes the previous one.
  CollisionModel* GetCollisionModel() const { return collisionModel_; }
  void SetCollisionModel(CollisionModel* model);

  // The render model, owned, and the textures it draws with.
  RenderModel* GetRenderModel() const { return renderModel_; }
  int32_t GetTextureCount() const { return textures_.GetCount(); }
  Pixmap* GetTexture(int32_t i) const { return i >= 0 && i < textures_.GetCount() ? textures_[i].Get() : nullptr; }
  // Releases the current render model (unless it is the new one), takes
  // model, replaces the textures by the count given (counted; null entries
  // stay empty) and tells every observer.
  void SetRenderModel(RenderModel* model, const RefPtr<Pixmap>* textures = nullptr, int32_t count = 0);
  // Tells every observer, then releases the render model and the textures.
  void DetachRenderModel();
  // Puts observer at the head of the observer list.
  void AddObserver(ModelObserver* observer);
  ModelObserver* GetFirstObserver() const { return observers_.Get(); }

  // The bone table skeleton instances bind to, owned; null when none.
  const Skeleton* GetSkeleton() const { return skeleton_; }
  void SetSkeleton(Skeleton* skeleton);

  // The first point whose id equals id, or null.
  const ModelPoint* FindMarker(uint16_t id) const;
  bool AddPoint(const ModelPoint& point);
  const Array<RenderAnimTrack>& GetRenderAnimTracks() const { return tracks_; }
  // Appends the simulation unless an equal one is present; false without
  // memory.
  bool AddRenderSim(const RenderAnimTrack& track);
  // Tells every observer, head first (also when the last placed instance of
  // the model goes).
  void NotifyObservers();

 private:

  Symbol name_;
  uint32_t flags_ = 0;
  CollisionModel* collisionModel_ = nullptr;
  RenderModel* renderModel_ = nullptr;
  Array<RefPtr<Pixmap>> textures_{kCategory};
  Skeleton* skeleton_ = nullptr;
  Array<ModelPoint> points_{kCategory};
  Array<RenderAnimTrack> tracks_{kCategory};
  RefPtr<ModelObserver> observers_;
};

// The skeleton of a model's bone records ("modlskel"), or null for a rigid
// model or records that make no skeleton (reported by Skeleton::Build).
Skeleton* BuildModelSkeleton(const Array<BoneRecord>& bones);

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
  bool AddModel(Model* const* parts, int32_t count);

 private:
  Array<ModelSetModel> models_{kCategory};
};

// The texture a model names, by path; null for an empty name or without a
// texture manager.
RefPtr<Pixmap> LookUpModelTexture(const Symbol& name);
// The render model of an image (see CreateRenderModel) whose texture table
// takes the textures of the model's pixmaps in order; entries beyond them or
// whose pixmap is missing stay white. Null when the image is not a model.
RenderModel* CreateTexturedRenderModel(const uint8_t* image, uint32_t size, const RefPtr<Pixmap>* pixmaps,
                                       int32_t count);

}  // namespace vrk

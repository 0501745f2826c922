#include "world/models/ModelSetInst.h"

#include <cmath>

#include "foundation/Alloc.h"
#include "render/models/LodDistance.h"
#include "world/models/RenderAnimTrack.h"

namespace vrk {

namespace {

float ClampColour(float value) {
  if (!(value > 0.0f)) return 0.0f;  // NaN too
  return value < ModelSetInst::kMaxColour ? value : ModelSetInst::kMaxColour;
}

// The bone matrices drawn from when the owner supplies no buffer. The game
// draws on one thread, and the renderer reads them during the draw call.
Matrix g_localBones[ModelSetInst::kMaxLocalBones];

}  // namespace

// ---- Construction ----

ModelSetInst::ModelSetInst(const ModelSetInst& other) : modelSet_(other.modelSet_), lodTables_(other.lodTables_) {
  SelectModel(0);
  if (other.skeleton_ != nullptr) {
    Model* part0 = GetPart(0);
    skeleton_ = AnimationInst::Create(other.skeleton_->GetDefinition(), part0 ? part0->GetSkeleton() : nullptr);
  }
  TakeTransform(other.transform_);
}

ModelSetInst::~ModelSetInst() { ReleaseOwned(); }

// Frees the skeleton (which holds the transform) or the owned transform, the
// render instances and owned bone matrices.
void ModelSetInst::ReleaseOwned() {
  if (skeleton_ != nullptr) {
    delete skeleton_;
  } else {
    delete transform_;
  }
  transform_ = nullptr;
  skeleton_ = nullptr;
  DestroyRenderInstances();
  if ((flags_ & kOwnsBoneMatrices) != 0) FreeBoneMatrices(boneMatrices_);
  boneMatrices_ = nullptr;
}

// The skeleton's root when there is a skeleton, else an owned copy of
// transform (the identity for none).
void ModelSetInst::TakeTransform(const Matrix* transform) {
  const Matrix& source = transform != nullptr ? *transform : Matrix::kIdentity;
  if (skeleton_ != nullptr) {
    skeleton_->SetRootMatrix(source, false);
    transform_ = &skeleton_->GetRootMatrix();
  } else {
    transform_ = new Matrix(source);
  }
}

void ModelSetInst::Init(const Matrix& transform, const ModelSet* set, const Skeleton* skeletonDefinition,
                        const LodTable* lodTables, const PartOverrides* overrides, AnimClass* animation) {
  // A second Init starts over: what the first one made is released. The
  // transform may be the instance's own (GetMatrix), so it is read first.
  const Matrix start = transform;
  ReleaseOwned();
  boneMatrixCount_ = 0;
  flags_ = 0;
  modelSet_ = set;
  lodTables_ = lodTables;

  if (overrides != nullptr && overrides->GetCount() != 0) {
    SetModel(set ? set->GetModel(0) : nullptr, lodTables ? lodTables[0] : nullptr, overrides);
    flags_ &= ~kModelMask;
  } else {
    SelectModel(0);
  }
  if (GetPartCount() > 0 && skeletonDefinition != nullptr) {
    const Skeleton* boneTable = GetPart(0)->GetSkeleton();
    if (animation == nullptr) {
      skeleton_ = AnimationInst::Create(skeletonDefinition, boneTable);
    } else if ((skeleton_ = AnimationInst::Create(animation, skeletonDefinition)) != nullptr) {
      skeleton_->Rebind(boneTable);
    }
  }
  TakeTransform(&start);
}

// ---- Model selection ----

void ModelSetInst::DestroyRenderInstances() {
  if (renderInstances_ == nullptr) return;
  ReleaseRenderInstances();
  Alloc::s_defAllocator->Free(renderInstances_);
  renderInstances_ = nullptr;
}

void ModelSetInst::ReleaseRenderInstances() {
  if (renderInstances_ == nullptr) return;
  for (int32_t i = 0; i < GetPartCount(); ++i) {
    if (renderInstances_[i] != nullptr) renderInstances_[i]->Release();
    renderInstances_[i] = nullptr;
  }
}

void ModelSetInst::SetPartCount(int32_t count) {
  flags_ = (flags_ & ~kPartCountMask) | static_cast<uint32_t>(count) << kPartCountShift;
}

void ModelSetInst::SetModel(const ModelSetModel* model, LodTable lodTable, const PartOverrides* overrides) {
  const bool hadInstances = renderInstances_ != nullptr;
  DestroyRenderInstances();
  model_ = model;
  lodTable_ = lodTable;
  const int32_t count = model != nullptr ? model->GetPartCount() : 0;
  SetPartCount(count);
  if (GetLod() >= count) flags_ &= ~kLodMask;
  if (count == 0) return;
  if (hadInstances && skeleton_ != nullptr) {
    Model* part0 = GetPart(0);
    skeleton_->Rebind(part0 ? part0->GetSkeleton() : nullptr);
    transform_ = &skeleton_->GetRootMatrix();
  }
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(RenderInstance*)), kCategory);
  if (block == nullptr) return;  // drawn without instances
  renderInstances_ = static_cast<RenderInstance**>(block);
  for (int32_t i = 0; i < count; ++i) {
    renderInstances_[i] = nullptr;
    Model* part = model->parts[i].Get();
    RenderModel* handle = nullptr;
    if (overrides != nullptr && i < overrides->GetCount()) handle = (*overrides)[i].renderModel;
    if (handle == nullptr && part != nullptr) handle = part->GetRenderModel();
    if (handle == nullptr) continue;
    RenderInstance* instance = CreateRenderInstance(handle);
    if (instance == nullptr) continue;
    if ((flags_ & kPartOption) != 0) instance->SetSharedLighting(true);
    instance->SetDisplacementIndex(part != nullptr ? part->GetPass() * 8 : 0);
    if (IsColourExempt(i)) instance->SetMaterialColour(kAllAnims, 1, 0.0f, 0.0f, 0.0f, 0.0f);
    renderInstances_[i] = instance;
  }
}

void ModelSetInst::SelectModel(int32_t index) {
  const bool inSet = modelSet_ != nullptr && index >= 0 && index < modelSet_->GetModelCount();
  SetModel(inSet ? modelSet_->GetModel(index) : nullptr, inSet && lodTables_ ? lodTables_[index] : nullptr, nullptr);
  flags_ = (flags_ & ~kModelMask) | (static_cast<uint32_t>(index) & 7) << kModelShift;
}

void ModelSetInst::SetModelOverride(const ModelSetModel* model, LodTable lodTable) {
  if (model != nullptr) {
    SetModel(model, lodTable, nullptr);
    flags_ |= kModelOverride;
  } else {
    SelectModel(GetModelIndex());
    flags_ &= ~kModelOverride;
  }
}

void ModelSetInst::SetFixedLod(bool fixed, int32_t lod) {
  flags_ = (flags_ & ~(kLodFixed | kLodMask)) | (fixed ? static_cast<uint32_t>(kLodFixed) : 0u) |
           (static_cast<uint32_t>(lod) & 7) << kLodShift;
}

void ModelSetInst::SetBoneMatrices(Matrix* buffer, int32_t count, bool owned) {
  if ((flags_ & kOwnsBoneMatrices) != 0 && boneMatrices_ != buffer) FreeBoneMatrices(boneMatrices_);
  boneMatrices_ = buffer;
  boneMatrixCount_ = buffer != nullptr && count > 0 ? count : 0;
  flags_ = owned && buffer != nullptr ? flags_ | kOwnsBoneMatrices : flags_ & ~kOwnsBoneMatrices;
}

Matrix* ModelSetInst::AllocBoneMatrices(int32_t count) {
  if (count <= 0 || count > 0xFFFF) return nullptr;
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(count * sizeof(Matrix)), kMemVrkRender);
  if (block == nullptr) return nullptr;
  auto* matrices = static_cast<Matrix*>(block);
  for (int32_t i = 0; i < count; ++i) new (&matrices[i]) Matrix(Matrix::kIdentity);
  return matrices;
}

void ModelSetInst::FreeBoneMatrices(Matrix* buffer) {
  if (buffer != nullptr) Alloc::s_defAllocator->Free(buffer);
}

// ---- Queries ----

Model* ModelSetInst::GetPart(int32_t i) const {
  return model_ != nullptr && i >= 0 && i < GetPartCount() ? model_->parts[i].Get() : nullptr;
}

RenderInstance* ModelSetInst::GetRenderInstance(int32_t i) const {
  return renderInstances_ != nullptr && i >= 0 && i < GetPartCount() ? renderInstances_[i] : nullptr;
}

bool ModelSetInst::IsColourExempt(int32_t part) const {
  if (lodTable_ == nullptr) return false;
  const float value = lodTable_[part];
  return value - std::trunc(value) >= kColourExemptFraction;
}

bool ModelSetInst::GetMarkerTransform(int32_t id, Marker& out) const {
  const Model* part0 = GetPart(0);
  const ModelPoint* marker = part0 ? part0->FindMarker(static_cast<uint16_t>(id)) : nullptr;
  if (marker == nullptr) return false;
  const Matrix* frame = transform_;
  if (skeleton_ != nullptr) {
    BoneRef ref = skeleton_->GetBoneRef(marker->bone);
    if ((ref.nodeId & kNodeIdMask) != marker->bone) ref = {0, 0};
    frame = &skeleton_->GetBoneMatrix(ref);
  }
  if (frame == nullptr) return false;
  out = *marker;
  Matrix::TransformPoint(out.position, *frame, marker->position);
  Matrix rotation, combined;
  Matrix::FromEuler(rotation, marker->rotation);
  Matrix::Multiply(combined, *frame, rotation);  // the marker's turn, then the frame
  Matrix::GetEulerAngles(out.rotation, combined);
  return true;
}

bool ModelSetInst::GetMarkerLocal(int32_t id, Marker& out) const {
  const Model* part0 = GetPart(0);
  const ModelPoint* marker = part0 ? part0->FindMarker(static_cast<uint16_t>(id)) : nullptr;
  if (marker == nullptr) return false;
  out = *marker;
  if (skeleton_ != nullptr) {
    BoneRef ref = skeleton_->GetBoneRef(marker->bone);
    if ((ref.nodeId & kNodeIdMask) != marker->bone) ref = {0, 0};
    if (const Skeleton::Bone* bone = skeleton_->GetSkeleton().GetBoneAt(ref.index)) {
      out.position.x -= bone->bindPosition.x;
      out.position.y -= bone->bindPosition.y;
      out.position.z -= bone->bindPosition.z;
    }
  }
  return true;
}

int32_t ModelSetInst::GetRenderAnimCount() const {
  const RenderInstance* first = GetRenderInstance(0);
  return first ? first->GetRenderAnimCount() : 0;
}

int32_t ModelSetInst::GetRenderAnimLength(int32_t anim, int32_t channel) const {
  const RenderInstance* first = GetRenderInstance(0);
  if (first == nullptr) return 0;
  const int32_t count = first->GetRenderAnimCount();
  if (anim >= 0) return anim < count ? first->GetRenderAnimFrameCount(anim, channel) : 0;
  int32_t shortest = 10000;
  bool taken = false;
  for (int32_t a = 0; a < count; ++a) {
    const int32_t length = first->GetRenderAnimFrameCount(a, channel);
    if (length > 0 && length < shortest) {
      shortest = length;
      taken = true;
    }
  }
  return taken ? shortest : 0;
}

bool ModelSetInst::IsRenderAnimPlaying(int32_t anim) const {
  bool playing = false;
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) { playing |= (r->GetRenderAnimFlags(anim) & 7) == 2; });
  return playing;
}

// ---- Commands to the parts ----

template <class F>
void ModelSetInst::ForParts(F f) const {
  for (int32_t i = 0; i < GetPartCount(); ++i) {
    if (RenderInstance* r = GetRenderInstance(i)) f(i, r);
  }
}

template <class F>
void ModelSetInst::ForPartsWithAnim(int32_t anim, F f) const {
  ForParts([&](int32_t i, RenderInstance* r) {
    if (r->GetRenderAnimCount() > anim) f(i, r);
  });
}

void ModelSetInst::PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) {
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) {
    if (anim >= 0 && frame >= r->GetRenderAnimFrameCount(anim, channel)) return;
    r->SetMaterialFrame(anim, frame, channel);
  });
}

void ModelSetInst::PlayRenderAnimBlend(int32_t anim, int32_t channel, float a, float b) {
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) { r->SetMaterialUVOffset(anim, channel, a, b); });
}

void ModelSetInst::SetRenderAnimColor(int32_t anim, const Vector4& rgba, int32_t mode) {
  ForPartsWithAnim(anim, [&](int32_t i, RenderInstance* r) {
    if (mode == 1 && IsColourExempt(i)) return;
    r->SetMaterialColour(anim, mode, ClampColour(rgba.w), ClampColour(rgba.x), ClampColour(rgba.y),
                         ClampColour(rgba.z));
  });
}

void ModelSetInst::SetRenderAnimParams(int32_t anim, bool a, bool b) {
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) { r->SetMaterialWrites(anim, a, b); });
}

void ModelSetInst::SetRenderAnimMode(int32_t anim, bool a) {
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) { r->SetMaterialDepthFlag(anim, a); });
}

void ModelSetInst::SetRenderAnimGlowPass(int32_t anim, bool on, int32_t group) {
  ForPartsWithAnim(anim, [&](int32_t, RenderInstance* r) { r->SetMaterialExtraPass(anim, on, group); });
}

void ModelSetInst::SetPartsValue(bool a) {
  ForParts([&](int32_t, RenderInstance* r) { r->SetReversedFacing(a); });
}

void ModelSetInst::SetPartsFlag(uint8_t value) {
  ForParts([&](int32_t, RenderInstance* r) { r->SetDrawMode(value); });
}

void ModelSetInst::SetPartsFloat(float x) {
  ForParts([&](int32_t, RenderInstance* r) { r->SetOverlayParam(x); });
}

void ModelSetInst::SetPartsOption(bool value) {
  ForParts([&](int32_t, RenderInstance* r) { r->SetSharedLighting(value); });
  flags_ = value ? flags_ | kPartOption : flags_ & ~kPartOption;
}

// ---- Transform and per-frame work ----

void ModelSetInst::SetTransform(const Matrix& matrix, bool keepPrevious) {
  if (skeleton_ != nullptr) {
    skeleton_->SetRootMatrix(matrix, keepPrevious);
  } else if (transform_ != nullptr) {
    *transform_ = matrix;
  } else {
    transform_ = new Matrix(matrix);
  }
}

int32_t ModelSetInst::ChooseLod() const {
  const int32_t count = GetPartCount();
  if (lodTable_ == nullptr || count < 2) return 0;
  if ((flags_ & kLodFixed) != 0) return GetLod() < count ? GetLod() : count - 1;
  if (transform_ == nullptr) return 0;
  const Vector3& camera = GetLodCameraPosition();
  const float dx = transform_->m[3][0] - camera.x;
  const float dy = transform_->m[3][1] - camera.y;
  const float dz = transform_->m[3][2] - camera.z;
  const float scaled = (dx * dx + dy * dy + dz * dz) * LodDistanceScale;
  for (int32_t i = count - 1; i >= 0; --i) {
    if (lodTable_[i] < scaled) return i;
  }
  return 0;
}

void ModelSetInst::RunSkeletonRenderAnims() {
  if (skeleton_ == nullptr || skeleton_->GetRenderAnimMask() == 0) return;
  const uint32_t mask = skeleton_->GetRenderAnimMask();
  const int32_t count = GetRenderAnimCount();
  for (int32_t i = 0; i < count && i < AnimationInst::kRenderAnimCount; ++i) {
    if ((mask >> i & 1) == 0) continue;
    AnimationInst::RenderAnimChannels channels;
    skeleton_->GetRenderAnimChannels(i, channels);
    for (int32_t channel = 0; channel < 2; ++channel) {
      PlayRenderAnimBlend(i, channel, channels.blend[channel][0], channels.blend[channel][1]);
      const int32_t last = GetRenderAnimLength(i, channel) - 1;
      if (last <= 0) continue;
      float time = channels.time[channel];
      time = time > 0.0f ? (time < static_cast<float>(last) ? time : static_cast<float>(last)) : 0.0f;
      PlayRenderAnim(i, static_cast<int32_t>(time), channel);
    }
  }
}

bool ModelSetInst::Update() {
  if (renderInstances_ == nullptr) return false;
  const int32_t lod = ChooseLod();
  flags_ = (flags_ & ~kLodMask) | static_cast<uint32_t>(lod) << kLodShift;
  RenderInstance* instance = renderInstances_[lod];
  if (instance == nullptr) return false;
  const RenderModel* renderModel = instance->GetModel();
  const int32_t bones = renderModel ? renderModel->GetBoneCount() : 0;

  if (const Model* part = GetPart(lod)) {
    for (const RenderAnimTrack& track : part->GetRenderAnimTracks()) {
      RunRenderAnimTrack(track, instance, GetRenderAnimTime());
    }
  }
  RunSkeletonRenderAnims();

  const Matrix* world = transform_ != nullptr ? transform_ : &Matrix::kIdentity;
  if (bones == 0) {
    if (skeleton_ != nullptr && skeleton_->HasBoneConstraint()) skeleton_->GetBoneMatrix({0, 0});
    instance->Draw(world);
  } else if (skeleton_ != nullptr) {
    skeleton_->PrepareFrame(nullptr);
    const Skeleton* definition = skeleton_->GetDefinition();
    const bool copy = (flags_ & kOwnsBoneMatrices) != 0;
    for (int32_t j = 0; j < bones; ++j) {
      const Skeleton::Bone* bone = definition->GetBoneAt(j);
      const uint32_t index = renderModel->GetBoneIndex(j);
      const Matrix& matrix = skeleton_->GetBoneMatrix(bone != nullptr ? bone->ref : BoneRef{0, 0});
      if (copy && index < static_cast<uint32_t>(boneMatrixCount_)) boneMatrices_[index] = matrix;
    }
    if (skeleton_->GetMatrices() != nullptr) {
      instance->Draw(skeleton_->GetMatrices(), definition->GetBoneCount());
    } else {
      instance->Draw(world);
    }
  } else if ((flags_ & kOwnsBoneMatrices) == 0 && boneMatrices_ != nullptr) {
    instance->Draw(boneMatrices_, boneMatrixCount_);
  } else {
    const bool owned = (flags_ & kOwnsBoneMatrices) != 0;
    Matrix* buffer = owned ? boneMatrices_ : g_localBones;
    const int32_t capacity = owned ? boneMatrixCount_ : kMaxLocalBones;
    for (int32_t j = 0; j < bones && j < capacity; ++j) buffer[j] = *world;
    instance->Draw(buffer, bones < capacity ? bones : capacity);
  }
  return true;
}

void ModelSetInst::GetBoneMatrices(int32_t* lod, int32_t* count, Matrix** buffer) {
  if (lod == nullptr || count == nullptr || buffer == nullptr) return;
  if (*lod < 0) *lod = ChooseLod();
  RenderInstance* instance = GetRenderInstance(*lod);
  if (instance == nullptr) return;
  if (*buffer == nullptr) {
    const int32_t bones = skeleton_ ? skeleton_->GetDefinition()->GetBoneCount() : 0;
    *count = bones > 0 ? bones : 1;
    *buffer = AllocBoneMatrices(*count);
    if (*buffer == nullptr) {
      *count = 0;
      return;
    }
  }
  const RenderModel* renderModel = instance->GetModel();
  const int32_t bones = renderModel ? renderModel->GetBoneCount() : 0;
  if (skeleton_ != nullptr && bones > 0) {
    skeleton_->PrepareFrame(nullptr);
    for (int32_t j = 0; j < *count && j < bones; ++j) {
      const uint32_t index = renderModel->GetBoneIndex(j);
      if (index >= static_cast<uint32_t>(*count)) continue;  // outside the buffer
      const Skeleton::Bone* bone = skeleton_->GetSkeleton().GetBoneAt(j);
      (*buffer)[index] = skeleton_->GetBoneMatrix(bone != nullptr ? bone->ref : BoneRef{0, 0});
    }
  } else if (*count > 0) {
    (*buffer)[0] = transform_ != nullptr ? *transform_ : Matrix::kIdentity;
  }
}

void EnsurePartRenderModel(const RenderModel* owner, ModelSetInst::PartOverride& override) {
  if (override.source != nullptr && override.renderModel == nullptr) {
    override.renderModel = CreateRenderModel(override.source, override.sourceSize, nullptr, owner);
  }
}

}  // namespace vrk

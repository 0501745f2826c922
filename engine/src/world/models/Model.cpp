#include "world/models/Model.h"

#include <algorithm>

#include "collision/CollisionModel.h"
#include "foundation/String.h"
#include "world/cells/CellGroupFile.h"
#include "world/models/ModelManager.h"

namespace vrk {

Model::~Model() {
  // A registered model leaves the map so that no one finds it dead.
  if (IsRegistered() && ModelManager::Get() != nullptr) ModelManager::Get()->RemoveModel(this);
  if (renderModel_ != nullptr) renderModel_->Release();
  DeleteCollisionModel(collisionModel_);
  delete skeleton_;
}

RefPtr<Pixmap> LookUpModelTexture(const Symbol& name) {
  PixmapManager* textures = PixmapManager::Get();
  if (name.IsEmpty() || textures == nullptr) return RefPtr<Pixmap>();
  return RefPtr<Pixmap>(textures->GetTexture(String(name).CStr()));
}

RenderModel* CreateTexturedRenderModel(const uint8_t* image, uint32_t size, const RefPtr<Pixmap>* pixmaps,
                                       int32_t count) {
  RenderModel* render = CreateRenderModel(image, size, nullptr, nullptr);
  if (render == nullptr) return nullptr;
  Array<Texture*> handles{kMemModel};
  handles.Reserve(render->GetTextureCount());
  for (int32_t i = 0; i < render->GetTextureCount(); ++i) {
    const Pixmap* pixmap = i < count ? pixmaps[i].Get() : nullptr;
    handles.Add(pixmap != nullptr ? pixmap->GetTexture() : nullptr);
  }
  render->FillTextures(handles.begin());
  return render;
}

Skeleton* BuildModelSkeleton(const Array<BoneRecord>& bones) {
  const int32_t count = bones.GetCount();
  if (count == 0 || count > Skeleton::kMaxBones) return nullptr;
  Array<SkeletonNode> nodes{Model::kCategory};
  if (!nodes.Reserve(count)) return nullptr;
  for (const BoneRecord& b : bones) {
    SkeletonNode node;
    node.bindPosition = b.vectors[0];
    // Node ids are 16 bits; an index or parent beyond the list is refused
    // by the skeleton's own checks.
    node.nodeId = static_cast<uint16_t>(b.values[1]);
    node.index = static_cast<int32_t>(b.values[2]);
    node.parent = static_cast<int32_t>(b.values[3]);
    node.name = Symbol(b.name);
    nodes.Add(node);
  }
  return BuildSkeleton(nodes.begin(), count);
}

uint32_t Model::CookedFlags(const CookedModelRecord& cooked) {
  uint32_t flags = static_cast<uint32_t>(cooked.valueC & 7) << kPassShift;
  if (cooked.flagA || cooked.mesh.GetSize() > 0) flags |= kRenderable;
  if (cooked.flagB) flags |= kFlagB;
  return flags;
}

Model* Model::FromCooked(CookedModelRecord& cooked, const Symbol& name, ModelManager* manager) {
  auto* model = new (kCategory) Model(name);
  if (model == nullptr) return nullptr;
  model->SetFlags(CookedFlags(cooked));
  model->SetCollisionModel(cooked.TakeCollision());
  if (manager != nullptr) manager->AddModel(model);
  if (cooked.mesh.GetSize() > 0) {
    model->flags_ |= kRenderable;
    Array<RefPtr<Pixmap>> textures{kCategory};
    textures.Reserve(cooked.textures.GetCount());
    for (const Symbol& texture : cooked.textures) textures.Add(LookUpModelTexture(texture));
    RenderModel* render =
        CreateTexturedRenderModel(cooked.mesh.Data(), cooked.mesh.GetSize(), textures.begin(), textures.GetCount());
    model->SetRenderModel(render, textures.begin(), textures.GetCount());
  }
  for (const RenderSimEntry& sim : cooked.renderSims) {
    model->AddRenderSim({static_cast<uint32_t>(sim.value), sim.weight});
  }
  for (const CookedModelPoint& p : cooked.points) {
    model->AddPoint({p.position, Vector3(p.rotation[0], p.rotation[1], p.rotation[2]), p.id, p.value});
  }
  if (cooked.bones.GetCount() > 0) model->SetSkeleton(BuildModelSkeleton(cooked.bones));
  return model;
}

void Model::AddUse() {
  if (GetUseCount() < static_cast<int32_t>(kUseMask >> kUseShift)) flags_ += 1u << kUseShift;
}

void Model::RemoveUse() {
  if (GetUseCount() > 0) flags_ -= 1u << kUseShift;
}

void Model::SetCollisionModel(CollisionModel* model) {
  if (collisionModel_ != model) DeleteCollisionModel(collisionModel_);
  collisionModel_ = model;
}

void Model::SetRenderModel(RenderModel* model, const RefPtr<Pixmap>* textures, int32_t count) {
  if (renderModel_ != nullptr && renderModel_ != model) renderModel_->Release();
  renderModel_ = model;
  textures_.Clear();
  if (textures != nullptr && count > 0) {
    textures_.Reserve(count);
    for (int32_t i = 0; i < count; ++i) textures_.Add(textures[i]);
  }
  NotifyObservers();
}

void Model::DetachRenderModel() {
  NotifyObservers();
  if (renderModel_ != nullptr) renderModel_->Release();
  renderModel_ = nullptr;
  textures_.Clear();
}

void Model::AddObserver(ModelObserver* observer) {
  if (observer == nullptr) return;
  observer->next_ = observers_;
  observers_ = observer;
}

void Model::NotifyObservers() {
  // Each observer is held while it is told, so one that drops itself from
  // its owner does not end the walk.
  for (RefPtr<ModelObserver> at = observers_; at; at = at->next_) at->OnRenderModelChanged(*this);
}

void Model::SetSkeleton(Skeleton* skeleton) {
  if (skeleton_ != skeleton) delete skeleton_;
  skeleton_ = skeleton;
}

const ModelPoint* Model::FindMarker(uint16_t id) const {
  for (const ModelPoint& p : points_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

bool Model::AddPoint(const ModelPoint& point) {
  const int32_t before = points_.GetCount();
  return points_.Add(point) > before;
}

bool Model::AddRenderSim(const RenderAnimTrack& track) {
  const auto same = [&](const RenderAnimTrack& t) { return t.word == track.word && t.rate == track.rate; };
  if (std::any_of(tracks_.begin(), tracks_.end(), same)) return true;
  const int32_t before = tracks_.GetCount();
  return tracks_.Add(track) > before;
}

bool ModelSet::AddModel(std::initializer_list<Model*> parts) {
  return AddModel(parts.begin(), static_cast<int32_t>(parts.size()));
}

bool ModelSet::AddModel(Model* const* parts, int32_t count) {
  ModelSetModel model;
  count = count < 0 ? 0 : count > ModelSetModel::kMaxParts ? ModelSetModel::kMaxParts : count;
  for (int32_t i = 0; i < count; ++i) model.parts[i] = parts[i];
  model.info = static_cast<uint8_t>(count);
  const int32_t before = models_.GetCount();
  return models_.Add(model) > before;
}

}  // namespace vrk

#include "world/Model.h"

namespace vrk {

Model::~Model() {
  if (renderModel_ != nullptr) renderModel_->Release();
  delete skeleton_;
}

void Model::SetRenderModel(RenderModel* model) {
  if (renderModel_ != nullptr && renderModel_ != model) renderModel_->Release();
  renderModel_ = model;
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

bool Model::AddRenderAnimTrack(const RenderAnimTrack& track) {
  const int32_t before = tracks_.GetCount();
  return tracks_.Add(track) > before;
}

bool ModelSet::AddModel(std::initializer_list<Model*> parts) {
  ModelSetModel model;
  int32_t count = 0;
  for (Model* part : parts) {
    if (count == ModelSetModel::kMaxParts) break;
    model.parts[count++] = part;
  }
  model.info = static_cast<uint8_t>(count);
  const int32_t before = models_.GetCount();
  return models_.Add(model) > before;
}

}  // namespace vrk

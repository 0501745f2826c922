#include "world/regions/MarkerInstance.h"

#include <utility>

#include "render/textures/PixmapManager.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"
#include "world/models/ModelRenderSource.h"

namespace vrk {

namespace {

ModelRenderSource* s_worldSource = nullptr;

Symbol Lower(const Symbol& name) {
  if (name.IsEmpty()) return name;
  String text(name);
  ToLower(text);
  return Symbol(text);
}

bool StreamsCells() {
  const CellGroupManager* manager = CellGroupManager::Get();
  return manager != nullptr && manager->StreamsCells();
}

}  // namespace

ModelRenderSource* ModelRenderSource::GetWorld() { return s_worldSource; }
void ModelRenderSource::SetWorld(ModelRenderSource* source) { s_worldSource = source; }

// ---- MarkerInstance ----

MarkerInstance::~MarkerInstance() {
  // Counted members release themselves; the render objects of the data
  // blocks go with the blocks.
  dataBlocks_.Clear();
  renderObjects_.Clear();
  models_.Clear();
}

void MarkerInstance::Init(const Vector3& position, const float rotation[3], CellGroup* group,
                          const Array<int32_t>& modelIndices, Array<ModelSlot>& models, const Symbol& name,
                          const Symbol& secondName, const Array<Symbol>& modelNames, bool markerFlag,
                          Array<MemoryBuffer>& dataBlocks) {
  position_ = position;
  for (int i = 0; i < 3; ++i) rotation_[i] = rotation[i];
  group_ = group;
  name_ = Lower(name);
  secondName_ = Lower(secondName);
  flags_ = markerFlag ? kMarkerFlag : 0;
  models_ = std::move(models);
  models.Clear();
  modelIndices_ = modelIndices;
  if (modelIndices.GetCount() == 0) modelNames_ = modelNames;
  dataBlocks_.Clear();
  if (dataBlocks_.Reserve(dataBlocks.GetCount())) {
    for (MemoryBuffer& block : dataBlocks) dataBlocks_.Add(DataBlock{std::move(block), RefPtr<RenderObject>()});
  }
  dataBlocks.Clear();
  if (dataBlocks_.GetCount() > 0) flags_ |= kFromDataBlocks;
}

Model* MarkerInstance::GetModel(int alternative, int slot) const {
  if (slot < 0 || slot >= models_.GetCount()) return nullptr;
  const ModelSlot& models = models_[slot];
  return alternative >= 0 && alternative < models.GetCount() ? models[alternative].Get() : nullptr;
}

bool MarkerInstance::IsRenderable() const {
  const Model* model = GetModel(0, 0);
  return model != nullptr && model->IsRenderable();
}

uint8_t MarkerInstance::AddUser() {
  if (users_ == 0xFF) return users_;
  if (++users_ == 1) Activate();
  return users_;
}

uint8_t MarkerInstance::RemoveUser() {
  if (users_ == 0) return 0;
  if (--users_ == 0) Deactivate();
  return users_;
}

void MarkerInstance::Activate() {
  if (!IsRenderable()) return;
  const bool named = KeepsModelNames();
  if (named && renderObjects_.GetCount() == 0) renderObjects_.Resize(models_.GetCount());
  ModelRenderSource* source = StreamsCells() ? nullptr : ModelRenderSource::GetWorld();
  const Symbol groupName = group_ != nullptr ? group_->GetName() : Symbol();
  shown_ = nullptr;
  for (int slot = 0; slot < models_.GetCount(); ++slot) {
    Model* model = GetModel(0, slot);
    if (model == nullptr) continue;
    if (source != nullptr && named) {
      RenderObject* object = source->AttachNamedModel(*model, groupName, name_, 0, 0);
      if (slot < renderObjects_.GetCount()) renderObjects_[slot] = object;
    } else if (source != nullptr) {
      const int32_t index = slot < modelIndices_.GetCount() ? modelIndices_[slot] : -1;
      source->AttachIndexedModel(*model, groupName, index);
    }
    const void* shown = model->GetRenderModel();
    if (named && (flags_ & kFromDataBlocks) != 0) shown = slot < renderObjects_.GetCount() ? renderObjects_[slot].Get() : nullptr;
    if (shown != nullptr) shown_ = shown;
  }
  if (observer_ && shown_ != nullptr) observer_->OnMarkerShown(*this);
}

void MarkerInstance::Deactivate() {
  if (observer_) observer_->OnMarkerGone(*this);
  for (int slot = 0; slot < models_.GetCount(); ++slot) {
    if (Model* model = GetModel(0, slot)) model->SetRenderModel(nullptr);
  }
  renderObjects_.Clear();
  shown_ = nullptr;
}

// ---- OriginPoint and MapPlane ----

OriginPoint::OriginPoint(const Matrix& matrix, const String& name, const Vector3& second)
    : matrix_(matrix), name_(name), second_(second) {
  ToLower(name_);
}

MapPlane::MapPlane(const MapPlaneRecord& record)
    : name_(record.name),
      minX_(record.centre.x - record.width * 0.5f),
      minY_(record.centre.y - record.depth * 0.5f),
      maxX_(record.centre.x + record.width * 0.5f),
      maxY_(record.centre.y + record.depth * 0.5f) {
  if (record.texture.IsEmpty()) return;
  if (const PixmapManager* pixmaps = PixmapManager::Get()) image_ = pixmaps->FindPixmap(record.texture);
}

}  // namespace vrk

#include "world/cells/CellModelInstance.h"

#include <cstdio>

#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "render/models/RenderInstance.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"
#include "world/models/MaterialAnim.h"
#include "world/models/ModelRenderSource.h"
#include "world/models/RenderAnimTrack.h"

namespace vrk {

namespace {

// Group names longer than this do not share oscillators by group number.
constexpr size_t kWaveNameLimit = 256;

bool StreamsCells() {
  const CellGroupManager* manager = CellGroupManager::Get();
  return manager != nullptr && manager->StreamsCells();
}

// The oscillator group a wave track of group number n uses in the cell
// group: "<group>$<n>".
Symbol WaveGroupName(const Symbol& groupName, uint32_t n) {
  char text[kWaveNameLimit];
  std::snprintf(text, sizeof text, "%s$%d", groupName.GetText(), static_cast<int>(n));
  return Symbol(text);
}

}  // namespace

CellModelCollideable::CellModelCollideable(CellModelInstance* owner) : instance_(owner) {}

void CellModelCollideable::GetPartMatrix(const int16_t*, Matrix& out) { out = instance_->GetTransform(); }

CellModelInstance::CellModelInstance(const Symbol& name, const Matrix& transform, const Symbol& groupName,
                                     bool ownData, bool extraFlag, int32_t index, Model* model,
                                     uint8_t instanceByte)
    : TerrainInstance(name, instanceByte),
      model_(model),
      transform_(transform),
      groupName_(groupName),
      index_(index < 0 ? int16_t{0} : static_cast<int16_t>(index)),
      named_(index < 0),
      ownData_(ownData || extraFlag) {
  if (model == nullptr || model->GetCollisionModel() == nullptr) return;
  body_ = new CellModelCollideable(this);
  if (body_ == nullptr) return;
  const String modelName(model->GetName().GetText());
  AddObjectCollision(body_, model->GetCollisionModel(), false, &modelName, 0);
}

CellModelInstance::~CellModelInstance() {
  UnregisterWaves();
  ownObject_ = nullptr;
  if (renderInstance_ != nullptr) renderInstance_->Release();
  renderInstance_ = nullptr;
  // The body leaves the collision world before it goes.
  delete body_;
}

void CellModelInstance::Link() {
  if (!model_ || !model_->IsRenderable() || renderInstance_ != nullptr) return;
  // With cells streaming the cell's own bigfile has given the model its
  // data already; otherwise the world's source hands them over now.
  ModelRenderSource* source = StreamsCells() ? nullptr : ModelRenderSource::GetWorld();
  if (named_) {
    if (source != nullptr) ownObject_ = source->AttachNamedModel(*model_, groupName_, GetName(), 0, 0);
  } else if (source != nullptr) {
    source->AttachIndexedModel(*model_, groupName_, index_);
  }
  // An own render object is drawn over the model's render model, so both
  // kinds of instance draw that model.
  RenderModel* renderModel = model_->GetRenderModel();
  if (renderModel == nullptr) return;
  renderInstance_ = CreateRenderInstance(renderModel);
  if (renderInstance_ == nullptr) return;
  renderInstance_->SetDisplacementIndex(model_->GetPass() * 8);
  RegisterWaves();
}

void CellModelInstance::RegisterWaves() {
  WaveAnimationManager& waves = GetWaveAnimationManager();
  for (const RenderAnimTrack& track : model_->GetRenderAnimTracks()) {
    if (track.word >> 28 != kTrackWave) continue;
    const int32_t wave = static_cast<int32_t>(track.word & 0xFFFF);
    const uint32_t group = track.word >> 16 & 0xFFF;
    if (group == 0) {
      waves.AddUnshared(renderInstance_, WaveAnimationManager::kAllChannels);
    } else {
      const Symbol name = WaveGroupName(groupName_, group);
      waves.RegisterGroup(name, WaveAnimationManager::kAllChannels);
      waves.AddInstance(name, renderInstance_);
    }
    waves.SetRate(renderInstance_, WaveAnimationManager::kAllChannels, track.rate);
    waves.SetWave(renderInstance_, WaveAnimationManager::kAllChannels, wave);
    waves.SetCycles(renderInstance_, WaveAnimationManager::kAllChannels, WaveOscillator::kEndless);
    waveRegistered_ = true;
  }
}

void CellModelInstance::UnregisterWaves() {
  if (!waveRegistered_) return;
  waveRegistered_ = false;
  if (renderInstance_ == nullptr) return;
  // Every wave track bound the instance once: none of the bindings may
  // outlive the render instance.
  WaveAnimationManager& waves = GetWaveAnimationManager();
  while (waves.IsBound(renderInstance_)) waves.Remove(renderInstance_);
}

void CellModelInstance::Unlink(bool notify) {
  if (renderInstance_ == nullptr && !ownObject_) return;
  UnregisterWaves();
  if (renderInstance_ != nullptr) renderInstance_->Release();
  renderInstance_ = nullptr;
  ownObject_ = nullptr;
  if (notify && model_) model_->NotifyObservers();
}

void CellModelInstance::AddCellUser() {
  if (!model_) return;
  if (cellUsers_++ != 0) return;
  model_->AddUse();
  Link();
}

void CellModelInstance::RemoveCellUser() {
  if (!model_ || cellUsers_ == 0) return;
  if (--cellUsers_ != 0) return;
  model_->RemoveUse();
  Unlink(model_->GetUseCount() == 0);
}

void CellModelInstance::SetColour(int32_t id, float a, float b, float c, float d) {
  if (renderInstance_ != nullptr) renderInstance_->SetMaterialColour(id, 0, a, b, c, d);
}

void CellModelInstance::BindRenderSim(const TerrainSimEntry& entry) {
  if (model_) model_->AddRenderSim(RenderAnimTrack{entry.b, entry.value});
}

void CellModelInstance::RunRenderAnimTracks(float time) {
  if (renderInstance_ == nullptr || !model_) return;
  for (const RenderAnimTrack& track : model_->GetRenderAnimTracks()) RunRenderAnimTrack(track, renderInstance_, time);
}

}  // namespace vrk

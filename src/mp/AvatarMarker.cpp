#include "mp/AvatarMarker.h"

#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "mp/MPGame.h"
#include "platform/ValueGraph.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"

namespace {

constexpr const char* kReader = "playeravatar";

vrk::Vector4 ToVector(const MPColour& c) { return vrk::Vector4(c.r, c.g, c.b, c.a); }

}  // namespace

const AvatarClassData* CheckAvatarClassData(const void* record, const vrk::RecordExtent& extent) {
  const auto* data = vrk::CheckedRecord<AvatarClassData>(record, extent, kReader);
  if (data == nullptr || !vrk::NameFits(data->markerModel, extent, kReader) ||
      !vrk::NameFits(data->markerPulse, extent, kReader))
    return nullptr;
  return data;
}

AvatarMarkerModel::AvatarMarkerModel(vrk::Creature* creature, const AvatarClassData& settings)
    : creature_(creature),
      node_(settings.markerNode),
      height_(settings.markerHeight),
      colour_(MPGame::GetClanTint(-1)),
      shown_(colour_) {
  const char* name = settings.markerModel.raw() != 0 ? settings.markerModel.get() : nullptr;
  vrk::Model* model = name != nullptr && *name != '\0' ? vrk::ModelManager::GetModel(vrk::Symbol(name)) : nullptr;
  if (model != nullptr) {
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
    if (set.Get() != nullptr && set->AddModel({model})) {
      set_ = set;
      instance_ = std::make_unique<vrk::ModelSetInst>();
      instance_->Init(vrk::Matrix::kIdentity, set_.Get(), nullptr, nullptr, nullptr);
    }
  } else if (name != nullptr && *name != '\0') {
    vrk::GetDebugStream().Printf("PlayerAvatar: the marker's model \"%s\" is not loaded: no marker\n", name);
  }
  const char* curve = settings.markerPulse.raw() != 0 ? settings.markerPulse.get() : nullptr;
  if (curve != nullptr && *curve != '\0') {
    bool ok = false;
    vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(ok, curve, 1, 0));
    if (ok) pulse_ = graph;
    else vrk::GetDebugStream().Printf("PlayerAvatar: the marker's pulse \"%s\" does not parse: it stays steady\n", curve);
  }
}

AvatarMarkerModel::~AvatarMarkerModel() {
  if (pulse_.Get() != nullptr) pulse_->Stop();
}

void AvatarMarkerModel::SetTeam(int32_t clan) { colour_ = MPGame::GetClanTint(clan); }

void AvatarMarkerModel::Update(bool pulse, float) {
  shown_ = colour_;
  if (vrk::ValueGraph* graph = pulse_.Get()) {
    if (pulse) {
      if (graph->GetState() != vrk::ValueGraph::kPlaying) graph->Start();
      float scale = 1.0f;
      graph->Evaluate(&scale);
      shown_.a = colour_.a * scale;
    } else {
      graph->Stop();
      graph->Seek(0);
    }
  }
  if (creature_ == nullptr) return;
  const vrk::Vector3 raise(0.0f, 0.0f, height_);
  const vrk::Vector3 at = node_ >= 0 ? creature_->GetNodePosition(node_, &raise)
                                     : vrk::Vector3(creature_->GetPosition().x, creature_->GetPosition().y,
                                                    creature_->GetPosition().z + height_);
  position_[0] = at.x;
  position_[1] = at.y;
  position_[2] = at.z;
  if (instance_ == nullptr) return;
  vrk::Matrix placed;
  vrk::Matrix::SetTranslation(placed, at);
  instance_->SetTransform(placed);
  instance_->SetRenderAnimColor(vrk::ModelSetInst::kAllAnims, ToVector(shown_), 0);
}

bool AvatarMarkerModel::Draw() { return instance_ != nullptr && instance_->Update(); }

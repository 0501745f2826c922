#include "ui/UIModelItem.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"
#include "ui/UIItemAnimation.h"
#include "ui/UIStyleSheet.h"
#include "world/models/ModelSetInst.h"

namespace {

const vrk::Vector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

vrk::Vector4 Times(const vrk::Vector4& a, const vrk::Vector4& b) {
  return vrk::Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

vrk::Vector3 Translation(const vrk::Matrix& m) { return vrk::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

}  // namespace

UITeamQueries& UITeamQueries::Get() {
  static UITeamQueries queries;
  return queries;
}

UIModelItem::UIModelItem(uint32_t renderFlags, const UIRecord& styleReference, const UIRecord& record)
    : record_(record), styleReference_(styleReference), renderFlags_(renderFlags) {
  flags = kModelItem;
  ReadRecord();
}

UIModelItem::~UIModelItem() {
  if (ownsModel_) delete model_;
}

bool UIModelItem::ReadRecord() {
  if (recordRead_) return true;
  const UIRecord& r = record_;
  Fields& f = fields_;
  bool ok = r.GetRemaining() >= kRecordSize && r.String(0, f.model) && r.Colour(4, f.colour) &&
            r.Word(24, f.colourable) && r.Word(32, f.ignoreHudAlpha) && r.Float(36, f.xScale) &&
            r.Word(48, f.colourSource) && r.String(52, f.teamSet);
  if (ok && styleReference_.IsValid())
    ok = styleReference_.GetRemaining() >= kStyleReferenceSize && styleReference_.String(0, overrideModel_) &&
         styleReference_.String(8, overrideAnimation_);
  if (!ok) {
    vrk::ReportError("uimodelitem: record outside its block\n");
    return false;
  }
  if (f.teamSet != nullptr) teamColours_ = UIStyleSheet::FindClanColours(f.teamSet);
  recordRead_ = true;
  return true;
}

const char* UIModelItem::GetName() const { return overrideModel_ != nullptr ? overrideModel_ : fields_.model; }

// The style reference's animation name wins over the record's definition
// and name; a player that finds no set is left out.
bool UIModelItem::LoadAnimation() {
  if (overrideAnimation_ == nullptr) return LoadItemAnimation(*this, record_, 40, 44, "uimodelitem");
  auto* player = new UIAnimation(nullptr, vrk::Symbol(overrideAnimation_), false);
  if (player != nullptr && !player->HasSet()) {
    delete player;
    player = nullptr;
  }
  SetAnimation(player);
  return true;
}

bool UIModelItem::Load(UIPackage* package) {
  if (!ReadRecord() || !LoadAnimation()) return false;
  const char* name = GetName();
  if (name == nullptr) return false;
  const UIPackage::Found found = UIPackage::FindModel(package, vrk::Symbol(name));
  if (ownsModel_) delete model_;
  ownsModel_ = found.owned != 0;
  model_ = found.model;
  if (model_ == nullptr || model_->GetTransform() == nullptr) return false;
  if (animation != nullptr) animation->AddTarget(model_, vrk::Symbol(name));
  Tint(fields_.colour);
  colour_ = fields_.colour;
  if ((renderFlags_ & 0x180) != 0)
    model_->SetRenderAnimParams(vrk::ModelSetInst::kAllAnims, (renderFlags_ & 0x100) == 0, (renderFlags_ & 0x80) == 0);
  if ((renderFlags_ & 0x200) != 0) model_->SetRenderAnimMode(vrk::ModelSetInst::kAllAnims, false);
  home_ = Translation(*model_->GetTransform());
  if (fields_.xScale != 1.0f) {
    vrk::Matrix scale;
    vrk::Matrix::SetScale(scale, vrk::Vector3(fields_.xScale, 1.0f, 1.0f));
    vrk::Matrix scaled;
    vrk::Matrix::Multiply(scaled, *model_->GetTransform(), scale);
    Transform(scaled);
  }
  return true;
}

void UIModelItem::Tint(const vrk::Vector4& c) {
  shown_ = c;
  if (model_ != nullptr) model_->SetRenderAnimColor(vrk::ModelSetInst::kAllAnims, c, 0);
}

void UIModelItem::Transform(const vrk::Matrix& m) {
  if (model_ != nullptr) model_->SetTransform(m);
}

// Entry clan + 1 of the set (the neutral colour for -1); white without one.
vrk::Vector4 UIModelItem::TeamColour(int32_t team) const {
  const UITeamQueries& q = UITeamQueries::Get();
  if (team >= 0 && q.networkGame != nullptr && q.networkGame() && q.clanOfTeam != nullptr) team = q.clanOfTeam(team);
  vrk::Vector4 c = kWhite;
  if (team < -1 || team > 2 || !teamColours_.IsValid() || !teamColours_.Colour(4 + 16 * (team + 1), c)) return kWhite;
  return c;
}

vrk::Vector4 UIModelItem::SourceColour() const {
  const UITeamQueries& q = UITeamQueries::Get();
  const int32_t bomb = q.bombTeam != nullptr ? q.bombTeam() : -1;
  switch (fields_.colourSource) {
    case kTeam0:
      return TeamColour(0);
    case kTeam1:
      return TeamColour(1);
    case kLocalTeam:
      return TeamColour(q.networkGame != nullptr && q.networkGame() && q.localTeam != nullptr ? q.localTeam() : -1);
    case kBombTeam:
      return bomb != -1 ? TeamColour(bomb) : colour_;
    case kOtherThanBomb:
      return bomb != -1 ? TeamColour(bomb ^ 1) : colour_;
    default:
      return colour_;
  }
}

void UIModelItem::Update(float seconds) {
  vrk::Vector4 c = SourceColour();
  if (animation != nullptr) {
    animation->Update(seconds);
    float rgba[4] = {c.x, c.y, c.z, c.w};
    animation->ApplyColour(rgba);
    c = vrk::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  if (fields_.ignoreHudAlpha == 0) c.w *= hudAlphaFactor;
  c.w *= fade_;
  Tint(c);
}

void UIModelItem::Reset() {
  if (animation != nullptr) animation->ResetTargets();
}

void UIModelItem::Draw() {
  if (!HasFlag(kHidden) && model_ != nullptr) model_->Update();
}

vrk::Vector3 UIModelItem::GetPosition() const {
  return model_ != nullptr && model_->GetTransform() != nullptr ? Translation(*model_->GetTransform()) : vrk::Vector3();
}

void UIModelItem::SetTranslation(const vrk::Vector3& p) {
  if (model_ == nullptr || model_->GetTransform() == nullptr) return;
  vrk::Matrix m = *model_->GetTransform();
  m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z, m.m[3][3] = 1.0f;
  Transform(m);
}

void UIModelItem::SetRotationZ(float angle) {
  const vrk::Vector3 at = GetPosition();
  vrk::Matrix m;
  vrk::Matrix::FromAxisAngle(m, vrk::Vector3(0.0f, 0.0f, 1.0f), angle);
  m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z, m.m[3][3] = 1.0f;
  Transform(m);
}

void UIModelItem::ResetPosition() { SetTranslation(home_); }

void UIModelItem::MoveBy(const vrk::Vector3& d) {
  const vrk::Vector3 at = GetPosition();
  SetTranslation(vrk::Vector3(at.x + d.x, at.y + d.y, at.z + d.z));
}

void UIModelItem::ClearPlanarPosition() { SetTranslation(vrk::Vector3(0.0f, 0.0f, GetPosition().z)); }

// Relative to the animation's rest place when it moves this model.
void UIModelItem::SetPosition(const vrk::Vector3& p) {
  vrk::Vector3 rest;
  if (animation != nullptr && model_ != nullptr && animation->FindTarget(model_, rest)) {
    SetTranslation(vrk::Vector3(rest.x + p.x, rest.y + p.y, rest.z + p.z));
    return;
  }
  SetTranslation(vrk::Vector3(p.x, p.y, GetPosition().z));
}

void UIModelItem::SetScale(float s) {
  if (model_ == nullptr || model_->GetTransform() == nullptr) return;
  vrk::Matrix scale, scaled;
  vrk::Matrix::SetScale(scale, vrk::Vector3(s, s, s));
  vrk::Matrix::Multiply(scaled, *model_->GetTransform(), scale);
  Transform(scaled);
}

void UIModelItem::SetColour(const vrk::Vector4& c) {
  if (fields_.colourable != 0) colour_ = c;
}

void UIModelItem::RestoreColour() { colour_ = fields_.colour; }

void UIModelItem::ModulateColour(const vrk::Vector4& c) {
  if (fields_.colourable != 0) colour_ = Times(colour_, c);
}

void UIModelItem::SetTeamColour(int32_t team) {
  if (fields_.colourable != 0) colour_ = TeamColour(team);
}

void UIRotatedModel::Update(float seconds) {
  UIModelItem::Update(seconds);
  if (angle_ != nullptr) SetRotationZ(*angle_);
}

namespace {

UIElement* MakeModelItem(void* a, void* b, const UIRecord& record) {
  const UIRecord* reference = static_cast<const UIRecord*>(b);
  return new UIModelItem(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)),
                         reference != nullptr ? *reference : UIRecord(), record);
}

UIElement* MakeRotatedModel(void* a, void* b, const UIRecord& record) {
  const UIRecord* reference = static_cast<const UIRecord*>(b);
  return new UIRotatedModel(static_cast<const float*>(a), reference != nullptr ? *reference : UIRecord(), record);
}

}  // namespace

int RegisterModelItemTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("uimodelitem"), &MakeModelItem) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("uirotatedmodel"), &MakeRotatedModel) ? 1 : 0;
  return n;
}

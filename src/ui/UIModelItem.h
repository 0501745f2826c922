// Model items: "uimodelitem" shows one model of the UI package (a panel, a
// frame, an icon, a cursor) tinted with its record's colour or a team
// colour, moved and coloured by its animation; "uirotatedmodel" is a model
// item whose orientation follows an angle its creator keeps up to date.
//
// Record (56 bytes; pointers in 32-bit slots): model name (C string),
// colour RGBA, reserved, colourable, reserved, ignore HUD alpha (32-bit
// each), x scale (float), animation set pointer, animation style name,
// colour source (0 own, 1 team 0, 2 team 1, 3 local player's team, 4 the
// bomb's team, 5 the team that is not the bomb's), team colour set name
// (a clan colour set of the style sheet).
// Style reference (12 bytes): model name override, style entry name,
// animation name override (C strings; null: the record's).
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

namespace vrk {
class ModelSetInst;
}

// What the model items ask the game about teams. The multiplayer game's
// rules install their answers while they run; without them no network game
// runs and no bomb exists.
struct UITeamQueries {
  bool (*networkGame)() = nullptr;                // a network game with a non-zero game type
  int32_t (*localTeam)() = nullptr;               // the local player's team
  int32_t (*bombTeam)() = nullptr;                // -1: no bomb
  int32_t (*clanOfTeam)(int32_t team) = nullptr;  // during a network game
  static UITeamQueries& Get();
};

class UIModelItem : public UIElement, public UINamedItem {
 public:
  static constexpr uint32_t kRecordSize = 56;
  static constexpr uint32_t kStyleReferenceSize = 12;
  enum ColourSource : uint32_t { kOwn = 0, kTeam0, kTeam1, kLocalTeam, kBombTeam, kOtherThanBomb };

  // renderFlags: bits 7 and 8 clear the render-instance parameters, bit 9
  // the render mode; styleReference may be invalid (none).
  UIModelItem(uint32_t renderFlags, const UIRecord& styleReference, const UIRecord& record);
  ~UIModelItem() override;

  bool Load(UIPackage* package) override;
  void Reset() override;
  void ResetPosition() override;
  void Update(float seconds) override;
  void Draw() override;
  vrk::Vector3 GetPosition() const override;
  void MoveBy(const vrk::Vector3& offset) override;
  void ClearPlanarPosition() override;
  void SetPosition(const vrk::Vector3& position) override;
  void SetScale(float scale) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;
  const char* GetItemName() const override { return GetName(); }

  const char* GetName() const;
  void SetTranslation(const vrk::Vector3& position);
  void SetRotationZ(float angle);
  void SetTeamColour(int32_t team);
  const vrk::Vector4& GetColour() const { return colour_; }
  // The colour Update tinted the model with last.
  const vrk::Vector4& GetShownColour() const { return shown_; }
  vrk::ModelSetInst* GetModel() const { return model_; }

 protected:
  // The record's fields, read and checked once (false: outside its block).
  bool ReadRecord();
  // A factor on the shown alpha for the coming updates (the colour itself
  // is kept, so a fade that ends gives the colour back).
  void SetFade(float alpha) { fade_ = alpha; }

 private:
  struct Fields {
    const char* model = nullptr;
    vrk::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t colourable = 0, ignoreHudAlpha = 0;
    float xScale = 1.0f;
    uint32_t colourSource = 0;
    const char* teamSet = nullptr;
  };
  bool LoadAnimation();
  vrk::Vector4 TeamColour(int32_t team) const;
  vrk::Vector4 SourceColour() const;
  void Tint(const vrk::Vector4& c);
  void Transform(const vrk::Matrix& m);

  UIRecord record_;
  UIRecord styleReference_;
  bool recordRead_ = false;
  Fields fields_;
  const char* overrideModel_ = nullptr;
  const char* overrideAnimation_ = nullptr;
  UIRecord teamColours_;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  vrk::Vector3 home_;
  uint32_t renderFlags_;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  vrk::Vector4 shown_{1.0f, 1.0f, 1.0f, 1.0f};
  float fade_ = 1.0f;
};

class UIRotatedModel : public UIModelItem {
 public:
  UIRotatedModel(const float* angle, const UIRecord& styleReference, const UIRecord& record)
      : UIModelItem(0, styleReference, record), angle_(angle) {}
  void Update(float seconds) override;

 private:
  const float* angle_;
};

// Registers "uimodelitem" (a: the render flags as a pointer-sized number,
// b: a const UIRecord* viewing a style reference, or null) and
// "uirotatedmodel" (a: the float angle it follows, b as above); how many
// were new.
int RegisterModelItemTypes();

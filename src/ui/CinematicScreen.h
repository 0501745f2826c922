// The HUD screen shown while a cinematic plays: it holds the cinematic's
// texts, placed on the 640 x 480 HUD plane (origin at the centre, y up),
// each with its own fade of its alpha.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"

class CinematicScreen : public UIScreen {
 public:
  // The HUD type it is registered and pushed under ("cinematicscreen").
  static const vrk::Symbol& TypeName();
  // The HUD type's factory.
  static UIElement* Make(void* a, void* b, const UIRecord& record);

  struct Text {
    vrk::Symbol id;
    vrk::UTF8String text;
    float x = 0.0f;  // HUD plane
    float y = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    vrk::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    // The alpha's ramp: from fadeFrom to fadeTo over fadeSeconds.
    float fadeFrom = 1.0f;
    float fadeTo = 1.0f;
    float fadeSeconds = 0.0f;
    float fadeElapsed = 0.0f;
  };

  // Shows text, replacing a text of the same id. With fadeSeconds above 0
  // its alpha starts at fadeFrom and reaches fadeTo after that time;
  // otherwise it stands at fadeTo.
  void Show(const Text& text);
  // False when no text has the id.
  bool Delete(const vrk::Symbol& id);
  // Fades the text's alpha from where it stands to value over seconds.
  bool Fade(const vrk::Symbol& id, float seconds, float value);
  void Clear() { texts_.clear(); }
  const Text* Find(const vrk::Symbol& id) const;
  int GetTextCount() const { return static_cast<int>(texts_.size()); }

  // The cinematic's presentation style while it plays.
  void SetStyle(uint8_t style) { style_ = style; }
  uint8_t GetStyle() const { return style_; }

  // The screen draws its texts itself and needs no package.
  bool Load(UIPackage*) override { return true; }
  const vrk::Symbol* GetTypeSymbol() const override { return &TypeName(); }
  void Update(float dt) override;

 private:
  Text* FindText(const vrk::Symbol& id);

  vrk::List<Text> texts_{kCategory};
  uint8_t style_ = 0;
};

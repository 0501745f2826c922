// The HUD screen shown while a cinematic plays: it holds the cinematic's
// texts, placed on the 640 x 480 HUD plane (origin at the centre, y up),
// each with its own fade of its alpha and, for a timed text, its own time
// on screen. A message is one more text, low in the middle, that replaces
// the message before it and leaves after its time. Texts given a font are
// laid out once and drawn every frame in their colour and current alpha.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "render/textures/PixmapFont.h"
#include "ui/UIElement.h"
#include "ui/UIGlyphBatch.h"

class UITextBlock;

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
    // Above 0: the text leaves the screen after this many seconds.
    float lifeSeconds = 0.0f;
    // The font it is drawn in; without one it is kept but not drawn.
    vrk::RefPtr<vrk::PixmapFont> font;
  };

  // A message: shown for its time (0 or less: kMessageSeconds) at
  // (kMessageX, kMessageY), anchored at its middle.
  struct Message {
    vrk::UTF8String text;
    vrk::RefPtr<vrk::PixmapFont> font;
    vrk::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    float seconds = 0.0f;
  };
  static constexpr float kMessageSeconds = 3.0f;
  static constexpr float kMessageX = 0.0f;
  static constexpr float kMessageY = -160.0f;
  // The id the message's text is held under.
  static const vrk::Symbol& MessageId();

  CinematicScreen() = default;
  ~CinematicScreen() override;
  CinematicScreen(const CinematicScreen&) = delete;
  CinematicScreen& operator=(const CinematicScreen&) = delete;

  // Shows text, replacing a text of the same id. With fadeSeconds above 0
  // its alpha starts at fadeFrom and reaches fadeTo after that time;
  // otherwise it stands at fadeTo.
  void Show(const Text& text);
  // False when no text has the id.
  bool Delete(const vrk::Symbol& id);
  // Fades the text's alpha from where it stands to value over seconds.
  bool Fade(const vrk::Symbol& id, float seconds, float value);
  void Clear();
  void ShowMessage(const Message& message);
  // The glyphs the text of the id is drawn with; null when it has none (no
  // such text, or no font).
  const UIGlyphBatch* GetGlyphs(const vrk::Symbol& id) const;
  const Text* Find(const vrk::Symbol& id) const;
  int GetTextCount() const { return static_cast<int>(texts_.size()); }

  // The cinematic's presentation style while it plays.
  void SetStyle(uint8_t style) { style_ = style; }
  uint8_t GetStyle() const { return style_; }

  // The screen draws its texts itself and needs no package.
  bool Load(UIPackage*) override { return true; }
  const vrk::Symbol* GetTypeSymbol() const override { return &TypeName(); }
  // Steps the fades and drops the texts whose time ran out.
  void Update(float dt) override;
  void Draw() override;

 private:
  // A shown text and the glyphs it is drawn with (owned; null without a
  // font).
  struct Entry : Text {
    UITextBlock* block = nullptr;
  };
  Text* FindText(const vrk::Symbol& id);
  void ShowAnchored(const Text& text, int32_t hAnchor);
  static void Recolour(Entry& entry);

  vrk::List<Entry> texts_{kCategory};
  uint8_t style_ = 0;
};

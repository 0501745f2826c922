// The static text item ("uistatictextitem"): one text placed at a package
// locator, its first text taken from a named string table by key, changed
// later by key, by literal text or by text with escapes. The text is built
// lazily (the first operation that needs it) and Reset throws it away until
// it is needed again.
//
// Record (84 bytes, 21 words; pointers in 32-bit slots): name (C string),
// text style (36 bytes, UITextHolder.h), text key, string table name (C
// strings), wrap width (float), maximum characters (32-bit), colour
// changes allowed, no overlay pass, ignore HUD alpha (32-bit each),
// animation set pointer, animation style name, cursor record pointer
// {character (C string), colour RGBA, blink period}, backdrop record
// pointer {fill RGBA, frame, bevel A, bevel B (32-bit), frame colour RGBA}.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "platform/StringTable.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"
#include "ui/UITextHolder.h"

namespace vrk {
class ModelSetInst;
}

class UIStaticTextItem : public UIElement, public UINamedItem {
 public:
  static constexpr uint32_t kRecordSize = 84;
  static constexpr uint32_t kCursorSize = 24;
  static constexpr uint32_t kBackdropSize = 44;

  explicit UIStaticTextItem(const UIRecord& record);
  ~UIStaticTextItem() override;

  bool Load(UIPackage* package) override;
  void SetTextId(const vrk::Symbol& id) override { SetTextByKey(id); }
  void Reset() override;
  void ResetPosition() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  vrk::Vector3 GetPosition() const override;
  void MoveBy(const vrk::Vector3& offset) override;
  void SetPosition(const vrk::Vector3& position) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;
  const char* GetItemName() const override { return fields_.name; }

  void SetTextByKey(const vrk::Symbol& id);
  void AppendTextByKey(const vrk::Symbol& id);
  // Shown without escape expansion, shortened to the record's maximum.
  void SetText(const vrk::UTF8String& text);
  void SetRawText(const char* text) { SetText(vrk::UTF8String(text)); }
  void SetTextFromName(const vrk::UTF8String& text);
  // Shortened, ending in an ellipsis, until no wider than n letters "M".
  void SetTextFitted(const vrk::UTF8String& text, int32_t n);

  vrk::UTF8String GetText() const;
  const char* GetTextKey() const { return fields_.key; }
  const char* GetName() const { return fields_.name; }
  const vrk::Vector4& GetColour() const { return colour_; }
  // The laid-out text's width in layout units.
  float GetTextWidth() const;
  UITextHolder& GetHolder() { return holder_; }

 private:
  struct Fields {
    const char* name = nullptr;
    const char* key = nullptr;
    const char* table = nullptr;
    float wrap = 1.0f;
    int32_t maxChars = 0;
    uint32_t colourable = 0, noOverlay = 0, ignoreHudAlpha = 0;
  };
  bool ReadRecord();
  bool EnsureBuilt(bool releaseFlag);
  vrk::UTF8String KeyText(const vrk::Symbol& id) const;
  void Apply(const vrk::Vector4& c);

  UIRecord record_;
  bool recordRead_ = false;
  Fields fields_;
  UITextStyle style_;
  UIRecord cursor_, backdrop_;
  vrk::RefPtr<vrk::StringTable> table_;
  UITextHolder holder_;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  vrk::Vector3 position_;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
  vrk::Vector4 shownColour_{0.0f, 0.0f, 0.0f, 1.0f};
  bool needsBuild_ = true;
  bool releaseDestroys_ = false;
};

// Registers "uistatictextitem"; 1 when it was new.
int RegisterStaticTextType();

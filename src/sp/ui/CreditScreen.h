// The credits ("creditscreen"): the sections of the credits, each a string
// table, shown sixteen names at a time with timed fades. Each section's
// entries are sorted by their ids; its first entry is the heading and the
// rest follow in pages of sixteen. The memorial wall ("memorialwallscreen"):
// the names of the fallen in two text panels over a frame.
//
// Memorial wall block (offset 0 of the record handed over): 0 UI package
// name, 4 the left text panel (a HUD text panel record), 240 the right one,
// 476 the frame ("uiitemlist").
// Credits block (offset 744 of the record handed over): 0 UI package name,
// 4 page fade-in seconds, 8 seconds a page stays, 12 fade-out seconds, 16
// the section tables' names (pointer, count at 20), 24 the frame
// ("uiitemlist") holding the text items "header_text" and "name01" to
// "name16".
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class HUDTextPanel;
class UIStaticTextItem;

namespace sp {

// Registers "creditscreen" and "memorialwallscreen"; how many.
int RegisterCreditScreenTypes();

class CreditScreen : public UIScreen {
 public:
  static constexpr uint32_t kBlock = 744;
  static constexpr int32_t kNames = 16;
  enum Phase : int32_t { kShown = 0, kFadingOut = 1, kNextPage = 2, kFinished = 3 };

  explicit CreditScreen(const UIRecord& record) : block_(record.Element(kBlock, 1)) {}
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Update(float seconds) override;

  int32_t GetPhase() const { return phase_; }
  int32_t GetSection() const { return section_; }
  UIStaticTextItem* GetHeader() const { return header_.item; }
  UIStaticTextItem* GetName(int32_t i) const { return names_[i].item; }

 private:
  // A colour fade on one item, from the start colour to the end over the
  // duration.
  struct Fade {
    UIStaticTextItem* item = nullptr;
    vrk::Vector4 from, to;
    float duration = 0.0f, elapsed = 0.0f;
    bool running = false;
    void Start(bool in, float seconds);
    void Advance(float dt);
  };
  struct Entry {
    vrk::Symbol id;
    vrk::UTF8String text;
  };

  int32_t SectionCount() const;
  // Loads section_'s table; false when it has none.
  bool LoadSection();
  void NextPage();

  UIRecord block_;
  Fade header_;
  Fade names_[kNames];
  float timer_ = 0.0f;
  int32_t phase_ = kNextPage;
  int32_t section_ = -1;
  int32_t line_ = 0;
  vrk::Array<Entry> entries_{kCategory};
};

class MemorialWallScreen : public UIScreen {
 public:
  static constexpr uint32_t kLeftPanel = 4;
  static constexpr uint32_t kRightPanel = 240;
  static constexpr uint32_t kFrame = 476;

  explicit MemorialWallScreen(const UIRecord& record) : block_(record) {}
  ~MemorialWallScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Update(float seconds) override;
  void Draw() override;

  HUDTextPanel* GetLeft() const { return left_; }
  HUDTextPanel* GetRight() const { return right_; }

 private:
  UIRecord block_;
  // Drawn over the children, not children themselves.
  HUDTextPanel* left_ = nullptr;  // owned
  HUDTextPanel* right_ = nullptr;  // owned
};

}  // namespace sp

// The text pop-up ("hudtextpopup"): a screen that shows a longer text page
// by page in a paged text box. Segments appear at their marked times; the
// player pages with the pad or the pages turn on a timer; the pop-up
// leaves by itself once its last page is gone and sets its creator's done
// flag. It may pause the game while it exists.
//
// Record (212 bytes; pointers in 32-bit slots):
//     0 pauses the game        4 effect (C string)      8 effect weight
//    12 auto-advance seconds  16 package entry name    20 h anchor
//    24 v anchor              28 line alignment        32 font (C string)
//    36 colour RGBA           52 wrap width            56 maximum lines
//    60 keep history          64 frame ("uiitemlist", 132 bytes)
//   196 scroll bar record pointer                      200 show scroll bar
//   204 animation definition pointer                   208 animation style
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "platform/InputMap.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIText;
namespace vrk {
class ModelSetInst;
}  // namespace vrk

class HUDTextPopup : public UIScreen {
 public:
  static constexpr uint32_t kRecordSize = 212;
  static constexpr uint32_t kPauseFlag = 0x100;  // the world-state flag while it pauses the game
  static constexpr uint8_t kInputPriority = 162;
  enum Action : int32_t { kAdvance = 0, kBack = 1 };

  // text: the text to show (copied); doneFlag: the creator's byte, set to
  // 1 once the pop-up has exited.
  HUDTextPopup(const char* text, uint8_t* doneFlag, const UIRecord& record);
  ~HUDTextPopup() override;
  static UIElement* Make(void* text, void* doneFlag, const UIRecord& record);

  bool Load(UIPackage* package) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  void Draw() override;

  const UIText* GetTextBox() const { return textBox_; }
  int32_t GetHistoryCount() const { return historyCount_; }
  float GetAdvanceTimer() const { return advanceTimer_; }

  // Options a derived screen may change before Load.
  bool singleButton = true;
  bool activateOnLoad = true;
  bool alwaysTakeInput = false;
  bool pageMode = true;

 private:
  struct Fields {
    uint32_t pauses = 0;
    const char* effect = nullptr;
    float weight = 0.0f;
    float autoAdvance = 0.0f;
    const char* name = nullptr;
    int32_t hAnchor = 0, vAnchor = 0, alignment = 0;
    const char* font = nullptr;
    vrk::Vector4 colour;
    float wrapWidth = 0.0f;
    int32_t maxLines = 0;
    uint32_t keepHistory = 0;
    uint32_t showScrollBar = 0;
  };
  bool ReadFields();
  bool TakesInput() const { return fields_.pauses != 0 || alwaysTakeInput; }
  bool MakeInputMap();
  bool PlaceText(UIPackage* package, vrk::Vector3& point);
  void MakeTextBox(const vrk::Vector3& point);
  bool LoadChildren(UIPackage* package);
  void HandleInput(float seconds);
  void FollowAnimation();
  void DropInputMap();

  UIRecord record_;
  Fields fields_;
  InputMap* inputMap_ = nullptr;  // owned
  vrk::UTF8String text_;
  uint8_t* doneFlag_;
  float advanceTimer_ = 0.0f;
  bool ownsModel_ = false;
  vrk::ModelSetInst* model_ = nullptr;
  UIText* textBox_ = nullptr;  // owned
  int32_t historyCount_ = 0;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  bool paused_ = false;
};

int RegisterTextPopupType();

// What the menu tests and the menu program share: a pad standing in for
// port 0 with the pad input and controller manager started on it, the HUD
// types registered, and packages read from the writers' descriptions.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/host/Pads.h"
#include "foundation/RefObject.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "render/textures/PixmapFont.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"
#include "ui/UIMenu.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

namespace uitest {

// The sample font "sample_font" read through the resource types, with one
// icon glyph (kIcon, drawn with the '*' cell) added.
struct SampleFont {
  static constexpr int32_t kIcon = 0x1800;
  struct Types {
    Types();
    ~Types();
  } types;
  vrk::RefPtr<vrk::RefObject> sheet, font;

  SampleFont();
  static vrk::RefObject* Read(::ResourceType& type, const std::vector<uint8_t>& body, const char* name,
                              vrk::SymbolTable* symbols);
  vrk::PixmapFont* Get() const { return static_cast<vrk::PixmapFont*>(font.Get()); }
};

// A string table of that name read through its resource type (which must
// exist) from key and text pairs.
vrk::RefObject* ReadStringTable(const char* name, const std::vector<std::pair<std::string, std::string>>& texts);

// The pad controls the sample menus bind (tools::BindSampleMenuPad): next
// down, previous up, select cross, accept start, back triangle, step right
// and left (game buttons).
enum MenuButton { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kTriangle = 4, kCross = 5, kStart = 12 };
void BindMenuPad(tools::UIMenuDesc& menu);

// On the EE: the console system, the pad input on source, the controller
// manager, the HUD manager with every type, the data store and the event
// registry; undone in reverse by the destructor.
class MenuInput {
 public:
  explicit MenuInput(console::host::PadSource* source);
  ~MenuInput();
  MenuInput(const MenuInput&) = delete;
  MenuInput& operator=(const MenuInput&) = delete;
  // The controller manager's frame (it polls the pads).
  static void Poll();
};

// The stage widget tests load on (on the EE): the sample font, the string
// table "ui/settings" ({"low": "Low", "mid": "Mid", "high": "High",
// "title": "Options"}), the loaded model "ui/knob", the HUD types, the data
// store, and a package description with the locators "a" (-100, 50),
// "b" (100, 50) and "knob" (0, 0, showing the knob). Records added to
// desc.records are read with Read, which makes the package again (keep the
// old package while elements made from it live).
struct WidgetStage {
  WidgetStage();
  ~WidgetStage();
  // The package of desc (null when it does not read); the named record.
  UIRecord Read(uint32_t offset);

  SampleFont font;
  vrk::RefPtr<vrk::RefObject> table;
  vrk::RefPtr<vrk::RefObject> knob;
  tools::UIPackageDesc desc;
  vrk::RefPtr<UIPackage> package;
};

}  // namespace uitest

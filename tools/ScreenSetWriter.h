// Writers of the screen-set tune records:
//   "sharedscreens": the options section at offset 0 and the controls
//     section at offset 404, each beginning with a pointer to the name of
//     its UI package, then a pointer to a full-screen effect name, the
//     effect's weight (a float) and at 12 the "uimenu" record (256 bytes).
//     Options: the "uiitemlist" record at 268, the rumble name pointer at
//     400. Controls: the colour of labels without action (four floats) at
//     268, the "uiitemlist" record at 284. The block is 820 bytes.
//   "netsharedscreens": a pointer to a UI package name at offset 0.
//   "ingamenetscreens": pointers to two UI package names at offsets 0 and
//     2776 (a block of 2780 bytes; the rest belongs to the in-game screens).
// An empty name leaves its pointer null.
#pragma once
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIMenuWriter.h"

namespace tools {

struct ScreenSectionDesc {
  std::string package;
  std::string effect;
  float effectWeight = 0.0f;
  UIMenuDesc menu;
  UIItemListDesc items;
};

struct SharedScreensDesc {
  ScreenSectionDesc options;
  std::string rumble;  // played when vibration is switched on
  ScreenSectionDesc controls;
  UIColour unusedColour{0.5f, 0.5f, 0.5f, 1.0f};  // labels of controls without action
};

constexpr uint32_t kSharedScreensSize = 820;
constexpr uint32_t kInGameNetScreensSize = 2780;

TuneRecord SharedScreensRecord(const SharedScreensDesc& desc);
TuneRecord NetSharedScreensRecord(const std::string& package);
TuneRecord InGameNetScreensRecord(const std::string& first, const std::string& second);

// The sample screen sets, all on the UI package `package` (the sample
// panel, with the settings screens' locators): "sharedscreens" with an
// options menu (vibration, stereo, the music and effects volumes,
// brightness, hints, inverted look and look speed, each with its value
// shown and stepped with left and right, then "DONE", UI event 4, which
// keeps the changes; triangle drops them) and a controls menu (the on-foot
// and vehicle layouts, options 10 and 11, chosen with left and right, then
// "DONE") over the pad's controls, each with its label item
// ("control_text_dup" ...) that the screen fills with what the chosen layout
// gives it; "netsharedscreens"; "ingamenetscreens" with the death and pause
// screen and the end of a round on their own package "ui/mp_screens"
// (tools/MPScreensWriter.h); and the tables "ui/shared" (the screens'
// texts), "ui/netshared" and "ui/mp_igscreens".
std::vector<ChunkFileResource> SampleScreenSets(const std::string& package);

}  // namespace tools

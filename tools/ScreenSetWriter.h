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
// panel with its "title" locator): "sharedscreens" with an options menu
// (the music volume, option 5, then a back item) and a controls menu (the
// on-foot and vehicle layout items, ids 10 and 11); "netsharedscreens";
// "ingamenetscreens" with the death and pause screen and the end of a
// round on their own package "ui/mp_screens" (tools/MPScreensWriter.h);
// and the tables "ui/shared", "ui/netshared" and "ui/mp_igscreens".
std::vector<ChunkFileResource> SampleScreenSets(const std::string& package);

}  // namespace tools

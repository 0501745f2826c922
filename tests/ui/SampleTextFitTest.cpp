// The sample screens' texts laid out at their places with the sample font:
// texts that share a row keep at least a blank between them, and every
// text stays on the 640 x 480 layout. The loadout and team choices of the
// match's death screen and the deathmatch display's rank and rival label
// are the rows the sample packs tightly. The font's small letters keep
// to their x-height, so that none reads as a capital.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "tools/MPScreensWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/TexFontWriter.h"
#include "ui/UITextHolder.h"

namespace {

using console::test::RunOnEe;

// The layout's half width, and one blank of the sample font (6 font
// pixels, 640 layout units to 512 pixels) per unit of scale.
constexpr float kHalfWidth = 320.0f;
constexpr float kBlank = 6.0f * 640.0f / 512.0f;

struct Placed {
  std::string name, text;
  float left = 0.0f, right = 0.0f, y = 0.0f, scale = 1.0f;
};

// A text as its static text item lays it out at its locator.
Placed Place(const tools::UIStaticTextDesc& desc, const std::vector<tools::UILocatorDesc>& locators,
             const std::map<std::string, std::string>& texts) {
  Placed p;
  p.name = desc.name;
  const auto text = texts.find(desc.key);
  EXPECT_NE(text, texts.end()) << desc.key;
  p.text = text != texts.end() ? text->second : desc.key;
  const tools::UILocatorDesc* at = nullptr;
  for (const tools::UILocatorDesc& l : locators)
    if (l.name == desc.name) at = &l;
  EXPECT_NE(at, nullptr) << desc.name;
  if (at == nullptr) return p;
  UITextStyle style;
  style.font = desc.style.font.c_str();
  style.hAlign = desc.style.hAlign;
  style.vAnchor = desc.style.vAnchor;
  style.scaleX = desc.style.scaleX;
  style.scaleY = desc.style.scaleY;
  UITextHolder holder;
  holder.Init(&style);
  EXPECT_TRUE(holder.CreateText(vrk::Vector3(at->position[0], at->position[1], 0.0f), vrk::UTF8String(p.text.c_str()),
                                nullptr, desc.wrapWidth))
      << desc.name;
  const UIRect bounds = holder.GetBounds();
  p.left = bounds.x0;
  p.right = bounds.x1;
  p.y = at->position[1];
  p.scale = desc.style.scaleX;
  return p;
}

void ExpectApartAndOnScreen(const std::vector<Placed>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    const Placed& a = row[i];
    EXPECT_GE(a.left, -kHalfWidth) << a.text << " is cut at the left edge";
    EXPECT_LE(a.right, kHalfWidth) << a.text << " is cut at the right edge";
    for (size_t j = 0; j < row.size(); ++j) {
      const Placed& b = row[j];
      if (i == j || a.y != b.y || a.left > b.left) continue;
      EXPECT_GE(b.left - a.right, kBlank * a.scale) << "\"" << a.text << "\" runs into \"" << b.text << "\"";
    }
  }
}

TEST(SampleTextFit, TheSampleScreensTightRowsKeepABlankApartAndStayOnTheScreen) {
  RunOnEe([] {
    uitest::SampleFont font;
    ASSERT_NE(font.Get(), nullptr);

    // The death screen's loadout and team choices.
    const std::vector<tools::UILocatorDesc> screen = tools::SampleMPScreenPackage("ui/deathpause").locators;
    std::map<std::string, std::string> screenTexts;
    for (const auto& [key, text] : tools::SampleMPScreenTexts()) screenTexts[key] = text;
    const tools::MPDeathPauseDesc pause = tools::SampleDeathPause("ui/deathpause");
    for (const tools::UIMenuItemDesc& item : pause.teamMenu.items) {
      for (const tools::UITextListSelectorDesc& list : item.normal.textLists) {
        std::vector<Placed> choices;
        for (const tools::UITextListOptionDesc& option : list.options)
          choices.push_back(Place(option.text, screen, screenTexts));
        SCOPED_TRACE(list.valueId);
        ExpectApartAndOnScreen(choices);
      }
    }

    // The deathmatch display: every rank beside either rival label.
    const std::vector<tools::UILocatorDesc> hud = tools::SamplePlayerHUDPackage("ui/playerhud").locators;
    std::map<std::string, std::string> hudTexts;
    for (const auto& [key, text] : tools::SampleHUDTexts()) hudTexts[key] = text;
    const tools::MultiplayerSegmentDesc mp = tools::SampleMultiplayerSegment("ui/playerhud");
    for (const char* label : {"dm_leader", "dm_next"}) {
      for (int rank = 1; rank <= 17; ++rank) {
        tools::UIStaticTextDesc rankText = mp.dm.rank, labelText = mp.dm.rivalLabel;
        rankText.key = (rank < 10 ? "rank_0" : "rank_") + std::to_string(rank);
        labelText.key = label;
        SCOPED_TRACE(rankText.key + " " + label);
        ExpectApartAndOnScreen({Place(rankText, hud, hudTexts), Place(labelText, hud, hudTexts)});
      }
    }
  });
}

// Small letters without an ascender start at the third of the seven rows,
// as the capitals' tops lie at the first: a 'g' reaching higher reads "G".
TEST(SampleTextFit, TheFontsSmallLettersWithoutAnAscenderKeepToTheXHeight) {
  for (const char c : std::string("acegmnopqrsuvwxyz")) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_FALSE(tools::SampleFontPixel(c, x, y)) << c << " at " << x << "," << y;
    bool body = false;
    for (int x = 0; x < 5; ++x) body = body || tools::SampleFontPixel(c, x, 2) || tools::SampleFontPixel(c, x, 3);
    EXPECT_TRUE(body) << c << " has its body at the x-height";
  }
}

}  // namespace

// The UI's name table: every name interned once, in order, and the same
// symbol as the text read from anywhere else.
#include <gtest/gtest.h>

#include <set>

#include "support/EeRunner.h"
#include "ui/UINames.h"

namespace {

using console::test::RunOnEe;

TEST(UINames, TheTableHoldsItsNamesOnceAndSharesTheirSymbols) {
  RunOnEe([] {
    ui_names::Init();
    ui_names::Init();  // a second call changes nothing
    std::set<uint16_t> indexes;
    for (int32_t i = 0; i < ui_names::kCount; ++i) {
      EXPECT_FALSE(ui_names::Get(i).IsEmpty()) << i;
      indexes.insert(ui_names::Get(i).GetIndex());
    }
    EXPECT_EQ(ui_names::kCount, 242);
    EXPECT_EQ(indexes.size(), 242u) << "no name twice";
    EXPECT_STREQ(ui_names::Get(0).GetText(), "hudsegment_mp");
    EXPECT_STREQ(ui_names::Get(241).GetText(), "turret_center");
    EXPECT_TRUE(ui_names::Get(242).IsEmpty());
    // A record's "uimenu" read elsewhere is the table's symbol.
    EXPECT_EQ(vrk::Symbol("uimenu"), ui_names::uimenu());
    EXPECT_EQ(ui_names::Find("uimenu"), ui_names::uimenu());
    EXPECT_TRUE(ui_names::Find("notaname").IsEmpty());
  });
}

}  // namespace

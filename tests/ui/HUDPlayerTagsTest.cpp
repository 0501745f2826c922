// The player-tag display: which tags are asked, where the answers' tags go
// on screen, positions behind the camera, and the display's maximum.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "tools/HUDElementWriter.h"
#include "ui/HUDManager.h"
#include "ui/HUDPlayerTags.h"

namespace {

using console::test::RunOnEe;
using uitest::WidgetStage;

// A table of tags whose creatures stand for their answers (never
// dereferenced): creature k answers entries[k]. The camera maps (x, y, z)
// to pixels (x, y) and sees nothing with z < 0.
class FakeTags : public HUDPlayerTagSource {
 public:
  struct Tag {
    int creature;  // -1: none
    float timer;
  };
  std::vector<Tag> tags;
  std::vector<std::vector<PlayerListQuery::Entry>> answers;
  mutable std::vector<int> asked;

  int32_t GetTagCount() const override { return static_cast<int32_t>(tags.size()); }
  vrk::Creature* GetTag(int32_t i, float& timer) const override {
    timer = tags[i].timer;
    return tags[i].creature < 0 ? nullptr : reinterpret_cast<vrk::Creature*>(uintptr_t(0x1000 + tags[i].creature));
  }
  bool Project(const vrk::Vector3& p, float& x, float& y) const override {
    x = p.x, y = p.y;
    return p.z >= 0.0f;
  }
  void Ask(vrk::Creature* creature, PlayerListQuery& query) const override {
    const int k = static_cast<int>(reinterpret_cast<uintptr_t>(creature) - 0x1000);
    asked.push_back(k);
    for (const auto& e : answers[k]) query.Append(e.head, e.persona);
  }
};

uint32_t AddGroup(tools::TuneBlockBuilder& block, uint32_t maximum) {
  const uint32_t at = block.Reserve(HUDPlayerTagsGroup::kRecordSize);
  block.PutU32(at, maximum);
  tools::UIModelItemDesc marker;
  marker.model = "knob";
  tools::PutUIModelItem(block, at + 4, marker);
  return at;
}

TEST(HUDPlayerTags, ShownTagsAreAskedAndTheirAnswersPlaced) {
  RunOnEe([] {
    WidgetStage stage;
    RegisterPlayerTagsGroupType();
    FakeTags source;
    source.tags = {{0, 1.0f}, {1, 0.0f}, {-1, 2.0f}, {2, -0.5f}, {3, 0.25f}};
    source.answers = {{{vrk::Vector3(100.0f, 40.0f, 1.0f), 7}, {vrk::Vector3(0.0f, 0.0f, -1.0f), 8}},
                      {{vrk::Vector3(1.0f, 1.0f, 1.0f), 9}},
                      {{vrk::Vector3(2.0f, 2.0f, 1.0f), 10}},
                      {{vrk::Vector3(640.0f, 480.0f, 0.0f), 11}}};
    HUDPlayerTagSource::Install(&source);
    std::unique_ptr<HUDPlayerTagsGroup> group(static_cast<HUDPlayerTagsGroup*>(HUDManager::CreateHUDType(
        vrk::Symbol("hudplayertagsgroup"), nullptr, nullptr, stage.Read(AddGroup(stage.desc.records, 4)))));
    ASSERT_TRUE(group->Load(stage.package.Get()));
    group->Update(0.0f);
    EXPECT_EQ(source.asked, (std::vector<int>{0, 3})) << "only shown tags that name a creature";
    ASSERT_EQ(group->GetPlacedCount(), 2u) << "the entry behind the camera is not placed";
    EXPECT_EQ(group->GetPlacedPersona(0), 7u);
    EXPECT_FLOAT_EQ(group->GetPlacedPosition(0).x, -220.0f);
    EXPECT_FLOAT_EQ(group->GetPlacedPosition(0).y, 200.0f);
    EXPECT_EQ(group->GetPlacedPersona(1), 11u);
    EXPECT_FLOAT_EQ(group->GetPlacedPosition(1).x, 320.0f);
    EXPECT_FLOAT_EQ(group->GetPlacedPosition(1).y, -240.0f);
    HUDPlayerTagSource::Install(nullptr);
    group->Update(0.0f);
    EXPECT_EQ(group->GetPlacedCount(), 0u) << "no table, no tags";
  });
}

TEST(HUDPlayerTags, TheDisplaysMaximumHolds) {
  RunOnEe([] {
    WidgetStage stage;
    RegisterPlayerTagsGroupType();
    FakeTags source;
    source.tags = {{0, 1.0f}, {1, 1.0f}};
    source.answers = {{}, {}};
    for (uint32_t i = 0; i < PlayerListQuery::kCapacity + 4; ++i) {
      PlayerListQuery::Entry e;
      e.head = vrk::Vector3(1.0f, 1.0f, 1.0f);
      e.persona = i;
      source.answers[0].push_back(e);
      source.answers[1].push_back(e);
    }
    HUDPlayerTagSource::Install(&source);
    testing::internal::CaptureStderr();
    std::unique_ptr<HUDPlayerTagsGroup> group(static_cast<HUDPlayerTagsGroup*>(HUDManager::CreateHUDType(
        vrk::Symbol("hudplayertagsgroup"), nullptr, nullptr, stage.Read(AddGroup(stage.desc.records, 1000)))));
    ASSERT_TRUE(group->Load(stage.package.Get()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("1000 tags, 16 taken"), std::string::npos);
    group->Update(0.0f);
    EXPECT_EQ(group->GetPlacedCount(), HUDPlayerTagsGroup::kMaxTags);
    EXPECT_EQ(source.asked, (std::vector<int>{0})) << "a full display asks no further tag";
    PlayerListQuery query;
    for (uint32_t i = 0; i < PlayerListQuery::kCapacity; ++i) EXPECT_TRUE(query.Append(vrk::Vector3(), i));
    EXPECT_FALSE(query.Append(vrk::Vector3(), 99)) << "appends past the capacity are dropped";
    HUDPlayerTagSource::Install(nullptr);
  });
}

}  // namespace

// The creaturescript natives on model sets, the model-animation queue,
// render objects, terrain models by name and by group, and animated render
// channels.
#include <gtest/gtest.h>

#include "CreatureScriptNativesSupport.h"
#include "anim/ModelAnimQueue.h"

namespace {

using script_fixture::FloatBits;
using vrk::Creature;
using vrk::RenderObject;
using vrk::Symbol;

class CreatureScriptRenderTest : public crnatives_test::CreatureNatives {
 protected:
  void SetUp() override {
    CreatureNatives::SetUp();
    Load();
    self_ = Spawn("self");
    model_ = GiveModel(self_, {}, {10, 4, 6});
  }
  vrk::ModelSetInst* ModelSet() const { return model_->GetModelSet(); }
  // A loaded cell with terrain models {name, group}; each gets an animated
  // render object.
  vrk::Cell* LoadCell(const char* name, std::initializer_list<std::pair<const char*, uint8_t>> models) {
    vrk::RefPtr<vrk::Cell> cell(new vrk::Cell(Symbol(name)));
    for (const auto& m : models) cell->AddTerrainModel(new vrk::TerrainModel(Symbol(m.first), m.second, new RenderObject(true)));
    vrk::CellManager::AddLoadedCell(cell.Get());
    return cell.Get();
  }
  static RenderObject* Terrain(vrk::Cell* cell, int i) { return cell->GetTerrainModels()[i]->GetRenderObject(); }

  Creature* self_ = nullptr;
  vrk::CreatureModel* model_ = nullptr;
};

TEST_F(CreatureScriptRenderTest, ModelSetNativesReachTheRenderAnimations) {
  // Animations 0, 1 and 2 have 10, 4 and 6 frames; their group-0 textures
  // start at 0, 20 and 28, the group-1 ones at 10, 24 and 34.
  Call(self_, vrk::kNativePlayRenderAnim, {0, 12, 1});
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 1), nullptr) << "a frame beyond the animation shows nothing";
  Call(self_, vrk::kNativePlayRenderAnim, {0, 9, 1});
  ASSERT_NE(RenderAnim(ModelSet(), 0, 1), nullptr);
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 1)->texture, TableEntry(ModelSet(), 19));
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 0)->texture, TableEntry(ModelSet(), 0)) << "channel 1 is group 1";
  Call(self_, vrk::kNativePlayRenderAnimBlend, {1, FloatBits(0.25f), FloatBits(0.75f), 2});
  EXPECT_EQ(RenderAnim(ModelSet(), 1, 0)->uvOffset, 0x0C000400u);
  Call(self_, vrk::kNativeSetRenderAnimTime, {2, Word(Floats(1.5f, 0, 0, 0.5f)), 3});
  EXPECT_EQ(RenderAnim(ModelSet(), 2, 1)->colourA, 192u | 64u << 24);
  Call(self_, vrk::kNativeSetRenderAnimTime, {2, 0, 1});  // no colour: nothing
  EXPECT_EQ(RenderAnim(ModelSet(), 2, 1)->colourA, 192u | 64u << 24);
  Call(self_, vrk::kNativeSetRenderAnimParams, {1, 1, 0});
  EXPECT_EQ(RenderAnim(ModelSet(), 1, 0)->gsState & 0x300, 0x200) << "alpha writes off";
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 0)->gsState & 0x300, 0);
  Call(self_, vrk::kNativeSetRenderAnimMode, {-1, 0});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RenderAnim(ModelSet(), i, 1)->gsState & 0x400, 0x400) << i;
  Call(self_, vrk::kNativeSetModelPartsFlag, {1});
  EXPECT_TRUE(ModelSet()->GetRenderInstance(0)->GetSharedLighting());
  EXPECT_NE(ModelSet()->GetFlags() & vrk::ModelSetInst::kPartOption, 0u);
  // SetAllRenderAnims: the first two flags as they are, the third negated.
  Call(self_, vrk::kNativeSetAllRenderAnims, {Word(CreatureValue(self_)), 0, 1, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RenderAnim(ModelSet(), i, 0)->gsState & 0x700, 0x100) << "colour writes off, depth on: " << i;
    EXPECT_EQ(RenderAnim(ModelSet(), i, 1)->gsState & 0x400, 0) << i;
  }
}

TEST_F(CreatureScriptRenderTest, TheAnimationQueueIsMadeOnFirstUseAndSteppedByProcessing) {
  auto* object = static_cast<vrk::ScriptedObject*>(self_->GetScriptObject());
  EXPECT_FALSE(object->HasAnimQueue());
  // Once mode, 10 frames at 30 per second.
  Call(self_, vrk::kNativeScheduleRenderAnim, {FloatBits(30.0f), 0, 0});
  ASSERT_TRUE(object->HasAnimQueue());
  vrk::ModelAnimQueue* queue = object->GetAnimQueue<vrk::ModelAnimQueue>();
  ASSERT_NE(queue->FindScheduled(0, 0), nullptr);
  EXPECT_EQ(queue->FindScheduled(0, 0)->length, 10);
  Frame(0.4f);
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 0)->texture, TableEntry(ModelSet(), 9));
  Frame(0.4f);
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 0)->texture, TableEntry(ModelSet(), 9)) << "stays on the last frame";
  // Scheduling again restarts the one entry; PlayNow drops it and shows the
  // frame at once.
  Call(self_, vrk::kNativeScheduleRenderAnim, {FloatBits(30.0f), 2, 0});
  Call(self_, vrk::kNativeScheduleRenderAnim, {FloatBits(30.0f), 2, 0});
  EXPECT_EQ(queue->GetScheduledCount(), 1);
  EXPECT_EQ(queue->FindScheduled(0, 0)->position, 0.0f);
  Call(self_, vrk::kNativePlayRenderAnimNow, {3, 0, 0});
  EXPECT_EQ(queue->GetScheduledCount(), 0);
  EXPECT_EQ(RenderAnim(ModelSet(), 0, 0)->texture, TableEntry(ModelSet(), 3));
  Call(self_, vrk::kNativeSetModelOverride, {FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f), 5, 7});
  Call(self_, vrk::kNativeSetModelOverride, {FloatBits(4.0f), FloatBits(5.0f), FloatBits(6.0f), 8, 7});
  EXPECT_EQ(queue->Overrides().GetCount(), 1);
  const vrk::KeyedOverrideList::Entry* e = queue->Overrides().Find(7, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 4.0f);
  EXPECT_EQ(e->value, 8);
  EXPECT_EQ(e->weight, 1.0f);
}

TEST_F(CreatureScriptRenderTest, RenderObjectCommandsForwardTheirArguments) {
  Call(self_, vrk::kNativeRenderObjectCommand, {4, 10, 20});
  RenderObject* r = model_->GetRenderObject();
  EXPECT_EQ(r->GetCommand(), 4);
  ASSERT_EQ(r->GetCommandWords().GetCount(), 3);
  EXPECT_EQ(r->GetCommandWords()[2], 20);
  Call(self_, vrk::kNativeRenderObjectCommand2, {6, FloatBits(0.5f), 9});
  EXPECT_EQ(r->GetCommand2().command, 6);
  EXPECT_EQ(r->GetCommand2().value, 9);
  EXPECT_EQ(r->GetCommand2().amount, 0.5f);
}

TEST_F(CreatureScriptRenderTest, ByNameNativesServeTheNamedTerrainOfTheRegionOrOfAllCells) {
  vrk::Cell* a = LoadCell("a", {{"rock", 1}, {"tree", 1}});
  vrk::Cell* b = LoadCell("b", {{"rock", 2}});
  // A name that matches nothing changes nothing.
  Call(self_, vrk::kNativeSetTerrainBendBaseIndex, {Word(Symbol("nosuch")), 5});
  Call(self_, vrk::kNativeSetTerrainBendBaseIndex, {0, 5});
  for (RenderObject* r : {Terrain(a, 0), Terrain(a, 1), Terrain(b, 0)}) EXPECT_EQ(r->GetBendBaseIndex(), 0);

  const int32_t rock = Word(Symbol("rock"));
  Call(self_, vrk::kNativeSetTerrainBendBaseIndex, {rock, 5});
  EXPECT_EQ(Terrain(a, 0)->GetBendBaseIndex(), 5);
  EXPECT_EQ(Terrain(b, 0)->GetBendBaseIndex(), 5);
  EXPECT_EQ(Terrain(a, 1)->GetBendBaseIndex(), 0);
  Call(self_, vrk::kNativeSetTerrainTextureUV, {rock, 1, FloatBits(0.5f), FloatBits(0.25f), 2});
  EXPECT_EQ(Terrain(b, 0)->GetTextureUV().mode, 2);
  EXPECT_EQ(Terrain(b, 0)->GetTextureUV().v, 0.25f);
  Call(self_, vrk::kNativeSetTerrainModulate, {rock, 1, Word(Floats(0.1f, 0.2f, 0.3f, 0.4f)), 2});
  EXPECT_EQ(Terrain(a, 0)->GetModulate().a, 0.4f);
  Call(self_, vrk::kNativeSetTerrainModulate, {rock, 1, 0, 3});  // no colour: nothing
  EXPECT_EQ(Terrain(a, 0)->GetModulate().mode, 2);
  Call(self_, vrk::kNativeSetTerrainTexture, {rock, 1, 2, 3});
  EXPECT_EQ(Terrain(a, 0)->GetTexture().texture, 2);
  Call(self_, vrk::kNativeSetTerrainColorWrite, {rock, 1, 0, 1});
  EXPECT_FALSE(Terrain(a, 0)->GetColorWrite().rgb);
  Call(self_, vrk::kNativeSetTerrainDepthWrite, {rock, 1, 0});
  EXPECT_FALSE(Terrain(a, 0)->GetDepthWrite().enabled);
  Call(self_, vrk::kNativeSetTerrainReverseBFC, {rock, 1});
  EXPECT_TRUE(Terrain(b, 0)->GetReverseBackFaceCulling());
  Call(self_, vrk::kNativeSetTerrainSortOffset, {rock, 1, FloatBits(2.5f), 4});
  EXPECT_EQ(Terrain(b, 0)->GetSortOffset().offset, 2.5f);
  EXPECT_EQ(Terrain(b, 0)->GetSortOffset().mode, 4);

  // Groups: the 8-bit group number.
  Call(self_, vrk::kNativeSetTerrainGroupTexture, {1, 7, 8, 9});
  EXPECT_EQ(Terrain(a, 0)->GetTexture().texture, 8);
  EXPECT_EQ(Terrain(a, 1)->GetTexture().texture, 8);
  EXPECT_EQ(Terrain(b, 0)->GetTexture().texture, 2);
  Call(self_, vrk::kNativeSetTerrainGroupTextureUV, {2, 0, FloatBits(1.0f), 0, 0});
  EXPECT_EQ(Terrain(b, 0)->GetTextureUV().u, 1.0f);
  Call(self_, vrk::kNativeSetTerrainGroupModulate, {2, 0, Word(Floats(1, 1, 1, 0.5f)), 0});
  EXPECT_EQ(Terrain(b, 0)->GetModulate().a, 0.5f);

  // A creature of a region reaches only its region's cells.
  vrk::Region* region = MakeRegion("west");
  region->AddCell(b);
  Creature* local = Spawn("local", nullptr, region);
  Call(local, vrk::kNativeSetTerrainBendBaseIndex, {rock, 11});
  EXPECT_EQ(Terrain(b, 0)->GetBendBaseIndex(), 11);
  EXPECT_EQ(Terrain(a, 0)->GetBendBaseIndex(), 5);
}

TEST_F(CreatureScriptRenderTest, RenderChannelsOfTheCreatureAndOfNamedTerrain) {
  const vrk::AnimatedRenderInstances& list = vrk::GetAnimatedRenderInstances();
  RenderObject* r = model_->GetRenderObject();
  const int32_t me = Word(CreatureValue(self_));
  Call(self_, vrk::kNativeStartRenderChannel, {me, 1, 0});
  const vrk::AnimatedRenderInstances::Entry* e = list.Find(r);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->channels[1].registered);
  EXPECT_FALSE(e->channels[0].registered);
  EXPECT_EQ(e->channels[1].count, -1) << "a count of 0 becomes -1";
  EXPECT_NE(self_->GetFlagWord() & Creature::kFlagRenderChannel, 0u);
  Call(self_, vrk::kNativeSetRenderChannelValue, {me, 3, FloatBits(0.5f)});
  for (const auto& c : e->channels) {
    EXPECT_TRUE(c.registered);
    EXPECT_EQ(c.value, 0.5f);
  }
  Call(self_, vrk::kNativeSetRenderChannelCurve, {me, 2, 7});
  Call(self_, vrk::kNativeSetRenderChannelCurve, {me, 2, 8});  // not a curve
  Call(self_, vrk::kNativeSetRenderChannelCurve, {me, 4, 1});  // not a channel
  EXPECT_EQ(e->channels[2].curve, 7);
  EXPECT_EQ(e->channels[0].curve, 0);
  Call(self_, vrk::kNativeStopRenderChannel, {me, 0});
  EXPECT_TRUE(e->channels[0].stopped);
  EXPECT_FALSE(e->channels[1].stopped);

  vrk::Cell* cell = LoadCell("c", {{"banner", 0}});
  vrk::RefPtr<RenderObject> still(new RenderObject(false));
  cell->AddTerrainModel(new vrk::TerrainModel(Symbol("banner"), 0, still.Get()));
  const int32_t banner = Word(Symbol("banner"));
  Call(self_, vrk::kNativeStartRenderChannelByName, {banner, 3, 5});
  ASSERT_NE(list.Find(Terrain(cell, 0)), nullptr);
  EXPECT_EQ(list.Find(Terrain(cell, 0))->channels[2].count, 5);
  EXPECT_EQ(list.Find(still.Get()), nullptr) << "without animation a render object does not join";
  EXPECT_TRUE(cell->GetTerrainModels()[0]->IsChanged());
  EXPECT_TRUE(cell->GetTerrainModels()[1]->IsChanged());
  Call(self_, vrk::kNativeSetRenderChannelValueByName, {banner, 0, FloatBits(2.0f)});
  Call(self_, vrk::kNativeSetRenderChannelCurveByName, {banner, 0, 3});
  Call(self_, vrk::kNativeStopRenderChannelByName, {banner, 3});
  const vrk::AnimatedRenderInstances::Entry* t = list.Find(Terrain(cell, 0));
  EXPECT_EQ(t->channels[0].value, 2.0f);
  EXPECT_EQ(t->channels[0].curve, 3);
  EXPECT_TRUE(t->channels[1].stopped);
  EXPECT_EQ(list.GetCount(), 2);
}

}  // namespace

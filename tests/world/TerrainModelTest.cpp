// The terrain model type: "terrmodl" chunks read into records per cell
// group, found by their record names, and handed to models and named
// instances, with records kept until the end of an immediate load.
#include "world/cells/TerrainModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CellGroupStream.h"
#include "console/core/Address.h"
#include "platform/StreamManager.h"
#include "render/device/RenderObject.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/models/Model.h"

namespace {

using console::test::RunOnEe;
using tools::TerrainModelBody;
using vrk::Model;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::TerrainModelRecord;
using vrk::TerrainModelType;

TerrainModelBody Indexed(const char* key, int16_t index) {
  TerrainModelBody body;
  body.key = key;
  body.index = index;
  body.image = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  body.textures = {"rock", ""};
  return body;
}

TerrainModelBody Named(const char* key, const char* instance, bool withImage) {
  TerrainModelBody body = Indexed(key, -1);
  body.instanceName = instance;
  if (!withImage) body.image.clear();
  body.instanceData = {1, 2, 3, 4, 5};
  return body;
}

class TerrainModelTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      const std::vector<uint8_t> bytes = tools::SampleTextureImage(16);
      rock_ = vrk::CreatePixmap(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, 16, Symbol("rock"),
                                vrk::PixmapManager::Get());
      type_ = vrk::CreateTerrainModelType();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::DestroyTerrainModelType();
      rock_ = nullptr;
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }

  TerrainModelRecord* Read(const TerrainModelBody& body) {
    worldtest::Stream stream(tools::WriteTerrainModelStream(body));
    return static_cast<TerrainModelRecord*>(type_->Read(stream.input, Symbol()));
  }
  TerrainModelRecord* Find(const char* name) { return static_cast<TerrainModelRecord*>(type_->Find(Symbol(name))); }

  RefPtr<vrk::RefObject> rock_;
  TerrainModelType* type_ = nullptr;
};

TEST_F(TerrainModelTest, TheTypeIsTheWorldsSourceWhileItExists) {
  RunOnEe([this] {
    EXPECT_EQ(vrk::ModelRenderSource::GetWorld(), type_);
    EXPECT_EQ(vrk::GetTerrainModelType(), type_);
    EXPECT_EQ(GetStreamManager()->FindType("terrmodl"), static_cast<ResourceType*>(type_));
    vrk::DestroyTerrainModelType();
    EXPECT_EQ(vrk::ModelRenderSource::GetWorld(), nullptr);
    EXPECT_EQ(GetStreamManager()->FindType("terrmodl"), nullptr);
    type_ = vrk::CreateTerrainModelType();
  });
}

TEST_F(TerrainModelTest, IndexedChunksFillTheirSlotsAndARepeatGivesTheFirstRecord) {
  RunOnEe([this] {
    TerrainModelRecord* first = Read(Indexed("dock", 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetRenderModel(), nullptr);
    ASSERT_EQ(first->GetTextures().GetCount(), 2);
    EXPECT_EQ(first->GetTextures()[0].Get(), rock_.Get());
    EXPECT_EQ(first->GetTextures()[1].Get(), nullptr);
    // The render model draws with the pixmap's texture.
    const auto* rock = static_cast<const vrk::Pixmap*>(rock_.Get());
    EXPECT_EQ(first->GetRenderModel()->GetTextureHandle(0), console::ToAddr(rock->GetTexture()->GetHandle()));
    vrk::TerrainModelEntry* entry = type_->FindEntry(Symbol("dock"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->indexed.GetCount(), 3);

    ASSERT_NE(Read(Indexed("dock", 7)), nullptr);
    ASSERT_EQ(entry->indexed.GetCount(), 8);
    for (int i : {0, 1, 3, 4, 5, 6}) EXPECT_FALSE(entry->indexed[i]) << i;
    EXPECT_EQ(entry->count, 2);

    TerrainModelBody again = Indexed("dock", 2);
    again.textures = {"other"};
    EXPECT_EQ(Read(again), first);
    EXPECT_EQ(first->GetTextures().GetCount(), 2);
    EXPECT_EQ(entry->count, 2);
  });
}

TEST_F(TerrainModelTest, RecordNamesFindTheirRecords) {
  RunOnEe([this] {
    TerrainModelRecord* door = Read(Named("dock", "door01", true));
    TerrainModelRecord* crate = Read(Indexed("dock", 7));
    Read(Indexed("dock", 9));
    EXPECT_STREQ(TerrainModelType::NamedName(Symbol("dock"), Symbol("door01"), 0, 0).CStr(), "dock#door01:0:0");
    EXPECT_STREQ(TerrainModelType::IndexedName(Symbol("crate"), Symbol("dock"), 7).CStr(), "crate*dock*007");
    const struct {
      const char* name;
      TerrainModelRecord* found;
    } cases[] = {
        {"dock#door01:0:0", door}, {"crate*dock*007", crate}, {"other*dock*7", crate},
        {"crate*dock*012", nullptr},  // beyond the array
        {"crate*dock*008", nullptr},  // an empty slot
        {"dock#door02:0:0", nullptr}, {"yard#door01:0:0", nullptr}, {"dock#door01:0", nullptr},
        {"dock#door01:0:0:0", nullptr}, {"dock#door01:x:0", nullptr}, {"a#b#c:0:0", nullptr},
        {"crate*dock", nullptr}, {"crate*dock*seven", nullptr}, {"crate*yard*007", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.name), c.found) << c.name;
  });
}

TEST_F(TerrainModelTest, AnAttachedRecordLeavesAndTheLastTakesItsEntryAlong) {
  RunOnEe([this] {
    Read(Indexed("dock", 0));
    Read(Indexed("dock", 1));
    RefPtr<Model> crate(new Model(Symbol("crate")));
    EXPECT_FALSE(type_->AttachIndexedModel(*crate, Symbol("dock"), 5));
    EXPECT_FALSE(type_->AttachIndexedModel(*crate, Symbol("yard"), 0));
    ASSERT_TRUE(type_->AttachIndexedModel(*crate, Symbol("dock"), 1));
    EXPECT_NE(crate->GetRenderModel(), nullptr);
    ASSERT_EQ(crate->GetTextureCount(), 2);
    EXPECT_EQ(crate->GetTexture(0), rock_.Get());
    EXPECT_EQ(Find("crate*dock*001"), nullptr);
    EXPECT_EQ(type_->FindEntry(Symbol("dock"))->count, 1);

    RefPtr<Model> barrel(new Model(Symbol("barrel")));
    ASSERT_TRUE(type_->AttachIndexedModel(*barrel, Symbol("dock"), 0));
    EXPECT_EQ(type_->FindEntry(Symbol("dock")), nullptr);
    EXPECT_EQ(type_->GetEntryCount(), 0);
  });
}

TEST_F(TerrainModelTest, DuringAnImmediateLoadTakenRecordsStayUntilTheEnd) {
  RunOnEe([this] {
    EXPECT_TRUE(type_->BeginImmediateLoad());
    TerrainModelRecord* record = Read(Indexed("dock", 3));
    Read(Named("yard", "gate", true));
    RefPtr<Model> crate(new Model(Symbol("crate")));
    ASSERT_TRUE(type_->AttachIndexedModel(*crate, Symbol("dock"), 3));
    EXPECT_EQ(Find("crate*dock*003"), record);
    EXPECT_EQ(record->GetRenderModel(), nullptr);
    EXPECT_FALSE(type_->AttachIndexedModel(*crate, Symbol("dock"), 3));
    RefPtr<Model> gate(new Model(Symbol("gate")));
    RefPtr<vrk::RenderObject> first(type_->AttachNamedModel(*gate, Symbol("yard"), Symbol("gate"), 0, 0));
    RefPtr<vrk::RenderObject> second(type_->AttachNamedModel(*gate, Symbol("yard"), Symbol("gate"), 0, 0));
    EXPECT_TRUE(first && second);
    EXPECT_EQ(type_->FindEntry(Symbol("yard"))->count, 0);  // counted once
    EXPECT_EQ(type_->GetEntryCount(), 2);
    type_->EndImmediateLoad();
    EXPECT_EQ(type_->GetEntryCount(), 0);
    EXPECT_FALSE(type_->IsImmediateLoad());
  });
}

TEST_F(TerrainModelTest, NamedRecordsGiveInstanceObjectsAndKeepAModelsOwnRenderModel) {
  RunOnEe([this] {
    TerrainModelRecord* door = Read(Named("dock", "door01", false));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetRenderModel(), nullptr);
    EXPECT_EQ(door->GetTextures().GetCount(), 2);
    EXPECT_EQ(door->GetInstanceData().GetSize(), 5u);
    Read(Named("dock", "door02", true));

    RefPtr<Model> model(new Model(Symbol("door")));
    RefPtr<vrk::RenderObject> object(type_->AttachNamedModel(*model, Symbol("dock"), Symbol("door01"), 0, 0));
    EXPECT_TRUE(object);
    EXPECT_EQ(model->GetRenderModel(), nullptr);  // the record had none to give
    EXPECT_EQ(type_->AttachNamedModel(*model, Symbol("dock"), Symbol("door01"), 0, 0), nullptr);  // gone

    RefPtr<vrk::RenderObject> other(type_->AttachNamedModel(*model, Symbol("dock"), Symbol("door02"), 0, 0));
    EXPECT_TRUE(other);
    const vrk::RenderModel* own = model->GetRenderModel();
    ASSERT_NE(own, nullptr);
    Read(Named("dock", "door03", true));
    RefPtr<vrk::RenderObject> third(type_->AttachNamedModel(*model, Symbol("dock"), Symbol("door03"), 0, 0));
    EXPECT_EQ(model->GetRenderModel(), own);
    EXPECT_EQ(type_->GetEntryCount(), 0);
  });
}

TEST_F(TerrainModelTest, LengthsPastTheChunkAreRefusedAndEnterNothing) {
  RunOnEe([this] {
    TerrainModelBody lying = Indexed("dock", 1);
    lying.imageLengthOverride = 0x7FFFFFF0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(lying), nullptr);
    std::vector<uint8_t> cut = tools::WriteTerrainModelStream(Named("dock", "door", true));
    cut.resize(cut.size() - 3);  // the instance data runs past the end
    worldtest::Stream stream(cut);
    EXPECT_EQ(type_->Read(stream.input, Symbol()), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("image length of 2147483632 runs past its chunk"), std::string::npos) << err;
    EXPECT_NE(err.find("instance data length"), std::string::npos) << err;
    EXPECT_EQ(type_->GetEntryCount(), 0);
  });
}

}  // namespace

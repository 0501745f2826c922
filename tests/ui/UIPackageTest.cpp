// UI packages written by the tools and read back: locators, models placed
// at them, named records, the resource type's map, and damaged packages
// refused with a report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixtures.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/ResourceRead.h"
#include "tools/UIPackageWriter.h"
#include "ui/UINames.h"
#include "ui/UIPackage.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"

namespace {

using console::test::RunOnEe;

vrk::Symbol Name(const char* text) { return vrk::Symbol(text); }

UIPackage* ReadPackage(const tools::UIPackageDesc& desc, const char* name = "ui/sample") {
  std::vector<std::string> locals;
  const std::vector<uint8_t> body = tools::UIPackageBody(desc, locals);
  return testsupport::ReadWithLocals(body, locals, [&](vrk::MemoryInputStream& in) { return UIPackage::Read(in, Name(name)); });
}

tools::UIPackageDesc Sample() {
  tools::UIPackageDesc desc;
  desc.locators.push_back({"title", -1, {0.0f, 0.0f, 1.5f}, {-120.0f, 180.0f, 2.0f}});
  desc.locators.push_back({"panel", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}});
  tools::UIAnimationSetDesc set;
  set.animations.push_back(uitest::Anim("enter", 0.5f));
  desc.namedRecords.push_back({"panelanims", tools::AddUIAnimationSet(desc.records, set)});
  return desc;
}

TEST(UIPackage, LocatorsAndRecordsAreFoundByName) {
  RunOnEe([] {
    vrk::RefPtr<UIPackage> package(ReadPackage(Sample()));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetEntryCount(), 2);
    vrk::Vector3 position, angles;
    ASSERT_TRUE(UIPackage::FindLocatorPoint(package.Get(), Name("title"), &position, &angles));
    EXPECT_EQ(position.x, -120.0f);
    EXPECT_EQ(position.y, 180.0f);
    EXPECT_EQ(angles.z, 1.5f);
    EXPECT_TRUE(UIPackage::FindLocatorPoint(package.Get(), Name("panel"), nullptr, nullptr));
    EXPECT_FALSE(UIPackage::FindLocatorPoint(package.Get(), Name("none"), &position, nullptr));

    const vrk::Matrix* transform = nullptr;
    const UIPackage::Found found = UIPackage::FindLocator(package.Get(), Name("panel"), &transform);
    EXPECT_EQ(found.model, nullptr) << "the locator names no model";
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->m[3][1], 100.0f);
    UIPackage::FindLocator(package.Get(), Name("none"), &transform);
    EXPECT_EQ(transform, nullptr);

    const UIRecord record = package->FindRecord(Name("panelanims"));
    ASSERT_TRUE(record.IsValid());
    vrk::RefPtr<UIAnimationSet> set(UIAnimationSet::Read(record, "panelanims"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_FALSE(package->FindRecord(Name("none")).IsValid());
  });
}

TEST(UIPackage, ANameReadFromAPackageIsTheNameTablesSymbol) {
  RunOnEe([] {
    ui_names::Init();
    tools::UIPackageDesc desc;
    desc.locators.push_back({"uimenu", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
    vrk::RefPtr<UIPackage> package(ReadPackage(desc));
    ASSERT_TRUE(package);
    const UIPackage::Entry* entry = package->FindEntry(ui_names::uimenu());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name.GetIndex(), ui_names::uimenu().GetIndex());
  });
}

TEST(UIPackage, ModelsArePlacedAtTheirLocatorsAndOwnedByTheCaller) {
  RunOnEe([] {
    CreateStreamManager();
    vrk::ModelManager::Create();
    vrk::RefPtr<vrk::Model> model(new vrk::Model(Name("ui/panel")));
    vrk::ModelManager::Get()->AddModel(model.Get());
    tools::UIPackageDesc desc = Sample();
    desc.models = {"ui/panel"};
    desc.locators[1].model = 0;
    {
      vrk::RefPtr<UIPackage> package(ReadPackage(desc));
      ASSERT_TRUE(package);
      const UIPackage::Found found = UIPackage::FindModel(package.Get(), Name("panel"));
      ASSERT_NE(found.model, nullptr);
      EXPECT_EQ(found.owned, 1);
      EXPECT_EQ(found.model->GetModel()->parts[0].Get(), model.Get());
      EXPECT_EQ(found.model->GetTransform()->m[3][1], 100.0f);
      delete found.model;
      EXPECT_EQ(UIPackage::FindModel(package.Get(), Name("title")).model, nullptr);
    }
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  });
}

TEST(UIPackage, DamagedPackagesAreRefusedWithAReport) {
  struct Case {
    const char* what;
    void (*damage)(tools::UIPackageDesc&);
  };
  const Case cases[] = {
      {"a version of its own", [](tools::UIPackageDesc& d) { d.version = 3; }},
      {"a model that is not loaded", [](tools::UIPackageDesc& d) { d.models = {"ui/missing"}; }},
      {"a locator naming a model past the table", [](tools::UIPackageDesc& d) { d.locators[0].model = 2; }},
      {"a record outside its block", [](tools::UIPackageDesc& d) { d.namedRecords[0].second = 4096; }},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      tools::UIPackageDesc desc = Sample();
      c.damage(desc);
      testing::internal::CaptureStderr();
      vrk::RefPtr<UIPackage> package(ReadPackage(desc, "ui/damaged"));
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(package) << c.what;
      EXPECT_NE(report.find("UIPackage ui/damaged"), std::string::npos) << c.what << ": " << report;
    }
    // Counts larger than the data, before anything is reserved.
    std::vector<std::string> locals;
    std::vector<uint8_t> body = tools::UIPackageBody(Sample(), locals);
    body[4] = 0xFF;
    body[5] = 0xFF;
    body[6] = 0xFF;
    body[7] = 0x7F;
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    testing::internal::CaptureStderr();
    vrk::RefPtr<UIPackage> package(UIPackage::Read(input, Name("ui/huge")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("model count"), std::string::npos);
    EXPECT_FALSE(package);
  });
}

TEST(UIPackage, TheResourceTypeKeepsOnePackageOfEachName) {
  RunOnEe([] {
    CreateStreamManager();
    UIPackageType::Create();
    {
      std::vector<std::string> locals;
      const std::vector<uint8_t> body = tools::UIPackageBody(Sample(), locals);
      vrk::SymbolTable symbols;
      for (const std::string& local : locals) symbols.Add(vrk::Symbol(local.c_str()));
      auto read = [&] {
        vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
        input.SetSymbolTable(&symbols);
        vrk::RefPtr<vrk::RefObject> got(UIPackageType::Get()->Read(input, Name("ui/sample")));
        input.SetSymbolTable(nullptr);
        return got;
      };
      vrk::RefPtr<vrk::RefObject> first = read();
      ASSERT_TRUE(first);
      EXPECT_EQ(read().Get(), first.Get()) << "the loaded package";
      EXPECT_EQ(UIPackageType::Get()->Find(Name("ui/sample")), first.Get());
      UIPackageList list{UIPackage::kCategory};
      EXPECT_EQ(LoadUIPackage("ui/sample", &list), first.Get());
      EXPECT_EQ(list.GetCount(), 1);
      EXPECT_EQ(LoadUIPackage(nullptr, &list), nullptr);
      EXPECT_EQ(LoadUIPackage("", &list), nullptr);
      EXPECT_EQ(list.GetCount(), 1);
    }
    EXPECT_EQ(UIPackageType::Get()->Find(Name("ui/sample")), nullptr) << "a package leaves the map when it dies";
    UIPackageType::Destroy();
    DestroyStreamManager();
  });
}

}  // namespace

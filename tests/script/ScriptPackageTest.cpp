// Script packages: bodies written by the package writer read back (imports,
// class placeholders, stamp), the package table, class lookup through
// imports (two imports away, nearer before deeper, self-imports, empty
// imports), the version
// message, a second package of a loaded name, and damaged bodies refused
// with a report and nothing created.
#include "script/ScriptPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "platform/LoadRequest.h"
#include "platform/StreamManager.h"
#include "script/ScriptClass.h"
#include "scriptsupport/ScriptFixture.h"
#include "ScriptTestSupport.h"
#include "tools/ResourceWriter.h"
#include "tools/ScriptPackageWriter.h"

namespace {

using namespace script_fixture;

using vrk::ScriptPackage;
using vrk::ScriptPackageType;

// Reads a package body; the reference keeps the package alive.
RefPtr<ScriptPackage> Load(const tools::ScriptPackageDesc& desc, std::string* report = nullptr) {
  const tools::ChunkFileResource chunk = tools::WriteScriptPackage(desc);
  Body body(chunk.body, chunk.locals);
  testing::internal::CaptureStderr();
  RefPtr<ScriptPackage> package(ScriptPackageType::ReadPackage(body.input, Symbol(desc.name.c_str())));
  const std::string out = testing::internal::GetCapturedStderr();
  if (report) *report = out;
  return package;
}

TEST(ScriptPackageTest, RoundTripKeepsImportsClassesAndStamp) {
  RefPtr<ScriptPackage> base = Load({"pk_base", 1, {}, {"pk_unit"}});
  ASSERT_TRUE(base);
  RefPtr<ScriptPackage> game = Load({"pk_game", 0xDEADBEEF, {"pk_base", "pk_missing"}, {"pk_zeta", "pk_alpha", "pk_mid"}});
  ASSERT_TRUE(game);
  EXPECT_EQ(game->GetName(), Symbol("pk_game"));
  EXPECT_EQ(game->GetStamp(), 0xDEADBEEFu);
  ASSERT_EQ(game->Imports().GetCount(), 2);
  EXPECT_EQ(game->Imports()[0].Get(), base.Get());
  EXPECT_EQ(game->Imports()[1].Get(), nullptr);  // not loaded: an empty entry
  EXPECT_EQ(base->GetRefCount(), 2);             // ours and the import

  // The map is sorted by name index and holds placeholders.
  ASSERT_EQ(game->Classes().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(game->Classes()[i].cls, nullptr);
    if (i > 0) {
      EXPECT_LT(game->Classes()[i - 1].name.GetIndex(), game->Classes()[i].name.GetIndex());
    }
  }
  vrk::ScriptClass* found = reinterpret_cast<vrk::ScriptClass*>(1);
  EXPECT_TRUE(game->FindOwnClass(Symbol("pk_alpha"), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(game->FindOwnClass(Symbol("pk_unit"), nullptr));

  EXPECT_EQ(ScriptPackage::FindPackage(Symbol("pk_game")), game.Get());
  EXPECT_EQ(ScriptPackage::FindPackage(Symbol("pk_missing")), nullptr);
  // The table does not keep a package alive; its imports are released.
  game.Reset();
  EXPECT_EQ(ScriptPackage::FindPackage(Symbol("pk_game")), nullptr);
  EXPECT_EQ(base->GetRefCount(), 1);
}

TEST(ScriptPackageTest, ClassLookupSearchesImportsBreadthFirst) {
  RefPtr<ScriptPackage> far = Load({"lk_far", 0, {}, {"lk_deep"}});
  RefPtr<ScriptPackage> near = Load({"lk_near", 0, {"lk_far", "lk_near"}, {"lk_shared"}});
  RefPtr<ScriptPackage> top = Load({"lk_top", 0, {"lk_near", "lk_top"}, {}});
  ASSERT_TRUE(far && near && top);
  // Self-imports stay empty entries: no package holds itself.
  EXPECT_EQ(near->Imports()[1].Get(), nullptr);
  EXPECT_EQ(top->Imports()[1].Get(), nullptr);

  RefPtr<vrk::ScriptClass> deep(new vrk::ScriptClass(Symbol("lk_deep")));
  RefPtr<vrk::ScriptClass> shared(new vrk::ScriptClass(Symbol("lk_shared")));
  ASSERT_TRUE(far->SetClass(Symbol("lk_deep"), deep.Get()));
  EXPECT_EQ(top->FindClass(Symbol("lk_deep")), deep.Get());  // two imports away
  EXPECT_EQ(top->FindClass(Symbol("lk_nowhere")), nullptr);
  EXPECT_EQ(far->FindClass(Symbol("lk_shared")), nullptr);   // imports go one way

  // A placeholder ends the search with null even when a later package
  // would have the name filled.
  ASSERT_TRUE(far->SetClass(Symbol("lk_shared"), shared.Get()));
  EXPECT_EQ(top->FindClass(Symbol("lk_shared")), nullptr);
  ASSERT_TRUE(near->SetClass(Symbol("lk_shared"), shared.Get()));
  EXPECT_EQ(top->FindClass(Symbol("lk_shared")), shared.Get());
}

TEST(ScriptPackageTest, NearerImportWinsOverADeeperOne) {
  // top imports [left, right]; left imports deep. right (one step away) is
  // searched before deep (two steps away), whatever the import order.
  RefPtr<ScriptPackage> deep = Load({"bf_deep", 0, {}, {"bf_cls"}});
  RefPtr<ScriptPackage> left = Load({"bf_left", 0, {"bf_deep"}, {}});
  RefPtr<ScriptPackage> right = Load({"bf_right", 0, {"bf_deep"}, {"bf_cls"}});
  RefPtr<ScriptPackage> top = Load({"bf_top", 0, {"bf_left", "bf_right", "bf_left"}, {}});
  ASSERT_TRUE(deep && left && right && top);
  RefPtr<vrk::ScriptClass> inDeep(new vrk::ScriptClass(Symbol("bf_cls")));
  RefPtr<vrk::ScriptClass> inRight(new vrk::ScriptClass(Symbol("bf_cls")));
  deep->SetClass(Symbol("bf_cls"), inDeep.Get());
  right->SetClass(Symbol("bf_cls"), inRight.Get());
  EXPECT_EQ(top->FindClass(Symbol("bf_cls")), inRight.Get());
  EXPECT_EQ(left->FindClass(Symbol("bf_cls")), inDeep.Get());
}

TEST(ScriptPackageTest, WrongVersionReportsAndCreatesNothing) {
  const int before = ScriptPackage::GetPackageCount();
  for (uint16_t version : {uint16_t{7}, uint16_t{9}, uint16_t{0}}) {
    std::string report;
    tools::ScriptPackageDesc desc{"ver_pkg", 0, {}, {"ver_cls"}};
    desc.version = version;
    EXPECT_FALSE(Load(desc, &report));
    EXPECT_EQ(report, "Invalid version for script package 'ver_pkg'.  Big file is out of date.\n");
  }
  EXPECT_EQ(ScriptPackage::GetPackageCount(), before);
  EXPECT_EQ(ScriptPackage::FindPackage(Symbol("ver_pkg")), nullptr);
}

TEST(ScriptPackageTest, SecondBodyOfALoadedNameReturnsTheLoadedPackage) {
  RefPtr<ScriptPackage> first = Load({"dup_pkg", 5, {}, {"dup_a"}});
  ASSERT_TRUE(first);
  std::string report;
  RefPtr<ScriptPackage> second = Load({"dup_pkg", 6, {}, {"dup_b", "dup_c"}}, &report);
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(report, "");
  EXPECT_EQ(first->GetStamp(), 5u);
  EXPECT_EQ(first->Classes().GetCount(), 1);
}

TEST(ScriptPackageTest, DamagedBodiesAreRefusedWithAReport) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    std::vector<std::string> locals;
  };
  auto write = [](auto fill) {
    tools::ResourceWriter w;
    w.WriteU16(8);
    fill(w);
    return w.Take();
  };
  const Case cases[] = {
      {"empty body", {}, {}},
      {"stamp cut short", write([](tools::ResourceWriter& w) { w.WriteU16(1); }), {}},
      {"import count cut short", write([](tools::ResourceWriter& w) { w.WriteU32(0); }), {}},
      {"import count past the end",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(0xFFFF); w.WriteU16(0); }), {"x"}},
      {"import outside the locals",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(1); w.WriteU16(7); w.WriteU16(0); }), {"x"}},
      {"class count missing",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(1); w.WriteU16(0); }), {"dmg_imp"}},
      {"class count past the end",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(0); w.WriteU16(3); w.WriteU16(0); }), {"x"}},
      {"class outside the locals",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(0); w.WriteU16(1); w.WriteU16(0xFFFF); }), {}},
      // An import count of 65536 written over the count and the first
      // import: 0 imports, then the first import read as 1 class.
      {"import count of 65536",
       write([](tools::ResourceWriter& w) {
         w.WriteU32(0);
         w.WriteU32(65536);
         w.WriteU16(0);
         w.WriteU16(1);
         w.WriteU16(0);
       }),
       {"x"}},
      {"bytes after the class list",
       write([](tools::ResourceWriter& w) { w.WriteU32(0); w.WriteU16(0); w.WriteU16(1); w.WriteU16(0); w.WriteU16(0); }),
       {"x"}},
  };
  const int before = ScriptPackage::GetPackageCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body body(c.body, c.locals);
    testing::internal::CaptureStderr();
    vrk::ScriptPackage* package = ScriptPackageType::ReadPackage(body.input, Symbol("dmg_pkg"));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(package, nullptr);
    EXPECT_NE(report.find("dmg_pkg"), std::string::npos) << report;
    EXPECT_EQ(ScriptPackage::FindPackage(Symbol("dmg_pkg")), nullptr);
  }
  EXPECT_EQ(ScriptPackage::GetPackageCount(), before);
}

TEST(ScriptPackageTest, TypeReadsThroughItsLoadRequest) {
  const bool ownManager = GetStreamManager() == nullptr;
  if (ownManager) CreateStreamManager();
  {
    ScriptPackageType type;
    EXPECT_TRUE(type.IsRegistered());
    const tools::ChunkFileResource chunk = tools::WriteScriptPackage({"rt_pkg", 3, {}, {"rt_cls"}});
    Body body(chunk.body, chunk.locals);
    std::unique_ptr<LoadRequest> request(type.BeginLoad(body.input, Symbol("rt_pkg")));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->GetStatus(), LoadRequest::kFinished);
    RefPtr<vrk::RefObject> resource(request->GetResult());
    ASSERT_TRUE(resource);
    EXPECT_EQ(type.Find(Symbol("rt_pkg")), resource.Get());
    EXPECT_TRUE(static_cast<ScriptPackage*>(resource.Get())->FindOwnClass(Symbol("rt_cls"), nullptr));
  }
  if (ownManager) DestroyStreamManager();
}

}  // namespace

// Persistent-data images: images written by the writer read back, damaged
// images refused with a report, and applying values to live objects (stamp
// checks, skipped entries, ancestors' variables by depth, only the head
// object of a class written, entries that do not fit skipped).
#include "script/ScriptPersist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"
#include "tools/ScriptPersistWriter.h"

namespace {

using script_test::AddVariable;
using script_test::Basic;
using script_test::MakeClass;
using tools::ScriptPersistAddress;
using vrk::RefPtr;
using vrk::ScriptClass;
using vrk::ScriptKind;
using vrk::ScriptObject;
using vrk::ScriptPackage;
using vrk::ScriptPersistImage;
using vrk::ScriptPersistView;
using vrk::Symbol;

// Reads image bytes; the report printed on the way goes to *report.
RefPtr<ScriptPersistImage> ReadImage(const std::vector<uint8_t>& bytes, bool* ok, std::string* report = nullptr) {
  RefPtr<ScriptPersistImage> image(new ScriptPersistImage);
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  testing::internal::CaptureStderr();
  *ok = image->Read(input);
  const std::string out = testing::internal::GetCapturedStderr();
  if (report) *report = out;
  return image;
}

// A value block copied into EE memory, as the streaming code would hold it.
class ValueBlock {
 public:
  explicit ValueBlock(const std::vector<uint8_t>& bytes) {
    vrk::Alloc::EnsureInit();
    data_ = vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(bytes.size() + 4), 0);
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~ValueBlock() { vrk::Alloc::s_defAllocator->Free(data_); }
  const void* Get() const { return data_; }

 private:
  void* data_;
};

// A package with a stamp and classes at given indexes, and the live objects
// made in it (listed with their classes by hand, removed again at the end).
// The fixture holds the classes until their objects are gone: a class does
// not hold its parent.
class ScriptPersistApplyTest : public testing::Test {
 protected:
  void SetUp() override { package_ = new ScriptPackage(Symbol("persist_pkg")); }
  void TearDown() override {
    for (ScriptObject* object : objects_) {
      object->GetClass()->RemoveObject(object);
      delete object;
    }
    objects_.clear();
    classes_.clear();
    package_.Reset();
  }

  RefPtr<ScriptClass> AddClass(const char* name, uint16_t index, uint16_t size, ScriptClass* parent = nullptr) {
    RefPtr<ScriptClass> cls = MakeClass(name, size, parent);
    cls->SetIndex(index);
    EXPECT_TRUE(package_->SetClass(Symbol(name), cls.Get()));
    classes_.push_back(cls);
    return cls;
  }
  ScriptObject* NewObject(ScriptClass* cls) {
    auto* object = new ScriptObject(cls);
    cls->AddObject(object);
    objects_.push_back(object);
    return object;
  }
  static int32_t Int(const ScriptObject* object, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, object->GetInstanceData() + offset, 4);
    return v;
  }

  // Reads image, gives it values and applies it to the package.
  bool Apply(const tools::ScriptPersistImageDesc& desc, const tools::ScriptPersistValues& values,
             std::string* report = nullptr) {
    bool ok = false;
    RefPtr<ScriptPersistImage> image = ReadImage(tools::WriteScriptPersistImage(desc), &ok);
    EXPECT_TRUE(ok);
    const std::vector<uint8_t> bytes = tools::WriteScriptPersistValues(values);
    EXPECT_EQ(static_cast<size_t>(image->GetValueSize()), bytes.size());
    ValueBlock block(bytes);
    ScriptPersistView view(image.Get());
    view.SetValues(block.Get());
    testing::internal::CaptureStderr();
    const bool applied = view.Apply(package_.Get());
    const std::string out = testing::internal::GetCapturedStderr();
    if (report) *report = out;
    return applied;
  }

  RefPtr<ScriptPackage> package_;
  std::vector<RefPtr<ScriptClass>> classes_;
  std::vector<ScriptObject*> objects_;
};

TEST(ScriptPersistImageTest, ReadsWhatTheWriterWrote) {
  tools::ScriptPersistImageDesc desc;
  desc.stamp = -7;
  desc.classCount = 300;
  desc.areas[0] = {ScriptPersistAddress(3, 0, 1), ScriptPersistAddress(299, 31, 1023)};
  desc.areas[1] = {0x12345678};
  desc.areas[3] = {ScriptPersistAddress(0, 2, 5), 0xFFFFFFFF, 7};
  bool ok = false;
  RefPtr<ScriptPersistImage> image = ReadImage(tools::WriteScriptPersistImage(desc), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(image->GetStamp(), -7);
  EXPECT_EQ(image->GetClassCount(), 300);
  const uint16_t counts[] = {2, 1, 0, 3};
  for (int area = 0; area < 4; ++area) EXPECT_EQ(image->GetCount(area), counts[area]) << area;
  EXPECT_EQ(image->GetValueSize(), 4 * 2 + 4 * 1 + 0 + 3);
  const uint32_t expected[] = {ScriptPersistAddress(3, 0, 1), ScriptPersistAddress(299, 31, 1023), 0x12345678,
                               ScriptPersistAddress(0, 2, 5), 0xFFFFFFFF, 7};
  ASSERT_EQ(image->GetAddresses().GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image->GetAddresses()[i], expected[i]) << i;

  // The address word's fields.
  const uint32_t word = ScriptPersistAddress(299, 31, 1023);
  EXPECT_EQ(ScriptPersistImage::GetClassIndex(word), 299);
  EXPECT_EQ(ScriptPersistImage::GetDepth(word), 31u);
  EXPECT_EQ(ScriptPersistImage::GetVariableIndex(word), 1023u);
  EXPECT_EQ(word & 0x10000u, 0u);
}

TEST(ScriptPersistImageTest, DamagedImagesAreRefusedWithAReport) {
  tools::ScriptPersistImageDesc desc;
  desc.stamp = 99;
  desc.classCount = 4;
  desc.areas[0] = {1, 2};
  desc.areas[2] = {3};
  const std::vector<uint8_t> good = tools::WriteScriptPersistImage(desc);
  ASSERT_EQ(good.size(), 16u + 3 * 4);

  // Every cut of the image, header or words.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    bool ok = true;
    std::string report;
    RefPtr<ScriptPersistImage> image =
        ReadImage(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), &ok, &report);
    EXPECT_FALSE(ok);
    EXPECT_NE(report.find("Script persistent data"), std::string::npos) << report;
    EXPECT_EQ(image->GetValueSize(), 0);
    EXPECT_EQ(image->GetAddresses().GetCount(), 0);
  }

  // Counts far beyond the bytes: refused before anything is reserved.
  std::vector<uint8_t> huge = good;
  for (size_t at = 6; at < 14; ++at) huge[at] = 0xFF;
  bool ok = true;
  std::string report;
  RefPtr<ScriptPersistImage> image = ReadImage(huge, &ok, &report);
  EXPECT_FALSE(ok);
  EXPECT_NE(report.find("262140 address words"), std::string::npos) << report;
  EXPECT_EQ(image->GetAddresses().GetCount(), 0);

  // A failed read leaves an image that applies nothing.
  RefPtr<ScriptPackage> package(new ScriptPackage(Symbol("persist_dmg_pkg")));
  package->SetStamp(99);
  ScriptPersistView view(image.Get());
  view.SetValues(nullptr);
  EXPECT_FALSE(view.Apply(package.Get()));
}

TEST_F(ScriptPersistApplyTest, StampMustMatchAndNeverBeZero) {
  RefPtr<ScriptClass> cls = AddClass("persist_stamp", 0, 8);
  AddVariable(cls.Get(), Basic(ScriptKind::kInt), 4, "persist_v");
  ScriptObject* object = NewObject(cls.Get());

  struct Case {
    uint32_t packageStamp;
    int32_t imageStamp;
    bool applies;
  };
  const Case cases[] = {{0, 0, false}, {5, 6, false}, {5, 0, false}, {0xFFFFFFFF, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packageStamp);
    std::memset(object->GetInstanceData(), 0, 8);
    package_->SetStamp(c.packageStamp);
    tools::ScriptPersistImageDesc desc;
    desc.stamp = c.imageStamp;
    desc.classCount = 1;
    desc.areas[0] = {ScriptPersistAddress(0, 0, 0)};
    EXPECT_EQ(Apply(desc, {{1234}, {}, {}, {}}), c.applies);
    EXPECT_EQ(Int(object, 4), c.applies ? 1234 : 0);
  }
}

TEST_F(ScriptPersistApplyTest, EachAreaWritesItsValuesAndMissingClassesAreSkipped) {
  package_->SetStamp(42);
  RefPtr<ScriptClass> a = AddClass("persist_a", 0, 16);
  AddVariable(a.Get(), Basic(ScriptKind::kInt), 4, "persist_a0");
  AddVariable(a.Get(), Basic(ScriptKind::kInt), 8, "persist_a1");
  AddVariable(a.Get(), Basic(ScriptKind::kChar), 12, "persist_a2");
  AddVariable(a.Get(), Basic(ScriptKind::kChar), 13, "persist_a3");
  RefPtr<ScriptClass> idle = AddClass("persist_idle", 1, 8);  // no live object
  AddVariable(idle.Get(), Basic(ScriptKind::kInt), 4, "persist_i0");
  RefPtr<ScriptClass> late = AddClass("persist_late", 9, 8);  // index beyond the image's table
  AddVariable(late.Get(), Basic(ScriptKind::kInt), 4, "persist_l0");
  ASSERT_TRUE(package_->SetClass(Symbol("persist_unloaded"), nullptr));
  ScriptObject* object = NewObject(a.Get());
  NewObject(late.Get());

  tools::ScriptPersistImageDesc desc;
  desc.stamp = 42;
  desc.classCount = 4;
  desc.areas[0] = {ScriptPersistAddress(1, 0, 0), ScriptPersistAddress(0, 0, 0), ScriptPersistAddress(2, 0, 0)};
  desc.areas[1] = {ScriptPersistAddress(3, 0, 0), ScriptPersistAddress(0, 0, 1), ScriptPersistAddress(9, 0, 0)};
  desc.areas[2] = {ScriptPersistAddress(0, 0, 2)};
  desc.areas[3] = {ScriptPersistAddress(1, 0, 0), ScriptPersistAddress(0, 0, 3)};
  std::string report;
  EXPECT_TRUE(Apply(desc, {{111, 222, 333}, {444, 555, 666}, {0x77}, {0x88, 0x99}}, &report));
  // Missing classes and classes without objects are skipped quietly.
  EXPECT_EQ(report, "");
  EXPECT_EQ(Int(object, 4), 222);
  EXPECT_EQ(Int(object, 8), 555);
  EXPECT_EQ(object->GetInstanceData()[12], 0x77);
  EXPECT_EQ(object->GetInstanceData()[13], 0x99);
  EXPECT_EQ(Int(objects_[1], 4), 0);
}

TEST_F(ScriptPersistApplyTest, DepthSelectsAnAncestorsVariableInTheDerivedObject) {
  package_->SetStamp(7);
  RefPtr<ScriptClass> grand = AddClass("persist_grand", 2, 12);
  AddVariable(grand.Get(), Basic(ScriptKind::kInt), 4, "persist_g0");
  AddVariable(grand.Get(), Basic(ScriptKind::kInt), 8, "persist_g1");
  AddVariable(grand.Get(), Basic(ScriptKind::kInt), 40, "persist_g2");  // beyond every object's data
  RefPtr<ScriptClass> parent = AddClass("persist_parent", 1, 16, grand.Get());
  AddVariable(parent.Get(), Basic(ScriptKind::kInt), 12, "persist_p0");
  RefPtr<ScriptClass> derived = AddClass("persist_derived", 0, 24, parent.Get());
  AddVariable(derived.Get(), Basic(ScriptKind::kInt), 16, "persist_d0");
  AddVariable(derived.Get(), Basic(ScriptKind::kInt), 20, "persist_d1");
  ScriptObject* object = NewObject(derived.Get());
  ScriptObject* grandObject = NewObject(grand.Get());

  tools::ScriptPersistImageDesc desc;
  desc.stamp = 7;
  desc.classCount = 3;
  desc.areas[0] = {
      ScriptPersistAddress(0, 2, 1),  // the grandparent's second variable, offset 8
      ScriptPersistAddress(0, 1, 0),  // the parent's variable, offset 12
      ScriptPersistAddress(0, 0, 1),  // its own second variable, offset 20
      ScriptPersistAddress(0, 3, 0),  // past the top of the chain
      ScriptPersistAddress(0, 1, 1),  // the parent has one variable
      ScriptPersistAddress(0, 2, 2),  // offset 40 lies outside the 24 bytes
      ScriptPersistAddress(2, 0, 1),  // the grandparent's own object
  };
  desc.areas[2] = {ScriptPersistAddress(0, 2, 0)};  // a byte at offset 4
  std::string report;
  EXPECT_TRUE(Apply(desc, {{0x1111, 0x2222, 0x3333, 1, 2, 3, 0x4444}, {}, {0x5A}, {}}, &report));
  EXPECT_EQ(Int(object, 8), 0x1111);
  EXPECT_EQ(Int(object, 12), 0x2222);
  EXPECT_EQ(Int(object, 20), 0x3333);
  EXPECT_EQ(Int(object, 4), 0x5A);
  EXPECT_EQ(Int(object, 16), 0);
  EXPECT_EQ(Int(grandObject, 8), 0x4444);
  EXPECT_EQ(Int(grandObject, 4), 0);
  // The three entries that match no variable were skipped with one report.
  EXPECT_NE(report.find("3 saved values of package 'persist_pkg'"), std::string::npos) << report;
}

TEST_F(ScriptPersistApplyTest, OnlyTheHeadObjectReceivesValues) {
  package_->SetStamp(3);
  RefPtr<ScriptClass> cls = AddClass("persist_many", 0, 8);
  AddVariable(cls.Get(), Basic(ScriptKind::kInt), 4, "persist_m0");
  ScriptObject* first = NewObject(cls.Get());
  ScriptObject* second = NewObject(cls.Get());
  ScriptObject* newest = NewObject(cls.Get());
  ASSERT_EQ(cls->GetFirstObject(), newest);

  tools::ScriptPersistImageDesc desc;
  desc.stamp = 3;
  desc.classCount = 1;
  desc.areas[1] = {ScriptPersistAddress(0, 0, 0)};
  EXPECT_TRUE(Apply(desc, {{}, {-5u}, {}, {}}));
  EXPECT_EQ(Int(newest, 4), -5);
  EXPECT_EQ(Int(second, 4), 0);
  EXPECT_EQ(Int(first, 4), 0);
}

TEST_F(ScriptPersistApplyTest, ApplyWithoutValuesWritesNothing) {
  package_->SetStamp(3);
  RefPtr<ScriptClass> cls = AddClass("persist_novalues", 0, 8);
  AddVariable(cls.Get(), Basic(ScriptKind::kInt), 4, "persist_n0");
  ScriptObject* object = NewObject(cls.Get());
  tools::ScriptPersistImageDesc desc;
  desc.stamp = 3;
  desc.classCount = 1;
  desc.areas[0] = {ScriptPersistAddress(0, 0, 0)};
  bool ok = false;
  RefPtr<ScriptPersistImage> image = ReadImage(tools::WriteScriptPersistImage(desc), &ok);
  ASSERT_TRUE(ok);
  ScriptPersistView view(image.Get());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(view.Apply(package_.Get()));
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("no values given"), std::string::npos) << report;
  EXPECT_EQ(Int(object, 4), 0);
}

TEST_F(ScriptPersistApplyTest, RandomAddressWordsStayInsideTheObjects) {
  // A variable of the parent reaches past the child's shorter data: 32-bit
  // values for it are skipped, single bytes fit. Nothing lands at offsets
  // no variable names, and every word is written whole.
  package_->SetStamp(11);
  RefPtr<ScriptClass> base = AddClass("persist_rbase", 1, 16);
  AddVariable(base.Get(), Basic(ScriptKind::kInt), 4, "persist_r0");
  AddVariable(base.Get(), Basic(ScriptKind::kChar), 11, "persist_r1");
  RefPtr<ScriptClass> leaf = AddClass("persist_rleaf", 0, 12, base.Get());
  AddVariable(leaf.Get(), Basic(ScriptKind::kInt), 8, "persist_r2");
  ScriptObject* object = NewObject(leaf.Get());
  NewObject(base.Get());

  std::mt19937 random(1234);
  tools::ScriptPersistImageDesc desc;
  desc.stamp = 11;
  desc.classCount = 3;
  tools::ScriptPersistValues values;
  for (int area = 0; area < 4; ++area) {
    for (int i = 0; i < 500; ++i) {
      // Classes 0-3, depths 0-3, variables 0-3, bit 16 at random.
      const uint32_t word = static_cast<uint32_t>(random());
      desc.areas[area].push_back(ScriptPersistAddress(word % 4, (word >> 8) % 4, (word >> 12) % 4) |
                                 (word & 0x10000u));
    }
  }
  values.wordsA.assign(500, 0xA1A1A1A1);
  values.wordsB.assign(500, 0xB2B2B2B2);
  values.bytesC.assign(500, 0xC3);
  values.bytesD.assign(500, 0xD4);
  std::string report;
  EXPECT_TRUE(Apply(desc, values, &report));
  EXPECT_NE(report.find("match no variable"), std::string::npos) << report;
  const uint8_t* data = object->GetInstanceData();
  for (int at = 0; at < 4; ++at) EXPECT_EQ(data[at], 0) << at;
  EXPECT_NE(data[4], 0);  // the parent's variable, through depth 1
  // Bytes 9 and 10 belong only to the word at offset 8: written whole or not.
  EXPECT_EQ(data[9], data[10]);
  EXPECT_TRUE(data[9] == 0 || data[9] == 0xA1 || data[9] == 0xB2) << int{data[9]};
}

}  // namespace

// Collideables and collision instances: the instance list, the handle at
// the end, the category rules of model parts and of instances, and what
// static and moving instances hold.
#include "collision/Collideable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::CollisionInstance;
using vrk::MovingCollisionInstance;
using vrk::Vector3;

vrk::Collideable* NewObject() { return new vrk::Collideable; }

vrk::Matrix At(float x) {
  vrk::Matrix m;
  vrk::Matrix::SetTranslation(m, Vector3(x, 0, 0));
  return m;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

TEST(CollideableTest, OneInstanceIsTheWordItselfAndMoreAreAnArrayInOrder) {
  RunOnEe([] {
    vrk::Collideable* object = NewObject();
    EXPECT_EQ(object->GetFirstInstance(), nullptr);
    std::vector<CollisionInstance*> parts;
    for (int i = 0; i < 3; ++i) parts.push_back(new CollisionInstance(object, nullptr, At(i), 1, 0, vrk::Symbol()));

    ASSERT_TRUE(object->SetInstances(parts.data(), 1));
    int32_t count = 0;
    const auto* list = object->GetInstances(count);
    EXPECT_EQ(count, 1);
    const auto* at = reinterpret_cast<const uint8_t*>(list);
    const auto* self = reinterpret_cast<const uint8_t*>(object);
    EXPECT_TRUE(at >= self && at < self + sizeof(*object)) << "the pointer word of the object itself";
    EXPECT_EQ(list[0].get(), parts[0]);

    ASSERT_TRUE(object->SetInstances(parts.data(), 3));
    list = object->GetInstances(count);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].get(), parts[i]) << i;
    EXPECT_EQ(object->GetFirstInstance(), parts[0]);

    object->ClearInstances();
    object->GetInstances(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(object->GetFirstInstance(), nullptr);

    // The count is a byte: a longer list is refused and leaves none.
    std::vector<CollisionInstance*> many(256, parts[0]);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(object->SetInstances(many.data(), 256));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("at most 255"), std::string::npos);
    EXPECT_EQ(object->GetFirstInstance(), nullptr);

    // The end of an object deletes its instances, frees its list and lets
    // its handle die.
    ASSERT_TRUE(object->SetInstances(parts.data(), 2));
    const vrk::Handle handle = vrk::HandleData::Acquire(object, object->HandleField());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(vrk::HandleData::Resolve(handle), object);
    vrk::DeleteCollideable(object);
    EXPECT_EQ(vrk::HandleData::Resolve(handle), nullptr);
    vrk::HandleData::Release(handle);
    delete parts[2];
  });
}

TEST(CollideableTest, AShapeIsAStillObjectInWorldCoordinates) {
  RunOnEe([] {
    vrk::Collideable* object = NewObject();
    vrk::Matrix m = At(5);
    object->GetPartMatrix(nullptr, m);
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[0][0], 1.0f);
    Vector3 linear, angular;
    EXPECT_FALSE(object->GetPartMotion(nullptr, linear, angular, m, 0.1f));
    vrk::CollisionSummary impact;
    EXPECT_FALSE(object->OnImpact(impact, linear));
    EXPECT_EQ(object->GetKind(), 0);
    vrk::DeleteCollideable(object);
  });
}

// The category a model part gets from its properties; the mask is 64.
TEST(CollideableTest, PartPropertiesSetTheCategory) {
  struct Case {
    const char* properties;  // keyword text; null for none
    uint32_t category;
  };
  const Case cases[] = {
      {nullptr, 0x004C00EC},
      {"{ }", 0x004C00EC},
      {"{ int8 \"VehicleBarrier\" 0; }", 0x004C00EC},  // false is no attribute
      {"{ int8 \"VehicleBarrier\" 1; int8 \"CameraBarrier\" 1; }", 0x00030000},
      {"{ int8 \"VehicleBarrier\" 1; int8 \"RailLaserSolid\" 1; int8 \"HUDTagged\" 1; }", 0x00150000},
      {"{ int8 \"ParticleBarrier\" 1; }", 0x004C400C},
      {"{ int8 \"SignalObject\" 1; }", 0x004C020C},
      {"{ int8 \"PlayerBarrier\" 1; }", 0x004C0404},
      {"{ int8 \"NoVehicleCollide\" 1; }", 0x004C040C},
      {"{ int8 \"WeaponTransparent\" 1; }", 0x004400C4},
      {"{ int8 \"RainTransparent\" 1; int8 \"TransparentToLight\" 1; int8 \"TransparentToLineOfSight\" 1; }",
       0x000C00E0},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      vrk::CollisionPartProperties* properties = nullptr;
      if (c.properties != nullptr) {
        vrk::KeywordSet set;
        ASSERT_TRUE(set.ParseText(c.properties));
        properties = vrk::CollisionMaterialFactory::GetDefault().CreatePartProperties(set);
      }
      uint32_t category = 0, mask = 0;
      vrk::GetPartCategoryAndMask(properties, category, mask);
      EXPECT_EQ(Hex(category), Hex(c.category)) << (c.properties ? c.properties : "no properties");
      EXPECT_EQ(mask, 64u);
      delete properties;
    }
  });
}

// Bits 28 to 30 are never taken as asked: a static instance derives them
// from bits 6, 7 and 3, a moving one has none.
TEST(CollideableTest, InstancesDeriveTheirStaticBits) {
  struct Case {
    uint32_t asked;
    uint32_t stored;
  };
  const Case cases[] = {
      {0x000000C9, 0x700000C9},
      {0x00000041, 0x10000041},
      {0x000000CA, 0x000000CA},
      {0x70000002, 0x00000002},
      {0xF0000001, 0x80000001},
  };
  RunOnEe([&] {
    vrk::Collideable* owner = NewObject();
    for (const Case& c : cases) {
      CollisionInstance instance(owner, nullptr, At(0), c.asked, 0x1234, vrk::Symbol());
      EXPECT_EQ(Hex(instance.GetCategory()), Hex(c.stored)) << Hex(c.asked);
      EXPECT_EQ(instance.GetMask(), 0x1234u);
      EXPECT_EQ(Hex(vrk::DeriveCategory(c.asked)), Hex(c.stored));
    }
    vrk::DeleteCollideable(owner);
  });
}

TEST(CollideableTest, StaticAndMovingInstancesStartAtRest) {
  RunOnEe([] {
    vrk::Collideable* a = NewObject();
    vrk::Collideable* b = NewObject();
    const vrk::CollisionModel* part = nullptr;
    auto* still = new CollisionInstance(a, part, At(3), 0x41, 0, vrk::Symbol("wall"));
    EXPECT_EQ(still->GetState(), CollisionInstance::kActive);
    EXPECT_EQ(still->GetFlags(), CollisionInstance::kAtRest);
    EXPECT_EQ(still->GetOwner(), a);
    EXPECT_EQ(still->GetName(), vrk::Symbol("wall"));
    EXPECT_EQ(still->GetBroadphaseEntry(), nullptr);
    EXPECT_EQ(still->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(&still->GetPreviousMatrix(), &still->GetMatrix()) << "its previous matrix is its matrix";
    EXPECT_EQ(still->GetConstraintSlots(), nullptr);
    EXPECT_EQ(still->GetUserWord(), 0u);
    EXPECT_EQ(still->GetFrameContactWord(), 0u);
    const Vector3 weights = still->GetAxisWeights();
    EXPECT_EQ(weights.y, 1.0f);
    EXPECT_EQ(weights.z, 0.0f);

    auto* moving = new MovingCollisionInstance(b, part, At(7), 2, 0x40, vrk::Symbol("crate"), 99);
    EXPECT_EQ(moving->GetFlags(), CollisionInstance::kAtRest | CollisionInstance::kReportsImpacts);
    EXPECT_EQ(moving->GetUserWord(), 99u);
    EXPECT_EQ(moving->GetPreviousMatrix().m[3][0], 7.0f);
    EXPECT_EQ(moving->GetLinearVelocity().w, 1.0f);
    ASSERT_NE(moving->GetConstraintSlots(), nullptr);
    moving->GetConstraintSlots()[MovingCollisionInstance::kConstraintSlots - 1].a = 2.0f;
    moving->SetVelocities(Vector3(1, 2, 3), Vector3(0, 0, 1));
    moving->ClearFlags(CollisionInstance::kAtRest);
    moving->Rest();
    EXPECT_EQ(moving->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(moving->GetAngularVelocity().z, 0.0f);
    EXPECT_NE(moving->GetFlags() & CollisionInstance::kAtRest, 0);

    // Pairs need different owners and one moving instance.
    auto* sameOwner = new MovingCollisionInstance(b, part, At(8), 2, 0x40, vrk::Symbol(), 0);
    auto* otherStill = new CollisionInstance(b, part, At(9), 1, 0, vrk::Symbol());
    EXPECT_TRUE(CollisionInstance::CanPair(still, moving));
    EXPECT_FALSE(CollisionInstance::CanPair(still, otherStill)) << "two static instances";
    EXPECT_FALSE(CollisionInstance::CanPair(moving, sameOwner)) << "one owner";
    // Words meet when a category shares a bit with the other's mask.
    EXPECT_TRUE(CollisionInstance::WordsMeet(still, moving)) << "0x40 of the wall in the crate's mask";
    EXPECT_FALSE(CollisionInstance::WordsMeet(otherStill, moving));
    const std::vector<CollisionInstance*> all = {still, moving, sameOwner, otherStill};
    for (CollisionInstance* i : all) delete i;
    vrk::DeleteCollideable(a);
    vrk::DeleteCollideable(b);
  });
}

TEST(CollideableTest, MaterialsKeepTheirKeywordSets) {
  RunOnEe([] {
    vrk::KeywordSet set;
    ASSERT_TRUE(set.ParseText("{ symbol \"GameSurface\" \"ice\"; int8 \"Slippery\" 1; }"));
    vrk::CollisionMaterial* material = vrk::CollisionMaterialFactory::GetDefault().CreateMaterial(set);
    ASSERT_NE(material, nullptr);
    vrk::String surface;
    EXPECT_TRUE(material->GetKeywordSet().GetString(vrk::Symbol("GameSurface"), surface));
    EXPECT_STREQ(surface.CStr(), "ice");
    EXPECT_TRUE(material->GetBool(vrk::Symbol("Slippery")));
    EXPECT_FALSE(material->GetBool(vrk::Symbol("Sticky")));
    delete material;
  });
}

}  // namespace

// Building collision models from descriptions and build items: rounding and
// welding, dropped faces, exposed edges, the tree around faces and spheres,
// the bounding sphere, and chains with their primary model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::CollisionContact;
using vrk::CollisionMeshDesc;
using vrk::CollisionModel;
using vrk::Vector3;

// Exposed-edge bits as the builder sets them, edge k at bit 11 + 2k.
constexpr uint16_t kEdge0 = 0x0800, kEdge1 = 0x2000, kEdge2 = 0x8000;
constexpr uint16_t kEdges = kEdge0 | kEdge1 | kEdge2;

void AddTriangle(CollisionMeshDesc& desc, const Vector3& a, const Vector3& b, const Vector3& c) {
  vrk::CollisionTriangle t;
  t.corner[0] = a;
  t.corner[1] = b;
  t.corner[2] = c;
  desc.triangles.Add(t);
}

void AddSphere(CollisionMeshDesc& desc, const Vector3& centre, float radius, uint32_t flags, uint16_t tag = 0) {
  CollisionContact s;
  s.centre = centre;
  s.radius = radius;
  s.flags = flags;
  s.tag = tag;
  desc.spheres.Add(s);
}

std::vector<int> Box(const CollisionModel& m) {
  const vrk::CollisionNode* root = m.GetRoot();
  return {root->min[0], root->min[1], root->min[2], root->max[0], root->max[1], root->max[2]};
}

TEST(CollisionModelBuildTest, AnEmptyDescriptionBuildsAnEmptyModelWithTheDefaultWords) {
  RunOnEe([] {
    CollisionModel* m = vrk::BuildCollisionModel(CollisionMeshDesc());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetFaceCount(), 0);
    EXPECT_EQ(m->GetFaces(), nullptr);
    EXPECT_EQ(m->GetSphereCount(), 0);
    ASSERT_EQ(m->GetNodeCount(), 1);
    EXPECT_TRUE(m->GetRoot()->IsLeaf());
    EXPECT_EQ(m->GetRoot()->faceCount, 0);
    EXPECT_EQ(Box(*m), (std::vector<int>{-1, -1, -1, 1, 1, 1}));
    EXPECT_EQ(m->GetClassUnion(), 0u);
    EXPECT_EQ(m->GetFaceClass(), CollisionModel::kFaceSolid);
    EXPECT_EQ(m->GetCategory(), 0x004C00ECu);
    EXPECT_EQ(m->GetMask(), 64u);
    EXPECT_EQ(m->GetFlags(), 0);
    vrk::DeleteCollisionModel(m);

    // An empty list gives one empty model, which is not primary.
    m = vrk::CreateCollisionModelChain(nullptr, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNext(), nullptr);
    EXPECT_EQ(m->GetNodeCount(), 1);
    EXPECT_FALSE(m->IsPrimary());
    vrk::DeleteCollisionModel(m);
  });
}

// Corners round to whole units and equal ones weld, so two triangles given
// with their own corners share an edge.
TEST(CollisionModelBuildTest, CornersRoundAndWeldAndTheTreeHoldsFacesAndSpheres) {
  RunOnEe([] {
    CollisionMeshDesc desc;
    AddTriangle(desc, Vector3(0.4f, 0, 0), Vector3(10.4f, -0.3f, 0), Vector3(0, 9.6f, 0));
    AddTriangle(desc, Vector3(10, 0, 0), Vector3(10, 10, 0), Vector3(0, 10, 0.2f));
    AddSphere(desc, Vector3(100, 0, 0), 5, 0x1FF, 0x1234);
    desc.boneId = 4;
    desc.secondId = -3;
    CollisionModel* m = vrk::BuildCollisionModel(desc);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetFaceCount(), 2);
    EXPECT_EQ(m->GetFaceBytes(), 40u);
    const vrk::CFace& a = m->GetFaces()[0];
    EXPECT_EQ(a.corner[1][0], 10);
    EXPECT_EQ(a.corner[2][1], 10);
    EXPECT_EQ(a.GetMaterial(), vrk::CFace::kNoMaterial);
    // The shared diagonal is inner on both; the other edges are exposed.
    EXPECT_EQ(a.bits & kEdges, kEdge0 | kEdge2);
    EXPECT_EQ(m->GetFaces()[1].bits & kEdges, kEdge0 | kEdge1);

    ASSERT_EQ(m->GetSphereCount(), 1);
    EXPECT_EQ(m->GetSpheres()[0].flags, 0xFFu) << "the low byte of the flags";
    EXPECT_EQ(m->GetSpheres()[0].tag, 0x34) << "the low byte of the tag";
    EXPECT_EQ(m->GetSpheres()[0].material, CollisionContact::kNoMaterial);
    // Faces span 0..10, the sphere reaches x = 105; the root grows by 0.01
    // and a half unit each way before rounding.
    EXPECT_EQ(Box(*m), (std::vector<int>{-1, -6, -6, 106, 11, 6}));
    EXPECT_EQ(m->GetClassUnion(), 0xFFu | CollisionModel::kFaceSolid);
    EXPECT_EQ(m->GetBoneId(), 4);
    EXPECT_EQ(m->GetSecondId(), -3);
    EXPECT_EQ(m->GetPartReference()[1], -3);
    vrk::DeleteCollisionModel(m);
  });
}

TEST(CollisionModelBuildTest, EdgesAreExposedAtBoundariesAndRidgesOnly) {
  const Vector3 o(0, 0, 0), x(10, 0, 0), y(0, 10, 0), xy(10, 10, 0);
  // A ridge along y at x = 0, z = 10: the two roof faces lean away from
  // each other; reversed, they make a valley.
  const Vector3 top0(0, 0, 10), top1(0, 10, 10), west(-10, 0, 0), east(10, 0, 0);
  struct Case {
    const char* what;
    std::vector<std::vector<Vector3>> triangles;
    std::vector<uint16_t> edges;  // per face
  };
  const Case cases[] = {
      {"a lone triangle", {{o, x, y}}, {kEdges}},
      {"coplanar neighbours", {{o, x, y}, {x, xy, y}}, {kEdge0 | kEdge2, kEdge0 | kEdge1}},
      {"a ridge", {{top0, top1, west}, {top0, east, top1}}, {kEdges, kEdges}},
      {"a valley", {{top0, west, top1}, {top0, top1, east}}, {kEdge0 | kEdge1, kEdge1 | kEdge2}},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      CollisionMeshDesc desc;
      for (const auto& t : c.triangles) AddTriangle(desc, t[0], t[1], t[2]);
      CollisionModel* m = vrk::BuildCollisionModel(desc);
      ASSERT_NE(m, nullptr) << c.what;
      ASSERT_EQ(m->GetFaceCount(), static_cast<int32_t>(c.edges.size())) << c.what;
      for (size_t i = 0; i < c.edges.size(); ++i) {
        EXPECT_EQ(m->GetFaces()[i].bits & kEdges, c.edges[i]) << c.what << ", face " << i;
      }
      vrk::DeleteCollisionModel(m);
    }
  });
}

TEST(CollisionModelBuildTest, DegenerateAndRepeatedFacesAreDropped) {
  const Vector3 a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
  struct Case {
    const char* what;
    std::vector<std::vector<Vector3>> triangles;
    int faces;
    int firstCornerX;  // x of the first corner of the first face left
  };
  const Case cases[] = {
      {"rotated repeats leave the later one", {{a, b, c}, {b, c, a}}, 1, 10},
      {"a reversed repeat is another face", {{a, b, c}, {a, c, b}}, 2, 0},
      {"a triangle that rounds to a point", {{a, Vector3(0.2f, 0, 0), Vector3(0, 0.2f, 0)}, {b, c, a}}, 1, 10},
      {"corners on one line", {{a, b, Vector3(20, 0, 0)}}, 0, 0},
  };
  RunOnEe([&] {
    for (const Case& k : cases) {
      CollisionMeshDesc desc;
      for (const auto& t : k.triangles) AddTriangle(desc, t[0], t[1], t[2]);
      CollisionModel* m = vrk::BuildCollisionModel(desc);
      ASSERT_NE(m, nullptr) << k.what;
      ASSERT_EQ(m->GetFaceCount(), k.faces) << k.what;
      if (k.faces > 0) {
        EXPECT_EQ(m->GetFaces()[0].corner[0][0], k.firstCornerX) << k.what;
      }
      vrk::DeleteCollisionModel(m);
    }
  });
}

TEST(CollisionModelBuildTest, TheBoundingSphereNeedsFourSpheresAndShrinksToHoldThem) {
  RunOnEe([] {
    CollisionMeshDesc desc;
    AddSphere(desc, Vector3(10, 0, 0), 1, 1);
    AddSphere(desc, Vector3(-10, 0, 0), 1, 2);
    AddSphere(desc, Vector3(0, 10, 0), 1, 4);
    CollisionModel* m = vrk::BuildCollisionModel(desc);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetFlags() & CollisionModel::kBoundingSphereValid, 0);
    EXPECT_EQ(m->GetBoundingSphere().radius, 0.0f);
    vrk::DeleteCollisionModel(m);

    // Four spheres in a cross: the box -11..11, -11..11, -1..1.
    AddSphere(desc, Vector3(0, -10, 0), 1, 1);
    m = vrk::BuildCollisionModel(desc);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->GetFlags() & CollisionModel::kBoundingSphereValid, 0);
    const CollisionContact& b = m->GetBoundingSphere();
    EXPECT_EQ(b.centre.x, 0.0f);
    EXPECT_EQ(b.centre.y, 0.0f);
    EXPECT_EQ(b.centre.z, 0.0f);
    EXPECT_EQ(b.flags, 7u);
    EXPECT_EQ(b.material, CollisionContact::kNoMaterial);
    const float halfDiagonal = std::sqrt(22.0f * 22.0f * 2.0f + 4.0f) / 2.0f;
    EXPECT_LT(b.radius, halfDiagonal - 0.5f) << "shrunk";
    for (int i = 0; i < 4; ++i) {
      const CollisionContact& s = m->GetSpheres()[i];
      const float dx = s.centre.x - b.centre.x, dy = s.centre.y - b.centre.y, dz = s.centre.z - b.centre.z;
      EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), b.radius - s.radius) << i;
    }
    vrk::DeleteCollisionModel(m);

    // A half diagonal of 2 or less is kept as it is.
    CollisionMeshDesc small;
    for (int i = 0; i < 4; ++i) AddSphere(small, Vector3(i % 2 == 0 ? 0.0f : 1.0f, i < 2 ? 0.0f : 1.0f, 0), 0.5f, 1);
    m = vrk::BuildCollisionModel(small);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetBoundingSphere().radius, 1.5f) << "the box is 2 by 2 by 1";
    vrk::DeleteCollisionModel(m);
  });
}

TEST(CollisionModelBuildTest, TheFirstSolidModelOfAChainIsPrimary) {
  RunOnEe([] {
    CollisionMeshDesc descs[3];
    AddSphere(descs[0], Vector3(0, 0, 0), 1, 4);  // not solid
    AddTriangle(descs[1], Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    AddSphere(descs[2], Vector3(0, 0, 0), 1, 1);
    for (int i = 0; i < 3; ++i) descs[i].boneId = static_cast<int16_t>(i + 1);
    CollisionModel* chain = vrk::CreateCollisionModelChain(descs, 3);
    ASSERT_NE(chain, nullptr);
    std::vector<int> bones, primary;
    for (const CollisionModel* m = chain; m != nullptr; m = m->GetNext()) {
      bones.push_back(m->GetBoneId());
      primary.push_back(m->IsPrimary() ? 1 : 0);
    }
    EXPECT_EQ(bones, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(primary, (std::vector<int>{0, 1, 0}));
    vrk::DeleteCollisionModel(chain);

    // A solid sphere makes its model primary; no solid part marks none.
    chain = vrk::CreateCollisionModelChain(&descs[2], 1);
    EXPECT_TRUE(chain->IsPrimary());
    vrk::DeleteCollisionModel(chain);
    chain = vrk::CreateCollisionModelChain(&descs[0], 1);
    EXPECT_FALSE(chain->IsPrimary());
    vrk::DeleteCollisionModel(chain);
  });
}

// Build items in runs, one model per part with items; materials of kind 3
// and 4 are kept.
TEST(CollisionModelBuildTest, PartsBuildOneModelPerRunOfItems) {
  RunOnEe([] {
    const Vector3 vertices[] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(10, 10, 0)};
    const uint16_t faceA[3] = {0, 1, 2}, faceB[3] = {1, 3, 2}, faceC[4] = {0, 1, 2, 5};
    vrk::CollisionBuildSphere ball;
    ball.radius = 2.0f;
    ball.material = 6;
    vrk::CollisionBuildItem items[4];
    items[0].data = faceA;
    items[1].data = faceB;
    items[2].kind = vrk::CollisionBuildItem::kSphereWithMaterial;
    items[2].packed = 0x0301;
    items[2].data = &ball;
    items[3].kind = vrk::CollisionBuildItem::kFaceWithMaterial;
    items[3].data = faceC;
    vrk::CollisionBuildPart parts[3];
    parts[0].itemCount = 2;
    parts[0].boneId = 1;
    parts[2].itemCount = 2;
    parts[2].boneId = 2;
    parts[2].secondId = 7;

    CollisionModel* chain = vrk::CreateCollisionModels(4, vertices, 4, items, parts, 3);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->GetNext(), nullptr);
    EXPECT_EQ(chain->GetNext()->GetNext(), nullptr) << "the part without items makes no model";
    EXPECT_EQ(chain->GetFaceCount(), 2);
    EXPECT_EQ(chain->GetBoneId(), 1);
    EXPECT_TRUE(chain->IsPrimary());
    const CollisionModel& second = *chain->GetNext();
    EXPECT_EQ(second.GetBoneId(), 2);
    EXPECT_EQ(second.GetSecondId(), 7);
    ASSERT_EQ(second.GetFaceCount(), 1);
    EXPECT_EQ(second.GetFaces()[0].GetMaterial(), 5);
    ASSERT_EQ(second.GetSphereCount(), 1);
    EXPECT_EQ(second.GetSpheres()[0].material, 6);
    EXPECT_EQ(second.GetSpheres()[0].tag, 3);
    vrk::DeleteCollisionModel(chain);

    // Without parts, all items make one model; the face with a material
    // repeats the first and stays in its place.
    CollisionModel* one = vrk::CreateCollisionModels(4, vertices, 4, items);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetNext(), nullptr);
    ASSERT_EQ(one->GetFaceCount(), 2);
    EXPECT_EQ(one->GetFaces()[1].GetMaterial(), 5);
    vrk::DeleteCollisionModel(one);

    // A face naming a vertex that is not there is left out, with a report.
    const uint16_t beyond[3] = {0, 1, 9};
    items[1].data = beyond;
    testing::internal::CaptureStderr();
    one = vrk::CreateCollisionModels(4, vertices, 2, items);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("vertex"), std::string::npos);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetFaceCount(), 1);
    vrk::DeleteCollisionModel(one);
  });
}

}  // namespace

namespace {

std::vector<vrk::CollisionLineVertex> g_drawn;
std::vector<uint32_t> g_calls;  // lines per call

void Record(const vrk::CollisionLineVertex* vertices, uint32_t lines, uint32_t flags) {
  g_calls.push_back(lines + (flags << 16));
  g_drawn.insert(g_drawn.end(), vertices, vertices + 2 * lines);
}

// Each face is three world-space lines in one call; only modes 0, 2 and 3
// of a solid model draw.
TEST(CollisionModelBuildTest, DrawingGivesEachFaceThreeWorldLines) {
  RunOnEe([] {
    CollisionMeshDesc desc;
    AddTriangle(desc, Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0));
    AddTriangle(desc, Vector3(0, 0, 5), Vector3(10, 0, 5), Vector3(0, 10, 5));
    CollisionModel* m = vrk::BuildCollisionModel(desc);
    ASSERT_NE(m, nullptr);
    vrk::Matrix at;
    vrk::Matrix::SetTranslation(at, Vector3(100, 0, 0));
    const float colour[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    g_drawn.clear();
    g_calls.clear();
    vrk::DrawCollisionModel(m, at, 0, colour);
    EXPECT_TRUE(g_calls.empty()) << "no drawer installed";
    vrk::SetCollisionLineDrawer(&Record);
    for (int32_t mode : {1, 4, -1}) vrk::DrawCollisionModel(m, at, mode, colour);
    EXPECT_TRUE(g_calls.empty());
    vrk::DrawCollisionModel(m, at, 2, colour);
    vrk::SetCollisionLineDrawer(nullptr);
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{3, 3}));
    ASSERT_EQ(g_drawn.size(), 12u);
    const float expected[6][2] = {{100, 0}, {110, 0}, {110, 0}, {100, 10}, {100, 10}, {100, 0}};
    for (int v = 0; v < 6; ++v) {
      EXPECT_EQ(g_drawn[v].position.x, expected[v][0]) << v;
      EXPECT_EQ(g_drawn[v].position.y, expected[v][1]) << v;
    }
    EXPECT_EQ(g_drawn[6].position.z, 5.0f);
    EXPECT_EQ(g_drawn[0].colour, 0xFFFF7F00u) << "alpha clamped to 255, green 127";
    vrk::DeleteCollisionModel(m);
  });
}

}  // namespace

// Stored collision models: the body of a "collmodc" chunk written by the
// tools' writer and read back, the refusal of bad records, and comparing
// chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "collision/NarrowPhase.h"
#include "collision/Overlap.h"
#include "collision/WorldSweep.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"

namespace {

using console::test::RunOnEe;
using tools::CollisionChunkBody;
using tools::CollisionModelRecord;
using tools::CollisionNodeRecord;

tools::CollisionFaceRecord Face(int16_t x, int16_t y, uint16_t material) {
  tools::CollisionFaceRecord f;
  const int16_t corners[3][3] = {{x, y, 0}, {static_cast<int16_t>(x + 10), y, 0}, {x, static_cast<int16_t>(y + 10), 0}};
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) f.corner[k][a] = corners[k][a];
  f.bits = static_cast<uint16_t>(material | 0x0800);  // edge 0 exposed
  return f;
}

CollisionNodeRecord Node(int16_t lo, int16_t hi) {
  CollisionNodeRecord n;
  for (int a = 0; a < 3; ++a) {
    n.min[a] = lo;
    n.max[a] = hi;
  }
  return n;
}

CollisionNodeRecord Leaf(int16_t lo, int16_t hi, int32_t firstFace, uint16_t count) {
  CollisionNodeRecord n = Node(lo, hi);
  n.flags = 1;
  n.firstFace = firstFace;
  n.faceCount = count;
  return n;
}

CollisionNodeRecord Inner(int16_t lo, int16_t hi, uint32_t left, uint32_t right) {
  CollisionNodeRecord n = Node(lo, hi);
  n.left = left;
  n.right = right;
  return n;
}

// Two materials; a model of three faces under an inner root (node 2) with
// two leaves, and one sphere; then a box model.
CollisionChunkBody Sample() {
  CollisionChunkBody body;
  body.properties.Int8("SignalObject", {1});
  body.materials.resize(2);
  body.materials[0].Symbols("GameSurface", {"metal"});
  body.materials[1].Symbols("GameSurface", {"wood"});
  CollisionModelRecord m;
  m.faces = {Face(0, 0, 0), Face(20, 0, 1), Face(20, 20, 0x3FF)};
  m.boundingSphereValid = true;
  m.boundingSphere.radius = 40.0f;
  tools::CollisionSphereRecord s;
  s.x = 5.0f;
  s.y = 5.0f;
  s.z = 5.0f;
  s.radius = 2.0f;
  s.flags = 1;
  s.tag = 7;
  s.material = 1;
  m.spheres = {s};
  m.nodes = {Leaf(0, 10, 0, 1), Leaf(0, 30, 20, 2), Inner(-1, 31, 0, 1)};
  m.root = 2;
  m.boneId = 3;
  m.secondId = -2;
  m.primary = true;
  m.faceClass = 4;
  m.classUnion = 5;
  m.category = 0x41;
  m.mask = 0x40;
  const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 6};
  CollisionModelRecord box = CollisionModelRecord::Box(lo, hi);
  box.boneId = 9;
  body.models = {m, box};
  return body;
}

std::vector<uint8_t> Bytes(const CollisionChunkBody& body, tools::SymbolNames& names) {
  tools::ResourceWriter out;
  tools::WriteCollisionChunkBody(out, body, names);
  return out.Take();
}

// Reads a body: its source, then its models (null when refused).
vrk::CollisionModel* Load(const std::vector<uint8_t>& bytes, const tools::SymbolNames& names,
                          vrk::CollisionMaterialSource& source, bool* sourceRead = nullptr) {
  vrk::SymbolTable table;
  for (const std::string& n : names.Names()) table.Add(vrk::Symbol(n.c_str()));
  vrk::MemoryInputStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  in.SetSymbolTable(&table);
  const bool ok = source.Read(in);
  if (sourceRead != nullptr) *sourceRead = ok;
  vrk::CollisionModel* chain = ok ? vrk::ReadCollisionModels(in, &source) : nullptr;
  in.SetSymbolTable(nullptr);
  return chain;
}

vrk::CollisionModel* Load(const CollisionChunkBody& body) {
  tools::SymbolNames names;
  const std::vector<uint8_t> bytes = Bytes(body, names);
  vrk::CollisionMaterialSource source;
  return Load(bytes, names, source);
}

std::string SurfaceOf(const vrk::CollisionMaterial* material) {
  vrk::String text;
  if (material == nullptr || !material->GetKeywordSet().GetString(vrk::Symbol("GameSurface"), text)) return "";
  return text.CStr();
}

TEST(CollisionModelReadTest, AStoredChainReadsBackFieldByField) {
  RunOnEe([] {
    vrk::CollisionModel* chain = Load(Sample());
    ASSERT_NE(chain, nullptr);
    const vrk::CollisionModel& m = *chain;
    ASSERT_EQ(m.GetFaceCount(), 3);
    EXPECT_EQ(m.GetFaceBytes(), 60u);
    EXPECT_EQ(m.GetFaces()[1].corner[1][0], 30);
    EXPECT_EQ(m.GetFaces()[1].GetMaterial(), 1);
    EXPECT_EQ(m.GetFaces()[2].GetMaterial(), vrk::CFace::kNoMaterial);
    EXPECT_EQ(m.GetFaces()[0].bits & 0xFC00, 0x0800) << "stored edge bits are kept as read";
    EXPECT_EQ(m.GetFlags(), vrk::CollisionModel::kBoundingSphereValid | vrk::CollisionModel::kPrimary);
    EXPECT_EQ(m.GetBoundingSphere().radius, 40.0f);
    ASSERT_EQ(m.GetSphereCount(), 1);
    EXPECT_EQ(m.GetSpheres()[0].centre.y, 5.0f);
    EXPECT_EQ(m.GetSpheres()[0].tag, 7);
    EXPECT_EQ(m.GetSpheres()[0].material, 1);

    // The tree: the root is node 2, its children the two leaves, whose
    // faces are found from their byte offsets.
    ASSERT_EQ(m.GetNodeCount(), 3);
    const vrk::CollisionNode* root = m.GetRoot();
    ASSERT_EQ(root, &m.GetNodes()[2]);
    EXPECT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->faceCount, 0);
    EXPECT_EQ(root->child[0].get(), &m.GetNodes()[0]);
    EXPECT_EQ(root->child[1].get(), &m.GetNodes()[1]);
    EXPECT_EQ(m.GetNodes()[1].firstFace.get(), &m.GetFaces()[1]);
    EXPECT_EQ(m.GetNodes()[1].faceCount, 2);
    vrk::Vector3 lo, hi;
    vrk::GetCollisionModelExtents(lo, hi, &m);
    EXPECT_EQ(lo.x, -1.0f);
    EXPECT_EQ(hi.z, 31.0f);

    EXPECT_EQ(m.GetBoneId(), 3);
    EXPECT_EQ(m.GetSecondId(), -2);
    EXPECT_EQ(m.GetFaceClass(), 4u);
    EXPECT_EQ(m.GetClassUnion(), 5u);
    EXPECT_EQ(m.GetCategory(), 0x41u) << "a stored model keeps its own words";
    EXPECT_EQ(m.GetMask(), 0x40u);

    // Every model gets the shared properties and its own material table.
    ASSERT_EQ(m.GetMaterialCount(), 2);
    EXPECT_EQ(SurfaceOf(m.GetMaterial(0)), "metal");
    EXPECT_EQ(SurfaceOf(m.GetMaterial(1)), "wood");
    EXPECT_EQ(m.GetMaterial(2), nullptr);
    ASSERT_NE(m.GetProperties(), nullptr);
    EXPECT_TRUE(m.GetProperties()->GetBool(vrk::Symbol("SignalObject")));

    const vrk::CollisionModel* box = m.GetNext();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetNext(), nullptr);
    EXPECT_EQ(box->GetBoneId(), 9);
    EXPECT_EQ(box->GetMaterialCount(), 2);
    EXPECT_NE(box->GetMaterial(0), m.GetMaterial(0));
    vrk::Matrix at;
    vrk::Matrix::SetTranslation(at, vrk::Vector3(100, 0, 0));
    box->GetWorldBox(at, lo, hi);
    EXPECT_EQ(lo.x, 98.0f);
    EXPECT_EQ(hi.x, 102.0f);
    EXPECT_EQ(hi.z, 6.0f);
    vrk::DeleteCollisionModel(chain);

    vrk::GetCollisionModelExtents(lo, hi, nullptr);
    EXPECT_EQ(hi.x, 0.0f);
  });
}

TEST(CollisionModelReadTest, ACountOfZeroIsNoChain) {
  RunOnEe([] {
    CollisionChunkBody body = Sample();
    body.models.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(body), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  });
}

TEST(CollisionModelReadTest, AMaterialCountBeyondTheDataIsRefused) {
  RunOnEe([] {
    CollisionChunkBody body = Sample();
    body.materials.clear();
    body.models.clear();
    tools::SymbolNames names;
    std::vector<uint8_t> bytes = Bytes(body, names);
    // The body ends with the material count and the model count.
    const size_t at = bytes.size() - 8;
    for (int i = 0; i < 4; ++i) bytes[at + i] = 0xFF;
    vrk::CollisionMaterialSource source;
    bool sourceRead = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(bytes, names, source, &sourceRead), nullptr);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sourceRead);
    EXPECT_EQ(source.materials.GetCount(), 0);
    EXPECT_NE(report.find("Collision materials: the material count is too large"), std::string::npos) << report;
  });
}

// Each damage refuses the whole chain with one report.
TEST(CollisionModelReadTest, BadRecordsAreRefusedWithOneReport) {
  // A caterpillar tree: inner nodes down the left side, a leaf on each
  // right, `inner` levels of inner nodes.
  auto deep = [](CollisionModelRecord& m, uint32_t inner) {
    m.nodes.clear();
    for (uint32_t i = 0; i < inner; ++i) m.nodes.push_back(Inner(0, 30, i + 1, inner + 1 + i));
    m.nodes.push_back(Leaf(0, 30, -1, 0));
    for (uint32_t i = 0; i < inner; ++i) m.nodes.push_back(Leaf(0, 30, -1, 0));
    m.root = 0;
  };
  struct Case {
    const char* what;
    std::function<void(CollisionModelRecord&)> damage;
  };
  const Case cases[] = {
      {"face bytes that do not match the count", [](CollisionModelRecord& m) { m.faceBytes = 40; }},
      {"a face material beyond the table", [](CollisionModelRecord& m) { m.faces[2].bits = 2; }},
      {"a sphere material beyond the table", [](CollisionModelRecord& m) { m.spheres[0].material = 2; }},
      {"a child index beyond the nodes", [](CollisionModelRecord& m) { m.nodes[2].right = 3; }},
      {"a child that is the root", [](CollisionModelRecord& m) { m.nodes[2].right = 2; }},
      {"a node with two parents", [](CollisionModelRecord& m) { m.nodes[2].left = 1; }},
      {"leaf faces beyond the faces", [](CollisionModelRecord& m) { m.nodes[1].faceCount = 3; }},
      {"a leaf offset inside a face", [](CollisionModelRecord& m) { m.nodes[1].firstFace = 10; }},
      {"a leaf counting faces it has none of",
       [](CollisionModelRecord& m) { m.nodes[0].firstFace = -1; }},
      {"a root index beyond the nodes", [](CollisionModelRecord& m) { m.root = 3; }},
      {"a tree deeper than the traversal stack",
       [&](CollisionModelRecord& m) { deep(m, vrk::CollisionModel::kMaxTreeDepth); }},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      CollisionChunkBody body = Sample();
      c.damage(body.models[0]);
      testing::internal::CaptureStderr();
      EXPECT_EQ(Load(body), nullptr) << c.what;
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("Collision model"), std::string::npos) << c.what << ": " << report;
      EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << c.what << ": " << report;
    }
    // The deepest tree the traversals take is read.
    CollisionChunkBody body = Sample();
    deep(body.models[0], vrk::CollisionModel::kMaxTreeDepth - 1);
    vrk::CollisionModel* chain = Load(body);
    EXPECT_NE(chain, nullptr);
    vrk::DeleteCollisionModel(chain);
  });
}

// What a stored model may hold: a tree as deep as the sweeps' stack of 1000
// nodes, and more than 32767 faces and spheres (both counts are u16). Such
// models are read and walked to their deepest face.
TEST(CollisionModelReadTest, DeepTreesAndLargeCountsAreRead) {
  RunOnEe([] {
    // Inner nodes 0..998 down the second children, each with an empty leaf
    // (1000 + i) as its first child; node 999, 1000 deep, holds the face.
    CollisionChunkBody deep = Sample();
    deep.models.resize(1);
    CollisionModelRecord& d = deep.models[0];
    d.faces = {Face(0, 0, 0x3FF)};
    d.spheres.clear();
    d.nodes.clear();
    for (uint32_t i = 0; i < 999; ++i) d.nodes.push_back(Inner(-1, 31, 1000 + i, i + 1));
    d.nodes.push_back(Leaf(-1, 31, 0, 1));
    for (uint32_t i = 0; i < 999; ++i) d.nodes.push_back(Leaf(-1, 31, -1, 0));
    d.root = 0;
    vrk::CollisionModel* chain = Load(deep);
    ASSERT_NE(chain, nullptr);
    vrk::SweepRecord fall;
    fall.start = vrk::Vector3(2, 2, 5);
    fall.displacement = vrk::Vector3(0, 0, -10);
    fall.query.classFlags = vrk::CollisionQuery::kSolid;
    fall.query.mode = vrk::CollisionQuery::kNearestHit;
    fall.query.classCheck = 1;
    fall.faceClass = 1;
    vrk::Array<vrk::CollisionHit> hits(vrk::kMemCollTemp), contacts(vrk::kMemCollTemp);
    float best = 1.0f;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vrk::SweepModel(fall, chain->GetRoot(), nullptr, 0, hits, contacts, best));
    EXPECT_TRUE(vrk::SphereOverlapsModel(vrk::Vector3(2, 2, 0.5f), chain, 1.0f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no walk was cut short";
    EXPECT_NEAR(best, 0.5f, 1e-6f);
    vrk::DeleteCollisionModel(chain);

    CollisionChunkBody many = Sample();
    many.models.resize(1);
    CollisionModelRecord& m = many.models[0];
    m.faces.assign(33000, Face(0, 0, 0x3FF));
    tools::CollisionSphereRecord ball;
    ball.radius = 1.0f;
    ball.flags = 1;
    m.spheres.assign(32800, ball);
    m.nodes = {Leaf(-1, 31, 0, 33000)};
    m.root = 0;
    chain = Load(many);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetFaceCount(), 33000);
    EXPECT_EQ(chain->GetSphereCount(), 32800);
    EXPECT_EQ(chain->GetRoot()->faceCount, 33000);
    vrk::DeleteCollisionModel(chain);
  });
}

TEST(CollisionModelReadTest, CutDataIsRefusedWhereverItEnds) {
  RunOnEe([] {
    tools::SymbolNames names;
    const std::vector<uint8_t> whole = Bytes(Sample(), names);
    // The same body with only the first model ends where the second starts.
    CollisionChunkBody one = Sample();
    one.models.resize(1);
    tools::SymbolNames scratch;
    const size_t firstEnd = Bytes(one, scratch).size();
    for (size_t cut : {whole.size() - 1, whole.size() - 4, firstEnd, firstEnd - 3, size_t{100}}) {
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      vrk::CollisionMaterialSource source;
      testing::internal::CaptureStderr();
      bool sourceRead = false;
      vrk::CollisionModel* chain = Load(bytes, names, source, &sourceRead);
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_EQ(chain, nullptr) << cut;
      EXPECT_FALSE(report.empty()) << cut;
      if (sourceRead) {
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << cut << ": " << report;
      }
    }
  });
}

TEST(CollisionModelReadTest, ChainsCompareModelByModel) {
  RunOnEe([] {
    vrk::CollisionModel* a = Load(Sample());
    vrk::CollisionModel* b = Load(Sample());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(vrk::CollisionModelsEqual(a, b));
    EXPECT_TRUE(vrk::CollisionTreesEqual(a->GetRoot(), b->GetRoot()));
    EXPECT_FALSE(vrk::CollisionTreesEqual(a->GetRoot(), b->GetNext()->GetRoot())) << "inner node against a leaf";
    EXPECT_FALSE(vrk::CollisionModelsEqual(a, b->GetNext()));
    EXPECT_FALSE(vrk::CollisionModelsEqual(a, nullptr));
    EXPECT_TRUE(vrk::CollisionModelsEqual(nullptr, nullptr));

    struct Change {
      const char* what;
      std::function<void(CollisionChunkBody&)> change;
    };
    const Change changes[] = {
        {"a face corner", [](CollisionChunkBody& c) { c.models[0].faces[2].corner[2][2] = 1; }},
        {"a sphere tag", [](CollisionChunkBody& c) { c.models[0].spheres[0].tag = 8; }},
        {"a node box", [](CollisionChunkBody& c) { c.models[0].nodes[0].max[1] = 11; }},
        {"the mask word", [](CollisionChunkBody& c) { c.models[0].mask = 0x41; }},
        {"the primary flag", [](CollisionChunkBody& c) { c.models[0].primary = false; }},
        {"the chain's length", [](CollisionChunkBody& c) { c.models.push_back(c.models[1]); }},
    };
    for (const Change& k : changes) {
      CollisionChunkBody body = Sample();
      k.change(body);
      vrk::CollisionModel* c = Load(body);
      ASSERT_NE(c, nullptr) << k.what;
      EXPECT_FALSE(vrk::CollisionModelsEqual(a, c)) << k.what;
      vrk::DeleteCollisionModel(c);
    }
    vrk::DeleteCollisionModel(a);
    vrk::DeleteCollisionModel(b);
  });
}

// A moving body's stored model (one solid sphere, no faces) is solid to
// the world's line queries that ask for solid classes, such as the
// player's use ray: a body whose stored class union left the sphere out
// was never a candidate, and the ray passed through it.
TEST(CollisionModelReadTest, AWrittenBodyIsSolidToLineQueries) {
  RunOnEe([] {
    const int16_t lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    CollisionChunkBody body;
    body.models = {CollisionModelRecord::Body(lo, hi, 1.0f)};
    vrk::CollisionModel* model = Load(body);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetClassUnion() & 1u, 1u);

    vrk::InitCollision();
    auto* owner = new vrk::Collideable;
    vrk::Matrix at = vrk::Matrix::kIdentity;
    at.m[3][0] = 5.0f;
    auto* instance = new vrk::CollisionInstance(owner, model, at, 0x100041, 0, "crate");
    vrk::CollisionInstance* list[1] = {instance};
    owner->SetInstances(list, 1);
    vrk::CollisionSystem::Get()->AddInstance(instance);
    for (uint32_t flags : {2u, 6u}) {
      vrk::Vector3 end(10.0f, 0.0f, 0.0f);
      vrk::CollisionSummary hit;
      EXPECT_TRUE(vrk::CollideLineSegmentAndWorld(vrk::Vector3(0, 0, 0), end, nullptr, nullptr, &hit, 0x100440, flags))
          << "class flags " << flags;
      EXPECT_EQ(hit.owner.get(), owner);
      EXPECT_NEAR(end.x, 4.0f, 0.01f);
    }
    vrk::DeleteCollideable(owner);
    vrk::ShutdownCollision();
    vrk::DeleteCollisionModel(model);
  });
}

}  // namespace

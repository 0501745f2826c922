// Drawing creatures through their cell proxies: which cells a proxy is
// linked into, drawing a cell's creatures once per pass, creatures and
// cells that go away while drawn, the lit decision and the light sample
// node, and trails (sampling at 30 Hz, fading, vertices, the chain).
#include "world/creatures/CreatureDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CreatureWorld.h"
#include "foundation/RefObject.h"
#include "render/models/ModelImage.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/creatures/Behavior.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureCellProxy.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/Model.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::Creature;
using vrk::CreatureTrail;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

// What the drawing behaviours saw, and what one of them does on its draw.
struct DrawLog {
  std::vector<Creature*> drawn;
  Creature* deleteOnDraw = nullptr;
  bool answer = true;
};
DrawLog* g_log = nullptr;

class DrawingBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != vrk::kMsgDraw || g_log == nullptr) return false;
    g_log->drawn.push_back(GetOwner());
    if (Creature* victim = g_log->deleteOnDraw) {
      g_log->deleteOnDraw = nullptr;
      delete victim;
    }
    return g_log->answer;
  }
};
vrk::Behavior* MakeDrawing(Creature*) { return new DrawingBehavior; }

class CountingController : public vrk::CreatureController {
 public:
  void OnProcess(Creature*, float) override {}
  void OnDraw(Creature*) override { ++draws; }
  int draws = 0;
};

// A component of another kind, to stand in key 9's place.
class OtherComponent : public vrk::CreatureComponent {};

class CreatureDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::ResetLightingSlots();
    });
    g_log = &log_;
  }
  void TearDown() override {
    RunOnEe([this] {
      worldtest::LeaveCreatureWorld();
      vrk::CellManager::RemoveAllLoadedCells();
      cells_.clear();
      models_.clear();
      sets_.clear();
    });
    g_log = nullptr;
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  Cell* LoadedCell(const char* name, const Vector3& min, const Vector3& max) {
    cells_.emplace_back(new Cell(Symbol(name), min, max));
    vrk::CellManager::AddLoadedCell(cells_.back().Get());
    return cells_.back().Get();
  }
  static Creature* Spawn(const Vector4& at, uint32_t classFlags = 0) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("walker");
    setup.position = at;
    setup.mainBehavior = &MakeDrawing;
    setup.classFlags = classFlags;
    return new Creature(setup);
  }
  static Creature* SpawnDrawing(const Vector4& at) {
    Creature* c = Spawn(at);
    c->EnableMessageHook(Symbol("draw_msg"));
    c->CreateCellProxy();
    return c;
  }
  // A model set of one model with these parts (unlit materials, skinned
  // models when asked).
  vrk::ModelSet* MakeSet(std::initializer_list<const char*> parts, bool unlitMaterial = false, bool skinned = false) {
    tools::RenderModelImage image;
    image.meshes = {tools::CountedMesh(1)};
    if (skinned) {
      image.kind = 2;
      image.bones = {0};
    }
    image.flags = unlitMaterial ? vrk::kModelUnlit : 0u;
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    std::vector<vrk::Model*> models;
    for (const char* name : parts) {
      auto* model = new (vrk::kMemModel) vrk::Model(Symbol(name));
      model->SetRenderModel(
          vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
      models_.emplace_back(model);
      models.push_back(model);
    }
    if (models.size() == 1) {
      EXPECT_TRUE(sets_.back()->AddModel({models[0]}));
    }
    if (models.size() == 2) {
      EXPECT_TRUE(sets_.back()->AddModel({models[0], models[1]}));
    }
    return sets_.back().Get();
  }
  // Gives the creature a one-part model (unlit material when asked).
  void GiveModel(Creature* c, bool unlitMaterial) {
    c->Init(c->GetMatrixOrDefault(), MakeSet({"body"}, unlitMaterial), nullptr, nullptr, nullptr);
  }
  uint32_t frame_ = 3;
  DrawLog log_;
  std::vector<RefPtr<Cell>> cells_;
  std::vector<RefPtr<vrk::Model>> models_;
  std::vector<RefPtr<vrk::ModelSet>> sets_;
};

// ---------------------------------------------------------------------------
// Proxies and cells

TEST_F(CreatureDrawTest, ProxiesLinkIntoTheCellsTheirBoundsTouch) {
  Ee([this] {
    Cell* west = LoadedCell("west", Vector3(0, 0, 0), Vector3(10, 10, 10));
    Cell* east = LoadedCell("east", Vector3(10, 0, 0), Vector3(20, 10, 10));
    struct Case {
      float x;
      bool inWest, inEast;
    };
    // Bounds without a model: radius 1 around the creature.
    for (const Case& k : {Case{5, true, false}, Case{9.5f, true, true}, Case{15, false, true}, Case{40, false, false}}) {
      Creature* c = Spawn(Vector4(k.x, 5, 5, 1));
      EXPECT_EQ(c->GetCell(), nullptr) << "no proxy yet";
      c->CreateCellProxy();
      ASSERT_TRUE(c->HasCellProxy());
      EXPECT_EQ(c->GetCellProxy()->IsLinkedTo(west), k.inWest) << k.x;
      EXPECT_EQ(c->GetCellProxy()->IsLinkedTo(east), k.inEast) << k.x;
      EXPECT_EQ(c->GetCell(), k.inWest ? west : (k.inEast ? east : nullptr)) << k.x;
      Vector3 centre;
      float radius = 0.0f;
      EXPECT_EQ(c->GetBounds(centre, radius), 1) << "the proxy's bounds";
      EXPECT_EQ(radius, 1.0f);
      delete c;
    }
    // Moving relinks at the next proxy update.
    Creature* c = Spawn(Vector4(5, 5, 5, 1));
    c->CreateCellProxy();
    c->SetPosition(Vector4(15, 5, 5, 1));
    EXPECT_EQ(c->GetCell(), west) << "until the proxy is updated";
    c->UpdateCellProxy();
    EXPECT_EQ(c->GetCell(), east);
    delete c;
  });
}

TEST_F(CreatureDrawTest, ACellDrawsEachOfItsCreaturesOncePerPass) {
  Ee([this] {
    Cell* west = LoadedCell("west", Vector3(0, 0, 0), Vector3(10, 10, 10));
    Cell* east = LoadedCell("east", Vector3(10, 0, 0), Vector3(20, 10, 10));
    Creature* a = SpawnDrawing(Vector4(3, 5, 5, 1));
    Creature* b = SpawnDrawing(Vector4(9.5f, 5, 5, 1));  // in both cells
    Creature* c = SpawnDrawing(Vector4(15, 5, 5, 1));
    Creature* hidden = Spawn(Vector4(4, 5, 5, 1));      // no proxy: never drawn
    EXPECT_EQ(vrk::DrawCellCreatures(west, 1), 2);
    EXPECT_EQ(vrk::DrawCellCreatures(east, 1), 1) << "b already drew in this pass";
    EXPECT_EQ(vrk::DrawCellCreatures(east, 2), 2) << "a new pass";
    EXPECT_EQ(log_.drawn, (std::vector<Creature*>{b, a, c, c, b}));
    EXPECT_EQ(vrk::DrawCellCreatures(nullptr, 3), 0);
    EXPECT_EQ(a->GetLastDrawnFrame(), frame_) << "a handled draw stamps the frame";
    EXPECT_EQ(hidden->GetLastDrawnFrame(), Creature::kNeverDrawn);

    // An unanswered draw message, and a creature without a model and draw
    // hook, do not count as drawn.
    log_.answer = false;
    ++frame_;
    EXPECT_EQ(vrk::DrawCellCreatures(west, 4), 0);
    EXPECT_EQ(a->GetLastDrawnFrame(), frame_ - 1);
    a->DisableMessageHook(Symbol("draw_msg"));
    EXPECT_FALSE(a->Draw());
    delete hidden;
  });
}

// The cell draw filter keeps the creatures it refuses out of the cells'
// passes; a refused creature can still draw itself (a pass of its own).
Creature* g_refused = nullptr;
bool RefuseOne(const Creature& c) { return &c != g_refused; }

TEST_F(CreatureDrawTest, TheCellDrawFilterKeepsRefusedCreaturesOutOfTheCellsPasses) {
  Ee([this] {
    Cell* west = LoadedCell("west", Vector3(0, 0, 0), Vector3(10, 10, 10));
    Creature* a = SpawnDrawing(Vector4(3, 5, 5, 1));
    Creature* b = SpawnDrawing(Vector4(6, 5, 5, 1));
    g_refused = a;
    vrk::SetCellDrawFilter(&RefuseOne);
    EXPECT_EQ(vrk::DrawCellCreatures(west, 1), 1);
    EXPECT_EQ(log_.drawn, (std::vector<Creature*>{b}));
    EXPECT_TRUE(a->Draw()) << "its own pass still draws it";
    EXPECT_EQ(log_.drawn, (std::vector<Creature*>{b, a}));
    vrk::SetCellDrawFilter(nullptr);
    log_.drawn.clear();
    EXPECT_EQ(vrk::DrawCellCreatures(west, 2), 2) << "without a filter every creature draws";
    g_refused = nullptr;
  });
}

TEST_F(CreatureDrawTest, CreaturesAndCellsThatGoAwayWhileDrawnLeaveNothingBehind) {
  Ee([this] {
    Cell* west = LoadedCell("west", Vector3(0, 0, 0), Vector3(10, 10, 10));
    // Proxies are walked newest first: the killer draws before its victim.
    Creature* victim = SpawnDrawing(Vector4(4, 5, 5, 1));
    Creature* killer = SpawnDrawing(Vector4(5, 5, 5, 1));
    log_.deleteOnDraw = victim;
    EXPECT_EQ(vrk::DrawCellCreatures(west, 1), 1);
    EXPECT_EQ(log_.drawn, (std::vector<Creature*>{killer}));
    EXPECT_EQ(vrk::DrawCellCreatures(west, 2), 1) << "the victim's proxy left with it";

    // A cell dumped under a proxy reads as gone.
    vrk::CellManager::RemoveLoadedCell(west);
    cells_.clear();
    EXPECT_EQ(killer->GetCell(), nullptr);
    killer->UpdateCellProxy();
    EXPECT_EQ(killer->GetCell(), nullptr);
    delete killer;
  });
}

// ---------------------------------------------------------------------------
// Lighting and the default draw

TEST_F(CreatureDrawTest, ACreatureIsLitOnlyWithAModelWhoseMaterialOrClassAsksForIt) {
  Ee([this] {
    struct Case {
      bool model;
      bool unlitMaterial;
      uint32_t classFlags;
      bool requested;
      bool lit;
    };
    const Case cases[] = {
        {false, false, vrk::CreatureSetup::kClassLit, true, false},  // nothing to light
        {true, false, 0, true, true},
        {true, false, 0, false, false},
        {true, true, 0, true, false},                                // the class says no
        {true, true, vrk::CreatureSetup::kClassLit, false, true},   // the class says yes
    };
    for (const Case& k : cases) {
      Creature* c = Spawn(Vector4(0, 0, 0, 1), k.classFlags);
      if (k.model) GiveModel(c, k.unlitMaterial);
      c->UpdateLighting(k.requested);
      const bool lit = (c->GetStateWord() & Creature::kLit) != 0;
      EXPECT_EQ(lit, k.lit) << k.model << k.unlitMaterial << k.classFlags << k.requested;
      EXPECT_EQ(c->GetComponent(vrk::kComponentLighting) != nullptr, k.lit);
      if (lit) {
        EXPECT_NE(c->GetFlags() & vrk::ModelSetInst::kPartOption, 0u);
        EXPECT_EQ(c->SetLightSampleNode(-1), 0);
        EXPECT_EQ(static_cast<vrk::CreatureLighting*>(c->GetComponent(vrk::kComponentLighting))->GetSampleNode(),
                  vrk::CreatureLighting::kNoSampleNode);
        EXPECT_EQ(c->SetLightSampleNode(4), 1);
        // Asked not to be lit: a material without per-creature lighting
        // still leaves it to the class.
        c->UpdateLighting(false);
        EXPECT_EQ(c->GetComponent(vrk::kComponentLighting) != nullptr, k.unlitMaterial);
      } else {
        EXPECT_EQ(c->SetLightSampleNode(2), -1) << "no lighting component";
      }
      delete c;
    }
  });
}

TEST_F(CreatureDrawTest, TheDefaultDrawRendersTheModelThenTheController) {
  Ee([this] {
    Cell* room = LoadedCell("room", Vector3(-10, -10, -10), Vector3(10, 10, 10));
    Creature* bare = Spawn(Vector4(0, 0, 0, 1));
    bare->CreateCellProxy();
    Creature* c = Spawn(Vector4(1, 0, 0, 1));
    GiveModel(c, false);
    c->UpdateLighting(true);
    auto* controller = new CountingController;
    c->SetController(controller);
    c->CreateCellProxy();
    Vector3 centre;
    float radius = 0.0f;
    c->GetBounds(centre, radius);
    EXPECT_NEAR(radius, 1.7320508f, 1e-6f) << "from the model's bounds";

    EXPECT_EQ(vrk::DrawCellCreatures(room, 1), 1) << "the creature without a model draws nothing";
    EXPECT_EQ(c->GetLastDrawnFrame(), frame_);
    EXPECT_EQ(bare->GetLastDrawnFrame(), Creature::kNeverDrawn);
    EXPECT_EQ(controller->draws, 1);
    auto* lighting = static_cast<vrk::CreatureLighting*>(c->GetComponent(vrk::kComponentLighting));
    ASSERT_NE(lighting, nullptr);
    EXPECT_FALSE(lighting->IsForced()) << "its lighting was worked out for the draw";
    delete bare;
    delete c;
  });
}

TEST_F(CreatureDrawTest, TheRenderComponentDrawsFurtherModelSetsWithTheCreature) {
  Ee([this] {
    Creature* c = Spawn(Vector4(2, 0, 0, 1));
    GiveModel(c, false);
    auto* render = new vrk::CreatureRenderComponent;
    render->AddModelSet(nullptr, nullptr, 0);
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    render->AddModelSet(sets_.back().Get(), nullptr, 0);  // no models
    const float lod[] = {0.0f, 100.0f};
    render->AddModelSet(MakeSet({"sword", "sword_far"}, false, true), lod, 2);
    render->AddModelSet(MakeSet({"shield"}), nullptr, 0);
    EXPECT_EQ(render->GetModelSetCount(), 2) << "sets without a first part are ignored";
    render->Build(*c);
    ASSERT_EQ(render->GetInstanceCount(), 2);
    c->SetComponent(vrk::kComponentRender, render);
    EXPECT_NE(c->GetSecondFlags() & Creature::kHasAnimBinding, 0u);
    EXPECT_EQ(vrk::GetModelSetInst(c), nullptr) << "key 8 is not read as a model component";

    // Bounds: the creature's sphere (radius of its model) on every part that
    // keeps bounds of its own (skinned ones).
    Vector3 centre;
    float radius = 0.0f;
    ASSERT_EQ(render->GetInstance(0)->GetRenderInstance(1)->GetSphere(centre, radius), 1);
    EXPECT_NEAR(radius, 1.7320508f * std::sqrt(3.0f), 1e-5f) << "the box around the sphere, then its sphere";

    EXPECT_EQ(render->FindInstanceByPartName(Symbol("shield")), 1);
    EXPECT_EQ(render->FindInstanceByPartName(Symbol("sword_far")), 0);
    EXPECT_EQ(render->FindInstanceByPartName(Symbol("axe")), -1);

    // Drawn after the creature's model, at its level of detail.
    EXPECT_EQ(render->Draw(*c), 2);
    EXPECT_NE(render->GetInstance(0)->GetFlags() & vrk::ModelSetInst::kLodFixed, 0u);
    EXPECT_EQ(render->GetInstance(0)->GetLod(), c->GetLod());
    struct Case {
      int32_t index;
      bool hidden;
      bool first, second;
    };
    for (const Case& k : {Case{0, true, false, true}, Case{7, false, false, true}, Case{-1, true, false, false},
                          Case{1, false, false, true}, Case{-1, false, true, true}}) {
      render->SetInstanceHidden(k.index, k.hidden);
      EXPECT_EQ(render->IsEnabled(0), k.first) << k.index << k.hidden;
      EXPECT_EQ(render->IsEnabled(1), k.second) << k.index << k.hidden;
    }
    render->SetInstanceHidden(0, true);
    EXPECT_EQ(render->Draw(*c), 1);
    delete c;  // the component, its instances and their sets go with it
  });
}

// ---------------------------------------------------------------------------
// Trails

int32_t AddTrail(Creature* c, int32_t maxPoints, float fadeRate = 0.0f, float alpha = 1.0f) {
  return c->AddTrail(-1, Vector4(0, 0, 1, 0), Vector4(1, 0, 0, alpha), -1, Vector4(0, 0, -1, 0),
                     Vector4(0, 0, 1, alpha), false, fadeRate, 0.0f, maxPoints);
}

TEST_F(CreatureDrawTest, TrailsKeepAtMost128PointsAndNeedTwo) {
  Ee([] {
    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    struct Case {
      int32_t asked;
      uint32_t capacity;  // 0: no trail
    };
    for (const Case& k : {Case{500, 128}, Case{-1, 128}, Case{5, 5}, Case{1, 0}, Case{0, 0}}) {
      const int32_t id = AddTrail(c, k.asked);
      if (k.capacity == 0) {
        EXPECT_EQ(id, -1) << k.asked;
        continue;
      }
      ASSERT_NE(c->FindTrail(id), nullptr) << k.asked;
      EXPECT_EQ(c->FindTrail(id)->GetCapacity(), k.capacity) << k.asked;
    }
    delete c;
  });
}

TEST_F(CreatureDrawTest, TrailsSampleAtThirtyHertzAndCatchUpOneSampleAtMost) {
  Ee([] {
    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    CreatureTrail* t = c->FindTrail(AddTrail(c, 8));
    ASSERT_NE(t, nullptr);
    CreatureTrail::Update(t, *c, 0.02f);
    EXPECT_EQ(t->GetVertexCount(), -1) << "not a sample yet";
    CreatureTrail::Update(t, *c, 0.02f);
    EXPECT_EQ(t->GetPointCount(), 0u) << "the first build starts the trail empty";
    EXPECT_EQ(t->GetVertexCount(), 0);
    for (int i = 1; i <= 3; ++i) {
      c->SetPosition(Vector4(static_cast<float>(i), 0, 0, 1));
      CreatureTrail::Update(t, *c, 1.0f / 15.0f);
      EXPECT_EQ(t->GetPointCount(), static_cast<uint32_t>(i)) << "one sample per update";
    }
    EXPECT_EQ(t->GetVertexCount(), 6);
    // Edges A then B of each point, oldest first, offsets above and below.
    const CreatureTrail::Vertex* v = t->GetVertices();
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].z, 1.0f);
    EXPECT_EQ(v[1].z, -1.0f);
    EXPECT_EQ(v[4].x, 3.0f);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u) << "alpha over edge A's red";
    EXPECT_EQ(v[1].colour, 0xFF0000FFu) << "alpha over edge B's blue";
    // The ring keeps capacity - 1 points, dropping the oldest.
    for (int i = 4; i <= 12; ++i) {
      c->SetPosition(Vector4(static_cast<float>(i), 0, 0, 1));
      CreatureTrail::Update(t, *c, 1.0f / 30.0f);
    }
    EXPECT_EQ(t->GetPointCount(), 7u);
    EXPECT_EQ(t->GetPoint(0, 0).x, 6.0f);
    EXPECT_EQ(t->GetPoint(1, 6).x, 12.0f);
    delete c;
  });
}

TEST_F(CreatureDrawTest, AFadedTrailShrinksToNothing) {
  Ee([] {
    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    // Alpha 0.1 lost in 0.2 s: a point outlives five fades, not six.
    CreatureTrail* t = c->FindTrail(AddTrail(c, 16, 0.5f, 0.1f));
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 8; ++i) CreatureTrail::Update(t, *c, 1.0f / 30.0f);
    EXPECT_EQ(t->GetPointCount(), 6u) << "the first update emptied the trail, then 7 samples, the oldest gone";
    EXPECT_NEAR(t->GetAlpha(0, 0), 0.1f - 5 * 0.5f / 30.0f, 1e-6f);
    // The creature stops being processed for the trail's edges: new points
    // start invisible, and every old one fades out.
    CreatureTrail* dim = c->FindTrail(AddTrail(c, 16, 0.5f, 0.004f));
    for (int i = 0; i < 8; ++i) CreatureTrail::Update(dim, *c, 1.0f / 30.0f);
    EXPECT_EQ(dim->GetPointCount(), 1u) << "only the newest slot is left";
    EXPECT_LT(dim->GetVertexCount(), 3) << "too few vertices to draw";
    delete c;
  });
}

TEST_F(CreatureDrawTest, TheTrailChainUnderKeyNine) {
  Ee([this] {
    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    const int32_t a = AddTrail(c, 4), b = AddTrail(c, 4), d = AddTrail(c, 4);
    ASSERT_TRUE(a >= 0 && b >= 0 && d >= 0);
    EXPECT_TRUE(a != b && b != d);
    c->RemoveTrail(a);  // the head
    EXPECT_EQ(c->FindTrail(a), nullptr);
    ASSERT_NE(c->FindTrail(b), nullptr);
    EXPECT_EQ(c->GetComponent(vrk::kComponentTrails), c->FindTrail(b)) << "the next trail is the component";
    EXPECT_EQ(c->FindTrail(b)->GetNext(), c->FindTrail(d));
    c->RemoveTrail(12345);
    c->RemoveTrail(d);
    EXPECT_EQ(c->FindTrail(b)->GetNext(), nullptr);
    c->RemoveTrail(b);
    EXPECT_EQ(c->GetComponent(vrk::kComponentTrails), nullptr) << "the last trail takes the component with it";

    // Trails are not chained onto another kind of component.
    c->SetComponent(vrk::kComponentTrails, new OtherComponent);
    EXPECT_EQ(AddTrail(c, 4), -1);
    c->RemoveComponent(vrk::kComponentTrails);

    // Processing samples the chain; unbirth deletes it.
    const int32_t e = AddTrail(c, 4);
    float step = 0.1f;
    for (int i = 0; i < 3; ++i) {
      ++frame_;
      c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeTargeted, &step));
    }
    EXPECT_EQ(c->FindTrail(e)->GetPointCount(), 2u) << "the first of three samples emptied the trail";
    c->Unbirth();
    EXPECT_EQ(c->FindTrail(e), nullptr);
    delete c;
  });
}

}  // namespace

// The world view's extra-pass objects: model texture views (their list, the
// slots of their instances and their aim) and render requests (executed
// after the cells of a view that stands in a cell, answered through the
// callback or released, and cleared after every view).
#include "world/environment/RenderRequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/StreamManager.h"
#include "render/device/CameraView.h"
#include "render/device/DrawCallbackHandle.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/decals/Shadow.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"
#include "world/models/Model.h"
#include "world/models/ModelTextureView.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEnvironment.h"
#include "world/environment/WorldView.h"

namespace {

using console::test::RunOnEe;
using vrk::Matrix;
using vrk::ModelTextureView;
using vrk::RenderInstance;
using vrk::RenderRequest;
using vrk::RenderRequestSet;
using vrk::Vector3;

// ---- Model texture views ----

// A render model whose bounding sphere has the centre and radius.
vrk::RenderModel* SphereModel(const Vector3& centre, float radius) {
  tools::RenderModelImage image = tools::AnimatedRigidModel({{1, 0, 1}});
  image.renderAnimCount = 0;
  const float c[3] = {centre.x, centre.y, centre.z};
  for (int i = 0; i < 3; ++i) {
    image.boundsMin[i] = c[i] - 1.0f;
    image.boundsMax[i] = c[i] + 1.0f;
  }
  image.radius = radius;
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class ModelTextureViewTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([&] {
      vrk::ModelTextureViews::Create();
      model_ = SphereModel(Vector3(0, 0, 0), 1.0f);
      ASSERT_NE(model_, nullptr);
      for (RenderInstance*& instance : instances_) instance = new RenderInstance(model_);
    });
  }
  void TearDown() override {
    RunOnEe([&] {
      vrk::ModelTextureViews::Destroy();
      for (RenderInstance* instance : instances_) instance->Release();
      if (model_) model_->Release();
    });
  }
  ModelTextureView::List& List() { return vrk::ModelTextureViews::Get()->list; }
  // The view's slots as instance numbers ('-' for an empty slot).
  std::string Slots(const ModelTextureView& view) {
    std::string s;
    for (int32_t i = 0; i < view.GetCount(); ++i) {
      char c = '-';
      for (int k = 0; k < 4; ++k) {
        if (view.GetObject(i) == instances_[k]) c = static_cast<char>('0' + k);
      }
      s += c;
    }
    return s;
  }

  vrk::RenderModel* model_ = nullptr;
  RenderInstance* instances_[4] = {};
};

TEST_F(ModelTextureViewTest, ViewsTakeTheFirstFreeSlotOfTheListAndStartWithTheirDefaults) {
  RunOnEe([&] {
    ModelTextureView* a = ModelTextureView::Create(List(), instances_[0], 256, 256);
    ModelTextureView* b = ModelTextureView::Create(List(), instances_[1], 128, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetValueA(), 120.0f);
    EXPECT_EQ(a->GetValueB(), 1.0f);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(b->GetWidth(), 128);
    EXPECT_EQ(b->GetHeight(), 64);
    EXPECT_EQ(Slots(*a), "0");
    EXPECT_EQ(a->GetObjectMatrix(0), nullptr);

    ModelTextureView::Destroy(List(), a);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_EQ(List()[0], nullptr);
    vrk::Array<RenderInstance*> objects;
    objects.Add(instances_[2]);
    objects.Add(nullptr);
    objects.Add(instances_[3]);
    ModelTextureView* c = ModelTextureView::CreateForObjects(List(), objects, 256, 256);
    EXPECT_EQ(List()[0], c) << "the free slot is reused";
    EXPECT_EQ(List().GetCount(), 2);
    EXPECT_EQ(Slots(*c), "2-3");
    // Views left in the list go with it.
  });
}

TEST_F(ModelTextureViewTest, AnInstanceOccupiesOnlyTheSlotItWasLastSetTo) {
  struct Case {
    const char* what;
    int instance, position;
    const char* slots;
  };
  // Starting from slots "01".
  const Case cases[] = {
      {"moved to a slot past the end", 0, 2, "-10"},
      {"a new instance at a slot", 2, 1, "02"},
      {"appended", 2, -1, "012"},
      {"appended again when already held", 1, -1, "0-1"},
      {"set where it is", 1, 1, "01"},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      ModelTextureView* view = ModelTextureView::Create(List(), instances_[0], 256, 256);
      view->SetObject(instances_[1], -1);
      Matrix m = Matrix::kIdentity;
      view->SetObjectMatrix(0, &m);
      view->SetObject(instances_[c.instance], c.position);
      EXPECT_EQ(Slots(*view), c.slots) << c.what;
      for (int32_t i = 0; i < view->GetCount(); ++i) {
        if (view->GetObject(i) == nullptr) {
          EXPECT_EQ(view->GetObjectMatrix(i), nullptr) << c.what << " slot " << i;
        }
      }
      ModelTextureView::Destroy(List(), view);
    }
  });
}

TEST_F(ModelTextureViewTest, AimLooksAtTheCentreOfTheInstancesWithASquareAroundThemAll) {
  RunOnEe([&] {
    ModelTextureView* view = ModelTextureView::Create(List(), instances_[0], 256, 256);
    view->SetObject(instances_[1], -1);
    view->SetObject(instances_[2], -1);  // no matrix: not aimed at
    const Matrix left = At(0, -2, 0), right = At(0, 2, 0);
    view->SetObjectMatrix(0, &left);
    view->SetObjectMatrix(1, &right);
    view->Aim(Vector3(0, 0, 10));
    EXPECT_EQ(view->GetEye().z, 10.0f);
    EXPECT_FLOAT_EQ(view->GetDistance(), 10.0f);
    // Centre (0, 0, 0), radius 1 + 2 = 3; u = (0, 0, -1): side = u x (1, 0,
    // 0) * 3.6 = (0, -3.6, 0), up = u x side = (-3.6, 0, 0).
    const Vector3 expected[4] = {{3.6f, 3.6f, 0}, {3.6f, -3.6f, 0}, {-3.6f, 3.6f, 0}, {-3.6f, -3.6f, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(view->GetCorner(i).x, expected[i].x, 1e-5f) << i;
      EXPECT_NEAR(view->GetCorner(i).y, expected[i].y, 1e-5f) << i;
      EXPECT_NEAR(view->GetCorner(i).z, expected[i].z, 1e-5f) << i;
    }
    // With nothing to aim at only the eye moves.
    ModelTextureView* bare = ModelTextureView::Create(List(), instances_[3], 256, 256);
    bare->Aim(Vector3(1, 2, 3));
    EXPECT_EQ(bare->GetEye().y, 2.0f);
    EXPECT_EQ(bare->GetDistance(), 0.0f);
    EXPECT_FALSE(std::isnan(bare->GetCorner(0).x));
  });
}

// Drawing a view opens a shadow projection from its eye through its aim
// square: the aim's distance the near distance, value A the depth beyond
// it, a shadow texture of the view's size. Without an instance that has a
// matrix nothing is opened.
TEST_F(ModelTextureViewTest, DrawingAViewProjectsItsInstancesFromItsEyeThroughItsAim) {
  RunOnEe([&] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord record;
    record.fov = 1.0f;
    device->SetView(record);
    ModelTextureView* view = ModelTextureView::Create(List(), instances_[0], 128, 64);
    const Matrix at = At(0, 0, 0);
    view->SetObjectMatrix(0, &at);
    view->Aim(Vector3(0, 0, 10));
    ASSERT_TRUE(vrk::DrawModelTextureView(*view));
    const vrk::ProjectorRecord* r = vrk::CurrentProjector();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->keyWord, vrk::kProjectedShadowKey);
    EXPECT_FLOAT_EQ(r->nearDistance, 10.0f);
    // The window: lower left, upper left, lower right, upper right, so
    // that the projection looks away from the eye: what lies below the aim
    // square is inside it, what lies above the eye is not.
    const int kCorner[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(r->window[i].x, view->GetCorner(kCorner[i]).x) << i;
      EXPECT_FLOAT_EQ(r->window[i].y, view->GetCorner(kCorner[i]).y) << i;
      EXPECT_FLOAT_EQ(r->window[i].z, view->GetCorner(kCorner[i]).z) << i;
    }
    const Matrix ground = At(0, 0, -5), sky = At(0, 0, 20);
    EXPECT_EQ(vrk::BoxOutsideProjection(*r, ground, Vector3(-1, -1, -1), Vector3(1, 1, 1)), 0);
    EXPECT_EQ(vrk::BoxOutsideProjection(*r, sky, Vector3(-1, -1, -1), Vector3(1, 1, 1)), 1);
    // Far: near + value A (120), so the far corners lie 13 times as far out.
    EXPECT_NEAR(r->farCorners[0].z, 10.0f - 13.0f * 10.0f, 1e-3f);
    EXPECT_NEAR(r->farCorners[0].x, 13.0f * view->GetCorner(0).x, 1e-3f);
    ASSERT_TRUE(r->texture);
    EXPECT_EQ(r->texture->GetWidth(), 128u);
    EXPECT_EQ(r->texture->GetHeight(), 64u);
    vrk::EndProjection();
    EXPECT_EQ(vrk::CurrentProjector(), nullptr);

    view->SetObjectMatrix(0, nullptr);
    EXPECT_FALSE(vrk::DrawModelTextureView(*view)) << "nothing to draw";
    EXPECT_EQ(vrk::CurrentProjector(), nullptr);
    DestroyRenderDevice();
  });
}

// ---- Render requests ----

// A result that counts its releases.
class CountedResult : public RenderDeviceObject {
 public:
  explicit CountedResult(int* releases) : releases_(releases) {}
  void Release() override {
    ++*releases_;
    delete this;
  }

 private:
  int* releases_;
};

// A request that records the draw key it ran with and gives a result.
class KeyRequest : public RenderRequest {
 public:
  explicit KeyRequest(int* releases) : releases_(releases) {}
  RenderDeviceObject* Execute(PS2RenderDevice*, int32_t drawKey) override {
    keys.push_back(drawKey);
    return new CountedResult(releases_);
  }
  std::vector<int32_t> keys;

 private:
  int* releases_;
};

struct Answered {
  RenderRequest* request;
  RenderDeviceObject* result;
  uint32_t value;
};
std::vector<Answered> g_answers;

void RecordAnswer(RenderRequest* request, RenderDeviceObject* result, uint32_t value) {
  g_answers.push_back({request, result, value});
  result->Release();
}

class RenderRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    g_answers.clear();
    RunOnEe([&] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
      vrk::CreateScene();
      vrk::CreateWorldEnvironment();
      RenderRequestSet::Create();
      // One cell, x 0-10, the camera inside it.
      group_ = vrk::RefPtr<vrk::CellGroup>(new vrk::CellGroup(vrk::Symbol("room")));
      group_->AddCell(new vrk::Cell(vrk::Symbol("inside"), Vector3(0, 0, 0), Vector3(10, 10, 10)));
      group_->SetScene(vrk::Scene::Get());
      group_->Finish();
    });
  }
  void TearDown() override {
    RunOnEe([&] {
      group_ = nullptr;
      RenderRequestSet::Destroy();
      vrk::DestroyWorldEnvironment();
      vrk::DestroyScene();
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
  void DrawFrom(const Vector3& eye) {
    vrk::CameraView camera(1.0f, vrk::CameraView::kCellAspect, 1.0f, 500.0f);
    camera.SetLookAt(eye, Vector3(eye.x + 5, eye.y, eye.z), Vector3(0, 0, 1));
    vrk::DrawWorldView(nullptr, &camera, vrk::Scene::Get(), nullptr, nullptr, nullptr);
  }

  vrk::RefPtr<vrk::CellGroup> group_;
};

TEST_F(RenderRequestTest, RequestsRunAfterTheCellsWithNewKeysAndAreAnsweredInOrder) {
  RunOnEe([&] {
    int releases = 0;
    KeyRequest first(&releases), second(&releases);
    RenderRequestSet* set = RenderRequestSet::Get();
    set->SetAnswerCallback(&RecordAnswer);
    ASSERT_TRUE(set->Add(&first, 11));
    ASSERT_TRUE(set->Add(&second, 22));
    DrawFrom(Vector3(5, 5, 5));
    const int32_t cellKey = vrk::CellGroupManager::Get()->FindCell(vrk::Symbol("inside"))->GetLastDrawKey();
    ASSERT_GE(cellKey, 0) << "the camera's cell was drawn";
    ASSERT_EQ(first.keys.size(), 1u);
    ASSERT_EQ(second.keys.size(), 1u);
    EXPECT_GT(first.keys[0], cellKey) << "drawn after the cells";
    EXPECT_GT(second.keys[0], first.keys[0]) << "each request takes its own key";
    ASSERT_EQ(g_answers.size(), 2u);
    EXPECT_EQ(g_answers[0].request, &first);
    EXPECT_EQ(g_answers[0].value, 11u);
    EXPECT_EQ(g_answers[1].request, &second);
    EXPECT_EQ(g_answers[1].value, 22u);
    EXPECT_EQ(releases, 2) << "the callback owns the results";
    EXPECT_EQ(set->GetCount(), 0) << "cleared after the view";

    // A view outside every cell leaves the request for the next view that
    // stands in one.
    ASSERT_TRUE(set->Add(&first, 33));
    DrawFrom(Vector3(-500, 5, 5));
    EXPECT_EQ(first.keys.size(), 1u);
    EXPECT_EQ(set->GetCount(), 1);
    DrawFrom(Vector3(5, 5, 5));
    EXPECT_EQ(first.keys.size(), 2u);
    EXPECT_EQ(g_answers.back().value, 33u);
    EXPECT_EQ(set->GetCount(), 0);
  });
}

TEST_F(RenderRequestTest, WithoutACallbackRequestsAreDroppedAndAnswersReleaseTheirResults) {
  RunOnEe([&] {
    int releases = 0;
    KeyRequest request(&releases);
    RenderRequestSet* set = RenderRequestSet::Get();
    ASSERT_TRUE(set->Add(&request, 7));
    DrawFrom(Vector3(5, 5, 5));
    EXPECT_TRUE(request.keys.empty()) << "nobody to answer: not drawn";
    EXPECT_EQ(set->GetCount(), 0);

    ASSERT_TRUE(set->Add(&request, 7));
    ASSERT_TRUE(set->Add(&request, 8));
    set->Answer(1, new CountedResult(&releases));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(set->GetRequest(1), nullptr);
    EXPECT_EQ(set->GetUserValue(1), 0u);
    EXPECT_EQ(set->GetRequest(0), &request) << "the other slot keeps its request";
    set->Answer(5, new CountedResult(&releases));
    EXPECT_EQ(releases, 2) << "an index outside the set only releases";
    set->SetAnswerCallback(&RecordAnswer);
    set->Answer(0, new CountedResult(&releases));
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].value, 7u);
    EXPECT_EQ(set->GetRequest(0), nullptr);
    set->Clear();
    EXPECT_EQ(set->GetCount(), 0);
  });
}

}  // namespace

namespace {

// A request that notes how often the instance had been drawn when it ran.
class CountingRequest : public RenderRequest {
 public:
  explicit CountingRequest(const vrk::CellModelInstance* instance) : instance_(instance) {}
  RenderDeviceObject* Execute(PS2RenderDevice*, int32_t) override {
    counts.push_back(instance_->GetRenderInstance()->GetDrawCount());
    return nullptr;
  }
  std::vector<uint32_t> counts;

 private:
  const vrk::CellModelInstance* instance_;
};

void IgnoreAnswer(RenderRequest*, RenderDeviceObject*, uint32_t) {}

// Two cells that both hold the camera draw their render groups in the view,
// an instance they share once; each request then draws them again after it
// ran and before the next one, once each.
TEST_F(RenderRequestTest, EachRequestDrawsTheViewsCellGroupsAgainOnce) {
  RunOnEe([&] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    vrk::CameraView camera(1.0f, vrk::CameraView::kCellAspect, 1.0f, 500.0f);
    camera.SetLookAt(Vector3(105, 105, 105), Vector3(110, 105, 105), Vector3(0, 0, 1));
    vrk::ViewRecord record;  // the pass the instances are culled in
    record.camera = camera.GetFrame();
    record.fov = camera.GetFieldOfView();
    record.aspect = camera.GetAspect();
    record.nearClip = 1.0f;
    record.farClip = 500.0f;
    device->GetViewState().Set(record, PS2RenderDevice::kDrawBuffer, false, 0.0f, 0.0f);

    vrk::RefPtr<vrk::Model> model(new (vrk::kMemModel) vrk::Model(vrk::Symbol("post")));
    model->SetFlags(vrk::Model::kRenderable);
    model->SetRenderModel(SphereModel(Vector3(), 1.0f));
    auto place = [&](const char* name, float y) {
      vrk::RefPtr<vrk::CellModelInstance> instance(new (vrk::kMemTerrain) vrk::CellModelInstance(
          vrk::Symbol(name), At(108, y, 105), vrk::Symbol("pair"), false, false, 0, model.Get(), 0));
      instance->AddCellUser();
      return instance;
    };
    vrk::RefPtr<vrk::CellModelInstance> own = place("own", 104), shared = place("shared", 106);
    vrk::RefPtr<vrk::CellGroup> pair(new vrk::CellGroup(vrk::Symbol("pair")));
    vrk::Cell* left = new vrk::Cell(vrk::Symbol("left"), Vector3(100, 100, 100), Vector3(110, 110, 110));
    vrk::Cell* right = new vrk::Cell(vrk::Symbol("right"), Vector3(104, 100, 100), Vector3(110, 110, 110));
    left->AddInstance(own.Get());
    left->AddInstance(shared.Get());
    right->AddInstance(shared.Get());
    for (vrk::Cell* cell : {left, right}) {
      cell->BuildRenderGroup();
      pair->AddCell(cell);
    }
    pair->SetScene(vrk::Scene::Get());
    pair->Finish();

    RenderRequestSet* set = RenderRequestSet::Get();
    set->SetAnswerCallback(&IgnoreAnswer);
    CountingRequest first(shared.Get()), second(shared.Get());
    ASSERT_TRUE(set->Add(&first, 1));
    ASSERT_TRUE(set->Add(&second, 2));
    const uint32_t before = vrk::GetDrawnCellInstanceCount();
    vrk::DrawWorldView(nullptr, &camera, vrk::Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(vrk::GetDrawnCellInstanceCount() - before, 2u) << "each instance once in the view";
    EXPECT_EQ(first.counts, (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.counts, (std::vector<uint32_t>{2})) << "the first request's pass drew it again";
    EXPECT_EQ(shared->GetRenderInstance()->GetDrawCount(), 3u);
    EXPECT_EQ(own->GetRenderInstance()->GetDrawCount(), 3u);

    // A pass whose view does not see a cell's box draws nothing of it.
    device->IncrementFrameNumber();
    vrk::Cell* beyond = new vrk::Cell(vrk::Symbol("beyond"), Vector3(0, 300, 100), Vector3(10, 310, 110));
    pair->AddCell(beyond);
    beyond->AddInstance(own.Get());
    beyond->BuildRenderGroup();
    EXPECT_EQ(beyond->DrawRenderGroupPass(vrk::Cell::kSecondPass, device->GetFrameNumber() - 1), vrk::kCulled);
    EXPECT_EQ(own->GetRenderInstance()->GetDrawCount(), 3u);

    pair = nullptr;
    own = nullptr;
    shared = nullptr;
    model = nullptr;
    DestroyRenderDevice();
  });
}

}  // namespace

namespace {

// The world view's pass of model texture views: an active view draws its
// instances into its shadow texture and the instances the view drew are
// drawn again as its receivers, in a pass of their own, after which the
// projection is closed; an inactive view draws nothing.
TEST_F(RenderRequestTest, ActiveModelTextureViewsDrawTheViewsInstancesAgainAsReceivers) {
  RunOnEe([&] {
    vrk::ModelTextureViews::Create();
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(1, 1, 1));
    vrk::RenderModel* box = vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    vrk::RefPtr<vrk::Model> model(new (vrk::kMemModel) vrk::Model(vrk::Symbol("block")));
    model->SetFlags(vrk::Model::kRenderable);
    model->SetRenderModel(box);
    // A block on the ground in front of the camera, in a cell of its own.
    vrk::RefPtr<vrk::CellModelInstance> ground(new (vrk::kMemTerrain) vrk::CellModelInstance(
        vrk::Symbol("ground"), At(208, 105, 104), vrk::Symbol("yard"), false, false, 0, model.Get(), 0));
    ground->AddCellUser();
    vrk::RefPtr<vrk::CellGroup> yard(new vrk::CellGroup(vrk::Symbol("yard")));
    vrk::Cell* cell = new vrk::Cell(vrk::Symbol("yard"), Vector3(200, 100, 100), Vector3(220, 110, 110));
    cell->AddInstance(ground.Get());
    cell->BuildRenderGroup();
    yard->AddCell(cell);
    yard->SetScene(vrk::Scene::Get());
    yard->Finish();
    // A caster above the block, seen from higher up.
    RenderInstance* caster = new RenderInstance(box);
    ModelTextureView* view = ModelTextureView::Create(vrk::ModelTextureViews::Get()->list, caster, 64, 64);
    const Matrix above = At(208, 105, 107);
    view->SetObjectMatrix(0, &above);
    view->Aim(Vector3(208, 105, 130));

    vrk::CameraView camera(1.0f, vrk::CameraView::kCellAspect, 1.0f, 500.0f);
    camera.SetLookAt(Vector3(203, 105, 105), Vector3(210, 105, 105), Vector3(0, 0, 1));
    const RenderInstance* receiver = ground->GetRenderInstance();
    for (bool active : {false, true}) {
      view->SetActive(active);
      const int32_t before = device->GetFrameNumber();
      vrk::DrawWorldView(nullptr, &camera, vrk::Scene::Get(), nullptr, nullptr, nullptr);
      const int32_t viewPass = before + 1;
      EXPECT_EQ(receiver->GetLastFrame(), active ? viewPass + 1 : viewPass) << active;
      EXPECT_EQ(receiver->GetDrawnFrame(), active ? viewPass + 1 : viewPass) << active;
      EXPECT_EQ(vrk::CurrentProjector(), nullptr) << "closed again";
    }
    ModelTextureView::Destroy(vrk::ModelTextureViews::Get()->list, view);
    caster->Release();
    yard = nullptr;
    ground = nullptr;
    model = nullptr;
    DestroyRenderDevice();
    vrk::ModelTextureViews::Destroy();
  });
}

}  // namespace

// hud_screen_run: the sample HUD test screen driven by a pad script,
// headless:
//   hud_screen_run PADSCRIPT PICTURE [FRAMES]
// The screen's models, string table and package (tools/HUDElementWriter.h,
// the same resources the sample disc holds) are read through their
// resource types; every element is made by its HUD type name from its
// record with a value to show, the list box gets its twelve rows (the
// fifth disabled) and the input, and each frame of 1/30 s the controller
// manager reads the script's pad, the elements update and are drawn. Each
// frame prints one line: the frame, the list's selected and first visible
// rows and a checksum of the drawn picture; the last picture goes to
// PICTURE as PNG.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/gs/Gs.h"
#include "console/host/png/PngWriter.h"
#include "console/pad/PadScript.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StringTable.h"
#include "support/EeRunner.h"
#include "tests/render/ProgramDeviceScope.h"
#include "RunPicture.h"
#include "support/ResourceRead.h"
#include "tests/ui/UIMenuRig.h"
#include "tools/HUDElementWriter.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/HUDMessageBox.h"
#include "ui/HUDTargets.h"
#include "ui/HUDTextPanel.h"
#include "ui/UIListBox.h"
#include "ui/UIScreens.h"
#include "world/models/ModelManager.h"

namespace {

using uirun::PictureChecksum;

// The camera the markers see through: world (x, y) are 640 x 480 pixels.
struct PixelCamera : HUDProjector {
  bool Project(const vrk::Vector3& p, float& x, float& y) const override {
    x = p.x, y = p.y;
    return p.z >= 0.0f;
  }
};

float s_clock = 75.5f;
float Clock() { return s_clock; }

// The values the elements show.
struct Values {
  float meter = 0.6f, circle = 0.5f, curved = 0.75f;
  int32_t icon = 0, weapon = 3, biomod = 8;
  int32_t primary[8] = {3, 8, 3, 8, 3, 8, 3, -1};
  int32_t secondary[4] = {8, 3, 8, -1};
  HUDTrackedPoints tags, target, vehicle;
  Values() {
    tags.count = 3;
    tags.points[0] = vrk::Vector3(420.0f, 300.0f, 1.0f);
    tags.points[1] = vrk::Vector3(460.0f, 300.0f, 1.0f);
    tags.points[2] = vrk::Vector3(500.0f, 300.0f, -1.0f);  // behind the camera: no marker
    target.count = 1;
    target.points[0] = vrk::Vector3(440.0f, 360.0f, 1.0f);
    vehicle.count = 1;
    vehicle.points[0] = vrk::Vector3(480.0f, 400.0f, 1.0f);
  }
};

class Screen {
 public:
  bool Make(UIPackage* ui, Values& v);
  void Update(float dt);
  void Draw();
  UIListBox* list = nullptr;

 private:
  bool Add(UIPackage* ui, const char* type, void* a, void* b = nullptr);

  std::vector<std::unique_ptr<UIElement>> elements_;
  HUDTextPanel panel_;
  HUDMessageBox box_;
  UIRecord set_;
};

bool Screen::Add(UIPackage* ui, const char* type, void* a, void* b) {
  std::unique_ptr<UIElement> e(HUDManager::CreateHUDType(vrk::Symbol(type), a, b, ui->FindRecord(vrk::Symbol(type))));
  if (!e || !e->Load(ui)) {
    std::fprintf(stderr, "hud_screen_run: \"%s\" does not load\n", type);
    return false;
  }
  e->Activate(false);
  elements_.push_back(std::move(e));
  return true;
}

bool Screen::Make(UIPackage* ui, Values& v) {
  set_ = ui->FindRecord(vrk::Symbol("iconset"));
  const bool made = Add(ui, "hudmeterbar", &v.meter) && Add(ui, "hudicon", &v.icon) &&
                    Add(ui, "hudcountdowntimer", reinterpret_cast<void*>(&Clock)) &&
                    Add(ui, "hudweaponicon", &v.weapon, &set_) && Add(ui, "hudbiomodicon", &v.biomod, &set_) &&
                    Add(ui, "hudcirclemeter", &v.circle) && Add(ui, "hudcurvedmeter", &v.curved) &&
                    Add(ui, "hudvehicleweaponreticle", nullptr) && Add(ui, "hudplayerweaponreticle", nullptr) &&
                    Add(ui, "hudspinnerreticle", nullptr) && Add(ui, "hudprimaryweapongroup", v.primary) &&
                    Add(ui, "hudsecondaryweapongroup", v.secondary) && Add(ui, "hudtaggroup", &v.tags) &&
                    Add(ui, "hudtarget", &v.target) && Add(ui, "hudvehicletarget", &v.vehicle);
  if (!made || !panel_.Load(ui, ui->FindRecord(vrk::Symbol("hudtextpanel"))) ||
      !box_.Load(ui, ui->FindRecord(vrk::Symbol("hudmessagebox")))) {
    return false;
  }
  for (const char* line : {"ALPHA", "BRAVO", "CHARLIE"}) panel_.AppendLine(vrk::UTF8String(line));
  box_.AddMessage(vrk::UTF8String("HUD TEST"), vrk::Vector4(1.0f, 0.9f, 0.3f, 1.0f), 0.0f);
  auto listBox = std::make_unique<UIListBox>(ui->FindRecord(vrk::Symbol("uilistbox")));
  if (!listBox->Load(ui) || !listBox->AddRows(12, ui)) {
    std::fprintf(stderr, "hud_screen_run: the list box does not load\n");
    return false;
  }
  listBox->GetRow(4)->Highlight();  // the fifth row is disabled
  listBox->Activate(false);
  listBox->TakeFocus();
  listBox->SelectFirstEnabled();
  list = listBox.get();
  elements_.push_back(std::move(listBox));
  return true;
}

void Screen::Update(float dt) {
  for (auto& e : elements_) e->Update(dt);
  panel_.Update(dt);
  box_.Update(dt);
}

void Screen::Draw() {
  for (auto& e : elements_) e->Draw();
  panel_.Draw();
  box_.Draw();
  for (auto& e : elements_) e->DrawOverlay();
}

int Run(console::pad::PadScript* script, const char* picture, int frames) {
  int status = 0;
  console::test::RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    uitest::SampleFont font;
    vrk::StringTableType::Create();
    vrk::ModelManager::Create();
    UIPackageType::Create();
    HUDManager::Create();
    RegisterHUDTypes();
    PixelCamera camera;
    HUDProjector::Install(&camera);
    {
      uitest::MenuInput input(script);
      const std::vector<tools::ChunkFileResource> res = tools::SampleHUDTestScreen("ui/hudtest");
      vrk::RefPtr<vrk::RefObject> box(testsupport::ReadThrough(*vrk::ModelManager::Get(), res[0]));
      vrk::RefPtr<vrk::RefObject> bar(testsupport::ReadThrough(*vrk::ModelManager::Get(), res[1]));
      vrk::RefPtr<vrk::RefObject> table(testsupport::ReadThrough(*vrk::StringTableType::s_instance, res[2]));
      vrk::RefPtr<vrk::RefObject> package(testsupport::ReadThrough(*UIPackageType::Get(), res[3]));
      auto* ui = static_cast<UIPackage*>(package.Get());
      Values values;
      auto screen = std::make_unique<Screen>();
      if (!table || ui == nullptr || !screen->Make(ui, values)) {
        std::fprintf(stderr, "hud_screen_run: the HUD test screen does not load\n");
        status = 1;
        return;
      }
      vrk::ViewRecord flat;  // the layout space: 640 x 480 units onto the screen
      flat.orthoWidth = 640;
      flat.orthoHeight = 480;
      for (int frame = 0; frame < frames; ++frame) {
        uitest::MenuInput::Poll();
        screen->Update(1.0f / 30.0f);
        std::memset(console::gs::LocalMemory(), 0, console::gs::kLocalBytes);
        scope.Frame(flat, [&](PS2RenderDevice&) { screen->Draw(); });
        std::printf("frame %d selected %d first %d %08" PRIx32 "\n", frame, static_cast<int>(screen->list->GetSelected()),
                    static_cast<int>(screen->list->GetFirstVisible()), PictureChecksum());
      }
      if (!uirun::WritePicture(picture, "hud_screen_run")) status = 1;
      screen.reset();
    }
    HUDProjector::Install(nullptr);
    HUDManager::Destroy();
    UIPackageType::Destroy();
    vrk::ModelManager::Destroy();
    vrk::StringTableType::Destroy();
  });
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hud_screen_run PADSCRIPT PICTURE [FRAMES]\n");
    return 2;
  }
  console::HostString error;
  std::unique_ptr<console::pad::PadScript> script(console::pad::PadScript::Load(argv[1], &error));
  if (!script) {
    std::fprintf(stderr, "hud_screen_run: %s\n", error.c_str());
    return 1;
  }
  const int frames = argc > 3 ? std::atoi(argv[3]) : 60;
  return Run(script.get(), argv[2], frames > 0 ? frames : 60);
}

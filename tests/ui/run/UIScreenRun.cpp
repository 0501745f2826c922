// ui_screen_run: shows the sample screen of the sample UI package through
// the HUD manager and the render device, headless:
//   ui_screen_run [FRAMES [EXIT_FRAME]]
// The package ("ui/sample", tools/UIPackageWriter.h) is read through the
// model and UI package resource types; the screen type "samplescreen" is
// pushed by name, enters (its panel slides in), bobs, and leaves through
// "exit" at EXIT_FRAME (its panel slides out), after which the HUD pops it.
// Each frame of 1/30 s prints one line: the frame, the top screen's state
// (or "none"), the panel's position and a checksum of the drawn picture.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/gs/Gs.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "RunPicture.h"
#include "support/ResourceRead.h"
#include "tests/render/ProgramDeviceScope.h"
#include "tools/UIPackageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIScreens.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"

namespace {

// The sample screen: its panel is the package's "panel" model, bound to the
// screen's animation player as the target "panel".
class SampleScreen : public UIScreen {
 public:
  ~SampleScreen() override { delete panel_; }
  bool Load(UIPackage* package) override {
    if (!UIContainer::Load(package)) return false;
    const UIPackage::Found found = UIPackage::FindModel(package, vrk::Symbol("panel"));
    panel_ = found.owned ? found.model : nullptr;
    vrk::RefPtr<UIAnimationSet> set(UIAnimationSet::Read(package->FindRecord(vrk::Symbol("samplescreen")), "samplescreen"));
    if (panel_ == nullptr || !set) return false;
    auto* player = new UIAnimation(set.Get(), vrk::Symbol(), false);
    player->AddTarget(panel_, vrk::Symbol("panel"));
    SetAnimation(player);
    return true;
  }
  const vrk::Symbol* GetTypeSymbol() const override { return &Type(); }
  // The panel in the animation's colour, its alpha scaled by the HUD's.
  void Draw() override {
    if (panel_ == nullptr || HasFlag(kHidden)) return;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (GetAnimation() != nullptr) GetAnimation()->ApplyColour(rgba);
    rgba[3] *= hudAlphaFactor;
    panel_->SetRenderAnimColor(vrk::ModelSetInst::kAllAnims, vrk::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]), 0);
    panel_->Update();
  }
  vrk::Vector3 PanelPosition() const {
    vrk::Vector3 at;
    if (GetAnimation() != nullptr) GetAnimation()->FindTarget(panel_, at);
    return at;
  }
  static const vrk::Symbol& Type() {
    static const vrk::Symbol* type = new vrk::Symbol("samplescreen");
    return *type;
  }
  static UIElement* Make(void*, void*, const UIRecord&) { return new SampleScreen; }

 private:
  vrk::ModelSetInst* panel_ = nullptr;
};

using uirun::PictureChecksum;

const char* StateName(const UIElement* top) {
  static const char* const kNames[] = {"idle", "entering", "active", "transition", "exiting", "exited"};
  const auto* screen = dynamic_cast<const UIScreen*>(top);
  return screen == nullptr ? "none" : kNames[screen->GetState()];
}

int Run(int frames, int exitFrame) {
  int status = 0;
  console::test::RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    CreateStreamManager();
    vrk::ModelManager::Create();
    UIPackageType::Create();
    HUDManager::Create();
    RegisterHUDTypes();
    HUDManager::AddHUDType(SampleScreen::Type(), &SampleScreen::Make);
    vrk::RefPtr<vrk::RefObject> model, package;
    for (const tools::ChunkFileResource& res : tools::SampleUIPackage("ui/sample")) {
      vrk::RefPtr<vrk::RefObject>& slot = res.tag == "model" ? model : package;
      slot = testsupport::ReadThrough(res.tag == "model" ? static_cast<ResourceType&>(*vrk::ModelManager::Get())
                                             : static_cast<ResourceType&>(*UIPackageType::Get()),
                          res);
    }
    HUDManager& hud = *HUDManager::Get();
    hud.SetCurrentPackage(static_cast<UIPackage*>(package.Get()));
    if (!model || !package || hud.PushScreen(SampleScreen::Type()) == 0) {
      std::fprintf(stderr, "ui_screen_run: the sample screen does not load\n");
      status = 1;
      return;
    }
    // The layout space as it is: 640 x 480 units onto the 512 x 448 screen.
    vrk::ViewRecord flat;
    flat.orthoWidth = 640;
    flat.orthoHeight = 480;
    for (int frame = 0; frame < frames; ++frame) {
      if (frame == exitFrame && hud.GetTopScreen() != nullptr) hud.GetTopScreen()->Exit(true);
      hud.Update(1.0f / 30.0f);
      std::memset(console::gs::LocalMemory(), 0, console::gs::kLocalBytes);
      scope.Frame(flat, [&](PS2RenderDevice&) { hud.DrawPass(); });
      UIElement* top = hud.GetTopScreen();
      const auto* screen = dynamic_cast<const SampleScreen*>(top);
      const vrk::Vector3 at = screen ? screen->PanelPosition() : vrk::Vector3();
      std::printf("frame %d %s %.2f %.2f %08" PRIx32 "\n", frame, StateName(top), static_cast<double>(at.x),
                  static_cast<double>(at.y), PictureChecksum());
    }
    HUDManager::Destroy();
    package = nullptr;
    model = nullptr;
    UIPackageType::Destroy();
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  });
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
  const int exitFrame = argc > 2 ? std::atoi(argv[2]) : 40;
  if (frames <= 0 || frames > 100000) {
    std::fprintf(stderr, "usage: %s [FRAMES [EXIT_FRAME]]\n", argv[0]);
    return 2;
  }
  return Run(frames, exitFrame);
}

// ui_menu_run: the sample settings menu walked with a pad script, headless:
//   ui_menu_run PADSCRIPT PICTURE [FRAMES]
// The cursor's model, the string table and the package "ui/settings"
// (tools/UIMenuWriter.h) are read through their resource types, the menu is made from the record
// "settingsmenu" and opened, and each frame of 1/30 s the controller
// manager reads the script's pad, the menu updates and is drawn. Each frame
// prints one line: the frame, the current item, the two bound values and a
// checksum of the drawn picture; the last picture goes to PICTURE as PNG.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
#include "tools/UIMenuWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIMenu.h"
#include "world/models/ModelManager.h"

namespace {

using uirun::PictureChecksum;

int32_t Value(uint32_t id) {
  const UIIntValue* value = UIDataStore::Get()->GetValue(id);
  return value != nullptr ? value->current : -1;
}

int Run(console::pad::PadScript* script, const char* picture, int frames) {
  int status = 0;
  console::test::RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    uitest::SampleFont font;
    vrk::StringTableType::Create();
    vrk::ModelManager::Create();
    UIPackageType::Create();
    {
      uitest::MenuInput input(script);
      UIDataStore::Get()->SetValue(tools::kSampleDifficultyId, new UIIntValue(1));
      UIDataStore::Get()->SetValue(tools::kSampleSensitivityId, new UIIntValue(5));
      const std::vector<tools::ChunkFileResource> resources = tools::SampleSettingsMenu("ui/settings");
      vrk::RefPtr<vrk::RefObject> model(testsupport::ReadThrough(*vrk::ModelManager::Get(), resources[0]));
      vrk::RefPtr<vrk::RefObject> table(testsupport::ReadThrough(*vrk::StringTableType::s_instance, resources[1]));
      vrk::RefPtr<vrk::RefObject> package(testsupport::ReadThrough(*UIPackageType::Get(), resources[2]));
      auto* ui = static_cast<UIPackage*>(package.Get());
      std::unique_ptr<UIElement> made(ui ? HUDManager::CreateHUDType(vrk::Symbol("uimenu"), nullptr, nullptr,
                                                                     ui->FindRecord(vrk::Symbol("settingsmenu")))
                                         : nullptr);
      auto* menu = dynamic_cast<UIMenu*>(made.get());
      if (!table || menu == nullptr || !menu->Load(ui)) {
        std::fprintf(stderr, "ui_menu_run: the sample settings menu does not load\n");
        status = 1;
        return;
      }
      menu->Activate(false);
      menu->Open();
      vrk::ViewRecord flat;  // the layout space: 640 x 480 units onto the screen
      flat.orthoWidth = 640;
      flat.orthoHeight = 480;
      for (int frame = 0; frame < frames; ++frame) {
        uitest::MenuInput::Poll();
        menu->Update(1.0f / 30.0f);
        std::memset(console::gs::LocalMemory(), 0, console::gs::kLocalBytes);
        scope.Frame(flat, [&](PS2RenderDevice&) {
          menu->Draw();
          menu->DrawOverlay();
        });
        std::printf("frame %d item %d difficulty %d sensitivity %d %08" PRIx32 "\n", frame,
                    static_cast<int>(menu->GetCurrentIndex()), static_cast<int>(Value(tools::kSampleDifficultyId)),
                    static_cast<int>(Value(tools::kSampleSensitivityId)), PictureChecksum());
      }
      if (!uirun::WritePicture(picture, "ui_menu_run")) status = 1;
      made.reset();
    }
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
    std::fprintf(stderr, "usage: ui_menu_run PADSCRIPT PICTURE [FRAMES]\n");
    return 2;
  }
  console::HostString error;
  std::unique_ptr<console::pad::PadScript> script(console::pad::PadScript::Load(argv[1], &error));
  if (!script) {
    std::fprintf(stderr, "ui_menu_run: %s\n", error.c_str());
    return 1;
  }
  const int frames = argc > 3 ? std::atoi(argv[3]) : 60;
  return Run(script.get(), argv[2], frames > 0 ? frames : 60);
}

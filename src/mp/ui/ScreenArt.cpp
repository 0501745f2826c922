#include "mp/ui/ScreenArt.h"

#include "foundation/DebugOutput.h"

vrk::RefPtr<UIPackage> LoadScreenArt(const char* screen, const UIRecord& record) {
  const char* art = nullptr;
  if (!record.String(0, art) || art == nullptr || art[0] == '\0') {
    vrk::ReportError("%s : the screen names no art\n", screen);
    return vrk::RefPtr<UIPackage>();
  }
  vrk::RefPtr<UIPackage> package(LoadUIPackage(art, nullptr));
  if (!package) vrk::ReportError("%s : the screen's art \"%s\" is not loaded\n", screen, art);
  return package;
}

#include "UIMenuRig.h"

#include "console/pad/Pads.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TexFontType.h"
#include "render/textures/TextMacros.h"
#include "tools/ResourceWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"
#include "platform/ControllerManager.h"
#include "platform/PadInput.h"
#include "platform/PS2System.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIScreens.h"

namespace uitest {

SampleFont::Types::Types() {
  CreateStreamManager();
  vrk::CreateTextureType();
  vrk::CreateTexFontType();
  vrk::InitTextEscapes();
}

SampleFont::Types::~Types() {
  vrk::DestroyTexFontType();
  vrk::DestroyTextureType();
  DestroyStreamManager();
}

SampleFont::SampleFont() {
  tools::SampleFontSheet made = tools::SampleFont();
  tools::FontGlyphDesc icon = made.font.glyphs['*' - 33];
  icon.code = kIcon;
  made.font.glyphs.push_back(icon);
  sheet = Read(*vrk::PixmapManager::Get(), tools::TextureChunkBody(made.image, made.width, made.height),
               "fonts/sample", nullptr);
  vrk::SymbolTable symbols;
  symbols.Add(vrk::Symbol("fonts/sample"));
  font = Read(*vrk::TexFontType::Get(), tools::TexFontChunkBody(made.font), "sample_font", &symbols);
}

vrk::RefObject* SampleFont::Read(::ResourceType& type, const std::vector<uint8_t>& body, const char* name,
                                 vrk::SymbolTable* symbols) {
  vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  input.PushLimit(static_cast<uint32_t>(body.size()));
  if (symbols) input.SetSymbolTable(symbols);
  return type.Read(input, vrk::Symbol(name));
}

vrk::RefObject* ReadStringTable(const char* name, const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendStringTable(body, texts, locals);
  vrk::SymbolTable symbols;
  for (const auto& local : locals) symbols.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Size()));
  input.SetSymbolTable(&symbols);
  vrk::RefObject* read = vrk::StringTableType::s_instance->Read(input, vrk::Symbol(name));
  input.SetSymbolTable(nullptr);
  return read;
}

void BindMenuPad(tools::UIMenuDesc& menu) {
  menu.bindings = {{UIMenu::kNext, kDown},      {UIMenu::kPrevious, kUp}, {UIMenu::kSelect, kCross},
                   {UIMenu::kAccept, kStart},   {UIMenu::kBack, kTriangle},
                   {UIMenu::kStepForward, kRight}, {UIMenu::kStepBack, kLeft}};
}

MenuInput::MenuInput(console::host::PadSource* source) {
  console::pad::SetPadSource(source);
  CreatePS2System();
  GetPS2System()->LoadControllerModules();
  PadInput::Create(0);
  CreateControllerManager();
  HUDManager::Create();
  RegisterHUDTypes();
  ClearInputFocusStack();
  UIDataStore::Create();
  UIEventRegistry::Create();
  PadInput::Poll();  // a pad just plugged in answers from the next frame
}

MenuInput::~MenuInput() {
  UIEventRegistry::Destroy();
  UIDataStore::Destroy();
  HUDManager::Destroy();
  ClearInputFocusStack();
  DestroyControllerManager();
  PadInput::Destroy();
  PS2System::ShutdownControllerLibrary();
  DestroyPS2System();
  console::pad::SetPadSource(nullptr);
}

void MenuInput::Poll() { GetControllerManager()->Update(); }

}  // namespace uitest

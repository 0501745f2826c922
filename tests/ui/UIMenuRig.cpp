#include "UIMenuRig.h"

#include "UIFixtures.h"
#include "console/pad/Pads.h"
#include "foundation/ResourceInput.h"
#include "platform/ControllerManager.h"
#include "platform/PS2System.h"
#include "platform/PadInput.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TexFontType.h"
#include "render/textures/TextMacros.h"
#include "tools/ResourceWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIScreens.h"
#include "ui/UIStyleSheet.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

#include "support/ResourceRead.h"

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
  sheet = Read(*vrk::PixmapManager::Get(), tools::TextureChunkBody(made.image, made.width, made.height), "fonts/sample",
               nullptr);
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
  return testsupport::ReadThrough(*vrk::StringTableType::s_instance, body.Data(), locals, name);
}

void BindMenuPad(tools::UIMenuDesc& menu) { tools::BindSampleMenuPad(menu); }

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

WidgetStage::WidgetStage() {
  vrk::StringTableType::Create();
  table = ReadStringTable("ui/settings", {{"low", "Low"}, {"mid", "Mid"}, {"high", "High"}, {"title", "Options"}});
  vrk::ModelManager::Create();
  knob = new vrk::Model(vrk::Symbol("ui/knob"));
  vrk::ModelManager::Get()->AddModel(static_cast<vrk::Model*>(knob.Get()));
  HUDManager::Create();
  RegisterHUDTypes();
  UIDataStore::Create();
  desc.models = {"ui/knob"};
  desc.locators.push_back({"a", -1, {}, {-100.0f, 50.0f, 0.0f}});
  desc.locators.push_back({"b", -1, {}, {100.0f, 50.0f, 0.0f}});
  desc.locators.push_back({"knob", 0, {}, {0.0f, 0.0f, 0.0f}});
}

WidgetStage::~WidgetStage() {
  package = nullptr;
  UIStyleSheet::Release();
  UIDataStore::Destroy();
  HUDManager::Destroy();
  knob = nullptr;
  vrk::ModelManager::Destroy();
  table = nullptr;
  vrk::StringTableType::Destroy();
}

UIRecord WidgetStage::Read(uint32_t offset) {
  const std::string name = "record" + std::to_string(desc.namedRecords.size());
  desc.namedRecords.push_back({name, offset});
  package = ReadPackage(desc, "ui/stage");
  return package ? package->FindRecord(vrk::Symbol(name.c_str())) : UIRecord();
}

}  // namespace uitest

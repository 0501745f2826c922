#include "SaveFixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "game/menus/FrontEndEvents.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SaveTasks.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "support/ResourceRead.h"
#include "tools/MemoryCardWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/StateStream.h"

namespace save_test {

namespace {

using console::test::RunOnEe;

std::vector<Shown> g_shown;

// A dialog screen whose exit ends at once.
class ProbeDialog : public UIElement {
 public:
  ~ProbeDialog() override { UIDialogs::ForgetScreen(this); }
  void Exit(bool) override { exited_ = true; }
  bool IsExiting() const override { return false; }
  bool IsExited() const override { return exited_; }

 private:
  bool exited_ = false;
};

const char* const kDialogTypes[] = {UIDialogs::kDialogOk, UIDialogs::kDialogYesNo, UIDialogs::kNotifier};

template <int kType>
UIElement* MakeProbe(void*, void*, const UIRecord&) {
  g_shown.push_back({kDialogTypes[kType], UIDialogs::GetMessageText().Bytes().CStr()});
  return new ProbeDialog;
}

template <class Write, class Read>
vrk::RefObject* ReadResource(const char* name, Write write, Read read) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  write(body, locals);
  return testsupport::ReadWithLocals(body.Data(), locals,
                                     [&](vrk::MemoryInputStream& input) { return read(input, vrk::Symbol(name)); });
}

}  // namespace

DialogTypes InstallDialogProbes() {
  DialogTypes saved;
  const HUDManager::Factory probes[] = {&MakeProbe<0>, &MakeProbe<1>, &MakeProbe<2>};
  for (int i = 0; i < 3; ++i) {
    HUDManager::Factory& slot = HUDManager::GetHUDTypeTable()[vrk::Symbol(kDialogTypes[i])];
    saved.emplace_back(kDialogTypes[i], slot);
    slot = probes[i];
  }
  return saved;
}

void RestoreDialogTypes(const DialogTypes& saved) {
  for (const auto& [type, factory] : saved) {
    if (factory) {
      HUDManager::GetHUDTypeTable()[vrk::Symbol(type)] = factory;
    } else {
      HUDManager::GetHUDTypeTable().erase(vrk::Symbol(type));
    }
  }
}

std::vector<std::string> ShownTexts() {
  std::vector<std::string> texts;
  for (const Shown& s : g_shown) texts.push_back(s.text);
  return texts;
}

const Shown* LastShownDialog() { return g_shown.empty() ? nullptr : &g_shown.back(); }

void ClearShownDialogs() { g_shown.clear(); }

// ---- MemoryFile ----

int32_t MemoryFile::Read(int32_t count, void* destination) {
  const size_t n = std::min<size_t>(count < 0 ? 0 : static_cast<size_t>(count), bytes_.size() - at_);
  std::memcpy(destination, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFile::Write(int32_t count, const void* source) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(source);
  if (bytes_.size() < at_ + static_cast<size_t>(count)) bytes_.resize(at_ + static_cast<size_t>(count));
  std::memcpy(bytes_.data() + at_, in, static_cast<size_t>(count));
  at_ += static_cast<size_t>(count);
  return count;
}

int32_t MemoryFile::Seek(int32_t whence, int32_t offset) {
  const int64_t base = whence == kSeekSet ? 0 : whence == kSeekCur ? static_cast<int64_t>(at_) : bytes_.size();
  const int64_t target = std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(bytes_.size()));
  at_ = static_cast<size_t>(target);
  return static_cast<int32_t>(target);
}

std::vector<uint8_t> GameBlock(const std::vector<uint8_t>& state) {
  std::vector<uint8_t> block(sp::SaveManager::kStateBytes, 0);
  const uint32_t n = static_cast<uint32_t>(state.size());
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(state.begin(), state.end(), block.begin() + 4);
  return block;
}

std::vector<uint8_t> GameState(uint32_t seed, size_t n) {
  std::vector<uint8_t> state(n);
  for (size_t i = 0; i < n; ++i) state[i] = static_cast<uint8_t>(seed * 29 + i * 13 + (i >> 8));
  return state;
}

void HoldState(const std::vector<uint8_t>& state) {
  MemoryFile file(GameBlock(state));
  ASSERT_TRUE(sp::SaveManager::Get()->ReadState(file));
}

// ---- the fixture ----

void SaveFixture::SetUp() {
  tools::DiscWriter& disc = test_support::ProcessDiscFolder();
  // The test's file system boots from the host folder.
  ASSERT_TRUE(disc.AddHostFile("/proj/vx2/icons/ps2/icon.icn", Icon()));
  char pattern[] = "/tmp/vx-saves-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  mc_ = pattern;
  saved_ = console::GetSettings();
  console::Settings s = saved_;
  s.discDir = disc.DiscDir();
  s.hostDir = disc.HostDir();
  s.mcDir = mc_.string();
  console::SetSettings(s);
  g_shown.clear();
  RunOnEe([this] {
    sceSifInitRpc(0);
    vrk::SymbolManager::Create();
    vrk::CommandLine::Create();
    CreateFileSystem();
    GetFileSystem()->SetSaveFolderName(kSaveFolder);
    GetFileSystem()->SetCardRemovedCallback(&sp::OnMemoryCardChanged);
    CreateResourcePaths("/proj/vx2");
    if (!GetStreamManager()) CreateStreamManager();
    vrk::CreateTuneDataType();
    vrk::StringTableType::Create();
    HUDManager::Create();
    UIEventRegistry::Create();
    UIDataStore::Create();
    savedTypes_ = InstallDialogProbes();
    held_.emplace_back(ReadResource(
        "uidialogs",
        [](tools::ResourceWriter& body, std::vector<std::string>& locals) {
          tools::AppendTuneRecord(body, tools::UIDialogsRecord({}), locals);
        },
        [](vrk::ResourceInput& in, const vrk::Symbol& name) { return vrk::GetTuneDataType()->Read(in, name); }));
    held_.emplace_back(ReadResource(
        "ui/savegame",
        [](tools::ResourceWriter& body, std::vector<std::string>& locals) {
          tools::AppendStringTable(body, tools::SampleSaveGameTexts(), locals);
        },
        [](vrk::ResourceInput& in, const vrk::Symbol& name) {
          return vrk::StringTableType::s_instance->Read(in, name);
        }));
    UIDialogs::Init();
    FrontEndEvents::Register();
    sp::RegisterSaveEvents();
    sp::SaveManager::Create();
  });
}

void SaveFixture::TearDown() {
  RunOnEe([this] {
    sp::SaveManager::Destroy();
    UIDialogs::Shutdown();
    UIEventRegistry::Destroy();
    UIDataStore::Destroy();
    HUDManager::Destroy();
    held_.clear();
    RestoreDialogTypes(savedTypes_);
    vrk::StringTableType::Destroy();
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    DestroyResourcePaths();
    if (FileSystem* fs = GetFileSystem()) fs->UnmountMemoryCards();
    DestroyFileSystem();
    vrk::CommandLine::Destroy();
    vrk::SymbolManager::Release();
  });
  console::SetSettings(saved_);
  std::error_code ec;
  fs::remove_all(mc_, ec);
}

fs::path SaveFixture::Card(int port) const { return tools::MemoryCardWriter::CardFolder(mc_, port); }

fs::path SaveFixture::ProfileFolder(int n) const { return Card() / (std::string(kSaveFolder) + tools::ProfileFolderName(n)); }

std::vector<uint8_t> SaveFixture::CardFile(int n, const std::string& name) const {
  std::ifstream in(ProfileFolder(n) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SaveFixture::WriteProfile(int n, const tools::ProfileFolder& folder) const {
  ASSERT_TRUE(tools::WriteProfileFolder(Card(), kSaveFolder, n, folder));
}

tools::ProfileFolder SaveFixture::CompleteProfile(int n, const std::string& name) const {
  tools::SPProfileFile profile;
  profile.name = name;
  return tools::CompleteProfileFolder(n, profile, Icon(), Text("ps2icon_game_title"),
                                      Text("ps2icon_profile_number_prefix"));
}

void SaveFixture::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    GetFileSystem()->UpdateMemoryCards();
    UIEventRegistry::Update(kFrame);
  }
}

bool SaveFixture::FramesUntilIdle(int limit) {
  for (int i = 0; i < limit && UIEventRegistry::GetHandlerCount() > 0; ++i) Frames(1);
  return UIEventRegistry::GetHandlerCount() == 0;
}

bool SaveFixture::WaitForCardState(int32_t state) {
  for (int i = 0; i < 200; ++i) {
    MemoryCardDevice* card = GetFileSystem()->GetCardDevice(0);
    if ((card != nullptr ? card->GetState() : MemoryUnitDevice::kNoCard) == state) return true;
    GetFileSystem()->UpdateMemoryCards();
  }
  return false;
}

std::vector<std::string> SaveFixture::Texts() { return ShownTexts(); }
const Shown* SaveFixture::LastShown() { return LastShownDialog(); }
void SaveFixture::ClearShown() { ClearShownDialogs(); }

std::string SaveFixture::Text(const char* id) {
  for (const auto& [key, text] : tools::SampleSaveGameTexts())
    if (key == id) return text;
  return std::string();
}

const std::vector<uint8_t>& SaveFixture::Icon() {
  static const std::vector<uint8_t> icon = tools::WriteSaveIcon(0x20, 0x90, 0xe0);
  return icon;
}

}  // namespace save_test

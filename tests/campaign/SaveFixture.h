// What the save tests share: a card folder per test with the save manager,
// the save and load machines on the UI event registry, the dialog service
// with stand-in dialog screens that note what they show, the sample save
// texts, and the disc's save icon.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "foundation/RefObject.h"
#include "platform/File.h"
#include "tools/SaveGameWriter.h"
#include "ui/HUDManager.h"

namespace save_test {

namespace fs = std::filesystem;

// The file system's save-folder name in these tests.
inline constexpr const char* kSaveFolder = "SAVE";
inline constexpr float kFrame = 1.0f / 30.0f;

// A File over bytes in memory.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  int32_t GetPosition() override { return static_cast<int32_t>(at_); }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  int32_t Read(int32_t count, void* destination) override;
  int32_t Write(int32_t count, const void* source) override;
  int32_t Seek(int32_t whence, int32_t offset) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// A game block: the length word, then the state bytes.
std::vector<uint8_t> GameBlock(const std::vector<uint8_t>& state);
// A game state of n bytes whose bytes say which it is.
std::vector<uint8_t> GameState(uint32_t seed, size_t n);
// Makes the save manager hold state (as a loaded game).
void HoldState(const std::vector<uint8_t>& state);

// What a dialog stand-in was shown with.
struct Shown {
  std::string type;
  std::string text;
};

// The dialog types replaced by stand-ins whose exit ends at once and that
// note what they were shown with; and put back.
using DialogTypes = std::vector<std::pair<const char*, HUDManager::Factory>>;
DialogTypes InstallDialogProbes();
void RestoreDialogTypes(const DialogTypes& saved);
// The texts of the dialogs shown so far, in order.
std::vector<std::string> ShownTexts();
const Shown* LastShownDialog();
void ClearShownDialogs();

class SaveFixture : public ::testing::Test {
 public:
  // The sample text of a save text id.
  static std::string Text(const char* id);
  // The disc's save icon.
  static const std::vector<uint8_t>& Icon();

 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Card(int port = 0) const;
  std::vector<uint8_t> CardFile(int n, const std::string& name) const;
  fs::path ProfileFolder(int n) const;
  // A complete profile folder n, its files made by the tools.
  void WriteProfile(int n, const tools::ProfileFolder& folder) const;
  tools::ProfileFolder CompleteProfile(int n, const std::string& name = "Marlow") const;

  // A frame as the game runs it: the cards, then the UI events.
  static void Frames(int count);
  // Frames until no handler runs (false after limit frames).
  static bool FramesUntilIdle(int limit = 600);
  // The card checks run until the port's card has the state.
  static bool WaitForCardState(int32_t state);
  // The texts of the dialogs shown so far, in order.
  static std::vector<std::string> Texts();
  static const Shown* LastShown();
  static void ClearShown();

  fs::path mc_;
  console::Settings saved_;
  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
  DialogTypes savedTypes_;
};

}  // namespace save_test

// campaign's memory-card actions, each a small state machine on the UI
// event registry's stack of handlers: the card check before a save (107),
// the save of the current game into the current profile (103), the entries
// of the save and load screens (507, 508), the profile scan (110) and the
// start-up profile load (102; 112 also applies the profile's options).
// Each shows its progress and questions through the dialog service (texts
// from "ui/savegame"), does the card work through the save manager and
// tells the handler that started it its outcome through that handler's
// answer word.
//
// The machines that show a notifier keep a timer: the card work starts once
// a notifier has been up 0.2 s (so that it is drawn first), and a state
// that needs the screen while a notifier is still up waits until it has
// been up 3 s, then closes it.
#pragma once
#include <cstdint>

#include "ui/UIEventRegistry.h"

class MemoryUnitDevice;

namespace sp {

enum SaveEvent : int32_t {
  kFormatCardEvent = 100,
  kStartupLoadEvent = 102,
  kSaveGameEvent = 103,
  kSaveCardCheckEvent = 107,
  kProfileScanEvent = 110,
  kStartupLoadWithOptionsEvent = 112,
  kSaveScreenEntryEvent = 507,
  kLoadScreenEntryEvent = 508,
};

// The UI data-store values the scans keep: profiles found, profile n
// present (301 + n), some profile present.
enum SaveDataStoreId : uint32_t {
  kProfilesFoundValue = 300,
  kProfilePresentValueBase = 301,
  kAnyProfileValue = 306,
};

// World-state flag held from the save screen's entry until the screen goes.
inline constexpr uint32_t kWorldHeldForSaveScreen = 512;

// What a machine's child reports to it.
enum TaskOutcome : int32_t { kOutcomeNone = 0, kOutcomeFirst = 1, kOutcomeSecond = 2 };

// The card in the save port, polled once an Update.
struct SaveCardStatus {
  MemoryUnitDevice* card = nullptr;
  bool present = false;      // ready or unformatted
  bool unformatted = false;
  bool ready = false;
};

// What the machines share: the timer and its two rules, dialogs by text id.
class SaveTask : public UICallback {
 public:
  static constexpr float kSettleSeconds = 0.2f;
  static constexpr float kNotifierSeconds = 3.0f;

  explicit SaveTask(int32_t id) : UICallback(id) {}

  int32_t state = 0;
  float timer = -1.0f;

 protected:
  // Steps the card checks once and reads the save port's card.
  static SaveCardStatus PollCard();
  // Advances the timer by the frame's time while it runs.
  void AdvanceTimer();
  bool Settled() const { return timer > kSettleSeconds; }
  // True when the screen is free: no dialog, or a notifier that has been up
  // 3 s, which is then closed (and the timer stopped).
  bool NotifierRule();
  // Looks the text up, makes it the message and shows the dialog type;
  // false when it cannot be shown.
  static bool Show(const char* textId, const char* dialogType, bool secondChoice = false);
  // The same with a text already made.
  static bool ShowText(const char* text, const char* dialogType, bool secondChoice = false);
  static void DrawScreens();
  void TellParent(int32_t outcome);
};

// The card check (107 as the save's check): a card present and formatted
// (offering a format) with room for the save. Outcome: 1 cancel the save,
// 2 the card is ready. The dialog answer (or the format handler's outcome)
// arrives in the answer word.
class CardCheckTask : public SaveTask {
 public:
  enum State : int32_t {
    kShowChecking = 0,
    kLookForCard = 1,
    kAskMissing = 2,
    kCheckFormat = 3,
    kWaitFormat = 4,
    kAskUnformatted = 5,
    kCheckSpace = 6,
    kAskNoSpace = 7,
  };

  explicit CardCheckTask(int32_t id) : SaveTask(id) {}
  // Takes the registry's save port.
  bool Begin() override;
  bool Update() override;

  int32_t port = 0;
  const char* missingText = nullptr;
  const char* unformattedText = nullptr;
  const char* noSpaceText = nullptr;
  bool anyProfile = false;
  bool currentProfile = false;
  bool offerFormat = false;
  bool passNoAnswer = false;

 private:
  bool Finish(int32_t outcome);
  bool HasRoom(MemoryUnitDevice* card) const;
};

// The check before a save: the save's cancel texts, the current profile's
// room, formatting offered.
class SaveCardCheckTask : public CardCheckTask {
 public:
  SaveCardCheckTask();
  static UICallback* Make();
};

// 103: saves the captured game into the current slot of the current
// profile. Outcome: 1 saved; 2 not saved (with the text id
// "saveautocancel" when the card check or a card change called it off).
class SaveGameTask : public SaveTask {
 public:
  enum State : int32_t {
    kStart = 0,
    kWaitCheck = 1,
    kAsk = 2,
    kWaitAnswer = 3,
    kShowProgress = 4,
    kSettle = 5,
    kSave = 6,
    kSucceeded = 7,
    kFailed = 8,
    kDone = 9,
  };

  SaveGameTask() : SaveTask(kSaveGameEvent) {}
  static UICallback* Make();
  // Holds the application's busy counter for the save's time.
  bool Begin() override;
  bool Update() override;
  // Lets the counter go; after a save, closes the save screen on top.
  void End() override;

  bool overwrite = true;
  bool saved = false;
  bool cancelReported = false;
  bool cardMissingAtStart = false;
  int32_t markedProfile = -1;

 private:
  void Cancel(bool autoCancel);
  // The save itself; its outcome is the next state.
  void Save(const SaveCardStatus& card);
};

// 507 and 508: rescans the card when its profiles are not current, then
// pushes the save or the load screen.
class SaveLoadScreenEntry : public SaveTask {
 public:
  enum State : int32_t { kStart = 0, kWaitScan = 1, kPushScreen = 2 };

  explicit SaveLoadScreenEntry(int32_t id) : SaveTask(id) {}
  static UICallback* MakeSave();
  static UICallback* MakeLoad();
  // 507 holds the world (world-state flag 512) while the screen is made.
  bool Begin() override;
  bool Update() override;

 private:
  bool ForSave() const { return eventId == kSaveScreenEntryEvent; }
};

// 110: reads every profile folder of the card into the save manager (no
// game state). Outcome: 1 scanned, 2 failed.
class ProfileScanTask : public SaveTask {
 public:
  enum State : int32_t {
    kShowChecking = 0,
    kSettleChecking = 1,
    kList = 2,
    kShowLoading = 3,
    kSettleLoading = 4,
    kLoad = 5,
    kSucceeded = 6,
    kFailed = 7,
    kDone = 8,
  };

  ProfileScanTask() : SaveTask(kProfileScanEvent) {}
  static UICallback* Make();
  // Sets the scan's data-store values to 0.
  bool Begin() override;
  bool Update() override;

 private:
  int32_t found_[3] = {};
  int32_t foundCount_ = 0;
};

// 102 and 112: at start-up by the loader, reads every profile of the card,
// loads the current slot's game and checks that the card is the one the
// loader saw; 112 also applies the profile's options. A missing card, a
// card whose profile is not the loader's, or a damaged profile or slot
// sends the program back to the loader once the player has read why.
class StartupProfileLoadTask : public SaveTask {
 public:
  enum State : int32_t {
    kStart = 0,
    kSettle = 1,
    kList = 2,
    kLoad = 3,
    kSucceeded = 4,
    kFailed = 5,
    kCorrupt = 6,
    kDone = 7,
    kBackToLoader = 8,
  };

  explicit StartupProfileLoadTask(int32_t id) : SaveTask(id) {}
  static UICallback* MakeStartup();
  static UICallback* MakeWithOptions();
  bool Begin() override;
  bool Update() override;

 private:
  bool LoadNotify() const;
  void LoadProfiles(MemoryUnitDevice* card);

  int32_t found_[3] = {};
  int32_t foundCount_ = 0;
};

// What the program does when a start-up load hands back to the loader
// (installed by the play states).
using HandBackHook = void (*)();
void SetHandBackHook(HandBackHook hook);

// Sets the scans' data-store values to 0, making the missing ones.
void ClearProfileValues();

// Registers 102, 103, 110, 112, 507 and 508 and sets the save port (0).
void RegisterSaveEvents();

}  // namespace sp

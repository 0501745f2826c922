#include "sp/save/SaveTasks.h"

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "game/core/GameSounds.h"
#include "game/menus/ScreenSets.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SavePrompts.h"
#include "sp/save/SaveTexts.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "world/services/WorldState.h"

namespace sp {

namespace {

constexpr const char* kAutoCancelText = "saveautocancel";

HandBackHook s_handBack = nullptr;

UIEventRegistry* Registry() { return UIEventRegistry::Get(); }

bool CardChanged() {
  const UIEventRegistry* registry = Registry();
  return registry != nullptr && registry->flag != 0;
}

void SetCardChanged(bool changed) {
  if (UIEventRegistry* registry = Registry()) registry->flag = changed ? 1 : 0;
}

// A card that has gone while nobody knew: the next save or load scans again.
void NoteMissingCard(const SaveCardStatus& status) {
  if (status.present || CardChanged()) return;
  SetCardChanged(true);
  if (SaveManager* saves = SaveManager::Get()) saves->SetProfilesCurrent(false);
}

void SetStoreValue(uint32_t id, int32_t value) {
  UIDataStore* store = UIDataStore::Get();
  if (store == nullptr) return;
  if (UIIntValue* v = store->GetValue(id)) {
    v->current = value;
    v->Changed();
    return;
  }
  store->SetValue(id, new UIIntValue(value));
}

bool IntOptionSet(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol(name), 0) != 0;
}

}  // namespace

void SetHandBackHook(HandBackHook hook) { s_handBack = hook; }

void ClearProfileValues() {
  SetStoreValue(kProfilesFoundValue, 0);
  for (uint32_t n = 1; n <= SaveManager::kProfileCount; ++n) SetStoreValue(kProfilePresentValueBase + n, 0);
  SetStoreValue(kAnyProfileValue, 0);
}

// ---- what the machines share ----

SaveCardStatus SaveTask::PollCard() {
  SaveCardStatus status;
  FileSystem* fs = GetFileSystem();
  if (fs == nullptr) return status;
  fs->UpdateMemoryCards();
  const UIEventRegistry* registry = Registry();
  status.card = fs->GetCardDevice(registry != nullptr ? registry->savePort : 0);
  const int32_t state = status.card != nullptr ? status.card->GetState() : MemoryUnitDevice::kNoCard;
  status.ready = state == MemoryUnitDevice::kReady;
  status.unformatted = state == MemoryUnitDevice::kUnformatted;
  status.present = status.ready || status.unformatted;
  return status;
}

void SaveTask::AdvanceTimer() {
  if (timer >= 0.0f) timer += UIEventRegistry::GetFrameTime();
}

bool SaveTask::NotifierRule() {
  if (!UIDialogs::IsDialogActive()) return true;
  if (timer < kNotifierSeconds) return false;
  UIDialogs::CloseDialog();
  timer = -1.0f;
  return !UIDialogs::IsDialogActive();
}

bool SaveTask::ShowText(const char* text, const char* dialogType, bool secondChoice) {
  UIDialogs::SetMessageText(text);
  return UIDialogs::ShowDialog(dialogType, secondChoice) != 0;
}

bool SaveTask::Show(const char* textId, const char* dialogType, bool secondChoice) {
  return ShowText(LookupSaveText(textId).CStr(), dialogType, secondChoice);
}

void SaveTask::DrawScreens() {
  if (HUDManager* hud = HUDManager::Get()) hud->SetScreensHidden(false);
}

void SaveTask::TellParent(int32_t outcome) {
  if (parent != nullptr) parent->answer = outcome;
}

// ---- the card check ----

bool CardCheckTask::Begin() {
  const UIEventRegistry* registry = Registry();
  port = registry != nullptr ? registry->savePort : 0;
  return false;
}

bool CardCheckTask::Finish(int32_t outcome) {
  TellParent(outcome);
  return true;
}

bool CardCheckTask::HasRoom(MemoryUnitDevice* card) const {
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) return false;
  if (anyProfile) {
    for (int32_t n = 1; n <= SaveManager::kProfileCount; ++n)
      if (saves->ProfileExists(card, n)) return true;
    return saves->HasRoomForNewProfile(card);
  }
  if (!currentProfile) return saves->CanSaveCurrentProfile(card);
  if (saves->ProfileExists(card, saves->GetCurrentProfileIndex() + 1)) return saves->CanSaveCurrentProfile(card);
  return saves->HasRoomForNewProfile(card);
}

bool CardCheckTask::Update() {
  const SaveCardStatus card = PollCard();
  AdvanceTimer();
  switch (state) {
    case kShowChecking:
      if (UIDialogs::IsDialogActive()) return false;
      if (!Show("memunit_checking", UIDialogs::kNotifier)) return Finish(kOutcomeFirst);
      DrawScreens();
      timer = 0.0f;
      state = kLookForCard;
      return false;
    case kLookForCard:
      if (card.present) {
        state = kCheckFormat;
        return false;
      }
      if (!NotifierRule()) return false;
      if (!Show(missingText, UIDialogs::kDialogYesNo)) return Finish(kOutcomeFirst);
      DrawScreens();
      timer = 0.0f;
      answer = kNoAnswer;
      state = kAskMissing;
      return false;
    case kAskMissing:
      if (answer == kNoAnswer) {
        if (card.present) {
          UIDialogs::CloseDialog();
          state = kShowChecking;
        }
        return false;
      }
      UIDialogs::CloseDialog();
      if (answer == kYes) return Finish(kOutcomeFirst);
      if (passNoAnswer) return Finish(kOutcomeSecond);
      answer = kNoAnswer;
      state = kLookForCard;
      return false;
    case kCheckFormat:
      if (!card.present) {
        state = kLookForCard;
        return false;
      }
      if (!card.unformatted) {
        state = kCheckSpace;
        return false;
      }
      if (!offerFormat) {
        // An unformatted card is taken as it is once the notifier has shown.
        if (timer < kNotifierSeconds) return false;
        UIDialogs::CloseDialog();
        return Finish(kOutcomeSecond);
      }
      if (!NotifierRule()) return false;
      if (UIEventRegistry* registry = Registry()) registry->argument = port;
      if (UICallback* format = UIEventRegistry::Dispatch(kFormatCardEvent)) {
        format->parent = this;
        answer = kNoAnswer;
        state = kWaitFormat;
        return false;
      }
      // Without the format conversation the save cannot go on.
      return Finish(kOutcomeFirst);
    case kWaitFormat:
      if (answer == kYes) {
        if (parent != nullptr) parent->parentFlag = 1;
        return Finish(kOutcomeSecond);
      }
      if (answer != kNo) return false;
      if (!NotifierRule()) return false;
      if (!Show(unformattedText, UIDialogs::kDialogYesNo)) return Finish(kOutcomeFirst);
      answer = kNoAnswer;
      state = kAskUnformatted;
      return false;
    case kAskUnformatted:
      if (answer == kNoAnswer) {
        if (!card.present) {
          UIDialogs::CloseDialog();
          state = kShowChecking;
        }
        return false;
      }
      UIDialogs::CloseDialog();
      if (answer == kYes) return Finish(kOutcomeFirst);
      answer = kNoAnswer;
      state = kLookForCard;
      return false;
    case kCheckSpace: {
      if (!card.present) {
        state = kLookForCard;
        return false;
      }
      if (!NotifierRule()) return false;
      if (noSpaceText == nullptr || HasRoom(card.card)) return Finish(kOutcomeSecond);
      UIDialogs::CloseDialog();
      const SaveManager* saves = SaveManager::Get();
      const int32_t kilobytes = saves != nullptr ? static_cast<int32_t>((saves->GetRequiredBytes() + 1023) / 1024) : 0;
      if (!ShowText(FormatSaveCount(LookupSaveText(noSpaceText), kilobytes).CStr(), UIDialogs::kDialogYesNo))
        return Finish(kOutcomeFirst);
      timer = 0.0f;
      answer = kNoAnswer;
      state = kAskNoSpace;
      return false;
    }
    case kAskNoSpace:
      if (!card.present) {
        UIDialogs::CloseDialog();
        answer = kNoAnswer;
        state = kLookForCard;
        return false;
      }
      if (answer == kNoAnswer) return false;
      UIDialogs::CloseDialog();
      if (answer == kYes) return Finish(kOutcomeFirst);
      answer = kNoAnswer;
      state = kLookForCard;
      return false;
    default:
      return Finish(kOutcomeFirst);
  }
}

SaveCardCheckTask::SaveCardCheckTask() : CardCheckTask(kSaveCardCheckEvent) {
  missingText = "memunit_missing_cancelsave";
  unformattedText = "memunit_notformatted_cancelsave";
  noSpaceText = "memunit_nospace_cancelsave";
  currentProfile = true;
  offerFormat = true;
}

UICallback* SaveCardCheckTask::Make() { return new SaveCardCheckTask(); }

// ---- the save ----

UICallback* SaveGameTask::Make() { return new SaveGameTask(); }

bool SaveGameTask::Begin() {
  UIDialogs::GetBusyCounter().Acquire();
  return false;
}

void SaveGameTask::End() {
  UIDialogs::GetBusyCounter().Release();
  CloseScreen();
  if (!saved) return;
  // A save made from the save screen closes it, as its Done would.
  UIElement* top = InGameScreens::GetTopScreen();
  const vrk::Symbol* type = top != nullptr ? top->GetTypeSymbol() : nullptr;
  if (type != nullptr && *type == vrk::Symbol("igsavescreen")) top->HandleAccept();
}

void SaveGameTask::Cancel(bool autoCancel) {
  TellParent(kOutcomeSecond);
  if (autoCancel && parent != nullptr) parent->name = vrk::Symbol(kAutoCancelText);
}

bool SaveGameTask::Update() {
  OpenScreen();
  const SaveCardStatus card = PollCard();
  NoteMissingCard(card);
  AdvanceTimer();
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) {
    Cancel(true);
    return true;
  }
  switch (state) {
    case kStart: {
      if (card.ready && saves->AreProfilesCurrent() &&
          saves->ProfileExists(card.card, saves->GetCurrentProfileIndex() + 1)) {
        state = kAsk;
        return false;
      }
      UIEventRegistry::Register(kSaveCardCheckEvent, &SaveCardCheckTask::Make);
      UICallback* check = UIEventRegistry::Dispatch(kSaveCardCheckEvent);
      UIEventRegistry::Unregister(kSaveCardCheckEvent);
      if (check == nullptr) {
        state = kFailed;
        return false;
      }
      check->parent = this;
      if (card.present) {
        SetCardChanged(false);
      } else {
        cardMissingAtStart = true;
      }
      answer = kNoAnswer;
      state = kWaitCheck;
      return false;
    }
    case kWaitCheck:
      if (cancelReported) {
        if (UIDialogs::IsDialogActive()) return false;
        Cancel(true);
        return true;
      }
      if (answer == kOutcomeFirst) {
        Cancel(false);
        cancelReported = true;
        return !UIDialogs::IsDialogActive();
      }
      if (answer != kOutcomeSecond) return false;
      if ((CardChanged() || cardMissingAtStart) && !parentFlag) {
        // Another card than the one the screens showed: they scan it first.
        Cancel(true);
        return true;
      }
      if (parentFlag) {
        overwrite = false;
        state = kShowProgress;
      } else {
        state = kAsk;
      }
      return false;
    case kAsk: {
      if (UIDialogs::IsDialogActive()) return false;
      overwrite = false;
      timer = -1.0f;
      answer = kNoAnswer;
      state = kShowProgress;
      const int32_t current = saves->GetCurrentProfileIndex();
      if (saves->GetState() == SaveManager::kHeld && !saves->IsSlotEmpty(saves->GetCurrentSlot()) &&
          Show("dialog_askoverwritegame", UIDialogs::kDialogYesNo)) {
        overwrite = true;
        state = kWaitAnswer;
      } else if ((CardChanged() || saves->GetLoadedProfileIndex() != current) &&
                 saves->ProfileExists(card.card, current + 1) &&
                 Show("dialog_askoverwriteprofile", UIDialogs::kDialogYesNo)) {
        overwrite = true;
        state = kWaitAnswer;
      } else if (Show("dialog_asksavegame", UIDialogs::kDialogYesNo, true)) {
        state = kWaitAnswer;
      }
      return false;
    }
    case kWaitAnswer:
      if (answer == kNoAnswer && card.present) return false;
      UIDialogs::CloseDialog();
      if (answer == kYes) {
        answer = kNoAnswer;
        state = kShowProgress;
        return false;
      }
      Cancel(false);
      return true;
    case kShowProgress:
      if (UIDialogs::IsDialogActive()) return false;
      Show(overwrite ? "memunit_overwriting" : "memunit_saving", UIDialogs::kNotifier);
      answer = kNoAnswer;
      timer = 0.0f;
      state = kSettle;
      return false;
    case kSettle:
      if (Settled()) state = kSave;
      return false;
    case kSave:
      Save(card);
      return false;
    case kSucceeded:
      saved = true;
      if (!NotifierRule()) return false;
      Show(overwrite ? "memunit_overwritesuccess" : "memunit_savesuccess", UIDialogs::kNotifier);
      timer = 0.0f;
      TellParent(kOutcomeFirst);
      state = kDone;
      return false;
    case kFailed:
      if (!NotifierRule()) return false;
      Show(overwrite ? "memunit_overwritefailed" : "memunit_savefailed", UIDialogs::kDialogOk);
      timer = -1.0f;
      Cancel(true);
      if (markedProfile != -1) {
        saves->ReleaseProfile(markedProfile);
        SetStoreValue(kProfilePresentValueBase + static_cast<uint32_t>(markedProfile), 0);
      }
      state = kDone;
      return false;
    case kDone:
      return NotifierRule();
    default:
      return true;
  }
}

void SaveGameTask::Save(const SaveCardStatus& card) {
  state = kFailed;
  SaveManager* saves = SaveManager::Get();
  if (!card.present || saves == nullptr) return;
  const int32_t n = saves->GetCurrentProfileIndex() + 1;
  const int32_t s = saves->GetCurrentSlot();
  // The first game of a profile takes longer to write (every file of the
  // profile is made): the game's sounds pause meanwhile. Asked before this
  // save names its slot.
  const bool quiet = saves->FindUsedSlot(false) == -1;
  SaveSlot* slot = nullptr;
  SlotDescriptor before;
  if (s == -1) {
    markedProfile = n;
  } else {
    slot = saves->GetSlot(s);
    markedProfile = -1;
    if (saves->GetCurrentProfile() == nullptr) {
      saves->NewProfile(n);
      slot = saves->GetSlot(s);
      markedProfile = n;
    }
    if (slot == nullptr) return;
    before = slot->descriptor;
    if (!slot->SetFromGameFlow()) return;
  }
  if (quiet) PauseGameSounds(1);
  const bool ok = saves->SaveProfile(card.card, n, s);
  if (quiet) PauseGameSounds(0);
  if (!ok) {
    vrk::GetDebugStream().Printf("Saved games: saving profile %d slot %d failed\n", static_cast<int>(n),
                                 static_cast<int>(s));
    if (slot != nullptr) slot->RestoreDescriptor(before);
    return;
  }
  vrk::GetDebugStream().Printf("Saved games: profile %d slot %d saved\n", static_cast<int>(n), static_cast<int>(s));
  SetCardChanged(false);
  saves->SetLoadedProfileIndex(saves->GetCurrentProfileIndex());
  state = kSucceeded;
  if (markedProfile != -1) SetStoreValue(kProfilePresentValueBase + static_cast<uint32_t>(n), 1);
}

// ---- the save and load screens' entries ----

UICallback* SaveLoadScreenEntry::MakeSave() { return new SaveLoadScreenEntry(kSaveScreenEntryEvent); }
UICallback* SaveLoadScreenEntry::MakeLoad() { return new SaveLoadScreenEntry(kLoadScreenEntryEvent); }

bool SaveLoadScreenEntry::Begin() {
  if (ForSave()) vrk::SetWorldStateFlags(kWorldHeldForSaveScreen);
  return false;
}

bool SaveLoadScreenEntry::Update() {
  SaveManager* saves = SaveManager::Get();
  for (;;) {
    const SaveCardStatus card = PollCard();
    NoteMissingCard(card);
    switch (state) {
      case kStart:
        state = kPushScreen;
        if (saves != nullptr && (CardChanged() || !saves->AreProfilesCurrent())) {
          if (!card.present || card.unformatted) {
            // Nothing to scan.
            saves->SetProfilesCurrent(true);
          } else if (UICallback* scan = UIEventRegistry::Dispatch(kProfileScanEvent)) {
            scan->parent = this;
            answer = kNoAnswer;
            state = kWaitScan;
            return false;
          }
        }
        break;
      case kWaitScan:
        if (answer == kNoAnswer) return false;
        if (answer == kOutcomeFirst) {
          state = kPushScreen;
          return false;
        }
        if (ForSave()) vrk::ClearWorldStateFlags(kWorldHeldForSaveScreen);
        return true;
      case kPushScreen:
      default: {
        const bool pushed = InGameScreens::PushScreen(vrk::Symbol(ForSave() ? "igsavescreen" : "igloadscreen"));
        // Without a screen nothing would let the world go again.
        if (!pushed && ForSave()) vrk::ClearWorldStateFlags(kWorldHeldForSaveScreen);
        return true;
      }
    }
  }
}

// ---- the profile scan ----

UICallback* ProfileScanTask::Make() { return new ProfileScanTask(); }

bool ProfileScanTask::Begin() {
  ClearProfileValues();
  return false;
}

bool ProfileScanTask::Update() {
  const SaveCardStatus card = PollCard();
  AdvanceTimer();
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) {
    TellParent(kOutcomeSecond);
    return true;
  }
  switch (state) {
    case kShowChecking:
      if (UIDialogs::IsDialogActive()) return false;
      Show("memunit_checking", UIDialogs::kNotifier);
      DrawScreens();
      timer = 0.0f;
      state = kSettleChecking;
      return false;
    case kSettleChecking:
      if (Settled()) state = kList;
      return false;
    case kList:
      saves->ReleaseProfiles();
      if (!SaveManager::ListProfileFolders(card.card, false, found_, foundCount_) || foundCount_ == 0) {
        // Nothing to read: the card holds no profile.
        saves->SetProfilesCurrent(true);
        TellParent(kOutcomeFirst);
        state = kDone;
        return false;
      }
      state = kShowLoading;
      return false;
    case kShowLoading:
      if (!NotifierRule()) return false;
      Show("memunit_loading", UIDialogs::kNotifier);
      DrawScreens();
      timer = 0.0f;
      state = kSettleLoading;
      return false;
    case kSettleLoading:
      if (Settled()) state = kLoad;
      return false;
    case kLoad: {
      state = kFailed;
      if (!card.ready) return false;
      int32_t count = 0;
      for (int32_t i = 0; i < foundCount_; ++i) {
        const int32_t n = found_[i];
        if (!saves->LoadProfile(card.card, n, -1)) return false;
        SetStoreValue(kProfilePresentValueBase + static_cast<uint32_t>(n), 1);
        SetStoreValue(kAnyProfileValue, 1);
        ++count;
      }
      state = kSucceeded;
      saves->SetProfilesCurrent(true);
      SetStoreValue(kProfilesFoundValue, count);
      return false;
    }
    case kSucceeded:
      if (!NotifierRule()) return false;
      Show("memunit_loadsuccess", UIDialogs::kNotifier);
      TellParent(kOutcomeFirst);
      timer = 0.0f;
      state = kDone;
      return false;
    case kFailed:
      if (!NotifierRule()) return false;
      Show("memunit_loadfailed", UIDialogs::kDialogOk);
      TellParent(kOutcomeSecond);
      timer = -1.0f;
      state = kDone;
      return false;
    case kDone:
    default:
      return NotifierRule();
  }
}

// ---- the start-up profile load ----

UICallback* StartupProfileLoadTask::MakeStartup() { return new StartupProfileLoadTask(kStartupLoadEvent); }
UICallback* StartupProfileLoadTask::MakeWithOptions() {
  return new StartupProfileLoadTask(kStartupLoadWithOptionsEvent);
}

bool StartupProfileLoadTask::Begin() {
  ClearProfileValues();
  return false;
}

bool StartupProfileLoadTask::LoadNotify() const { return IntOptionSet("loadnotify"); }

void StartupProfileLoadTask::LoadProfiles(MemoryUnitDevice* card) {
  SaveManager* saves = SaveManager::Get();
  state = kFailed;
  int32_t count = 0;
  const int32_t current = saves->GetCurrentProfileIndex() + 1;
  for (int32_t i = 0; i < foundCount_; ++i) {
    const int32_t n = found_[i];
    const int32_t slotToLoad = n == current ? saves->GetCurrentSlot() : -1;
    if (!saves->LoadProfile(card, n, slotToLoad)) continue;
    SetStoreValue(kProfilePresentValueBase + static_cast<uint32_t>(n), 1);
    SetStoreValue(kAnyProfileValue, 1);
    ++count;
    SPProfile* profile = saves->GetProfile(n);
    const SaveSlot* slot = profile != nullptr ? profile->GetSlot(slotToLoad) : nullptr;
    if (slotToLoad == -1 || slot == nullptr) continue;
    const CardDate expected = saves->GetExpectedProfileDate();
    saves->SetExpectedProfileDate(CardDate());
    if (!expected.IsZero() && expected.Compare(profile->date) != 0) {
      // Not the card the loader saw.
      vrk::GetDebugStream().Printf("Saved games: profile %d is not the one the loader chose\n", static_cast<int>(n));
      SetCardChanged(true);
      state = kFailed;
      break;
    }
    if (eventId == kStartupLoadWithOptionsEvent) profile->ApplyOptions();
    state = profile->NeedsSave() || slot->IsInvalid() ? kCorrupt : kSucceeded;
  }
  SetStoreValue(kProfilesFoundValue, count);
}

bool StartupProfileLoadTask::Update() {
  const SaveCardStatus card = PollCard();
  AdvanceTimer();
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) return true;
  switch (state) {
    case kStart:
      if (!LoadNotify()) {
        state = kList;
        return false;
      }
      if (UIDialogs::IsDialogActive()) return false;
      Show("memunit_loading", UIDialogs::kNotifier);
      DrawScreens();
      if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(vrk::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
      timer = 0.0f;
      state = kSettle;
      return false;
    case kSettle:
      if (Settled()) state = kList;
      return false;
    case kList:
      saves->ReleaseProfiles();
      state = SaveManager::ListProfileFolders(card.card, true, found_, foundCount_) ? kLoad : kFailed;
      return false;
    case kLoad:
      LoadProfiles(card.card);
      if (state != kSucceeded) {
        // Nothing of a damaged or foreign game is ever restored.
        saves->DiscardState();
        vrk::GetDebugStream().Printf("Saved games: the game to resume cannot be loaded\n");
      }
      return false;
    case kSucceeded:
      if (!NotifierRule()) return false;
      if (LoadNotify()) {
        Show("memunit_loadsuccess", UIDialogs::kNotifier);
        saves->SetProfilesCurrent(true);
        timer = 0.0f;
      }
      state = kDone;
      return false;
    case kFailed:
      if (!NotifierRule()) return false;
      saves->DiscardState();
      Show("memunit_loadfailed", UIDialogs::kDialogOk);
      timer = 0.0f;
      state = kBackToLoader;
      return false;
    case kCorrupt:
      if (!NotifierRule()) return false;
      saves->DiscardState();
      Show("memunit_gamecorrupt", UIDialogs::kDialogOk);
      saves->SetProfilesCurrent(true);
      timer = 0.0f;
      state = kBackToLoader;
      return false;
    case kDone:
      return NotifierRule();
    case kBackToLoader:
    default:
      if (UIDialogs::IsDialogActive()) return false;
      if (s_handBack != nullptr) s_handBack();
      return true;
  }
}

// ---- registration ----

void RegisterSaveEvents() {
  UIEventRegistry* registry = Registry();
  if (registry == nullptr) return;
  registry->savePort = 0;
  UIEventRegistry::Register(kStartupLoadEvent, &StartupProfileLoadTask::MakeStartup);
  UIEventRegistry::Register(kSaveGameEvent, &SaveGameTask::Make);
  UIEventRegistry::Register(kProfileScanEvent, &ProfileScanTask::Make);
  UIEventRegistry::Register(kStartupLoadWithOptionsEvent, &StartupProfileLoadTask::MakeWithOptions);
  UIEventRegistry::Register(kSaveScreenEntryEvent, &SaveLoadScreenEntry::MakeSave);
  UIEventRegistry::Register(kLoadScreenEntryEvent, &SaveLoadScreenEntry::MakeLoad);
  RegisterSavePrompts();
}

}  // namespace sp

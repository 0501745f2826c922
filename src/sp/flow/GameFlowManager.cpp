#include "sp/flow/GameFlowManager.h"

#include <cstring>

#include "app/GameApplication.h"
#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/core/MissionKeySet.h"
#include "script/ScriptObject.h"
#include "sp/save/SaveManager.h"
#include "sp/ui/FrontEnd.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPopupMenu.h"
#include "world/creatures/StateStream.h"

namespace sp {

namespace {

// A "yes" to the save prompt on entering a map opens the save screen, and
// the player saves from there: the map loads only once the screen is
// closed, since loading it resets the HUD and would drop the screen with
// nothing saved.
bool SaveScreenShown() {
  const HUDManager* hud = HUDManager::Get();
  if (hud == nullptr) return false;
  static const vrk::Symbol saveScreen("igsavescreen");
  for (int32_t i = 0; i < hud->GetScreenCount(); ++i) {
    const UIElement* screen = hud->GetScreen(i);
    const vrk::Symbol* type = screen != nullptr ? screen->GetTypeSymbol() : nullptr;
    if (type != nullptr && *type == saveScreen) return true;
  }
  return false;
}

constexpr uint8_t kNoIndex = 255;

vrk::DebugStream& Log() { return vrk::GetDebugStream(); }

PlayerStateStore* Store() { return GetPlayerStateStore(); }

// The saved index of a mission or map: 255 for none.
uint8_t IndexByte(int32_t index) { return index >= 0 && index < kNoIndex ? static_cast<uint8_t>(index) : kNoIndex; }
int32_t IndexFromByte(uint8_t b) { return b == kNoIndex ? -1 : b; }

// A debug menu of names, each item's value its index.
UIPopupMenu* OpenNameMenu(const char* title, const vrk::Array<vrk::Symbol>& names) {
  auto* menu = new UIPopupMenu();
  menu->title = title;
  for (int32_t i = 0; i < names.GetCount(); ++i) menu->SetItemValue(menu->AddItem(names[i].GetText()), static_cast<uint32_t>(i));
  menu->Open();
  return menu;
}

// The chosen item's value, taken (the menu then has no choice); -1 none.
int32_t TakeMenuChoice(UIPopupMenu* menu) {
  if (menu == nullptr || menu->chosen < 0) return -1;
  const int32_t chosen = menu->chosen;
  menu->chosen = -1;
  return static_cast<int32_t>(menu->GetItemValue(chosen));
}

void DeleteMenu(UIPopupMenu*& menu) {
  delete menu;  // closes it when open
  menu = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Script instances

void FlowScriptInstance::Start(const FlowScript& script, vrk::StateReader& reader) {
  vrk::ScriptClass* cls = script.stateClass.Get();
  vrk::ScriptPersistImage* image = script.savedVariables.Get();
  const uint32_t frameSize = image != nullptr ? static_cast<uint32_t>(image->GetValueSize()) : 0;
  // The frame of the saved variables, when the state holds one.
  vrk::Array<uint8_t> frame(vrk::kMemGameFlow);
  if (cls != nullptr && reader.HasSource()) {
    reader.Align();
    if (frameSize > reader.GetRemaining()) {
      reader.Skip(frameSize);  // cut off: reported, and the reader answers defaults from now on
    } else if (frame.Resize(static_cast<int32_t>(frameSize)) && !reader.ReadBytes(frame.Data(), frameSize)) {
      frame.Clear();
    }
  }
  if (cls == nullptr) return;
  vrk::ScriptObject* object = cls->CreateObject();
  if (object == nullptr) return;
  vrk::GarbageCollector::Pin(object);
  if (object_ != nullptr) vrk::GarbageCollector::Unpin(object_);
  object_ = object;
  if (frameSize > 0 && frame.GetCount() == static_cast<int32_t>(frameSize)) {
    vrk::ScriptPersistView view(image);
    view.SetValues(frame.Data());
    view.Apply(script.package.Get());
  }
  object_->Start();
}

void FlowScriptInstance::Save(const FlowScript& script, vrk::StateWriter& writer) const {
  if (object_ == nullptr) return;
  writer.Align();
  vrk::ScriptPersistImage* image = script.savedVariables.Get();
  const int32_t frameSize = image != nullptr ? image->GetValueSize() : 0;
  vrk::Array<uint8_t> frame(vrk::kMemGameFlow);
  if (frameSize <= 0 || !frame.Resize(frameSize)) return;
  for (uint8_t& b : frame) b = 0;
  vrk::ScriptPersistView view(image);
  view.Collect(script.package.Get(), frame.Data());
  writer.WriteBytes(frame.Data(), static_cast<uint32_t>(frameSize));
}

void FlowScriptInstance::Stop() {
  if (object_ == nullptr) return;
  object_->StopExec();
  object_->StopExec();
  object_->FreeData();
  vrk::GarbageCollector::Unpin(object_);
  object_ = nullptr;
}

// ---------------------------------------------------------------------------
// Map slots

void MapSlot::Clear() {
  if (live != nullptr) {
    live->Dump();
    delete live;
    live = nullptr;
  }
  saved.Clear();
  kind = kEmpty;
}

void MapSlot::Save(vrk::StateWriter& writer) const {
  if (kind == kLive && live != nullptr) {
    live->Save(writer);
  } else if (kind == kSaved) {
    writer.WriteBytes(saved.Data(), static_cast<uint32_t>(saved.GetCount()));
  }
}

void MapSlot::Restore(const MapEntry& entry) {
  vrk::Array<uint8_t> bytes = saved;
  saved.Clear();
  kind = kEmpty;
  live = new MapState(name);
  kind = kLive;
  vrk::StateReader reader(bytes.Data(), static_cast<uint32_t>(bytes.GetCount()));
  live->Init(reader, entry);
}

// ---------------------------------------------------------------------------
// Mission state

MissionState::MissionState(MissionData* data) : data_(data) {
  const int32_t count = data != nullptr ? data->maps.GetCount() : 0;
  slots_.Reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    slots_.Add(MapSlot());
    slots_.Back().name = data->maps[i];
  }
  // The keys the player may be given are the running mission's.
  MissionKeySet& keys = MissionKeySet::Get();
  keys.Clear();
  if (data == nullptr) return;
  vrk::Array<vrk::Symbol>* lists[3] = {&keys.nanokeys, &keys.keycodes, &keys.logins};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < data->keys[k].GetCount(); ++i) lists[k]->Add(data->keys[k][i]);
}

MissionState::~MissionState() {
  MissionKeySet::Get().Clear();
  CloseMenu();
  for (MapSlot& slot : slots_) slot.Clear();
}

void MissionState::Load(vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName) {
  script_.Start(data_->script, reader);
  if (PlayerStateStore* store = Store()) store->RestoreMission(reader);
  if (reader.HasSource()) {
    ReadMaps(reader);
  } else {
    StartMaps(mode, mapName);
  }
}

void MissionState::ReadMaps(vrk::StateReader& reader) {
  const int32_t current = IndexFromByte(reader.ReadByte(kNoIndex));
  for (int32_t i = 0; i < slots_.GetCount(); ++i) {
    const int32_t size = reader.EnterBlock();
    if (i != current) {
      MapSlot& slot = slots_[i];
      // A snapshot is read only when the block holds all of it.
      if (size > 0 && static_cast<uint32_t>(size) <= reader.GetRemaining() && slot.saved.Resize(size) &&
          reader.ReadBytes(slot.saved.Data(), static_cast<uint32_t>(size))) {
        slot.kind = MapSlot::kSaved;
      } else {
        slot.saved.Clear();
      }
    } else if (reader.ReadBool(false)) {
      // Saved while the map's entry waited for the save prompt: the map
      // loads fresh at its entry.
      MapEntry entry;
      entry.mode = reader.ReadByte(MapEntry::kDefaultStart);
      vrk::String marker;
      reader.ReadString(marker, vrk::String());
      if (!marker.IsEmpty()) entry.marker = vrk::Symbol(marker);
      LoadMap(i, vrk::StateReader::Empty(), entry);
    } else {
      MapEntry entry;
      entry.mode = MapEntry::kRestore;
      LoadMap(i, reader, entry);
    }
    reader.LeaveBlock();
  }
}

void MissionState::StartMaps(int32_t mode, const vrk::Symbol& mapName) {
  MapEntry entry;
  entry.mode = MapEntry::kDefaultStart;
  switch (mode) {
    case kStartFirst:
      if (!slots_.IsEmpty()) EnterMap(0, entry);
      break;
    case kStartNamed: {
      const int32_t index = FindMap(mapName);
      if (index >= 0) {
        EnterMap(index, entry);
      } else {
        vrk::ReportError("Mission \"%s\" has no map \"%s\"; nothing is entered\n", data_->name.GetText(),
                         mapName.GetText());
      }
      break;
    }
    case kStartEach:
      // A load check: every map is loaded and left again.
      for (int32_t i = 0; i < slots_.GetCount(); ++i) {
        LoadMap(i, vrk::StateReader::Empty(), MapEntry());
        LeaveMap();
      }
      break;
    case kStartMenu:
      OpenMapMenu();
      break;
    default:
      break;
  }
}

void MissionState::Unload() {
  LeaveMap();
  CloseMenu();
  script_.Stop();
}

void MissionState::Save(vrk::StateWriter& writer) const {
  script_.Save(data_->script, writer);
  if (PlayerStateStore* store = Store()) store->SaveMission(writer);
  const int32_t current = GetSavedMapIndex();
  writer.WriteByte(IndexByte(current));
  for (int32_t i = 0; i < slots_.GetCount(); ++i) {
    writer.BeginBlock();
    if (i == current) {
      const bool waiting = state_ == kWaitingForPrompt;
      writer.WriteBool(waiting);
      if (waiting) {
        writer.WriteByte(static_cast<uint8_t>(scheduledMode_));
        writer.WriteString(vrk::String(scheduledEntry_.GetText()));
      } else {
        slots_[i].Save(writer);
      }
    } else {
      slots_[i].Save(writer);
    }
    writer.EndBlock();
  }
}

int32_t MissionState::GetSavedMapIndex() const {
  if (state_ == kMapRunning) return mapIndex_;
  if (state_ == kWaitingForPrompt) return scheduledIndex_;
  return -1;
}

int32_t MissionState::FindMap(const vrk::Symbol& name) const { return data_ != nullptr ? data_->FindMap(name) : -1; }

void MissionState::LoadMap(int32_t index, vrk::StateReader& reader, const MapEntry& entry) {
  if (index < 0 || index >= slots_.GetCount()) return;
  state_ = kLoadingMap;
  mapIndex_ = index;
  MapSlot& slot = slots_[index];
  slot.Clear();
  slot.live = new MapState(slot.name);
  slot.kind = MapSlot::kLive;
  Log().Printf("Game flow: map \"%s\" entered (mission \"%s\", entry %d)\n", slot.name.GetText(),
               data_->name.GetText(), entry.mode);
  slot.live->Init(reader, entry);
  state_ = kMapRunning;
}

void MissionState::EnterMap(int32_t index, const MapEntry& entry) {
  if (index < 0 || index >= slots_.GetCount()) return;
  if (IsOptionBSet()) {
    LoadMap(index, vrk::StateReader::Empty(), entry);
    return;
  }
  const int32_t previous = state_;
  state_ = kWaitingForPrompt;
  scheduledIndex_ = index;
  scheduledMode_ = entry.mode;
  scheduledEntry_ = entry.marker;
  // The capture records the map about to be entered: a restart comes back
  // here, at its entry.
  SaveManager* saves = SaveManager::Get();
  if (saves != nullptr) saves->CaptureState();
  // A profile is current once its record has been read from the card.
  const bool offer = saves != nullptr && saves->GetCurrentProfile() != nullptr && !IsMemorialMap(index) &&
                     previous != kMenu && (data_ == nullptr || data_->saveOnEntry[index] != 0);
  if (offer) {
    if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(vrk::kColorBlack, 0.0f);
    UIEventRegistry::Dispatch(kSavePromptEvent);
  }
}

void MissionState::LeaveMap() {
  if (state_ != kMapRunning && state_ != kLeavingMap) return;
  state_ = kUnloadingMap;
  if (mapIndex_ >= 0 && mapIndex_ < slots_.GetCount()) {
    Log().Printf("Game flow: map \"%s\" left\n", slots_[mapIndex_].name.GetText());
    slots_[mapIndex_].Clear();
  }
  state_ = kNoMap;
  mapIndex_ = -1;
}

int32_t MissionState::ScheduleMapChange(const vrk::Symbol& name, const vrk::Symbol& entry) {
  if (state_ != kMapRunning) return 2;
  const int32_t index = FindMap(name);
  if (index < 0 || index == mapIndex_) return index;
  MapState* map = GetCurrentMap();
  if (map == nullptr || map->RequestExit(MapState::kExitLeave) == 0) return 1;
  scheduledIndex_ = index;
  scheduledEntry_ = entry;
  scheduledMode_ = entry.IsEmpty() ? MapEntry::kDefaultStart : MapEntry::kNamedMarker;
  state_ = kLeavingMap;
  return 3;
}

int32_t MissionState::Update(float dt) {
  switch (state_) {
    case kLeavingMap: {
      MapState* map = GetCurrentMap();
      if (map == nullptr || map->Update(dt) == MapState::kStepFinished) {
        const int32_t left = mapIndex_;
        LeaveMap();
        const int32_t target = scheduledIndex_;
        MapEntry entry;
        entry.mode = scheduledMode_;
        entry.marker = scheduledEntry_;
        scheduledIndex_ = -1;
        scheduledMode_ = 0;
        scheduledEntry_ = vrk::Symbol();
        if (target < 0 || target >= slots_.GetCount()) return 3;
        if (slots_[target].kind == MapSlot::kSaved) {
          mapIndex_ = target;
          state_ = kLoadingMap;
          Log().Printf("Game flow: map \"%s\" entered from its saved state\n", slots_[target].name.GetText());
          slots_[target].Restore(entry);
          state_ = kMapRunning;
        } else if (target == left) {
          LoadMap(target, vrk::StateReader::Empty(), entry);
        } else {
          EnterMap(target, entry);
        }
      }
      return 3;
    }
    case kWaitingForPrompt: {
      if (UIDialogs::IsDialogActive() || UIEventRegistry::IsActive(kSavePromptEvent) ||
          UIEventRegistry::IsActive(kSaveScreenEvent) || UIEventRegistry::IsActive(kSaveEvent) || SaveScreenShown())
        return 0;
      const int32_t target = scheduledIndex_;
      MapEntry entry;
      entry.mode = scheduledMode_;
      entry.marker = scheduledEntry_;
      scheduledIndex_ = -1;
      scheduledMode_ = 0;
      scheduledEntry_ = vrk::Symbol();
      LoadMap(target, vrk::StateReader::Empty(), entry);
      return 0;
    }
    case kMenu: {
      const int32_t chosen = TakeMenuChoice(menu_);
      if (chosen >= 0) {
        CloseMenu();
        MapEntry entry;
        entry.mode = MapEntry::kDefaultStart;
        EnterMap(chosen, entry);
      }
      return 0;
    }
    case kMapRunning: {
      MapState* map = GetCurrentMap();
      const int32_t r = map != nullptr ? map->Update(dt) : 0;
      return r == MapState::kStepBusy || r == MapState::kStepFinished ? r : 0;
    }
    default:
      return 0;
  }
}

void MissionState::OpenMapMenu() {
  DeleteMenu(menu_);
  menu_ = OpenNameMenu("Select Map", data_->maps);
  state_ = kMenu;
}

void MissionState::UpdateMenu() {
  if (state_ == kMenu && menu_ != nullptr) menu_->HandleInput();
}

void MissionState::CloseMenu() { DeleteMenu(menu_); }

bool MissionState::IsMemorialMap(int32_t index) const {
  if (data_ == nullptr || index < 0 || index >= data_->maps.GetCount()) return false;
  return std::strstr(data_->maps[index].GetText(), "memorial") != nullptr;
}

MapState* MissionState::GetCurrentMap() const {
  if (mapIndex_ < 0 || mapIndex_ >= slots_.GetCount()) return nullptr;
  return slots_[mapIndex_].kind == MapSlot::kLive ? slots_[mapIndex_].live : nullptr;
}

// ---------------------------------------------------------------------------
// Global state

GlobalState::GlobalState(GameFlow* flow) : flow_(flow) {}

GlobalState::~GlobalState() {
  Unload();
  CloseMenu();
}

void GlobalState::Load(vrk::StateReader& reader, const FlowRequest* request) {
  script_.Start(flow_->script, reader);
  FallenNameList::Load(reader);
  if (PlayerStateStore* store = Store()) store->RestoreGlobal(reader);
  if (reader.HasSource()) {
    const int32_t index = IndexFromByte(reader.ReadByte(kNoIndex));
    reader.EnterBlock();
    if (index < 0 || index >= flow_->missions.GetCount()) {
      // A saved game whose mission is not in this game flow cannot go on.
      vrk::ReportError("Game flow \"%s\": the saved game names mission %d of %d; it cannot be resumed\n",
                       flow_->name.GetText(), index, flow_->missions.GetCount());
      failedMission_ = flow_->name;
    } else {
      LoadMission(index, reader, -1, vrk::Symbol());
    }
    reader.LeaveBlock();
    return;
  }
  if (request == nullptr) return;
  switch (request->flowMode) {
    case kStartFirst:
      LoadMission(0, vrk::StateReader::Empty(), request->missionMode, request->mapName);
      break;
    case kStartNamed: {
      const int32_t index = FindMission(request->missionName);
      if (index >= 0) {
        LoadMission(index, vrk::StateReader::Empty(), request->missionMode, request->mapName);
      } else {
        vrk::ReportError("Game flow \"%s\" has no mission \"%s\"\n", flow_->name.GetText(),
                         request->missionName.GetText());
        failedMission_ = request->missionName;
      }
      break;
    }
    case kStartEach:
      // A load check: every mission is loaded and ended again.
      for (int32_t i = 0; i < flow_->missions.GetCount(); ++i) {
        if (LoadMission(i, vrk::StateReader::Empty(), request->missionMode, request->mapName)) EndMission();
      }
      break;
    case kStartMenu:
      OpenMissionMenu();
      break;
    default:
      break;
  }
}

void GlobalState::Unload() {
  EndMission();
  script_.Stop();
}

void GlobalState::Save(vrk::StateWriter& writer) const {
  script_.Save(flow_->script, writer);
  FallenNameList::Save(writer);
  if (PlayerStateStore* store = Store()) store->SaveGlobal(writer);
  writer.WriteByte(IndexByte(missionIndex_));
  writer.BeginBlock();
  if (mission_ != nullptr) mission_->Save(writer);
  writer.EndBlock();
}

int32_t GlobalState::FindMission(const vrk::Symbol& name) const {
  for (int32_t i = 0; i < flow_->missions.GetCount(); ++i)
    if (flow_->missions[i] == name) return i;
  return -1;
}

int32_t GlobalState::GetCurrentMapIndex() const { return mission_ != nullptr ? mission_->GetMapIndex() : -1; }

int32_t GlobalState::LoadMission(int32_t index, vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName) {
  if (index < 0 || index >= flow_->missions.GetCount()) return 0;
  const vrk::Symbol name = flow_->missions[index];
  vrk::RefPtr<MissionData> data = FindMissionData(name);
  if (data.Get() == nullptr) {
    vrk::ReportError("Game flow \"%s\": mission \"%s\" cannot be loaded\n", flow_->name.GetText(), name.GetText());
    failedMission_ = name;
    return 0;
  }
  missionIndex_ = index;
  Log().Printf("Game flow: mission \"%s\" started (%d of %d)\n", name.GetText(), index + 1,
               flow_->missions.GetCount());
  StartMission(data.Get(), reader, mode, mapName);
  return 1;
}

void GlobalState::StartMission(MissionData* data, vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName) {
  state_ = kLoading;
  delete mission_;
  mission_ = new MissionState(data);
  mission_->Load(reader, mode, mapName);
  state_ = kRunning;
}

void GlobalState::EndMission() {
  if (state_ != kRunning && state_ != kLeaving) return;
  state_ = kUnloading;
  if (mission_ != nullptr) {
    Log().Printf("Game flow: mission \"%s\" ended\n", mission_->GetData()->name.GetText());
    mission_->Unload();
  }
  state_ = kNoMission;
  delete mission_;
  mission_ = nullptr;
  missionIndex_ = -1;
}

int32_t GlobalState::Update() {
  if (state_ == kMenu) {
    if (menu_ != nullptr) menu_->HandleInput();
    return 0;
  }
  if (state_ == kRunning && mission_ != nullptr) mission_->UpdateMenu();
  return 2;
}

int32_t GlobalState::Step(float dt) {
  switch (state_) {
    case kRunning:
      return mission_ != nullptr && mission_->Update(dt) == 3 ? 1 : 0;
    case kLeaving: {
      if (mission_ != nullptr && mission_->Update(dt) != 2) return 0;
      EndMission();
      if (nextMissionIndex_ < 0) return 3;
      const int32_t next = nextMissionIndex_;
      nextMissionIndex_ = -1;
      return LoadMission(next, vrk::StateReader::Empty(), kStartFirst, vrk::Symbol()) ? 2 : 3;
    }
    case kMenu: {
      const int32_t chosen = TakeMenuChoice(menu_);
      if (chosen < 0) return 0;
      CloseMenu();
      state_ = kNoMission;
      return LoadMission(chosen, vrk::StateReader::Empty(), kStartMenu, vrk::Symbol()) ? 0 : 3;
    }
    case kNoMission:
      // A mission that could not be loaded ends the game flow.
      return failedMission_.IsEmpty() ? 0 : 3;
    default:
      return 0;
  }
}

bool GlobalState::RequestFlowExit(int32_t kind) {
  MapState* map = mission_ != nullptr ? mission_->GetCurrentMap() : nullptr;
  return map == nullptr || map->RequestExit(kind) != 0;
}

int32_t GlobalState::RequestNextMission() {
  if (state_ != kRunning) return state_;
  // A next mission leaves the current map: without one (between maps, or
  // while a menu or the save prompt is open) the request is refused.
  MapState* map = mission_ != nullptr ? mission_->GetCurrentMap() : nullptr;
  if (map == nullptr || map->RequestExit(MapState::kExitLeave) == 0) return 0;
  nextMissionIndex_ = missionIndex_ + 1 < flow_->missions.GetCount() ? missionIndex_ + 1 : -1;
  state_ = kLeaving;
  return 3;
}

void GlobalState::RequestEndOfFlow() {
  if (state_ != kRunning || !RequestFlowExit(MapState::kExitEndOfFlow)) return;
  state_ = kLeaving;
  nextMissionIndex_ = -1;
}

void GlobalState::RequestQuitFlow() {
  if (state_ != kRunning || !RequestFlowExit(MapState::kExitQuitFlow)) return;
  state_ = kLeaving;
  nextMissionIndex_ = -1;
}

void GlobalState::OpenMissionMenu() {
  DeleteMenu(menu_);
  menu_ = OpenNameMenu("Select Mission", flow_->missions);
  state_ = kMenu;
}

void GlobalState::CloseMenu() { DeleteMenu(menu_); }

void GlobalState::RecordLevelTime(float seconds) {
  const int32_t map = GetCurrentMapIndex();
  for (LevelTime& entry : levelTimes_) {
    if (entry.mission == missionIndex_ && entry.map == map) {
      if (seconds < entry.seconds) entry.seconds = seconds;
      return;
    }
  }
  levelTimes_.Add(LevelTime{missionIndex_, map, seconds});
}

// ---------------------------------------------------------------------------
// Front end

bool FrontEndState::Load(const FlowRequest& request) {
  flow_ = FindGameFlow(request.flowName);
  if (flow_.Get() == nullptr) return false;
  if (!FrontEnd::Init()) {
    flow_ = nullptr;
    return false;
  }
  if (!flow_->frontEndMap.IsEmpty()) {
    titleMap_ = new MapState(flow_->frontEndMap);
    titleMap_->Init(vrk::StateReader::Empty(), MapEntry());
  }
  // The title opens on the marketing pages, from black.
  if (!IsOptionBSet()) FrontEnd::RequestScreen(vrk::Symbol("femarkettingscreen"), vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
  return true;
}

void FrontEndState::Unload() {
  FrontEnd::Shutdown();
  if (titleMap_ != nullptr) {
    titleMap_->Dump();
    delete titleMap_;
    titleMap_ = nullptr;
  }
  chosenMission_ = vrk::Symbol();
  chosenMap_ = vrk::Symbol();
  flow_ = nullptr;
}

void FrontEndState::SetChoice(const vrk::Symbol& mission, const vrk::Symbol& map) {
  if (!chosenMission_.IsEmpty() || !chosenMap_.IsEmpty()) return;
  chosenMission_ = mission;
  chosenMap_ = map;
}

bool FrontEndState::GetChoice(vrk::Symbol& flow, vrk::Symbol& mission, vrk::Symbol& map) const {
  flow = flow_.Get() != nullptr ? flow_->name : vrk::Symbol();
  mission = chosenMission_;
  map = chosenMap_;
  return !flow.IsEmpty() && !mission.IsEmpty() && !map.IsEmpty();
}

vrk::Region* FrontEndState::GetFirstRegion() const { return titleMap_ != nullptr ? titleMap_->GetFirstRegion() : nullptr; }

// ---------------------------------------------------------------------------
// The manager

GameFlowManager* GameFlowManager::s_instance = nullptr;

void GameFlowManager::Create() {
  if (s_instance == nullptr) s_instance = new GameFlowManager();
}

void GameFlowManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
  FallenNameList::Release();
}

GameFlowManager::~GameFlowManager() {
  End();
  delete playerStore_;
}

void GameFlowManager::CreatePlayerStore() {
  if (playerStore_ == nullptr) playerStore_ = new PlayerStateStore();
  playerStore_->LoadPlayerClass();
}

int32_t GameFlowManager::Start(const FlowRequest& request) {
  loadFailure_ = vrk::Symbol();
  vrk::RefPtr<GameFlow> flow = FindGameFlow(request.flowName);
  if (flow.Get() == nullptr) {
    vrk::ReportError("Game flow \"%s\" cannot be loaded\n", request.flowName.GetText());
    // A failure with no name is a failure all the same: the caller must not
    // take it for a game flow that ended and start it again.
    loadFailure_ = request.flowName.IsEmpty() ? vrk::Symbol("(none)") : request.flowName;
    return 0;
  }
  Log().Printf("Game flow \"%s\" started\n", flow->name.GetText());
  global_ = new GlobalState(flow.Get());
  global_->Load(vrk::StateReader::Empty(), &request);
  return 1;
}

void GameFlowManager::End() {
  pendingLevel_ = vrk::Symbol();
  pendingRestart_ = false;
  if (global_ != nullptr) {
    const vrk::Symbol failed = global_->GetFailedMission();
    global_->Unload();
    Log().Printf("Game flow \"%s\" ended\n", global_->GetGameFlow()->name.GetText());
    delete global_;
    global_ = nullptr;
    if (!failed.IsEmpty()) loadFailure_ = failed;
  }
}

int32_t GameFlowManager::Update(float) { return global_ != nullptr ? global_->Update() : 0; }

void GameFlowManager::RunQueuedRequests() {
  const vrk::Symbol level = pendingLevel_;
  const bool restart = pendingRestart_;
  pendingLevel_ = vrk::Symbol();
  pendingRestart_ = false;
  MissionState* mission = global_ != nullptr ? global_->GetMissionState() : nullptr;
  if (restart) {
    MapState* map = mission != nullptr ? mission->GetCurrentMap() : nullptr;
    if (map == nullptr || map->RequestExit(MapState::kExitRestart) == 0)
      vrk::ReportError("Game flow: a restart was asked for while no map runs; nothing restarts\n");
  }
  if (level.IsEmpty()) return;
  if (mission == nullptr) {
    vrk::ReportError("Game flow: a switch to level \"%s\" was asked for while no mission runs; ignored\n",
                     level.GetText());
  } else if (mission->FindMap(level) >= 0) {
    mission->ScheduleMapChange(level, vrk::Symbol());
  } else {
    global_->RequestNextMission();
  }
}

bool GameFlowManager::Step(float dt) {
  if (global_ == nullptr) return true;
  RunQueuedRequests();
  if (global_->Step(dt) != 3) return false;
  if (!global_->GetFailedMission().IsEmpty()) loadFailure_ = global_->GetFailedMission();
  return true;
}

void GameFlowManager::Save(vrk::StateWriter& writer) {
  if (global_ == nullptr) return;
  if (playerStore_ != nullptr) playerStore_->Capture();
  writer.WriteString(vrk::String(global_->GetGameFlow()->name.GetText()));
  global_->Save(writer);
}

void GameFlowManager::Restore(vrk::StateReader& reader) {
  End();
  loadFailure_ = vrk::Symbol();
  vrk::String name;
  reader.ReadString(name, vrk::String());
  vrk::RefPtr<GameFlow> flow = name.IsEmpty() ? nullptr : FindGameFlow(vrk::Symbol(name));
  if (flow.Get() == nullptr) {
    vrk::ReportError("Saved game: game flow \"%s\" cannot be loaded\n", name.CStr());
    loadFailure_ = vrk::Symbol(name.IsEmpty() ? "(none)" : name.CStr());
    return;
  }
  Log().Printf("Game flow \"%s\" restored\n", flow->name.GetText());
  global_ = new GlobalState(flow.Get());
  global_->Load(reader, nullptr);
}

MissionState* GetCurrentMissionState() {
  GameFlowManager* manager = GameFlowManager::Get();
  GlobalState* global = manager != nullptr ? manager->GetGlobalState() : nullptr;
  return global != nullptr ? global->GetMissionState() : nullptr;
}

MapState* GetCurrentMap() {
  MissionState* mission = GetCurrentMissionState();
  return mission != nullptr ? mission->GetCurrentMap() : nullptr;
}

PlayerStateStore* GetPlayerStateStore() {
  GameFlowManager* manager = GameFlowManager::Get();
  return manager != nullptr ? manager->GetPlayerStore() : nullptr;
}

}  // namespace sp

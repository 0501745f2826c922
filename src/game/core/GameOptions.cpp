#include "game/core/GameOptions.h"

#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/core/GameTuneRecords.h"
#include "platform/RumbleManager.h"
#include "render/device/RenderDevice.h"
#include "ui/UIDataStore.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"

GameOptions* GameOptions::s_instance = nullptr;

namespace {

GameOptions::LayoutSink s_layoutSink = nullptr;

struct IntDefault {
  uint32_t id;
  int32_t value;
};
// A float option's default and the range it may hold.
struct FloatDefault {
  uint32_t id;
  float value;
  float minimum;
  float maximum;
  const char* name;
};
constexpr IntDefault kIntDefaults[] = {{kOptionVibration, 1}, {kOptionStereo, 1},        {kOptionInvertLook, 0},
                                       {kOptionKept, 0},      {kOptionHints, 0},         {kOptionOnFootLayout, 7},
                                       {kOptionVehicleLayout, 0}};
// Volumes run from silent to full; the colour scale is applied doubled, up
// to the display's full scale; look sensitivity scales the look axes.
constexpr FloatDefault kFloatDefaults[] = {{kOptionColourScale, 0.5f, 0.0f, 1.0f, "colour scale"},
                                           {kOptionEffectsVolume, 1.0f, 0.0f, 1.0f, "effects volume"},
                                           {kOptionMusicVolume, 1.0f, 0.0f, 1.0f, "music volume"},
                                           {kOptionVoiceVolume, 1.0f, 0.0f, 1.0f, "voice volume"},
                                           {kOptionLookSensitivity, 1.0f, 0.0f, 10.0f, "look sensitivity"}};
// The flag bit of each on/off option in the profile record.
constexpr IntDefault kFlagBits[] = {{kOptionInvertLook, ProfileOptionRecord::kFlagInvertLook},
                                    {kOptionVibration, ProfileOptionRecord::kFlagVibration},
                                    {kOptionStereo, ProfileOptionRecord::kFlagStereo},
                                    {kOptionKept, ProfileOptionRecord::kFlagKept},
                                    {kOptionHints, ProfileOptionRecord::kFlagHints}};

const FloatDefault* FloatOption(uint32_t id) {
  for (const FloatDefault& d : kFloatDefaults)
    if (d.id == id) return &d;
  return nullptr;
}

// Sets current of an existing value object, else stores a new one holding
// value as saved and current.
void LoadInt(uint32_t id, int32_t value) {
  UIDataStore* store = UIDataStore::Get();
  if (UIIntValue* v = store->GetValue(id)) {
    v->current = value;
    return;
  }
  store->SetValue(id, new UIIntValue(value));
}

// A value outside the option's range (or no number) takes its default,
// reported; false then.
bool LoadFloat(uint32_t id, float value) {
  bool inRange = true;
  if (const FloatDefault* option = FloatOption(id);
      option != nullptr && !(value >= option->minimum && value <= option->maximum)) {
    vrk::ReportError("Profile options: the %s %g lies outside %g to %g; the default %g is taken\n", option->name,
                     static_cast<double>(value), static_cast<double>(option->minimum),
                     static_cast<double>(option->maximum), static_cast<double>(option->value));
    value = option->value;
    inRange = false;
  }
  UIDataStore* store = UIDataStore::Get();
  if (UIFloatValue* v = store->GetFloat(id)) {
    v->current = value;
    return inRange;
  }
  store->SetFloat(id, new UIFloatValue(value));
  return inRange;
}

bool IntSet(uint32_t id) {
  const UIDataStore* store = UIDataStore::Get();
  const UIIntValue* v = store ? store->GetValue(id) : nullptr;
  return v && v->current != 0;
}

float FloatOr(uint32_t id, float absent) {
  const UIDataStore* store = UIDataStore::Get();
  const UIFloatValue* v = store ? store->GetFloat(id) : nullptr;
  return v ? v->current : absent;
}

void WriteWord(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t ReadWord(const uint8_t* in) {
  return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Parameter 0 (volume) of each named sound group of the global emitter.
void SetGroupVolumes(std::initializer_list<const char*> groups, float volume) {
  vrk::SoundManager* sound = vrk::GetSoundManager();
  if (!sound) return;
  for (const char* name : groups)
    vrk::SoundEmitter::SetVectorParam(sound->GetEmitter(), sound->FindGroup(vrk::Symbol(name)), 0, volume);
}

}  // namespace

bool ProfileOptionRecord::Read(const uint8_t* data, uint32_t size) {
  if (!data || size < kSize) return false;
  flags = ReadWord(data);
  onFootLayout = static_cast<int32_t>(ReadWord(data + 4));
  vehicleLayout = static_cast<int32_t>(ReadWord(data + 8));
  musicVolume = BitsFloat(ReadWord(data + 12));
  effectsVolume = BitsFloat(ReadWord(data + 16));
  voiceVolume = BitsFloat(ReadWord(data + 20));
  colourScale = BitsFloat(ReadWord(data + 24));
  lookSensitivity = BitsFloat(ReadWord(data + 28));
  return true;
}

void ProfileOptionRecord::Write(uint8_t out[kSize]) const {
  WriteWord(out, flags);
  WriteWord(out + 4, static_cast<uint32_t>(onFootLayout));
  WriteWord(out + 8, static_cast<uint32_t>(vehicleLayout));
  WriteWord(out + 12, FloatBits(musicVolume));
  WriteWord(out + 16, FloatBits(effectsVolume));
  WriteWord(out + 20, FloatBits(voiceVolume));
  WriteWord(out + 24, FloatBits(colourScale));
  WriteWord(out + 28, FloatBits(lookSensitivity));
}

void GameOptions::Create() {
  if (!s_instance) s_instance = new GameOptions();
}

void GameOptions::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void GameOptions::SetLayoutSink(LayoutSink sink) { s_layoutSink = sink; }
GameOptions::LayoutSink GameOptions::GetLayoutSink() { return s_layoutSink; }

void GameOptions::SetDefaults() {
  UIDataStore* store = UIDataStore::Get();
  if (!store) return;
  for (const IntDefault& d : kIntDefaults) store->SetValue(d.id, new UIIntValue(d.value));
  for (const FloatDefault& d : kFloatDefaults) store->SetFloat(d.id, new UIFloatValue(d.value));
}

bool GameOptions::LoadFromProfile(const ProfileOptionRecord& record) {
  if (!UIDataStore::Get()) return false;
  for (const IntDefault& f : kFlagBits) LoadInt(f.id, (record.flags & static_cast<uint32_t>(f.value)) ? 1 : 0);
  LoadInt(kOptionOnFootLayout, record.onFootLayout);
  LoadInt(kOptionVehicleLayout, record.vehicleLayout);
  bool inRange = LoadFloat(kOptionMusicVolume, record.musicVolume);
  inRange &= LoadFloat(kOptionEffectsVolume, record.effectsVolume);
  inRange &= LoadFloat(kOptionVoiceVolume, record.voiceVolume);
  inRange &= LoadFloat(kOptionColourScale, record.colourScale);
  inRange &= LoadFloat(kOptionLookSensitivity, record.lookSensitivity);
  return inRange;
}

void GameOptions::SaveToProfile(ProfileOptionRecord& record) {
  const UIDataStore* store = UIDataStore::Get();
  record.flags = 0;
  for (const IntDefault& f : kFlagBits)
    if (IntSet(f.id)) record.flags |= static_cast<uint32_t>(f.value);
  // The layout words keep what they held when the options are absent.
  if (const UIIntValue* v = store ? store->GetValue(kOptionOnFootLayout) : nullptr) record.onFootLayout = v->current;
  if (const UIIntValue* v = store ? store->GetValue(kOptionVehicleLayout) : nullptr) record.vehicleLayout = v->current;
  record.musicVolume = FloatOr(kOptionMusicVolume, 1.0f);
  record.effectsVolume = FloatOr(kOptionEffectsVolume, 1.0f);
  record.voiceVolume = FloatOr(kOptionVoiceVolume, 1.0f);
  record.colourScale = FloatOr(kOptionColourScale, 0.5f);
  record.lookSensitivity = FloatOr(kOptionLookSensitivity, 1.0f);
}

bool GameOptions::IsLookInverted() { return IntSet(kOptionInvertLook); }
bool GameOptions::AreHintsEnabled() { return IntSet(kOptionHints); }
float GameOptions::GetLookSensitivity() { return FloatOr(kOptionLookSensitivity, 1.0f); }

void GameOptions::Apply() {
  if (RumbleManager* rumble = GetRumbleManager()) {
    if (IntSet(kOptionVibration))
      rumble->Enable();
    else
      rumble->Disable();
  }
  if (s_layoutSink) s_layoutSink(ControllerConfig::GetActiveOnFootLayout(), ControllerConfig::GetActiveVehicleLayout());
  SetGroupVolumes({"music", "ui_music"}, FloatOr(kOptionMusicVolume, 1.0f));
  SetGroupVolumes({"sfx", "vo", "sniper", "streams", "ring", "hud", "cin"}, FloatOr(kOptionEffectsVolume, 1.0f));
  const float w = 2.0f * FloatOr(kOptionColourScale, 0.5f);
  if (PS2RenderDevice* device = GetRenderDevice()) device->SetDisplayColour(w, w, w);
}

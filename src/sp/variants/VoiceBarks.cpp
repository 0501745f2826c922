#include "sp/variants/VoiceBarks.h"

#include "foundation/DebugOutput.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/CreatureSound.h"

namespace sp {

namespace {

uint32_t g_spoken = 0;

}  // namespace

VoiceLine::~VoiceLine() { Stop(); }

void VoiceLine::Stop() {
  if (instance_ != nullptr) vrk::StopSoundHandle(&instance_);
  instance_ = nullptr;
  priority_ = -1.0f;
}

bool VoiceLine::IsPlaying() const { return instance_ != nullptr && instance_->IsPlaying(); }

bool VoiceBarks::Speak(vrk::Creature* creature, const char* name, const char* suffix) {
  if (creature == nullptr || name == nullptr || name[0] == '\0') return false;
  ++g_spoken;
  BarkSoundQuery query;
  query.line = vrk::String(name);
  if (suffix != nullptr) query.line += suffix;
  query.sound = query.line;
  creature->SendMessage(vrk::CreatureMessage(BarkSoundQuery::kId, BarkSoundQuery::kMode, &query));
  vrk::GetDebugStream().Printf("voice: %s barks \"%s\"\n", creature->GetName().GetText(), query.line.CStr());

  auto* line = static_cast<VoiceLine*>(creature->GetComponent(VoiceLine::kComponentKey));
  if (line != nullptr && line->IsPlaying() && !(line->priority_ < query.priority)) return false;
  vrk::SoundManager* manager = vrk::GetSoundManager();
  vrk::Sound* sound = manager != nullptr ? manager->FindSound(vrk::Symbol(query.sound.CStr())) : nullptr;
  if (sound == nullptr) return false;
  if (line == nullptr) {
    line = new VoiceLine;
    if (line == nullptr) return false;
    creature->SetComponent(VoiceLine::kComponentKey, line);
  }
  line->Stop();
  vrk::StartSoundInstance(sound, &line->instance_, &creature->GetPosition());
  line->priority_ = query.priority;
  return line->instance_ != nullptr;
}

uint32_t VoiceBarks::GetSpokenCount() { return g_spoken; }

}  // namespace sp

// Scripted sound records (the keyword record of a "sound" chunk whose type
// is "scripted") as the sound manager reads them, with a "sounds" script
// package loaded: a symbol list, then the chunk. A scripted sound that comes
// of it is started, updated, given new parameters, stopped and released.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "fuzz/support/ChunkLoad.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"
#include "support/SoundScriptNatives.h"
#include "tools/ScriptAssembler.h"
#include "vrkSound/ScriptedSound.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundScriptObject.h"

namespace {

// "birds" plays layer 0 and waits for it; its variables take presets.
const char* const kSounds = R"(
package sounds
import native
class birds extends soundscript
  state idle
  state stopped
  state playing
  var char mode = 1
  var int count = 5
  var float gain = 0.5
  func Sing() kind 2
    imm 0
    self
    ncall PlayLayer
    imm 0
    self
    latent WaitLayer
    imm 1
    goto
  end
  entry playing Sing
end
class plain
end
)";

void Exercise(vrk::SoundScript* sound) {
  vrk::SoundInst* instance = sound->CreateInstance(nullptr);
  if (instance == nullptr) return;
  instance->Start();
  instance->SetVolume(0.5f);
  instance->SetPitch(1.0f);
  instance->SetMaxDistance(20.0f);
  for (int update = 0; update < 3; ++update) instance->Update(0.05f);
  instance->StopNow();
  instance->Release();
}

}  // namespace

VX_FUZZ_TARGET(scripted_sound) {
  static const std::vector<uint8_t> scripts = [] {
    std::string error;
    return tools::AssembleScriptFile(std::string(support::kSoundScriptNatives) + kSounds, &error);
  }();
  console::test::RunOnEe([&] {
    fuzz::ChunkLoadScope scope;
    vrk::ScriptVM::Get()->AddNativeType(vrk::NewSoundScriptType());
    scope.Load(scripts.data(), scripts.size());
    vrk::CreateSoundManager();
    {
      vrk::RefPtr<vrk::DummySound> layer(new vrk::DummySound(vrk::Symbol("tone")));
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(vrk::GetSoundManager()->Read(body.Input(), vrk::Symbol("fuzzed")));
      if (auto* sound = dynamic_cast<vrk::SoundScript*>(vrk::Sound::FromDefinition(read.Get()))) Exercise(sound);
    }
    vrk::DestroySoundManager();
  });
}

#include "platform/PadInput.h"

#include "platform/PS2ControllerPlaybackStream.h"
#include "platform/PS2Pad.h"

namespace {

struct Holder : InputHeapObject {
  PS2PadSystem* system = nullptr;
  PS2ControllerPlaybackStream* playback = nullptr;
};

Holder* g_holder = nullptr;

}  // namespace

void PadInput::Create(int32_t mode) {
  if (g_holder != nullptr) return;
  g_holder = new (kCategory) Holder;
  if (g_holder != nullptr) g_holder->system = new (kCategory) PS2PadSystem(mode);
}

void PadInput::Destroy() {
  if (g_holder == nullptr) return;
  StopPlayback();
  delete g_holder->system;
  delete g_holder;
  g_holder = nullptr;
}

bool PadInput::Exists() { return g_holder != nullptr; }

void PadInput::Poll() {
  if (g_holder == nullptr) return;
  if (g_holder->system) g_holder->system->Update();
  if (g_holder->playback && g_holder->playback->Advance()) StopPlayback();
}

ControllerDevice* PadInput::GetDevice() {
  if (g_holder == nullptr) return nullptr;
  if (g_holder->playback) return g_holder->playback;
  return GetPad();
}

PS2Pad* PadInput::GetPad() {
  return g_holder && g_holder->system ? g_holder->system->GetPad(0) : nullptr;
}

PS2PadSystem* PadInput::GetPadSystem() { return g_holder ? g_holder->system : nullptr; }

void PadInput::StartPlayback(const char* fileName) {
  if (g_holder == nullptr || g_holder->playback != nullptr) return;
  g_holder->playback = new (kCategory) PS2ControllerPlaybackStream(fileName);
  // A file that cannot be read gives a playback that ends at the first poll.
  if (g_holder->playback) g_holder->playback->Start();
}

void PadInput::StopPlayback() {
  if (g_holder == nullptr) return;
  delete g_holder->playback;
  g_holder->playback = nullptr;
}

PS2ControllerPlaybackStream* PadInput::GetPlayback() { return g_holder ? g_holder->playback : nullptr; }

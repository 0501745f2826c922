#include "cinematics/CinematicPlayer.h"

namespace vrk {
namespace {

CinematicEventHandler* s_handler = nullptr;

}  // namespace

void CinematicPlayer::SetEventHandler(CinematicEventHandler* handler) { s_handler = handler; }
CinematicEventHandler* CinematicPlayer::GetEventHandler() { return s_handler; }

// No cinematic runs until the cinematics' data and tracks are read; the
// player then steps, draws and stops it here.
void CinematicPlayer::Update(float) {}
void CinematicPlayer::Draw(PS2RenderDevice*) {}
void CinematicPlayer::Shutdown() {}
bool CinematicPlayer::Exists() { return false; }

}  // namespace vrk

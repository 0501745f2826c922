#include "game/core/MovieQueue.h"

#include "platform/ControllerManager.h"
#include "platform/InputMap.h"
#include "render/movies/MoviePlayer.h"

namespace game {

namespace {

// The skip map's priority on the controller manager's stack: above the
// game's own maps, so that the buttons reach it while a movie plays.
constexpr uint8_t kSkipMapPriority = 200;

InputMap* g_pollMap = nullptr;  // the map PollSkip reads while a movie plays

}  // namespace

MovieQueue* MovieQueue::Create() {
  CreateMoviePlayer();
  return Singleton::Create();
}

void MovieQueue::Destroy() {
  Singleton::Destroy();
  DestroyMoviePlayer();
}

MovieQueue::MovieQueue() = default;

MovieQueue::~MovieQueue() { requests_.clear(); }

InputMap* MovieQueue::MakeSkipMap() {
  if (GetControllerManager() == nullptr) return nullptr;
  InputMap* map = new (vrk::kMemInput) InputMap(kSkipMapPriority);
  for (int32_t id = 0; id < 6; ++id) map->MapControl(id, kSkipButtons[id], 0, InputMap::kNoModifier);
  return map;
}

MovieRequest* MovieQueue::Add(const char* name) {
  vrk::RefPtr<MovieRequest> request(new MovieRequest(name));
  requests_.push_back(request);
  return request.Get();
}

void MovieQueue::Tick() {
  if (hold_ != 0 || requests_.empty()) return;
  // The skip map lives while the queue plays: the controller manager comes
  // and goes with the game, the queue outlives it.
  InputMap* skipMap = MakeSkipMap();
  while (!requests_.empty()) {
    vrk::RefPtr<MovieRequest> request = requests_.front();
    if (skipMap != nullptr) skipMap->Activate(0);
    g_pollMap = skipMap;
    request->SetState(MovieRequest::kPlaying);
    MoviePlayer* player = GetMoviePlayer();
    const int32_t result =
        player != nullptr ? player->Play(request->GetName().CStr(), &PollSkip) : MoviePlayer::kNotPlayed;
    request->SetState(result == MoviePlayer::kFinished  ? MovieRequest::kFinished
                      : result == MoviePlayer::kSkipped ? MovieRequest::kSkipped
                                                        : MovieRequest::kNotPlayed);
    g_pollMap = nullptr;
    if (skipMap != nullptr) skipMap->Deactivate();
    requests_.pop_front();
  }
  delete skipMap;
}

int MovieQueue::PollSkip() {
  ControllerManager* controllers = GetControllerManager();
  if (controllers == nullptr || g_pollMap == nullptr) return 0;
  controllers->Update();
  for (int32_t id = 0; id < 6; ++id) {
    if (g_pollMap->WasPressed(id)) return 1;
  }
  return 0;
}

}  // namespace game

// The game's presentation interface for cinematics: the player tells it
// when cinematics are requested, begin and end, and commands reach the
// game's screen fades, texts, flashes, doors and level changes only
// through it. The game implements it and hands it to the player.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"

namespace vrk {

class Cinematic;
class CinematicCommand;
class Creature;
class RefObject;
struct CinematicCommandArgs;

// What "text" shows: the text and how the host's text widget lays it out.
struct CinematicText {
  Symbol id;
  UTF8String text;
  String extra;
  RefObject* font = nullptr;  // the pixmap font (counted by the caller while the call runs)
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float x = 0.2f;
  float y = 0.5f;
  int32_t c = -1;
  int32_t d = -1;
  int32_t e = -1;
  Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  float f = 0.6f;
  int32_t g = 3;
  float fadeInSeconds = 0.0f;
  float fadeInStart = 0.0f;
  float fadeInEnd = 1.0f;
  uint8_t m = 0;
};

class CinematicHost {
 public:
  // World fades: to the colour, or back (at once for seconds <= 0).
  static constexpr int32_t kFadeTo = 0;
  static constexpr int32_t kFadeBack = 1;

  virtual void OnRequested(Cinematic* cinematic) = 0;
  virtual void OnBegin(Cinematic* cinematic) = 0;
  virtual void OnEnd(Cinematic* cinematic) = 0;
  virtual void MissionFailed() = 0;
  virtual void SwitchLevels(const Symbol& level, const CinematicCommandArgs& args) = 0;
  virtual void FadeScreen(const Vector4& colour, float seconds) = 0;
  virtual void FadeScreenFrom(const Vector4& colour, float seconds) = 0;
  virtual void FadeWorld(int32_t mode, const Vector4& colour, Creature* creature, float seconds) = 0;
  virtual void Flash(const Vector3& position, const Vector4& colour, bool attached, Creature* creature, float radius,
                     float seconds) = 0;
  virtual void ShowText(const CinematicText& text) = 0;
  virtual void DeleteText(const Symbol& id, const CinematicCommandArgs& args) = 0;
  virtual void FadeText(const Symbol& id, const CinematicCommandArgs& args, float seconds, float value) = 0;
  virtual void ChangeDoor(const Symbol& door, bool state, const CinematicCommand& command) = 0;
  // The game's look option; when false the interactive camera inverts pitch.
  virtual bool GetLookSetting() = 0;
  virtual ~CinematicHost() = default;
};

}  // namespace vrk

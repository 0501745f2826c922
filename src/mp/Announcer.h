// The match's announcer: every event players should notice becomes a line
// of text in the HUD's message area (MPAnnouncer, from the string table
// "mp_announce") and, for most events, a spoken line (MPVOManager, from the
// tune record "mpvo"). The MPGame event hooks (MPGame.h) combine the two;
// RoundAnnouncements speaks the rounds' ends and starts as the session
// object shows them.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "foundation/WeakRef.h"
#include "mp/MPGameData.h"

namespace vrk {
class SoundInst;
class StringTable;
class TuneData;
}  // namespace vrk

// The text with the first occurrence of token replaced by value; unchanged
// when the token is not in it (or is empty).
vrk::UTF8String ReplaceToken(const vrk::UTF8String& text, const char* token, const vrk::UTF8String& value);

// The death-text kind of a weapon id: 1 to 8 as they are, 102 the frag
// grenade (9), 105 the det pack (10), 106 the gas grenade (11), 202 melee
// (12), anything else 0.
int32_t DeathWeaponKind(int32_t weaponId);

class MPAnnouncer : public vrk::Singleton<MPAnnouncer> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;
  static constexpr int32_t kNeutral = -1;
  // Table A (neutral texts).
  enum Text : int32_t {
    kCtfYouHaveFlag = 0,
    kCtfYouScore,
    kHunterYou,
    kHunterDrop,
    kHunterReset,
    kDemYouHaveBomb,
    kDemReset,
    kLoadout0,
    kTextCount = kLoadout0 + 6
  };
  // Table B (one text per team, in the team's colour).
  enum TeamText : int32_t {
    kFlagTaken = 0,
    kFlagDropped,
    kFlagReturned,
    kFlagReset,
    kFlagScored,
    kTeamLead,
    kGeneratorVulnerable,
    kNodeCaptured,
    kBombTaken,
    kBombDropped,
    kBombPlanted,
    kBombDefused,
    kBombScored,
    kTeamTextCount
  };
  // Table C (one player's name for "%p1").
  enum PlayerText : int32_t { kJoined = 0, kLeft, kCheated, kHunterHasToken, kUnattributedDeath, kPlayerTextCount };
  static constexpr int32_t kWeaponKinds = 13;

  // Takes the string table "mp_announce" (a counted reference) while it
  // lives; without it every text is empty.
  MPAnnouncer();
  ~MPAnnouncer();

  // Index outside the table: nothing.
  void Show(int32_t index);
  void ShowTeam(int32_t index, int32_t team);
  void ShowPlayer(int32_t index, const vrk::UTF8String& name);
  void ShowUnattributedDeath(const vrk::UTF8String& victim, int32_t colourTeam);
  void ShowSuicide(const vrk::UTF8String& victim, int32_t colourTeam);
  void ShowKill(int32_t kind, const vrk::UTF8String& victim, const vrk::UTF8String& killer, int32_t colourTeam);
  void ShowTeamKill(int32_t kind, const vrk::UTF8String& victim, const vrk::UTF8String& killer, int32_t colourTeam);

  // The last line handed to the HUD and its colour (-1 neutral).
  const vrk::UTF8String& GetLastText() const { return last_; }
  int32_t GetLastColour() const { return lastColour_; }

 private:
  // Looks id up, puts the names in and hands the line to the HUD (and the
  // log).
  void Display(const vrk::Symbol& id, int32_t colour, const vrk::UTF8String* p1, const vrk::UTF8String* p2);

  vrk::RefPtr<vrk::StringTable> table_;
  vrk::UTF8String last_;
  int32_t lastColour_ = kNeutral;
};

// The voice events of "mpvo": each is the index of its pair of names. An
// event about a team uses two pairs (about team 0, then team 1).
enum VOEvent : int32_t {
  kVOFlagTaken = 0,        // team
  kVOYouHaveFlag = 2,
  kVOFlagDropped = 3,      // team
  kVOFlagReturned = 5,     // team
  kVOFlagReset = 7,        // team
  kVOFlagCaptured = 9,     // team
  kVOYouCaptured = 11,
  kVOTeamLead = 12,        // team
  kVOGeneratorVulnerable = 14,  // team
  kVONodeCaptured = 16,    // team
  kVOOtherHunter = 18,
  kVOYouHunter = 19,
  kVOTokenDropped = 20,
  kVOTokenReset = 21,
  kVOBombTaken = 22,       // team
  kVOYouHaveBomb = 24,
  kVOBombDropped = 25,     // team
  kVOBombReset = 27,
  kVOBombPlanted = 28,     // team
  kVOBombDefused = 30,     // team
  kVOBombScored = 32,      // team
  kVORoundNoWinner = 34,
  kVORoundWinner = 35,     // team
  kVOThreeMinutes = 37,
  kVOTwoMinutes = 38,
  kVOOneMinute = 39,
  kVOThirtySeconds = 40,
  kVOBombCountdown7 = 41,  // then 5, 4, 3, 2 and 1 seconds
  kVOOther = 47,
  kVOOtherTeam = 48,       // team
  kVOPairCount = 50
};

// The record "mpvo": a pair of sound names per voice line, the first for a
// listener on team 0 (or on none), the second for one on team 1.
struct MPVORecord {
  MPName names[kVOPairCount][2];
};
static_assert(sizeof(MPVORecord) == 400);

class MPVOManager : public vrk::Singleton<MPVOManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;

  // Takes "mpvo" while it lives; a record too short or naming sounds
  // outside itself is reported and not taken.
  MPVOManager();
  // Stops and releases the line that plays.
  ~MPVOManager();

  // Plays the sound of that name, cutting the line that plays; a name
  // without a sound (or whose instance cannot be made) plays nothing and
  // leaves the current line playing.
  void Play(const char* name);
  void PlayEvent(int32_t event);
  // Team 1 selects an event's second pair, any other value the first.
  void PlayTeamEvent(int32_t event, int32_t team);
  // The name the local listener hears for a pair (null: none).
  const char* SelectName(int32_t pair) const;

  // The line that plays now, or null (the sound system releases a line
  // that has ended).
  vrk::SoundInst* GetPlaying() const;
  const MPVORecord* GetRecord() const { return record_; }

 private:
  void StopPlaying();

  vrk::RefPtr<vrk::TuneData> tune_;
  const MPVORecord* record_ = nullptr;
  vrk::WeakRef playing_;
};

// The round clock's call-out: countdown event 10, 11, 12 or 13 (three, two
// and one minute, thirty seconds left) speaks its line; other values
// nothing.
void SpeakRoundCountdown(int32_t event);

// The rounds as the session object shows them on this station: the end of a
// round speaks its winner, the start of the next one its own line. The first
// look at a session only notes where it stands.
class RoundAnnouncements {
 public:
  static void Update();
  static void Reset();
};

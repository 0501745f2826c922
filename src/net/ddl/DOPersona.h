// One participant of the match: its name, clan tag and team. Included by
// the generated GameDDL.h right after its generated part; include
// "net/ddl/GameDDL.h" instead.
#pragma once

#include "foundation/UTF8String.h"

class DOPersona : public Kit::_DO_DOPersona {
 public:
  // What the match does as personas come and go on this station (installed
  // while a session runs; an unset hook is skipped).
  struct Hooks {
    // The local participant's persona (0 before it is made).
    Kit::DOHandle (*localPersona)() = nullptr;
    // A participant who joined after the local one, and one who left.
    void (*joined)(const DOPersona& persona) = nullptr;
    void (*left)(const DOPersona& persona) = nullptr;
    // After a persona went: scores of personas no longer here go, and
    // whether the local persona is now alone.
    void (*purgeScores)() = nullptr;
    void (*alone)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  // On the master: the team, sent when it changed.
  void SetTeam(int8_t team);
  // The most code points of a user name or a clan tag that are shown: a
  // profile keeps at most 63 characters of each.
  static constexpr int32_t kMaxShownLength = 63;
  // Text from a peer as it may be shown or logged: cut to kMaxShownLength
  // code points; a control character, a malformed or overlong sequence and
  // a surrogate each become '?'. Every display path goes through it.
  static vrk::UTF8String ShownText(const char* bytes, int32_t length);
  // The user name and the clan tag, as shown.
  vrk::UTF8String GetShownUserName() const;
  vrk::UTF8String GetShownClanTag() const;
  // "•TAG•Name" with a clan tag, else the user name (each as shown).
  vrk::UTF8String GetDisplayName() const;

  // The kit runs these around every operation on the persona: an arrival
  // (a persona created here or a duplica that came) and a departure.
  void OnOperationBegin(Kit::DOOperation* operation) override;
  void OnOperationEnd(Kit::DOOperation* operation) override;
};

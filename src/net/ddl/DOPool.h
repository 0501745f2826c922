// Pools of pre-published DOs: a station creates a fixed stock of each
// launchable class when its participant enters the match, owned by its
// persona and published at once, and afterwards takes one for each launch
// and gives it back when the object is done. The pool keeps only handles;
// the DOs stay masters in the station's store for the whole session.
#pragma once
#include <cstdint>

#include "kit/Core/Log.h"
#include "kit/Core/SystemError.h"
#include "net/ddl/GameDDL.h"

template <class DO, uint32_t N>
class DOPool {
 public:
  static constexpr uint32_t kEntries = N;
  // Creation and publication wait without a time-out.
  static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

  struct Entry {
    Kit::DOHandle handle;
    bool available = false;
  };

  // Creates and publishes one DO per entry, each owned by owner (the local
  // persona), each creation waiting up to waitMs for its serial. An entry
  // whose DO cannot be created or published stays empty and is never
  // handed out.
  void Fill(Kit::DOHandle owner, uint32_t waitMs = kWaitForever) {
    for (Entry& e : entries_) {
      e = Entry{};
      DO* object = DO::Create(waitMs);
      if (object == nullptr) {
        Kit::EventLog::Log(Kit::EventLog::kWarning, "DOPool: no %s could be created", ClassName());
        continue;
      }
      object->ds_persona.m_hPersona = owner;
      e.handle = OwnHandle(*object);
      if (!object->Publish(waitMs)) {
        Kit::EventLog::Log(Kit::EventLog::kWarning, "DOPool: %s %08x could not be published", ClassName(),
                           e.handle.GetValue());
        continue;
      }
      e.available = true;
    }
    cursor_ = 0;
  }

  // The next available entry's handle, round robin from the cursor (which
  // moves on every try); the handle 0 when all N are taken.
  Kit::DOHandle TakeNext() {
    for (uint32_t tries = 0; tries < N; ++tries) {
      Entry& e = entries_[cursor_];
      cursor_ = (cursor_ + 1) % N;
      if (!e.available) continue;
      e.available = false;
      return e.handle;
    }
    return Kit::DOHandle();
  }

  // Makes the entry of handle available again; a handle of no entry (0, or
  // another pool's) changes nothing.
  void Return(Kit::DOHandle handle) {
    for (Entry& e : entries_) {
      if (e.handle.GetValue() == handle.GetValue()) {
        e.available = !e.handle.IsNull();
        return;
      }
    }
  }

  // True when an entry holds the handle (0 is never held).
  bool Holds(Kit::DOHandle handle) const {
    if (handle.IsNull()) return false;
    for (const Entry& e : entries_) {
      if (e.handle.GetValue() == handle.GetValue()) return true;
    }
    return false;
  }

  const Entry& GetEntry(uint32_t i) const { return entries_[i]; }
  // Empties every entry (the DOs stay to the session's teardown).
  void Clear() { *this = DOPool(); }
  uint32_t GetCursor() const { return cursor_; }

 private:
  static const char* ClassName() {
    const Kit::DOClass* c = Kit::DOClass::FindDOClass(DO::s_uiClassID);
    return c != nullptr ? c->GetClassName() : "DO";
  }
  // A DO whose handle has serial 0 is recorded as the kit's error and kept
  // as the handle 0.
  static Kit::DOHandle OwnHandle(const DO& object) {
    const Kit::DOHandle h = object.GetHandle();
    if (h.GetSerial() != 0) return h;
    Kit::SystemError::SignalError(0xE000000Eu);
    return Kit::DOHandle();
  }

  Entry entries_[N];
  uint32_t cursor_ = 0;
};

// The pools of a participant, filled in this order.
using ProjectilePool = DOPool<DOProjectile, 10>;
using AttackDronesPool = DOPool<DOAttackDrones, 4>;
using RiotWallPool = DOPool<DORiotWall, 4>;
using HerfBarbPool = DOPool<DOHerfBarb, 4>;
using MinePool = DOPool<DOMine, 8>;

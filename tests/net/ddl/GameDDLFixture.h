// What the tests of the game's networked classes share: a message's
// payload bytes and a message read back from them, and the game's
// classes registered, mastered and held as duplicas on a started kit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../objdup/ObjDupFixture.h"
#include "tools/ddlgen/DDLModel.h"
#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/PerfCounter.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"
#include "net/ddl/DOPool.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"
#include "mp/objects/GameObjectSweeps.h"
#include "support/EeRunner.h"

namespace game_ddl_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Payload(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData() + Kit::Message::kHeaderSize, b->GetData() + b->GetSize());
}

template <class T>
inline Bytes Encode(const T& value) {
  Kit::Message m;
  EXPECT_TRUE(value.Write(m));
  return Payload(m);
}

inline Kit::Message* MessageOf(const Bytes& bytes) {
  Kit::Message out;
  out.AddUInt8Array(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return new Kit::Message(new Kit::Buffer(*out.GetBuffer()));
}

inline void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

template <class T>
inline T* Master(uint32_t classId) {
  auto* o = static_cast<T*>(Kit::DuplicatedObject::Create(classId, 0));
  if (o != nullptr && !o->Publish(0)) return nullptr;
  return o;
}

// A DO of classId mastered by station 2, held here as a duplica.
inline Kit::DuplicatedObject* Duplica(uint32_t classId, uint32_t serial) {
  auto* o = Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(classId, serial), objdup_test::Station(2), 2);
  if (o != nullptr && !o->StartAddDuplica(nullptr, objdup_test::Station(2))) return nullptr;
  return o;
}

// The match's session object, mastered here and published with its game
// type and modifier flags; null when it cannot be.
inline DOSession* PublishedSession(int8_t gameType, uint8_t modFlags = 0) {
  auto* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
  if (session == nullptr) return nullptr;
  session->ds_desc.m_gameType = gameType;
  session->ds_desc.m_gameModFlags = modFlags;
  return session->Publish(0) ? session : nullptr;
}

inline Kit::Time FiveSeconds() { return Kit::Time(5000); }

}  // namespace game_ddl_test

// A started kit for the object-duplication tests: the product facade with the
// kit's own components (the DO core and its store), the test declaration set
// and stand-ins for the Station and Session classes, whose own classes come
// with the session layer. By default it runs as skirmish runs the kit (no
// threads, no locks); with threads it runs one scheduler worker thread and
// takes every lock. Construct and destroy it on the EE.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ObjDupTestSet.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"

namespace objdup_test {

class KitScope {
 public:
  // declarations: the network start-up hook (the test set by default);
  // session, station: the registrations of the Session class (a stand-in
  // by default) and the Station class (a linked test station by default).
  explicit KitScope(bool threads = false, void (*declarations)() = &RegisterTestDeclarations,
                    void (*session)(uint32_t) = nullptr, void (*station)(uint32_t) = nullptr);
  // Deletes every DO still in the store, then tears the kit down.
  ~KitScope();
  KitScope(const KitScope&) = delete;
  KitScope& operator=(const KitScope&) = delete;

  bool IsValid() const { return facade_ != nullptr && facade_->IsValid(); }
  Kit::DuplicatedObjectStore* Store() const { return Kit::DuplicatedObjectStore::GetInstance(); }

  // A station DO of serial in the store, mastered by itself.
  Kit::DuplicatedObject* AddStation(uint32_t serial);
  // Station 1 becomes the local station and its session DO is published
  // here: the local station masters a session.
  Kit::DuplicatedObject* StartSession();

 private:
  Kit::KitComponents components_;
  Kit::ProductFacade* facade_ = nullptr;
};

uint32_t StationClass();
uint32_t SessionClass();
Kit::DOHandle Station(uint32_t serial);
uint32_t LastError();

// New DOs of the running session, published here (null when that failed).
TestPlayer* NewPlayer();
Kit::DuplicatedObject* NewAudited();
// A player of station master, held here as a duplica of that serial.
TestPlayer* NewDuplica(uint32_t serial, uint32_t master);

// The store's three sets agree: all DOs are exactly the masters and the
// duplicas, each DO in exactly one of them, keyed by its handle and marked
// in the store.
::testing::AssertionResult StoreConsistent();
// The handles of a selection, ascending.
std::vector<uint32_t> Handles(const Kit::Selection& selection);

// Lines of a kit log for a scope.
struct CapturedLog {
  explicit CapturedLog(Kit::Log* log);
  ~CapturedLog();
  bool Has(const std::string& text) const;
  Kit::Log* log;
  std::vector<std::string> lines;
};

}  // namespace objdup_test

// The DO core component of a kit instance (instance slot 6): the product
// facade makes it under the name "DOCore" when the kit starts. It builds and
// owns the instance's object-duplication parts (the station manager, the DO
// store, the transport table, the safety executive, the "Join processing"
// component) and the stack of running operations with their callbacks, and
// installs the operation trace filter and the DO distances of the
// observer-distance cache. Its static helpers make and delete DOs through
// their class descriptors.
#pragma once
#include <cstdint>

#include "kit/Core/InstanceControl.h"
#include "kit/Core/ObserverDistanceCache.h"
#include "kit/Core/Operation.h"
#include "kit/Core/SystemComponent.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class DOProtocolServer;
class DOTransportProtocol;
class DuplicatedObject;
class DuplicatedObjectStore;
class Network;
class ObjDupProtocol;
class ProtocolRequestBroker;
class SafetyExecutive;
class TransportTable;
class WKHandle;

// The observer DO's distance to another, both found in the store.
class DODistanceSource : public DistanceSource {
 public:
  bool GetDistanceTo(uint32_t observer, uint32_t object, float& distance) override;
};

class DOCore : public SystemComponent, public InstanceControl {
 public:
  static constexpr uint32_t kSlot = 6;
  // Makes the station manager (the session layer's); null for none.
  using ComponentFactory = SystemComponent* (*)();

  explicit DOCore(ComponentFactory makeStationManager = nullptr);
  ~DOCore() override;

  // The current instance's DO core, or null.
  static DOCore* GetInstance();

  const char* GetType() const override { return "DOCore"; }
  bool IsAKindOf(const char* type) const override;
  // Every DO, the scheduler's jobs and this component, under flags.
  void Trace(uint32_t flags) override;

  DuplicatedObjectStore* GetStore() const { return store_; }
  TransportTable* GetTransportTable() const { return transports_; }
  SystemComponent* GetStationManager() const { return stationManager_; }
  SystemComponent* GetJoinProcessing() const { return joinProcessing_; }
  OperationStack& GetOperationStack() { return operations_; }
  // The messages' transport (checksum, compression, encryption) and the
  // object-duplication protocol over it.
  DOTransportProtocol* GetTransportProtocol() const { return transportProtocol_; }
  ObjDupProtocol* GetObjDupProtocol() const { return objDupProtocol_; }
  // The service protocols' broker and the DO protocol's server in it.
  ProtocolRequestBroker* GetRequestBroker() const { return broker_; }
  DOProtocolServer* GetDOProtocolServer() const { return doProtocolServer_; }

  // Operations on the kit's own DOs are not traced.
  static bool FilterOperationTrace(Operation* operation);

  // --- DOs by class ID
  // The class's CreateDO, marked created by class (flag 4); null when the
  // class has no descriptor.
  static DuplicatedObject* CreateInstance(uint32_t classId);
  // A duplica of handle's DO with master station master and its version.
  static DuplicatedObject* CreateDuplicaInstance(DOHandle handle, DOHandle master, uint8_t version);
  // The DO of a well-known handle, mastered by the session's first station
  // (serial 1), version 2.
  static DuplicatedObject* CreateWellKnownInstance(const WKHandle& handle);
  // A new master's DO: its handle carries the class ID.
  static DuplicatedObject* CreateMasterInstance(uint32_t classId);
  // Marks the DO being destroyed and has its class delete it.
  static void DeleteInstance(DuplicatedObject* object);

 private:
  Network* network_ = nullptr;
  SystemComponent* stationManager_ = nullptr;
  DuplicatedObjectStore* store_ = nullptr;
  TransportTable* transports_ = nullptr;
  SafetyExecutive* executive_ = nullptr;
  SystemComponent* joinProcessing_ = nullptr;
  DOTransportProtocol* transportProtocol_ = nullptr;
  ObjDupProtocol* objDupProtocol_ = nullptr;
  ProtocolRequestBroker* broker_ = nullptr;
  DOProtocolServer* doProtocolServer_ = nullptr;
  OperationStack operations_;
  DODistanceSource distances_;
};

}  // namespace Kit

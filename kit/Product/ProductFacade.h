// The product facade: the object whose life is the kit's. Its construction
// applies the kit threading settings and starts the kit's components in
// their fixed order; its termination (a job on a call context) tears them
// down again, so that a later facade starts from the same state.
//
// The components of the object-duplication and session layers are reached
// through FacadeComponents. Its default registers and initialises the kit's
// declaration sets (so class and method IDs are given and, after the last
// facade, reset) and otherwise answers as a kit with no DO core, no bundling
// policy and no session would.
#pragma once
#include <cstdint>

#include "kit/Core/CallContext.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/StepSequenceJob.h"

namespace Kit {

class Core;
class Network;
class SystemComponentGroup;
class TransportTable;

class FacadeComponents {
 public:
  virtual ~FacadeComponents() = default;

  // Start-up, in the order the facade calls them.
  // The session-clock extension with SessionClockExtDDLDeclarations.
  virtual void RegisterSessionClockDeclarations();
  virtual void RegisterDOCoreDeclarations();  // DOCoreDDLDeclarations
  virtual void InitializeAllDeclarations();   // DDLDeclarations::InitializeAll
  virtual void CreateDOCore(SystemComponentGroup* /*group*/) {}
  // False when no policy was made (the kit runs without bundling).
  virtual bool CreateBundlingPolicy() { return false; }
  virtual void RegisterErrorTexts() {}                // facility 3
  virtual void RegisterLANDiscovery() {}              // registered unselected
  virtual void UpdateLocalProductInfo() {}
  virtual void StartCallChecks() {}

  // The running kit.
  // False when there is no bundling policy.
  virtual bool EnableBundling() { return false; }
  virtual void FlushBundles() {}
  // The DO core's transport table, or null.
  virtual TransportTable* GetTransportTable() { return nullptr; }
  // One pass of the station layer over the stations of the DO store.
  virtual void ServiceStations() {}
  // The local station's handle (0: none yet).
  virtual uint32_t GetLocalStation() { return 0; }

  // Teardown, in the order the termination job calls them.
  virtual void SetTerminating() {}
  // Starts clearing the DO store on context; false when there is nothing
  // to clear (the context is not used).
  virtual bool ClearTheStore(CallContext* /*context*/) { return false; }
  // False when there is no bundling policy.
  virtual bool DisableBundling() { return false; }
  virtual void DestroyBundlingPolicy() {}
  virtual void UnregisterErrorTexts() {}
  virtual void StopCallChecks() {}
  virtual void DestroyLANDiscovery() {}
  // After the last facade: well-known handles, the DO classes table, class
  // and method IDs back to their first values.
  virtual void ResetAfterLastFacade();
  virtual void ReleaseAllDeclarations();  // DDLDeclarations::ReleaseAll
};

class ProductFacade : public RootObject {
 public:
  static constexpr uint32_t kErrNotThreadSafe = 0xE000000Eu;

  // The game's network start-up hook: run by the first facade after it is
  // set (the first of the process, as the game sets it once), before the
  // kit's own declarations (it registers the game's).
  using StartupHook = void (*)();
  static void SetNetworkStartupHook(StartupHook hook);

  // Applies the threading settings and starts the kit; components null
  // uses the no-session default. Check IsValid afterwards.
  explicit ProductFacade(FacadeComponents* components = nullptr);
  ProductFacade(const ProductFacade&) = delete;
  ProductFacade& operator=(const ProductFacade&) = delete;
  // Terminates the kit (waiting for it) unless Terminate already ran, then
  // stops the worker thread and lets go of the kit core.
  ~ProductFacade();

  bool IsValid() const { return valid_; }
  // The facade that exists now, or null.
  static ProductFacade* GetInstance();
  FacadeComponents* GetComponents() const { return components_; }
  SystemComponentGroup* GetDOCore() const { return doCore_; }
  SystemComponentGroup* GetSession() const { return session_; }

  // Starts the teardown on context, which reaches CallSuccess when the
  // components are torn down. False when the facade is not valid, already
  // terminating, or the context is in progress.
  bool Terminate(CallContext* context);
  bool IsTerminating() const { return terminating_; }

 private:
  void Start();
  static uint32_t LocalStation();

  FacadeComponents* components_;
  bool valid_ = false;
  bool setBypass_ = false;
  bool terminating_ = false;
  bool workersStarted_ = false;
  bool madeBundlingPolicy_ = false;
  Core* core_ = nullptr;
  Network* network_ = nullptr;
  SystemComponentGroup* doCore_ = nullptr;
  SystemComponentGroup* session_ = nullptr;

  friend class JobTerminateFacade;
};

// The facade's teardown. Steps: Begin (the store is marked terminating),
// ClearTheStore (waits for the store to be cleared), Finish (the rest, in
// order, then the call context's CallSuccess).
class JobTerminateFacade : public StepSequenceJob {
 public:
  JobTerminateFacade(ProductFacade* facade, CallContext* context);

  void Begin();
  void ClearTheStore();
  void Finish();

 private:
  ProductFacade* facade_;
  CallContext* context_;
  CallContext storeCall_;
};

}  // namespace Kit

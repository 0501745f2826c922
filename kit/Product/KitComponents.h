// The components of the kit that skirmish runs: the DO core (with the
// session layer's station manager) in the facade's "DOCore" group, its
// transport table, the local station's handle for the log lines, the
// session discovery table with the LAN method, and the DO store's
// terminating mark at teardown.
#pragma once

#include "kit/Product/ProductFacade.h"

namespace Kit {

class LANSessionDiscovery;
class SessionDiscoveryTable;

class KitComponents : public FacadeComponents {
 public:
  // The session layer's Session class, unless another was installed.
  void RegisterDOCoreDeclarations() override;
  void CreateDOCore(SystemComponentGroup* group) override;
  bool CreateBundlingPolicy() override;
  void RegisterErrorTexts() override;
  bool EnableBundling() override;
  void FlushBundles() override;
  bool DisableBundling() override;
  void DestroyBundlingPolicy() override;
  void UnregisterErrorTexts() override;
  TransportTable* GetTransportTable() override;
  uint32_t GetLocalStation() override;
  void SetTerminating() override;
  // The store-clearing job, which completes context.
  bool ClearTheStore(CallContext* context) override;
  void StartCallChecks() override;
  void StopCallChecks() override;
  // The discovery table and the LAN method, registered unselected.
  void RegisterLANDiscovery() override;
  void UpdateLocalProductInfo() override;
  void DestroyLANDiscovery() override;

 private:
  SessionDiscoveryTable* discovery_ = nullptr;
  LANSessionDiscovery* lan_ = nullptr;
};

}  // namespace Kit

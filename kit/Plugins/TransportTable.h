// The transports of a kit instance, found by scheme name ("rudp"). The
// table owns what is added to it and shuts the transports down (Terminate)
// before it deletes them.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/Result.h"
#include "kit/Plugins/Transport.h"

namespace Kit {

class TransportTable : public RootObject {
 public:
  TransportTable() = default;
  TransportTable(const TransportTable&) = delete;
  TransportTable& operator=(const TransportTable&) = delete;
  ~TransportTable();

  // Takes the transport over.
  void Add(Transport* transport);
  // Initialises every transport: false when one fails.
  bool Initialize();
  // The transport whose scheme is name, or null.
  Transport* FindTransport(const char* name) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(m_transports.size()); }
  Transport* GetTransport(uint32_t index) const { return index < GetCount() ? m_transports[index] : nullptr; }
  // Terminates and deletes every transport.
  void Shutdown();

 private:
  std::vector<Transport*> m_transports;
};

}  // namespace Kit

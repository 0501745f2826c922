// The outcome of a login: the principal, the connection ID the secure
// service gave this station, and the end points to the authentication,
// secure and special servers. The credentials own none of what they point
// to; the logout takes the service transport out and deletes it.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/RefCountedObject.h"

namespace Kit {

class EndPoint;
class ServiceTransport;

class Credentials : public RefCountedObject {
 public:
  // Reference count 1, no connection ID, no end points.
  Credentials(uint32_t principal, ServiceTransport* transport);
  ~Credentials() override;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;

  uint32_t GetPrincipalID() const { return principal_; }
  void SetPrincipalID(uint32_t id) { principal_ = id; }
  uint32_t GetConnectionID() const { return connection_; }
  void SetConnectionID(uint32_t id) { connection_ = id; }

  ServiceTransport* GetServiceTransport() const { return transport_; }
  // The transport, which the credentials forget.
  ServiceTransport* TakeServiceTransport();

  EndPoint* GetAuthenticationEndPoint() const { return authentication_; }
  void SetAuthenticationEndPoint(EndPoint* endPoint) { authentication_ = endPoint; }
  EndPoint* GetSecureEndPoint() const { return secure_; }
  void SetSecureEndPoint(EndPoint* endPoint) { secure_ = endPoint; }
  EndPoint* GetSpecialEndPoint() const { return special_; }
  void SetSpecialEndPoint(EndPoint* endPoint) { special_ = endPoint; }

  // The protocols the special end point serves (from the login's
  // connection data).
  const std::vector<uint8_t>& GetSpecialProtocols() const { return specialProtocols_; }
  void SetSpecialProtocols(const std::vector<uint8_t>& protocols) { specialProtocols_ = protocols; }
  bool IsSpecialProtocol(uint8_t id) const;

 private:
  uint32_t principal_;
  uint32_t connection_ = 0;
  ServiceTransport* transport_;
  EndPoint* authentication_ = nullptr;
  EndPoint* secure_ = nullptr;
  EndPoint* special_ = nullptr;
  std::vector<uint8_t> specialProtocols_;
};

}  // namespace Kit

// The station's side of the login: the ticket-granting protocol (ID 10)
// client, the authentication client that holds the logged-in principal,
// its key and its tickets, and the jobs that log in and acquire tickets.
// The envelope and the ticket records are Kit::KerberosEncryption's and
// Kit::Tickets', the same code the back end seals them with.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/Buffer.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Core/Result.h"
#include "kit/Core/StepSequenceJob.h"
#include "kit/Core/String.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Key.h"
#include "kit/Plugins/MD5Checksum.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/TicketGrantingProtocol.h"
#include "kit/Services/ServiceClient.h"

namespace Kit {

class Data;
class Message;
class ProtocolRequestBroker;

// The station's own numbers beside the protocol's (kit/Plugins/TicketGrantingProtocol.h).
namespace TicketGranting {
// Answers the reader also takes, though this station never asks for them.
inline constexpr uint32_t kMethod4 = 4, kMethod5 = 5;
// Outcomes of the login.
inline constexpr uint32_t kNoEndPoint = 0x80030001u;
inline constexpr uint32_t kCannotStart = 0x8001000Du;
inline constexpr uint32_t kWrongPassword = 0x80030065u;  // the login result
inline constexpr uint32_t kWrongKey = 0x8003006Au;       // the call's result beside it
// Longest name and password the station sends or derives from.
inline constexpr uint32_t kMaxNameBytes = 64;
inline constexpr uint32_t kMaxPasswordBytes = 256;
}  // namespace TicketGranting

class TicketGrantingProtocolClient : public ClientProtocol {
 public:
  TicketGrantingProtocolClient();
  // The answer values go to the given places (any may be null); false when
  // the call cannot be sent (the call then ends as CallFailure).
  bool CallLogin(ProtocolCallContext* context, const String& name, Result* result, uint32_t* principal,
                 Buffer* loginData, SvcConnectionData* connection, String* extraText);
  // LoginEx: the same, with extra login data in its any-Data wire form (the
  // record's type name, its length and its block) after the name.
  bool CallLoginEx(ProtocolCallContext* context, const String& name, const Buffer& extraLoginData, Result* result,
                   uint32_t* principal, Buffer* loginData, SvcConnectionData* connection, String* extraText);
  bool CallRequestTicket(ProtocolCallContext* context, uint32_t source, uint32_t target, Result* result,
                         Buffer* answer);

 protected:
  // An answer of an unknown method, or of another method than the call's,
  // fails with 0x80010002.
  bool ExtractCallResults(MessageReader& reply, CallContext* context) override;

 public:
  // The reader itself, over the values after the reply's call ID; public
  // so that the fuzz target reads exactly as the station does.
  bool ReadAnswer(Message& m, ProtocolCallContext* context);
};

class AuthenticationClient;

// A ticket to talk to a target principal, and the session key for it.
class Ticket : public RefCountedObject {
 public:
  // A received ticket, to be validated with the receiver's own key.
  Ticket(const Buffer& data, uint32_t ownPrincipal);
  // An acquired one: valid.
  Ticket(const Buffer& data, uint32_t source, uint32_t target, const Key& sessionKey);

  // Opens the ticket data with own; on success the ticket is valid and
  // holds the source principal and the session key.
  bool Validate(const KerberosEncryption& own);
  bool IsValid() const { return valid_; }
  const Buffer& GetData() const { return data_; }
  uint32_t GetSource() const { return source_; }
  uint32_t GetTarget() const { return target_; }
  const Key& GetSessionKey() const { return sessionKey_; }

 private:
  bool valid_ = false;
  Buffer data_;
  uint32_t source_ = 0;
  uint32_t target_ = 0;
  Key sessionKey_;
};

class TicketManager : public RootObject {
 public:
  explicit TicketManager(AuthenticationClient* client) : client_(client) {}
  virtual ~TicketManager();
  TicketManager(const TicketManager&) = delete;
  TicketManager& operator=(const TicketManager&) = delete;

  // Queues the login job for context; true once queued (the outcome is
  // context's). The password is copied; the copy is wiped when the job ends.
  // With extraLoginData (an any-Data record in its wire form, copied) the
  // login is sent as LoginEx.
  bool Login(CallContext* context, Result* loginResult, const String& name, const char* password,
             SvcConnectionData* connection, String* extraText, uint32_t* principal,
             const Buffer* extraLoginData = nullptr);
  // Queues the acquisition of a ticket from source to target into *ticket
  // (cleared now; the caller holds one reference on what it gets).
  bool AcquireTicket(CallContext* context, uint32_t source, uint32_t target, Ticket** ticket);
  Ticket* FindTicket(uint32_t target) const;
  void StoreTicket(uint32_t target, Ticket* ticket);
  // Drops the caller's reference; the map lets go of a ticket nobody else holds.
  void ReleaseTicket(Ticket* ticket);
  size_t GetTicketCount() const { return tickets_.size(); }
  AuthenticationClient* GetClient() const { return client_; }

 private:
  AuthenticationClient* client_;
  std::map<uint32_t, Ticket*> tickets_;
};

// The ticket-granting client: it always calls through the credentials'
// authentication end point, on the service transport's broker.
class AuthenticationClient : public ServiceClient {
 public:
  AuthenticationClient();
  ~AuthenticationClient() override;

  // At the first bind: selects the authentication end point and registers
  // the protocol client under ID 10; false when its key is taken.
  bool RegisterProtocols() override;
  // Gives the protocol client the client's end point and the broker.
  void UpdateProtocolEndPoints() override;

  // False when not connected; otherwise the login is queued and its outcome
  // goes to context (CallSuccess with 0x00010001 for a login that proved
  // the password) and loginResult (the server's answer, or 0x80030065 for a
  // wrong password).
  // With extraLoginData (see TicketManager::Login) it is a LoginEx.
  bool Login(CallContext* context, Result* loginResult, const String& name, const char* password,
             SvcConnectionData* connection, String* extraText, const Buffer* extraLoginData = nullptr);
  // A record's any-Data wire form, as extra login data; false when it
  // cannot be written.
  static bool ExtraLoginData(const Data& record, Buffer* out);
  void ClearPrincipal() { principal_ = 0; }
  uint32_t GetPrincipalID() const { return principal_; }

  TicketGrantingProtocolClient* GetProtocolClient() const { return protocol_; }
  KerberosEncryption& GetEncryption() { return encryption_; }
  TicketManager& GetTicketManager() { return *tickets_; }
  MD5Checksum& GetChecksum() { return md5_; }

 private:
  TicketGrantingProtocolClient* protocol_ = nullptr;
  ProtocolRequestBroker* registeredOn_ = nullptr;
  KerberosEncryption encryption_;
  MD5Checksum md5_;
  TicketManager* tickets_;
  uint32_t principal_ = 0;
};

class JobTicketManagerLogin : public StepSequenceJob {
 public:
  JobTicketManagerLogin(uint32_t callerId, TicketManager* manager, const String& name, const char* password,
                        uint32_t* principal, String* extraText, SvcConnectionData* connection, Result* loginResult,
                        const Buffer* extraLoginData = nullptr);
  ~JobTicketManagerLogin() override;

  void InitiateLogin();
  void ProcessLoginResult();
  void DeriveKey();
  void ValidateKey();

 private:
  void Finish(int state, uint32_t result);
  void WipePassword();

  uint32_t callerId_;
  TicketManager* manager_;
  CallContext derivation_;
  Key* key_;
  String name_;
  char* password_ = nullptr;
  uint32_t passwordSize_ = 0;
  uint32_t* principal_;
  String* extraText_;
  SvcConnectionData* connection_;
  ProtocolCallContext call_;
  Buffer loginData_{1024};
  Result* loginResult_;
  bool hasExtra_ = false;
  Buffer extraLoginData_{1};
};

class JobTicketManagerAcquireTicket : public StepSequenceJob {
 public:
  JobTicketManagerAcquireTicket(uint32_t callerId, TicketManager* manager, uint32_t source, uint32_t target,
                                Ticket** ticket);

  void PrepareCall();
  void ProcessResponse();

 private:
  void Finish(int state);

  uint32_t callerId_;
  TicketManager* manager_;
  uint32_t source_, target_;
  Ticket** ticket_;
  ProtocolCallContext call_;
  Buffer answer_{1024};
  Result answerResult_;
};

}  // namespace Kit

// The one entry point to the online back end: it owns the login state of
// the program (the credentials of the logged-in principal and, through
// them, the service transport that carries every back-end protocol) and
// the notification manager. Logging in and out are jobs on the kit
// scheduler: Login and Logout return at once and the outcome arrives in
// the caller's call context.
//
// A login connects (RUDP) to the authentication service, runs the
// ticket-granting login, opens the secure connection (RUDPS) to the
// secure-connection service, optionally a second one to the special
// server, registers the station's URLs and finally the notification
// protocol. A logout disconnects in reverse and tears the service
// transport down. Every failed login ends logged out.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"
#include "kit/Core/StepSequenceJob.h"
#include "kit/Core/String.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Services/NotificationEventManager.h"

namespace Kit {

class AuthenticationClient;
class Credentials;
class EndPoint;
class RemoteLogDeviceServer;
class SecureConnectionClient;
class SecureTransport;
class ServiceTransport;

namespace BackEnd {
// Outcomes of a login and a logout.
inline constexpr uint32_t kInvalidArgument = 0x8001000Au;
inline constexpr uint32_t kCannotStart = 0x8001000Du;
inline constexpr uint32_t kAlreadyLoggedIn = 0x80030001u;
inline constexpr uint32_t kNotConnected = 0x80030002u;
inline constexpr uint32_t kLogoutFailed = 0x80010001u;
// Every connect of a login may take this long.
inline constexpr uint32_t kConnectTimeoutMs = 5000;
// The authentication and secure services' stream, stream ID and URL type.
inline constexpr uint32_t kStreamType = 3, kStreamId = 1, kUrlType = 2;
// How often a logout looks whether its transport has ended.
inline constexpr uint32_t kTerminationPollMs = 50;
}  // namespace BackEnd

class BackEndServices : public RootObject {
 public:
  // Makes the service transport of a login; none: a ClientServiceTransport.
  using TransportFactory = ServiceTransport* (*)(BackEndServices* services);

  explicit BackEndServices(TransportFactory factory = nullptr);
  // Waits for a logout in progress, logs out what is logged in and waits
  // for that too (call it from the thread that runs the game, not from a
  // scheduler job).
  virtual ~BackEndServices();
  BackEndServices(const BackEndServices&) = delete;
  BackEndServices& operator=(const BackEndServices&) = delete;

  // The program's access key; the service stream's checksum seed comes
  // from it, so it must match the back end's. Set before a login.
  static void SetAccessKey(const String& key);

  // Starts a login. False, doing nothing, when context is in progress
  // already. Otherwise the outcome goes to context and *outcome; on success
  // *credentials receives the credentials and *extraText the server's text
  // (either pointer may be null). The password is copied and the copy
  // wiped once the key is derived.
  bool Login(CallContext* context, Result* outcome, const char* name, const char* password, const char* address,
             uint16_t port, Credentials** credentials, String* extraText);
  // The full form: with extraLoginData (a record's any-Data wire form,
  // AuthenticationClient::ExtraLoginData; copied) the ticket-granting
  // login carries it (LoginEx).
  bool Login(CallContext* context, Result* outcome, const char* name, const char* password, const char* address,
             uint16_t port, Credentials** credentials, String* extraText, const Buffer* extraLoginData);
  // Starts a logout of credentials; without credentials the call completes
  // at once with success, with credentials other than the object's own (an
  // earlier session's) at once with failure (0x8001000A). False when
  // context is in progress already or a logout runs.
  bool Logout(CallContext* context, Credentials* credentials);
  // Logout on the object's own call context, waiting for it without limit.
  // False when that context is busy.
  bool LogoutAndWait(Credentials* credentials);

  // True while both the authentication and the secure end point are
  // connected.
  bool IsConnected();

  // The chain credentials -> service transport -> secure transport -> the
  // two clients; each is null where a link is missing.
  Credentials* GetCredentials() const { return credentials_; }
  ServiceTransport* GetServiceTransport() const;
  SecureTransport* GetSecureTransport() const;
  AuthenticationClient* GetAuthenticationClient() const;
  SecureConnectionClient* GetSecureConnectionClient() const;

  // The station's side of the notification protocol; the game adds its
  // listeners here.
  NotificationEventManager& GetNotificationEventManager() { return notifications_; }
  // Registers the manager under protocol 14 on the service transport's
  // request broker; false without a transport or when the ID is taken.
  bool RegisterNotificationProtocol();
  // Takes it out again, when it is registered.
  void UnregisterNotificationProtocol();
  bool IsNotificationProtocolRegistered() const { return notificationRegistered_; }

  // Remote logging: while it is enabled and a service transport exists, a
  // remote log server (protocol 1) is on the transport's request broker.
  // A logout's secure disconnect disables it.
  void EnableRemoteLogDevice();
  void DisableRemoteLogDevice();
  // Makes or deletes the server as the flag and the transport say; the flag.
  bool UpdateRemoteLogDevice();
  RemoteLogDeviceServer* GetRemoteLogDevice() const { return remoteLog_; }

  uint16_t GetLocalPort() const { return localPort_; }

 private:
  friend class JobBackEndServicesLogin;
  friend class JobBackEndServicesLogout;

  void CreateServiceTransport();
  // The remote log server leaves the broker before the broker goes.
  void DeleteRemoteLogDevice();
  // A login ended with failure: whatever it built is logged out.
  void CleanUpFailedLogin();
  void ForgetCredentials() { credentials_ = nullptr; }
  static bool IsRunning(Job* job);
  static void Keep(Job*& slot, Job* job);

  Credentials* credentials_ = nullptr;
  uint16_t localPort_;
  uint8_t streamOption_ = 0;
  uint32_t startFlags_ = 1;
  RemoteLogDeviceServer* remoteLog_ = nullptr;
  bool remoteLogEnabled_ = false;
  NotificationEventManager notifications_;
  CallContext internalCall_;
  bool notificationRegistered_ = false;
  // The last login and logout jobs (one reference each).
  Job* loginJob_ = nullptr;
  Job* logoutJob_ = nullptr;
  TransportFactory factory_;
};

class JobBackEndServicesLogin : public StepSequenceJob {
 public:
  JobBackEndServicesLogin(uint32_t callerId, BackEndServices* services, const char* name, const char* password,
                          const char* address, uint16_t port, Credentials** credentialsOut, Result* outcome,
                          String* extraText, const Buffer* extraLoginData = nullptr);
  ~JobBackEndServicesLogin() override;

  void ValidateArguments();
  void ConnectToAuthenticationService();
  void ProcessAuthConnectionResult();
  void Authenticate();
  void ProcessAuthenticationResult();
  void ConnectToSecureConnectionService();
  void ProcessSecConnConnectionResult();
  void ConnectToSpecialConnection();
  void ProcessSpecialConnResult();
  void RegisterURLs();
  void CompleteLogin();

 private:
  void Finish(uint32_t result);
  // Starts a connect of url into *out, continuing at next; false when it
  // cannot start.
  bool Connect(CallContext* call, const StationURL& url, EndPoint** out, const Step& next);
  // Hands an end point a failed connect made back to its transport.
  static void Release(EndPoint*& endPoint);
  void Adopt(EndPoint* endPoint);
  void WipePassword();

  uint32_t callerId_;
  String name_;
  char* password_ = nullptr;
  uint32_t passwordSize_ = 0;
  String address_;
  uint16_t port_;
  Credentials** credentialsOut_;
  CallContext authConnectCall_;
  CallContext loginCall_;
  CallContext secureConnectCall_;
  ProtocolCallContext registerCall_;
  CallContext specialConnectCall_;
  Result loginResult_;
  BackEndServices* services_;
  String publicUrl_;
  SvcConnectionData connectionData_;
  Result* outcome_;
  String* extraText_;
  // What goes to the caller's places when the job ends.
  String extraTextReceived_;
  Credentials* credentialsReceived_ = nullptr;
  bool hasExtra_ = false;
  Buffer extraLoginData_{1};
  EndPoint* authEndPoint_ = nullptr;
  EndPoint* secureEndPoint_ = nullptr;
  EndPoint* specialEndPoint_ = nullptr;
  // The principal is the secure server itself: no secure connection.
  bool isSecureServer_ = false;
};

class JobBackEndServicesLogout : public StepSequenceJob {
 public:
  JobBackEndServicesLogout(uint32_t callerId, BackEndServices* services, Credentials* credentials);

  void DisconnectFromAuthenticationService();
  void ProcessAuthDisconnectionResult();
  void DisconnectFromSpecialSecureConnection();
  void ProcessSpecialDisconnectionResult();
  void DisconnectFromSecureConnectionService();
  void ProcessSecConnDisconnectionResult();
  void UnregisterAllProtocols();
  void MarkCredentialsInvalid();
  void TerminateServiceTransport();
  void WaitForServiceTransportTermination();
  void ReleaseCredentials();
  void CompleteLogout();
  void CompleteLogoutFailure();

 private:
  // A disconnect failed or could not start: noted, and the teardown goes on.
  void Failed();

  uint32_t callerId_;
  BackEndServices* services_;
  Credentials* credentials_;
  ServiceTransport* transport_ = nullptr;
  CallContext disconnectCall_;
  CallContext specialDisconnectCall_;
  bool failed_ = false;
};

}  // namespace Kit

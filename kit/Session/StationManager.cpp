#include "kit/Session/StationManager.h"

#include <cstring>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Session/JobChangeConnection.h"
#include "kit/Session/JobConnectStation.h"
#include "kit/Session/JobDisconnectStation.h"
#include "kit/Session/JobProcessFault.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"

namespace Kit {
namespace {

StationManager* s_instance = nullptr;

// The station DO of handle in the store, as the DO layer links it to its
// station (the kit's Station class or one the product put in its place).
StationLink* FindStation(DOHandle station, DuplicatedObject** object = nullptr) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* found = store != nullptr && !station.IsNull() ? store->Find(station) : nullptr;
  if (object != nullptr) *object = found;
  return StationLink::Of(found);
}

bool Leaving(const StationLink* link) {
  return link->GetState() == StationLink::kLeaving || link->GetState() == StationLink::kLeavingOnFault;
}

bool Queue(JobChangeConnection* job) {
  Scheduler* scheduler = Scheduler::GetInstance();
  return scheduler != nullptr && scheduler->Queue(job);
}

}  // namespace

StationManager::StationManager() : SystemComponent("StationManager") {
  if (s_instance == nullptr) s_instance = this;
  MakeReady();
}

StationManager::~StationManager() {
  if (s_instance == this) s_instance = nullptr;
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol != nullptr && protocol->GetJoinProcessing() == &admission_) protocol->SetJoinProcessing(nullptr);
  if (connections_ != nullptr) {
    connections_->SetAcceptRequests(false);
    connections_->ReleaseRef();
    connections_ = nullptr;
  }
  std::map<DOHandle, Slot> slots;
  slots.swap(slots_);
  for (auto& [station, slot] : slots) {
    if (slot.current) slot.current->DetachFromManager();
    if (slot.pending) {
      slot.pending->DetachFromManager();
      slot.pending->ReleaseRef();
    }
  }
}

StationManager* StationManager::GetInstance() { return s_instance; }

bool StationManager::IsAKindOf(const char* type) const {
  return type != nullptr && (std::strcmp(type, "StationManager") == 0 || SystemComponent::IsAKindOf(type));
}

bool StationManager::SubmitJob(JobChangeConnection* job) {
  if (job == nullptr) return false;
  Slot& slot = slots_[job->GetStation()];
  if (slot.pending != nullptr) {
    // Out of its place before it goes, so that its end finds nothing to do.
    JobChangeConnection* replaced = slot.pending;
    slot.pending = job;
    replaced->ReleaseRef();
    return true;
  }
  if (slot.current == nullptr) {
    slot.current = job;
    if (Start(job)) return true;
    slots_.erase(job->GetStation());
    job->DetachFromManager();
    job->ReleaseRef();
    return false;
  }
  slot.current->RequestCancellation();
  slot.pending = job;
  return true;
}

void StationManager::OnJobDone(JobChangeConnection* job) {
  if (job == nullptr) return;
  auto it = slots_.find(job->GetStation());
  if (it == slots_.end()) return;
  Slot& slot = it->second;
  if (slot.current == job) {
    JobChangeConnection* next = slot.pending;
    slot.pending = nullptr;
    slot.current = next;
    if (next != nullptr && Start(next)) return;
    slots_.erase(it);
    if (next != nullptr) {
      // It cannot run: let it go without it reporting back.
      next->DetachFromManager();
      next->ReleaseRef();
    }
    return;
  }
  if (slot.pending == job) {
    slot.pending = nullptr;
    // Released early while waiting: the slot's reference goes too. (From
    // the job's destructor there is no reference left to give back.)
    if (job->GetRefCount() > 0) job->ReleaseRef();
  }
}

bool StationManager::Start(JobChangeConnection* job) {
  if (!Queue(job)) return false;
  // The scheduler's reference keeps the job from here on.
  job->ReleaseRef();
  return true;
}

int StationManager::ConnectStation(DOHandle station) {
  SystemComponentUse use(this);
  if (!use.IsUsable() || !IsConnectable(station)) return kStationUnreachable;
  if (station.IsNull() || station == Station::GetLocalStation()) return kStationConnected;
  if (GetConnectionState(station) == JobChangeConnection::kTargetConnected)
    return FindJob(station) != nullptr ? kStationConnecting : kStationConnected;
  StationLink* held = FindStation(station);
  if (held == nullptr || !Leaving(held)) {
    SubmitJob(new ("StationManager", 291) JobConnectStation(station));
    return kStationConnecting;
  }
  return kStationUnreachable;
}

JobChangeConnection* StationManager::DisconnectStation(Station* station) {
  if (station == nullptr) return nullptr;
  JobChangeConnection* job = FindJob(station->GetHandle());
  if (job != nullptr && job->GetTargetConnectionState() == JobChangeConnection::kTargetDisconnected) return job;
  job = new ("StationManager", 235) JobDisconnectStation(station->GetHandle());
  SubmitJob(job);
  return FindJob(station->GetHandle());
}

int StationManager::GetConnectionState(DOHandle station) const {
  if (JobChangeConnection* job = FindJob(station)) return job->GetTargetConnectionState();
  DuplicatedObject* object = nullptr;
  StationLink* held = FindStation(station, &object);
  return held != nullptr && object->HoldsSelfReference() && held->IsConnected()
             ? JobChangeConnection::kTargetConnected
             : JobChangeConnection::kTargetDisconnected;
}

bool StationManager::IsConnectable(DOHandle station) const {
  StationLink* held = FindStation(station);
  if (held == nullptr) return true;
  if (Leaving(held) || held->IsEndPointFaulty()) return false;
  // A station whose connection its far side ended waits for its fault job,
  // which removes it or finds that it left.
  Station* own = Station::Find(station);
  return own == nullptr || !own->HasLostConnection();
}

Station* StationManager::CreateOrphanStation(DOHandle station) {
  if (station.IsNull() || !station.IsA(Station::s_uiClassID)) return nullptr;
  auto* orphan = dynamic_cast<Station*>(DOCore::CreateDuplicaInstance(station, station, 1));
  if (orphan != nullptr) orphan->SetFlags(DuplicatedObject::kAwaitingMasterState);
  return orphan;
}

bool StationManager::AddOrphanStation(Station* station) {
  return station != nullptr && station->StartAddDuplica(nullptr, Station::GetLocalStation());
}

bool StationManager::StartListening() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr || !protocol->Start()) return false;
  if (connections_ == nullptr) {
    connections_ = new ("StationManager", 60) StationConnectionManager(protocol);
    connections_->AddTransport(protocol->GetTransportProtocol()->GetStream(), true);
  }
  protocol->SetJoinProcessing(&admission_);
  return true;
}

bool StationManager::DeferUntilConnected(DOHandle station, Job* job) {
  JobChangeConnection* connection = FindJob(station);
  if (connection == nullptr || connection->GetTargetConnectionState() != JobChangeConnection::kTargetConnected)
    return false;
  connection->AddWaitingJob(job);
  return true;
}

JobChangeConnection* StationManager::FindJob(DOHandle station) const {
  auto it = slots_.find(station);
  if (it == slots_.end()) return nullptr;
  return it->second.pending ? it->second.pending : it->second.current;
}

void StationManager::TraceStation(DOHandle station, uint32_t flags) const {
  auto it = slots_.find(station);
  if (it == slots_.end()) return;
  if (it->second.current) it->second.current->Trace(flags);
  if (it->second.pending) it->second.pending->Trace(flags);
}

void StationManager::SetInitialEndPoint(DOHandle station, EndPoint* endPoint) {
  initialStation_ = station;
  initialEndPoint_ = endPoint;
}

void StationManager::OnStationFault(DOHandle station) { JobProcessFault::Start(station); }

// A leave ends the connection too, but its station's Leaving state and end
// of stream may still wait in the queue behind the disconnection: the fault
// job looks again after its first delay and stops for a station that left.
void StationManager::OnStationDisconnected(DOHandle station, EndPoint* endPoint) {
  Station* held = Station::Find(station);
  if (held == nullptr || !held->HoldsSelfReference() || held->GetEndPoint() != endPoint || Leaving(held)) return;
  EventLog::Log(EventLog::kWarning, "The connection to station %x has ended while the station takes part in the session",
                station.GetValue());
  JobProcessFault::Start(station);
}

}  // namespace Kit

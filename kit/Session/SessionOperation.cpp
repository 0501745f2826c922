#include "kit/Session/SessionOperation.h"

#include "kit/Session/Station.h"

namespace Kit {
namespace {

SessionOperation::Hook s_begin = nullptr;
SessionOperation::Hook s_end = nullptr;

void TraceStation(const DORef& ref, uint32_t flags) {
  DORef station(ref.GetHandle());
  if (Station* s = Station::Find(station.GetHandle())) s->Trace(flags);
}

}  // namespace

SessionOperation::SessionOperation() : Operation(Station::GetLocalStation().GetValue()) {}

void SessionOperation::Begin(SessionOperation* operation) {
  if (operation == nullptr) return;
  if (s_begin != nullptr) s_begin(operation);
  operation->TraceEvent(kBegin);
}

void SessionOperation::End(SessionOperation* operation) {
  if (operation == nullptr) return;
  if (s_end != nullptr) s_end(operation);
  operation->TraceEvent(kEnd);
}

void SessionOperation::SetHooks(Hook begin, Hook end) {
  s_begin = begin;
  s_end = end;
}

JoinSessionOperation::JoinSessionOperation(DOHandle station) : station_(station) {}

void JoinSessionOperation::Trace(int, uint32_t flags) { TraceStation(station_, flags); }

LeaveSessionOperation::LeaveSessionOperation(DOHandle station) : station_(station) {}

void LeaveSessionOperation::Trace(int, uint32_t flags) { TraceStation(station_, flags); }

}  // namespace Kit

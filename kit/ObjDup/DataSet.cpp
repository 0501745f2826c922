#include "kit/ObjDup/DataSet.h"

#include <cmath>
#include <memory>

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/ObjDupProtocol.h"

namespace Kit {

bool ExtractFiniteFloat(Message& message, float& value) {
  const uint32_t at = message.GetReadPosition();
  float read = 0;
  if (!message.ExtractFloat(read)) return false;
  if (!std::isfinite(read)) {
    message.SetReadPosition(at);
    return false;
  }
  value = read;
  return true;
}

void DataSetPerfCounterFilter::OnUpdateSent(DuplicatedObject*, DataSetBase*, const Time&, uint32_t recipients) {
  if (counters_ != nullptr) counters_->CountUpdate(recipients);
}

DataSetDescriptor::~DataSetDescriptor() {
  for (GlobalUpdateFilter* f : filters_) delete f;
  delete protocol_;
}

void DataSetDescriptor::AddUpdateHandler(GlobalUpdateFilter* filter) {
  if (filter != nullptr) filters_.push_back(filter);
}

void DataSetDescriptor::SetUpdateProtocol(UpdateProtocol* protocol) {
  if (protocol == protocol_) return;
  delete protocol_;
  protocol_ = protocol;
}

void DataSetDescriptor::UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, uint8_t index,
                                      const Time& time) {
  if (protocol_ == nullptr) return;
  for (GlobalUpdateFilter* f : filters_) {
    if (!f->AllowUpdate(object, dataset, time)) return;
  }
  uint32_t recipients = 0;
  if (protocol_->HasCustomUpdate()) {
    recipients = protocol_->CustomUpdate(object, dataset, index, time);
  } else {
    Selection& stations = object->GetDuplicationSet();
    recipients = stations.GetCount();
    // Nothing is built for a DO without duplicas, and a changed mark stays.
    if (recipients == 0) return;
    std::unique_ptr<Message> update(BuildUpdateMessage(object, dataset, index, time));
    if (!update) return;
    object->SendToSelection(stations, update.get(), protocol_->IsReliable(object, dataset, index));
  }
  for (GlobalUpdateFilter* f : filters_) f->OnUpdateSent(object, dataset, time, recipients);
}

bool DataSetDescriptor::AddToMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index,
                                     Message& message) {
  if (protocol_ == nullptr) return false;
  message.AddBool(true);
  return protocol_->AddToMessage(object, dataset, index, DataSetTimeSource::GetTime(), message, true);
}

bool DataSetDescriptor::ExtractFromMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index,
                                           Message& message) {
  bool present = false;
  if (protocol_ == nullptr || !message.ExtractBool(present)) return false;
  if (!present) return true;
  return protocol_->ExtractFromMessage(object, dataset, index, message, true);
}

bool DataSetDescriptor::ExtractUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index,
                                      Message& message) {
  return protocol_ != nullptr && protocol_->ExtractFromMessage(object, dataset, index, message, false);
}

Message* DataSetDescriptor::BuildUpdateMessage(DuplicatedObject* object, DataSetBase* dataset, uint8_t index,
                                               const Time& time) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr) return nullptr;
  DOHandle handle = object->GetHandle();
  if (!handle.IsValid()) {
    SystemError::SignalError(kErrInvalidOperation);
    handle = 0;
  }
  Message* m = protocol->CreateUpdate(handle, index);
  WriteUpdate(object, dataset, index, time, *m);
  return m;
}

bool DataSetDescriptor::WriteUpdate(DuplicatedObject* object, DataSetBase* dataset, uint8_t index, const Time& time,
                                    Message& message) {
  return protocol_ != nullptr && protocol_->AddToMessage(object, dataset, index, time, message, false);
}

UpdateDataSetOperation::UpdateDataSetOperation(DOHandle origin, DuplicatedObject* object, uint8_t index,
                                               Message* message)
    : DOOperation(origin, object), all_(false), index_(index), message_(message) {}

UpdateDataSetOperation::UpdateDataSetOperation(DOHandle origin, DuplicatedObject* object, Message* message)
    : DOOperation(origin, object), all_(true), index_(0), message_(message) {}

void DeclareDataSet(DOClass* c, uint8_t index, UpdateProtocol* protocol,
                    std::initializer_list<GlobalUpdateFilter*> filters) {
  if (c == nullptr) {
    delete protocol;
    for (GlobalUpdateFilter* f : filters) delete f;
    return;
  }
  c->GetOrCreateDataSetDescriptor(index);
  DataSetDescriptor* d = c->GetDataSetDescriptor(index);
  d->SetUpdateProtocol(protocol);
  for (GlobalUpdateFilter* f : filters) d->AddUpdateHandler(f);
}

}  // namespace Kit

#include "game/objects/SendDamage.h"

#include "world/creatures/Creature.h"

namespace game {

void GameCallback::Release() {
  if (references_ > 0 && --references_ == 0) delete this;
}

void GameCallback::Run(vrk::Creature* victim) {
  if (function_ == nullptr) return;
  AddRef();
  GameCallback* reference = this;
  function_(reference, victim);
  if (reference != nullptr) reference->Release();
}

namespace {

// The request's reference, released once when the send is over.
struct SourceReference {
  GameCallback* callback;
  ~SourceReference() {
    if (callback != nullptr) callback->Release();
  }
};

}  // namespace

DamageOutcome SendDamage(const DamageRequest& request) {
  DamageOutcome outcome;
  const SourceReference source{request.source};
  if (request.target == nullptr) return outcome;
  {
    DamageInfo info;
    info.type = request.type;
    info.amount = request.amount;
    info.hitPosition = vrk::Vector4(request.position.x, request.position.y, request.position.z, 1.0f);
    info.attacker = CountedHandle(request.attacker);
    info.networkIdentity = request.networkIdentity;
    info.second = CountedHandle(request.second);
    info.hitPart = request.hitPart;
    info.origin = request.origin;
    info.shieldNormal = request.shieldNormal;
    info.senderFlag = request.senderFlag;
    info.secondSenderFlag = request.secondSenderFlag;
    info.sourceId = source.callback != nullptr ? static_cast<int32_t>(source.callback->GetWord0()) : 0;
    info.networkIdentityCopy = request.networkIdentity;
    outcome.handled = request.target->SendMessage(vrk::CreatureMessage(DamageInfo::kId, DamageInfo::kMode, &info));
    if (outcome.handled) {
      outcome.reply = info.reply;
      outcome.result = info.result;
    }
  }  // the record's handles are released here, after the message returned
  const bool tookEffect = outcome.result != 0 && outcome.result != 1;
  if (outcome.handled && tookEffect && source.callback != nullptr && source.callback->HasFunction()) {
    source.callback->Run(outcome.result == DamageInfo::kResultKilledTarget ? request.target : nullptr);
    source.callback->CountUse();
  }
  return outcome;
}

}  // namespace game

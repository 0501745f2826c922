#include "game/objects/SendDamage.h"

#include "world/creatures/Creature.h"

namespace game {

void GameCallback::Release() {
  if (references_ > 0 && --references_ == 0) delete this;
}

DamageOutcome SendDamage(const DamageRequest& request) {
  DamageOutcome outcome;
  if (request.target == nullptr) {
    if (request.source != nullptr) request.source->Release();
    return outcome;
  }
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
    info.sourceId = request.source != nullptr ? static_cast<int32_t>(request.source->GetWord0()) : 0;
    info.networkIdentityCopy = request.networkIdentity;
    outcome.handled = request.target->SendMessage(vrk::CreatureMessage(DamageInfo::kId, DamageInfo::kMode, &info));
    outcome.reply = info.reply;
    outcome.result = info.result;
  }  // the record's handles are released here, after the message returned
  if (request.source != nullptr) {
    if (outcome.result != 0 && outcome.result != 1) {
      request.source->Run(outcome.result == DamageInfo::kResultKilledTarget ? request.target : nullptr);
      request.source->CountUse();
    }
    request.source->Release();
  }
  return outcome;
}

}  // namespace game

#include "tools/ClassTemplateWriter.h"

namespace tools {

EtpRecord ToEtpRecord(const ClassTemplate& t) {
  EtpRecord r;
  for (const auto& set : t.modelSets) {
    std::vector<EtpProperty> group;
    for (const auto& e : set) group.push_back({e.model, e.switchValue, static_cast<int32_t>(e.flags)});
    r.groups.push_back(group);
  }
  r.lists[0] = t.reelNames;
  r.lists[1] = t.animationNames;
  r.lists[2] = t.animClassNames;
  r.symbols[0] = t.animSetName;
  r.symbols[1] = t.skeletonName;
  r.symbols[2] = t.behaviorType;
  r.symbols[3] = t.alternateBehaviorType;
  r.symbols[4] = t.scriptClassPath;
  r.symbols[5] = t.sixthName;
  r.floats[0] = t.floats[0];
  r.floats[1] = t.floats[1];
  r.floats[2] = t.groupPriority;
  r.value = t.birthLimit;
  for (const auto& s : t.spheres) {
    r.entries.push_back({s.offset, s.radius, static_cast<int32_t>(s.count), static_cast<int32_t>(s.boneSymbol),
                         s.boneIndex});
  }
  for (int i = 0; i < 16; ++i) r.flags[i] = t.flags[i];
  r.extraFlag = t.flag16;
  return r;
}

void AppendClassTemplate(ResourceWriter& out, const ClassTemplate& t, std::vector<std::string>& locals) {
  AppendEtpRecord(out, ToEtpRecord(t), locals);
}

ChunkFileResource ClassTemplateResource(const std::string& className, const ClassTemplate& t) {
  return EtpRecordResource(className, ToEtpRecord(t));
}

}  // namespace tools

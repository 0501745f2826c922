// Writer for creature-class templates ("etpdata" chunks) by the names of the
// fields the creature factory reads; the record layout is EtpRecord's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct ClassModelEntry {
  std::string model;  // "none" or "" ends the set
  float switchValue = 0.0f;
  uint32_t flags = 0;  // bit 0 adds 0.1 to the switch value
};

struct ClassSphere {
  int32_t offset = 0;
  int32_t radius = 0;
  uint32_t count = 0;
  uint16_t boneSymbol = 0;
  int32_t boneIndex = 0;
};

struct ClassTemplate {
  std::vector<std::vector<ClassModelEntry>> modelSets;
  std::vector<std::string> reelNames;
  std::vector<std::string> animationNames;
  std::vector<std::string> animClassNames;
  std::string animSetName;
  std::string skeletonName;
  std::string behaviorType;
  std::string alternateBehaviorType;
  std::string scriptClassPath;
  std::string sixthName;
  float floats[2] = {};
  float groupPriority = 0.0f;
  int32_t birthLimit = -1;
  std::vector<ClassSphere> spheres;
  bool flags[16] = {};
  bool flag16 = false;
};

EtpRecord ToEtpRecord(const ClassTemplate& t);
void AppendClassTemplate(ResourceWriter& out, const ClassTemplate& t, std::vector<std::string>& locals);
// A whole "etpdata" resource of the class.
ChunkFileResource ClassTemplateResource(const std::string& className, const ClassTemplate& t);

}  // namespace tools

#include "mp/NetDeclarations.h"

#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "net/ddl/GameDDL.h"

void RegisterMatchDeclarations() {
  RegisterGameDDLDeclarations();
  Kit::VoiceChannel::InstallHooks();
  Kit::RegisterExtensionDeclarations();
}

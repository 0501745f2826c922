// What the voice manager asks the game about talkers: whether one is muted,
// and who started and stopped talking. Every operation has a default.
#pragma once
#include "kit/ObjDup/DOHandle.h"

class VoiceChatListener {
 public:
  virtual ~VoiceChatListener() = default;
  virtual bool IsMuted(Kit::DOHandle) { return false; }
  // The manager never asks it.
  virtual bool IsVoiceAllowed() { return true; }
  virtual void OnTalkStart(Kit::DOHandle) {}
  virtual void OnTalkStop(Kit::DOHandle) {}
};

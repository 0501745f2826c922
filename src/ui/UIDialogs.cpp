#include "ui/UIDialogs.h"

namespace {

const UIDialogRecord* s_active = nullptr;
int32_t s_answer = 0;
// Held through a pointer so that no string is built before the allocators.
vrk::String* s_messageText = nullptr;

}  // namespace

namespace UIDialogs {

const UIDialogRecord kMessageDialog = {"message", 0x80000000u};

void Init() {
  if (!s_messageText) s_messageText = new vrk::String();
  s_active = nullptr;
  s_answer = 0;
}

void Shutdown() {
  s_active = nullptr;
  delete s_messageText;
  s_messageText = nullptr;
}

bool IsDialogActive() { return s_active != nullptr; }
const UIDialogRecord* GetActiveDialog() { return s_active; }
void CloseDialog() { s_active = nullptr; }

void SetMessageText(const vrk::String& text) {
  if (s_messageText) *s_messageText = text;
}

const vrk::String& GetMessageText() {
  static const vrk::String* empty = new vrk::String();
  return s_messageText ? *s_messageText : *empty;
}

void ShowDialog(const UIDialogRecord& dialog, int32_t) {
  s_active = &dialog;
  s_answer = 0;
}

void SetAnswer(bool yes) { s_answer = yes ? 1 : 2; }
int32_t GetAnswer() { return s_answer; }

}  // namespace UIDialogs

vrk::String LookupUIText(const char* textId) { return vrk::String(textId); }

// How the kit's core value types travel in the messages of generated DO
// methods and service protocols: a kit string as a 16-bit length counting
// the NUL, the characters and the NUL (a null text as a lone 16-bit 0); a
// station URL as the string of its text; a result as its 32-bit code; a
// buffer as its raw bytes with no length, so it can only be a message's
// last value (reading takes every byte left).
//
// A read that fails leaves the destination as it was.
#pragma once

#include "kit/Core/Buffer.h"
#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/Plugins/StationURL.h"

namespace Kit {

class Message;

bool AddToMessage(Message& message, const String& text);
// A length of 0 reads as nothing: the text stays as it was.
bool ExtractFromMessage(Message& message, String& text);
bool AddToMessage(Message& message, const StationURL& url);
bool ExtractFromMessage(Message& message, StationURL& url);
bool AddToMessage(Message& message, const Result& result);
bool ExtractFromMessage(Message& message, Result& result);
bool AddToMessage(Message& message, const Buffer& bytes);
bool ExtractFromMessage(Message& message, Buffer& bytes);

}  // namespace Kit

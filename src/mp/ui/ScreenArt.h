// The art package a match screen's record names in its first word.
#pragma once

#include "foundation/RefObject.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

// Loads the art that record names at offset 0; null, with the reason
// reported under the screen's name, when it names none or it does not load.
vrk::RefPtr<UIPackage> LoadScreenArt(const char* screen, const UIRecord& record);

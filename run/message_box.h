// The message boxes of a run, each a line of its log with the answer.
#pragma once

#include <cstdint>

#include "system/platform.h"
#include "system/text.h"

// Shows a message box and logs its text and the answer. What was logged
// before is written first: the box may wait long for its answer.
int ShowBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style);

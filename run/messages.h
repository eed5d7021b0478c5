// Dialog texts from [Messages], by number, expanded.
#pragma once

#include "system/text.h"

// ExpandPlaceholders of [Messages] `number`, or of `default_text` when the
// key is missing.
Text MessageText(int number, TextView default_text = u"");

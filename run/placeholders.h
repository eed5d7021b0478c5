// Placeholders in configuration texts: <ExitCode>, <AppNameVersion>,
// <AppName>, %s and %n.
#pragma once

#include "system/text.h"

// Returns `text` with its placeholders replaced. Whether a placeholder is
// looked for is decided on the input text; the replacements then work, one
// after the other, on the result.
Text ExpandPlaceholders(TextView text);

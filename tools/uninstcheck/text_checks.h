// Findings about texts: placeholders that will not be replaced, and paths
// that depend on the program's current folder.
#pragma once

#include "tools/uninstcheck/check_context.h"

// A text that goes through the program's placeholder expansion: names the
// placeholders left in it because of their case.
void CheckExpandedText(CheckContext& context, int line, TextView text);
// A text that is used as written: names the placeholders in it.
void CheckTextUsedAsWritten(CheckContext& context, int line, TextView text);
// Command parameters without "<" keep "%s" and "%n" as written.
void CheckParametersAsWritten(CheckContext& context, int line, TextView parameters);

// A command that cmd.exe /C runs after its placeholders are replaced: names
// each placeholder whose value brings characters cmd reads itself.
void CheckCmdPlaceholders(CheckContext& context, int line, TextView command);

// A drive path ("C:\...") or a network path ("\\server\share\...").
bool IsFullPath(TextView path);
// A path that is not full: taken from the program's current folder.
void CheckFullPath(CheckContext& context, int line, TextView path);

// Text in double quotes, for the words of the report.
inline Text Quoted(TextView text) { return u"\"" + Text(text) + u"\""; }

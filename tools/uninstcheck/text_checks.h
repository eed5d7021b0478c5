// Findings about texts: placeholders that will not be replaced, and paths
// that depend on the program's current folder or can name nothing.
#pragma once

#include "tools/uninstcheck/check_context.h"

// A text that goes through the program's placeholder expansion: names the
// placeholders left in it because of their case.
void CheckExpandedText(CheckContext& context, int line, TextView text);
// A text that is used as written: names the placeholders in it.
void CheckTextUsedAsWritten(CheckContext& context, int line, TextView text);
// The path of a list entry, which the program uses as written: names the
// placeholders in it, the names that look like placeholders ("<InstallDir>",
// or "%ProgramFiles%" at its start), and the wildcards, which are never
// expanded. A path that starts with a placeholder is told so; otherwise it
// must be full.
void CheckPathUsedAsWritten(CheckContext& context, int line, TextView path);
// Command parameters without "<" keep "%s" and "%n" as written.
void CheckParametersAsWritten(CheckContext& context, int line, TextView parameters);

// A command that cmd.exe /C runs after its placeholders are replaced: names
// each placeholder whose value brings characters cmd reads itself.
void CheckCmdPlaceholders(CheckContext& context, int line, TextView command);

// A text that a message box shows: tells when the box would outgrow a
// screen 768 pixels high. `what` names it: "message 9", "the entry's
// message".
void CheckMessageFitsTheScreen(CheckContext& context, int line, const Text& what, TextView text);

// A drive path ("C:\...") or a network path ("\\server\share\...").
bool IsFullPath(TextView path);
// A path that is not full: taken from the program's current folder.
void CheckFullPath(CheckContext& context, int line, TextView path);

// Text in double quotes, for the words of the report.
inline Text Quoted(TextView text) { return u"\"" + Text(text) + u"\""; }

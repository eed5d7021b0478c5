// The batch scripts the program leaves behind to finish what it cannot do
// while it runs.
#pragma once

#include <optional>

#include "removal/folder_removal.h"
#include "run/run_state.h"
#include "system/text.h"

// A path as a script line must name it: with its short name when the OEM
// code page, which cmd reads scripts in, lacks one of its characters (and
// Windows keeps one), and every "%" doubled, since cmd would otherwise
// expand it. Nothing when the code page cannot spell it either way: the
// code page's stand-in "?" is a wildcard to del, so such a line could
// delete files that were never named. Nothing either for a path cmd would
// not read as the one name meant: a relative path (the script runs in
// another folder), a double quote, a control character, "*" or "?".
std::optional<Text> ScriptPath(const Text& path);

// `command`, a blank and the path in double quotes; nothing when the path
// cannot be spelled.
std::optional<Text> QuotedPathLine(TextView command, const Text& path);

// Appends the quoted line for the path, unless the path cannot be spelled.
void AppendPathLine(TextList& lines, TextView command, const Text& path);

// Whether cmd reads the path as written where it stands in double quotes on
// its command line. There a "%" cannot be escaped (only a script can double
// it), and "%name%" becomes the value of a variable: another folder.
bool CmdLineCarries(TextView path);

// Appends the lines that remove what stayed of the installation folder, as
// the folder removal noted it in `folders`. After its tree was removed: the deletion of
// each file moved aside there, then the removal of each folder that stayed,
// deepest first; where [Folders] names it, its removal. Nothing is removed
// with its tree, and a folder goes only when empty: a new installation put
// there meanwhile stays whole. A relative folder is named by the full path
// the removal took it for.
void AppendInstallDirLines(TextList& lines, const FolderDisposition& folders);

// Writes the lines in the system's OEM code page, each ending in CR LF,
// replacing the file. False when it cannot be written.
bool WriteScript(const Text& path, const TextList& lines);

// Writes the lines as WriteScript does into a file made new, never over one
// that exists. False when the file cannot be made or written.
bool CreateScript(const Text& path, const TextList& lines);

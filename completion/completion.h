// The end of the removal: what stayed, the closing dialogs, the restart and
// the removal of the program itself.
#pragma once

#include <optional>

#include "removal/folder_removal.h"
#include "run/run_state.h"
#include "system/text.h"

// Writes the files that stayed (LeftoverList) and what stayed of the
// installation folder (`folders`) into a script for the next logon, shows
// the closing dialogs and sets RestartRequired; releases LeftoverList.
void ReportLeftoversAndCompletion(const FolderDisposition& folders);

// The names shown in the leftovers question: entries, each followed by
// CR LF, added while the text is shorter than 300 characters.
Text LeftoverText(const TextList& leftovers);

// Has the leftovers script at `script` run at the user's next logon
// (elevated when the configuration asks for administrator rights). False
// when the RunOnce key is missing or refused the value.
bool RegisterLeftoverRunOnce(const Text& script);

// The program's own file, moved aside once a run for the scripts that
// delete it after the program has exited: its new full path; nothing when
// it is no longer at its name or cannot be moved aside (logged).
std::optional<Text> ProgramMovedAside();

// Offers the restart, leaves a script that removes the program, its
// configuration and what stayed of the installation folder (`folders`)
// after it exits, and closes the main window.
void FinishAndRemoveSelf(const FolderDisposition& folders);

// Asks Windows to restart, enabling the shutdown privilege when needed.
void RebootSystem();

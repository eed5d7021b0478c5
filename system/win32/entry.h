// What the Windows programs start with: the real platform under the program,
// and the pieces of a console program. No Windows type crosses it.
#pragma once

#include "system/platform.h"
#include "system/text.h"

// Puts the real platform under `program` and runs it, as Uninstall.exe's
// entry does: DLLs from the system folder only, COM on the thread, and a
// fault that escapes the program ending the process with 1.
int RunOnWindows(int (*program)());

// The real platform, made on the first call.
Platform& WindowsPlatform();

// A command-line argument as the program's text.
Text ArgumentText(const wchar_t* argument);

// Console output in UTF-8, so that a report reads the same in a console.
void UseUtf8Console();

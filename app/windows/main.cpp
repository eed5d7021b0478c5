// Uninstall.exe's entry on Windows: the platform's start runs the program.
#include "app/program.h"
#include "system/win32/entry.h"

extern "C" int wmain(int /*argc*/, wchar_t** /*argv*/) { return RunOnWindows(ProgramMain); }

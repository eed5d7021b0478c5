// Finding running programs by the file name of their executable, and
// ending them.
#pragma once

#include <cstdint>

#include "system/text.h"

// The id of the first running process whose executable has the file name
// of `path` (letter case aside), or -1. This process and the first stage
// that started it are passed over.
int32_t FindProcessByExe(const Text& path);

// Ends the process with that id; true when the system accepted it.
bool KillProcess(int32_t process_id);

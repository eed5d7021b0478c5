// The one interface to the operating system. Everything outside system/win32
// and system/sim reaches Windows through Sys(); no Windows type crosses it.
//
// Operations sit at the level the uninstaller needs them and return the
// results it relies on. Logic belongs to the callers, not here.
//
// The interface is the sum of its areas, declared with their types in the
// headers under system/platform/. A caller names none of them: it writes
// Sys().Operation(...) whatever area the operation belongs to.
#pragma once

#include "system/platform/bitness.h"
#include "system/platform/components.h"
#include "system/platform/files.h"
#include "system/platform/places.h"
#include "system/platform/processes.h"
#include "system/platform/registry.h"
#include "system/platform/rights.h"
#include "system/platform/script_and_log.h"
#include "system/platform/text_encoding.h"
#include "system/platform/user_interface.h"

class Platform : public platform::Processes,
                 public platform::Files,
                 public platform::Places,
                 public platform::WindowsFolders,
                 public platform::Registry,
                 public platform::UserInterface,
                 public platform::Components,
                 public platform::ScriptAndLog,
                 public platform::Rights,
                 public platform::Bitness,
                 public platform::TextEncoding {
 public:
  ~Platform() override = default;
};

// The platform the program runs on. Set once at start-up (and by tests).
Platform& Sys();
void SetPlatform(Platform* platform);

// Registry keys that no [RegistryKeys] entry may delete. Windows' own keys
// are protected with everything below them: the machine's hives, every key
// directly in a user's hive but Software, and in Software the keys of
// Microsoft, the policies and the classes. What a program may take away
// stands outside them or in a registration list: its own key in Software
// (Software\Vendor), and its entry in one of the lists where Windows has
// programs register (Uninstall\<App>, App Paths\<app.exe>, CLSID\{...}, a file
// type or ProgID of its own, a service, a shell extension's handler, an
// Office add-in), each with everything below it. A key Windows keeps in such
// a list itself (exefile and .exe among the classes) stays protected.
#pragma once

#include "system/platform.h"
#include "system/text.h"

// True when `path` below `root` names a protected key, in any spelling:
// letters in any case, blanks around a name, a trailing "\", the 32-bit
// view's Wow6432Node spelling, Classes reached through HKEY_CLASSES_ROOT or
// through a Software key, a user's keys through HKEY_CURRENT_USER or through
// the user's hive under HKEY_USERS, and any control set of SYSTEM.
bool IsProtectedKey(RegistryRoot root, TextView path);

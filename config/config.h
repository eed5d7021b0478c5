// The configuration store of the run: the program's Uninstall.ini, opened
// once at start-up and released by whoever ends the process.
#pragma once

#include <memory>

#include "config/ini_store.h"

// The store itself; empty before it is opened and after its release.
std::unique_ptr<IniStore>& ConfigStore();

// The open configuration. Only valid between start-up and its release.
const IniStore& Config();

#include "config/config.h"

namespace {
std::unique_ptr<IniStore> store;
}

std::unique_ptr<IniStore>& ConfigStore() { return store; }

const IniStore& Config() {
  // Read after release only by mistake; an empty store keeps that harmless.
  static const IniStore empty;
  return store ? *store : empty;
}

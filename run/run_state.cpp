#include "run/run_state.h"

#include <cstdlib>

#include "run/trusted_places.h"
#include "system/platform.h"

namespace {
RunState state;
}

RunState& State() { return state; }

void ResetRunState() {
  state = RunState();
  ConfigStore().reset();
  ResetRunLog();
  ForgetPlaces();
}

void EndProcessNow(uint32_t code, TextView cause) {
  EndRunLog(code, cause);
  state.LeftoverList.reset();
  state.WorkList.reset();
  ConfigStore().reset();
  Sys().EndProcess(code);
  std::abort();  // a platform whose EndProcess returns is broken
}

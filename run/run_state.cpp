#include "run/run_state.h"

#include <cstdlib>

#include "run/end_event.h"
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
  EndRunLog(code, cause, {.required = state.RestartRequired, .reboot_ok = state.RebootOk});
  state.LeftoverList.reset();
  ConfigStore().reset();
  // The last act before the end, so that nothing of the run can fail after
  // the first stage was told that it ended.
  SetEndEventOfTheWaitingFirstStage(state.SecondStage, state.EndEvent);
  Sys().EndProcess(code);
  std::abort();  // a platform whose EndProcess returns is broken
}

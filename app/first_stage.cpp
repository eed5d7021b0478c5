#include "app/first_stage.h"

#include "app/run_state.h"

// The confirmation and the relaunch of the second copy are not built yet:
// the first stage ends here, after start-up has read the settings.
void RunFirstStage() { EndProcessNow(0); }

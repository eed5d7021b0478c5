// The simulated machine runs the program the tests are about.
#include "app/program.h"
#include "system/sim/sim_windows.h"

namespace {
const bool handed = (SimWindows::program_entry = ProgramMain, true);
}  // namespace

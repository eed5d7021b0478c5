#pragma once

// The start without "/T": ends the process and never returns.
[[noreturn]] void RunFirstStage();

// Starting programs and looking for running ones as the run does it: what
// comes of each is kept in the run's state (the exit code for <ExitCode>,
// the process found) and written to its log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "config/findings.h"
#include "run/log_result.h"
#include "system/platform.h"
#include "system/text.h"

// Starts `program` with `parameters` through the shell ("runas" when
// `elevated`). With `wait`, returns once the program has ended, waiting as
// [General] WaitForObject chose, and keeps its exit code in ExitCodeText
// ("-1" when it could not be started or gave no code). False when the shell
// refused the request.
bool RunProcess(const Text& program, const Text& parameters, uint16_t show, bool wait, bool elevated);

// What RunProcess reported, for the log: refused (the system's reason), ran
// with the exit code it kept, or started.
LogResult LogOfStart(bool accepted, bool waited);
// A tool that was run and waited for, whose exit code says whether it did
// its work: as LogOfStart, and a code other than 0 counts in the summary.
LogResult LogOfTool(bool accepted);

// Why a run that guards its places does not start the program file
// `program` (trusted_places.h); the run then goes on as when it cannot be
// started (with `wait`, ExitCodeText becomes "-1"). nullopt when it may: the
// file is then held in `held`, to be kept until the start is over.
std::optional<PassOver> RefusedStart(const Text& program, bool wait, std::unique_ptr<HeldPlace>& held);

// Starts `program` as RunProcess does with `wait` and returns only once it
// has ended, whatever the run's waiting method and even when this program is
// told to quit meanwhile: the exit code kept is then always the program's
// last one.
bool RunProcessToItsEnd(const Text& program, const Text& parameters, uint16_t show, bool elevated);

// Looks the program up and keeps the id found, or -1, in FoundProcessId.
bool IsExeRunning(const Text& path);

// Ends the process the last look-up found for `program` (FoundProcessId),
// and logs it by the path of its own executable.
bool EndFoundProcess(const Text& program);

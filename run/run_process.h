// Starting programs and looking for running ones as the run does it: what
// comes of each is handed back to the caller and written to its log; the
// exit code of a program waited for is also kept for <ExitCode>.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "config/findings.h"
#include "run/log_result.h"
#include "system/platform.h"
#include "system/process_runner.h"
#include "system/text.h"

// Starts `program` with `parameters` through the shell ("runas" when
// `elevated`). Returns whether the shell took the request and, with `wait`,
// once the program has ended (waiting as [General] WaitForObject chose), the
// exit code it ended with. With `wait`, that code is also kept in
// ExitCodeText ("-1" when it could not be started or gave no code); without,
// ExitCodeText stays as it was.
ProgramRun RunProcess(const Text& program, const Text& parameters, uint16_t show, bool wait, bool elevated);

// What RunProcess reported, for the log: refused (the system's reason), ran
// with its exit code, or started.
LogResult LogOfStart(const ProgramRun& run, bool waited);
// A tool that was run and waited for, whose exit code says whether it did
// its work: as LogOfStart, and a code other than 0 counts in the summary.
LogResult LogOfTool(const ProgramRun& run);

// Why a run that guards its places does not start the program file
// `program` (trusted_places.h); the run then goes on as when it cannot be
// started (with `wait`, ExitCodeText becomes "-1"). nullopt when it may: the
// file is then held in `held`, to be kept until the start is over.
std::optional<PassOver> RefusedStart(const Text& program, bool wait, std::unique_ptr<HeldPlace>& held);

// Starts `program` as RunProcess does with `wait` and returns only once it
// has ended, whatever the run's waiting method and even when this program is
// told to quit meanwhile: the exit code is then always the program's last
// one.
ProgramRun RunProcessToItsEnd(const Text& program, const Text& parameters, uint16_t show, bool elevated);

// The id of a running process whose executable has the file name of `path`
// (FindProcessByExe); nothing when none runs.
std::optional<int32_t> IsExeRunning(const Text& path);

// Ends the process `process_id` that a look-up found for `program`, and
// logs it by the path of its own executable.
bool EndFoundProcess(int32_t process_id, const Text& program);

// Starting other programs through the shell, and waiting for them.
#pragma once

#include <cstdint>

#include "system/text.h"

// Starts `program` with `parameters` through the shell ("runas" when
// `elevated`). With `wait`, returns once the program has ended and keeps its
// exit code in ExitCodeText ("-1" when it could not be started). False when
// the shell refused the request.
bool RunProcess(const Text& program, const Text& parameters, uint16_t show, bool wait, bool elevated);

// Starts `program` as RunProcess does with `wait` and returns only once it
// has ended, whatever the run's waiting method and even when this program is
// told to quit meanwhile: the exit code kept is then always the program's
// last one.
bool RunProcessToItsEnd(const Text& program, const Text& parameters, uint16_t show, bool elevated);

// A short fixed pause that makes no system call.
void ShortDelay();

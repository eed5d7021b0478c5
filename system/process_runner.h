// Starting other programs through the shell, and waiting for them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "system/text.h"

// How a started program is waited for.
enum class WaitMethod {
  // On the process alone, answering only the messages other programs send
  // to the window meanwhile.
  AnsweringSentMessages,
  // While the window goes on handling its messages; over early when the
  // application is terminating.
  ProcessingMessages,
};

// What came of a start: whether the shell took the request, and the exit
// code read once the wait was over (none when the shell gave back no
// process, or the wait failed).
struct ProgramRun {
  bool started = false;
  std::optional<uint32_t> exit_code;
};

// Starts `program` with `parameters` through the shell ("runas" when
// `elevated`) and does not wait. False when the shell refused the request.
bool StartProgram(const Text& program, const Text& parameters, uint16_t show, bool elevated);

// Starts the program as StartProgram does and waits for it with `how`.
// `before_wait` runs once it has started, before the wait.
ProgramRun StartAndWait(const Text& program, const Text& parameters, uint16_t show, bool elevated,
                        WaitMethod how, const std::function<void()>& before_wait);

// A short fixed pause that makes no system call.
void ShortDelay();

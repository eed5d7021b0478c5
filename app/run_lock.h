// One run per installation at a time. A second stage holds a lock named
// after its configuration until its process ends; a run that finds the lock
// held by another changes nothing and ends with kAnotherRunGoingOn. The
// first stage only looks, before anything it asks or starts.
#pragma once

#include <cstdint>

#include "system/platform.h"
#include "system/text.h"

// Windows' "another installation is already in progress"
// (ERROR_INSTALL_ALREADY_RUNNING), which deployment tools read as "try again
// later".
constexpr uint32_t kAnotherRunGoingOn = 1618;
// Its cause, as the log's last line gives it.
constexpr TextView kAnotherRunGoingOnCause = u"an uninstall of this installation is already running";

// The lock's name, without its namespace, for the configuration at
// `config_path`: the file as Windows resolves it (links and short names
// followed where it exists), case ignored, so that every spelling of one
// installation's configuration names the same lock.
Text RunLockName(const Text& config_path);

// Takes the lock of this run's configuration: kept until the process ends
// (the second stage), or given back at once (the first stage's look). When
// another run holds it, tells so unless silent and ends the process with
// kAnotherRunGoingOn. Where Windows gives this process no lock at all, the
// run goes on without one.
void TakeRunLockOrStop(LockKeeping keeping);

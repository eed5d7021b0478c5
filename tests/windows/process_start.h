// Starting a program of any path length.
#pragma once

#include <string>

#include "machine.h"

namespace e2e {

struct StartedProcess {
  UniqueHandle process;
  DWORD processId = 0;
};

// Starts `program` with the whole `commandLine` (program name included), the
// Unicode environment block `environment` (or this process's own when null)
// and the current folder `folder`. Wine's CreateProcessW finds no program whose
// path is 260 characters or longer; such a program is started one level lower,
// through ntdll, as Windows itself does.
StartedProcess StartProcess(const std::wstring& program, const std::wstring& commandLine,
                            const std::wstring* environment, const std::wstring& folder);

}  // namespace e2e

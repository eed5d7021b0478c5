// uninstcheck.exe, the checker for configuration files: reads the file
// through the Windows platform, and with --here looks at this machine as
// well, through a platform that refuses every change.
#include <cstdio>
#include <string>
#include <vector>

#include "system/win32/entry.h"
#include "tools/uninstcheck/command_line.h"
#include "tools/uninstcheck/no_machine.h"

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<Text> arguments;
  for (int at = 1; at < argc; ++at) arguments.push_back(ArgumentText(argv[at]));
  const CommandLine line = ParseCommandLine(arguments, /*here_possible=*/true);
  if (!line.error.empty()) {
    std::fprintf(stderr, "uninstcheck: %s\n%s", line.error.c_str(), kUsage);
    return 2;
  }
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The report is UTF-8, in a console too.
  UseUtf8Console();
  Platform& windows = WindowsPlatform();
  static NoMachine nothing;
  std::string out;
  const int code = RunChecker(line, windows, line.here ? windows : static_cast<Platform&>(nothing), out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return code;
}

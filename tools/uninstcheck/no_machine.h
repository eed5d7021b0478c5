// A Windows with nothing on it: no files, no keys, no programs, no known
// folders. The checker describes a configuration over it when it is not asked
// to look at a machine, so that nothing it says depends on the one it runs on.
//
// Everything not named here is refused as RefusingPlatform refuses it: no
// file, folder, key or process is there, relative paths stay relative (no
// current folder to take them from), nothing changes, and EndProcess ends
// the checker.
#pragma once

#include "system/refusing_platform.h"

class NoMachine : public RefusingPlatform {
 public:
  Text ModulePath() override { return u"C:\\Uninstall.exe"; }
  // Nothing runs, which is not a list that cannot be read.
  std::optional<std::vector<ProcessEntry>> ListProcesses() override { return std::vector<ProcessEntry>{}; }

  bool IsNtPlatform() override { return true; }
  uint32_t WindowsMajorVersion() override { return 10; }

  uint32_t AnsiCodePage() override { return 1252; }
  uint32_t OemCodePage() override { return 437; }
  // Text is only decoded while the configuration is read, never here.
  Text Decode(const std::string& bytes, uint32_t) override { return Utf8ToText(bytes); }
  std::string Encode(const Text& text, uint32_t) override { return TextToUtf8(text); }
  Text SystemUpper(const Text& text) override { return FoldCase(text); }
};

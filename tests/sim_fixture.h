// Shared set-up of the host tests: a fresh simulated Windows for each test,
// and helpers that write configuration files in the encodings installers use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_state.h"
#include "system/sim/sim_windows.h"

// UTF-16 text as UTF-8, so that failures print readably.
inline std::string U8(TextView text) { return TextToUtf8(text); }

// The parts of `text` between each `separator`.
inline std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, begin)) {
    parts.push_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
  parts.push_back(text.substr(begin));
  return parts;
}

inline std::string Utf16LeBytes(TextView text, bool with_mark = true) {
  std::string bytes = with_mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  return bytes;
}

inline std::string Utf16BeBytes(TextView text) {
  std::string bytes("\xFE\xFF");
  for (char16_t c : text) {
    bytes.push_back(char(c >> 8));
    bytes.push_back(char(c & 0xFF));
  }
  return bytes;
}

// The bytes of a script the program writes: each line followed by CR LF.
inline std::string ScriptOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Where the run moved the file at `path` (a full path) aside to, as the
// machine noted the rename last; empty when it did not.
inline Text MovedAsideOn(const SimWindows& machine, const Text& path) {
  const Text noted = u"rename \\\\?\\" + FoldCase(path) + u" to ";
  for (auto line = machine.log.rbegin(); line != machine.log.rend(); ++line)
    if (StartsWith(*line, noted)) return FolderPart(path) + u"\\" + line->substr(noted.size());
  return {};
}

// The script line that deletes what the run moved the file at `path` aside to.
inline std::string DeleteMovedAsideOn(const SimWindows& machine, const Text& path) {
  return "del /q \"" + U8(MovedAsideOn(machine, path)) + "\"";
}

class SimTest : public ::testing::Test {
 protected:
  SimTest() {
    SetPlatform(&sim);
    ResetRunState();
  }
  ~SimTest() override { ResetRunState(); }

  // Writes the program's configuration file next to it, as plain ASCII. A
  // program that an earlier run moved aside is installed again.
  void WriteConfig(const std::string& text) {
    if (!sim.HasFile(sim.module_path)) sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(ChangeExtension(sim.module_path, u".ini"), text);
  }
  // Opens a configuration store on `text` for tests of readers.
  void UseConfig(const std::string& text) {
    ConfigStore() = std::make_unique<IniStore>(IniStore::FromText(Utf8ToText(text)));
  }

  // The sim's log lines that start with `prefix`, in order.
  std::vector<Text> LogLines(TextView prefix) const {
    std::vector<Text> lines;
    for (const Text& line : sim.log)
      if (StartsWith(line, prefix)) lines.push_back(line);
    return lines;
  }

  Text MovedAside(const Text& path) const { return MovedAsideOn(sim, path); }
  std::string DeleteMovedAside(const Text& path) const { return DeleteMovedAsideOn(sim, path); }

  SimWindows sim;
};

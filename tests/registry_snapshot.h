// The whole simulated registry as lines of text, for tests that show that
// an entry changed nothing it did not name.
#pragma once

#include <string>
#include <vector>

#include "system/registry.h"
#include "system/sim/sim_windows.h"
#include "tests/sim_fixture.h"

inline RegistryValue Sz(TextView text) { return TextValue(kRegSz, text); }
inline RegistryValue ExpandSz(TextView text) { return TextValue(kRegExpandSz, text); }
inline RegistryValue Dword(uint32_t number) {
  return RegistryValue{kRegDword, std::string{char(number & 0xFF), char((number >> 8) & 0xFF),
                                              char((number >> 16) & 0xFF), char(number >> 24)}};
}

// "type:text" for a text value, "type:<n bytes>" for any other.
inline std::string Describe(const RegistryValue& value) {
  const auto text = ValueText(value);
  return std::to_string(value.type) + ":" +
         (text ? U8(*text) : "<" + std::to_string(value.data.size()) + " bytes>");
}

inline void AddKeyLines(const SimWindows& sim, RegistryRoot root, SimView view, const Text& path,
                        std::vector<std::string>& lines) {
  lines.push_back(U8(path));
  for (const Text& name : sim.ValuesOf(root, view, path))
    lines.push_back(U8(path) + " [" + U8(name) + "] " + Describe(*sim.GetValue(root, view, path, name)));
  for (const Text& name : sim.SubkeysOf(root, view, path))
    AddKeyLines(sim, root, view, path.empty() ? name : path + u"\\" + name, lines);
}

// Every key and value under the four predefined keys, in both views.
inline std::vector<std::string> RegistrySnapshot(const SimWindows& sim) {
  std::vector<std::string> lines;
  for (RegistryRoot root : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                            RegistryRoot::Users})
    for (SimView view : {SimView::Bits64, SimView::Bits32}) AddKeyLines(sim, root, view, u"", lines);
  return lines;
}

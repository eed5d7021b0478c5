#include "removal/environment_removal.h"

#include <utility>

#include "config/settings.h"
#include "removal/environment_entry.h"
#include "run/list_walk.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/platform.h"
#include "system/registry.h"

namespace {

constexpr TextView kSystemEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr TextView kUserEnvironmentKey = u"Environment";

void DropFirst(Text& list, char16_t c) {
  if (!list.empty() && list.front() == c) list.erase(0, 1);
}

void DropLast(Text& list, char16_t c) {
  if (!list.empty() && list.back() == c) list.pop_back();
}

LogResult RemoveListItem(RegistryKey key, const Text& name, const Text& item) {
  if (!Sys().RegistryValueExists(key, name)) return LogResult::NotThere();
  const auto stored = Sys().ReadRegistryValue(key, name);
  if (!stored) return LogResult::Failed();
  // A value that is not text is no list: it stays as it is.
  const auto text = ValueText(*stored);
  if (!text) return LogResult::PassedOver(u"the variable holds no text");
  const auto edited = WithoutListItem(*text, item);
  if (!edited) return LogResult::NotThere(u"the item is not in the list");
  // The list keeps the type it had, PATH too: a list stored expandable
  // keeps its references such as %SystemRoot% working, and one stored as
  // plain text keeps a "%" in it literal.
  return Sys().WriteRegistryValue(key, name, TextValue(stored->type, *edited)) ? LogResult::Removed()
                                                                               : LogResult::Failed();
}

LogResult DeleteVariable(RegistryKey key, const Text& name) {
  if (!Sys().RegistryValueExists(key, name)) return LogResult::NotThere();
  return Sys().RemoveRegistryValue(key, name) ? LogResult::Removed() : LogResult::Failed();
}

TextView ActionOf(EnvironmentOperation operation) {
  switch (operation) {
    case EnvironmentOperation::Delete:
      return u"delete variable";
    case EnvironmentOperation::Write:
      return u"write variable";
    case EnvironmentOperation::RemoveItem:
      break;
  }
  return u"remove list item";
}

// "PATH (system): C:\Program Files\Tool", "MYTOOL_HOME (user)".
Text VariableTarget(const EnvironmentEntry& entry, bool system) {
  Text target = entry.Name + (system ? u" (system)" : u" (user)");
  if (entry.Operation == EnvironmentOperation::Write) target += u" = " + entry.Value;
  if (entry.Operation == EnvironmentOperation::RemoveItem) target += u": " + entry.Value;
  return target;
}

}  // namespace

bool UsesSystemEnvironment(EnvironmentScope scope) {
  if (scope == EnvironmentScope::ByRights) return ReadTruth(GeneralSetting::AdminForEnvironmentScope);
  return scope == EnvironmentScope::System;
}

TextView EnvironmentKey(bool system) { return system ? kSystemEnvironmentKey : kUserEnvironmentKey; }

std::optional<Text> WithoutListItem(TextView list, TextView item) {
  Text s;
  if (!list.empty() && list.front() != u';') s += u';';
  s += list;
  if (!s.empty() && s.back() != u';') s += u';';
  Text find(u";");
  find += item;
  find += u';';
  // Found and removed by the same rule, ASCII letter case aside: an item
  // that differs in the case of an accented letter is another item.
  const size_t at = AsciiUpper(s).find(AsciiUpper(find));
  if (at == Text::npos) return std::nullopt;
  Text edited = s.substr(0, at);
  edited += u';';
  edited += TextView(s).substr(at + find.size());
  s = std::move(edited);
  DropFirst(s, u';');
  DropLast(s, u';');
  const size_t doubled = s.find(u";;");
  if (doubled != Text::npos) s.erase(doubled, 1);
  DropFirst(s, u';');
  DropLast(s, u';');
  return s;
}

namespace {

void ChangeListedVariable(const EnvironmentEntry& entry) {
  const EnvironmentEntry* parsed = &entry;
  const bool system = UsesSystemEnvironment(parsed->Scope);
  const RegistryPlace place{system ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser,
                            FullAccess(State().Use64BitView)};
  const TextView action = ActionOf(parsed->Operation);
  // Opened, never created: without administrator rights the system key
  // does not open with full access, and the entry is passed over.
  const OpenedKey key = OpenKey(place, Text(EnvironmentKey(system)));
  if (!key) {
    LogAction(action, VariableTarget(*parsed, system), LogResult::Failed());
    return;
  }
  LogResult result;
  switch (parsed->Operation) {
    case EnvironmentOperation::Delete:
      result = DeleteVariable(key.Get(), parsed->Name);
      break;
    case EnvironmentOperation::Write:
      result = Sys().WriteRegistryValue(key.Get(), parsed->Name, TextValue(kRegSz, parsed->Value))
                   ? LogResult::Done()
                   : LogResult::Failed();
      break;
    case EnvironmentOperation::RemoveItem:
      result = RemoveListItem(key.Get(), parsed->Name, parsed->Value);
      break;
  }
  LogAction(action, VariableTarget(*parsed, system), result);
}

}  // namespace

void RemoveEnvironmentEntry(const Text& entry) {
  ActOnParsed(u"change variable", entry, ParseEnvironmentEntry, ChangeListedVariable);
}

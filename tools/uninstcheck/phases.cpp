// Every phase of a run, in the order the program runs it, each numbered list
// in its walking direction and each entry in words.
#include <algorithm>
#include <functional>

#include "app/list_sections.h"
#include "commands/command_entry.h"
#include "commands/command_launcher.h"
#include "config/settings.h"
#include "removal/folder_removal.h"
#include "run/placeholders.h"
#include "system/paths.h"
#include "tools/uninstcheck/check_context.h"
#include "tools/uninstcheck/entry_words.h"
#include "tools/uninstcheck/folder_checks.h"
#include "tools/uninstcheck/machine_look.h"
#include "tools/uninstcheck/text_checks.h"

namespace {

constexpr TextView kFirstStage = u"first stage";
constexpr TextView kSecondStage = u"second stage";

// A walk that visits this many indexes without an entry, and ten times as
// many as it has entries, is a mistake rather than a gap.
constexpr int64_t kFarBound = 10000;

using Describe = std::function<void(CheckContext&, EntryReport&)>;

Phase& AddPhase(CheckContext& context, TextView stage, TextView name, Text when) {
  Phase phase;
  phase.stage = Text(stage);
  phase.name = Text(name);
  phase.when = std::move(when);
  context.report().phases.push_back(std::move(phase));
  return context.report().phases.back();
}

const IniSection* SectionNamed(TextView name) {
  for (const IniSection& section : Config().Sections())
    if (EqualIgnoringCase(section.name, name)) return &section;
  return nullptr;
}

Text Message(TextView number, TextView default_text = u"") {
  return Config().ReadString(u"Messages", number, default_text);
}

// A message as shown, with the findings about its placeholders.
Text ShownMessage(CheckContext& context, TextView number, TextView default_text = u"") {
  const Text text = Message(number, default_text);
  CheckExpandedText(context, CheckContext::LineOf(u"Messages", number), text);
  if (text.empty()) return u"an empty text ([Messages] " + Text(number) + u" is not set)";
  return Quoted(ExpandPlaceholders(text));
}

// The entries of a numbered list as the program reads them: the keys "0" to
// the bound that the last key sets, without walking the indexes that hold
// none (a bound can be in the millions).
std::vector<EntryReport> ListEntries(CheckContext& context, TextView name, int32_t bound) {
  std::vector<EntryReport> entries;
  const IniSection* section = SectionNamed(name);
  if (!section || section->keys.empty()) return entries;
  for (const IniKey& key : section->keys) {
    if (Config().FindKey(name, key.name) != &key) continue;  // a repeated key, told already
    if (HoldsNul(key.name)) continue;                        // told with the file's layout
    const std::optional<int32_t> number = ParseWholeNumber(key.name);
    if (!number || *number < 0 || DecimalText(*number) != key.name) {
      context.Add(key.line_number, FindingCode::ListKeyNotIndex, {key.name, section->name});
    } else if (*number > bound) {
      context.Add(key.line_number, FindingCode::ListKeyBeyondBound,
                  {key.name, section->name, DecimalText(bound)});
    } else if (key.value && HoldsNul(*key.value)) {
      // Passed over by the run, which reads it as empty.
      context.Add(key.line_number, NulInEntry(section->name, *number));
    } else {
      EntryReport entry;
      entry.index = *number;
      entry.line = key.line_number;
      entry.text = Config().ReadEntry(name, *number);
      entries.push_back(std::move(entry));
    }
  }
  const IniKey& last = section->keys.back();
  if (!ParseWholeNumber(last.name)) {
    context.Add(last.line_number, FindingCode::ListBoundNotNumber,
                {section->name, last.name, DecimalText(bound)});
  } else if (bound < 0) {
    context.Add(last.line_number, FindingCode::ListBoundNegative, {section->name, DecimalText(bound)});
  } else {
    const int64_t without_entry = int64_t(bound) + 1 - int64_t(entries.size());
    if (without_entry > std::max<int64_t>(kFarBound, 10 * int64_t(entries.size())))
      context.Add(last.line_number, FindingCode::ListBoundFar,
                  {section->name, DecimalText(bound), DecimalText(without_entry)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const EntryReport& a, const EntryReport& b) { return a.index < b.index; });
  return entries;
}

void WalkList(CheckContext& context, Phase& phase, TextView section, Walk walk, const Describe& describe) {
  phase.section = Text(section);
  phase.walk = walk;
  phase.bound = Config().ListBound(section);
  phase.entries = ListEntries(context, section, phase.bound);
  if (walk == Walk::Downwards) std::reverse(phase.entries.begin(), phase.entries.end());
  for (EntryReport& entry : phase.entries) {
    if (entry.text.empty()) {
      const PassOver why{FindingCode::EmptyEntry, {DecimalText(entry.index)}};
      entry.reading = why.Words();
      entry.passed_over = true;
      context.Add(entry.line, why);
      continue;
    }
    describe(context, entry);
  }
}

Describe Commands(CommandList list) {
  return [list](CheckContext& context, EntryReport& entry) { DescribeCommandEntry(context, entry, list); };
}

Text WhenSectionExists(TextView section) {
  return u"when the section [" + Text(section) + u"] exists" +
         (Config().SectionExists(section) ? Text(u" (it does)") : Text(u" (it does not)"));
}

// What the checker says of a list's entries.
Describe DescriberOf(ListId id) {
  switch (id) {
    case ListId::ExecAtUninstallStart:
      return Commands(CommandList::AtStart);
    case ListId::ExecBeforeUninstall:
      return Commands(CommandList::BeforeRemoval);
    case ListId::Environment:
      return DescribeEnvironmentEntry;
    case ListId::Fonts:
      return DescribeFontEntry;
    case ListId::ActiveX:
      return DescribeActiveXEntry;
    case ListId::Assembly:
      return DescribeAssemblyEntry;
    case ListId::TypeLibrary:
      return DescribeTypeLibraryEntry;
    case ListId::IniValues:
      return DescribeIniValueEntry;
    case ListId::Files:
      return DescribeFileEntry;
    case ListId::RegistryKeys:
      return DescribeRegistryKeyEntry;
    case ListId::RegistryValues:
      return DescribeRegistryValueEntry;
    case ListId::Folders:
      return DescribeFolderEntry;
    case ListId::ExecAfterUninstall:
      return Commands(CommandList::AfterRemoval);
  }
  return {};
}

// A list's phase: named, timed and walked as its row says.
Phase& ListPhase(CheckContext& context, const ListSection& list) {
  Phase& phase =
      AddPhase(context, list.stage == Stage::First ? kFirstStage : kSecondStage, list.phase,
               list.when == RunsWhen::SectionExists ? WhenSectionExists(list.name) : Text(u"every run"));
  WalkList(context, phase, list.name, list.walk, DescriberOf(list.id));
  return phase;
}

// --- First stage ------------------------------------------------------------

void FirstStage(CheckContext& context) {
  context.redirection() = RedirectionAsSeen{};
  Phase& start = AddPhase(context, kFirstStage, u"Start-up", u"every run");
  start.steps.push_back(u"window caption and title: " + ShownMessage(context, u"0", u"Uninstall %s"));

  ListPhase(context, ListSectionOf(ListId::ExecAtUninstallStart));

  Phase& question = AddPhase(context, kFirstStage, u"Confirmation", u"unless silent (/S or SilentMode=1)");
  if (ReadTruth(GeneralSetting::SilentMode)) {
    question.steps.push_back(u"SilentMode=1: every run is silent, no question");
  } else if (ReadTruth(GeneralSetting::DontAskUninstall)) {
    question.steps.push_back(u"DontAskUninstall=1: no question");
  } else {
    question.steps.push_back(u"ask " + ShownMessage(context, u"1", u"Uninstall %s?") +
                             u"; No ends the run (exit code 1)");
    if (ReadTruth(GeneralSetting::DontAskOnReinstall))
      question.steps.push_back(u"not asked on /R (DontAskOnReinstall=1)");
  }

  Phase& relaunch = AddPhase(context, kFirstStage, u"Second copy", u"every run that gets here");
  relaunch.steps.push_back(
      ReadTruth(GeneralSetting::AdminForElevation)
          ? u"start the program again with /T, elevated through \"runas\" (Admin is 1 here "
            u"unless set to 0)"
          : u"start the program again with /T without elevation (Admin=0), elevated only with "
            u"/RUNAS");
}

// --- Second stage -----------------------------------------------------------

// Whether a command entry the removal runs is WOW64OFF or WOW64ON.
bool RemovalSwitchesRedirection() {
  for (ListId id : {ListId::ExecBeforeUninstall, ListId::ExecAfterUninstall}) {
    const TextView name = ListSectionOf(id).name;
    const IniSection* section = SectionNamed(name);
    if (!section) continue;
    // The entries the walk reaches: under a whole number up to the bound.
    const int32_t bound = Config().ListBound(name);
    for (const IniKey& key : section->keys) {
      const std::optional<int32_t> index = ParseWholeNumber(key.name);
      if (!index || *index < 0 || *index > bound) continue;
      const std::optional<CommandRecord> record = ParseCommandEntry(Config().ReadEntry(name, *index));
      const std::optional<CommandVerb> verb =
          record ? FindCommandVerb(record->Path, record->Parameters) : std::nullopt;
      if (verb == CommandVerb::Wow64Off || verb == CommandVerb::Wow64On) return true;
    }
  }
  return false;
}

void RunSettingsPhase(CheckContext& context) {
  Phase& rights = AddPhase(context, kSecondStage, u"Rights check", u"when Admin=1 (0 here unless set)");
  rights.steps.push_back(ReadTruth(GeneralSetting::AdminForRightsCheck)
                             ? u"refuse to run without the rights of Administrators or Power Users: " +
                                   ShownMessage(context, u"6", u"Admin rights are required.") +
                                   u", exit code 1"
                             : Text(u"no rights check"));

  Phase& settings = AddPhase(context, kSecondStage, u"Run settings", u"every run");
  const Text install_dir = ReadText(GeneralSetting::InstallDir);
  settings.steps.push_back(install_dir.empty()
                               ? Text(u"installation folder: the program's own folder (no InstallDir)")
                               : u"installation folder: " + Quoted(install_dir) +
                                     u" when it exists, else the program's own folder");
  if (context.here()) settings.steps.push_back(u"on this machine: " + Quoted(context.settings().InstallDir));
  if (!Message(u"10").empty())
    settings.steps.push_back(u"window caption during the removal: " + ShownMessage(context, u"10"));
  // The second copy is a process of its own: redirection starts on there.
  const bool x64 = context.settings().Use64BitView;
  context.redirection() = RedirectionAsSeen{x64};
  if (!x64) {
    settings.steps.push_back(u"x64=0: entries with view code D use the program's own registry view");
  } else if (LooksAtA32BitWindows(context.here())) {
    settings.steps.push_back(
        u"x64=1 changes nothing on this 32-bit Windows: it has one registry view and no file-system "
        u"redirection to switch");
  } else if (!RemovalSwitchesRedirection()) {
    settings.steps.push_back(
        u"x64=1: entries with view code D use the 64-bit registry view, and file-system redirection is off "
        u"from here to the end of the removal");
  } else {
    settings.steps.push_back(
        u"x64=1: entries with view code D use the 64-bit registry view, and file-system redirection is "
        u"switched off here and back on at the end of the removal; the WOW64OFF and WOW64ON entries switch "
        u"it "
        u"meanwhile, each from its entry on");
  }
}

void CloseApplication(CheckContext& context) {
  Phase& close = AddPhase(context, kSecondStage, u"Closing the running application", u"every run");
  const Text main_exe = IsSet(GeneralSetting::MainExe) ? ReadText(GeneralSetting::MainExe)
                                                       : ReadText(GeneralSetting::MainExecutable);
  if (ReadTruth(GeneralSetting::CloseMainExe) && !main_exe.empty()) {
    CheckFullPath(context, CheckContext::LineOf(u"General", u"MainExe"), main_exe);
    close.steps.push_back(
        u"when " + Quoted(main_exe) +
        u" exists and a program of its file name runs: end it (silently, or after the question " +
        ShownMessage(context, u"4") + u" with Abort, Retry, Ignore)");
    if (context.here()) close.steps.push_back(u"on this machine: " + ProgramHere(main_exe));
  } else {
    close.steps.push_back(u"the main program is not looked for (that needs CloseMainExe=1 and a MainExe)");
  }
  const Text other = ReadText(GeneralSetting::CloseApp);
  if (!other.empty()) {
    close.steps.push_back(u"when a program of the file name of " + Quoted(other) + u" runs: end it " +
                          (ReadTruth(GeneralSetting::ForceCloseApp)
                               ? Text(u"without asking (ForceCloseApp=1)")
                               : Text(u"silently, or after the question")));
    if (context.here()) close.steps.push_back(u"on this machine: " + ProgramHere(other));
  }
}

// What the program does right after a list's walk, in words.
void AfterListPhase(CheckContext& context, const ListSection& list, Phase& phase) {
  switch (list.id) {
    case ListId::Fonts:
      if (Config().SectionExists(list.name))
        phase.steps.push_back(u"then tell every window that the fonts changed");
      break;
    case ListId::Assembly: {
      const bool any_assembly = std::any_of(phase.entries.begin(), phase.entries.end(),
                                            [](const EntryReport& entry) { return !entry.text.empty(); });
      const Text tool = ReadText(GeneralSetting::RegAsmExe);
      if (any_assembly && tool.empty()) {
        const int line = Config().ValueExists(u"General", u"RegAsmExe")
                             ? CheckContext::LineOf(u"General", u"RegAsmExe")
                             : SectionNamed(list.name)->line_number;
        context.Add(line, FindingCode::AssemblyWithoutTool);
      } else if (any_assembly && context.here()) {
        // An elevated run passes over every assembly rather than start a tool
        // it must not trust; told once, at the key that names the tool.
        if (const std::optional<PassOver> why = ElevatedRefusalHere(tool, true))
          context.Add(CheckContext::LineOf(u"General", u"RegAsmExe"), *why);
      }
      break;
    }
    case ListId::Files: {
      phase.steps.push_back(
          u"the progress bar moves with each file deleted; a running program file is ended (after "
          u"the question " +
          ShownMessage(context, u"4") +
          u" unless silent); what stays is reported "
          u"at the end");

      Phase& settings_command = AddPhase(context, kSecondStage, u"Settings-removal command", u"not on /R");
      const Text command = TrimControlAndBlanks(ReadText(GeneralSetting::UninstallSettingsCommand));
      if (command.empty()) {
        settings_command.steps.push_back(u"none (no UninstallSettingsCommand)");
      } else {
        const int line = CheckContext::LineOf(u"General", u"UninstallSettingsCommand");
        CheckExpandedText(context, line, command);
        CheckCmdPlaceholders(context, line, command);
        if (Message(u"7", u"").empty() && !ReadTruth(GeneralSetting::SilentMode))
          context.Add(
              CheckContext::LineOf(u"Messages", u"7") ? CheckContext::LineOf(u"Messages", u"7") : line,
              FindingCode::SettingsQuestionEmpty);
        settings_command.steps.push_back(u"ask " + ShownMessage(context, u"7") +
                                         u" unless silent; on Yes run cmd.exe /C " +
                                         Quoted(ExpandPlaceholders(command)) + u" and wait");
        // The program cmd starts for it is checked as a command entry's.
        const Text started_by_cmd = ProgramCmdStarts(ExpandPlaceholders(command));
        if (context.here() && !started_by_cmd.empty() && Sys().FileExists(LongPath(started_by_cmd)))
          if (const std::optional<PassOver> why = ElevatedRefusalHere(started_by_cmd, true))
            context.Add(line, *why);
      }

      break;
    }
    case ListId::ExecAfterUninstall: {
      Phase& broadcast =
          AddPhase(context, kSecondStage, u"Environment broadcast", WhenSectionExists(u"Environment"));
      broadcast.steps.push_back(u"tell every window that the environment changed");
      break;
    }
    case ListId::ExecAtUninstallStart:
    case ListId::ExecBeforeUninstall:
    case ListId::Environment:
    case ListId::ActiveX:
    case ListId::TypeLibrary:
    case ListId::IniValues:
    case ListId::RegistryKeys:
    case ListId::RegistryValues:
    case ListId::Folders:
      break;
  }
}

void RemovalLists(CheckContext& context) {
  for (const ListSection& list : ListSections()) {
    if (list.stage != Stage::Second) continue;
    AfterListPhase(context, list, ListPhase(context, list));
  }
}

void FullRemoval(CheckContext& context) {
  Phase& full = AddPhase(context, kSecondStage, u"Full removal", u"when UninstallFull=1, not on /R");
  if (!ReadTruth(GeneralSetting::UninstallFull)) {
    full.steps.push_back(u"none (UninstallFull is not set)");
    return;
  }
  const int full_line = CheckContext::LineOf(u"General", u"UninstallFull");
  const Text group = ReadText(GeneralSetting::ProgramGroupDir);
  if (!group.empty()) {
    full.steps.push_back(u"delete the program group " + Quoted(group) +
                         u" with everything in it, when it lies inside a Start Menu's Programs folder");
    const int line = CheckContext::LineOf(u"General", u"ProgramGroupDir");
    if (!CheckTreeRemoval(context, line, u"ProgramGroupDir", group) && !IsProgramGroup(group))
      context.Add(line, FindingCode::ProgramGroupOutside, {group});
    if (context.here()) full.steps.push_back(u"on this machine: " + FolderHere(group));
  }
  const Text install_dir = ReadText(GeneralSetting::InstallDir);
  if (install_dir.empty()) {
    context.Add(full_line, FindingCode::FullRemovalOwnFolder);
    full.steps.push_back(u"delete the program's own folder with everything in it");
  } else {
    full.steps.push_back(u"delete the installation folder " + Quoted(install_dir) +
                         u" with everything in it");
    CheckTreeRemoval(context, CheckContext::LineOf(u"General", u"InstallDir"), u"InstallDir", install_dir);
  }
  if (context.here()) full.steps.push_back(u"on this machine: " + FolderHere(context.settings().InstallDir));
}

void Completion(CheckContext& context) {
  Phase& end =
      AddPhase(context, kSecondStage, u"Completion", u"unless silent, or on /R with DontInformOnReinstall=1");
  const Text address = ReadText(GeneralSetting::UninstallURL);
  end.steps.push_back(
      u"files that stayed: ask " + ShownMessage(context, u"9") +
      u" with their names; Yes removes them at the next logon (RunOnce entry" +
      (ReadTruth(GeneralSetting::AdminForRunOnce) ? Text(u", elevated through PowerShell") : Text()) + u")");
  if (address.empty()) {
    end.steps.push_back(u"otherwise show " + ShownMessage(context, u"2", u"Uninstall successful."));
  } else {
    end.steps.push_back(u"ask " + ShownMessage(context, u"3") + u"; on Yes " +
                        CommandLineWords(address, false, false));
  }

  Phase& restart = AddPhase(context, kSecondStage, u"Restart and self-removal", u"every run that gets here");
  if (ReadTruth(GeneralSetting::UninstallRestart))
    restart.steps.push_back(u"ask " + ShownMessage(context, u"5", u"Restart required.") + u" unless silent");
  restart.steps.push_back(
      ReadTruth(GeneralSetting::AltMethod)
          ? Text(u"AltMethod=1: remove the installation folder with cmd.exe /C rmdir /S /Q after the program "
                 u"has "
                 u"exited")
          : Text(u"a script deletes Uninstall.exe and its configuration after the program has exited"));
}

}  // namespace

void ReportPhases(CheckContext& context) {
  FirstStage(context);
  RunSettingsPhase(context);
  CloseApplication(context);
  RemovalLists(context);
  FullRemoval(context);
  Completion(context);
}

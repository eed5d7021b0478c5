#include "tools/uninstcheck/entry_words.h"

#include "commands/command_entry.h"
#include "commands/command_launcher.h"
#include "config/settings.h"
#include "removal/component_unregistration.h"
#include "removal/environment_entry.h"
#include "removal/environment_removal.h"
#include "removal/file_removal.h"
#include "removal/registry_entry.h"
#include "run/placeholders.h"
#include "system/full_path.h"
#include "system/registry.h"
#include "tools/uninstcheck/machine_look.h"
#include "tools/uninstcheck/text_checks.h"

namespace {

void PassOverEntry(CheckContext& context, EntryReport& entry, const PassOver& why) {
  entry.reading = why.Words();
  entry.passed_over = true;
  context.Add(entry.line, why);
}

// --- Command entries --------------------------------------------------------

Text ShowWords(uint16_t show) {
  switch (show) {
    case kShowHide:
      return u"hidden";
    case kShowMinimized:
      return u"minimized";
    case kShowMaximized:
      return u"maximized";
    default:
      return u"shown normally";
  }
}

Text WaitWords(bool wait, bool run_as) {
  Text words;
  if (wait) words += u", waiting until it ends";
  if (run_as) words += u", elevated";
  return words;
}

Text LaunchWords(TextView text, bool wait, bool run_as) {
  const CommandLineParts parts = SplitCommandLine(text);
  if (parts.program.empty()) return u"hand an empty name to the shell (nothing runs)";
  if (Contains(parts.program, u"://")) return u"hand the address " + Quoted(parts.program) + u" to the shell";
  if (parts.parameters.empty())
    return u"start " + Quoted(parts.program) + WaitWords(wait, run_as) +
           u" (the shell opens it when no such file exists)";
  return u"start " + Quoted(parts.program) + u" with " + Quoted(parts.parameters) + WaitWords(wait, run_as) +
         u" (when no such file exists, the shell gets " + Quoted(parts.program) + u" alone)";
}

Text StopWords(CheckContext& context, const EntryReport& entry, CommandList list) {
  switch (list) {
    case CommandList::AtStart:
      return u"stop the uninstall before its question (exit code 1)";
    case CommandList::BeforeRemoval:
      return u"stop the uninstall before anything is removed (exit code 1)";
    case CommandList::AfterRemoval:
      break;
  }
  context.Add(entry.line, FindingCode::StopAfterRemoval);
  return u"ask for a stop, which comes too late to stop anything";
}

Text ConditionalWords(CheckContext& context, const EntryReport& entry, const ConditionalForm& form,
                      const CommandRecord& record, CommandList list) {
  CheckExpandedText(context, entry.line, form.left);
  CheckExpandedText(context, entry.line, form.right);
  CheckExpandedText(context, entry.line, form.message);
  CheckMessageFitsTheScreen(context, entry.line, u"the entry's message", form.message);
  const Text condition =
      u"if " + Quoted(ExpandPlaceholders(form.left)) + u" equals " + Quoted(ExpandPlaceholders(form.right));
  if (!form.action) {
    context.Add(entry.line, FindingCode::ConditionalAction,
                {AsciiUpper(TextView(record.Parameters).substr(0, record.Parameters.find(u'(') + 1))});
    return condition + u": nothing (no such action)";
  }
  const Text message = Quoted(ExpandPlaceholders(form.message));
  const Text command = CommandLineWords(form.command_line, record.Whait, record.Runas);
  Text action;
  switch (*form.action) {
    case ConditionalAction::Msg:
      action = u"show " + message;
      break;
    case ConditionalAction::MsgW:
      action = u"warn " + message;
      break;
    case ConditionalAction::Halt:
      action =
          (form.message.empty() ? Text() : u"warn " + message + u" and ") + StopWords(context, entry, list);
      break;
    case ConditionalAction::IfMsg:
      action = u"ask " + message + u"; on Yes " + command;
      break;
    case ConditionalAction::IfMsgR:
      action = u"ask " + message + u"; on No " + command;
      break;
    case ConditionalAction::IfMsgH:
      action = u"ask " + message + u"; on Yes " + StopWords(context, entry, list);
      break;
    case ConditionalAction::IfMsgT:
      action = u"ask " + message + u"; on No " + StopWords(context, entry, list);
      break;
  }
  const Text silent = *form.action == ConditionalAction::Halt ? u" (in a silent run without the box)"
                                                              : u" (nothing in a silent run)";
  return condition + u": " + action + silent;
}

Text QuestionWords(CheckContext& context, const EntryReport& entry, const QuestionForm& form,
                   const CommandRecord& record, CommandList list) {
  CheckExpandedText(context, entry.line, form.question);
  CheckMessageFitsTheScreen(context, entry.line, u"the entry's question", form.question);
  const Text ask = u"ask " + Quoted(ExpandPlaceholders(form.question)) + u" (also in a silent run); ";
  const Text command = CommandLineWords(record.Parameters, record.Whait, record.Runas);
  switch (form.kind) {
    case QuestionKind::IfMsg:
    case QuestionKind::IfMsgW:
      return ask + u"on Yes " + command;
    case QuestionKind::IfMsgR:
      return ask + u"on No " + command;
    case QuestionKind::IfMsgH:
      return ask + u"on Yes " + StopWords(context, entry, list);
    case QuestionKind::IfMsgT:
      break;
  }
  return ask + u"on No " + StopWords(context, entry, list);
}

Text OnOrOff(bool off) { return off ? u"off" : u"on"; }

// What a redirection verb does from its entry on, after the switches before
// it: WOW64OFF keeps the state it finds, WOW64ON hands back what the last
// WOW64OFF kept (nothing kept stands for "on", also under x64=1).
Text RedirectionVerbWords(CheckContext& context, const EntryReport& entry, CommandVerb verb,
                          CommandList list) {
  RedirectionAsSeen& seen = context.redirection();
  Text words = u"on 64-bit Windows ";
  if (verb == CommandVerb::Wow64Off) {
    words += u"switch file-system redirection off, keeping the state it finds (" + OnOrOff(seen.off) +
             u") for a WOW64ON";
    seen.found_off = seen.off;
    seen.found_at_line = entry.line;
    seen.off = true;
  } else {
    words += seen.found_at_line == 0
                 ? Text(u"switch file-system redirection back on: no WOW64OFF came before it")
                 : u"switch file-system redirection back to the state the WOW64OFF of line " +
                       DecimalText(seen.found_at_line) + u" found";
    seen.off = seen.found_off;
  }
  words += u"; from here on it is " + OnOrOff(seen.off);
  if (list == CommandList::AtStart) words += u" in the first stage (the second copy starts with it on)";
  return words + u" (on 32-bit Windows the shell is asked to open " +
         Quoted(verb == CommandVerb::Wow64Off ? u"WOW64OFF" : u"WOW64ON") + u")";
}

Text VerbWords(CheckContext& context, const EntryReport& entry, CommandVerb verb, const CommandRecord& record,
               CommandList list) {
  const Text argument = Quoted(WithoutQuotes(record.Parameters));
  switch (verb) {
    case CommandVerb::SetCurrentDir:
      return u"make " + argument + u" the current folder, when it exists";
    case CommandVerb::Wow64Off:
    case CommandVerb::Wow64On:
      return RedirectionVerbWords(context, entry, verb, list);
    case CommandVerb::AssociationsChanged:
      return u"tell the shell that file associations changed";
    case CommandVerb::RegisterFont:
      return u"add the font " + argument + u" to the system's font table and tell every window";
    case CommandVerb::UnregisterFont:
      return u"remove the font " + argument + u" from the system's font table and tell every window";
    case CommandVerb::FontChange:
      break;
  }
  return u"tell every window that the fonts changed";
}

void CheckFlagField(CheckContext& context, int line, TextView field, TextView name) {
  if (!field.empty() && !IsYesField(field) && AsciiUpper(field) != u"NO")
    context.Add(line, FindingCode::YesField, {Text(field), Text(name)});
}

// `check_path`: false when the entry was told already to be a form or verb
// that failed, which is the mistake to fix.
Text OrdinaryCommandWords(CheckContext& context, EntryReport& entry, const CommandRecord& record,
                          bool check_path) {
  if (Contains(record.Path, u"://"))
    return u"hand " + Quoted(record.Path) + u" to the shell, " + ShowWords(record.Show) +
           u" (parameters, wait and elevation are not passed on)";
  if (check_path && !record.Parameters.empty()) CheckFullPath(context, entry.line, record.Path);
  Text words = u"start " + Quoted(record.Path);
  if (!record.Parameters.empty()) words += u" with " + Quoted(record.Parameters);
  words += u", " + ShowWords(record.Show) + WaitWords(record.Whait, record.Runas);
  words += record.Parameters.empty() ? u" (the shell opens it when no such file exists)"
                                     : u" (when no such file exists, the shell gets " + Quoted(record.Path) +
                                           u" alone, without the parameters)";
  if (context.here()) {
    entry.here = FileHere(record.Path);
    if (const std::optional<PassOver> why = ElevatedRefusalHere(record.Path, true))
      context.Add(entry.line, *why);
  }
  return words;
}

}  // namespace

Text CommandLineWords(TextView command_line, bool wait, bool run_as) {
  const Text on32 = SelectForArchitecture(command_line, false);
  const Text on64 = SelectForArchitecture(command_line, true);
  if (on32 == on64) return LaunchWords(on32, wait, run_as);
  return u"on 32-bit Windows " + LaunchWords(on32, wait, run_as) + u", on 64-bit Windows " +
         LaunchWords(on64, wait, run_as);
}

void DescribeCommandEntry(CheckContext& context, EntryReport& entry, CommandList list) {
  PassOver why;
  std::optional<CommandRecord> record = ParseCommandEntry(entry.text, &why);
  if (!record) return PassOverEntry(context, entry, why);

  const std::vector<Text> fields = SplitEntryFields(entry.text);
  if (!fields[2].empty() && !FindShowKeyword(fields[2]))
    context.Add(entry.line, FindingCode::ShowKeyword, {fields[2]});
  CheckFlagField(context, entry.line, fields[3], u"wait");
  CheckFlagField(context, entry.line, fields[4], u"elevate");

  // Told only when the entry looks like a form and is none.
  PassOver not_conditional;
  if (const std::optional<ConditionalForm> form = ParseConditionalForm(*record, &not_conditional)) {
    entry.reading = ConditionalWords(context, entry, *form, *record, list);
    return;
  }
  if (!not_conditional.specifics.empty()) context.Add(entry.line, not_conditional);

  if (ParametersAreExpanded(record->Parameters)) {
    CheckExpandedText(context, entry.line, record->Parameters);
    record->Parameters = ExpandPlaceholders(record->Parameters);
  } else {
    CheckParametersAsWritten(context, entry.line, record->Parameters);
  }

  PassOver not_question;
  if (const std::optional<QuestionForm> form =
          ParseQuestionForm(record->Path, record->Parameters, &not_question)) {
    entry.reading = QuestionWords(context, entry, *form, *record, list);
    return;
  }
  if (!not_question.specifics.empty()) context.Add(entry.line, not_question);

  if (const std::optional<CommandVerb> verb = FindCommandVerb(record->Path, record->Parameters)) {
    entry.reading = VerbWords(context, entry, *verb, *record, list);
    return;
  }
  const bool verb_without_argument = FindCommandVerb(record->Path, u"-").has_value();
  if (verb_without_argument) context.Add(entry.line, FindingCode::VerbArgument, {record->Path});
  const bool told =
      verb_without_argument || !not_conditional.specifics.empty() || !not_question.specifics.empty();
  entry.reading = OrdinaryCommandWords(context, entry, *record, !told);
}

void DescribeEnvironmentEntry(CheckContext& context, EntryReport& entry) {
  PassOver why;
  const std::optional<EnvironmentEntry> parsed = ParseEnvironmentEntry(entry.text, &why);
  if (!parsed) return PassOverEntry(context, entry, why);
  const bool system = UsesSystemEnvironment(parsed->Scope);
  Text where = system ? u"the system's" : u"the user's";
  if (parsed->Scope == EnvironmentScope::ByRights) {
    // Most often a scope letter forgotten: the name's first letter took its place.
    context.Add(entry.line, FindingCode::EnvironmentScopeLetter,
                {Text(1, entry.text[1]), parsed->Name, where});
    where += system ? u" (Admin=1)" : u" (Admin is not set)";
  }
  switch (parsed->Operation) {
    case EnvironmentOperation::Delete:
      entry.reading = u"delete the variable " + parsed->Name + u" from " + where + u" environment";
      break;
    case EnvironmentOperation::Write:
      entry.reading = u"set " + where + u" variable " + parsed->Name + u" to " + Quoted(parsed->Value);
      break;
    case EnvironmentOperation::RemoveItem:
      entry.reading = u"remove " + parsed->Value + u" from " + where + u" " + parsed->Name;
      break;
  }
  if (context.here()) entry.here = EnvironmentHere(*parsed, context.settings().Use64BitView);
}

namespace {

// A Fonts, ActiveX, .NET-Assembly or TypeLibrary entry: the path of a file.
std::optional<ComponentFileEntry> ComponentFile(CheckContext& context, EntryReport& entry) {
  std::optional<ComponentFileEntry> file = ParseComponentFileEntry(entry.text);
  if (!file) return file;
  CheckPathUsedAsWritten(context, entry.line, file->Path);
  if (context.here()) {
    entry.here = FileHere(file->Path);
    if (const std::optional<PassOver> why = ElevatedRefusalHere(file->Path, true))
      context.Add(entry.line, *why);
  }
  return file;
}

}  // namespace

void DescribeFontEntry(CheckContext& context, EntryReport& entry) {
  if (const auto font = ComponentFile(context, entry))
    entry.reading =
        u"remove the font " + Quoted(font->Path) + u" from the system's font table (the file stays)";
}

void DescribeActiveXEntry(CheckContext& context, EntryReport& entry) {
  if (const auto server = ComponentFile(context, entry))
    entry.reading = u"unregister the server " + Quoted(server->Path) + u" with regsvr32 /s /u";
}

void DescribeAssemblyEntry(CheckContext& context, EntryReport& entry) {
  const auto assembly = ComponentFile(context, entry);
  if (!assembly) return;
  const Text tool = ReadText(GeneralSetting::RegAsmExe);
  if (tool.empty()) {
    entry.reading = KindOf(FindingCode::AssemblyWithoutTool).words;
    entry.passed_over = true;
    return;  // told once, at the key or the section
  }
  entry.reading = u"unregister the assembly " + Quoted(assembly->Path) + u" with " + Quoted(tool) + u" /s /u";
}

void DescribeTypeLibraryEntry(CheckContext& context, EntryReport& entry) {
  if (const auto library = ComponentFile(context, entry))
    entry.reading = u"unregister the type library in " + Quoted(library->Path) +
                    u" under the identity and version the file declares";
}

void DescribeIniValueEntry(CheckContext& context, EntryReport& entry) {
  PassOver why;
  const std::optional<IniValueEntry> value = ParseIniValueEntry(entry.text, &why);
  if (!value) return PassOverEntry(context, entry, why);
  CheckPathUsedAsWritten(context, entry.line, value->File);
  CheckTextUsedAsWritten(context, entry.line, value->Section);
  CheckTextUsedAsWritten(context, entry.line, value->Key);
  entry.reading =
      u"delete the key " + value->Key + u" of [" + value->Section + u"] from " + Quoted(value->File);
  if (context.here()) {
    entry.here = IniValueHere(*value);
    if (const std::optional<PassOver> refused = ElevatedRefusalHere(value->File, false))
      context.Add(entry.line, *refused);
  }
}

void DescribeFileEntry(CheckContext& context, EntryReport& entry) {
  CheckPathUsedAsWritten(context, entry.line, entry.text);
  entry.reading = u"delete " + Quoted(entry.text);
  // The program skips its own file and its configuration, which the script
  // removes once it has exited, in any spelling of their paths; the program
  // is the configuration's file with ".exe". Where the configuration will
  // lie is not known here, so a file of such a name may be one too.
  const Text program = ChangeExtension(context.config_path(), u".exe");
  const Text upper_name = AsciiUpper(FileNamePart(FullPathName(entry.text, Sys().CurrentFolder())));
  const bool own_name =
      Contains(upper_name, u"UNINSTALL") && (EndsWith(upper_name, u".EXE") || EndsWith(upper_name, u".INI"));
  if (own_name || IsOwnFile(entry.text, program)) context.Add(entry.line, FindingCode::OwnFile);
  if (context.here()) {
    entry.here = FileHere(entry.text);
    if (const std::optional<PassOver> why = ElevatedRefusalHere(entry.text, false))
      context.Add(entry.line, *why);
  }
}

namespace {

// The program's own view. Without a look, the release's: a 32-bit program.
// Looking at this machine, the view of the build that looks, which is the
// one the Uninstall.exe of the same build acts in.
Text OwnViewWords(const CheckContext& context) {
  if (!context.here()) return u"in the program's own view (the 32-bit one on 64-bit Windows)";
  if (Sys().Is64BitProcess())
    return u"in the program's own view, here the 64-bit one: this is the 64-bit build (the 32-bit "
           u"release uses the 32-bit view)";
  if (Sys().QueryWow64().value_or(false))
    return u"in the program's own view, here the 32-bit one: this is the 32-bit build on 64-bit Windows";
  return u"in the program's own view, here the only one: this is the 32-bit build on 32-bit Windows";
}

Text ViewWords(const CheckContext& context, RegistryViewCode view) {
  const bool x64 = context.settings().Use64BitView;
  const bool asks_for_64_bits = view == RegistryViewCode::Bits64 || (view == RegistryViewCode::Chosen && x64);
  if (asks_for_64_bits && LooksAtA32BitWindows(context.here()))
    return u"in the only view this 32-bit Windows has (it has no 64-bit one)";
  switch (view) {
    case RegistryViewCode::Chosen:
      if (x64) return u"in the 64-bit view (x64=1)";
      break;
    case RegistryViewCode::Process:
      break;
    case RegistryViewCode::Bits64:
      return u"in the 64-bit view";
  }
  return OwnViewWords(context);
}

RegistryPlace PlaceOf(const CheckContext& context, RegistryRoot root, RegistryViewCode view) {
  return RegistryPlace{root, RegistryAccess(view, context.settings().Use64BitView)};
}

}  // namespace

void DescribeRegistryKeyEntry(CheckContext& context, EntryReport& entry) {
  PassOver why;
  const std::optional<RegistryKeyEntry> key = ParseRegistryKeyEntry(entry.text, &why);
  if (!key) return PassOverEntry(context, entry, why);
  const Text name = Text(RegistryRootName(key->Root)) + u"\\" + key->Key;
  entry.reading =
      u"delete key " + name + u" " + ViewWords(context, key->View) + u" with all its subkeys and values";
  if (key->RestoresCopy) entry.reading += u", then move " + key->Key + u"_copy back in its place";
  if (context.here()) entry.here = KeyHere(PlaceOf(context, key->Root, key->View), key->Key);
}

void DescribeRegistryValueEntry(CheckContext& context, EntryReport& entry) {
  PassOver why;
  const std::optional<RegistryValueEntry> value = ParseRegistryValueEntry(entry.text, &why);
  if (!value) return PassOverEntry(context, entry, why);
  const Text name = value->Value.empty() ? Text(u"the default value") : u"value " + value->Value;
  entry.reading = u"delete " + name + u" of key " + Text(RegistryRootName(value->Root)) +
                  (value->Key.empty() ? Text() : u"\\" + value->Key) + u" " +
                  ViewWords(context, value->View) + u" (the key stays)";
  if (context.here())
    entry.here = ValueHere(PlaceOf(context, value->Root, value->View), value->Key, value->Value);
}

void DescribeFolderEntry(CheckContext& context, EntryReport& entry) {
  CheckPathUsedAsWritten(context, entry.line, entry.text);
  if (context.here()) {
    entry.here = FolderHere(entry.text);
    if (const std::optional<PassOver> why = ElevatedRefusalHere(entry.text, false))
      context.Add(entry.line, *why);
  }
  // The installation folder as the program settles it; without a look at
  // the machine, as written.
  const Text& install_dir = context.settings().InstallDir;
  const bool install_dir_listed = EqualIgnoringAsciiCase(entry.text, install_dir);
  if (install_dir_listed && context.here() && UntrustedLinkHere(entry.text)) {
    entry.reading = u"remove the link " + Quoted(entry.text) +
                    u" as a link: an elevated run leaves no script an installation folder that is a link "
                    u"another user could have made";
    return;
  }
  if (install_dir_listed) {
    entry.reading = u"mark the installation folder: it is removed after the program has exited, when empty";
    context.Add(entry.line, FindingCode::InstallDirListed);
    return;
  }
  Text trimmed = entry.text;
  while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.pop_back();
  if (!install_dir.empty() && trimmed != entry.text && EqualIgnoringAsciiCase(trimmed, install_dir))
    context.Add(entry.line, FindingCode::FolderTrailingBackslash, {entry.text});
  entry.reading = u"remove the folder " + Quoted(entry.text) + u" when it is empty";
}

#include "config/findings.h"

#include <cstddef>

namespace {

using enum FindingCode;
constexpr Severity kNote = Severity::Note;
constexpr Severity kWarning = Severity::Warning;
constexpr Severity kError = Severity::Error;

// In the order of FindingCode. The names are part of the tools' output and
// of the configuration reference: never change one.
const std::vector<FindingKind> kKinds = {
    {FileNotFound, "file-not-found", kError, u"the file does not exist"},
    {FileUnreadable, "file-unreadable", kError, u"the file cannot be read"},
    {NoAppName, "no-app-name", kError,
     u"[General] AppName is missing or empty: the program stops with \"Incorrect configuration file\""},
    {OddByteCount, "odd-byte-count", kWarning,
     u"the UTF-16 file has an odd number of bytes: its last byte is dropped"},

    {BeforeFirstSection, "before-first-section", kWarning,
     u"the text from here to line {1} stands before the first section and is ignored"},
    {RepeatedSection, "repeated-section", kWarning,
     u"section [{1}] was opened before (line {2}): the lines up to the next section are ignored"},
    {RepeatedKey, "repeated-key", kWarning,
     u"key {1} occurs before in [{2}] (line {3}): this one is ignored"},
    {KeyWithoutEquals, "key-without-equals", kWarning,
     u"the line \"{1}\" has no \"=\": it is a key without a value, read as missing"},
    {TextHoldsNul, "text-nul", kError,
     u"passed over: {1} holds a NUL character, where Windows would end the text: what it names is not "
     u"what Windows would act on"},
    {TruthValue, "truth-value", kWarning,
     u"{1}={2} is no whole number: it reads as the default ({3}); write 1 or 0"},
    {UnknownSection, "unknown-section", kWarning, u"the program reads no section [{1}]"},
    {UnknownKey, "unknown-key", kWarning, u"the program reads no key {1} in [General]"},
    {UnusedMessage, "unused-message", kNote, u"the program shows no message {1}"},
    {MessageTooLong, "message-too-long", kWarning,
     u"{1} fills about {2} lines in a message box as wide as Windows makes one on a screen of 1024 by 768 "
     u"pixels (about {3} characters a line): more than the {4} lines that fit on it at the system's font, so "
     u"the box's buttons would lie off the screen"},

    {ListBoundNotNumber, "list-bound-not-number", kWarning,
     u"the last key of [{1}], \"{2}\", is no number: the list is read at 0 to {3} (the number of keys minus "
     u"one)"},
    {ListBoundNegative, "list-bound-negative", kWarning,
     u"the last key of [{1}] is {2}: a list with a negative bound is never walked"},
    {ListBoundFar, "list-bound-far", kWarning,
     u"the last key of [{1}] sets the bound {2}, far beyond its entries: {3} indexes hold none (a mistyped "
     u"key?)"},
    {ListKeyNotIndex, "list-key-not-index", kWarning,
     u"key \"{1}\" of [{2}] is no list index (0, 1, 2, ... without sign or leading zeros): it is never read"},
    {ListKeyBeyondBound, "list-key-beyond-bound", kWarning,
     u"entry {1} of [{2}] lies beyond the bound {3} that the last key sets: it is never read"},
    {EmptyEntry, "empty-entry", kNote, u"passed over: entry {1} is empty"},

    {CommandFields, "command-fields", kWarning,
     u"passed over: a command entry needs five fields joined by \"*?\" (program, parameters, show, wait, "
     u"elevate); this one has {1}"},
    {RegistryNoBackslash, "registry-no-backslash", kWarning,
     u"passed over: the entry has no \"\\\" after its root name"},
    {RegistryViewCode, "registry-view-code", kWarning, u"passed over: view code '{1}' is not D, 3 or 6"},
    {RegistryViewCodeMissing, "registry-view-code-missing", kWarning,
     u"passed over: the view code is missing: an entry starts with D, 3 or 6, then the root in its long "
     u"form, as in \"{1}\""},
    {RegistryRootName, "registry-root", kWarning,
     u"passed over: root \"{1}\" is not HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS or "
     u"HKEY_CLASSES_ROOT"},
    {RegistryEmptyName, "registry-empty-name", kWarning,
     u"passed over: key path \"{1}\" has an empty name in it (a leading or doubled \"\\\")"},
    {RegistryProtectedKey, "registry-protected-key", kWarning,
     u"passed over: {1} belongs to Windows and is never deleted; only a program's own key, or its entry in "
     u"a list where programs register, goes"},
    {RegistryValueSeparator, "registry-value-separator", kWarning,
     u"passed over: no \"*?\" between the key path and the value name"},
    {EnvironmentShort, "environment-short", kWarning,
     u"passed over: the entry has fewer than three characters"},
    {EnvironmentOperation, "environment-operation", kWarning,
     u"passed over: operation '{1}' is not D, W or U (upper case)"},
    {EnvironmentSeparator, "environment-separator", kWarning,
     u"passed over: a W or U entry needs a name, \"*?\" and a value"},
    {EnvironmentWindowsVariable, "environment-windows-variable", kWarning,
     u"passed over: {1} is set by Windows itself and is never deleted or written (removing one item with U "
     u"works)"},
    {EnvironmentScopeLetter, "environment-scope", kWarning,
     u"scope letter '{1}' is not S or U (upper case), and the name starts after it: this entry touches the "
     u"variable \"{2}\", in the system's environment when [General] Admin=1 and in the user's otherwise "
     u"(here {3})"},
    {IniValueFields, "ini-value-fields", kWarning,
     u"passed over: an INIValues entry needs three fields, file*?section*?key, with a key; this one reads as "
     u"{1}"},
    {AssemblyWithoutTool, "assembly-without-tool", kWarning,
     u"passed over: [General] RegAsmExe is empty, so no .NET-Assembly entry is unregistered"},
    {OwnFile, "own-file", kNote,
     u"when this is the uninstaller's own file or its configuration, it is left to the script that runs "
     u"after the "
     u"program has exited"},
    {InstallDirListed, "install-dir-listed", kNote,
     u"this is the installation folder: the script that runs after the program has exited removes it when "
     u"empty"},
    {UntrustedLink, "untrusted-link", kWarning,
     u"reaches through a link that another user could have made: \"{1}\""},
    {MovedMeanwhile, "moved-meanwhile", kWarning,
     u"\"{1}\" no longer lay where its path leads through trusted links when it was opened: something was "
     u"swapped meanwhile"},
    {ChangeableByOthers, "changeable-by-others", kWarning,
     u"users other than administrators can change \"{1}\": an elevated run does not load, start or later "
     u"delete through it"},
    {ConfigChangeableByOthers, "config-changeable-by-others", kError,
     u"users other than administrators can change \"{1}\": an elevated run stops before it changes anything. "
     u"Make the folder writable by administrators only, as Program Files is, and run the uninstall again"},

    {ShowKeyword, "show-keyword", kWarning,
     u"show mode \"{1}\" is not NORMAL, HIDE, MINIMIZED or MAXIMIZED: the program is shown normally"},
    {YesField, "yes-field", kWarning, u"\"{1}\" in the {2} field is not YES: it reads as no"},
    {ConditionalForm, "conditional-form", kWarning,
     u"\"{1}\" looks like a condition but is none ({2}): the entry is handed to the shell as a program name"},
    {ConditionalAction, "conditional-action", kWarning,
     u"\"{1}\" is none of MSG(, MSGW(, HALT(, IFMSG(, IFMSGH(, IFMSGT(, IFMSGR(: the condition does nothing"},
    {QuestionForm, "question-form", kWarning,
     u"\"{1}\" looks like a question but is none ({2}): the entry is handed to the shell as a program name"},
    {VerbArgument, "verb-argument", kWarning,
     u"{1} needs its argument in the second field: without one the shell is asked to open \"{1}\""},
    {StopAfterRemoval, "stop-after-removal", kWarning,
     u"a stop request in [ExecAfterUninstall] cannot stop the run: everything has been removed by then"},
    {SettingsQuestionEmpty, "settings-question-empty", kNote,
     u"[Messages] 7, the question before the settings command, is empty: the user is asked Yes or No "
     u"without a word of what for"},

    {PlaceholderCase, "placeholder-case", kWarning,
     u"\"{1}\" is not replaced: write {2} with exactly this case"},
    {PlaceholderInParameters, "placeholder-in-parameters", kWarning,
     u"\"{1}\" in the parameters is replaced only when they also hold \"<\": these are passed on as written"},
    {PlaceholderNotExpanded, "placeholder-not-expanded", kWarning,
     u"\"{1}\" is not replaced here: this entry is used as written"},
    {PlaceholderCmdCharacters, "placeholder-cmd-characters", kWarning,
     u"\"{1}\" brings {2} into the command that cmd.exe /C runs, which reads them itself (another "
     u"command, a redirection, an escape, a variable; a \"%\" or a quote even inside quotes)"},
    {PlaceholderInPath, "placeholder-in-path", kWarning,
     u"\"{1}\" is not replaced: the paths of this list take no placeholders and are used as written; name "
     u"the installation folder (or the folder meant) in full, as in \"C:\\Program Files\\Vendor\\Tool\""},

    {RelativePath, "relative-path", kWarning,
     u"\"{1}\" is a relative path: it is taken from the program's current folder, which depends on how it "
     u"was "
     u"started"},
    {PathWildcard, "path-wildcard", kWarning,
     u"\"{1}\" holds \"{2}\", a wildcard the program does not expand: no file or folder has such a name, so "
     u"this entry never removes anything; list each one by its full path"},
    {FolderTrailingBackslash, "folder-trailing-backslash", kWarning,
     u"\"{1}\" differs from InstallDir only by a trailing \"\\\": it is not taken for the installation "
     u"folder and "
     u"goes only when empty, during the run"},
    {FullRemovalOwnFolder, "full-removal-own-folder", kWarning,
     u"UninstallFull=1 without an InstallDir: the program's own folder is removed as a whole tree"},
    {TreeRefused, "tree-refused", kError,
     u"{1} \"{2}\" is {3}: the program never removes it as a tree, so UninstallFull=1 leaves it"},
    {KnownFolderByDefault, "known-folder", kWarning,
     u"{1} \"{2}\" is where Windows keeps {3} by default: the program never removes such a folder as a tree"},
    {ProgramGroupOutside, "program-group-outside", kWarning,
     u"ProgramGroupDir \"{1}\" does not lie inside a Start Menu's Programs folder: the full removal leaves "
     u"it"},
};

}  // namespace

const std::vector<FindingKind>& FindingKinds() { return kKinds; }

const FindingKind& KindOf(FindingCode code) { return kKinds[static_cast<size_t>(code)]; }

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      break;
  }
  return "error";
}

Text PassOver::Words() const {
  const TextView words = KindOf(code).words;
  Text out;
  for (size_t at = 0; at < words.size(); ++at) {
    // "{n}" with one digit n: the n-th specific, or nothing when there is none.
    if (words[at] == u'{' && at + 2 < words.size() && words[at + 2] == u'}' && words[at + 1] >= u'1' &&
        words[at + 1] <= u'9') {
      const size_t index = size_t(words[at + 1] - u'1');
      if (index < specifics.size()) out += specifics[index];
      at += 2;
      continue;
    }
    out.push_back(words[at]);
  }
  return out;
}

std::nullopt_t PassedOver(PassOver* why, FindingCode code, std::vector<Text> specifics) {
  if (why) *why = PassOver{code, std::move(specifics)};
  return std::nullopt;
}

PassOver NulInEntry(TextView section, int32_t index) {
  return PassOver{FindingCode::TextHoldsNul,
                  {u"entry " + DecimalText(index) + u" of [" + NulShown(section) + u"]"}};
}

PassOver NulInName(TextView section, TextView key) {
  if (key.empty())
    return PassOver{FindingCode::TextHoldsNul, {u"the section name [" + NulShown(section) + u"]"}};
  return PassOver{FindingCode::TextHoldsNul,
                  {u"the key name \"" + NulShown(key) + u"\" in [" + NulShown(section) + u"]"}};
}

PassOver NulInValue(TextView section, TextView key) {
  // Built by appending: the optimised build warns falsely on a literal plus a moved text here.
  Text where = u"[";
  where += NulShown(section);
  where += u"] ";
  where += NulShown(key);
  return PassOver{FindingCode::TextHoldsNul, {std::move(where)}};
}

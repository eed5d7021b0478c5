// Reading command entries and command lines into their parts. None of this
// touches the system.
#include "commands/command_entry.h"

#include <gtest/gtest.h>

#include "commands/command_launcher.h"
#include "tests/sim_fixture.h"

TEST(SplitLinesTest, BreaksAndTheirEnd) {
  struct Case {
    Text text;
    std::vector<Text> lines;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\rb\nc", {u"a", u"b", u"c"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"\r\n", {u""}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\r\rb", {u"a", u"", u"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << U8(c.text);
}

TEST(CommandEntryTest, FieldsAreSplitAtTheSeparatorAndNeverTrimmed) {
  struct Case {
    Text entry;
    bool parsed;
    Text path = {}, parameters = {};
  } cases[] = {
      {u"C:\\a.exe*?/x*?HIDE*?YES*?NO", true, u"C:\\a.exe", u"/x"},
      {u" C:\\a.exe *? /x *?NORMAL*?NO*?NO", true, u" C:\\a.exe ", u" /x "},
      {u"a*?b*?c*?d", false},
      // A separator at the very end adds no empty fifth field...
      {u"a*?b*?c*?d*?", false},
      // ...one more after the empty fifth field does.
      {u"a*?b*?c*?d*?*?", true, u"a", u"b"},
      {u"*?*?*?*?", false},
      {u"*?*?*?*?*?", true, u"", u""},
      {u"a*?b*?c*?d*?e*?f*?g", true, u"a", u"b"},
      {u"a*?b*?c", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    const std::optional<CommandRecord> record = ParseCommandEntry(c.entry);
    ASSERT_EQ(record.has_value(), c.parsed) << U8(c.entry);
    if (!record) continue;
    EXPECT_EQ(record->Path, c.path) << U8(c.entry);
    EXPECT_EQ(record->Parameters, c.parameters) << U8(c.entry);
  }
}

TEST(CommandEntryTest, ShowWaitAndElevationKeywords) {
  struct Case {
    Text show, wait, runas;
    uint16_t show_mode;
    bool whait, elevated;
  } cases[] = {
      {u"NORMAL", u"YES", u"YES", 1, true, true},
      {u"normal", u"yes", u"Yes", 1, true, true},
      {u"MAXIMIZED", u"NO", u"NO", 3, false, false},
      {u"maximized", u"Y", u"1", 3, false, false},
      {u"MINIMIZED", u"TRUE", u"yes ", 2, false, false},
      {u"HIDE", u" YES", u"", 0, false, false},
      {u"hide", u"", u"", 0, false, false},
      {u" HIDE", u"", u"", 1, false, false},
      {u"HIDDEN", u"", u"", 1, false, false},
      {u"", u"", u"", 1, false, false},
  };
  for (const Case& c : cases) {
    const Text entry = u"p*?q*?" + c.show + u"*?" + c.wait + u"*?" + c.runas + u"*?";
    const std::optional<CommandRecord> record = ParseCommandEntry(entry);
    ASSERT_TRUE(record) << U8(entry);
    EXPECT_EQ(record->Show, c.show_mode) << U8(entry);
    EXPECT_EQ(record->Whait, c.whait) << U8(entry);
    EXPECT_EQ(record->Runas, c.elevated) << U8(entry);
  }
}

TEST(CommandEntryTest, ConditionalForms) {
  struct Case {
    Text path, parameters;
    bool is_form;
    Text left = {}, right = {};
    std::optional<ConditionalAction> action = {};
    Text message = {}, command_line = {};
  } cases[] = {
      {u"IF a=a", u"MSG(ok)", true, u"a", u"a", ConditionalAction::Msg, u"ok", u""},
      // Parameters of 5 characters are too short.
      {u"IF a=a", u"MSG()", false},
      // Path of 5 characters is too short.
      {u"IF a=", u"MSG(ok)", false},
      {u"IF a=b=c", u"MSG(ok)", true, u"a", u"b=c", ConditionalAction::Msg, u"ok", u""},
      {u"if x=x", u"msg(Hello)", true, u"x", u"x", ConditionalAction::Msg, u"Hello", u""},
      {u"IFx=xyz", u"MSG(ok)", false},
      {u"IF xyz", u"MSG(ok)", false},
      {u"IF x=x", u"MSG ok)", false},
      // The keyword includes everything before the "(": a leading blank
      // makes it unknown, but the entry still has the form.
      {u"IF x=x", u" MSG(Hello)", true, u"x", u"x", std::nullopt, u"Hello", u""},
      {u"IF x=x", u"IFMSGW(Go on?)", true, u"x", u"x", std::nullopt, u"Go on?", u""},
      {u"IF x=x", u"MSG(Done) more", true, u"x", u"x", ConditionalAction::Msg, u"Done", u" more"},
      {u"IF x=x", u"MSG(no close", true, u"x", u"x", ConditionalAction::Msg, u"no close", u"MSG(no close"},
      {u"IF <ExitCode> = 0", u"MSGW(zero)", true, u"<ExitCode> ", u" 0", ConditionalAction::MsgW, u"zero",
       u""},
      {u"IF <ExitCode>=3", u"HALT(Removal failed.)", true, u"<ExitCode>", u"3", ConditionalAction::Halt,
       u"Removal failed.", u""},
      {u"IF 1=1", u"IFMSG(Run?) C:\\t.exe /x", true, u"1", u"1", ConditionalAction::IfMsg, u"Run?",
       u" C:\\t.exe /x"},
      {u"IF 1=1", u"ifmsgr(Keep?)C:\\t.exe", true, u"1", u"1", ConditionalAction::IfMsgR, u"Keep?",
       u"C:\\t.exe"},
      {u"IF 1=1", u"IFMSGH(Stop?)", true, u"1", u"1", ConditionalAction::IfMsgH, u"Stop?", u""},
      {u"IF 1=1", u"IFMSGT(Go on?)", true, u"1", u"1", ConditionalAction::IfMsgT, u"Go on?", u""},
      // The command line starts after the first ")" anywhere in Parameters.
      {u"IF 1=1", u"IFMSG(a)b)c", true, u"1", u"1", ConditionalAction::IfMsg, u"a", u"b)c"},
  };
  for (const Case& c : cases) {
    const CommandRecord record{c.path, c.parameters, 1, false, false};
    const std::optional<ConditionalForm> form = ParseConditionalForm(record);
    ASSERT_EQ(form.has_value(), c.is_form) << U8(c.path) << " | " << U8(c.parameters);
    if (!form) continue;
    EXPECT_EQ(form->left, c.left) << U8(c.path);
    EXPECT_EQ(form->right, c.right) << U8(c.path);
    EXPECT_EQ(form->action, c.action) << U8(c.parameters);
    EXPECT_EQ(form->message, c.message) << U8(c.parameters);
    EXPECT_EQ(form->command_line, c.command_line) << U8(c.parameters);
  }
}

TEST(CommandEntryTest, QuestionForms) {
  struct Case {
    Text path, parameters;
    std::optional<QuestionKind> kind;
    Text question = {};
  } cases[] = {
      {u"IFMSG(x)", u"C:\\Apps\\Tool\\a.exe", std::nullopt},
      {u"IFMSG(xy)", u"C:\\Apps\\Tool\\a.exe", QuestionKind::IfMsg, u"xy"},
      {u"ifmsg(Continue?) ", u"a.exe", QuestionKind::IfMsg, u"Continue?) "},
      {u"IFMSGW(Careful)", u"a.exe", QuestionKind::IfMsgW, u"Careful"},
      {u"IFMSGR(Keep it?)", u"a.exe", QuestionKind::IfMsgR, u"Keep it?"},
      {u"IFMSGH(Stop now?)", u"x", QuestionKind::IfMsgH, u"Stop now?"},
      {u"IFMSGT(Go on?)", u"x", QuestionKind::IfMsgT, u"Go on?"},
      {u"IFMSGH(Stop now?)", u"", std::nullopt},
      // Seven characters of prefix and nothing else is too short for the form.
      {u"IFMSGW()", u"a.exe", std::nullopt},
      {u"IFMSGW(a)", u"a.exe", QuestionKind::IfMsgW, u"a"},
      {u"IFMSGX(Other)", u"a.exe", std::nullopt},
      {u" IFMSG(Blank)", u"a.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QuestionForm> form = ParseQuestionForm(c.path, c.parameters);
    ASSERT_EQ(form.has_value(), c.kind.has_value()) << U8(c.path);
    if (!form) continue;
    EXPECT_EQ(form->kind, *c.kind) << U8(c.path);
    EXPECT_EQ(form->question, c.question) << U8(c.path);
  }
}

TEST(CommandEntryTest, VerbsByNameAndArgument) {
  struct Case {
    Text path, parameters;
    std::optional<CommandVerb> verb;
  } cases[] = {
      {u"setcurrentdir", u"C:\\Apps", CommandVerb::SetCurrentDir},
      {u"SetCurrentDir", u"", std::nullopt},
      {u"SetCurrentDir ", u"C:\\Apps", std::nullopt},
      {u"WOW64OFF", u"", CommandVerb::Wow64Off},
      {u"wow64on", u"x", CommandVerb::Wow64On},
      {u"SHCNE_ASSOCCHANGED", u"", CommandVerb::AssociationsChanged},
      {u"RegFont", u"\"C:\\Fonts\\x.ttf\"", CommandVerb::RegisterFont},
      {u"REGFONT", u"", std::nullopt},
      {u"UNREGFONT", u"C:\\Fonts\\x.ttf", CommandVerb::UnregisterFont},
      {u"WM_FONTCHANGE", u"", CommandVerb::FontChange},
      {u"notepad.exe", u"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCommandVerb(c.path, c.parameters), c.verb) << U8(c.path);
}

TEST(CommandLineTest, ArchitectureSelection) {
  struct Case {
    Text text;
    bool on_64bit;
    Text chosen;
  } cases[] = {
      {u"X86[C:\\App\\a.exe /S] X64[C:\\App\\b.exe /S]", false, u"C:\\App\\a.exe /S"},
      {u"X86[C:\\App\\a.exe /S] X64[C:\\App\\b.exe /S]", true, u"C:\\App\\b.exe /S"},
      {u"x32[C:\\App\\a.exe]", false, u"C:\\App\\a.exe"},
      {u"X32[C:\\App\\c.exe] X86[C:\\App\\a.exe]", false, u"C:\\App\\a.exe"},
      {u"X64[C:\\App\\b.exe]", false, u"X64[C:\\App\\b.exe]"},
      {u"X86[C:\\App\\a.exe]", true, u"X86[C:\\App\\a.exe]"},
      {u"X64[C:\\App\\b.exe", true, u"X64[C:\\App\\b.exe"},
      {u"start X64[C:\\App\\b.exe] now", true, u"C:\\App\\b.exe"},
      // "]" only before the keyword: the bracket is never closed.
      {u"] X64[C:\\App\\b.exe", true, u""},
      {u"x64[b.exe] X64[c.exe]", true, u"b.exe"},
      {u"[C:\\App\\a.exe]", true, u"[C:\\App\\a.exe]"},
      {u"C:\\App\\a.exe", false, u"C:\\App\\a.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectForArchitecture(c.text, c.on_64bit), c.chosen) << U8(c.text);
}

TEST(CommandLineTest, SplitIntoProgramAndParameters) {
  struct Case {
    Text text, program, parameters;
  } cases[] = {
      {u"C:\\Program Files\\App\\u.exe /S /norestart", u"C:\\Program Files\\App\\u.exe", u"/S /norestart"},
      {u"\"C:\\Program Files\\App\\u.exe\" /S", u"C:\\Program Files\\App\\u.exe", u"/S"},
      {u"\"C:\\Program Files\\App\\u.exe\"", u"\"C:\\Program Files\\App\\u.exe\"", u""},
      {u"C:\\App\\u.exe \"C:\\doc.txt\"", u"C:\\App\\u.exe", u"\"C:\\doc.txt\""},
      {u"C:\\App\\u.exe -s", u"C:\\App\\u.exe -s", u""},
      {u"msiexec /x {product code}", u"msiexec", u"/x {product code}"},
      // The blank before "/" wins over an earlier blank before a quote.
      {u"a.exe \"x\" /q", u"a.exe x", u"/q"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    const CommandLineParts parts = SplitCommandLine(c.text);
    EXPECT_EQ(parts.program, c.program) << U8(c.text);
    EXPECT_EQ(parts.parameters, c.parameters) << U8(c.text);
  }
}

// Start-up of Uninstall.exe: finding and checking the configuration file, the
// command-line switches, the caption and placement of the main window.
#include <gtest/gtest.h>

#include <cwctype>
#include <ostream>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

// The smallest configuration with both a name and a version. It has no [Messages] section, so the
// caption falls back to the built-in text and reads "Uninstall Tool 2.0", which several tests
// expect literally.
constexpr wchar_t kToolConfig[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";

// A test name from arguments such as "/T -S x": "T_dashS_barex"; "" gives "none".
std::string NameOfArguments(std::wstring_view arguments) {
  // Tokens are split at blanks and joined with "_". The "/" is dropped, while "-" becomes "dash"
  // and a token without either gets "bare", so "/S", "-S" and "S" give three different names.
  // GoogleTest needs unique parameter names made of letters, digits and underscores.
  std::string name;
  size_t begin = 0;
  while (begin < arguments.size()) {
    size_t end = arguments.find(L' ', begin);
    if (end == std::wstring_view::npos) end = arguments.size();
    const std::wstring_view token = arguments.substr(begin, end - begin);
    // Two blanks in a row give an empty token. It must be skipped, because front() on an empty
    // view is undefined.
    if (!token.empty()) {
      if (!name.empty()) name += "_";
      if (token.front() == L'-')
        name += "dash";
      else if (token.front() != L'/')
        name += "bare";
      for (wchar_t c : token) {
        // The cast to char loses nothing for ASCII letters and digits, and the arguments in the
        // tables here hold no others. Letter case is kept, so "/S" and "/s" do not collide.
        if (iswalnum(c)) name.push_back(static_cast<char>(c));
      }
    }
    // For the last token, end is the length of the text, so begin goes one past it and the loop
    // ends without another substr.
    begin = end + 1;
  }
  return name.empty() ? "none" : name;
}

// The box of a configuration error: fixed title, the text, OK alone, no owner.
void ExpectConfigurationErrorBox(const RunResult& result, const std::wstring& text) {
  // A failed ASSERT leaves this helper only, not the test that called it. It keeps front() off an
  // empty list, and the caller goes on with its own checks.
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  const Box& box = result.boxes.front();
  // The title is fixed because no application name is known at this point. It stays "Uninstall"
  // even when the program file has another name, as in IsNamedAfterTheProgram.
  EXPECT_EQ(box.title, L"Uninstall");
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.ButtonIds(), std::vector<int>{kOk});
  EXPECT_EQ(box.owner, BoxOwner::None);
  EXPECT_EQ(box.processId, result.processes.front().processId)
      << "the box must come from the started process";
}

// The window shows the caption from the moment it is shown, and keeps it.
void ExpectCaption(const RunResult& result, const std::wstring& caption) {
  ASSERT_EQ(result.forms.size(), 1u) << Describe(result);
  const FormObservation& form = result.forms.front();
  // The caption at the first showing means nothing for a window that was never visible, so that
  // case stops here with its own message.
  ASSERT_TRUE(form.everVisible) << "the window was never shown\n" << Describe(result);
  EXPECT_EQ(form.captionWhenShown, caption) << Describe(result);
  EXPECT_EQ(form.captions.back(), caption) << Describe(result);
}

// The removal ends with the bar at 100.
void ExpectProgressEndsAt100(const RunResult& result) {
  // Exactly one window must exist, in silent runs too: there it stays off the screen, but its bar
  // is still expected to run to the end.
  ASSERT_EQ(result.forms.size(), 1u) << Describe(result);
  const std::vector<int>& progress = result.forms.front().progress;
  // Without a recorded position, back() would be undefined, so a missing record counts as a
  // failure of its own.
  ASSERT_FALSE(progress.empty()) << Describe(result);
  EXPECT_EQ(progress.back(), 100) << Describe(result);
}

// Stricter than the check through AnyFormVisibleOnScreen that the silent tests use: here a window
// placed outside the screen counts as shown as well.
void ExpectNoWindowShown(const RunResult& result) {
  EXPECT_FALSE(result.AnyFormVisible()) << Describe(result);
}

// --- Missing configuration file ----------------------------------------------------

struct SwitchCase {
  const wchar_t* arguments;
  bool silent;  // "/S" is among them, in any letter case
};

// GoogleTest finds this overload through the namespace of the type and uses it in failure
// messages. Without it the struct would be printed as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << "\"" << Utf8(c.arguments) << "\""; }

// Only the whole token "/S" or "/s" makes a run silent, at any position and even when repeated.
// "-S", "S" and "/Silent" look similar but must still bring up the box.
const SwitchCase kSwitchCases[] = {
    {L"", false},  {L"/T", false}, {L"/R", false}, {L"/RUNAS", false}, {L"-S", false},   {L"/Silent", false},
    {L"S", false}, {L"/S", true},  {L"/s", true},  {L"/T /S", true},   {L"/S /T", true}, {L"/R /S /S", true},
};

class MissingConfiguration : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MissingConfiguration, ReportsThePathUnlessSilentAndExitsWith1) {
  // No configuration is written into the new installation, and that alone sets up the missing
  // file.
  Installation installation;
  const SwitchCase& c = GetParam();
  const RunResult result =
      RunUninstall(installation, c.arguments, c.silent ? std::deque<int>{} : std::deque<int>{kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  if (c.silent)
    EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  else
    ExpectConfigurationErrorBox(result, L"File not found: " + installation.ConfigPath());
  ExpectNoWindowShown(result);
  EXPECT_EQ(result.processes.size(), 1u) << "nothing may be started\n" << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(Startup, MissingConfiguration, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& test) { return NameOfArguments(test.param.arguments); });

TEST(StartupConfigurationFile, AFolderOfTheConfigurationsNameDoesNotCount) {
  Installation installation;
  // A mere test that the path exists would accept this folder. The expected "File not found" shows
  // that only a file counts.
  installation.CreateFolder(installation.ConfigPath());
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ExpectConfigurationErrorBox(result, L"File not found: " + installation.ConfigPath());
  ExpectNoWindowShown(result);
}

TEST(StartupConfigurationFile, IsNamedAfterTheProgram) {
  InstallationOptions options;
  options.programName = L"Remove Tool.exe";
  Installation installation(options);
  // A valid configuration under the usual name serves as a decoy. A program that looked for a
  // fixed "Uninstall.ini" would find it and start the removal instead of reporting "Remove
  // Tool.ini".
  installation.WriteFile(L"Uninstall.ini", kToolConfig);
  const RunResult result = RunUninstall(installation, L"", {kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ExpectConfigurationErrorBox(result, L"File not found: " + installation.Folder() + L"\\Remove Tool.ini");
}

// --- Configuration without an application name ----------------------------------------

struct IncorrectCase {
  // Becomes the first part of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const wchar_t* config;
};

void PrintTo(const IncorrectCase& c, std::ostream* out) { *out << c.name; }

// In each entry the first [General] section yields no usable AppName: the key is absent, blank,
// without "=", commented out, or stands elsewhere. A second [General] does not add to the first,
// so a name found only there is not read.
const IncorrectCase kIncorrectConfigs[] = {
    {"AppNameMissing", L"[General]\r\nAppVersion=2.0\r\n"},
    {"AppNameEmpty", L"[General]\r\nAppName=\r\nAppVersion=2.0\r\n"},
    {"AppNameOnlyBlanks", L"[General]\r\nAppName =    \r\nAppVersion=2.0\r\n"},
    {"AppNameWithoutEquals", L"[General]\r\nAppName\r\nAppVersion=2.0\r\n"},
    {"AppNameCommentedOut", L"[General]\r\n;AppName=Tool\r\nAppVersion=2.0\r\n"},
    {"AppNameInAnotherSection", L"[Application]\r\nAppName=Tool\r\n[General]\r\nAppVersion=2.0\r\n"},
    {"AppNameBeforeTheFirstSection", L"AppName=Tool\r\n[General]\r\nAppVersion=2.0\r\n"},
    {"AppNameInARepeatedGeneral", L"[General]\r\nAppVersion=2.0\r\n[Other]\r\n[General]\r\nAppName=Tool\r\n"},
    {"EmptyFile", L""},
};

// Both stages, each with and without "/S". Combined with the nine configurations this gives 36
// tests, with names such as "AppNameMissing_none" and "AppNameMissing_T_S".
const wchar_t* const kStartModes[] = {L"", L"/T", L"/S", L"/T /S"};

class IncorrectConfiguration : public ::testing::TestWithParam<std::tuple<IncorrectCase, const wchar_t*>> {};

TEST_P(IncorrectConfiguration, ReportsThePathUnlessSilentAndExitsWith1) {
  const auto& [c, arguments] = GetParam();
  // This plain search is enough for the values of kStartModes. It would miss "/s" and would take
  // "/Silent" for silent, so an entry of that kind needs a comparison of whole tokens.
  const bool silent = std::wstring_view(arguments).find(L"/S") != std::wstring_view::npos;
  Installation installation;
  installation.WriteConfig(c.config);
  const RunResult result =
      RunUninstall(installation, arguments, silent ? std::deque<int>{} : std::deque<int>{kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  if (silent)
    EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  else
    ExpectConfigurationErrorBox(result, L"Incorrect configuration file: " + installation.ConfigPath());
  ExpectNoWindowShown(result);
  EXPECT_EQ(result.processes.size(), 1u) << "nothing may be started\n" << Describe(result);
}

// A configuration file that another program holds open without sharing
// cannot be read: it is reported as an incorrect one.
TEST(StartupConfigurationFile, HeldOpenByAnotherProgramIsAnIncorrectOne) {
  Installation installation;
  // The content is valid and is written before the lock is taken, so the lock is the only possible
  // cause of the error. The file still exists, which is why the text is "Incorrect configuration
  // file" and not "File not found".
  installation.WriteConfig(kToolConfig);
  installation.LockFile(installation.ConfigPath(), 0);
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ExpectConfigurationErrorBox(result, L"Incorrect configuration file: " + installation.ConfigPath());
  ExpectNoWindowShown(result);
}

INSTANTIATE_TEST_SUITE_P(Startup, IncorrectConfiguration,
                         ::testing::Combine(::testing::ValuesIn(kIncorrectConfigs),
                                            ::testing::ValuesIn(kStartModes)),
                         [](const auto& test) {
                           // The name of the case comes first and the arguments second. Both are
                           // needed, since each configuration runs once for every start mode.
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  NameOfArguments(std::get<1>(test.param));
                         });

// --- Caption of the second stage -----------------------------------------------------

struct CaptionCase {
  const char* name;
  const wchar_t* config;
  // How the text is written to disk. The Ansi entries hold ASCII characters only, so their result
  // does not depend on the code page of the machine.
  Encoding encoding;
  const wchar_t* caption;
};

void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.name; }

// Without a message 0 the caption is "Uninstall " followed by name, blank and version. The blank
// stays when the version is missing: "Remove %s!" gives "Remove Tool !". An empty message 0 gives
// an empty caption, but a key without "=" falls back to the default. Values are split at the first
// "=", so "AppVersion==2" yields "=2". <ExitCode> reads -1 in the caption although the run later
// ends with 0.
const CaptionCase kCaptionCases[] = {
    {"NameAndVersion", kToolConfig, Encoding::Ansi, L"Uninstall Tool 2.0"},
    {"NameWithoutVersion", L"[General]\r\nAppName=Tool\r\n", Encoding::Ansi, L"Uninstall Tool "},
    {"CustomCaption", L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=Remove %s\r\n",
     Encoding::Ansi, L"Remove Tool 2.0"},
    {"CustomCaptionWithoutVersion", L"[General]\r\nAppName=Tool\r\n[Messages]\r\n0=Remove %s!\r\n",
     Encoding::Ansi, L"Remove Tool !"},
    {"CaptionPlaceholders",
     L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=<AppName> (<AppNameVersion>) %S "
     L"<ExitCode>\r\n",
     Encoding::Ansi, L"Tool (Tool 2.0) Tool 2.0 -1"},
    {"CaptionPlaceholderNamesAreCaseSensitive",
     L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=Remove <appname>\r\n", Encoding::Ansi,
     L"Remove <appname>"},
    {"CaptionWithAPercentSign",
     L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=100% done\r\n", Encoding::Ansi,
     L"100% done"},
    {"CaptionSetEmpty", L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=\r\n",
     Encoding::Ansi, L""},
    {"CaptionKeyWithoutEqualsReadsAsMissing",
     L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0\r\n", Encoding::Ansi,
     L"Uninstall Tool 2.0"},
    {"NamesIgnoreCase", L"[general]\r\nappname=Tool\r\nAPPVERSION=2.0\r\n[MESSAGES]\r\n0=Remove %s\r\n",
     Encoding::Ansi, L"Remove Tool 2.0"},
    {"BlanksAroundKeysAndValues", L"  [ General ]  \r\n  AppName   =   Tool  \r\nAppVersion =2.0\r\n",
     Encoding::Ansi, L"Uninstall Tool 2.0"},
    {"QuotesArePartOfTheValue", L"[General]\r\nAppName=\"Tool\"\r\nAppVersion='2.0'\r\n", Encoding::Ansi,
     L"Uninstall \"Tool\" '2.0'"},
    {"EqualsSignsInTheValue", L"[General]\r\nAppName=A=B\r\nAppVersion==2\r\n", Encoding::Ansi,
     L"Uninstall A=B =2"},
    {"FirstOccurrenceOfAKeyWins", L"[General]\r\nAppName=Tool\r\nAppName=Other\r\nAppVersion=2.0\r\n",
     Encoding::Ansi, L"Uninstall Tool 2.0"},
    {"RepeatedSectionIsIgnored",
     L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[General]\r\nAppVersion=9.9\r\n", Encoding::Ansi,
     L"Uninstall Tool 2.0"},
    {"CommentsAndEmptyLines",
     L"; written by the installer\r\n\r\n[General]\r\n\r\n;AppName=Other\r\nAppName=Tool\r\n", Encoding::Ansi,
     L"Uninstall Tool "},
    {"LineEndsOfEveryKind", L"[General]\rAppName=Tool\nAppVersion=2.0\r[Messages]\n0=Remove %s\r\n",
     Encoding::Ansi, L"Remove Tool 2.0"},
    {"Utf8WithByteOrderMark", kToolConfig, Encoding::Utf8Bom, L"Uninstall Tool 2.0"},
    {"Utf16LeWithByteOrderMark", kToolConfig, Encoding::Utf16LeBom, L"Uninstall Tool 2.0"},
    {"Utf16BeWithByteOrderMark", kToolConfig, Encoding::Utf16BeBom, L"Uninstall Tool 2.0"},
    {"Utf8NonAsciiName", L"[General]\r\nAppName=T\u00f6\u00f6l \u03a9mega\r\nAppVersion=2.0\r\n",
     Encoding::Utf8Bom, L"Uninstall T\u00f6\u00f6l \u03a9mega 2.0"},
    {"Utf16LeNonAsciiName",
     L"[General]\r\nAppName=T\u00f6\u00f6l "
     L"\u03a9mega\r\nAppVersion=2.0\r\n[Messages]\r\n0=\u0423\u0434\u0430\u043b\u0438\u0442\u044c %s\r\n",
     Encoding::Utf16LeBom, L"\u0423\u0434\u0430\u043b\u0438\u0442\u044c T\u00f6\u00f6l \u03a9mega 2.0"},
    {"Utf16BeNonAsciiName", L"[General]\r\nAppName=T\u00f6\u00f6l \u03a9mega\r\nAppVersion=2.0\r\n",
     Encoding::Utf16BeBom, L"Uninstall T\u00f6\u00f6l \u03a9mega 2.0"},
};

class SecondStageCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(SecondStageCaption, IsTheExpandedMessage0) {
  const CaptionCase& c = GetParam();
  Installation installation;
  installation.WriteConfig(c.config, c.encoding);
  // "/T" starts the second stage directly. The single OK answers the closing box, which appears
  // because "/S" is absent.
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ExpectCaption(result, c.caption);
  // The closing box carries the caption as its title.
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], c.caption);
}

INSTANTIATE_TEST_SUITE_P(Startup, SecondStageCaption, ::testing::ValuesIn(kCaptionCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The ANSI code page is the machine's: the name is written in it only when it
// has the letters.
TEST(StartupCaption, NonAsciiLettersOfTheAnsiCodePage) {
  const std::wstring name = L"T\u00f6\u00f6l";
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), static_cast<int>(name.size()), nullptr, 0,
                      nullptr, &lossy);
  // UTF-8 is tested separately because the conversion does not support the default-character flag
  // for that code page, so lossy tells nothing there. The skip leaves the test before any
  // installation is created.
  if (lossy || GetACP() == CP_UTF8)
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " lacks these letters";
  Installation installation;
  installation.WriteConfig(L"[General]\r\nAppName=" + name + L"\r\nAppVersion=2.0\r\n", Encoding::Ansi);
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ExpectCaption(result, L"Uninstall " + name + L" 2.0");
}

// --- Placement of the second stage's window ----------------------------------------------

struct PlacementCase {
  const wchar_t* arguments;
  const wchar_t* config;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << "\"" << Utf8(c.arguments) << "\""; }

// "/T" works in either letter case and the other switches here change nothing visible. Each
// configuration names Tool 2.0, since the test expects that title. The SilentMode entry repeats
// the arguments of the first one and must stay last, because its test name is told apart by
// position.
const PlacementCase kShownCases[] = {
    {L"/T", kToolConfig},
    {L"/t", kToolConfig},
    {L"/T /R", kToolConfig},
    {L"/T /RUNAS", kToolConfig},
    {L"/T -S", kToolConfig},
    {L"/T /Silent", kToolConfig},
    {L"/T S", kToolConfig},
    // The second stage does not read SilentMode: without "/S" it is not silent.
    {L"/T", L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\nSilentMode=1\r\n"},
};

class ShownWindow : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ShownWindow, Has348By42ClientAreaCentredOnTheScreen) {
  const PlacementCase& c = GetParam();
  Installation installation;
  installation.WriteConfig(c.config);
  const RunResult result = RunUninstall(installation, c.arguments, {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], L"Uninstall Tool 2.0");
  ASSERT_EQ(result.forms.size(), 1u) << Describe(result);
  const FormObservation& form = result.forms.front();
  // The fixed size is that of the client area. The centring below uses the outer rectangle as
  // measured, because the frame and title bar add to it.
  EXPECT_EQ(form.clientSize.cx, 348);
  EXPECT_EQ(form.clientSize.cy, 42);
  ASSERT_TRUE(form.firstVisibleRect.has_value()) << "the window was never shown\n" << Describe(result);
  EXPECT_TRUE(form.everVisibleOnScreen) << Describe(result);
  const RECT rect = *form.firstVisibleRect;
  const long width = rect.right - rect.left;
  const long height = rect.bottom - rect.top;
  // On a screen 1920 wide, a window 365 wide gives 1555 / 2 = 777 after integer division. The
  // tolerance of 1 also accepts 778, which is 777.5 rounded up.
  EXPECT_NEAR(rect.left, (Machine::ScreenWidth() - width) / 2, 1) << Describe(result);
  EXPECT_NEAR(rect.top, (Machine::ScreenHeight() - height) / 2, 1) << Describe(result);
  ExpectProgressEndsAt100(result);
}

INSTANTIATE_TEST_SUITE_P(Startup, ShownWindow, ::testing::ValuesIn(kShownCases), [](const auto& test) {
  return NameOfArguments(test.param.arguments) +
         (test.index + 1 == std::size(kShownCases) ? "_SilentMode" : "");
});

// The order of the switches, their letter case, a repeated "/S" and additional switches must all
// make no difference.
const wchar_t* const kSilentSecondStages[] = {L"/T /S",    L"/S /T",    L"/t /s",
                                              L"/T /S /S", L"/T /S /R", L"/RUNAS /s /T"};

class SilentSecondStage : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(SilentSecondStage, NeverShowsItsWindowOnTheScreen) {
  Installation installation;
  installation.WriteConfig(kToolConfig);
  // No answers are supplied, since a silent run must not show a box at all.
  const RunResult result = RunUninstall(installation, GetParam());

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  EXPECT_FALSE(result.AnyFormVisibleOnScreen()) << Describe(result);
  // Wherever it was seen shown, it stood beyond the right edge of the screen.
  const long left = (Machine::ScreenWidth() / 2) * 2;
  // On a screen 1920 wide, left is 1920, while the last visible column is 1919. The halving and
  // doubling turns an odd width into the even number below it.
  for (const FormObservation& form : result.forms) {
    // A window that was never seen visible is fine in a silent run and has no position to check.
    if (!form.firstVisibleRect) continue;
    EXPECT_EQ(form.firstVisibleRect->left, left) << Describe(result);
    EXPECT_EQ(form.firstVisibleRect->top, 200) << Describe(result);
    EXPECT_FALSE(form.visibleAtLastLook) << "the window must end up hidden\n" << Describe(result);
  }
  ExpectProgressEndsAt100(result);
}

INSTANTIATE_TEST_SUITE_P(Startup, SilentSecondStage, ::testing::ValuesIn(kSilentSecondStages),
                         [](const auto& test) { return NameOfArguments(test.param); });

// --- First stage ----------------------------------------------------------------------------

TEST(StartupFirstStage, SilentShowsNothingAndEndsWith0) {
  Installation installation;
  installation.WriteConfig(kToolConfig);
  // "/S" without "/T" runs the first stage, here with a valid configuration, so it gets past the
  // checks that end with exit code 1.
  const RunResult result = RunUninstall(installation, L"/S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  EXPECT_FALSE(result.AnyFormVisibleOnScreen()) << Describe(result);
  // An exit code that could not be obtained counts as 0, so only a copy known to have failed
  // breaks the test. With no codes at all the loop checks nothing.
  for (const auto& code : result.CopyExitCodes()) EXPECT_EQ(code.value_or(0), 0u) << Describe(result);
}

// --- Paths of 260 characters and more --------------------------------------------------------

class DeepFolder : public ::testing::TestWithParam<size_t> {
 protected:
  InstallationOptions Deep() const {
    InstallationOptions options;
    // The parameter is the length of the whole configuration path, file name included, not that of
    // the folder.
    options.configPathLength = GetParam();
    return options;
  }
};

TEST_P(DeepFolder, MissingConfigurationIsReportedWithThePlainPath) {
  Installation installation(Deep());
  // The test is worth something only if the path has exactly the requested length, because 259 and
  // 260 lie on the two sides of the limit.
  ASSERT_EQ(installation.ConfigPath().size(), GetParam());
  const RunResult result = RunUninstall(installation, L"", {kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  // The message must show the path as the user knows it, without the prefix of the long-path form
  // that may be needed to open the file.
  ExpectConfigurationErrorBox(result, L"File not found: " + installation.ConfigPath());
}

TEST_P(DeepFolder, IncorrectConfigurationIsReportedWithThePlainPath) {
  Installation installation(Deep());
  // The file exists but lacks AppName, so the run must get as far as reading a file at this path
  // length before it can report it as incorrect.
  installation.WriteConfig(L"[General]\r\nAppVersion=2.0\r\n");
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ExpectConfigurationErrorBox(result, L"Incorrect configuration file: " + installation.ConfigPath());
}

TEST_P(DeepFolder, SecondStageReadsTheConfiguration) {
  Installation installation(Deep());
  // The custom message makes the result differ from the default "Uninstall Tool 2.0", so the
  // expected caption proves that both sections were read through the long path.
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Messages]\r\n0=Remove %s\r\n",
                           Encoding::Utf16LeBom);
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], L"Remove Tool 2.0");
  ExpectCaption(result, L"Remove Tool 2.0");
  // The script it left behind reaches both files, however long their paths.
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
}

// 259 is the longest path that needs no long-path form; from 260 on it is needed.
INSTANTIATE_TEST_SUITE_P(Startup, DeepFolder, ::testing::Values(size_t{259}, size_t{260}, size_t{300}),
                         [](const auto& test) { return std::to_string(test.param); });

}  // namespace
}  // namespace e2e

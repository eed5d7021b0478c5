// The simulated machine renames open files as Windows does: the file of a
// running program and a loaded library may be renamed in their folder,
// though neither can be deleted; a file another program holds open without
// delete sharing, or one this program holds while it loads it, cannot. The
// tests of the scripts that delete what a run moved aside stand on this.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/sim_fixture.h"

namespace {

const Text kFolder = u"C:\\Program Files\\Tool";
const Text kFile = kFolder + u"\\in use.dll";

enum class Open { NotOpen, Running, Loaded, Locked, HeldByTheProgram };

const char* NameOf(Open open) {
  switch (open) {
    case Open::NotOpen:
      return "not open";
    case Open::Running:
      return "a running program's file";
    case Open::Loaded:
      return "a loaded library";
    case Open::Locked:
      return "held open without delete sharing";
    case Open::HeldByTheProgram:
      return "held while the program loads it";
  }
  return "";
}

}  // namespace

class SimRenameTest : public SimTest {};

TEST_F(SimRenameTest, OpenFilesAreRenamedAsWindowsRenamesThem) {
  struct Case {
    Open open;
    bool deleted;
    bool renamed;
  } cases[] = {
      {Open::NotOpen, true, true},  {Open::Running, false, true},           {Open::Loaded, false, true},
      {Open::Locked, false, false}, {Open::HeldByTheProgram, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.open));
    sim = SimWindows();
    SetPlatform(&sim);
    sim.AddFile(kFile, "MZ");
    std::unique_ptr<HeldPlace> held;
    if (c.open == Open::Running) sim.StartProcess(kFile);
    if (c.open == Open::Loaded) sim.GetFile(kFile)->loaded = true;
    if (c.open == Open::Locked) sim.GetFile(kFile)->locked = true;
    if (c.open == Open::HeldByTheProgram) {
      PlaceOutcome outcome = PlaceOutcome::Failed;
      held = sim.HoldFile(kFile, *sim.FinalPath(kFile), outcome);
      ASSERT_TRUE(held);
    }
    // (A deletion of what the program holds is not asked for here: the
    // program never deletes what it holds to load.)
    if (c.open != Open::HeldByTheProgram) {
      EXPECT_EQ(sim.RemoveFile(kFile), c.deleted);
    }
    if (c.deleted) continue;
    EXPECT_EQ(sim.RenameFile(kFile, u"aside.tmp"), c.renamed);
    EXPECT_EQ(sim.HasFile(kFolder + u"\\aside.tmp"), c.renamed);
    EXPECT_NE(sim.HasFile(kFile), c.renamed);
    if (!c.renamed) {
      EXPECT_EQ(sim.LastError().code, kErrorSharingViolation);
      continue;
    }
    // Still in use under its new name: it cannot be deleted there either,
    // and its old name is free for a new file.
    EXPECT_FALSE(sim.RemoveFile(kFolder + u"\\aside.tmp"));
    sim.AddFile(kFile, "MZ new");
    EXPECT_TRUE(sim.RemoveFile(kFile));
  }
}

// The program's own file is renamed while it runs, and stays in use under
// its new name until the program has exited.
TEST_F(SimRenameTest, TheProgramsOwnFileMovesAsideAndStaysInUseThere) {
  sim.AddFile(sim.module_path, "MZ");
  ASSERT_TRUE(sim.RenameFile(sim.module_path, u"~aside.tmp"));
  const Text aside = FolderPart(sim.module_path) + u"\\~aside.tmp";
  EXPECT_FALSE(sim.RemoveFile(aside));
  sim.AddFile(u"C:\\Temp\\done.bat", "del /q \"" + U8(aside) + "\"\r\n");
  ASSERT_TRUE(sim.RunBatchFile(u"C:\\Temp\\done.bat", u"C:\\Temp"));
  EXPECT_FALSE(sim.HasFile(aside));
}

// A rename never replaces what stands at the new name, nor leaves the
// folder; a folder is no file to rename.
TEST_F(SimRenameTest, ARenameNeverReplacesNorLeavesTheFolder) {
  sim.AddFile(kFile, "MZ");
  sim.AddFile(kFolder + u"\\taken.tmp", "another file");
  EXPECT_FALSE(sim.RenameFile(kFile, u"taken.tmp"));
  EXPECT_EQ(sim.LastError().code, kErrorAlreadyExists);
  EXPECT_EQ(sim.GetFile(kFolder + u"\\taken.tmp")->bytes, "another file");
  for (const Text& name : {Text(u"..\\x.tmp"), Text(u"C:\\x.tmp"), Text(u"a/b"), Text(u"")})
    EXPECT_FALSE(sim.RenameFile(kFile, name)) << U8(name);
  sim.AddFolder(kFolder + u"\\sub");
  EXPECT_FALSE(sim.RenameFile(kFolder + u"\\sub", u"other"));
  EXPECT_TRUE(sim.HasFile(kFile));
}

// The simulated machine's second names of files (hard links) and links to
// files as Wine shows them: the tests of the log and the scripts stand on
// them, so each must act as Windows and Wine do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

const Text kConfig = u"C:\\Program Files\\Tool\\Uninstall.ini";
const Text kSecondName = u"C:\\Logs\\uninstall.log";
const Text kThesis = u"C:\\Users\\User\\Documents\\thesis.doc";
const Text kLink = u"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat";

std::vector<Text> Names(const std::optional<std::vector<FolderEntry>>& entries) {
  std::vector<Text> names;
  for (const FolderEntry& entry : entries.value_or(std::vector<FolderEntry>{}))
    if (entry.name != u"." && entry.name != u"..") names.push_back(entry.name);
  return names;
}

}  // namespace

class SimFileLinksTest : public SimTest {};

// Both names reach one file: what is written through one is read through the
// other, the file has one identity but each name its own final path, and
// deleting a name leaves the file under the other.
TEST_F(SimFileLinksTest, ASecondNameReachesTheOneFileUntilItsLastNameIsDeleted) {
  sim.AddFile(kConfig, "[General]\r\n");
  sim.AddHardLink(kSecondName, kConfig);
  EXPECT_EQ(Names(sim.ListFolder(u"C:\\Logs\\*.*")), std::vector<Text>{u"UNINSTALL.LOG"});
  EXPECT_EQ(sim.FileIdentityOf(kSecondName), sim.FileIdentityOf(kConfig));
  EXPECT_EQ(sim.FinalPath(kSecondName), Text(u"\\\\?\\C:\\LOGS\\UNINSTALL.LOG"));
  EXPECT_NE(sim.FileIdentityOf(u"C:\\Program Files\\Tool\\Uninstall.exe"), sim.FileIdentityOf(kConfig));

  ASSERT_TRUE(sim.WriteWholeFile(kSecondName, "written through the second name"));
  EXPECT_EQ(sim.GetFile(kConfig)->bytes, "written through the second name");
  ASSERT_TRUE(sim.WriteAttributes(kConfig, kAttributeReadOnly));
  EXPECT_FALSE(sim.RemoveFile(kSecondName)) << "one file, one read-only attribute";
  ASSERT_TRUE(sim.WriteAttributes(kConfig, kAttributeNormal));

  const std::optional<FileIdentity> identity = sim.FileIdentityOf(kConfig);
  const SimMachine before = sim.Snapshot();
  EXPECT_EQ(before.files.count(*sim.Resolve(kSecondName)), 1u);
  ASSERT_TRUE(sim.RemoveFile(kConfig));
  EXPECT_FALSE(sim.HasFile(kConfig));
  EXPECT_EQ(sim.GetFile(kSecondName)->bytes, "written through the second name");
  EXPECT_EQ(sim.FileIdentityOf(kSecondName), identity);
  ASSERT_TRUE(sim.RemoveFile(kSecondName));
  EXPECT_FALSE(sim.HasFile(kSecondName));
  EXPECT_TRUE(Names(sim.ListFolder(u"C:\\Logs\\*.*")).empty());
}

// A running program cannot be deleted by any of its names.
TEST_F(SimFileLinksTest, ARunningProgramStaysUnderEachOfItsNames) {
  sim.AddFile(sim.module_path, "MZ");
  sim.AddHardLink(u"C:\\Program Files\\Tool\\copy.exe", sim.module_path);
  EXPECT_FALSE(sim.RemoveFile(u"C:\\Program Files\\Tool\\copy.exe"));
  EXPECT_EQ(sim.last_error, kErrorAccessDenied);
}

// Wine shows a Unix link to a file as the file it leads to, in the link's
// folder under the link's name; every act reaches that file, and only the
// final path tells where it lies. Nothing is made new at its name, even
// when the file it leads to is missing.
TEST_F(SimFileLinksTest, ALinkToAFileReadsAsTheFileItLeadsTo) {
  sim.AddFile(kThesis, "years of work");
  sim.AddWineFileLink(kLink, kThesis);
  EXPECT_TRUE(sim.FileExists(kLink));
  EXPECT_EQ(sim.ReadWholeFile(kLink), "years of work");
  EXPECT_EQ(sim.ReadAttributes(kLink), kAttributeNormal);
  const std::optional<PlaceInfo> place = sim.InspectPlace(kLink);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->name, u"ZEPHLIST.BAT");
  EXPECT_FALSE(place->is_link);
  EXPECT_EQ(sim.FinalPath(kLink), Text(u"\\\\?\\C:\\USERS\\USER\\DOCUMENTS\\THESIS.DOC"));
  EXPECT_EQ(Names(sim.ListFolder(u"C:\\Users\\User\\AppData\\Local\\Temp\\*.*")),
            std::vector<Text>{u"ZEPHLIST.BAT"});
  EXPECT_EQ(sim.Snapshot().links.size(), 1u);

  ASSERT_TRUE(sim.RemoveFile(kLink));
  EXPECT_FALSE(sim.HasFile(kThesis)) << "a deletion reaches the file it leads to";
  EXPECT_FALSE(sim.CreateNewFile(kLink, "del /q x\r\n"));
  EXPECT_FALSE(sim.CreateNewFolder(kLink));
  EXPECT_FALSE(sim.HasFile(kThesis)) << "nothing made where the link leads";
  EXPECT_EQ(sim.Snapshot().links.size(), 1u) << "the link stays";
}

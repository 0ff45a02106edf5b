// Finding the DNC program: the install store's rows in order, the separator rule, and the
// launcher's own folder last.

#include "InstallFixture.h"
#include "tessellink/TesselSearch.h"

#include <gtest/gtest.h>

using namespace tessellink;
using namespace tessellink::test;

namespace {

// Shown by the cases: a folder that ends in '/' or '\\' gets no extra separator, a missing one is
// added in the folder's own style ('\\' after a backslash path), and the relative part keeps its
// '/'.
TEST(JoinInstallPath, AddsASeparatorOnlyWhenTheFolderHasNone)
{
    const struct {
        QString folder, expected;
    } cases[] = {
        {"/opt/tessel", "/opt/tessel/CoraS/Tessel/tessel"},
        {"/opt/tessel/", "/opt/tessel/CoraS/Tessel/tessel"},
        {"C:\\Program Files\\Ardmoor", "C:\\Program Files\\Ardmoor\\CoraS/Tessel/tessel"},
        {"C:\\Program Files\\Ardmoor\\", "C:\\Program Files\\Ardmoor\\CoraS/Tessel/tessel"},
        {"D:/Ardmoor", "D:/Ardmoor/CoraS/Tessel/tessel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinInstallPath(c.folder, "CoraS/Tessel/tessel"), c.expected) << c.folder.toStdString();
}

// One row of the search table; each case builds its own fixture folder, so no files carry over
// between cases.
struct SearchCase {
    const char* what;
    QString store;              // INI text; {root} is the fixture folder
    QStringList programs;       // program files made under the fixture folder
    QString expected;           // relative to the fixture folder; empty: nothing found
    bool besideLauncher = false; // a `tessel` in the launcher's folder (fixture's "bin")
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsTheFirstProgramThatExists)
{
    const SearchCase& c = GetParam();
    const InstallFolder folder;
    for (const QString& program : c.programs)
        folder.MakeProgram(program);
    if (c.besideLauncher)
        folder.MakeProgram("bin/tessel");
    const InstallStore store(folder.WriteStore(c.store));

    // The fixture's "bin" stands for the launcher's folder; it holds a program only when
    // besideLauncher is set.
    const std::optional<QString> found = FindTesselProgram(store, folder.Path("bin"));

    // An empty expected means the search must return nullopt, not an empty path.
    if (c.expected.isEmpty())
        EXPECT_EQ(found, std::nullopt);
    else
        EXPECT_EQ(found, folder.Path(c.expected));
}

// The cases show which relative path each row adds: the DNC uninstall row adds "tessel", the CAM
// uninstall row and Plus add "CoraSplus/Tessel/tessel", Standard and Lite add "CoraS/...", and
// Classic adds "CoraC/...". In the last full case, dnc/CoraSplus/... and a/CoraS/... exist, but
// those rows look for dnc/tessel and a/CoraSplus/..., so nothing is found. An unquoted comma is
// read as a list rather than a folder, and a folder named tessel does not count as the program.
INSTANTIATE_TEST_SUITE_P(
    FixtureStores, SearchTable,
    ::testing::Values(
        SearchCase{"the program's own installation",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc"), {"dnc/tessel"}, "dnc/tessel"},
        SearchCase{"own entry present, its program gone: the CAM product's entry is used",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc")
                       + StoreSection(kCamUninstallKey, "InstallLocation", "{root}/cam"),
                   {"cam/CoraSplus/Tessel/tessel"}, "cam/CoraSplus/Tessel/tessel"},
        SearchCase{"a value already ending in a separator gets no second one",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc/"), {"dnc/tessel"},
                   "dnc/tessel"},
        SearchCase{"Campora Plus", StoreSection(kPlusKey, "Path", "{root}/ardmoor"),
                   {"ardmoor/CoraSplus/Tessel/tessel"}, "ardmoor/CoraSplus/Tessel/tessel"},
        SearchCase{"Campora Standard", StoreSection(kStandardKey, "Path", "{root}/ardmoor"),
                   {"ardmoor/CoraS/Tessel/tessel"}, "ardmoor/CoraS/Tessel/tessel"},
        SearchCase{"Campora Lite", StoreSection(kLiteKey, "Path", "{root}/ardmoor"),
                   {"ardmoor/CoraS/Tessel/tessel"}, "ardmoor/CoraS/Tessel/tessel"},
        SearchCase{"Campora Classic", StoreSection(kClassicKey, "Path", "{root}/ardmoor"),
                   {"ardmoor/CoraC/Tessel/tessel"}, "ardmoor/CoraC/Tessel/tessel"},
        SearchCase{"rows are tried in the table's order, not the file's",
                   StoreSection(kClassicKey, "Path", "{root}/classic")
                       + StoreSection(kPlusKey, "Path", "{root}/plus"),
                   {"classic/CoraC/Tessel/tessel", "plus/CoraSplus/Tessel/tessel"},
                   "plus/CoraSplus/Tessel/tessel"},
        SearchCase{"a folder with blanks and a quoted comma",
                   StoreSection(kPlusKey, "Path", "\"{root}/Ardmoor, Inc/Campora Plus\""),
                   {"Ardmoor, Inc/Campora Plus/CoraSplus/Tessel/tessel"},
                   "Ardmoor, Inc/Campora Plus/CoraSplus/Tessel/tessel"},
        SearchCase{"an unquoted comma reads as a list, not a folder",
                   StoreSection(kPlusKey, "Path", "{root}/Ardmoor, Inc"),
                   {"Ardmoor, Inc/CoraSplus/Tessel/tessel"}, ""},
        SearchCase{"an empty value names no folder", StoreSection(kTesselUninstallKey, "InstallLocation", ""),
                   {}, ""},
        SearchCase{"a value under another name is not read",
                   StoreSection(kTesselUninstallKey, "Path", "{root}/dnc"), {"dnc/tessel"}, ""},
        SearchCase{"a folder where the program should be",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}"), {"tessel/tessel"}, ""},
        SearchCase{"no row usable: the launcher's own folder",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc"), {}, "bin/tessel", true},
        SearchCase{"a usable row comes before the launcher's own folder",
                   StoreSection(kLiteKey, "Path", "{root}/lite"), {"lite/CoraS/Tessel/tessel"},
                   "lite/CoraS/Tessel/tessel", true},
        SearchCase{"none of the six rows usable, nothing beside the launcher",
                   StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc")
                       + StoreSection(kCamUninstallKey, "InstallLocation", "{root}/cam")
                       + StoreSection(kPlusKey, "Path", "{root}/a") + StoreSection(kStandardKey, "Path", "{root}/b")
                       + StoreSection(kLiteKey, "Path", "{root}/c") + StoreSection(kClassicKey, "Path", "{root}/d"),
                   {"dnc/CoraSplus/Tessel/tessel", "a/CoraS/Tessel/tessel"}, ""},
        SearchCase{"an empty store", "", {}, ""}));

// A file that cannot be run is no program: the search goes on as if it were not there.
TEST(SearchTable, AFileThatCannotBeRunIsPassedOver)
{
    const InstallFolder folder;
    // Both the first row's program and the one beside the launcher are unrunnable, and the CAM row
    // has no program yet, so the first search finds nothing.
    folder.MakeUnrunnable("dnc/tessel");
    folder.MakeUnrunnable("bin/tessel");
    const InstallStore store(folder.WriteStore(StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc")
                                               + StoreSection(kCamUninstallKey, "InstallLocation", "{root}/cam")));
    EXPECT_EQ(FindTesselProgram(store, folder.Path("bin")), std::nullopt);
    // Once the CAM program exists, it is found even though the unrunnable dnc/tessel comes from an
    // earlier row.
    folder.MakeProgram("cam/CoraSplus/Tessel/tessel");
    EXPECT_EQ(FindTesselProgram(store, folder.Path("bin")), folder.Path("cam/CoraSplus/Tessel/tessel"));
}

TEST(SearchTable, MissingStoreFileIsAnEmptyStore)
{
    const InstallFolder folder;
    // The store file is never written.
    const InstallStore store(folder.Path("no-such-store.ini"));
    // With an empty launcher folder, nothing is found; once bin/tessel exists, the launcher's
    // folder supplies it.
    EXPECT_EQ(FindTesselProgram(store, QString()), std::nullopt);
    folder.MakeProgram("bin/tessel");
    EXPECT_EQ(FindTesselProgram(store, folder.Path("bin")), folder.Path("bin/tessel"));
}

} // namespace

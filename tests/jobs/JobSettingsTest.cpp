/*
 * Tests TJobSettings, the copy of a TSettings that a job holds. Each test builds a source, with
 * some values saved to its settings file and others set only in memory, and constructs a copy from
 * it. The tests check which values the copy takes, that it keeps its own service configuration
 * after the source changes or is destroyed, that it expands the results path, and that copying
 * saves nothing to the file. Copies of copies, made through the TSettings base, model a retried
 * job.
 */
#include "jobs/JobSettings.h"

#include <gtest/gtest.h>

#include "platform/win/Folders.h"

namespace zelvanto {
namespace {

// A source whose values differ from what its settings file holds.
std::unique_ptr<TSettings> SourceWithUnsavedValues() {
    auto source = std::make_unique<TSettings>();
    source->SetUsername("file-user");
    source->SetModelDocPath("/docs/from-file");
    source->SetUseOAuth2(false);
    // Only the values set so far (the file user, the document path and the OAuth2 setting) reach
    // the settings file; everything set after this stays in memory.
    source->SaveConfig();
    source->SetUsername("dialog-user");
    source->SetPassword("dialog-password");
    source->SetModelDocPath("/docs/from-dialog");
    // the user, password and proxy setters reset the process and mode: they come first
    source->SetProxy("http://proxy:3128");
    source->SetZelvantoURL("http://service.example/");
    source->SetUrlPostFix("exec/");
    source->SetDefaultProcessName("Release 2");
    source->SetDefaultProperties("Publish");
    source->SetDefaultPropertiesFilePath("/tmp/earlier.properties");
    source->SetDefaultHistoryFilePath("/tmp/history.xls");
    source->SetZelvantoStereotypes("informatiemodel");
    source->SetTimeOutInSeconds(1);
    source->SetRetryInterval(7);
    // The "%appdata%" form with backslashes is what HoldsTheResultsPathExpanded expects the copy
    // to expand.
    source->SetResultsPath("%appdata%\\Results\\Here");
    source->SetIncludeDiagrams(true);
    return source;
}

TEST(JobSettings, TakesTheSourcesJobValuesAndTheFilesIdentity) {
    auto source = SourceWithUnsavedValues();
    TJobSettings copy(*source);

    // User name and model document path come from the saved file, not from the unsaved dialog
    // values, while the password and all later values come from the source in memory.
    EXPECT_EQ(copy.Username(), "file-user");
    EXPECT_EQ(copy.Password(), "dialog-password");
    EXPECT_EQ(copy.ModelDocPath(), "/docs/from-file");
    EXPECT_EQ(copy.ZelvantoURL(), "http://service.example/");
    EXPECT_EQ(copy.UrlPostFix(), "exec/");
    EXPECT_EQ(copy.DefaultProcessName(), "Release 2");
    EXPECT_EQ(copy.DefaultProperties(), "Publish");
    EXPECT_EQ(copy.DefaultPropertiesFilePath(), "/tmp/earlier.properties");
    EXPECT_EQ(copy.DefaultHistoryFilePath(), "/tmp/history.xls");
    EXPECT_EQ(copy.ZelvantoStereotypes(), "informatiemodel");
    EXPECT_EQ(copy.TimeOutInSeconds(), 1);
    EXPECT_EQ(copy.RetryInterval(), 7);
    EXPECT_EQ(copy.Proxy(), "http://proxy:3128");
    EXPECT_TRUE(copy.IncludeDiagrams());
    // The copy refers back to the very source object it was made from.
    EXPECT_EQ(&copy.SourceSettings(), source.get());
}

// The three texts of a run type, compared as a whole so that two lists can be checked with one
// EXPECT_EQ.
struct TRuntypeTexts {
    std::string Name, Description, Project;
    bool operator==(const TRuntypeTexts&) const = default;
};

// A source whose service configuration is set as a configuration request sets it.
class TConfiguredSettings : public TSettings {
  public:
    // Replaces both lists: the processes by move, and the run types as entries that each own a new
    // TRuntypeInfo built from the three texts.
    void SetConfiguration(TStringList Processes, const std::vector<TRuntypeTexts>& Runtypes) {
        FAvailableProcesses = std::move(Processes);
        FAvailableProperties.clear();
        for (const TRuntypeTexts& r : Runtypes)
            FAvailableProperties.push_back(
                {r.Name, std::make_unique<TRuntypeInfo>(r.Name, r.Description, r.Project)});
    }
};

TEST(JobSettings, KeepsItsOwnCopyOfTheServicesProcessesAndRunTypes) {
    const std::vector<TRuntypeTexts> runtypes = {{"check", "Only check", "P1"},
                                                 {"publish", "Check and publish", "P2"}};
    auto source = std::make_unique<TConfiguredSettings>();
    source->SetConfiguration({"Release 1", "Release 2"}, runtypes);
    TJobSettings copy(*source);
    // The source loads another configuration, then goes: the job's copy stays as it was.
    source->SetConfiguration({"Release 3"}, {{"other", "Another", "P3"}});
    // The source is reconfigured and then destroyed, so the checks below can only pass on what the
    // copy took at construction.
    source.reset();
    EXPECT_EQ(copy.AvailableProcesses(), (TStringList{"Release 1", "Release 2"}));
    std::vector<TRuntypeTexts> held;
    for (const TRuntypeEntry& entry : copy.AvailableProperties()) {
        // ASSERT stops this test at a null info, which the lines below would otherwise
        // dereference.
        ASSERT_NE(entry.Info, nullptr) << entry.Name;
        EXPECT_EQ(entry.Name, entry.Info->Name());
        held.push_back({entry.Info->Name(), entry.Info->Description(), entry.Info->Project()});
    }
    EXPECT_EQ(held, runtypes);
}

TEST(JobSettings, HoldsTheResultsPathExpanded) {
    auto source = SourceWithUnsavedValues();
    TJobSettings copy(*source);
    // "%appdata%" is replaced by the application data folder and each backslash becomes '/',
    // giving that folder followed by "/Results/Here".
    const std::string expanded =
        platform::win::GetSpecialFolderPath(platform::win::CSIDL_APPDATA) + "/Results/Here";
    EXPECT_EQ(copy.ResultsPath(), expanded);
    // a copy of the copy keeps it
    EXPECT_EQ(TJobSettings(static_cast<const TSettings&>(copy)).ResultsPath(), expanded);
}

TEST(JobSettings, CopyingWritesNothingToTheFile) {
    auto source = SourceWithUnsavedValues();
    { TJobSettings copy(*source); }
    // A fresh TSettings reads the file; had the copy saved its source, the dialog user and path
    // would show up here.
    TSettings reread;
    EXPECT_EQ(reread.Username(), "file-user");
    EXPECT_EQ(reread.ModelDocPath(), "/docs/from-file");
}

TEST(JobSettings, ACopyOfACopyTakesTheEarlierJobsValues) {
    auto source = SourceWithUnsavedValues();
    TJobSettings first(*source);
    // Values set on the first job's settings are what a copy made from them takes, while the
    // document path stays the one the file held.
    first.SetDefaultPropertiesFilePath("/tmp/generated.properties");
    first.SetTimeOutInSeconds(1);
    TJobSettings retry(static_cast<const TSettings&>(first));
    EXPECT_EQ(retry.DefaultPropertiesFilePath(), "/tmp/generated.properties");
    EXPECT_EQ(retry.TimeOutInSeconds(), 1);
    EXPECT_EQ(retry.ModelDocPath(), "/docs/from-file");
}

}  // namespace
}  // namespace zelvanto

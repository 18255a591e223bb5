// The model-host program as the demo runs it: registered add-ins, a script offscreen, and
// its exit status, output and files, against a reference service in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "HostTesting.h"
#include "ReferenceService.h"
#include "app/AddinList.h"
#include "model/SampleModel.h"
#include "platform/com/Registry.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using refservice::JobScenario;
using testing::ProgramRun;
using zelvanto::testing::IsolatedEnvironment;

const std::string Program = MODEL_HOST_PROGRAM;

// Each test first starts the reference service and points the add-in's settings at it. It then
// writes the sample model and registers the add-in by running the program with --install-addin. If
// that install fails, the test stops, because every script here relies on the add-in being listed.
class HostScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_.Start();
        testing::WriteAddinSettings(service_.BaseUrl(), Results());
        WriteSampleModel(Model());
        const ProgramRun install =
            testing::RunProgram(Program, {"--install-addin", ZELVANTO_ADDIN_MODULE});
        ASSERT_EQ(install.status, 0) << install.err;
        // The install reports the add-in's name and its class name, the same pair the load
        // warnings in later tests repeat.
        EXPECT_NE(
            install.out.find("registered the add-in EAZelvantoAddin (EAZelvantoAddin.Addin64)"),
            std::string::npos)
            << install.out;
    }
    void TearDown() override { service_.Stop(); }

    static fs::path Model() { return IsolatedEnvironment::Root() / "sample.qea"; }
    static fs::path Results() { return IsolatedEnvironment::Root() / "results"; }
    static fs::path Script() { return IsolatedEnvironment::Root() / "test.script"; }

    // Overwrites one fixed script file on each call, so the error messages name this path and the
    // script's own line numbers.
    ProgramRun RunScript(const std::string& text) {
        std::ofstream(Script()) << text;
        return testing::RunProgram(Program, {"--script", Script().string()});
    }
    std::string Publishing(const fs::path& model = Model()) const {
        return "# publish the sample model's marked package\n"
               "open \"" +
               model.string() +
               "\"\n"
               "select Model/Voorbeeldmodel\n"
               "click \"Extensions/Zelvanto SaaS (Tessivar)/Publish to Zelvanto\"\n"
               "answer OK PropertiesComboBox=Validate\n";
    }

    refservice::ReferenceService service_;
};

// The downloaded archive must equal the scenario's result archive byte for byte. The screenshot of
// the panel's window must be a PNG file.
TEST_F(HostScriptTest, APublishedPackageFinishesWithItsArchiveDownloaded) {
    const fs::path picture = IsolatedEnvironment::Root() / "pictures" / "panel.png";
    const ProgramRun run =
        RunScript(Publishing() + "wait-status Finished 60\n" + "screenshot \"" + picture.string() +
                  "\" window \"Zelvanto SaaS (Tessivar)\"\nquit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("model-host: job status: Finished (Job compiled)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("answering the dialog \"Publish to Zelvanto\""), std::string::npos);
    EXPECT_EQ(zelvanto::testing::ReadWholeFile(Results() / "job-1.zip"),
              JobScenario::Compiled().ResultArchive);
    EXPECT_TRUE(testing::IsPng(picture));
    // Counts the requests in the service's log whose path ends in /upload. The publish must have
    // sent its package exactly once.
    std::size_t uploads = 0;
    for (const auto& request : service_.Log().Requests())
        uploads += request.Path.ends_with("/upload") ? 1 : 0;
    EXPECT_EQ(uploads, 1u);
}

TEST_F(HostScriptTest, AFailingJobStopsTheScriptAtItsLineWithStatusOne) {
    service_.ChangeScenario([](refservice::Scenario& s) { s.Jobs = JobScenario::Failed(); });
    const ProgramRun run = RunScript(Publishing() + "wait-status Finished 60\nquit\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(Script().string() +
                           ":6: the job ended with the status \"Error (see log file for more "
                           "information)\", not \"Finished\""),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Results() / "job-1.zip"));
}

// Lists two add-ins that fail in different ways. One names a class that is not registered at all.
// The other names a registered class whose library path points at a file that is never created.
// Each must be reported by name, and the run must still publish through the real add-in and end
// with status 0.
TEST_F(HostScriptTest, AListedAddinThatCannotBeLoadedIsNamedAndTheHostGoesOn) {
    ListAddin({"Missing", "Nothing.Addin64"});
    // A class whose library is gone.
    zelvanto::platform::com::Registry::Edit(
        zelvanto::platform::com::RegistryHive::CurrentUser, [](auto& registry) {
            // Maps the class name to a class id, then maps that id to an in-process library path
            // under the test root where no file exists.
            registry.SetValue("Software\\Classes\\Gone.Addin\\Clsid", "",
                              std::string("{5E0C1C2A-9B7D-4C55-8D1E-3F2A6B7C8DFF}"));
            registry.SetValue(
                "Software\\Classes\\CLSID\\{5E0C1C2A-9B7D-4C55-8D1E-3F2A6B7C8DFF}\\InprocServer32",
                "", (IsolatedEnvironment::Root() / "gone.so").string());
        });
    ListAddin({"Gone", "Gone.Addin"});
    const ProgramRun run = RunScript(Publishing() + "wait-status Finished 60\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.err.find("warning: the add-in Missing (Nothing.Addin64) could not be loaded: The "
                     "class \"Nothing.Addin64\" is not registered; the host goes on without it"),
        std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("the add-in Gone (Gone.Addin) could not be loaded: Cannot load the class "
                     "module \"" +
                     (IsolatedEnvironment::Root() / "gone.so").string() + "\""),
        std::string::npos)
        << run.err;
}

// A plain file is put where the add-in must create its settings and log folder, so its start-up
// fails. The host must print the add-in's own line and its own warning, both with the same reason,
// and still run the script to its end.
TEST_F(HostScriptTest, AnAddinWhoseStartUpFailsIsNamedWithTheReasonItGave) {
    // A file where the folder of the add-in's settings and log should be.
    const fs::path vendor = IsolatedEnvironment::ConfigHome() / "TessivarSolutions";
    // SetUp has already created this folder with the settings in it, so it is removed before the
    // file takes its place.
    fs::remove_all(vendor);
    std::ofstream(vendor) << "not a folder";
    const ProgramRun run = RunScript("quit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The reason ends in the system's error text for a path whose parent is a file, not a folder.
    const std::string reason = "The add-in could not start: Unable to create the folder \"" +
                               (vendor / "EAZelvantoAddin").string() + "\": Not a directory";
    // The add-in's own line, and the host's.
    EXPECT_NE(run.err.find("EAZelvantoAddin: " + reason + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("warning: the add-in EAZelvantoAddin (EAZelvantoAddin.Addin64) could "
                           "not be loaded: " +
                           reason + "; the host goes on without it"),
              std::string::npos)
        << run.err;
}

TEST_F(HostScriptTest, AFileThatIsNoProjectFileFailsItsOpenLine) {
    const fs::path text = IsolatedEnvironment::Root() / "notes.qea";
    zelvanto::testing::WriteWholeFile(text, "These are notes, not a model.\n");
    const ProgramRun run =
        RunScript("open \"" + Model().string() + "\"\nopen \"" + text.string() + "\"\nquit\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(Script().string() + ":2: The file \"" + text.string() +
                           "\" is not an EA project file"),
              std::string::npos)
        << run.err;
}

TEST_F(HostScriptTest, AScriptWithAMistakeStopsBeforeAnythingRuns) {
    const ProgramRun run = RunScript("open \"" + Model().string() + "\"\npublish everything\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(Script().string() + ":2: unknown command \"publish\""),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("line 1"), std::string::npos) << run.out;
}

// A library path that does not exist gives status 1 and says why. --install-addin with no path
// gives the usage text and status 2.
TEST_F(HostScriptTest, InstallingALibraryThatIsNotThereTellsWhy) {
    const ProgramRun run = testing::RunProgram(
        Program, {"--install-addin", (IsolatedEnvironment::Root() / "no.so").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
    const ProgramRun wrong = testing::RunProgram(Program, {"--install-addin"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("usage: model-host"), std::string::npos) << wrong.err;
}

// A registry planted by another user: it lists an add-in whose class names a library of theirs.
// When root runs the test the hive and its folder are given to that user.
class PlantedRegistryTest : public ::testing::Test {
  protected:
    // The user id the planted files are given to when the test runs as root.
    static constexpr uid_t OtherUser = 54321;

    // Writes a hive that lists an add-in called Planted, whose class points at a library beside
    // the hive. Only as root does it then give the folder, the hive and its lock file to
    // OtherUser. Without root it returns after writing, and the files stay the current user's.
    static void Plant(const fs::path& hive) {
        namespace com = zelvanto::platform::com;
        com::Registry::EditFile(hive, [&](com::Registry& registry) {
            const std::string clsid = "{6B1F0C3E-2D4A-4E8B-9C7D-5A3E2F1B0C9D}";
            registry.SetValue(std::string(AddinListKey) + "\\Planted", "",
                              std::string("Planted.Addin"));
            registry.SetValue("Software\\Classes\\Planted.Addin\\Clsid", "", clsid);
            registry.SetValue("Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", "",
                              (hive.parent_path() / "planted.so").string());
        });
        if (geteuid() != 0) return;
        for (const fs::path& path : {hive.parent_path(), hive, fs::path(hive.string() + ".lock")})
            ASSERT_EQ(::chown(path.c_str(), OtherUser, OtherUser), 0) << path;
    }

    // The script only quits, so the run does nothing but start up, which includes reading the
    // registry and loading its add-ins.
    static ProgramRun RunQuitting() {
        const fs::path script = IsolatedEnvironment::Root() / "quit.script";
        std::ofstream(script) << "quit\n";
        return testing::RunProgram(Program, {"--script", script.string()});
    }

    // Unsets ZELVANTO_REGISTRY_ROOT for each test and restores it afterwards, so that variable
    // does not decide where the registry is read.
    zelvanto::testing::ScopedEnvironmentVariable FRoot{"ZELVANTO_REGISTRY_ROOT", std::nullopt};
};

// Plants a hive under /tmp/.config and then unsets HOME and XDG_CONFIG_HOME. The host must neither
// use that hive nor mention the planted add-in. The test skips if the shared folder already exists
// or the user's own registry file exists, so no existing file is touched.
TEST_F(PlantedRegistryTest, WithoutHomeTheSharedConfigFolderIsNotRead) {
    const fs::path shared = "/tmp/.config";
    if (fs::exists(shared)) GTEST_SKIP() << shared << " exists already and is left alone";
    // Removes the shared folder when the test ends; it is created here only because it did not
    // exist before.
    const zelvanto::testing::ScopedRemoval removal(shared);
    Plant(shared / "zelvanto" / "HKEY_CURRENT_USER.reg");
    const zelvanto::testing::ScopedEnvironmentVariable home("HOME", std::nullopt);
    const zelvanto::testing::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    // the host now reads the registry in the home folder of the user's account
    const fs::path own = zelvanto::platform::com::Registry::HiveFile(
        zelvanto::platform::com::RegistryHive::CurrentUser);
    // The location used without HOME must not lie inside the shared folder.
    ASSERT_FALSE(own.string().starts_with(shared.string())) << own;
    if (fs::exists(own)) GTEST_SKIP() << "the user's own registry " << own << " is not the test's";
    const ProgramRun run = RunQuitting();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Planted"), std::string::npos) << run.err;
}

// As root, the hive in the test's config home is given to another user. The host must refuse the
// whole folder with that reason, load no add-in and never mention Planted.
TEST_F(PlantedRegistryTest, AHiveOfAnotherUserIsRefusedWithItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const fs::path hive = IsolatedEnvironment::ConfigHome() / "zelvanto" / "HKEY_CURRENT_USER.reg";
    Plant(hive);
    const ProgramRun run = RunQuitting();
    EXPECT_NE(run.err.find("error: The registry folder \"" + hive.parent_path().string() +
                           "\" is not used: it belongs to another user."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; no add-in is loaded"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Planted"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace modelhost

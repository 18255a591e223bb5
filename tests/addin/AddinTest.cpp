// The add-in object driven through IDispatch, as the host calls it, on a generated model
// and on a copy of a real EA model, with a stand-in for the main panel's control.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "addin/Addin.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "jobs/JobPathRegistry.h"
#include "model/Repository.h"
#include "model/SampleModel.h"
#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"
#include "platform/stacktrace/ExceptionTracking.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/win/Folders.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ModelSql.h"
#include "support/ScopedEnvironment.h"
#include "support/ZelvantoControlDouble.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ea = platform::ea;
namespace ui = platform::ui;
using com::ComPtr;
using com::Variant;
using ::testing::ElementsAre;
using testing::IsolatedEnvironment;

using testing::ExecSql;

// Opens the SQLite file, prepares the query, and returns the first column of the first row as
// text, or an empty string when the query yields no row. The statement and connection are
// finalized and closed on every call.
std::string QueryText(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::string text;
    // Only the first row is read; any further rows are ignored.
    if (sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// Each test gets a scripted user interface installed in place of the current one, fresh settings,
// a newly written sample model file and an initialized add-in object. The repository is opened
// only when a test calls OpenModel or Connect, so a test can change the model file or pick another
// one before it is read.
class AddinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixture keeps a raw pointer so tests can inspect the messages shown. Ownership
        // passes to SetUserInterface, which hands back the interface it replaces so TearDown can
        // reinstall it.
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        previousUI = ui::SetUserInterface(std::move(scripted));
        ZelvantoSettings = std::make_unique<TSettings>();
        ModelFile = IsolatedEnvironment::Root() / "sample.qea";
        // The returned facts hold the published package's GUID and name and an element GUID, which
        // the tests compare against what the add-in reports.
        Facts = modelhost::WriteSampleModel(ModelFile);
        // A second package, unmarked, that the publishability cases mark as they need.
        OtherPackageGuid = QueryText(
            ModelFile, "SELECT ea_guid FROM t_package WHERE Parent_ID <> 0 AND ea_guid <> '" +
                           Facts.publishedPackageGuid + "' ORDER BY Package_ID LIMIT 1");
        // Initialize runs here, so even tests that never connect work with an initialized object.
        Addin = com::MakeCom<TAddin>();
        Addin->Initialize();
    }
    // Releases in turn the add-in, the repository, and the settings, and last reinstalls the
    // original user interface, so no later test sees the scripted one.
    void TearDown() override {
        Addin.Reset();
        Repository.Reset();
        ZelvantoSettings.reset();
        ui::SetUserInterface(std::move(previousUI));
    }

    // Every control the repository asks the factory for records its ProgID and is answered with
    // the one Control object of this fixture. Tests count CreatedProgIds to learn how often a
    // panel was created.
    void OpenModel() {
        Repository = modelhost::Repository::Open(ModelFile);
        Repository->SetControlFactory([this](const std::string& progId) -> ComPtr<com::IDispatch> {
            CreatedProgIds.push_back(progId);
            // The cast picks the IDispatch reached through the control's IZelvantoFrm base.
            return ComPtr<com::IDispatch>(static_cast<IZelvantoFrm*>(Control.Get()));
        });
    }
    // Hands out the IDispatch of the add-in's IAddin base; every Call goes through it, as the
    // host's calls do.
    com::IDispatch* Dispatch() { return static_cast<IAddin*>(Addin.Get()); }
    Variant RepositoryArg() { return Variant::FromDispatch(Repository.Get()); }
    // Arguments are given in their natural order; CallMethod invokes the method by name and
    // returns its result.
    Variant Call(const char* method, std::vector<Variant> args) {
        return com::CallMethod(Dispatch(), method, std::move(args));
    }
    // Opening the model and sending EA_Connect is the first step of nearly every test; FileOpen is
    // a separate, later step.
    void Connect() {
        OpenModel();
        Call("EA_Connect", {RepositoryArg()});
    }
    void FileOpen() { Call("EA_FileOpen", {RepositoryArg()}); }
    // The second argument, the menu location, is always passed as an empty string.
    void MenuClick(std::string_view menu, std::string_view item) {
        Call("EA_MenuClick", {RepositoryArg(), Variant::FromString(""), Variant::FromString(menu),
                              Variant::FromString(item)});
    }
    std::vector<std::string> MenuItems(std::string_view menu) {
        return Call("EA_GetMenuItems",
                    {RepositoryArg(), Variant::FromString(""), Variant::FromString(menu)})
            .ToStrings();
    }
    // Both flags start as true so that the test can see EA_GetMenuState write them. The checked
    // flag must come back false, and the enabled flag is the result.
    bool PublishEnabled() {
        com::VARIANT_BOOL enabled = com::VARIANT_TRUE, checked = com::VARIANT_TRUE;
        Call("EA_GetMenuState", {RepositoryArg(), Variant::FromString(""),
                                 Variant::FromString(menuMain), Variant::FromString(menuPublish),
                                 Variant::RefBool(&enabled), Variant::RefBool(&checked)});
        EXPECT_EQ(checked, com::VARIANT_FALSE);
        return enabled == com::VARIANT_TRUE;
    }
    // The repository's selection is changed first and the add-in is then told of it, as the host
    // would. The ASSERT inside this void helper only leaves the helper; the calling test goes on.
    void SelectPackage(const std::string& guid) {
        ASSERT_TRUE(Repository->SelectPackage(guid));
        Call("EA_OnContextItemChanged",
             {RepositoryArg(), Variant::FromString(guid), Variant::FromI4(ea::otPackage)});
    }
    // The element is looked up by GUID and made the repository's context item with otElement
    // before the change notice is sent.
    void SelectElement(const std::string& guid) {
        ComPtr<ea::IDualElement> element;
        Repository->GetElementByGuid(com::Bstr(guid).Get(), element.Put());
        Repository->SetContextItem(ComPtr<com::IDispatch>(element.Get()), ea::otElement);
        Call("EA_OnContextItemChanged",
             {RepositoryArg(), Variant::FromString(guid), Variant::FromI4(ea::otElement)});
    }
    ComPtr<ea::IDualPackage> PackageByGuid(const std::string& guid) {
        ComPtr<ea::IDualPackage> package;
        Repository->GetPackageByGuid(com::Bstr(guid).Get(), package.Put());
        return package;
    }
    // Gives the other package exactly these stereotypes and package-element tags.
    void MarkOtherPackage(const std::string& stereotypes,
                          const std::vector<std::pair<std::string, std::string>>& tags) {
        const std::string guid = OtherPackageGuid;
        ExecSql(
            ModelFile,
            "DELETE FROM t_xref WHERE Client = '" + guid +
                "' AND Name = 'Stereotypes';"
                "DELETE FROM t_objectproperties WHERE Object_ID = (SELECT Object_ID FROM t_object "
                "WHERE ea_guid = '" +
                guid + "');");
        // An empty list writes no Stereotypes row at all. Otherwise each comma-separated name
        // becomes one block: "Other,InformatieModel" gives
        // "@STEREO;Name=Other;FQName=Test::Other;@ENDSTEREO;" followed by the same block for
        // InformatieModel.
        if (!stereotypes.empty()) {
            std::string description;
            for (const auto& name : SplitString(",", stereotypes, 0))
                description += "@STEREO;Name=" + name + ";FQName=Test::" + name + ";@ENDSTEREO;";
            ExecSql(ModelFile,
                    "INSERT INTO t_xref (XrefID, Name, Type, Client, Description) VALUES ('{X-" +
                        guid + "}', 'Stereotypes', 'package property', '" + guid + "', '" +
                        description + "')");
        }
        // Each tag becomes one row, copied onto the package's t_object row through INSERT …
        // SELECT, so a GUID with no object row inserts nothing.
        for (const auto& [name, value] : tags)
            ExecSql(ModelFile,
                    "INSERT INTO t_objectproperties (Object_ID, Property, Value, ea_guid) SELECT "
                    "Object_ID, '" +
                        name + "', '" + value + "', '{T-" + name +
                        "}' FROM t_object WHERE ea_guid = '" + guid + "'");
    }

    // Not owned here; the user interface registry owns it after SetUp.
    ui::TScriptedUserInterface* UI = nullptr;
    std::unique_ptr<ui::TUserInterface> previousUI;
    std::filesystem::path ModelFile;
    modelhost::SampleModelFacts Facts;
    // The first non-root package other than the published one, ordered by Package_ID. The sample
    // model leaves it without marks until MarkOtherPackage adds some.
    std::string OtherPackageGuid;
    ComPtr<TAddin> Addin;
    ComPtr<modelhost::Repository> Repository;
    // One object per test. Because the factory always returns it, every command and context update
    // any created panel receives lands here.
    ComPtr<testing::TZelvantoControlDouble> Control =
        com::MakeCom<testing::TZelvantoControlDouble>();
    std::vector<std::string> CreatedProgIds;
};

// The main menu expected before any model file is opened, in order and spelt exactly as the add-in
// answers. "-" entries are separators, and "-&Utilities" is the entry whose items
// MenuItems(menuUtilities) returns.
const std::vector<std::string> MainMenuWithoutPublish = {"&Settings",
                                                         "&Joblist",
                                                         "-",
                                                         "&Change password",
                                                         "&Add user (Administrator)",
                                                         "&Delete user (Administrator)",
                                                         "&Reset password (Administator)",
                                                         "-",
                                                         "-&Utilities",
                                                         "-",
                                                         "&Open log file",
                                                         "-",
                                                         "&About"};

// EA_Connect answers an empty string and sets the global EAVersion from the connected repository.
TEST_F(AddinTest, ConnectSetsTheEAVersionAndAnswersAnEmptyText) {
    OpenModel();
    EXPECT_EQ(Call("EA_Connect", {RepositoryArg()}).ToString(), "");
    EXPECT_EQ(EAVersion, "16.1.0.1628 (Ultimate, 64-bits)");
}

// Checks that the object reports exactly one type description: IAddin with nine functions, flagged
// dual and OLE-automation, with the expected documentation string. It then checks that a call made
// through that description reaches the object.
TEST_F(AddinTest, TypeInformationIsIAddinFromTheOwnLibraryAndCallsThroughIt) {
    std::uint32_t count = 0;
    ASSERT_EQ(Dispatch()->GetTypeInfoCount(&count), com::S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<com::ITypeInfo> info;
    ASSERT_EQ(Dispatch()->GetTypeInfo(0, 0x0409, info.PutVoid()), com::S_OK);
    ASSERT_TRUE(info);
    com::TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), com::S_OK);
    EXPECT_EQ(attr->guid, IID_IAddin);
    EXPECT_EQ(attr->cFuncs, 9);
    EXPECT_EQ(attr->wTypeFlags, com::TYPEFLAG_FDUAL | com::TYPEFLAG_FOLEAUTOMATION);
    // The attribute block from GetTypeAttr is given back before the test goes on.
    info->ReleaseTypeAttr(attr);
    com::BSTR doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(com::MEMBERID_NIL, nullptr, &doc, nullptr, nullptr),
              com::S_OK);
    // Attach takes ownership of the returned BSTR, so it is freed along with the temporary.
    EXPECT_EQ(com::Bstr::Attach(doc).ToUtf8(), "Dispatch interface for Addin Object");

    // The type information's DISPIDs are the object's own, and its Invoke reaches the object.
    std::u16string name = u"EA_GetMenuItems";
    com::OLECHAR* names[] = {name.data()};
    com::MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), com::S_OK);
    // The DISPID the type information gives for EA_GetMenuItems must be 3.
    EXPECT_EQ(id, 3);
    Connect();
    std::vector<Variant> args = {RepositoryArg(), Variant::FromString(""), Variant::FromString("")};
    std::vector<com::VARIANT> reversed;
    // IDispatch expects positional arguments last-first, so (repository, "", "") is passed as ("",
    // "", repository).
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
    // Three positional arguments and no named ones.
    com::DISPPARAMS params{reversed.data(), nullptr, 3, 0};
    Variant answer;
    ASSERT_EQ(
        info->Invoke(Dispatch(), id, com::DISPATCH_METHOD, &params, answer.Put(), nullptr, nullptr),
        com::S_OK);
    // An empty menu name asks for the top-level item.
    EXPECT_EQ(answer.ToString(), "-&Zelvanto SaaS (Tessivar)");
}

// Before FileOpen the main menu lacks Publish. From the first FileOpen on, Publish is the first
// item, and it stays there after EA_FileClose. A menu name the add-in does not know is answered
// with the main menu too.
TEST_F(AddinTest, MenuTreeOffersPublishFromTheFirstModelOnForGood) {
    Connect();
    const Variant top = Call("EA_GetMenuItems",
                             {RepositoryArg(), Variant::FromString(""), Variant::FromString("")});
    EXPECT_EQ(top.Type(), com::VT_BSTR);
    EXPECT_EQ(top.ToString(), "-&Zelvanto SaaS (Tessivar)");
    EXPECT_THAT(MenuItems(menuUtilities), ElementsAre("&Required MIM Tagged Values "));
    EXPECT_EQ(MenuItems(menuMain), MainMenuWithoutPublish);

    FileOpen();
    auto withPublish = MainMenuWithoutPublish;
    withPublish.insert(withPublish.begin(), "&Publish to Zelvanto");
    EXPECT_EQ(MenuItems(menuMain), withPublish);
    Call("EA_FileClose", {RepositoryArg()});
    EXPECT_EQ(MenuItems(menuMain), withPublish);
    EXPECT_EQ(MenuItems("anything else"), withPublish);
}

// With no model file opened, each main-menu entry including separators, plus Publish and the
// metadata utility, shows one "Please open a project first" message: 13 + 2 = 15 messages. No
// control is created and no command reaches one.
TEST_F(AddinTest, EveryCommandBeforeAModelOnlyAsksToOpenOne) {
    Connect();
    for (const auto& item : MainMenuWithoutPublish) MenuClick(menuMain, item);
    MenuClick(menuMain, menuPublish);
    MenuClick(menuUtilities, menuMetadata);
    for (const auto& text : UI->MessageTexts()) EXPECT_EQ(text, "Please open a project first");
    EXPECT_EQ(UI->MessageTexts().size(), MainMenuWithoutPublish.size() + 2);
    EXPECT_TRUE(CreatedProgIds.empty());
    EXPECT_TRUE(Control->Commands.empty());
}

TEST_F(AddinTest, PublishItemIsEnabledOnlyForAPublishablePackage) {
    Connect();
    FileOpen();
    // A context of none with otNone leaves nothing selected, which must disable Publish.
    Repository->SetContextItem({}, ea::otNone);
    EXPECT_FALSE(PublishEnabled());
    Repository->SelectPackage(Facts.publishedPackageGuid);
    EXPECT_TRUE(PublishEnabled());
    Repository->SelectPackage(OtherPackageGuid);
    EXPECT_FALSE(PublishEnabled());
    // Every other item is enabled.
    com::VARIANT_BOOL enabled = com::VARIANT_FALSE, checked = com::VARIANT_TRUE;
    Call("EA_GetMenuState", {RepositoryArg(), Variant::FromString(""),
                             Variant::FromString(menuMain), Variant::FromString(menuSettings),
                             Variant::RefBool(&enabled), Variant::RefBool(&checked)});
    EXPECT_EQ(enabled, com::VARIANT_TRUE);
    EXPECT_EQ(checked, com::VARIANT_FALSE);
}

// One row of the publishability table. The package's stereotypes and tags are written by
// MarkOtherPackage, and the configured list goes into the settings.
struct PublishabilityCase {
    const char* name;
    std::string configured;   // the settings' stereotype list
    std::string stereotypes;  // the package's
    std::vector<std::pair<std::string, std::string>> tags;
    bool publishable;
};

class PublishabilityTest : public AddinTest,
                           public ::testing::WithParamInterface<PublishabilityCase> {};

// The marks are written to the file before Connect opens it. The configured stereotypes are set
// after FileOpen and before CanBePublished asks about the package.
TEST_P(PublishabilityTest, StereotypeOrTaggedValueMakesAPackagePublishable) {
    const auto& c = GetParam();
    MarkOtherPackage(c.stereotypes, c.tags);
    Connect();
    FileOpen();
    ZelvantoSettings->SetZelvantoStereotypes(c.configured);
    EXPECT_EQ(Addin->CanBePublished(PackageByGuid(OtherPackageGuid).Get()), c.publishable);
}

// Stereotypes match ignoring case: "InformatieModel" matches the configured "informatiemodel". A
// blank after a configured comma is kept, so " informatiemodel" matches nothing. The tag cases
// show that a name zelvanto with value model, or a name "zelvanto project" with any value,
// publishes ignoring case and surrounding blanks. The value "models" and the name
// "zelvantoproject" do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishabilityTest,
    ::testing::Values(
        PublishabilityCase{"NothingMarks", "informatiemodel", "", {}, false},
        PublishabilityCase{"StereotypeAmongOthersInCapitals",
                           "toepassing,informatiemodel",
                           "Other,InformatieModel",
                           {},
                           true},
        PublishabilityCase{"BlankAfterTheConfiguredComma",
                           "toepassing, informatiemodel",
                           "informatiemodel",
                           {},
                           false},
        PublishabilityCase{"OtherStereotypeOnly", "informatiemodel", "Other", {}, false},
        PublishabilityCase{
            "ZelvantoModelTagWithCapitalsAndBlanks", "x", "", {{" ZELVANTO ", " MODEL "}}, true},
        PublishabilityCase{"ZelvantoTagWithAnotherValue", "x", "", {{"zelvanto", "models"}}, false},
        PublishabilityCase{
            "ZelvantoProjectTagWithoutValue", "x", "", {{"zelvanto project", ""}}, true},
        PublishabilityCase{"UnrelatedTag", "x", "", {{"zelvantoproject", "model"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup finds " Zelvanto Project " from "ZELVANTO PROJECT ", ignoring case and blanks, yet
// returns the value with its blanks as stored. An unknown name gives an empty string.
TEST_F(AddinTest, TaggedValueIsAnsweredAsStored) {
    MarkOtherPackage("", {{" Zelvanto Project ", " My Project "}});
    Connect();
    FileOpen();
    const auto package = PackageByGuid(OtherPackageGuid);
    EXPECT_EQ(Addin->GetTaggedValue(package.Get(), "ZELVANTO PROJECT "), " My Project ");
    EXPECT_EQ(Addin->GetTaggedValue(package.Get(), "missing"), "");
}

// Selecting the unmarked package creates nothing. The first publishable package creates one panel
// with the given ProgID in one window, and passes it the package name, an enabled Publish and a
// click handler. Later selections update that same control: an element clears the name and
// disables Publish, and an unpublishable package shows its name with Publish disabled.
TEST_F(AddinTest, SelectingAPublishablePackageCreatesThePanelAndOtherSelectionsEmptyIt) {
    Connect();
    FileOpen();
    SelectPackage(OtherPackageGuid);  // not publishable: no panel yet
    EXPECT_TRUE(CreatedProgIds.empty());
    SelectPackage(Facts.publishedPackageGuid);
    EXPECT_THAT(CreatedProgIds, ElementsAre("EAZelvantoAddin.ZelvantoFrm64"));
    ASSERT_EQ(Repository->Windows().size(), 1u);
    EXPECT_EQ(Repository->Windows()[0].name, "Zelvanto SaaS (Tessivar)");
    EXPECT_EQ(Control->PackageName, Facts.publishedPackageName);
    EXPECT_TRUE(Control->PublishEnabled);
    EXPECT_TRUE(Control->OnPublishClick);

    SelectElement(Facts.elementGuid);
    EXPECT_EQ(Control->PackageName, "");
    EXPECT_FALSE(Control->PublishEnabled);
    SelectPackage(OtherPackageGuid);
    // The expected name is read straight from the model file.
    EXPECT_EQ(Control->PackageName,
              QueryText(ModelFile,
                        "SELECT Name FROM t_package WHERE ea_guid = '" + OtherPackageGuid + "'"));
    EXPECT_FALSE(Control->PublishEnabled);
    EXPECT_EQ(CreatedProgIds.size(), 1u);  // created once
}

// A control that is no main panel: IDispatch only.
class TForeignControl : public com::ComObject<com::IDispatch> {
  public:
    // Reports no type information; every other IDispatch call fails with E_NOTIMPL.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, com::S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, com::LCID, void**) override { return com::E_NOTIMPL; }
    HRESULT GetIDsOfNames(const com::IID&, const com::OLECHAR**, std::uint32_t, com::LCID,
                          com::DISPID*) override {
        return com::E_NOTIMPL;
    }
    HRESULT Invoke(com::DISPID, const com::IID&, com::LCID, std::uint16_t, com::DISPPARAMS*,
                   com::VARIANT*, com::EXCEPINFO*, std::uint32_t*) override {
        return com::E_NOTIMPL;
    }
};

// When the factory's control lacks the panel interface, the first publishable selection calls the
// factory once and throws. After that, selections go through without throwing, menu commands
// throw, and the factory is never called again, so the repository keeps its single window.
TEST_F(AddinTest, AControlThatIsNoPanelFailsItsQueryAndNoWindowIsAddedAgain) {
    Connect();
    FileOpen();
    int created = 0;
    Repository->SetControlFactory([&](const std::string&) -> ComPtr<com::IDispatch> {
        ++created;
        return ComPtr<com::IDispatch>(com::MakeCom<TForeignControl>());
    });
    // The query for the panel's interface raises: the context change fails.
    EXPECT_THROW(SelectPackage(Facts.publishedPackageGuid), std::exception);
    EXPECT_EQ(created, 1);
    // Later context changes and menu commands add no further window.
    SelectPackage(Facts.publishedPackageGuid);
    SelectPackage(OtherPackageGuid);
    EXPECT_THROW(MenuClick(menuMain, menuSettings), std::exception);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(Repository->Windows().size(), 1u);
}

// With a model file opened and nothing selected, the first menu command creates the panel once,
// and each command is forwarded as the named call, in click order. menuSettings under the
// utilities menu maps to nothing and adds no command.
TEST_F(AddinTest, MenuCommandsReachThePanelsControl) {
    Connect();
    FileOpen();
    MenuClick(menuMain, menuSettings);
    MenuClick(menuMain, menuJobList);
    MenuClick(menuUtilities, menuMetadata);
    MenuClick(menuMain, menuAbout);
    MenuClick(menuMain, menuAddUser);
    MenuClick(menuMain, menuDeleteUser);
    MenuClick(menuMain, menuChangePassword);
    MenuClick(menuMain, menuResetPassword);
    MenuClick(menuUtilities, menuSettings);  // no such row: nothing
    EXPECT_THAT(Control->Commands,
                ElementsAre("ShowSettingsForm", "ShowJobListTab", "ShowMetadataForm",
                            "ShowAboutForm", "ShowAddUserForm", "ShowDeleteUserForm",
                            "ShowChangePasswordForm", "ShowResetPasswordForm"));
    EXPECT_EQ(CreatedProgIds.size(), 1u);
}

// Called directly, EA_MenuClick reports the control's failure as a failing HRESULT rather than
// throwing. Called through IDispatch, the same failure arrives as an OleException carrying the
// message "the window refused".
TEST_F(AddinTest, FailingControlCallFailsTheMenuClickWithItsMessage) {
    Connect();
    FileOpen();
    Control->CommandResult = com::E_FAIL;
    const HRESULT hr = Addin->EA_MenuClick(Repository.Get(), nullptr, com::Bstr(menuMain).Get(),
                                           com::Bstr(menuSettings).Get());
    EXPECT_TRUE(com::Failed(hr));
    EXPECT_THROW(com::OleCheck(hr), com::OleException);
    try {
        MenuClick(menuMain, menuAbout);
        // Reached only if the click does not throw.
        FAIL();
    } catch (const com::OleException& error) {
        EXPECT_EQ(std::string(error.what()), "the window refused");
    }
}

// The Lite edition is set after Connect and before FileOpen. The package selection then creates no
// panel and shows no message, while the Settings and Publish clicks show one notice each, so
// exactly two notices appear.
TEST_F(AddinTest, LiteEditionGetsNoPanelAndAnInformationInstead) {
    Connect();
    Repository->SetEAEdition(ea::piLite);
    FileOpen();
    SelectPackage(Facts.publishedPackageGuid);
    MenuClick(menuMain, menuSettings);
    MenuClick(menuMain, menuPublish);
    EXPECT_TRUE(CreatedProgIds.empty());
    EXPECT_THAT(
        UI->MessageTexts(),
        ElementsAre("Zelvanto SaaS is not available in the Lite edition of Enterprise Architect",
                    "Zelvanto SaaS is not available in the Lite edition of Enterprise Architect"));
}

// The shell handler is replaced so that any open request is recorded rather than carried out. With
// the log removed, the click shows one error with a Close button and asks the shell for nothing.
// The previous handler is put back at the end.
TEST_F(AddinTest, OpenLogFileReportsAMissingLog) {
    Connect();
    FileOpen();
    std::vector<platform::win::TShellRequest> opened;
    auto previous = platform::win::SetShellHandler([&](const auto& r) { opened.push_back(r); });
    const auto log = std::filesystem::path(GetRoamingFolderPath()) / "EAZelvantoAddin64.log";
    std::filesystem::remove(log);
    MenuClick(menuMain, menuOpenLog);
    EXPECT_THAT(UI->MessageTexts(),
                ElementsAre("Log file \"" + log.string() + "\" not found (yet?)"));
    EXPECT_EQ(UI->Messages()[0].type, ui::TMsgDlgType::mtError);
    EXPECT_EQ(UI->Messages()[0].buttons, ui::mbClose);
    EXPECT_TRUE(opened.empty());
    platform::win::SetShellHandler(std::move(previous));
}

// The log opens with the desktop's opener, found as the add-in's other files' opener is: the
// configured one (a path, or a name looked up in PATH), else xdg-open in PATH. Here PATH holds
// only the test's own folder of programs.
struct LogOpenerCase {
    const char* Name;
    std::optional<std::string> Configured;  // "{bin}" stands for the programs' folder
    const char* Installed;                  // the program in that folder; nullptr: none
    const char* Missing;                    // the opener the message names; nullptr: it opens
};

// Lets googletest print a case by its name alone in failure messages.
void PrintTo(const LogOpenerCase& value, std::ostream* out) {
    *out << value.Name;
}

class OpenLogFileTest : public AddinTest, public ::testing::WithParamInterface<LogOpenerCase> {};

TEST_P(OpenLogFileTest, OpensTheLogWithTheDesktopsOpenerOrSaysWhereTheLogIs) {
    const LogOpenerCase& c = GetParam();
    const std::filesystem::path bin = IsolatedEnvironment::Root() / "bin";
    const testing::ScopedRemoval programs(bin);
    std::filesystem::create_directories(bin);
    const std::filesystem::path opened = IsolatedEnvironment::Root() / "opened.txt";
    const testing::ScopedRemoval openedBefore(opened);
    if (c.Installed) {
        // The script writes its arguments joined by blanks, then a line "end", into opened.txt.
        // For a log path L the file ends up holding "L\nend\n", which the last check compares
        // against.
        const auto program = bin / c.Installed;
        // Shell built-ins only: PATH holds nothing else.
        testing::WriteWholeFile(
            program, "#!/bin/sh\nprintf '%s\\nend\\n' \"$*\" > \"" + opened.string() + "\"\n");
        // Without the owner's execute bit the script could not be run as an opener.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    std::optional<std::string> configured = c.Configured;
    // substr(5) drops the five characters of "{bin}", so "{bin}/log-viewer" becomes the bin
    // folder's path followed by "/log-viewer".
    if (configured && configured->starts_with("{bin}"))
        configured = bin.string() + configured->substr(5);
    // Both variables are set through scoped objects before Connect, so the add-in sees them when
    // the log is opened. PATH holds only the bin folder.
    const testing::ScopedEnvironmentVariable opener("ZELVANTO_SHELL_OPENER", configured);
    const testing::ScopedEnvironmentVariable path("PATH", bin.string());

    Connect();
    FileOpen();
    const auto log = std::filesystem::path(GetRoamingFolderPath()) / "EAZelvantoAddin64.log";
    std::filesystem::create_directories(log.parent_path());
    // Appending a line makes sure the log exists, so the click takes the opening path and not the
    // "not found" one.
    std::ofstream(log, std::ios::app) << "record\r\n";
    MenuClick(menuMain, menuOpenLog);
    // A missing opener shows one error with a Close button that names the missing program, and
    // nothing is written to opened.txt.
    if (c.Missing) {
        EXPECT_THAT(UI->MessageTexts(), ElementsAre("Could not open log file \"" + log.string() +
                                                    "\", " + c.Missing + " not found"));
        EXPECT_EQ(UI->Messages()[0].type, ui::TMsgDlgType::mtError);
        EXPECT_EQ(UI->Messages()[0].buttons, ui::mbClose);
        EXPECT_FALSE(std::filesystem::exists(opened));
        return;
    }
    EXPECT_TRUE(UI->MessageTexts().empty());
    // The opener is a separate program whose output may appear after MenuClick returns, so the
    // file is polled every 20 ms, for up to 20 seconds, until it ends with "end\n".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testing::ReadWholeFile(opened).ends_with("end\n") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testing::ReadWholeFile(opened), log.string() + "\nend\n");
}

// In ConfiguredMissing, xdg-open is installed but the configured log-viewer is not. The message
// names log-viewer, so a configured opener that cannot be found does not fall back to the default
// one.
INSTANTIATE_TEST_SUITE_P(
    Openers, OpenLogFileTest,
    ::testing::Values(LogOpenerCase{"ConfiguredByPath", "{bin}/log-viewer", "log-viewer", nullptr},
                      LogOpenerCase{"ConfiguredByNameInPath", "log-viewer", "log-viewer", nullptr},
                      LogOpenerCase{"DefaultInPath", std::nullopt, "xdg-open", nullptr},
                      LogOpenerCase{"ConfiguredMissing", "log-viewer", "xdg-open", "log-viewer"},
                      LogOpenerCase{"DefaultMissing", std::nullopt, nullptr, "xdg-open"}),
    [](const ::testing::TestParamInfo<LogOpenerCase>& info) {
        // The case's Name becomes the test's suffix.
        return std::string(info.param.Name);
    });

// EA_FileClose empties the job folder under the temp directory but keeps anything a live
// TJobPathLease covers. Once the lease ends, the next close removes the whole folder, and a close
// with no folder at all succeeds.
TEST_F(AddinTest, FileCloseRemovesTheJobFolderButNotWhatARunningJobUses) {
    Connect();
    FileOpen();
    const auto folder = std::filesystem::path(platform::win::GetTempDirectory()) / "EAZelvanto";
    std::filesystem::create_directories(folder / "done" / "deep");
    std::filesystem::create_directories(folder / "running");
    std::ofstream(folder / "done" / "deep" / "model.xml") << "x";
    std::ofstream(folder / "old.zip") << "x";
    std::ofstream(folder / "running" / "model.xml") << "x";
    {
        // The lease lives only inside this block, so the second EA_FileClose runs with no job
        // marked as running.
        TJobPathLease running(folder / "running");
        Call("EA_FileClose", {RepositoryArg()});
        EXPECT_FALSE(std::filesystem::exists(folder / "done"));
        EXPECT_FALSE(std::filesystem::exists(folder / "old.zip"));
        EXPECT_TRUE(std::filesystem::exists(folder / "running" / "model.xml"));
    }
    Call("EA_FileClose", {RepositoryArg()});
    EXPECT_FALSE(std::filesystem::exists(folder));
    Call("EA_FileClose", {RepositoryArg()});  // without the folder: fine
}

// EA_FileClose does not follow the directory link into the outside folder, and it leaves the link
// itself in place. A folder given to another user survives as well.
TEST_F(AddinTest, FileCloseLeavesAnotherUsersFolderAndWhatALinkPointsAt) {
    Connect();
    FileOpen();
    const auto folder = std::filesystem::path(platform::win::GetTempDirectory()) / "EAZelvanto";
    const auto outside = IsolatedEnvironment::Root() / "outside";
    std::filesystem::create_directories(folder / "theirs" / "deep");
    std::filesystem::create_directories(outside / "deep");
    testing::WriteWholeFile(folder / "theirs" / "deep" / "data", "theirs");
    testing::WriteWholeFile(outside / "deep" / "precious", "ours, elsewhere");
    std::filesystem::create_directory_symlink(outside, folder / "link");
    const bool foreign = testing::GiveToAnotherUser(folder / "theirs");
    Call("EA_FileClose", {RepositoryArg()});
    EXPECT_EQ(testing::ReadWholeFile(outside / "deep" / "precious"), "ours, elsewhere");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    // The skip comes after the link checks, so those run even where the folder could not be handed
    // to another user.
    if (!foreign) GTEST_SKIP() << testing::NeedsRootToGiveAway;
    EXPECT_EQ(testing::ReadWholeFile(folder / "theirs" / "deep" / "data"), "theirs");
}

TEST_F(AddinTest, FileCloseRemovesOpenTabsAndKeepsTheReferenceOfAClosedOne) {
    Connect();
    FileOpen();
    // MessageFrm is a global reference to the messages panel. AddTab's third argument is an
    // out-parameter whose result the test discards.
    MessageFrm = ComPtr<IMessagesFrm>(com::MakeCom<testing::TMessagesFrmDouble>().Get());
    Repository->AddTab(com::Bstr(MessagesTabName).Get(),
                       com::Bstr("EAZelvantoAddin.MessagesFrm64").Get(),
                       ComPtr<com::IDispatch>().Put());
    // With the tab open, closing the file removes every tab and clears MessageFrm.
    Call("EA_FileClose", {RepositoryArg()});
    EXPECT_FALSE(MessageFrm);
    EXPECT_TRUE(Repository->Tabs().empty());

    MessageFrm = ComPtr<IMessagesFrm>(com::MakeCom<testing::TMessagesFrmDouble>().Get());
    Call("EA_FileClose", {RepositoryArg()});  // the user closed the tab: the reference stays
    EXPECT_TRUE(MessageFrm);
    // Clears the global so that no later test starts with a leftover messages panel.
    MessageFrm.Reset();
}

// The copied model replaces ModelFile before Connect, so OpenModel opens the copy. The query
// matches stereotypes in lower case, and the found package must be publishable with default
// settings and must create one panel with Publish enabled.
TEST_F(AddinTest, SharedModelPackagesArePublishableByTheirStereotype) {
    ModelFile = testing::CopyTestModel("MonumentenMIM.qea");
    Connect();
    FileOpen();
    const std::string guid =
        QueryText(ModelFile,
                  "SELECT p.ea_guid FROM t_package p JOIN t_object o ON o.ea_guid = p.ea_guid "
                  "WHERE lower(o.Stereotype) IN ('informatiemodel', 'basismodel') LIMIT 1");
    ASSERT_FALSE(guid.empty());
    EXPECT_TRUE(Addin->CanBePublished(PackageByGuid(guid).Get()));
    SelectPackage(guid);
    EXPECT_EQ(CreatedProgIds.size(), 1u);
    EXPECT_TRUE(Control->PublishEnabled);
}

// noinline keeps this function as its own frame, so its name can appear in the logged stack.
[[gnu::noinline]] void RaiseInTheAddin() {
    throw platform::Exception("caught on purpose");
}

// Logging goes to the isolated root, and exception frames are tracked. An exception thrown and
// caught while the add-in object lives must be logged with its type, message and stack. One thrown
// after the object is released must not appear.
TEST_F(AddinTest, ExceptionsRaisedWhileTheObjectLivesAreLoggedWithTheirStack) {
    ConfigureLog(IsolatedEnvironment::Root() / "log");
    platform::stacktrace::AddTrackingOptions(platform::stacktrace::toExceptionFrames);
    platform::stacktrace::StartExceptionTracking();
    try {
        RaiseInTheAddin();
    } catch (const platform::Exception&) {
    }
    Addin.Reset();  // the notifier goes with the object
    try {
        throw platform::Exception("after the object");
    } catch (const platform::Exception&) {
    }
    // Tracking stops before the log is read, so the test's own file reading adds nothing to it.
    platform::stacktrace::StopExceptionTracking();
    const std::string log = testing::ReadWholeFile(LogFilePath());
    // The text is matched exactly, including its spelling and the CRLF line end. On failure the
    // whole log is printed.
    EXPECT_NE(log.find("Exception zelvanto::platform::Exception: caught on purpose\r\n  Exception "
                       "occured at $"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("RaiseInTheAddin"), std::string::npos);
    EXPECT_EQ(log.find("after the object"), std::string::npos);
}

}  // namespace
}  // namespace zelvanto

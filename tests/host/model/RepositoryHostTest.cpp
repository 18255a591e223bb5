// The host's side of the repository on the sample model: selection, edition, windows and
// tabs made through a control factory, the project view, element sets, and late binding.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "model/GuidText.h"
#include "model/Repository.h"
#include "model/SampleModel.h"
#include "model/Sqlite.h"
#include "platform/com/Dispatch.h"
#include "platform/ea/Calls.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

using zelvanto::platform::com::CallMethod;
using zelvanto::platform::com::ComObject;
using zelvanto::platform::com::ComPtr;
using zelvanto::platform::com::GetProperty;
using zelvanto::platform::com::IDispatch;
using zelvanto::platform::com::OleException;
using zelvanto::platform::com::Variant;
namespace com = zelvanto::platform::com;
namespace ea = zelvanto::platform::ea;

// A control as the add-in's class factory would make it; it only remembers its ProgID.
class FakeControl : public ComObject<IDispatch> {
  public:
    // When given a counter, the control adds itself to *alive while it lives. With nullptr it is
    // not counted.
    explicit FakeControl(std::string progId, int* alive = nullptr)
        : progId(std::move(progId)), alive_(alive) {
        if (alive_) ++*alive_;
    }
    ~FakeControl() override {
        if (alive_) --*alive_;
    }
    // The control answers no type info and knows no names, so any late-bound call on it fails.
    // Tests use it only for its identity, its ProgID and its life count.
    com::HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return com::S_OK;
    }
    com::HRESULT GetTypeInfo(std::uint32_t, com::LCID, void**) override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(const com::IID&, const com::OLECHAR**, std::uint32_t, com::LCID,
                               com::DISPID*) override {
        return com::DISP_E_UNKNOWNNAME;
    }
    com::HRESULT Invoke(com::DISPID, const com::IID&, com::LCID, std::uint16_t, com::DISPPARAMS*,
                        com::VARIANT*, com::EXCEPINFO*, std::uint32_t*) override {
        return com::DISP_E_MEMBERNOTFOUND;
    }
    // Tests read this through a static_cast of the returned IDispatch. That holds only because the
    // fixture's factory makes every control a FakeControl.
    std::string progId;

  private:
    int* alive_;
};

// Turns each host notification into a line of text so a test can compare the whole sequence at
// once.
class RecordingListener : public RepositoryListener {
  public:
    void TabAdded(const HostTab& tab) override { events.push_back("added " + tab.name); }
    void TabActivated(const HostTab& tab) override { events.push_back("activated " + tab.name); }
    void TabRemoved(const std::string& name) override {
        // "(control alive)" is added only when a counter is attached and at least one control
        // still lives at the moment the removal is heard.
        events.push_back("removed " + name + (alive && *alive > 0 ? " (control alive)" : ""));
    }
    void ReleasingControls() override { events.push_back("releasing"); }
    void WindowShown(const HostWindow& window) override {
        events.push_back("shown " + window.name);
    }
    void ModelViewRefreshed(ea::LONG packageId) override {
        events.push_back("refreshed " + std::to_string(packageId));
    }
    std::vector<std::string> events;
    const int* alive = nullptr;  // live controls, when a test counts them
};

// SetUp writes a fresh sample model, opens it, and installs a control factory and this listener.
// Every test starts with no tabs, no windows and alive_ at 0.
class RepositoryHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        facts_ = WriteSampleModel(zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea");
        repository_ =
            Repository::Open(zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea");
        // The factory records every requested ProgID, refused ones included. It answers nullptr
        // for "Unknown.Control" and a counted FakeControl otherwise. It captures this, so it
        // relies on the fixture outliving the repository's use of it.
        repository_->SetControlFactory([this](const std::string& progId) -> ComPtr<IDispatch> {
            created_.push_back(progId);
            if (progId == "Unknown.Control") return nullptr;
            return ComPtr<IDispatch>(com::MakeCom<FakeControl>(progId, &alive_).Get());
        });
        repository_->SetListener(&listener_);
    }
    ea::IDualRepository* Repo() const { return repository_.Get(); }

    SampleModelFacts facts_;
    ComPtr<Repository> repository_;
    RecordingListener listener_;
    std::vector<std::string> created_;
    // Raised by each FakeControl's constructor and lowered by its destructor.
    int alive_ = 0;  // controls not yet freed
};

// With nothing selected, the context item is empty with type otNone. SelectPackage answers false
// for a GUID that names no package.
TEST_F(RepositoryHostTest, ContextItemIsWhatTheHostSelected) {
    auto none = ea::GetContextItem(Repo());
    EXPECT_FALSE(none.item);
    EXPECT_EQ(none.type, ea::otNone);

    ASSERT_TRUE(repository_->SelectPackage(facts_.publishedPackageGuid));
    auto context = ea::GetContextItem(Repo());
    EXPECT_EQ(context.type, ea::otPackage);
    auto package = context.item.As<ea::IDualPackage>();
    ASSERT_TRUE(package);
    EXPECT_EQ(ea::Name(package.Get()), facts_.publishedPackageName);
    EXPECT_FALSE(repository_->SelectPackage("{00000000-0000-0000-0000-000000000009}"));
}

// Late bound, the type comes back as the return value and the item through the by-reference slot.
// The slot is passed to VariantClear after item is made from it.
TEST_F(RepositoryHostTest, ContextItemLateBoundFillsTheOutParameter) {
    repository_->SelectPackage(facts_.publishedPackageGuid);
    com::VARIANT slot;
    Variant type = CallMethod(Repo(), "GetContextItem", {Variant::RefVariant(&slot)});
    EXPECT_EQ(type.ToInt(), ea::otPackage);
    Variant item(slot);
    com::VariantClear(&slot);
    EXPECT_EQ(GetProperty(item.ToDispatch().Get(), "Name").ToString(), facts_.publishedPackageName);
}

// Without SetEAEdition, the edition reads piUltimate. After piLite, both the dual and the
// late-bound reads answer -1.
TEST_F(RepositoryHostTest, EditionIsUltimateUnlessTheHostSaysOtherwise) {
    EXPECT_EQ(ea::EAEdition(Repo()), ea::piUltimate);
    repository_->SetEAEdition(ea::piLite);
    EXPECT_EQ(ea::EAEdition(Repo()), -1);
    EXPECT_EQ(GetProperty(Repo(), "EAEdition").ToInt(), -1);
}

// AddWindow records the window as not shown. ShowAddinWindow marks it shown and tells the listener
// once, and for an unknown name it answers false with no event.
TEST_F(RepositoryHostTest, AddWindowCreatesTheControlAndShowAddinWindowShowsIt) {
    auto control = ea::AddWindow(Repo(), "Zelvanto", "EAZelvantoAddin.ZelvantoFrm64");
    ASSERT_TRUE(control);
    EXPECT_EQ(static_cast<FakeControl*>(control.Get())->progId, "EAZelvantoAddin.ZelvantoFrm64");
    ASSERT_EQ(repository_->Windows().size(), 1u);
    EXPECT_FALSE(repository_->Windows()[0].shown);
    EXPECT_TRUE(ea::ShowAddinWindow(Repo(), "Zelvanto"));
    EXPECT_TRUE(repository_->Windows()[0].shown);
    EXPECT_FALSE(ea::ShowAddinWindow(Repo(), "No such window"));
    EXPECT_EQ(listener_.events, std::vector<std::string>{"shown Zelvanto"});
}

// A factory answer of nullptr makes AddTab and AddWindow throw and record nothing. With no factory
// at all, AddTab throws too.
TEST_F(RepositoryHostTest, AControlThatCannotBeCreatedFailsTheCall) {
    EXPECT_THROW(ea::AddTab(Repo(), "Tab", "Unknown.Control"), OleException);
    EXPECT_THROW(ea::AddWindow(Repo(), "Window", "Unknown.Control"), OleException);
    EXPECT_TRUE(repository_->Tabs().empty());
    EXPECT_TRUE(repository_->Windows().empty());
    repository_->SetControlFactory({});
    EXPECT_THROW(ea::AddTab(Repo(), "Tab", "EAZelvantoAddin.ReportFrm64"), OleException);
}

// Trace: Messages is added (2, active), then Report is added, leaving Messages at 1. ActivateTab
// on a name not open and RemoveTab on a closed tab change nothing and send no event.
TEST_F(RepositoryHostTest, TabsOpenActivateAndCloseAsEaAnswers) {
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Zelvanto Messages"), 0);
    auto messages = ea::AddTab(Repo(), "Zelvanto Messages", "EAZelvantoAddin.MessagesFrm64");
    ASSERT_TRUE(messages);
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Zelvanto Messages"), 2);  // open and active
    ea::AddTab(Repo(), "Zelvanto Report", "EAZelvantoAddin.ReportFrm64");
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Zelvanto Messages"), 1);  // open behind the report
    ea::ActivateTab(Repo(), "Zelvanto Messages");
    EXPECT_EQ(repository_->ActiveTab(), "Zelvanto Messages");
    ea::ActivateTab(Repo(), "Not open");  // changes nothing
    EXPECT_EQ(repository_->ActiveTab(), "Zelvanto Messages");

    ea::RemoveTab(Repo(), "Zelvanto Messages");
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Zelvanto Messages"), 0);
    EXPECT_GT(ea::IsTabOpen(Repo(), "Zelvanto Report"), 0);
    ea::RemoveTab(Repo(), "Zelvanto Messages");  // removing a closed tab is no failure

    // A tab the user closed is added anew with a new control.
    repository_->CloseTab("Zelvanto Report");
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Zelvanto Report"), 0);
    auto again = ea::AddTab(Repo(), "Zelvanto Report", "EAZelvantoAddin.ReportFrm64");
    EXPECT_EQ(repository_->Tabs().size(), 1u);
    EXPECT_EQ(created_.size(), 3u);
    EXPECT_EQ(listener_.events,
              (std::vector<std::string>{"added Zelvanto Messages", "added Zelvanto Report",
                                        "activated Zelvanto Messages", "removed Zelvanto Messages",
                                        "added Zelvanto Report"}));
}

// Three controls are alive: one window and two tabs.
TEST_F(RepositoryHostTest, ClosedTabsReleaseTheirControlsClosedWindowsKeepThemTillTheEnd) {
    auto window = ea::AddWindow(Repo(), "Window", "EAZelvantoAddin.ZelvantoFrm64");
    ea::ShowAddinWindow(Repo(), "Window");
    ea::AddTab(Repo(), "First", "EAZelvantoAddin.MessagesFrm64");
    ea::AddTab(Repo(), "Second", "EAZelvantoAddin.ReportFrm64");
    EXPECT_EQ(alive_, 3);
    // A closed window is hidden, as in EA: its control stays for the next showing.
    EXPECT_TRUE(repository_->HideWindow("window"));  // names compare without case
    EXPECT_FALSE(repository_->HideWindow("No such window"));
    ASSERT_EQ(repository_->Windows().size(), 1u);
    EXPECT_FALSE(repository_->Windows()[0].shown);
    EXPECT_EQ(alive_, 3);
    EXPECT_TRUE(ea::ShowAddinWindow(Repo(), "Window"));
    EXPECT_TRUE(repository_->Windows()[0].shown);
    EXPECT_EQ(repository_->Windows()[0].control.Get(), window.Get());
    // Dropping the test's own reference leaves the repository holding the only one, so the later
    // counts of 2 and 0 come from it alone.
    window = nullptr;
    repository_->HideWindow("Window");
    repository_->CloseTab("First");
    // Closing tab First frees its control at once, while the hidden window's control is kept.
    // ReleaseWindowsAndTabs then frees the rest and sends "releasing" last.
    EXPECT_EQ(alive_, 2);
    repository_->ReleaseWindowsAndTabs();
    EXPECT_EQ(alive_, 0);
    EXPECT_TRUE(repository_->Tabs().empty());
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Second"), 0);
    EXPECT_EQ(listener_.events.back(), "releasing");
}

// After RemoveTab, alive_ is 0, yet the event says the control was alive, so the listener heard of
// the removal before the control was freed.
TEST_F(RepositoryHostTest, TheHostHearsOfARemovedTabWhileItsControlStillLives) {
    listener_.alive = &alive_;
    ea::AddTab(Repo(), "Tab", "EAZelvantoAddin.MessagesFrm64");
    ea::RemoveTab(Repo(), "Tab");
    EXPECT_EQ(alive_, 0);
    EXPECT_EQ(listener_.events.back(), "removed Tab (control alive)");
    // A replaced control, too, goes only after the host heard of its successor.
    ea::AddWindow(Repo(), "Window", "EAZelvantoAddin.ZelvantoFrm64");
    // Adding a window under an existing name replaces the entry. Only one window remains and the
    // first control has gone, so alive_ is 1.
    ea::AddWindow(Repo(), "Window", "EAZelvantoAddin.ZelvantoFrm64");
    EXPECT_EQ(alive_, 1);
    EXPECT_EQ(repository_->Windows().size(), 1u);
}

// After CloseModel, lookups answer nothing, the context is empty, SelectPackage answers false, and
// GetProjectInterface and GetElementSet throw. OpenModel with a new store brings the lookups back.
TEST_F(RepositoryHostTest, WithoutAModelLookupsFindNothingAndTheProjectIsRefused) {
    auto package = ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid);
    repository_->SelectPackage(facts_.publishedPackageGuid);
    repository_->CloseModel();
    EXPECT_FALSE(repository_->HasModel());
    EXPECT_FALSE(ea::GetContextItem(Repo()).item);
    EXPECT_FALSE(ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid));
    EXPECT_FALSE(ea::GetElementByGuid(Repo(), facts_.elementGuid));
    // Late bound, a lookup without a model answers a null dispatch rather than throwing.
    EXPECT_TRUE(CallMethod(Repo(), "GetDiagramByGuid", {Variant::FromString(facts_.diagramGuid)})
                    .ToDispatch() == nullptr);
    EXPECT_FALSE(repository_->SelectPackage(facts_.publishedPackageGuid));
    EXPECT_THROW(ea::GetProjectInterface(Repo()), OleException);
    EXPECT_THROW(ea::GetElementSet(Repo(), "", 0), OleException);
    // An object handed out before keeps its own model.
    EXPECT_EQ(ea::Name(package.Get()), facts_.publishedPackageName);

    repository_->OpenModel(
        ModelStore::Open(zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea"));
    EXPECT_TRUE(ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid));
}

// The selection is the very attribute object passed in, and the context item's type follows it. A
// null object throws.
TEST_F(RepositoryHostTest, ShowInProjectViewSelectsTheObject) {
    auto attribute = ea::GetAttributeByGuid(Repo(), facts_.attributeGuid);
    ea::ShowInProjectView(Repo(), attribute.Get());
    ASSERT_TRUE(repository_->ProjectViewSelection());
    EXPECT_EQ(repository_->ProjectViewSelection().Get(), static_cast<IDispatch*>(attribute.Get()));
    EXPECT_EQ(ea::GetContextItem(Repo()).type, ea::otAttribute);
    EXPECT_THROW(ea::ShowInProjectView(Repo(), nullptr), OleException);
}

// An empty list with option 0 answers every element. A list answers only the ids that exist, so
// "<person id>, 99999" gives one element.
TEST_F(RepositoryHostTest, ElementSetAnswersEveryElementOrTheListedOnes) {
    EXPECT_EQ(ea::Count(ea::GetElementSet(Repo(), "", 0).Get()), facts_.elements);
    const ObjectRow* person = repository_->Store().ObjectByGuid(facts_.elementGuid);
    ASSERT_NE(person, nullptr);
    auto listed = ea::GetElementSet(Repo(), std::to_string(person->id) + ", 99999", 0);
    ASSERT_EQ(ea::Count(listed.Get()), 1);
    EXPECT_EQ(ea::Name(ea::GetAtAs<ea::IDualElement>(listed.Get(), 0).Get()), "Persoon");
    // Option 1 would read the list as SQL: refused.
    EXPECT_THROW(ea::GetElementSet(Repo(), "SELECT Object_ID FROM t_object", 1), OleException);
    // Text that is not a list of ids is refused with an exception, not run.
    EXPECT_THROW(ea::GetElementSet(Repo(), "1; DROP TABLE t_object", 0), OleException);
}

TEST_F(RepositoryHostTest, SuppressDialogsAndRefreshModelViewAreKept) {
    ea::SetSuppressEADialogs(Repo(), true);
    EXPECT_TRUE(repository_->DialogsSuppressed());
    ea::SetSuppressEADialogs(Repo(), false);
    EXPECT_FALSE(repository_->DialogsSuppressed());
    ea::RefreshModelView(Repo(), 0);
    // The dual and the late-bound call each count once, giving 2.
    CallMethod(Repo(), "RefreshModelView", {Variant::FromI4(0)});
    EXPECT_EQ(repository_->ModelViewRefreshCount(), 2);
}

// Valid indexes run from 0 to count - 1. The index count and -1 both throw. AddNew on this
// element's attribute collection also throws.
TEST_F(RepositoryHostTest, CollectionIndexOutsideItsItemsFails) {
    auto tags = ea::TaggedValues(ea::GetElementByGuid(Repo(), facts_.elementGuid).Get());
    const ea::SHORT count = ea::Count(tags.Get());
    EXPECT_TRUE(ea::GetAt(tags.Get(), static_cast<ea::SHORT>(count - 1)));
    EXPECT_THROW(ea::GetAt(tags.Get(), count), OleException);
    EXPECT_THROW(ea::GetAt(tags.Get(), -1), OleException);
    EXPECT_THROW(
        ea::AddNew(ea::Attributes(ea::GetElementByGuid(Repo(), facts_.elementGuid).Get()).Get(),
                   "x", ""),
        OleException);
}

// Late bound, an element's Subtype reads as the number 0 and a connector's as an empty string. A
// tag found by name reports otAttributeTag, and an unknown member throws.
TEST_F(RepositoryHostTest, ItemsAnswerTheLateBoundMembersOfTheMetadataCompletion) {
    auto employee = ea::GetElementByGuid(Repo(), facts_.twoStereotypeElementGuid);
    EXPECT_EQ(GetProperty(employee.Get(), "ObjectType").ToInt(), ea::otElement);
    EXPECT_EQ(GetProperty(employee.Get(), "Subtype").ToInt(), 0);
    EXPECT_EQ(GetProperty(employee.Get(), "StereotypeEx").ToString(), facts_.twoStereotypes);

    auto person = ea::GetElementByGuid(Repo(), facts_.elementGuid);
    auto attribute = ea::GetAtAs<ea::IDualAttribute>(ea::Attributes(person.Get()).Get(), 0);
    EXPECT_EQ(GetProperty(attribute.Get(), "ObjectType").ToInt(), ea::otAttribute);
    EXPECT_EQ(GetProperty(attribute.Get(), "StereotypeEx").ToString(), "Attribuutsoort");

    auto connectors = ea::Connectors(person.Get());
    // The sample's person has exactly these two connectors.
    ASSERT_EQ(ea::Count(connectors.Get()), 2);  // the association and the generalization
    for (ea::SHORT i = 0; i < 2; ++i) {
        auto connector = ea::GetAt(connectors.Get(), i);
        EXPECT_EQ(GetProperty(connector.Get(), "ObjectType").ToInt(), ea::otConnector);
        EXPECT_TRUE(GetProperty(connector.Get(), "Subtype").ToString().empty());
    }
    Variant tags = GetProperty(attribute.Get(), "TaggedValues");
    Variant found =
        CallMethod(tags.ToDispatch().Get(), "GetByName", {Variant::FromString("Definitie")});
    EXPECT_EQ(GetProperty(found.ToDispatch().Get(), "Value").ToString(), "De naam van de persoon.");
    EXPECT_EQ(GetProperty(found.ToDispatch().Get(), "ObjectType").ToInt(), ea::otAttributeTag);
    EXPECT_THROW(GetProperty(attribute.Get(), "NoSuchMember"), OleException);
}

// A memo tag reads "<memo>" as Value and keeps its text in Notes, with "&" unescaped here.
TEST_F(RepositoryHostTest, MemoTaggedValueKeepsItsTextInNotes) {
    auto element =
        ea::PackageElement(ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid).Get());
    auto memo = ea::GetByName(ea::TaggedValues(element.Get()).Get(), "Toelichting")
                    .As<ea::IDualTaggedValue>();
    ASSERT_TRUE(memo);
    EXPECT_EQ(ea::Value(memo.Get()), "<memo>");
    EXPECT_EQ(ea::Notes(memo.Get()), "Een model & een toelichting.");
}

// Update writes the new tag at once, but the collection it came from shows it only after Refresh.
// The reread after reopening also checks the type otConnectorTag.
TEST_F(RepositoryHostTest, ConnectorTagAddedThroughTheDualInterfaceIsWritten) {
    auto connector = ea::GetConnectorByGuid(Repo(), facts_.connectorGuid);
    auto tags = ea::TaggedValues(connector.Get());
    const ea::SHORT before = ea::Count(tags.Get());
    auto added = ea::AddNew(tags.Get(), "Kardinaliteit", "").As<ea::IDualTaggedValue>();
    ea::SetValue(added.Get(), "1..*");
    EXPECT_TRUE(ea::Update(added.Get()));
    EXPECT_EQ(ea::Count(tags.Get()), before);  // a collection shows new members after Refresh
    ea::Refresh(tags.Get());
    EXPECT_EQ(ea::Count(tags.Get()), before + 1);

    repository_.Reset();
    repository_ = Repository::Open(zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea");
    auto reread = ea::TaggedValues(ea::GetConnectorByGuid(Repo(), facts_.connectorGuid).Get());
    auto tag = ea::GetByName(reread.Get(), "Kardinaliteit").As<ea::IDualTaggedValue>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(ea::Value(tag.Get()), "1..*");
    EXPECT_EQ(ea::ObjectTypeOf(tag.Get()), ea::otConnectorTag);
}

// The tag is fetched while its table still exists. The second connection ends with the inner
// block, before the repository tries to write.
TEST_F(RepositoryHostTest, AWriteTheFileRefusesIsAFailureNotASuccess) {
    auto tags = ea::TaggedValues(ea::GetElementByGuid(Repo(), facts_.elementGuid).Get());
    auto tag = ea::GetAtAs<ea::IDualTaggedValue>(tags.Get(), 0);
    {
        // Another program takes the table away while the model is open.
        Database other(zelvanto::testing::IsolatedEnvironment::Root() / "Sample.qea",
                       Database::Mode::ReadWrite);
        other.Execute("DROP TABLE t_objectproperties");
    }
    ea::SetValue(tag.Get(), "changed");
    // try and FAIL are used instead of EXPECT_THROW so the message can be checked for "Cannot".
    try {
        ea::Update(tag.Get());
        FAIL() << "Update reported success";
    } catch (const OleException& e) {
        EXPECT_NE(e.Message().find("Cannot"), std::string::npos) << e.Message();
    }
    auto added = ea::AddNew(tags.Get(), "Nieuw", "");
    // AddNew itself succeeds, and the failure comes only at the late-bound Update.
    EXPECT_THROW(CallMethod(added.Get(), "Update"), OleException);
}

// Export with other option values than in the model tests. The text must hold the package's class
// and the escaped memo, and nothing outside the package: no external element, no diagrams, no
// indentation.
TEST_F(RepositoryHostTest, XmiExportLeavesOutWhatLiesOutsideThePackage) {
    auto project = ea::GetProjectInterface(Repo());
    const auto file = zelvanto::testing::IsolatedEnvironment::TempDir() / "sample.xmi";
    ea::ExportPackageXMI(project.Get(), ea::GUIDtoXML(project.Get(), facts_.publishedPackageGuid),
                         ea::xmiEADefault, 0, -1, 0, 0, file.string());
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Persoon"), std::string::npos);
    EXPECT_NE(text.find("Een model &amp; een toelichting."), std::string::npos);
    EXPECT_EQ(text.find(facts_.externalElementName), std::string::npos);
    EXPECT_EQ(text.find("<diagrams"), std::string::npos);  // diagrams only when asked for
    EXPECT_EQ(text.find("\n\t"), std::string::npos);       // not indented
    // An XML id naming no package throws, and so does a target in a folder that does not exist.
    EXPECT_THROW(ea::ExportPackageXMI(project.Get(), "EAID_00000000_0000_0000_0000_000000000000",
                                      ea::xmiEADefault, 2, -1, 1, 0, file.string()),
                 OleException);
    EXPECT_THROW(
        ea::ExportPackageXMI(project.Get(), facts_.publishedPackageGuid, ea::xmiEADefault, 2, -1, 1,
                             0, (file.parent_path() / "missing" / "x.xmi").string()),
        OleException);
}

// ---- units without a model ----

struct GuidCase {
    const char* guid;
    const char* xml;
};

class GuidTextTest : public ::testing::TestWithParam<GuidCase> {};

// Braces and dashes become "EAID_" and underscores, with the letter case kept, as "4ff2" shows in
// the second case.
TEST_P(GuidTextTest, ConvertsBothWays) {
    EXPECT_EQ(GuidToXml(GetParam().guid), GetParam().xml);
    EXPECT_EQ(XmlToGuid(GetParam().xml), GetParam().guid);
}

INSTANTIATE_TEST_SUITE_P(Forms, GuidTextTest,
                         ::testing::Values(GuidCase{"{2AB7A09D-D0B6-4159-A23A-119C7935966B}",
                                                    "EAID_2AB7A09D_D0B6_4159_A23A_119C7935966B"},
                                           GuidCase{"{12A2F94C-66D6-4ff2-84A4-042A18ADB694}",
                                                    "EAID_12A2F94C_66D6_4ff2_84A4_042A18ADB694"}));

// An "EAPK_" id converts to the braced form. A braced GUID and plain text are answered unchanged.
TEST(GuidTextTest, PackageIdsConvertAndOtherTextStaysAsItIs) {
    EXPECT_EQ(XmlToGuid("EAPK_2AB7A09D_D0B6_4159_A23A_119C7935966B"),
              "{2AB7A09D-D0B6-4159-A23A-119C7935966B}");
    EXPECT_EQ(XmlToGuid("{2AB7A09D-D0B6-4159-A23A-119C7935966B}"),
              "{2AB7A09D-D0B6-4159-A23A-119C7935966B}");
    EXPECT_EQ(XmlToGuid("plain"), "plain");
}

struct StereotypeCase {
    const char* description;
    std::vector<std::string> names;
};

class ParseStereotypesTest : public ::testing::TestWithParam<StereotypeCase> {};

// Each "@STEREO;" block yields its Name, in order, whether FQName comes before it or not. Empty
// text yields none, and a block without "@ENDSTEREO;" still yields "Open".
TEST_P(ParseStereotypesTest, FindsEveryName) {
    EXPECT_EQ(ParseStereotypes(GetParam().description), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, ParseStereotypesTest,
    ::testing::Values(
        StereotypeCase{"@STEREO;Name=Interface;FQName=VNGR SIM+Grouping NL::Interface;@ENDSTEREO;",
                       {"Interface"}},
        StereotypeCase{
            "@STEREO;Name=A;FQName=P::A;@ENDSTEREO;@STEREO;Name=B;FQName=Q::B;@ENDSTEREO;",
            {"A", "B"}},
        StereotypeCase{"@STEREO;FQName=P::A;Name=A;@ENDSTEREO;", {"A"}}, StereotypeCase{"", {}},
        StereotypeCase{"@STEREO;Name=Open", {"Open"}}));

// A missing file, a file that is not a database, and a database without the expected tables all
// throw ModelError. Only the last one's message is checked.
TEST(ModelStoreOpenTest, AMissingOrForeignFileRaisesAnActionableError) {
    const auto root = zelvanto::testing::IsolatedEnvironment::Root();
    EXPECT_THROW(ModelStore::Open(root / "absent.qea"), ModelError);
    { std::ofstream(root / "text.qea") << "not a database"; }
    EXPECT_THROW(ModelStore::Open(root / "text.qea"), ModelError);
    {
        Database empty(root / "empty.qea", Database::Mode::Create);
        empty.Execute("CREATE TABLE other (x INTEGER)");
    }
    try {
        ModelStore::Open(root / "empty.qea");
        FAIL();
    } catch (const ModelError& e) {
        EXPECT_NE(e.Message().find("not an EA project file"), std::string::npos);
    }
}

// A second write to the same path replaces the file rather than adding to it, so the store holds
// exactly second.elements objects.
TEST(ModelStoreOpenTest, ARepeatedSampleWriteReplacesTheFile) {
    const auto file = zelvanto::testing::IsolatedEnvironment::Root() / "twice.qea";
    const auto first = WriteSampleModel(file);
    const auto second = WriteSampleModel(file);
    EXPECT_EQ(first.elements, second.elements);
    EXPECT_EQ(static_cast<int>(ModelStore::Open(file)->Objects().size()), second.elements);
}

}  // namespace
}  // namespace modelhost

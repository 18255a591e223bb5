// The repository over each test model: counts, stereotypes, GUID lookups, tagged values
// written to the file, and the XMI export, through the automation interfaces.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>

#include "ModelCases.h"
#include "model/Repository.h"
#include "model/Sqlite.h"
#include "platform/com/Dispatch.h"
#include "platform/ea/Calls.h"

namespace modelhost {
namespace {

using testing::ModelCase;
using zelvanto::platform::com::CallMethod;
using zelvanto::platform::com::ComPtr;
using zelvanto::platform::com::GetProperty;
using zelvanto::platform::com::IDispatch;
using zelvanto::platform::com::SetProperty;
using zelvanto::platform::com::Variant;
namespace ea = zelvanto::platform::ea;

// A GUID and name read straight from a table. Both are empty when the query finds no row.
struct NamedGuid {
    std::string guid;
    std::string name;
};

// Reads the file directly, independent of the host, to pick objects to look up.
NamedGuid FirstRow(const std::filesystem::path& file, const std::string& sql) {
    Database db(file, Database::Mode::ReadWrite);
    Statement query = db.Prepare(sql);
    // An empty result yields an empty NamedGuid instead of an error. The method lookup below
    // relies on this for models without operations.
    if (!query.Step()) return {};
    return {query.Text(0), query.Text(1)};
}

// Each test gets its own model file from the case's make and a Repository opened on it, so writes
// in one test never reach another test.
class ModelRepositoryTest : public ::testing::TestWithParam<ModelCase> {
  protected:
    void SetUp() override {
        std::tie(file_, facts_) = GetParam().make();
        repository_ = Repository::Open(file_);
    }
    ea::IDualRepository* Repo() const { return repository_.Get(); }
    // The old repository is dropped before the file is opened again. A reread then goes through a
    // fresh object and can only see what was written to the file.
    void Reopen() {
        repository_.Reset();
        repository_ = Repository::Open(file_);
    }
    // The element standing for the published package, reached through the package with
    // facts_.publishedPackageGuid.
    ComPtr<ea::IDualElement> PublishedElement() const {
        auto package = ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid);
        return ea::PackageElement(package.Get());
    }

    std::filesystem::path file_;
    SampleModelFacts facts_;
    ComPtr<Repository> repository_;
};

// The same connector can be listed under more than one element. It is therefore counted by
// distinct ConnectorGUID, and its tags are added only the first time it is seen, so a connector
// listed under two elements counts once, with its tags once.
TEST_P(ModelRepositoryTest, WalkFindsEveryElementAttributeConnectorAndTaggedValue) {
    auto elements = ea::GetElementSet(Repo(), "", 0);
    ASSERT_EQ(ea::Count(elements.Get()), facts_.elements);
    int attributes = 0, elementTags = 0, attributeTags = 0;
    std::set<std::string> connectors;
    int connectorTags = 0;
    for (ea::SHORT i = 0; i < ea::Count(elements.Get()); ++i) {
        auto element = ea::GetAtAs<ea::IDualElement>(elements.Get(), i);
        elementTags += ea::Count(ea::TaggedValues(element.Get()).Get());
        auto attributeList = ea::Attributes(element.Get());
        attributes += ea::Count(attributeList.Get());
        for (ea::SHORT a = 0; a < ea::Count(attributeList.Get()); ++a) {
            auto attribute = ea::GetAtAs<ea::IDualAttribute>(attributeList.Get(), a);
            EXPECT_EQ(ea::ObjectTypeOf(attribute.Get()), ea::otAttribute);
            attributeTags += ea::Count(ea::TaggedValues(attribute.Get()).Get());
        }
        auto connectorList = ea::Connectors(element.Get());
        for (ea::SHORT c = 0; c < ea::Count(connectorList.Get()); ++c) {
            auto connector = ea::GetAtAs<ea::IDualConnector>(connectorList.Get(), c);
            const std::string guid = GetProperty(connector.Get(), "ConnectorGUID").ToString();
            if (connectors.insert(guid).second)
                connectorTags += ea::Count(ea::TaggedValues(connector.Get()).Get());
        }
    }
    EXPECT_EQ(attributes, facts_.attributes);
    EXPECT_EQ(static_cast<int>(connectors.size()), facts_.connectors);
    EXPECT_EQ(elementTags, facts_.elementTags);
    EXPECT_EQ(attributeTags, facts_.attributeTags);
    EXPECT_EQ(connectorTags, facts_.connectorTags);
    // Packages, diagrams and operations are checked against the store directly, not through the
    // walk above.
    EXPECT_EQ(static_cast<int>(repository_->Store().Packages().size()), facts_.packages);
    EXPECT_EQ(static_cast<int>(repository_->Store().Diagrams().size()), facts_.diagrams);
    EXPECT_EQ(static_cast<int>(repository_->Store().Operations().size()), facts_.operations);
}

TEST_P(ModelRepositoryTest, PackageAnswersItsNameGuidElementAndStereotypes) {
    auto package = ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid);
    ASSERT_TRUE(package);
    EXPECT_EQ(ea::Name(package.Get()), facts_.publishedPackageName);
    EXPECT_EQ(ea::PackageGUID(package.Get()), facts_.publishedPackageGuid);
    EXPECT_EQ(ea::StereotypeEx(package.Get()), GetParam().packageStereotypes);
    EXPECT_EQ(ea::ObjectTypeOf(package.Get()), ea::otPackage);
    auto element = ea::PackageElement(package.Get());
    ASSERT_TRUE(element);
    EXPECT_EQ(ea::Name(element.Get()), facts_.publishedPackageName);
    // The package's element is found under the package's own GUID.
    EXPECT_TRUE(ea::GetElementByGuid(Repo(), facts_.publishedPackageGuid));
}

// The root is the package row with parentId 0. If several rows had it, the loop would keep the
// last one.
TEST_P(ModelRepositoryTest, TheRootPackageHasNoElement) {
    const PackageRow* root = nullptr;
    for (const PackageRow& row : repository_->Store().Packages())
        if (row.parentId == 0) root = &row;
    ASSERT_NE(root, nullptr);
    auto package = ea::GetPackageByGuid(Repo(), root->guid);
    ASSERT_TRUE(package);
    EXPECT_FALSE(ea::PackageElement(package.Get()));
}

// Picks the first class, the first attribute with a non-empty GUID, and the first connector,
// diagram and operation straight from the tables. It then looks each one up through the
// repository, mostly via the XML form of its GUID.
TEST_P(ModelRepositoryTest, EveryKindOfObjectIsFoundByItsGuidInBothForms) {
    const NamedGuid element = FirstRow(
        file_, "SELECT ea_guid, Name FROM t_object WHERE Object_Type = 'Class' ORDER BY Object_ID");
    const NamedGuid attribute =
        FirstRow(file_, "SELECT ea_guid, Name FROM t_attribute WHERE ea_guid <> '' ORDER BY ID");
    const NamedGuid connector =
        FirstRow(file_, "SELECT ea_guid, Name FROM t_connector ORDER BY Connector_ID");
    const NamedGuid diagram =
        FirstRow(file_, "SELECT ea_guid, Name FROM t_diagram ORDER BY Diagram_ID");
    const NamedGuid method =
        FirstRow(file_, "SELECT ea_guid, Name FROM t_operation ORDER BY OperationID");
    auto project = ea::GetProjectInterface(Repo());

    // For example, "{2AB7A09D-D0B6-4159-A23A-119C7935966B}" becomes
    // "EAID_2AB7A09D_D0B6_4159_A23A_119C7935966B". XMLtoGUID must give back the exact original.
    for (const std::string& guid : {element.guid, facts_.publishedPackageGuid}) {
        const std::string xml = ea::GUIDtoXML(project.Get(), guid);
        EXPECT_EQ(xml.substr(0, 5), "EAID_");
        EXPECT_EQ(xml.find('-'), std::string::npos);
        EXPECT_EQ(ea::XMLtoGUID(project.Get(), xml), guid);
    }
    auto viaXml = [&](const std::string& guid) {
        return ea::XMLtoGUID(project.Get(), ea::GUIDtoXML(project.Get(), guid));
    };

    EXPECT_EQ(ea::Name(ea::GetElementByGuid(Repo(), viaXml(element.guid)).Get()), element.name);
    EXPECT_EQ(ea::Name(ea::GetAttributeByGuid(Repo(), viaXml(attribute.guid)).Get()),
              attribute.name);
    // Connectors are looked up with the GUID as read, not via the XML form.
    EXPECT_EQ(ea::ObjectTypeOf(ea::GetConnectorByGuid(Repo(), connector.guid).Get()),
              ea::otConnector);
    EXPECT_EQ(ea::Name(ea::GetDiagramByGuid(Repo(), viaXml(diagram.guid)).Get()), diagram.name);
    // Both copied models declare 0 operations. FirstRow then gives an empty GUID and this lookup
    // is skipped.
    if (!method.guid.empty()) {
        EXPECT_EQ(ea::Name(ea::GetMethodByGuid(Repo(), viaXml(method.guid)).Get()), method.name);
    }
    // GUIDs compare without regard to case, as the file's columns do.
    std::string lower = element.guid;
    // Lowercases every letter of the GUID. The lookup must still find the element.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ea::GetElementByGuid(Repo(), lower));
}

// Each of the three texts names nothing in the model. Every lookup must answer an empty result
// rather than throw.
TEST_P(ModelRepositoryTest, AnUnknownGuidIsNoObjectAndNoFailure) {
    for (const std::string guid : {"{00000000-0000-0000-0000-000000000000}", "", "nonsense"}) {
        EXPECT_FALSE(ea::GetElementByGuid(Repo(), guid));
        EXPECT_FALSE(ea::GetPackageByGuid(Repo(), guid));
        EXPECT_FALSE(ea::GetAttributeByGuid(Repo(), guid));
        EXPECT_FALSE(ea::GetMethodByGuid(Repo(), guid));
        EXPECT_FALSE(ea::GetConnectorByGuid(Repo(), guid));
        EXPECT_FALSE(ea::GetDiagramByGuid(Repo(), guid));
    }
    // Objects of one kind are not found by the lookup of another.
    EXPECT_FALSE(ea::GetAttributeByGuid(Repo(), facts_.publishedPackageGuid));
}

// Follows the late-bound path: GetByName on a missing name answers empty, AddNew and Update create
// the tag, Value and Notes are set, and a second Update writes them. After Refresh, the name is
// found in a different letter case.
TEST_P(ModelRepositoryTest, ATaggedValueAddedLateBoundSurvivesReopening) {
    auto element = PublishedElement();
    ASSERT_TRUE(element);
    const ea::SHORT before = ea::Count(ea::TaggedValues(element.Get()).Get());
    // The steps a metadata completion takes, member by member through IDispatch.
    Variant tags = GetProperty(element.Get(), "TaggedValues");
    Variant missing =
        CallMethod(tags.ToDispatch().Get(), "GetByName", {Variant::FromString("Nieuw gegeven")});
    EXPECT_TRUE(missing.IsEmpty());
    Variant added = CallMethod(tags.ToDispatch().Get(), "AddNew",
                               {Variant::FromString("Nieuw gegeven"), Variant::FromString("")});
    // The count after reopening must be exactly one more, so these two Updates make one tag, not
    // two.
    CallMethod(added.ToDispatch().Get(), "Update");
    SetProperty(added.ToDispatch().Get(), "Value", Variant::FromString("<memo>"));
    SetProperty(added.ToDispatch().Get(), "Notes", Variant::FromString("Lange tekst é ü"));
    EXPECT_TRUE(CallMethod(added.ToDispatch().Get(), "Update").ToBool());
    Variant again = GetProperty(element.Get(), "TaggedValues");
    CallMethod(again.ToDispatch().Get(), "Refresh");
    EXPECT_FALSE(
        CallMethod(again.ToDispatch().Get(), "GetByName", {Variant::FromString("nieuw GEGEVEN")})
            .IsEmpty());

    // The element is released before Reopen, so no object from the old repository is still held.
    element.Reset();
    Reopen();
    auto reread = ea::GetByName(ea::TaggedValues(PublishedElement().Get()).Get(), "Nieuw gegeven");
    ASSERT_TRUE(reread);
    auto tag = reread.As<ea::IDualTaggedValue>();
    EXPECT_EQ(ea::Value(tag.Get()), "<memo>");
    EXPECT_EQ(ea::Notes(tag.Get()), "Lange tekst é ü");
    EXPECT_EQ(ea::Count(ea::TaggedValues(PublishedElement().Get()).Get()), before + 1);
}

// Needs at least two tags. Only the first is changed, and the second must keep its value after
// reopening.
TEST_P(ModelRepositoryTest, AChangedTaggedValueSurvivesReopeningAndOthersStay) {
    auto tags = ea::TaggedValues(PublishedElement().Get());
    ASSERT_GT(ea::Count(tags.Get()), 1);
    const ea::SHORT count = ea::Count(tags.Get());
    auto first = ea::GetAtAs<ea::IDualTaggedValue>(tags.Get(), 0);
    auto second = ea::GetAtAs<ea::IDualTaggedValue>(tags.Get(), 1);
    const std::string name = ea::Name(first.Get());
    const std::string otherValue = ea::Value(second.Get());
    // SetValue alone changes only this object. A fresh collection still shows the old value until
    // Update.
    ea::SetValue(first.Get(), "gewijzigd");
    // Not written before Update.
    EXPECT_NE(ea::Value(ea::GetAtAs<ea::IDualTaggedValue>(
                            ea::TaggedValues(PublishedElement().Get()).Get(), 0)
                            .Get()),
              "gewijzigd");
    EXPECT_TRUE(ea::Update(first.Get()));
    // Every object from the old repository is released before Reopen.
    first.Reset();
    second.Reset();
    tags.Reset();

    Reopen();
    auto reread = ea::TaggedValues(PublishedElement().Get());
    EXPECT_EQ(ea::Count(reread.Get()), count);
    auto tag = ea::GetAtAs<ea::IDualTaggedValue>(reread.Get(), 0);
    EXPECT_EQ(ea::Name(tag.Get()), name);
    EXPECT_EQ(ea::Value(tag.Get()), "gewijzigd");
    EXPECT_EQ(ea::Value(ea::GetAtAs<ea::IDualTaggedValue>(reread.Get(), 1).Get()), otherValue);
}

TEST_P(ModelRepositoryTest, XmiExportOfThePackageParsesAndHoldsItsClassesAndAttributes) {
    auto package = ea::GetPackageByGuid(Repo(), facts_.publishedPackageGuid);
    auto project = ea::GetProjectInterface(Repo());
    const auto xmiFile = zelvanto::testing::IsolatedEnvironment::TempDir() / "export.xmi";
    ea::SetSuppressEADialogs(Repo(), true);
    ea::ExportPackageXMI(project.Get(),
                         ea::GUIDtoXML(project.Get(), ea::PackageGUID(package.Get())),
                         ea::xmiEADefault, 2, -1, 1, 0, xmiFile.string());
    // Setting SetSuppressEADialogs through the dual interface must be visible on the repository.
    EXPECT_TRUE(repository_->DialogsSuppressed());

    pugi::xml_document doc;
    const auto parsed = doc.load_file(xmiFile.c_str());
    ASSERT_TRUE(parsed) << parsed.description();
    EXPECT_STREQ(doc.document_element().name(), "xmi:XMI");
    EXPECT_STREQ(doc.document_element().attribute("xmi:version").value(), "2.1");
    EXPECT_FALSE(std::filesystem::exists(xmiFile.string() + ".part"));

    // Every class and attribute below the package, read from the file directly.
    const ModelStore& store = repository_->Store();
    // A depth-first walk with an explicit stack, starting at the published package. Each popped id
    // pushes its child packages, and each of its elements, Note and Text excepted, must appear in
    // the export under the XML form of its GUID.
    std::vector<int> pending{store.PackageByGuid(facts_.publishedPackageGuid)->id};
    int classes = 0, attributes = 0;
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        for (const PackageRow* child : store.ChildPackages(id)) pending.push_back(child->id);
        for (const ObjectRow* element : store.ElementsOfPackage(id)) {
            if (element->type == "Note" || element->type == "Text") continue;  // not UML
            const std::string xmiId = ea::GUIDtoXML(project.Get(), element->guid);
            // A class nested in a class is its nested classifier.
            const auto node =
                doc.select_node(("/xmi:XMI/uml:Model//*[@xmi:id='" + xmiId + "']").c_str());
            ASSERT_TRUE(node) << element->name;
            EXPECT_EQ(node.node().attribute("name").value(), element->name);
            if (element->type == "Class") {
                ++classes;
                EXPECT_STREQ(node.node().attribute("xmi:type").value(), "uml:Class");
            }
            for (const AttributeRow* attribute : store.AttributesOf(element->id)) {
                ++attributes;
                EXPECT_TRUE(node.node().find_child_by_attribute("name", attribute->name.c_str()))
                    << attribute->name;
            }
        }
    }
    EXPECT_GT(classes, 0);
    EXPECT_GT(attributes, 0);
    const auto exportedClasses = doc.select_nodes("/xmi:XMI/uml:Model//*[@xmi:type='uml:Class']");
    // The number of uml:Class nodes anywhere under the model must equal the number of Class rows
    // found below the package. A class from outside the package would break this.
    EXPECT_EQ(static_cast<int>(exportedClasses.size()), classes);
    // Stereotypes and tagged values of the package travel in the extension.
    const auto packageEntry =
        doc.select_node(("//xmi:Extension/elements/element[@xmi:idref='EAPK_" +
                         ea::GUIDtoXML(project.Get(), facts_.publishedPackageGuid).substr(5) + "']")
                            .c_str());
    // The package entry's idref is "EAPK_" plus the XML form without its five-character "EAID_"
    // prefix, for example "EAPK_2AB7A09D_D0B6_4159_A23A_119C7935966B".
    ASSERT_TRUE(packageEntry);
    EXPECT_STREQ(packageEntry.node().child("properties").attribute("stereotype").value(),
                 GetParam().packageStereotypes.c_str());
    // For the Inkomen case, xrefs must contain "Name=Basismodel;".
    EXPECT_NE(std::string(packageEntry.node().child("xrefs").attribute("value").value())
                  .find("Name=" + GetParam().packageStereotypes + ";"),
              std::string::npos);
    // There must be one tag node per tagged value of the package's element.
    EXPECT_EQ(static_cast<int>(packageEntry.node().select_nodes("tags/tag").size()),
              ea::Count(ea::TaggedValues(PublishedElement().Get()).Get()));
    // The diagrams section may only be absent when the model has no diagrams.
    EXPECT_TRUE(doc.select_node("//xmi:Extension/diagrams") || facts_.diagrams == 0);

    // Ids are unique, also for tagged values whose GUIDs the file repeats. (EA's extension
    // repeats a connector's id in the links of the elements at its ends, and every profile
    // has its own "comment01": those are references, not model objects.)
    std::set<std::string> ids;
    // The union selects every xmi:id under the model plus the ids of tags in the extension. Each
    // id must be new to the set.
    for (const auto& node : doc.select_nodes("/xmi:XMI/uml:Model//*[@xmi:id] | "
                                             "/xmi:XMI/xmi:Extension/*/*//tag[@xmi:id]"))
        EXPECT_TRUE(ids.insert(node.node().attribute("xmi:id").value()).second)
            << node.node().attribute("xmi:id").value();
}

// One instantiation per ModelCase, named by its label: Inkomen, Monumenten and Sample.
INSTANTIATE_TEST_SUITE_P(Models, ModelRepositoryTest, ::testing::ValuesIn(testing::AllModelCases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace modelhost

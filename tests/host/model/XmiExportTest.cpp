// The host's XMI export against EA's: MonumentenMIM's root package node by node against
// EA's own export of it, the UML form of every connector kind, and the routine that finds
// a package by its path of names.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <functional>
#include <sstream>

#include "XmiComparison.h"
#include "model/GuidText.h"
#include "model/ModelStore.h"
#include "model/PackageExport.h"
#include "model/SampleModel.h"
#include "model/Sqlite.h"
#include "platform/Text.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using testing::CompareXmi;
using testing::ReadXmi;
using zelvanto::testing::CopyTestModel;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::TestModelsDir;

// The reference export that the first tests compare against.
fs::path EAExport() {
    return TestModelsDir() / "MonumentenMIM.xml";
}

// Rebuilds the technologies folder from the reference export on each call. The export under test
// then sees the same profiles as the reference, minus the custom one.
fs::path Technologies() {
    const fs::path folder = IsolatedEnvironment::Root() / "technologies";
    testing::InstallTechnologiesOf(EAExport(), folder);
    return folder;
}

// Each call writes to the same file in the isolated root, replacing the previous export.
fs::path Export(const fs::path& model, const std::string& package, XmiOptions options) {
    const fs::path file = IsolatedEnvironment::Root() / "export.xmi";
    ExportPackageXmi(model, package, file, options);
    return file;
}

TEST(XmiExportTest, MonumentenRootPackageIsWrittenNodeByNodeAsEAWroteIt) {
    XmiOptions options = DefaultXmiOptions();
    options.technologies = Technologies();
    const fs::path ours = Export(CopyTestModel("MonumentenMIM.qea"), "Model", options);

    const auto expected = ReadXmi(EAExport());
    const auto actual = ReadXmi(ours);
    // What is compared: all of EA's export but its profiles, primitive types and diagrams.
    EXPECT_EQ(expected.uml.size(), 183u);
    EXPECT_EQ(expected.applications.size(), 73u);
    EXPECT_EQ(expected.elements.size(), 50u);
    EXPECT_EQ(expected.connectors.size(), 6u);
    EXPECT_EQ(expected.tags, 243u);
    const auto differences = CompareXmi(expected, actual);
    // Lists at most 40 differences, so a broken export does not flood the log; the next line still
    // reports the total.
    for (std::size_t i = 0; i < differences.size() && i < 40; ++i) ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences";
}

TEST(XmiExportTest, TheComparisonSeesAChangedValueAMissingApplicationAndAMovedNode) {
    const auto expected = ReadXmi(EAExport());
    // An identical copy must give no differences, so the comparison reports nothing on its own.
    // Each of the five changes below should then produce exactly one line: a reference list, an
    // attribute value, an owner, a removed application key, and the first flattened key of the
    // first element.
    auto actual = expected;
    EXPECT_TRUE(CompareXmi(expected, actual).empty());
    actual.uml.at("EAID_6277018C_A2EC_4069_9625_487494821237").references = {"type=EAJava_long"};
    actual.uml.at("EAID_LI000002_A2EC_4069_9625_487494821237").attributes["value"] = "*";
    actual.uml.at("EAID_5C808AC9_CB09_4f4d_813E_821829856BA8").owner = "EAPK_other";
    actual.applications.erase(actual.applications.begin());
    actual.elements.begin()->second.erase(actual.elements.begin()->second.begin());
    EXPECT_EQ(CompareXmi(expected, actual).size(), 5u);
}

TEST(XmiExportTest, WithoutTechnologiesTheApplicationsKeepTheirStereotypesAndTagsStayLoose) {
    XmiOptions options = DefaultXmiOptions();
    // The folder is never created, so the export runs without any installed technologies.
    options.technologies = IsolatedEnvironment::Root() / "none";
    pugi::xml_document doc;
    ASSERT_TRUE(
        doc.load_file(Export(CopyTestModel("MonumentenMIM.qea"), "Model", options).c_str()));
    const auto model = doc.child("xmi:XMI").child("uml:Model");
    // The profile the model names, without the tagged values only its definition knows.
    const auto basis = model.child("VNGR_SIM_Grouping_NL:Basismodel");
    ASSERT_TRUE(basis);
    EXPECT_STREQ(basis.attribute("base_Package").value(),
                 "EAPK_45B88627_6F44_4b6d_BE77_3EC51BBE679E");
    // The tag must not appear on this application. The assertion after it expects a separate
    // thecustomprofile:Niveau element with the same base_Package.
    EXPECT_FALSE(basis.attribute("Niveau"));
    EXPECT_TRUE(model.find_child_by_attribute("thecustomprofile:Niveau", "base_Package",
                                              "EAPK_45B88627_6F44_4b6d_BE77_3EC51BBE679E"));
    // The profile's namespace must still be declared on the root element.
    EXPECT_STREQ(doc.child("xmi:XMI").attribute("xmlns:VNGR_SIM_Grouping_NL").value(),
                 "http://www.sparxsystems.com/profiles/VNGR_SIM_Grouping_NL/1.0");
}

// ---- the UML form of each kind of connector ----

struct ConnectorIds {
    // Filled from one t_connector row. source and target are the ids of the UML end properties,
    // built from the connector id.
    std::string id, start, end, source, target;
    std::string sourceAggregation, targetAggregation;  // of the UML ends
};

// Rows are searched in order and the first match wins, so the Interface row for Realisation must
// stay before the general Realisation row.
struct ConnectorKindCase {
    const char* type;
    const char* endType;  // "" for any
    // Where the connector stands in the UML part; {id}, {start}, {end}, {src}, {dst},
    // {srcAggregation}, {dstAggregation} are the connector's.
    std::vector<const char*> uml;
};

// Each XPath must match somewhere in the exported model for a connector of its kind. The table is
// built once and shared.
const std::vector<ConnectorKindCase>& ConnectorKinds() {
    static const std::vector<ConnectorKindCase> cases = {
        {"Association",
         "",
         {"//packagedElement[@xmi:type='uml:Association'][@xmi:id='{id}']"
          "[memberEnd/@xmi:idref='{dst}'][memberEnd/@xmi:idref='{src}']",
          "//*[@xmi:id='{dst}'][@association='{id}'][type/@xmi:idref='{end}']",
          "//*[@xmi:id='{src}'][@association='{id}'][type/@xmi:idref='{start}']"}},
        {"Aggregation",
         "",
         {"//packagedElement[@xmi:type='uml:Association'][@xmi:id='{id}']",
          "//*[@xmi:id='{src}'][@aggregation='{srcAggregation}'][type/@xmi:idref='{start}']",
          "//*[@xmi:id='{dst}'][@aggregation='{dstAggregation}'][type/@xmi:idref='{end}']"}},
        {"Generalization",
         "",
         {"//*[@xmi:id='{start}']/generalization[@xmi:id='{id}'][@general='{end}']"}},
        {"Dependency",
         "",
         {"//packagedElement[@xmi:type='uml:Dependency'][@xmi:id='{id}'][@client='{start}']"
          "[@supplier='{end}']"}},
        {"Usage",
         "",
         {"//packagedElement[@xmi:type='uml:Usage'][@xmi:id='{id}'][@client='{start}']"
          "[@supplier='{end}']"}},
        {"Realisation",
         "Interface",
         {"//*[@xmi:id='{start}']/interfaceRealization[@xmi:id='{id}'][@contract='{end}']"}},
        {"Realisation",
         "",
         {"//packagedElement[@xmi:type='uml:Realization'][@xmi:id='{id}'][@client='{start}']"
          "[@supplier='{end}']"}},
        {"Abstraction",
         "",
         {"//packagedElement[@xmi:type='uml:Abstraction'][@xmi:id='{id}'][@client='{start}']"
          "[@supplier='{end}']"}},
        {"Package",
         "",
         {"//packagedElement[@xmi:id='{start}']/packageImport[@xmi:id='{id}']"
          "[@importedPackage='{end}']"}},
        // Nesting is EA's notation for an element that another holds.
        {"Nesting", "", {"//*[@xmi:id='{end}']/nestedClassifier[@xmi:id='{start}']"}},
        {"NoteLink",
         "",
         {"//ownedComment[@xmi:id='{start}']/annotatedElement[@xmi:idref='{end}']"}},
    };
    return cases;
}

// Replaces every occurrence of each placeholder, in table order. With id "X", "[@xmi:id='{id}']"
// becomes "[@xmi:id='X']".
std::string Fill(std::string text, const ConnectorIds& ids) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"{id}", &ids.id},
        {"{start}", &ids.start},
        {"{end}", &ids.end},
        {"{src}", &ids.source},
        {"{dst}", &ids.target},
        {"{srcAggregation}", &ids.sourceAggregation},
        {"{dstAggregation}", &ids.targetAggregation}};
    for (const auto& [name, value] : fields)
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, std::string_view(name).size(), *value);
    return text;
}

// Package objects take the package form of the id and all other objects the general form, matching
// how the export names them.
std::string ObjectXmiId(const std::string& guid, const std::string& type) {
    return type == "Package" ? GuidToXmlPackage(guid) : GuidToXml(guid);
}

// Code 1 gives shared, 2 gives composite, and anything else, including 0, gives none.
const char* Aggregation(long long code) {
    return code == 1 ? "shared" : code == 2 ? "composite" : "none";
}

// Checks every connector of the model file in the export of its root package: its entry
// in EA's extension and its UML form. Answers the kinds seen.
std::set<std::string> CheckEveryConnector(const fs::path& model, const XmiOptions& options) {
    pugi::xml_document doc;
    const fs::path file = Export(model, "Model", options);
    EXPECT_TRUE(doc.load_file(file.c_str()));
    std::set<std::string> kinds;
    Database db(model, Database::Mode::ReadOnly);
    // The inner joins leave out any connector whose start or end object is not in t_object.
    Statement query = db.Prepare(
        "SELECT c.ea_guid, c.Connector_Type, c.SourceIsAggregate, c.DestIsAggregate, "
        "s.ea_guid, s.Object_Type, e.ea_guid, e.Object_Type FROM t_connector c "
        "JOIN t_object s ON s.Object_ID = c.Start_Object_ID "
        "JOIN t_object e ON e.Object_ID = c.End_Object_ID");
    while (query.Step()) {
        const std::string type = query.Text(1), endType = query.Text(7);
        // The aggregation columns are crossed. If DestIsAggregate is 2, the source end property
        // must carry aggregation "composite".
        ConnectorIds ids{GuidToXml(query.Text(0)),
                         ObjectXmiId(query.Text(4), query.Text(5)),
                         ObjectXmiId(query.Text(6), endType),
                         {},
                         {},
                         // The whole's end holds the diamond, the part's property the kind.
                         Aggregation(query.Int(3)),
                         Aggregation(query.Int(2))};
        // The end ids keep the connector id from its eighth character on, after a "EAID_src" or
        // "EAID_dst" prefix, so both ends share the connector's suffix.
        ids.source = "EAID_src" + ids.id.substr(7);
        ids.target = "EAID_dst" + ids.id.substr(7);
        const auto entry = doc.select_node(
            ("/xmi:XMI/xmi:Extension/connectors/connector[@xmi:idref='" + ids.id + "']").c_str());
        EXPECT_TRUE(entry) << type << " " << ids.id << " has no extension entry";
        if (entry) {
            // The extension entry must name the connector's type exactly as the model stores it.
            EXPECT_EQ(std::string(entry.node().child("properties").attribute("ea_type").value()),
                      type);
        }
        const auto kind = std::find_if(
            ConnectorKinds().begin(), ConnectorKinds().end(), [&](const ConnectorKindCase& c) {
                // An empty endType matches any end object type.
                return type == c.type && (!*c.endType || endType == c.endType);
            });
        // A kind with no row counts as a failure and is left out of the returned set.
        if (kind == ConnectorKinds().end()) {
            ADD_FAILURE() << "no expectation for connector kind " << type;
            continue;
        }
        // Labels keep the two Realisation rows apart: "Realisation to Interface" and
        // "Realisation".
        kinds.insert(std::string(kind->type) + (*kind->endType ? " to " : "") + kind->endType);
        // Each path starts with "//", so the prefix yields "/xmi:XMI/uml:Model//…", which searches
        // all descendants of the model.
        for (const char* path : kind->uml)
            EXPECT_TRUE(
                doc.select_node(Fill(std::string("/xmi:XMI/uml:Model") + path, ids).c_str()))
                << type << " " << ids.id << ": " << Fill(path, ids);
    }
    return kinds;
}

// The model is written fresh into the isolated root before being checked.
TEST(XmiExportTest, EveryConnectorKindOfTheSampleModelHasItsUmlForm) {
    const fs::path model = IsolatedEnvironment::Root() / "Sample.qea";
    WriteSampleModel(model);
    const auto kinds = CheckEveryConnector(model, DefaultXmiOptions());
    // The sample model holds every kind of the table.
    EXPECT_EQ(kinds.size(), ConnectorKinds().size());
}

TEST(XmiExportTest, EveryConnectorOfInkomenIsExported) {
    const auto kinds = CheckEveryConnector(CopyTestModel("InkomenMIM.qea"), DefaultXmiOptions());
    // The file holds only these three kinds, and each must match its row.
    EXPECT_EQ(kinds, (std::set<std::string>{"Aggregation", "Association", "Generalization"}));
}

// ---- finding the package ----

struct PathCase {
    const char* path;
    const char* packageGuid;  // empty when no package answers
};

// Lets the test framework show the path instead of the raw bytes of the struct.
void PrintTo(const PathCase& path, std::ostream* out) {
    *out << '"' << path.path << '"';
}

class PackagePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PackagePathTest, APathOfNamesFindsItsPackageOrSaysWhatIsMissing) {
    const fs::path model = CopyTestModel("MonumentenMIM.qea");
    {
        Database db(model, Database::Mode::ReadWrite);
        db.Execute("UPDATE t_package SET Name = 'Dia/gram' WHERE Package_ID = 3");
    }
    Database db(model, Database::Mode::ReadOnly);
    // A non-empty GUID means the path must resolve. An empty one means a ModelError whose message
    // contains "has no package" is expected.
    if (*GetParam().packageGuid) {
        const int id = FindPackageByPath(db, GetParam().path);
        Statement guid = db.Prepare("SELECT ea_guid FROM t_package WHERE Package_ID = ?");
        guid.Bind(1, std::int64_t{id});
        ASSERT_TRUE(guid.Step());
        EXPECT_EQ(guid.Text(0), GetParam().packageGuid);
    } else {
        try {
            FindPackageByPath(db, GetParam().path);
            FAIL() << "found a package";
        } catch (const ModelError& e) {
            EXPECT_NE(e.Message().find("has no package"), std::string::npos) << e.Message();
        }
    }
}

// The failing paths cover a name that lacks its root ("Monumenten"), a trailing slash, an empty
// path, and "Dia" standing alone where only "Dia/gram" exists.
INSTANTIATE_TEST_SUITE_P(
    Paths, PackagePathTest,
    ::testing::Values(PathCase{"Model", "{D040C4C1-C4BF-4862-8C06-8C29A73FBAC9}"},
                      PathCase{"Model/Monumenten", "{45B88627-6F44-4b6d-BE77-3EC51BBE679E}"},
                      PathCase{"Model/Monumenten/Dia/gram",
                               "{5B6708DC-CE09-4284-8DCE-DD1B744BB652}"},
                      PathCase{"Model/Monumenten/Dia", ""}, PathCase{"Monumenten", ""},
                      PathCase{"Model/", ""}, PathCase{"", ""}));

TEST(XmiExportTest, AFailedExportLeavesNoFileAndSaysWhy) {
    const fs::path model = CopyTestModel("MonumentenMIM.qea");
    // The parent folder does not exist, so the export must fail with XmiError and must not create
    // the folder.
    const fs::path target = IsolatedEnvironment::Root() / "missing" / "out.xmi";
    EXPECT_THROW(ExportPackageXmi(model, "Model", target), XmiError);
    EXPECT_FALSE(fs::exists(target.parent_path()));
    const fs::path here = IsolatedEnvironment::Root() / "out.xmi";
    // An unknown package and a missing model file both raise ModelError.
    EXPECT_THROW(ExportPackageXmi(model, "Model/Nothing", here), ModelError);
    EXPECT_THROW(ExportPackageXmi(IsolatedEnvironment::Root() / "none.qea", "Model", here),
                 ModelError);
    // No ".part" file may remain in the root after any of these failures, and the target must not
    // exist either.
    for (const auto& entry : fs::directory_iterator(IsolatedEnvironment::Root()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_FALSE(fs::exists(here));
}

}  // namespace
}  // namespace modelhost

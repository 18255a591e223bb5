// The metadata completion dialog against the reference service and a copy of a real model:
// what it asks the service, what it lists, what it writes into the model file (read back from
// the file itself), what it counts and what the user is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "base/Logger.h"
#include "model/Repository.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/xml/XmlDocument.h"
#include "service/Settings.h"
#include "support/DialogTesting.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ModelSql.h"
#include "support/ServiceDialogTest.h"
#include "support/TableDispatch.h"
#include "ui/MetadataForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ea = platform::ea;
using com::ComPtr;
using platform::ui::TMsgDlgType;
using platform::ui::TScriptedUserInterface;
using refservice::MetadataEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

constexpr const char* ConfirmationText =
    "Please make a backup of your .EAP/.QEA file first!\r\n\r\n"
    "Proceed with adding the missing required metadata?";

std::string ReadyText(int count) {
    return "Ready (" + std::to_string(count) +
           " changes).\r\n\r\nNB. It may be necessary to reload the model before changes are "
           "visible.";
}

// ---- the model file, read and changed with SQL ----------------------------------------------

using testing::ExecSql;

// The rows of a query, each as its columns' texts ("" for NULL).
std::vector<std::vector<std::string>> Rows(const std::filesystem::path& file,
                                           const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::vector<std::vector<std::string>> rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The stored tagged value of one owner: its value and notes, or nothing when it is missing.
struct StoredTag {
    std::string Value;
    std::string Notes;
    bool operator==(const StoredTag&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoredTag& tag) {
    return out << "{\"" << tag.Value << "\", \"" << tag.Notes << "\"}";
}

std::optional<StoredTag> ElementTag(const std::filesystem::path& file, int objectId,
                                    const std::string& name) {
    const auto rows = Rows(file, "SELECT Value, Notes FROM t_objectproperties WHERE Object_ID = " +
                                     std::to_string(objectId) + " AND Property = '" + name + "'");
    if (rows.empty()) return std::nullopt;
    EXPECT_EQ(rows.size(), 1u) << "object " << objectId << " holds " << name << " twice";
    return StoredTag{rows[0][0], rows[0][1]};
}

std::optional<std::string> ElementValue(const std::filesystem::path& file, int objectId,
                                        const std::string& name) {
    const auto tag = ElementTag(file, objectId, name);
    return tag ? std::optional<std::string>(tag->Value) : std::nullopt;
}

int CountRows(const std::filesystem::path& file, const std::string& sql) {
    const auto rows = Rows(file, sql);
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
}

std::optional<StoredTag> ConnectorTag(const std::filesystem::path& file, int connectorId,
                                      const std::string& name) {
    const auto rows =
        Rows(file, "SELECT VALUE, NOTES FROM t_connectortag WHERE ElementID = " +
                       std::to_string(connectorId) + " AND Property = '" + name + "'");
    if (rows.empty()) return std::nullopt;
    EXPECT_EQ(rows.size(), 1u) << "connector " << connectorId << " holds " << name << " twice";
    return StoredTag{rows[0][0], rows[0][1]};
}

// Gives an element stereotypes through the model's stereotype list (as EA keeps several).
void SetStereotypes(const std::filesystem::path& file, int objectId,
                    const std::vector<std::string>& names) {
    std::string description;
    for (const auto& name : names)
        description += "@STEREO;Name=" + name + ";FQName=Test::" + name + ";@ENDSTEREO;";
    const std::string guid =
        "(SELECT ea_guid FROM t_object WHERE Object_ID = " + std::to_string(objectId) + ")";
    ExecSql(file, "DELETE FROM t_xref WHERE Name = 'Stereotypes' AND Client = " + guid + ";" +
                      "INSERT INTO t_xref (XrefID, Name, Type, Description, Client) VALUES "
                      "('{TEST-XREF-" +
                      std::to_string(objectId) +
                      "}', 'Stereotypes', "
                      "'element property', '" +
                      description + "', " + guid +
                      ");"
                      "UPDATE t_object SET Stereotype = '" +
                      names.front() + "' WHERE Object_ID = " + std::to_string(objectId) + ";");
}

// ---- a model item served late-bound, for the kinds the model file does not hold -------------

class FakeItem : public testing::TTableDispatch<> {
  public:
    FakeItem(int objectType, com::Variant subtype) {
        FTable.Add(com::DispMember::Property(u"ObjectType", 1, [objectType](const com::DispArgs&) {
            return com::Variant::FromI4(objectType);
        }));
        FTable.Add(com::DispMember::Property(u"Subtype", 2,
                                             [subtype](const com::DispArgs&) { return subtype; }));
    }
};

std::string ConstructOfFake(int objectType, com::Variant subtype) {
    const ComPtr<FakeItem> item = com::MakeCom<FakeItem>(objectType, std::move(subtype));
    return ConstructOf(item.Get());
}

TEST(MetadataConstructTest, ObjectTypeAndSubtypeGiveTheConstructWord) {
    struct Case {
        int objectType;
        com::Variant subtype;
        const char* construct;
    };
    const Case cases[] = {
        {ea::otElement, com::Variant::FromI4(0), "class"},
        {ea::otElement, com::Variant::FromI4(1), "class"},
        {ea::otElement, com::Variant::FromI4(2), "class"},
        {ea::otElement, com::Variant::FromI4(3), "class"},
        {ea::otElement, com::Variant::FromI4(17), "class"},
        {ea::otElement, com::Variant::FromI4(4), ""},
        {ea::otElement, com::Variant::FromI4(8), ""},
        {ea::otElement, com::Variant::FromI4(-1), ""},
        {ea::otElement, com::Variant::FromString("17"), "class"},  // read as an integer
        {ea::otPackage, com::Variant(), "package"},
        {ea::otConnector, com::Variant::FromString("Generalization"), "generalization"},
        {ea::otConnector, com::Variant::FromString("generalization"), "association"},
        {ea::otConnector, com::Variant::FromString(""), "association"},
        {ea::otConnector, com::Variant::FromString("Strong"), "association"},
        {ea::otConnectorEnd, com::Variant(), "associationend"},
        {ea::otAttribute, com::Variant(), "attribute"},
        {ea::otDatatype, com::Variant(), "datatype"},
        {ea::otMethod, com::Variant(), ""},
        {ea::otDiagram, com::Variant(), ""},
        {ea::otTaggedValue, com::Variant(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConstructOfFake(c.objectType, c.subtype), c.construct)
            << "ObjectType " << c.objectType << ", Subtype " << c.subtype.ToString();
}

TEST(MetadataConstructTest, StereotypesSplitAtCommasAndLineBreaksWithoutTrimming) {
    EXPECT_THAT(SplitStereotypes("featureType"), ElementsAre("featureType"));
    EXPECT_THAT(SplitStereotypes("a,b"), ElementsAre("a", "b"));
    EXPECT_THAT(SplitStereotypes(",a,,b,"), ElementsAre("a", "b"));
    EXPECT_THAT(SplitStereotypes("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(SplitStereotypes("a, b "), ElementsAre("a", " b "));
    EXPECT_THAT(SplitStereotypes(""), IsEmpty());
    EXPECT_THAT(SplitStereotypes(",\r\n,"), IsEmpty());
}

// ---- TMetadata -----------------------------------------------------------------------------

TMetadata EntryOf(const std::string& xml) {
    platform::xml::TXmlDocument document;
    EXPECT_TRUE(document.LoadXML(xml)) << xml;
    return TMetadata(document.DocumentElement());
}

TEST(MetadataEntryTest, KeysAreSortedKeptOnceAndFoundWhateverTheirCase) {
    const TMetadata entry = EntryOf(
        "<metagegeven><naam> Herkomst </naam><keys><key>Class|Objecttype</key>"
        "<key>attribute|Attribuutsoort</key><key>CLASS|objecttype</key>"
        "<key>association|Relatiesoort</key></keys></metagegeven>");
    EXPECT_EQ(entry.Name(), "Herkomst");
    EXPECT_THAT(entry.Keys(), ElementsAre("association|Relatiesoort", "attribute|Attribuutsoort",
                                          "Class|Objecttype"));
    EXPECT_TRUE(entry.HasKey("class|objecttype"));
    EXPECT_TRUE(entry.HasKey("ATTRIBUTE|ATTRIBUUTSOORT"));
    EXPECT_FALSE(entry.HasKey("class|attribuutsoort"));
    EXPECT_FALSE(entry.HasKey("class"));
    EXPECT_FALSE(entry.Values().has_value());
}

TEST(MetadataEntryTest, ValuesAreSortedAndAbsentWithoutAnyValue) {
    const TMetadata withValues = EntryOf(
        "<metagegeven><naam>Indicatie</naam><waarden><waarde>Nee</waarde><waarde>ja</waarde>"
        "<waarde>Zie groep</waarde></waarden></metagegeven>");
    ASSERT_TRUE(withValues.Values().has_value());
    EXPECT_THAT(*withValues.Values(), ElementsAre("ja", "Nee", "Zie groep"));
    EXPECT_THAT(withValues.Keys(), IsEmpty());

    // An empty "waarden" element lists no value: the entry takes free text.
    EXPECT_FALSE(EntryOf("<metagegeven><naam>X</naam><waarden/></metagegeven>").Values());
    // An empty "waarde" is still a value.
    const TMetadata emptyValue =
        EntryOf("<metagegeven><naam>X</naam><waarden><waarde/></waarden></metagegeven>");
    ASSERT_TRUE(emptyValue.Values().has_value());
    EXPECT_THAT(*emptyValue.Values(), ElementsAre(""));
}

TEST(MetadataEntryTest, AnEntryWithoutNameIsMalformed) {
    platform::xml::TXmlDocument document;
    ASSERT_TRUE(document.LoadXML("<metagegeven><keys><key>class|x</key></keys></metagegeven>"));
    EXPECT_THROW(TMetadata{document.DocumentElement()}, EMetadataError);
}

// ---- the dialog ----------------------------------------------------------------------------

class MetadataFormTest : public testing::TServiceDialogTest<> {
  protected:
    void SetUp() override {
        TServiceDialogTest::SetUp();
        Change([](refservice::Scenario& s) {
            s.Releases = {"MIM:1.0", "Gemeente:2.1"};
            s.Metadata = {};
        });
        ModelFile = testing::CopyTestModel("MonumentenMIM.qea");
    }
    void TearDown() override {
        Repository.Reset();
        TServiceDialogTest::TearDown();
    }
    void Offer(std::vector<MetadataEntry> entries) {
        Change([&](refservice::Scenario& s) { s.Metadata = std::move(entries); });
    }

    // Opens the model file (after the test's own changes to it).
    void OpenModel() { Repository = modelhost::Repository::Open(ModelFile); }

    // A dialog on the stack for the open model.
    std::unique_ptr<TMetadataFrm> MakeForm() {
        auto form = std::make_unique<TMetadataFrm>(nullptr);
        form->SetFreeOnClose(false);
        form->SetRepository(ComPtr<ea::IDualRepository>(Repository.Get()));
        return form;
    }

    // Shows a dialog with `entry` chosen and the value set, then presses Execute.
    int Run(const std::string& entryName, std::function<void(TMetadataFrm&)> choose) {
        OpenModel();
        auto form = MakeForm();
        ShowWith(*form, [&] {
            Choose(form->MetadataComboBox, entryName);
            if (choose) choose(*form);
            form->OKButton->click();
        });
        return form->Count();
    }

    // Picks an item of a list as the user does (which raises the list's handler).
    static void Choose(QComboBox* box, const std::string& text) {
        const int index = box->findText(QString::fromStdString(text));
        ASSERT_GE(index, 0) << text << " is not listed";
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::vector<refservice::LoggedRequest> MetadataRequests() const {
        std::vector<refservice::LoggedRequest> found;
        for (auto& request : Service.Log().Requests())
            if (request.Path == "/zelvanto-executor/metagegevens") found.push_back(request);
        return found;
    }
    std::vector<std::string> MetadataQueries() const {
        std::vector<std::string> queries;
        for (const auto& request : MetadataRequests()) queries.push_back(request.Query);
        return queries;
    }
    int ConfigRequests() const {
        int count = 0;
        for (auto& request : Service.Log().Requests())
            if (request.Path == "/zelvanto-executor/config") ++count;
        return count;
    }
    // The widgets of `among` in the order of the form's focus chain, from the first of them.
    static std::vector<QWidget*> FocusChainOf(const std::vector<QWidget*>& among) {
        std::vector<QWidget*> chain;
        QWidget* widget = among.front();
        do {
            if (std::find(among.begin(), among.end(), widget) != among.end())
                chain.push_back(widget);
            widget = widget->nextInFocusChain();
        } while (widget != among.front() && chain.size() < among.size());
        return chain;
    }
    static std::string ReadLog() { return testing::ReadWholeFile(LogFilePath()); }

    std::string LoadFailure(const std::string& query, const std::string& proxy = "") const {
        return "Error getting config XML from \"" + Service.ServiceUrl() + "metagegevens?" + query +
               "\" using proxy \"" + proxy + "\"";
    }

    std::filesystem::path ModelFile;
    ComPtr<modelhost::Repository> Repository;
};

// Model facts of MonumentenMIM used below: element 1 is the package "Monumenten" (stereotype
// Basismodel, "Herkomst" = "Gemeente Delft"), element 5 the package "Model Monumenten" (Domein,
// "Herkomst" blank), element 10 "Bouwtype" (Objecttype, "Herkomst" blank); elements 6 to 9
// carry a blank "herkomst" and no stereotype; element 7 is joined to 6, 8, 9, 10 and 11 by
// connectors 6, 4, 5, 3 and 2, and element 3 to 7 by connector 1.

TEST_F(MetadataFormTest, ShowsTheControlsAndLoadsTheDefaultProcessesMetadata) {
    ZelvantoSettings->SetDefaultProcessName("gemeente:2.1");
    Offer({{"beta", {"class|x"}, {}}, {"Gamma", {"class|x"}, {"z", "A", "m"}}, {"Alpha", {}, {}}});
    OpenModel();
    auto form = MakeForm();
    const auto result = ShowWith(*form, [&] {
        EXPECT_EQ(form->windowTitle(), "Complement required MIM tagged values");
        EXPECT_THAT(Items(form->ProcessComboBox), ElementsAre("MIM:1.0", "Gemeente:2.1"));
        EXPECT_EQ(form->ProcessComboBox->currentText(), "Gemeente:2.1");
        EXPECT_THAT(Items(form->MIMVersionComboBox), ElementsAre("1.0", "1.1", "1.2"));
        EXPECT_EQ(form->MIMVersionComboBox->currentText(), "1.1");
        // Sorted by name ignoring case; the first is chosen.
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Alpha", "beta", "Gamma"));
        EXPECT_EQ(form->MetadataComboBox->currentText(), "Alpha");
        EXPECT_TRUE(form->ValueEdit->isVisible());
        EXPECT_FALSE(form->ValueComboBox->isVisible());
        EXPECT_FALSE(form->OverwriteCheckBox->isChecked());
        EXPECT_FALSE(form->AddAsMemoCheckbox->isChecked());
        EXPECT_EQ(form->OverwriteCheckBox->text(), "Overwrite existing values");
        EXPECT_EQ(form->AddAsMemoCheckbox->text(), "Add as memo field");
        EXPECT_EQ(form->OKButton->text(), "Execute");
        EXPECT_EQ(form->CancelButton->text(), "Cancel");
        EXPECT_EQ(form->findChild<QComboBox*>("ProcessComboBox"), form->ProcessComboBox);
        EXPECT_EQ(form->findChild<QLineEdit*>("ValueEdit"), form->ValueEdit);
        // The tab order puts the value before the name.
        const std::vector<QWidget*> order = {
            form->ProcessComboBox,   form->MIMVersionComboBox, form->ValueComboBox,
            form->ValueEdit,         form->MetadataComboBox,   form->OverwriteCheckBox,
            form->AddAsMemoCheckbox, form->OKButton,           form->CancelButton};
        EXPECT_EQ(FocusChainOf(order), order);
        form->CancelButton->click();
    });
    EXPECT_EQ(result, platform::ui::mrCancel);
    EXPECT_THAT(MetadataQueries(), ElementsAre("version=2.1&mimVersion=1.1"));
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
    // Closing frees the entries.
    EXPECT_EQ(form->MetadataComboBox->count(), 0);
    EXPECT_EQ(form->SelectedMetadata(), nullptr);
}

// The dialog is as wide as its caption and its longest entries need: a name or value is
// shown whole, not cut ("Indicatie materiële histor").
TEST_F(MetadataFormTest, TheDialogIsSizedToItsCaptionAndLongestEntries) {
    const std::string longName =
        "Indicatie materi\xC3\xAB"
        "le historie van het gegeven";
    const std::string longValue = "Niet van toepassing op dit gegevensbestand";
    Offer({{"Alpha", {"class|x"}, {}}, {longName, {"class|x"}, {"Ja", longValue, "Nee"}}});
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] {
        const QFontMetrics metrics = form->fontMetrics();
        const int titleBar = form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_GE(form->width(), metrics.horizontalAdvance(form->windowTitle()) + 2 * titleBar);
        // Room for the text and the drop-down arrow.
        EXPECT_GE(form->MetadataComboBox->width(),
                  metrics.horizontalAdvance(QString::fromStdString(longName)) + 24);
        // The entry with values chosen as the user does: its list takes the edit's place.
        form->MetadataComboBox->setCurrentIndex(1);
        emit form->MetadataComboBox->activated(1);
        QApplication::processEvents();
        ASSERT_TRUE(form->ValueComboBox->isVisible());
        EXPECT_GE(form->ValueComboBox->width(),
                  metrics.horizontalAdvance(QString::fromStdString(longValue)) + 24);
        form->CancelButton->click();
    });
}

TEST_F(MetadataFormTest, TheProcessChosenGivesTheVersionSent) {
    struct Case {
        std::vector<std::string> processes;
        std::string defaultProcess;
        std::string chosen;
        std::string query;
    };
    const Case cases[] = {
        // The text behind the first colon, encoded.
        {{"A:B:C"}, "A:B:C", "A:B:C", "version=B%3AC&mimVersion=1.1"},
        {{"MIM:1.0", "Gemeente:2.1"}, "MIM:1.0", "MIM:1.0", "version=1.0&mimVersion=1.1"},
        // A name without colon is sent whole.
        {{"Release 2024"}, "Release 2024", "Release 2024", "version=Release+2024&mimVersion=1.1"},
        // No process equal to the default: the last one.
        {{"MIM:1.0", "Gemeente:2.1", "Rijk:3.0"},
         "Other:9",
         "Rijk:3.0",
         "version=3.0&mimVersion=1.1"},
        {{"MIM:1.0", "Rijk:3.0"}, "", "Rijk:3.0", "version=3.0&mimVersion=1.1"},
        // No processes at all: still asked, with an empty version.
        {{}, "MIM:1.0", "", "version=&mimVersion=1.1"},
    };
    OpenModel();
    for (const auto& c : cases) {
        Change([&](refservice::Scenario& s) { s.Releases = c.processes; });
        ZelvantoSettings->LoadAvailableConfigs();
        ZelvantoSettings->SetDefaultProcessName(c.defaultProcess);
        Service.Log().Clear();
        auto form = MakeForm();
        ShowWith(*form, [&] {
            EXPECT_EQ(form->ProcessComboBox->currentText().toStdString(), c.chosen)
                << c.defaultProcess;
        });
        EXPECT_THAT(MetadataQueries(), ElementsAre(c.query)) << c.defaultProcess;
    }
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(MetadataFormTest, ProcessesAreLoadedFromTheServiceOnlyWhenNoneAreKnown) {
    OpenModel();
    ShowWith(*MakeForm(), nullptr);
    EXPECT_EQ(ConfigRequests(), 1);
    EXPECT_THAT(ZelvantoSettings->AvailableProcesses(), ElementsAre("MIM:1.0", "Gemeente:2.1"));

    Change([](refservice::Scenario& s) { s.Releases = {"Changed:5"}; });
    auto form = MakeForm();
    ShowWith(*form, [&] {
        EXPECT_THAT(Items(form->ProcessComboBox), ElementsAre("MIM:1.0", "Gemeente:2.1"));
    });
    EXPECT_EQ(ConfigRequests(), 1);
}

TEST_F(MetadataFormTest, AFailingConfigurationLoadReachesTheOpener) {
    ZelvantoSettings->SetPassword("wrong");
    OpenModel();
    auto form = MakeForm();
    bool opened = false;
    QTimer::singleShot(0, form.get(), [&] {
        opened = form->isVisible();
        form->reject();
    });
    EXPECT_THROW(
        {
            try {
                form->ShowModal();
            } catch (const platform::Exception& error) {
                EXPECT_STREQ(error.what(), "Invalid username and/or password");
                throw;
            }
        },
        platform::Exception);
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_THAT(MetadataRequests(), IsEmpty());
}

TEST_F(MetadataFormTest, ChangingProcessOrMimVersionLoadsThatVersionsEntries) {
    Change([](refservice::Scenario& s) {
        s.Metadata = {{"Default", {}, {}}};
        s.MetadataByVersion["1.0|1.1"] = {{"MIM 1.1 tag", {}, {}}};
        s.MetadataByVersion["1.0|1.2"] = {{"MIM 1.2 tag", {}, {"x"}}, {"Another", {}, {}}};
        s.MetadataByVersion["2.1|1.2"] = {{"Gemeente tag", {}, {}}};
    });
    ZelvantoSettings->SetDefaultProcessName("MIM:1.0");
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] {
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("MIM 1.1 tag"));
        Choose(form->MIMVersionComboBox, "1.2");
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Another", "MIM 1.2 tag"));
        EXPECT_TRUE(form->ValueEdit->isVisible());
        Choose(form->MetadataComboBox, "MIM 1.2 tag");
        EXPECT_TRUE(form->ValueComboBox->isVisible());
        EXPECT_FALSE(form->ValueEdit->isVisible());
        Choose(form->ProcessComboBox, "Gemeente:2.1");
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Gemeente tag"));
        EXPECT_EQ(form->SelectedMetadata()->Name(), "Gemeente tag");
        EXPECT_TRUE(form->ValueEdit->isVisible());
        Choose(form->MIMVersionComboBox, "1.0");
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Default"));
    });
    EXPECT_THAT(MetadataQueries(),
                ElementsAre("version=1.0&mimVersion=1.1", "version=1.0&mimVersion=1.2",
                            "version=2.1&mimVersion=1.2", "version=2.1&mimVersion=1.0"));
}

TEST_F(MetadataFormTest, ProcessTextCannotAddOrCutQueryValues) {
    // Without encoding, "&" would add a second mimVersion and "#" would cut the query.
    Change([](refservice::Scenario& s) {
        s.Releases = {"P:1&mimVersion=9#x y"};
        s.Metadata = {{"Wrong", {}, {}}};
        s.MetadataByVersion["1&mimVersion=9#x y|1.1"] = {{"Right", {}, {}}};
    });
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] { EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Right")); });
    EXPECT_THAT(MetadataQueries(), ElementsAre("version=1%26mimVersion%3D9%23x+y&mimVersion=1.1"));
}

TEST_F(MetadataFormTest, TheValueListShowsTheEntrysSortedValuesAndFreeTextOtherwise) {
    Offer({{"Indicatie", {}, {"Nee", "Ja", "Zie groep"}}, {"Toelichting", {}, {}}});
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] {
        EXPECT_EQ(form->MetadataComboBox->currentText(), "Indicatie");
        EXPECT_TRUE(form->ValueComboBox->isVisible());
        EXPECT_FALSE(form->ValueEdit->isVisible());
        EXPECT_THAT(Items(form->ValueComboBox), ElementsAre("Ja", "Nee", "Zie groep"));
        EXPECT_EQ(form->ValueComboBox->currentText(), "Ja");

        form->ValueEdit->setText("left over");
        Choose(form->MetadataComboBox, "Toelichting");
        EXPECT_FALSE(form->ValueComboBox->isVisible());
        EXPECT_TRUE(form->ValueEdit->isVisible());
        EXPECT_EQ(form->ValueEdit->text(), "");

        Choose(form->MetadataComboBox, "Indicatie");
        EXPECT_THAT(Items(form->ValueComboBox), ElementsAre("Ja", "Nee", "Zie groep"));
    });
}

TEST_F(MetadataFormTest, AFailedRequestIsLoggedAndShownAndLeavesTheListEmpty) {
    Offer({{"Herkomst", {}, {}}});
    Change([](refservice::Scenario& s) { s.Faults["metagegevens"].Status = 500; });
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] { EXPECT_EQ(form->MetadataComboBox->count(), 0); });
    const std::string message = LoadFailure("version=2.1&mimVersion=1.1");
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text, message);
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(UI->Messages()[0].buttons, platform::ui::mbOK);
    EXPECT_THAT(ReadLog(), HasSubstr("[error]"));
    EXPECT_THAT(ReadLog(), HasSubstr(message + "; HTTP status code: 500"));
    EXPECT_THAT(ReadLog(), Not(HasSubstr("secret")));
}

TEST_F(MetadataFormTest, AnUnreachableServiceIsShownWithTheProxyWithoutItsCredentials) {
    // A proxy that refuses the connection: the request itself fails.
    ZelvantoSettings->LoadAvailableConfigs();
    ZelvantoSettings->SetProxy("http://proxyuser:proxypass@127.0.0.1:1");
    OpenModel();
    auto form = MakeForm();
    EXPECT_NO_THROW(ShowWith(*form, nullptr));
    ASSERT_EQ(UI->Messages().size(), 1u);
    const std::string shown = UI->Messages()[0].text;
    EXPECT_THAT(shown, HasSubstr("Error getting config XML from \"" + Service.ServiceUrl() +
                                 "metagegevens?version="));
    EXPECT_THAT(shown, HasSubstr("\" using proxy \"http://127.0.0.1:1"));
    EXPECT_THAT(shown, Not(HasSubstr("proxypass")));
    EXPECT_THAT(shown, Not(HasSubstr("proxyuser")));
    EXPECT_THAT(ReadLog(), HasSubstr(shown));
    EXPECT_THAT(ReadLog(), Not(HasSubstr("proxypass")));
}

TEST_F(MetadataFormTest, ABodyThatIsNotXmlGivesAnEmptyListWithoutMessage) {
    Offer({{"Herkomst", {}, {}}});
    Change([](refservice::Scenario& s) { s.Faults["metagegevens"].MalformedBody = true; });
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] { EXPECT_EQ(form->MetadataComboBox->count(), 0); });
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(MetadataFormTest, AnEntryWithoutNameStopsTheListBehindTheEntriesBeforeIt) {
    Change([](refservice::Scenario& s) {
        s.RawMetadata =
            "<?xml version=\"1.0\"?><metagegevens>"
            "<metagegeven><naam>Zeta</naam></metagegeven>"
            "<metagegeven><naam>Alpha</naam></metagegeven>"
            "<metagegeven><keys><key>class|x</key></keys></metagegeven>"
            "<metagegeven><naam>Beta</naam></metagegeven>"
            "<other><naam>Not an entry</naam></other>"
            "</metagegevens>";
    });
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] {
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Alpha", "Zeta"));
        EXPECT_EQ(form->MetadataComboBox->currentText(), "Alpha");
    });
    const std::string message = LoadFailure("version=2.1&mimVersion=1.1");
    EXPECT_THAT(UI->MessageTexts(), ElementsAre(message));
    EXPECT_THAT(ReadLog(), HasSubstr(message));
}

TEST_F(MetadataFormTest, TheDocumentIsReadInTheEncodingItDeclares) {
    Change([](refservice::Scenario& s) {
        s.MetadataEncoding = "ISO-8859-1";
        s.Metadata = {{"Indicatie materiële historie", {}, {"Ja", "Één"}}};
    });
    OpenModel();
    auto form = MakeForm();
    ShowWith(*form, [&] {
        EXPECT_THAT(Items(form->MetadataComboBox), ElementsAre("Indicatie materiële historie"));
        EXPECT_THAT(Items(form->ValueComboBox), ElementsAre("Ja", "Één"));
    });
}

TEST_F(MetadataFormTest, BlankAndMissingTaggedValuesAreCompletedAndExistingOnesKept) {
    Offer({{"Herkomst", {"CLASS|objecttype", "class|Basismodel", "Class|DOMEIN"}, {}}});
    const int before = CountRows(ModelFile, "SELECT COUNT(*) FROM t_objectproperties");
    const std::string HerkomstNotes = ElementTag(ModelFile, 5, "Herkomst")->Notes;
    ExecSql(ModelFile,
            "DELETE FROM t_objectproperties WHERE Object_ID = 10 AND "
            "Property = 'Herkomst'");
    const int count =
        Run("Herkomst", [](TMetadataFrm& form) { form.ValueEdit->setText("Kadaster"); });
    EXPECT_EQ(count, 2);
    EXPECT_THAT(UI->MessageTexts(), ElementsAre(ConfirmationText, ReadyText(2)));
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(UI->Messages()[0].buttons, platform::ui::mbYes | platform::ui::mbNo);
    EXPECT_EQ(UI->Messages()[1].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(Repository->ModelViewRefreshCount(), 1);
    Repository.Reset();

    // Read back from the file: the blank one filled (its notes kept), the missing one created,
    // the filled one kept.
    EXPECT_EQ(ElementTag(ModelFile, 5, "Herkomst"), (StoredTag{"Kadaster", HerkomstNotes}));
    EXPECT_EQ(ElementTag(ModelFile, 10, "Herkomst"), (StoredTag{"Kadaster", ""}));
    EXPECT_EQ(ElementValue(ModelFile, 1, "Herkomst"), "Gemeente Delft");
    // Elements without a matching stereotype are left alone.
    EXPECT_EQ(ElementValue(ModelFile, 6, "herkomst"), "");
    EXPECT_EQ(ElementValue(ModelFile, 47, "Herkomst"), "");
    EXPECT_EQ(CountRows(ModelFile, "SELECT COUNT(*) FROM t_objectproperties"), before);
}

TEST_F(MetadataFormTest, OverwriteReplacesExistingValues) {
    Offer({{"Herkomst", {"class|objecttype", "class|basismodel", "class|domein"}, {}}});
    const int count = Run("Herkomst", [](TMetadataFrm& form) {
        form.ValueEdit->setText("Kadaster");
        form.OverwriteCheckBox->setChecked(true);
    });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(UI->MessageTexts().back(), ReadyText(3));
    Repository.Reset();
    for (const int element : {1, 5, 10})
        EXPECT_EQ(ElementValue(ModelFile, element, "Herkomst"), "Kadaster") << element;
}

TEST_F(MetadataFormTest, BlankCurrentTextsAreCompletedWithoutOverwrite) {
    // A memo field with blank notes, and a value of blanks and control characters only.
    ExecSql(ModelFile,
            "UPDATE t_objectproperties SET Value = '<memo>', Notes = ' ' || char(9) "
            "WHERE Object_ID = 5 AND Property = 'Herkomst';"
            "UPDATE t_objectproperties SET Value = '  ' || char(13) || char(10) "
            "WHERE Object_ID = 10 AND Property = 'Herkomst';"
            "UPDATE t_objectproperties SET Value = '<memo>', Notes = 'Staat in de notes' "
            "WHERE Object_ID = 1 AND Property = 'Herkomst';");
    Offer({{"Herkomst", {"class|objecttype", "class|basismodel", "class|domein"}, {"BRK"}}});
    EXPECT_EQ(Run("Herkomst", nullptr), 2);
    Repository.Reset();
    // Without the memo option only the value is written; the notes stay as they were.
    EXPECT_EQ(ElementTag(ModelFile, 5, "Herkomst"), (StoredTag{"BRK", " \t"}));
    EXPECT_EQ(ElementValue(ModelFile, 10, "Herkomst"), "BRK");
    // A memo field is judged by its notes.
    EXPECT_EQ(ElementTag(ModelFile, 1, "Herkomst"), (StoredTag{"<memo>", "Staat in de notes"}));
}

TEST_F(MetadataFormTest, AsMemoTheValueGoesIntoTheNotes) {
    Offer({{"Herkomst", {"class|objecttype", "class|domein"}, {"Kadaster", "BRK"}}});
    const int count = Run("Herkomst", [](TMetadataFrm& form) {
        Choose(form.ValueComboBox, "Kadaster");
        form.AddAsMemoCheckbox->setChecked(true);
    });
    EXPECT_EQ(count, 2);
    Repository.Reset();
    EXPECT_EQ(ElementTag(ModelFile, 5, "Herkomst"), (StoredTag{"<memo>", "Kadaster"}));
    EXPECT_EQ(ElementTag(ModelFile, 10, "Herkomst"), (StoredTag{"<memo>", "Kadaster"}));
}

TEST_F(MetadataFormTest, AnyOfSeveralStereotypesMatchesWhateverItsCase) {
    SetStereotypes(ModelFile, 8, {"a", "featureType"});
    SetStereotypes(ModelFile, 9, {"featureType", "b"});
    SetStereotypes(ModelFile, 6, {"a", "c"});
    Offer({{"herkomst", {"Class|Featuretype"}, {}}});
    const int count = Run("herkomst", [](TMetadataFrm& form) { form.ValueEdit->setText("GML"); });
    EXPECT_EQ(count, 2);
    Repository.Reset();
    EXPECT_EQ(ElementValue(ModelFile, 8, "herkomst"), "GML");
    EXPECT_EQ(ElementValue(ModelFile, 9, "herkomst"), "GML");
    EXPECT_EQ(ElementValue(ModelFile, 6, "herkomst"), "");
}

TEST_F(MetadataFormTest, AttributesOfTheElementsAreCompleted) {
    ExecSql(ModelFile, "UPDATE t_attribute SET Stereotype = 'Attribuutsoort' WHERE Object_ID = 8");
    const int before = CountRows(ModelFile, "SELECT COUNT(*) FROM t_attributetag");
    Offer({{"Indicatie materiële historie", {"attribute|attribuutsoort"}, {"Nee", "Ja"}}});
    const int count = Run("Indicatie materiële historie", nullptr);
    EXPECT_EQ(count, 5);  // the five attributes of "Bouwactiviteit"
    Repository.Reset();
    const auto rows = Rows(ModelFile,
                           "SELECT a.Name, t.VALUE FROM t_attributetag t JOIN t_attribute a ON "
                           "a.ID = t.ElementID WHERE t.Property = 'Indicatie materiële historie' "
                           "ORDER BY a.ID");
    EXPECT_THAT(rows,
                ElementsAre(ElementsAre("bouwjaarklasse", "Ja"), ElementsAre("bouwjaarTot", "Ja"),
                            ElementsAre("bouwjaarVan", "Ja"), ElementsAre("indicatie", "Ja"),
                            ElementsAre("omschrijving", "Ja")));
    EXPECT_EQ(CountRows(ModelFile, "SELECT COUNT(*) FROM t_attributetag"), before + 5);
}

TEST_F(MetadataFormTest, ConnectorsAreVisitedOnceForEachOfTheirElements) {
    ExecSql(ModelFile, "UPDATE t_connector SET Stereotype = 'Relatiesoort'");
    Offer({{"Authentiek", {"association|relatiesoort"}, {}}});
    struct Case {
        bool overwrite;
        std::string value;
        int count;
    };
    // Six connectors, each between two elements of the set.
    const Case cases[] = {{false, "Ja", 6}, {true, "Ja", 12}, {false, "", 12}};
    for (const auto& c : cases) {
        ExecSql(ModelFile, "DELETE FROM t_connectortag WHERE Property = 'Authentiek'");
        const int count = Run("Authentiek", [&](TMetadataFrm& form) {
            form.ValueEdit->setText(QString::fromStdString(c.value));
            form.OverwriteCheckBox->setChecked(c.overwrite);
        });
        EXPECT_EQ(count, c.count) << c.overwrite << " " << c.value;
        EXPECT_EQ(UI->MessageTexts().back(), ReadyText(c.count));
        Repository.Reset();
        for (int connector = 1; connector <= 6; ++connector)
            EXPECT_EQ(ConnectorTag(ModelFile, connector, "Authentiek"), (StoredTag{c.value, ""}))
                << connector;
    }
}

TEST_F(MetadataFormTest, OnlyConnectorsOfSubtypeGeneralizationAreGeneralizations) {
    ExecSql(ModelFile,
            "UPDATE t_connector SET Stereotype = 'Generalisatie';"
            "UPDATE t_connector SET SubType = 'Generalization' WHERE Connector_ID = 3;"
            "UPDATE t_connector SET SubType = 'generalization' WHERE Connector_ID = 4;");
    Offer({{"Authentiek", {"generalization|generalisatie"}, {}}});
    EXPECT_EQ(Run("Authentiek", [](TMetadataFrm& form) { form.ValueEdit->setText("Nee"); }), 1);
    Repository.Reset();
    EXPECT_EQ(ConnectorTag(ModelFile, 3, "Authentiek"), (StoredTag{"Nee", ""}));
    EXPECT_EQ(ConnectorTag(ModelFile, 4, "Authentiek"), std::nullopt);
}

TEST_F(MetadataFormTest, ALargerModelIsCompletedOnceAndASecondRunFindsNothingLeft) {
    ModelFile = testing::CopyTestModel("InkomenMIM.qea");
    // What the file predicts: the items of those stereotypes without a filled "Herkomst".
    const int objecttypes =
        CountRows(ModelFile,
                  "SELECT COUNT(*) FROM t_object o WHERE o.Stereotype = 'Objecttype' AND NOT "
                  "EXISTS (SELECT 1 FROM t_objectproperties p WHERE p.Object_ID = o.Object_ID "
                  "AND p.Property = 'Herkomst' AND trim(p.Value) <> '')");
    const int attribuutsoorten =
        CountRows(ModelFile,
                  "SELECT COUNT(*) FROM t_attribute a WHERE a.Stereotype = 'Attribuutsoort' AND "
                  "NOT EXISTS (SELECT 1 FROM t_attributetag t WHERE t.ElementID = a.ID AND "
                  "t.Property = 'Herkomst' AND trim(t.VALUE) <> '')");
    ASSERT_GT(objecttypes, 0);
    ASSERT_GT(attribuutsoorten, 0);
    Offer({{"Herkomst", {"class|Objecttype", "attribute|Attribuutsoort"}, {"Gemeente", "Rijk"}}});

    EXPECT_EQ(Run("Herkomst", nullptr), objecttypes + attribuutsoorten);
    EXPECT_EQ(UI->MessageTexts().back(), ReadyText(objecttypes + attribuutsoorten));
    Repository.Reset();
    EXPECT_EQ(CountRows(ModelFile,
                        "SELECT COUNT(*) FROM t_objectproperties p JOIN t_object o ON "
                        "o.Object_ID = p.Object_ID WHERE p.Property = 'Herkomst' AND "
                        "o.Stereotype = 'Objecttype' AND p.Value = 'Gemeente'"),
              objecttypes);
    EXPECT_EQ(CountRows(ModelFile,
                        "SELECT COUNT(*) FROM t_attributetag t JOIN t_attribute a ON "
                        "a.ID = t.ElementID WHERE t.Property = 'Herkomst' AND "
                        "a.Stereotype = 'Attribuutsoort' AND t.VALUE = 'Gemeente'"),
              attribuutsoorten);

    EXPECT_EQ(Run("Herkomst", nullptr), 0);
    EXPECT_EQ(UI->MessageTexts().back(), ReadyText(0));
}

TEST_F(MetadataFormTest, ARunThatChangesNothingStillReportsWithoutRefreshing) {
    Offer({{"Herkomst", {"class|unknown stereotype"}, {}}});
    const auto before = Rows(ModelFile, "SELECT * FROM t_objectproperties ORDER BY PropertyID");
    EXPECT_EQ(Run("Herkomst", [](TMetadataFrm& form) { form.ValueEdit->setText("x"); }), 0);
    EXPECT_THAT(UI->MessageTexts(), ElementsAre(ConfirmationText, ReadyText(0)));
    EXPECT_EQ(Repository->ModelViewRefreshCount(), 0);
    Repository.Reset();
    EXPECT_EQ(Rows(ModelFile, "SELECT * FROM t_objectproperties ORDER BY PropertyID"), before);
}

TEST_F(MetadataFormTest, AnsweringNoWritesNothingAndClosesTheDialog) {
    Offer({{"Herkomst", {"class|domein"}, {}}});
    UI->AnswerNext(platform::ui::mrNo);
    OpenModel();
    auto form = MakeForm();
    const auto result = ShowWith(*form, [&] {
        form->ValueEdit->setText("Kadaster");
        form->OKButton->click();
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(result, platform::ui::mrOk);
    EXPECT_THAT(UI->MessageTexts(), ElementsAre(ConfirmationText));
    EXPECT_EQ(Repository->ModelViewRefreshCount(), 0);
    Repository.Reset();
    EXPECT_EQ(ElementValue(ModelFile, 5, "Herkomst"), "");
}

TEST_F(MetadataFormTest, ExecuteWithoutEntriesIsRefusedBeforeAnyModelAccess) {
    Offer({});
    OpenModel();
    auto form = MakeForm();
    const auto before = Rows(ModelFile, "SELECT * FROM t_objectproperties ORDER BY PropertyID");
    const auto result = ShowWith(*form, [&] { form->OKButton->click(); });
    EXPECT_EQ(result, platform::ui::mrOk);
    ASSERT_EQ(UI->Messages().size(), 2u);
    EXPECT_EQ(UI->Messages()[0].text, ConfirmationText);
    EXPECT_EQ(UI->Messages()[1].type, TMsgDlgType::mtError);
    EXPECT_THAT(UI->Messages()[1].text, HasSubstr("No tagged value is chosen"));
    EXPECT_EQ(Repository->ModelViewRefreshCount(), 0);
    Repository.Reset();
    EXPECT_EQ(Rows(ModelFile, "SELECT * FROM t_objectproperties ORDER BY PropertyID"), before);
}

TEST_F(MetadataFormTest, AFailingWriteEndsTheRunKeepingWhatWasWritten) {
    // The model refuses to store the tagged value of element 7.
    ExecSql(ModelFile,
            "CREATE TRIGGER refuse_element_7 BEFORE UPDATE ON t_objectproperties "
            "WHEN NEW.Object_ID = 7 BEGIN SELECT RAISE(ABORT, 'locked element'); END;");
    Offer({{"herkomst", {"class|objecttype"}, {}}});
    for (const int element : {6, 7, 8}) SetStereotypes(ModelFile, element, {"Objecttype"});
    OpenModel();
    auto form = MakeForm();
    const auto result = ShowWith(*form, [&] {
        Choose(form->MetadataComboBox, "herkomst");
        form->ValueEdit->setText("Rijk");
        form->OKButton->click();
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(result, platform::ui::mrOk);
    ASSERT_EQ(UI->Messages().size(), 2u);
    EXPECT_EQ(UI->Messages()[1].type, TMsgDlgType::mtError);
    EXPECT_THAT(UI->Messages()[1].text, HasSubstr("locked element"));
    EXPECT_EQ(Repository->ModelViewRefreshCount(), 0);
    EXPECT_EQ(form->Count(), 1);
    Repository.Reset();
    EXPECT_EQ(ElementValue(ModelFile, 6, "herkomst"), "Rijk");
    EXPECT_EQ(ElementValue(ModelFile, 7, "herkomst"), "");
    EXPECT_EQ(ElementValue(ModelFile, 8, "herkomst"), "");
}

TEST_F(MetadataFormTest, TheDialogFreesItselfOnceClosed) {
    Offer({{"Herkomst", {"class|domein"}, {}}});
    OpenModel();
    QPointer<TMetadataFrm> shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMetadataFrm*>(widget); form && form->isVisible())
                shown = form;
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->MetadataComboBox->count(), 1);
        shown->CancelButton->click();
    });
    EXPECT_EQ(TMetadataFrm::ShowFor(nullptr, ComPtr<ea::IDualRepository>(Repository.Get())),
              platform::ui::mrCancel);
    ASSERT_TRUE(shown);  // freed by the event loop, not before the opener is back
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(MetadataFormTest, AnOpenerWhoseProcessLoadFailsGetsTheErrorAndNoDialogIsLeft) {
    ZelvantoSettings->SetPassword("wrong");
    OpenModel();
    EXPECT_THROW(TMetadataFrm::ShowFor(nullptr, ComPtr<ea::IDualRepository>(Repository.Get())),
                 platform::Exception);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TMetadataFrm*>(widget), nullptr);
}

}  // namespace
}  // namespace zelvanto

/*
 * Writes a fixed sample EA model into a new SQLite file and reports what it wrote. SampleWriter
 * inserts one row per call into the model tables, binding every value, counts each kind of row in
 * its facts, and adds the cross-reference rows that list an item's stereotypes. Fill builds the
 * fixed model through it, and AddGeneratedElements can then pad the model with generated packages
 * and classes. WriteSampleModel runs both inside one transaction, so a failure leaves no
 * half-written rows in the file.
 */
#include "SampleModel.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "Sqlite.h"

namespace modelhost {

namespace {

// A stereotype name and its profile; both go into the reference text, while only the name can
// reach an object's Stereotype column.
struct Stereotype {
    std::string name;
    std::string profile;
};

// Inserts rows with bound values and keeps the counts the tests compare with.
class SampleWriter {
  public:
    // The writer borrows the database, which must outlive it.
    explicit SampleWriter(Database& db) : db_(db) {}

    // Returns the new Package_ID from the last insert, which callers pass on as a parent or owner;
    // a parentId of 0 makes a root package.
    int Package(const std::string& name, int parentId, const std::string& guid,
                const std::string& notes = {}) {
        Statement insert = db_.Prepare(
            "INSERT INTO t_package (Name, Parent_ID, Notes, ea_guid) VALUES (?, ?, ?, ?)");
        insert.Bind(1, name).Bind(2, std::int64_t{parentId}).Bind(3, notes).Bind(4, guid);
        insert.Run();
        ++facts.packages;
        return static_cast<int>(db_.LastInsertId());
    }

    // The element row of a package carries its stereotypes and tagged values.
    int PackageElement(int packageId, int parentPackageId, const std::string& name,
                       const std::string& guid, const std::vector<Stereotype>& stereotypes) {
        // The package's element row reuses the package's GUID, sits in the parent package and
        // keeps the package's own id as text in PDATA1: package 2 under package 1 gives Package_ID
        // 1 and PDATA1 "2". It also counts as an element in facts.
        return Object("Package", name, parentPackageId, guid, stereotypes, 0,
                      std::to_string(packageId));
    }

    int Object(const std::string& type, const std::string& name, int packageId,
               const std::string& guid, const std::vector<Stereotype>& stereotypes, int ntype = 0,
               const std::string& pdata1 = {}, const std::string& notes = {}) {
        // Only the first stereotype goes into the Stereotype column, while all of them go into the
        // reference row; ParentID is always 0.
        Statement insert = db_.Prepare(
            "INSERT INTO t_object (Object_Type, Name, Note, Package_ID, Stereotype, NType, "
            "PDATA1, ea_guid, ParentID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)");
        insert.Bind(1, type).Bind(2, name).Bind(3, notes).Bind(4, std::int64_t{packageId});
        insert.Bind(5, stereotypes.empty() ? std::string() : stereotypes.front().name);
        insert.Bind(6, std::int64_t{ntype}).Bind(7, pdata1).Bind(8, guid);
        insert.Run();
        const int id = static_cast<int>(db_.LastInsertId());
        ++facts.elements;
        // The reference row is keyed by the element's GUID, so callers must pass a GUID even when
        // there are no stereotypes.
        StereotypeRefs(guid, "element property", stereotypes);
        return id;
    }

    int Attribute(int objectId, const std::string& name, const std::string& type, int pos,
                  const std::string& guid, const std::string& stereotype = {},
                  const std::string& lower = "1", const std::string& upper = "1") {
        // Bounds are text, "1".."1" unless given; Scope, Classifier and Notes are fixed.
        Statement insert = db_.Prepare(
            "INSERT INTO t_attribute (Object_ID, Name, Scope, Stereotype, LowerBound, UpperBound, "
            "Notes, Pos, Classifier, Type, ea_guid) VALUES (?, ?, 'Public', ?, ?, ?, '', ?, '0', "
            "?, ?)");
        insert.Bind(1, std::int64_t{objectId}).Bind(2, name).Bind(3, stereotype).Bind(4, lower);
        insert.Bind(5, upper).Bind(6, std::int64_t{pos}).Bind(7, type).Bind(8, guid);
        insert.Run();
        const int id = static_cast<int>(db_.LastInsertId());
        ++facts.attributes;
        // Only a stereotyped attribute gets a reference row, and its profile is always "MIM".
        if (!stereotype.empty()) StereotypeRefs(guid, "attribute property", {{stereotype, "MIM"}});
        return id;
    }

    void Operation(int objectId, const std::string& name, const std::string& type,
                   const std::string& guid) {
        Statement insert = db_.Prepare(
            "INSERT INTO t_operation (Object_ID, Name, Scope, Type, Stereotype, Notes, Pos, "
            "ea_guid) VALUES (?, ?, 'Public', ?, '', '', 0, ?)");
        insert.Bind(1, std::int64_t{objectId}).Bind(2, name).Bind(3, type).Bind(4, guid);
        insert.Run();
        ++facts.operations;
    }

    int Connector(const std::string& type, const std::string& name, int start, int end,
                  const std::string& guid, const std::string& stereotype = {},
                  const std::string& destRole = {}, const std::string& destCard = {}) {
        // Direction is fixed and SubType is NULL; only the destination role and cardinality can be
        // set, and the source ones stay empty.
        Statement insert = db_.Prepare(
            "INSERT INTO t_connector (Name, Direction, Notes, Connector_Type, SubType, "
            "SourceCard, DestCard, SourceRole, DestRole, Start_Object_ID, End_Object_ID, "
            "Stereotype, ea_guid) VALUES (?, 'Source -> Destination', '', ?, NULL, '', ?, '', ?, "
            "?, ?, ?, ?)");
        insert.Bind(1, name).Bind(2, type).Bind(3, destCard).Bind(4, destRole);
        insert.Bind(5, std::int64_t{start}).Bind(6, std::int64_t{end}).Bind(7, stereotype);
        insert.Bind(8, guid);
        insert.Run();
        const int id = static_cast<int>(db_.LastInsertId());
        ++facts.connectors;
        if (!stereotype.empty()) StereotypeRefs(guid, "connector property", {{stereotype, "MIM"}});
        return id;
    }

    void ElementTag(int objectId, const std::string& name, const std::string& value,
                    const std::string& notes = {}) {
        // Only element tags can carry notes; the attribute and connector tags below always pass
        // empty notes.
        Tag("INSERT INTO t_objectproperties (Object_ID, Property, Value, Notes, ea_guid) "
            "VALUES (?, ?, ?, ?, ?)",
            objectId, name, value, notes);
        ++facts.elementTags;
    }
    void AttributeTag(int attributeId, const std::string& name, const std::string& value) {
        // The owner goes into the ElementID column here, holding the attribute's id, as the
        // connector tag's does with the connector's id.
        Tag("INSERT INTO t_attributetag (ElementID, Property, VALUE, NOTES, ea_guid) "
            "VALUES (?, ?, ?, ?, ?)",
            attributeId, name, value, {});
        ++facts.attributeTags;
    }
    void ConnectorTag(int connectorId, const std::string& name, const std::string& value) {
        Tag("INSERT INTO t_connectortag (ElementID, Property, VALUE, NOTES, ea_guid) "
            "VALUES (?, ?, ?, ?, ?)",
            connectorId, name, value, {});
        ++facts.connectorTags;
    }

    int Diagram(int packageId, const std::string& name, const std::string& guid) {
        // Every diagram is 'Logical' with ParentID 0; the returned Diagram_ID is what Show takes.
        Statement insert = db_.Prepare(
            "INSERT INTO t_diagram (Package_ID, ParentID, Diagram_Type, Name, Notes, Stereotype, "
            "ea_guid) VALUES (?, 0, 'Logical', ?, '', '', ?)");
        insert.Bind(1, std::int64_t{packageId}).Bind(2, name).Bind(3, guid);
        insert.Run();
        ++facts.diagrams;
        return static_cast<int>(db_.LastInsertId());
    }

    // Each box is 120 wide and 80 high, with vertical coordinates negated: left 100, top 100 gives
    // RectTop -100, RectLeft 100, RectRight 220, RectBottom -180.
    void Show(int diagramId, int objectId, int left, int top) {
        Statement insert = db_.Prepare(
            "INSERT INTO t_diagramobjects (Diagram_ID, Object_ID, RectTop, RectLeft, RectRight, "
            "RectBottom, Sequence) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, std::int64_t{diagramId}).Bind(2, std::int64_t{objectId});
        insert.Bind(3, std::int64_t{-top}).Bind(4, std::int64_t{left});
        insert.Bind(5, std::int64_t{left + 120}).Bind(6, std::int64_t{-top - 80});
        // The sequence runs on across every diagram this writer fills, starting at 1.
        insert.Bind(7, std::int64_t{++sequence_});
        insert.Run();
    }

    // Counts only the rows of the public insert methods; tag GUIDs and stereotype reference rows
    // are not counted.
    SampleModelFacts facts;

  private:
    void Tag(const char* sql, int ownerId, const std::string& name, const std::string& value,
             const std::string& notes) {
        Statement insert = db_.Prepare(sql);
        insert.Bind(1, std::int64_t{ownerId}).Bind(2, name).Bind(3, value).Bind(4, notes);
        // Each tag row takes the next serial GUID, so tags need no GUID from the caller.
        insert.Bind(5, NextGuid("7A9E0000"));
        insert.Run();
    }

    void StereotypeRefs(const std::string& clientGuid, const std::string& type,
                        const std::vector<Stereotype>& stereotypes) {
        // Without stereotypes no reference row is written.
        if (stereotypes.empty()) return;
        std::string description;
        // Two stereotypes give "@STEREO;Name=Objecttype;FQName=MIM::Objecttype;@ENDSTEREO;"
        // followed by the same block for Featuretype with profile GML, in list order.
        for (const Stereotype& s : stereotypes)
            description +=
                "@STEREO;Name=" + s.name + ";FQName=" + s.profile + "::" + s.name + ";@ENDSTEREO;";
        Statement insert = db_.Prepare(
            "INSERT INTO t_xref (XrefID, Name, Type, Visibility, Description, Client, Supplier) "
            "VALUES (?, 'Stereotypes', ?, 'Public', ?, ?, '<none>')");
        insert.Bind(1, NextGuid("5E7E0000")).Bind(2, type).Bind(3, description).Bind(4, clientGuid);
        insert.Run();
    }

    // Fixed, distinct GUIDs, so that every written model is the same.
    std::string NextGuid(std::string_view prefix) {
        // Twelve digits plus the terminator fit in 13 chars; serial_ is shared by both prefixes,
        // so the first call yields "{<prefix>-0000-4000-8000-000000000001}" and no two calls
        // repeat a tail.
        char tail[13];
        std::snprintf(tail, sizeof tail, "%012d", ++serial_);
        return "{" + std::string(prefix) + "-0000-4000-8000-" + tail + "}";
    }

    Database& db_;
    int serial_ = 0;
    int sequence_ = 0;
};

// Returns the writer's counts together with the GUIDs and names the tests look things up by.
SampleModelFacts Fill(SampleWriter& w) {
    const std::string publishedGuid = "{0A1B2C3D-0001-4E5F-8A9B-000000000002}";
    const int root = w.Package("Model", 0, "{0A1B2C3D-0001-4E5F-8A9B-000000000001}");
    const int published = w.Package("Voorbeeldmodel", root, publishedGuid,
                                    "Een klein informatiemodel om mee te testen.");
    const int domain = w.Package("Personen", published, "{0A1B2C3D-0001-4E5F-8A9B-000000000003}");
    const int external = w.Package("Extern", root, "{0A1B2C3D-0001-4E5F-8A9B-000000000004}");

    // The element row shares publishedGuid with its package row, the GUID that
    // facts.publishedPackageGuid reports.
    const int publishedElement = w.PackageElement(published, root, "Voorbeeldmodel", publishedGuid,
                                                  {{"informatiemodel", "MIM"}});
    w.ElementTag(publishedElement, "zelvanto", "model");
    w.ElementTag(publishedElement, "MIM versie", "1.1.1");
    w.ElementTag(publishedElement, "Informatiedomein", "Voorbeelden");
    // The tag value is the literal "<memo>" while the text itself goes into Notes.
    w.ElementTag(publishedElement, "Toelichting", "<memo>", "Een model & een toelichting.");
    const int domainElement =
        w.PackageElement(domain, published, "Personen", "{0A1B2C3D-0001-4E5F-8A9B-000000000003}",
                         {{"Domein", "MIM"}});
    w.ElementTag(domainElement, "Herkomst", "Voorbeeld");
    w.PackageElement(external, root, "Extern", "{0A1B2C3D-0001-4E5F-8A9B-000000000004}",
                     {{"Extern", "MIM"}});

    const std::string personGuid = "{0A1B2C3D-0002-4E5F-8A9B-000000000001}";
    const int person = w.Object("Class", "Persoon", domain, personGuid, {{"Objecttype", "MIM"}}, 0,
                                {}, "Een mens.");
    w.ElementTag(person, "Definitie", "Een mens van vlees en bloed.");
    w.ElementTag(person, "Herkomst", "Voorbeeld");
    const std::string nameGuid = "{0A1B2C3D-0003-4E5F-8A9B-000000000001}";
    const int name = w.Attribute(person, "naam", "CharacterString", 0, nameGuid, "Attribuutsoort");
    w.AttributeTag(name, "Definitie", "De naam van de persoon.");
    w.AttributeTag(name, "Authentiek", "Authentiek");
    // Lower bound "0" here; the upper bound keeps its default "1".
    const int born = w.Attribute(person, "geboortedatum", "Date", 1,
                                 "{0A1B2C3D-0003-4E5F-8A9B-000000000002}", "Attribuutsoort", "0");
    w.AttributeTag(born, "Definitie", "De dag van geboorte.");
    const std::string methodGuid = "{0A1B2C3D-0004-4E5F-8A9B-000000000001}";
    w.Operation(person, "leeftijd", "Integer", methodGuid);

    const int address = w.Object("Class", "Adres", domain, "{0A1B2C3D-0002-4E5F-8A9B-000000000002}",
                                 {{"Objecttype", "MIM"}});
    w.ElementTag(address, "Definitie", "Een plek om te wonen.");
    w.Attribute(address, "straat", "CharacterString", 0, "{0A1B2C3D-0003-4E5F-8A9B-000000000003}",
                "Attribuutsoort");
    w.Attribute(address, "huisnummer", "Integer", 1, "{0A1B2C3D-0003-4E5F-8A9B-000000000004}",
                "Attribuutsoort");

    const std::string employeeGuid = "{0A1B2C3D-0002-4E5F-8A9B-000000000003}";
    // Two stereotypes from two profiles; "Objecttype" lands in the Stereotype column, and
    // facts.twoStereotypes lists both in this same order.
    const int employee = w.Object("Class", "Medewerker", domain, employeeGuid,
                                  {{"Objecttype", "MIM"}, {"Featuretype", "GML"}});
    w.ElementTag(employee, "Definitie", "Een persoon in dienst.");

    const int gender = w.Object("Enumeration", "Geslacht", domain,
                                "{0A1B2C3D-0002-4E5F-8A9B-000000000004}", {{"Enumeratie", "MIM"}});
    w.Attribute(gender, "man", "", 0, "{0A1B2C3D-0003-4E5F-8A9B-000000000005}", "Enumeratiewaarde");
    w.Attribute(gender, "vrouw", "", 1, "{0A1B2C3D-0003-4E5F-8A9B-000000000006}",
                "Enumeratiewaarde");
    w.Object("DataType", "Postcode", domain, "{0A1B2C3D-0002-4E5F-8A9B-000000000005}",
             {{"Primitief datatype", "MIM"}});

    const int outside =
        w.Object("Class", "Buitenstaander", external, "{0A1B2C3D-0002-4E5F-8A9B-000000000006}", {});
    w.Attribute(outside, "kenmerk", "CharacterString", 0, "{0A1B2C3D-0003-4E5F-8A9B-000000000007}");

    const std::string livesGuid = "{0A1B2C3D-0005-4E5F-8A9B-000000000001}";
    const int lives = w.Connector("Association", "woont op", person, address, livesGuid,
                                  "Relatiesoort", "adres", "1");
    w.ConnectorTag(lives, "Definitie", "Het adres waar de persoon woont.");
    w.ConnectorTag(lives, "Authentiek", "Basisgegeven");
    // Start is the employee and end the person; the empty name is stored as is.
    const int isA = w.Connector("Generalization", "", employee, person,
                                "{0A1B2C3D-0005-4E5F-8A9B-000000000002}", "Generalisatie");
    w.ConnectorTag(isA, "Herkomst", "Voorbeeld");

    const std::string diagramGuid = "{0A1B2C3D-0006-4E5F-8A9B-000000000001}";
    const int diagram = w.Diagram(domain, "Personen", diagramGuid);
    w.Show(diagram, person, 100, 100);
    w.Show(diagram, address, 400, 100);
    w.Show(diagram, employee, 100, 300);

    // Counts first, then the fixed names and GUIDs.
    SampleModelFacts facts = w.facts;
    facts.publishedPackageGuid = publishedGuid;
    facts.publishedPackageName = "Voorbeeldmodel";
    facts.externalElementName = "Buitenstaander";
    facts.twoStereotypeElementGuid = employeeGuid;
    facts.twoStereotypes = "Objecttype,Featuretype";
    facts.elementGuid = personGuid;
    facts.attributeGuid = nameGuid;
    facts.methodGuid = methodGuid;
    facts.connectorGuid = livesGuid;
    facts.diagramGuid = diagramGuid;
    return facts;
}

// Packages of up to 1000 generated classes under a package "Gegenereerd" of the root, until
// the model holds `elementCount` elements.
void AddGeneratedElements(Database& db, SampleWriter& w, int elementCount) {
    // Takes the first package whose Parent_ID is 0; with no root package nothing is generated.
    Statement root = db.Prepare("SELECT Package_ID FROM t_package WHERE Parent_ID = 0");
    if (!root.Step()) return;
    const int rootId = static_cast<int>(root.Int(0));
    // Kinds 7, 8 and 9 mark packages, classes and attributes; Fill's GUIDs use 0001 to 0006 in
    // that field, so they never clash. The 38 characters plus terminator fit in 40.
    auto guid = [](int kind, int n) {
        char text[40];
        std::snprintf(text, sizeof text, "{0A1B2C3D-%04d-4E5F-8A9B-%012d}", kind, n);
        return std::string(text);
    };
    constexpr int perPackage = 1000;
    // inPackage starts full, so the first pass opens "Deel 1" before any class is written.
    int packages = 0, classes = 0, inPackage = perPackage, packageId = 0;
    const int parent = w.Package("Gegenereerd", rootId, guid(7, 0));
    w.PackageElement(parent, rootId, "Gegenereerd", guid(7, 0), {});
    // Package elements count too, and each pass adds exactly one element, so the loop stops at
    // elementCount exactly: the small model's 9 elements, plus "Gegenereerd" makes 10, "Deel 1"
    // 11, then 989 classes reach 1000.
    while (w.facts.elements < elementCount) {
        if (inPackage == perPackage) {
            const std::string name = "Deel " + std::to_string(++packages);
            packageId = w.Package(name, parent, guid(7, packages));
            w.PackageElement(packageId, parent, name, guid(7, packages), {});
            inPackage = 0;
            // Goes back to the check, since the package element may already reach elementCount.
            continue;
        }
        ++classes;
        const int id =
            w.Object("Class", "Klasse " + std::to_string(classes), packageId, guid(8, classes), {});
        w.Attribute(id, "kenmerk", "CharacterString", 0, guid(9, classes));
        ++inPackage;
    }
}

}  // namespace

SampleModelFacts WriteSampleModel(const std::filesystem::path& file, int elementCount) {
    std::error_code ec;
    // The error_code overload keeps an absent file from raising.
    std::filesystem::remove(file, ec);
    Database db(file, Database::Mode::Create);
    // The schema is created before BEGIN; only the inserts are inside the transaction.
    db.Execute(ModelSchemaSql());
    db.Execute("BEGIN");
    SampleWriter writer(db);
    SampleModelFacts facts;
    try {
        facts = Fill(writer);
        // Only these three counts are copied because the generated rows are only packages, package
        // and class elements, and attributes; Fill's other facts stand.
        if (elementCount > facts.elements) {
            AddGeneratedElements(db, writer, elementCount);
            facts.packages = writer.facts.packages;
            facts.elements = writer.facts.elements;
            facts.attributes = writer.facts.attributes;
        }
    } catch (...) {
        // Undoes every insert, then rethrows to the caller.
        db.Execute("ROLLBACK");
        throw;
    }
    db.Execute("COMMIT");
    return facts;
}

}  // namespace modelhost

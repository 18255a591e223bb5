/*
 * Reads a project file's SQLite tables into in-memory rows with id, guid and parent indexes, and
 * writes tagged values back. Construction checks the table set and loads packages at once. Every
 * other table loads on first use through a Load* method guarded by a flag, so the const accessors
 * fill cached members lazily. Each accessor runs its loader before touching that table's indexes.
 * Indexes hold positions into the row vectors, and the lookups return pointers into those vectors.
 * Tag tables keep their rows plus byId and byOwner pointer maps, which SaveTag and ReloadTags
 * update in place.
 */
#include "ModelStore.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/com/Guid.h"

namespace modelhost {

namespace {

// The constructor rejects a file that lacks any of these eleven tables, even those read only
// lazily later.
constexpr const char* kRequiredTables[] = {
    "t_package", "t_object",         "t_attribute",        "t_operation",    "t_connector",
    "t_diagram", "t_diagramobjects", "t_objectproperties", "t_attributetag", "t_connectortag",
    "t_xref"};

// The tag tables differ only in their names and column spelling; the SQL texts are ours.
struct TagSql {
    // select reads a whole tag table, and selectOwner binds one owner id as parameter 1. Both
    // return columns in the order ReadTag expects: id, owner, name, value, notes, guid.
    const char* select;
    const char* selectOwner;
    // insert takes owner, name, value, notes and guid as parameters 1 to 5. update takes name,
    // value and notes, then the PropertyID as parameter 4.
    const char* insert;
    const char* update;
};

// The three statement sets are function-local statics, built once on the first call.
const TagSql& SqlFor(TagOwner owner) {
    static const TagSql element{
        "SELECT PropertyID, Object_ID, Property, Value, Notes, ea_guid FROM t_objectproperties "
        "ORDER BY PropertyID",
        "SELECT PropertyID, Object_ID, Property, Value, Notes, ea_guid FROM t_objectproperties "
        "WHERE Object_ID = ? ORDER BY PropertyID",
        "INSERT INTO t_objectproperties (Object_ID, Property, Value, Notes, ea_guid) "
        "VALUES (?, ?, ?, ?, ?)",
        "UPDATE t_objectproperties SET Property = ?, Value = ?, Notes = ? WHERE PropertyID = ?"};
    static const TagSql attribute{
        "SELECT PropertyID, ElementID, Property, VALUE, NOTES, ea_guid FROM t_attributetag "
        "ORDER BY PropertyID",
        "SELECT PropertyID, ElementID, Property, VALUE, NOTES, ea_guid FROM t_attributetag "
        "WHERE ElementID = ? ORDER BY PropertyID",
        "INSERT INTO t_attributetag (ElementID, Property, VALUE, NOTES, ea_guid) "
        "VALUES (?, ?, ?, ?, ?)",
        "UPDATE t_attributetag SET Property = ?, VALUE = ?, NOTES = ? WHERE PropertyID = ?"};
    static const TagSql connector{
        "SELECT PropertyID, ElementID, Property, VALUE, NOTES, ea_guid FROM t_connectortag "
        "ORDER BY PropertyID",
        "SELECT PropertyID, ElementID, Property, VALUE, NOTES, ea_guid FROM t_connectortag "
        "WHERE ElementID = ? ORDER BY PropertyID",
        "INSERT INTO t_connectortag (ElementID, Property, VALUE, NOTES, ea_guid) "
        "VALUES (?, ?, ?, ?, ?)",
        "UPDATE t_connectortag SET Property = ?, VALUE = ?, NOTES = ? WHERE PropertyID = ?"};
    switch (owner) {
        case TagOwner::Element:
            return element;
        case TagOwner::Attribute:
            return attribute;
        case TagOwner::Connector:
            return connector;
    }
    // An enum value outside the three cases falls through to the element table.
    return element;
}

// Column positions must match the SELECT lists in SqlFor.
TagRow ReadTag(const Statement& row) {
    return TagRow{static_cast<int>(row.Int(0)),
                  static_cast<int>(row.Int(1)),
                  row.Text(2),
                  row.Text(3),
                  row.Text(4),
                  row.Text(5)};
}

// Empty or non-numeric text gives 0. stoi reads a leading number, so "12abc" gives 12. Text beyond
// int range throws out_of_range, which is caught and also gives 0.
int ToInt(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// Turns a group of vector positions into row pointers in stored order. A key with no group gives
// an empty vector.
template <class Row, class Key>
std::vector<const Row*> Pick(const std::vector<Row>& rows,
                             const std::unordered_map<int, std::vector<std::size_t>>& groups,
                             Key key) {
    std::vector<const Row*> picked;
    auto it = groups.find(key);
    if (it == groups.end()) return picked;
    picked.reserve(it->second.size());
    for (std::size_t i : it->second) picked.push_back(&rows[i]);
    return picked;
}

}  // namespace

// Upper-casing makes guid lookups ignore letter case. Every guid index and the stereotype map are
// keyed this way.
std::string GuidKey(std::string_view guid) {
    return zelvanto::platform::UpperCase(guid);
}

// Example: "@STEREO;Name=A;FQName=x;@ENDSTEREO;@STEREO;Name=B;@ENDSTEREO;" gives {"A","B"}. A
// group with no Name= field adds nothing, and "Name=;" adds an empty name.
std::vector<std::string> ParseStereotypes(std::string_view description) {
    static constexpr std::string_view kStart = "@STEREO;", kEnd = "@ENDSTEREO;", kName = "Name=";
    std::vector<std::string> names;
    std::size_t pos = 0;
    while ((pos = description.find(kStart, pos)) != std::string_view::npos) {
        pos += kStart.size();
        // If a group lacks its end marker, end becomes the text size and the group runs to the
        // end.
        const std::size_t end = std::min(description.find(kEnd, pos), description.size());
        std::string_view group = description.substr(pos, end - pos);
        // Fields are separated by ";"; the name is the field that starts with "Name=".
        while (!group.empty()) {
            const std::size_t semi = std::min(group.find(';'), group.size());
            const std::string_view field = group.substr(0, semi);
            // Only the first Name= field of a group counts, because break leaves the field loop.
            if (field.substr(0, kName.size()) == kName) {
                names.emplace_back(field.substr(kName.size()));
                break;
            }
            // The min keeps remove_prefix inside the group when the last field has no trailing
            // semicolon.
            group.remove_prefix(std::min(semi + 1, group.size()));
        }
        // The next search resumes at the end marker, which cannot itself match the start marker.
        pos = end;
    }
    return names;
}

std::shared_ptr<ModelStore> ModelStore::Open(const std::filesystem::path& file) {
    // The error_code overload keeps is_regular_file from throwing. A failed check counts as a
    // missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw ModelError("The model file \"" + file.string() + "\" does not exist");
    try {
        // The file is opened read-write so SaveTag can insert and update. A SqliteError from
        // opening or from the constructor's queries is rewrapped as ModelError. The constructor's
        // own ModelError passes through unchanged.
        return std::make_shared<ModelStore>(Database(file, Database::Mode::ReadWrite));
    } catch (const SqliteError& e) {
        throw ModelError("The file \"" + file.string() + "\" is not an EA project file (" +
                         e.Message() + ")");
    }
}

// The table names are checked before any row is read, so a wrong file fails with the first missing
// table named.
ModelStore::ModelStore(Database db) : db_(std::move(db)) {
    const auto tables = db_.TableNames();
    for (const char* table : kRequiredTables)
        if (!tables.count(table))
            throw ModelError("The file \"" + db_.File().string() +
                             "\" is not an EA project file (no table " + table + ")");
    LoadPackages();
}

// For a duplicate Package_ID, packageIds_ keeps the last position. For a duplicate guid, emplace
// keeps the first. childPackages_ groups positions under their Parent_ID value.
void ModelStore::LoadPackages() {
    Statement q = db_.Prepare(
        "SELECT Package_ID, Name, Parent_ID, ea_guid, Notes FROM t_package ORDER BY Package_ID");
    while (q.Step()) {
        packages_.push_back(PackageRow{static_cast<int>(q.Int(0)), q.Text(1),
                                       static_cast<int>(q.Int(2)), q.Text(3), q.Text(4)});
        const std::size_t i = packages_.size() - 1;
        packageIds_[packages_[i].id] = i;
        packageGuids_.emplace(GuidKey(packages_[i].guid), i);
        childPackages_[packages_[i].parentId].push_back(i);
    }
}

// The method is const but fills cached members. After the flag is set, every later call returns at
// once.
void ModelStore::LoadObjects() const {
    if (objectsLoaded_) return;
    objects_.clear();
    objectIds_.clear();
    objectGuids_.clear();
    packageElements_.clear();
    packageObjects_.clear();
    Statement q = db_.Prepare(
        "SELECT Object_ID, Object_Type, Name, Package_ID, Stereotype, NType, ea_guid, Note, "
        "PDATA1, ParentID, Abstract FROM t_object ORDER BY Object_ID");
    while (q.Step()) {
        ObjectRow row{static_cast<int>(q.Int(0)),
                      q.Text(1),
                      q.Text(2),
                      static_cast<int>(q.Int(3)),
                      q.Text(4),
                      static_cast<int>(q.Int(5)),
                      q.Text(6),
                      q.Text(7),
                      q.Text(8),
                      static_cast<int>(q.Int(9)),
                      q.Text(10)};
        objects_.push_back(std::move(row));
        const std::size_t i = objects_.size() - 1;
        const ObjectRow& o = objects_[i];
        objectIds_[o.id] = i;
        objectGuids_.emplace(GuidKey(o.guid), i);
        // Package-type rows (any letter case) are indexed by the package id in PDATA1, and the
        // first such row wins. They stay out of packageObjects_, so ElementsOfPackage never lists
        // a package's own element. Non-numeric PDATA1 maps to 0.
        if (zelvanto::platform::SameText(o.type, "Package"))
            packageElements_.emplace(ToInt(o.pdata1), i);
        else
            packageObjects_[o.packageId].push_back(i);
    }
    objectsLoaded_ = true;
}

void ModelStore::LoadAttributes() const {
    if (attributesLoaded_) return;
    attributes_.clear();
    attributeGuids_.clear();
    objectAttributes_.clear();
    Statement q = db_.Prepare(
        "SELECT ID, Object_ID, Name, Stereotype, ea_guid, Pos, Type, Classifier, Notes, "
        "LowerBound, UpperBound, \"Default\", Scope FROM t_attribute "
        "ORDER BY Object_ID, Pos, ID");
    while (q.Step()) {
        attributes_.push_back(
            AttributeRow{static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), q.Text(2),
                         q.Text(3), q.Text(4), static_cast<int>(q.Int(5)), q.Text(6), q.Text(7),
                         q.Text(8), q.Text(9), q.Text(10), q.Text(11), q.Text(12)});
        const std::size_t i = attributes_.size() - 1;
        attributeGuids_.emplace(GuidKey(attributes_[i].guid), i);
        objectAttributes_[attributes_[i].objectId].push_back(i);
    }
    attributesLoaded_ = true;
}

void ModelStore::LoadOperations() const {
    if (operationsLoaded_) return;
    operations_.clear();
    operationGuids_.clear();
    objectOperations_.clear();
    Statement q = db_.Prepare(
        "SELECT OperationID, Object_ID, Name, Stereotype, ea_guid, Pos, Type, Notes, Scope "
        "FROM t_operation ORDER BY Object_ID, Pos, OperationID");
    while (q.Step()) {
        operations_.push_back(OperationRow{
            static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), q.Text(2), q.Text(3), q.Text(4),
            static_cast<int>(q.Int(5)), q.Text(6), q.Text(7), q.Text(8)});
        const std::size_t i = operations_.size() - 1;
        operationGuids_.emplace(GuidKey(operations_[i].guid), i);
        objectOperations_[operations_[i].objectId].push_back(i);
    }
    operationsLoaded_ = true;
}

void ModelStore::LoadConnectors() const {
    if (connectorsLoaded_) return;
    connectors_.clear();
    connectorGuids_.clear();
    objectConnectors_.clear();
    Statement q = db_.Prepare(
        "SELECT Connector_ID, Name, Connector_Type, SubType, Start_Object_ID, End_Object_ID, "
        "Stereotype, ea_guid, Notes, Direction, SourceCard, DestCard, SourceRole, DestRole "
        "FROM t_connector ORDER BY Connector_ID");
    while (q.Step()) {
        connectors_.push_back(ConnectorRow{
            static_cast<int>(q.Int(0)), q.Text(1), q.Text(2), q.Text(3), static_cast<int>(q.Int(4)),
            static_cast<int>(q.Int(5)), q.Text(6), q.Text(7), q.Text(8), q.Text(9), q.Text(10),
            q.Text(11), q.Text(12), q.Text(13)});
        const std::size_t i = connectors_.size() - 1;
        const ConnectorRow& c = connectors_[i];
        connectorGuids_.emplace(GuidKey(c.guid), i);
        objectConnectors_[c.startObjectId].push_back(i);
        // The guard keeps a self-connector from being listed twice for its element.
        if (c.endObjectId != c.startObjectId) objectConnectors_[c.endObjectId].push_back(i);
    }
    connectorsLoaded_ = true;
}

void ModelStore::LoadDiagrams() const {
    if (diagramsLoaded_) return;
    diagrams_.clear();
    diagramObjects_.clear();
    diagramGuids_.clear();
    packageDiagrams_.clear();
    diagramObjectsOf_.clear();
    Statement q = db_.Prepare(
        "SELECT Diagram_ID, Package_ID, ParentID, Diagram_Type, Name, ea_guid, Notes, "
        "Stereotype FROM t_diagram ORDER BY Diagram_ID");
    while (q.Step()) {
        diagrams_.push_back(DiagramRow{static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)),
                                       static_cast<int>(q.Int(2)), q.Text(3), q.Text(4), q.Text(5),
                                       q.Text(6), q.Text(7)});
        const std::size_t i = diagrams_.size() - 1;
        diagramGuids_.emplace(GuidKey(diagrams_[i].guid), i);
        packageDiagrams_[diagrams_[i].packageId].push_back(i);
    }
    // Placements are grouped per diagram in Sequence order, with Instance_ID breaking ties.
    Statement objects = db_.Prepare(
        "SELECT Diagram_ID, Object_ID, RectTop, RectLeft, RectRight, RectBottom, Sequence "
        "FROM t_diagramobjects ORDER BY Diagram_ID, Sequence, Instance_ID");
    while (objects.Step()) {
        diagramObjects_.push_back(
            DiagramObjectRow{static_cast<int>(objects.Int(0)), static_cast<int>(objects.Int(1)),
                             static_cast<int>(objects.Int(2)), static_cast<int>(objects.Int(3)),
                             static_cast<int>(objects.Int(4)), static_cast<int>(objects.Int(5)),
                             static_cast<int>(objects.Int(6))});
        diagramObjectsOf_[diagramObjects_.back().diagramId].push_back(diagramObjects_.size() - 1);
    }
    diagramsLoaded_ = true;
}

// byId keeps the latest pointer for an id, while byOwner appends, so the owner lists follow load
// order.
void ModelStore::Remember(TagTable& table, const TagRow& row) {
    table.rows.push_back(row);
    TagRow* stored = &table.rows.back();
    table.byId[stored->id] = stored;
    table.byOwner[stored->ownerId].push_back(stored);
}

// kind is the enum's position 0 to 2 and indexes both tags_ and tagsLoaded_. Resetting the table
// drops any earlier rows of that kind before reading.
void ModelStore::LoadTags(TagOwner owner) const {
    const int kind = static_cast<int>(owner);
    if (tagsLoaded_[kind]) return;
    TagTable& table = tags_[kind];
    table = TagTable{};
    Statement q = db_.Prepare(SqlFor(owner).select);
    while (q.Step()) Remember(table, ReadTag(q));
    tagsLoaded_[kind] = true;
}

// Several xref rows for one guid append their names in XrefID order.
void ModelStore::LoadStereotypes() const {
    if (stereotypesLoaded_) return;
    stereotypes_.clear();
    Statement q = db_.Prepare(
        "SELECT Client, Description FROM t_xref WHERE Name = 'Stereotypes' ORDER BY XrefID");
    while (q.Step()) {
        auto names = ParseStereotypes(q.Text(1));
        auto& list = stereotypes_[GuidKey(q.Text(0))];
        list.insert(list.end(), names.begin(), names.end());
    }
    stereotypesLoaded_ = true;
}

template <class Row>
const Row* ModelStore::Find(const std::vector<Row>& rows, const Index& index, int id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : &rows[it->second];
}

template <class Row>
const Row* ModelStore::FindGuid(const std::vector<Row>& rows, const GuidIndex& index,
                                std::string_view guid) {
    // An empty guid returns nullptr without a lookup, so rows with an empty ea_guid are never
    // found by guid.
    if (guid.empty()) return nullptr;
    auto it = index.find(GuidKey(guid));
    return it == index.end() ? nullptr : &rows[it->second];
}

const std::vector<ObjectRow>& ModelStore::Objects() const {
    LoadObjects();
    return objects_;
}

const std::vector<AttributeRow>& ModelStore::Attributes() const {
    LoadAttributes();
    return attributes_;
}

const std::vector<ConnectorRow>& ModelStore::Connectors() const {
    LoadConnectors();
    return connectors_;
}

const std::vector<OperationRow>& ModelStore::Operations() const {
    LoadOperations();
    return operations_;
}

const std::vector<DiagramRow>& ModelStore::Diagrams() const {
    LoadDiagrams();
    return diagrams_;
}

// Packages were loaded in the constructor, so no loader call is needed.
const PackageRow* ModelStore::PackageById(int id) const {
    return Find(packages_, packageIds_, id);
}
const ObjectRow* ModelStore::ObjectById(int id) const {
    LoadObjects();
    return Find(objects_, objectIds_, id);
}
const PackageRow* ModelStore::PackageByGuid(std::string_view guid) const {
    return FindGuid(packages_, packageGuids_, guid);
}
const ObjectRow* ModelStore::ObjectByGuid(std::string_view guid) const {
    LoadObjects();
    return FindGuid(objects_, objectGuids_, guid);
}
const AttributeRow* ModelStore::AttributeByGuid(std::string_view guid) const {
    LoadAttributes();
    return FindGuid(attributes_, attributeGuids_, guid);
}
const OperationRow* ModelStore::OperationByGuid(std::string_view guid) const {
    LoadOperations();
    return FindGuid(operations_, operationGuids_, guid);
}
const ConnectorRow* ModelStore::ConnectorByGuid(std::string_view guid) const {
    LoadConnectors();
    return FindGuid(connectors_, connectorGuids_, guid);
}
const DiagramRow* ModelStore::DiagramByGuid(std::string_view guid) const {
    LoadDiagrams();
    return FindGuid(diagrams_, diagramGuids_, guid);
}

const ObjectRow* ModelStore::PackageElement(int packageId) const {
    LoadObjects();
    auto it = packageElements_.find(packageId);
    return it == packageElements_.end() ? nullptr : &objects_[it->second];
}

// Children come in Package_ID order, since LoadPackages appended them in that order.
std::vector<const PackageRow*> ModelStore::ChildPackages(int packageId) const {
    std::vector<const PackageRow*> children;
    auto it = childPackages_.find(packageId);
    if (it == childPackages_.end()) return children;
    for (std::size_t i : it->second)
        if (packages_[i].id != packageId) children.push_back(&packages_[i]);  // no self-loops
    return children;
}

std::vector<const ObjectRow*> ModelStore::ElementsOfPackage(int packageId) const {
    LoadObjects();
    return Pick(objects_, packageObjects_, packageId);
}
std::vector<const AttributeRow*> ModelStore::AttributesOf(int objectId) const {
    LoadAttributes();
    return Pick(attributes_, objectAttributes_, objectId);
}
std::vector<const OperationRow*> ModelStore::OperationsOf(int objectId) const {
    LoadOperations();
    return Pick(operations_, objectOperations_, objectId);
}
std::vector<const ConnectorRow*> ModelStore::ConnectorsOf(int objectId) const {
    LoadConnectors();
    return Pick(connectors_, objectConnectors_, objectId);
}
std::vector<const DiagramRow*> ModelStore::DiagramsOfPackage(int packageId) const {
    LoadDiagrams();
    return Pick(diagrams_, packageDiagrams_, packageId);
}
std::vector<const DiagramObjectRow*> ModelStore::ObjectsOfDiagram(int diagramId) const {
    LoadDiagrams();
    return Pick(diagramObjects_, diagramObjectsOf_, diagramId);
}

// A non-empty xref list wins over the column. Otherwise a non-empty Stereotype column gives a
// one-name list, and with both empty the list is empty. Example: xref {A,B} with column "A" gives
// {A,B}.
std::vector<std::string> ModelStore::StereotypeList(std::string_view guid,
                                                    std::string_view stereotypeColumn) const {
    LoadStereotypes();
    auto it = stereotypes_.find(GuidKey(guid));
    if (it != stereotypes_.end() && !it->second.empty()) return it->second;
    if (stereotypeColumn.empty()) return {};
    return {std::string(stereotypeColumn)};
}

// Names are joined with a bare comma, so {A,B} gives "A,B" and an empty list gives "".
std::string ModelStore::StereotypeEx(std::string_view guid,
                                     std::string_view stereotypeColumn) const {
    std::string joined;
    for (const std::string& name : StereotypeList(guid, stereotypeColumn)) {
        if (!joined.empty()) joined += ',';
        joined += name;
    }
    return joined;
}

// The returned reference is the store's own byOwner list, which SaveTag appends to and ReloadTags
// replaces. An unknown owner gets a shared empty list.
const std::vector<const TagRow*>& ModelStore::TagsOf(TagOwner owner, int ownerId) const {
    static const std::vector<const TagRow*> none;
    const TagTable& table = Tags(owner);
    auto it = table.byOwner.find(ownerId);
    return it == table.byOwner.end() ? none : it->second;
}

// Sums the owner lists, so a row counts once for each owner list that holds it.
std::size_t ModelStore::TagCount(TagOwner owner) const {
    std::size_t count = 0;
    for (const auto& [ownerId, list] : Tags(owner).byOwner) count += list.size();
    return count;
}

// An id of 0, or an id not in byId, means an insert. In that case an empty guid is replaced with a
// new one, and the database assigns the id. Otherwise only the name, value and notes are updated;
// the owner and guid stay as stored.
TagRow ModelStore::SaveTag(TagOwner owner, TagRow tag) {
    const TagSql& sql = SqlFor(owner);
    TagTable& table = Tags(owner);
    auto existing = tag.id != 0 ? table.byId.find(tag.id) : table.byId.end();
    if (existing == table.byId.end()) {
        if (tag.guid.empty())
            tag.guid = zelvanto::platform::com::GuidToString(zelvanto::platform::com::CreateGuid());
        Statement insert = db_.Prepare(sql.insert);
        insert.Bind(1, std::int64_t{tag.ownerId})
            .Bind(2, tag.name)
            .Bind(3, tag.value)
            .Bind(4, tag.notes)
            .Bind(5, tag.guid);
        insert.Run();
        // The new PropertyID comes from LastInsertId right after the insert. It is cast to int for
        // the row.
        tag.id = static_cast<int>(db_.LastInsertId());
        Remember(table, tag);
        return tag;
    }
    Statement update = db_.Prepare(sql.update);
    update.Bind(1, tag.name).Bind(2, tag.value).Bind(3, tag.notes).Bind(4, std::int64_t{tag.id});
    update.Run();
    TagRow& stored = *existing->second;
    stored.name = tag.name;
    stored.value = tag.value;
    stored.notes = tag.notes;
    return stored;
}

// Known ids are overwritten in place, so existing pointers see the new values, and new ids are
// appended. Rows missing from the file drop out of this owner's list but remain in rows and byId.
void ModelStore::ReloadTags(TagOwner owner, int ownerId) {
    TagTable& table = Tags(owner);
    Statement q = db_.Prepare(SqlFor(owner).selectOwner);
    q.Bind(1, std::int64_t{ownerId});
    std::vector<const TagRow*> current;
    while (q.Step()) {
        const TagRow row = ReadTag(q);
        auto it = table.byId.find(row.id);
        if (it == table.byId.end()) {
            table.rows.push_back(row);
            table.byId[row.id] = &table.rows.back();
            current.push_back(&table.rows.back());
        } else {
            *it->second = row;
            current.push_back(it->second);
        }
    }
    table.byOwner[ownerId] = std::move(current);
}

}  // namespace modelhost

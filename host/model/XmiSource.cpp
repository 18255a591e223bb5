/*
 * Reads a model project file's tables through SQLite for the XMI export. Each query is prepared
 * once in Source's constructor, bound to one owner's id, stepped into reusable Row or RowList
 * storage and reset for the next owner. Column lists come from the header's enumerations and are
 * checked against the file's own columns, so a column the file lacks reads as NULL at its usual
 * index and a missing table yields no rows. Rows lacking a GUID get one made from a table letter
 * and their id. Connector rows get the fields of each end object filled in, from rows passed to
 * KnowObjects when the object is among them, else from a one-row lookup.
 */
#include "XmiSource.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "XmiRules.h"
#include "platform/Text.h"

namespace modelhost::xmi {

namespace {

// The column lists follow the enumerations of the header, in their order.
const char* const kObjectColumns[] = {
    "Object_ID",   "Object_Type", "Name",       "Alias",       "Author",      "Version",
    "Note",        "Package_ID",  "Stereotype", "NType",       "Complexity",  "Backcolor",
    "BorderStyle", "BorderWidth", "Fontcolor",  "Bordercolor", "CreatedDate", "ModifiedDate",
    "Status",      "Abstract",    "Tagged",     "PDATA1",      "PDATA2",      "GenType",
    "Phase",       "Scope",       "Classifier", "ea_guid",     "ParentID",    "TPos",
    "IsRoot",      "IsLeaf",      "IsSpec",     "IsActive"};
// Each array must match its enumeration in length and order: Next stores a column at the SELECT
// position equal to its enum index, so a name added or dropped without its enum entry shifts every
// later field.
static_assert(std::size(kObjectColumns) == obj::Count);
const char* const kPackageColumns[] = {"Package_ID",   "Name",         "Parent_ID", "CreatedDate",
                                       "ModifiedDate", "Notes",        "ea_guid",   "IsControlled",
                                       "LastLoadDate", "LastSaveDate", "Version",   "Protected",
                                       "PkgOwner",     "UMLVersion",   "UseDTD",    "LogXML",
                                       "TPos",         "PackageFlags", "BatchSave", "BatchLoad"};
static_assert(std::size(kPackageColumns) == pkg::Count);
const char* const kAttributeColumns[] = {
    "ID",       "Object_ID",    "Name",         "Scope",           "Stereotype", "Containment",
    "IsStatic", "IsCollection", "IsOrdered",    "AllowDuplicates", "LowerBound", "UpperBound",
    "Notes",    "Derived",      "Pos",          "Length",          "Precision",  "Scale",
    "Const",    "Style",        "Classifier",   "Default",         "Type",       "ea_guid",
    "StyleEx",  "c.ea_guid",    "c.Object_Type"};
static_assert(std::size(kAttributeColumns) == att::Count);
const char* const kOperationColumns[] = {"OperationID", "Object_ID", "Name", "Scope",  "Type",
                                         "Stereotype",  "Notes",     "Pos",  "ea_guid"};
static_assert(std::size(kOperationColumns) == opr::Count);
const char* const kConnectorColumns[] = {
    "Connector_ID", "Name", "Direction", "Notes", "Connector_Type", "SubType", "SourceCard",
    "SourceAccess", "DestCard", "DestAccess", "SourceRole", "SourceRoleNote", "SourceContainment",
    "SourceIsAggregate", "SourceIsOrdered", "DestRole", "DestRoleNote", "DestContainment",
    "DestIsAggregate", "DestIsOrdered", "Start_Object_ID", "End_Object_ID", "Top_Start_Label",
    "Top_Mid_Label", "Top_End_Label", "Btm_Start_Label", "Btm_Mid_Label", "Btm_End_Label", "SeqNo",
    "HeadStyle", "LineStyle", "RouteStyle", "IsBold", "LineColor", "Stereotype",
    "VirtualInheritance", "ea_guid", "SourceIsNavigable", "DestIsNavigable", "IsRoot", "IsLeaf",
    "SourceChangeable", "DestChangeable", "SourceTS", "DestTS", "SourceStyle", "DestStyle",
    "StyleEx",
    // The objects at the ends, filled in from rows the export has or reads (no table
    // has these columns, so they read as NULL)
    "StartGuid", "StartType", "StartName", "StartPackage", "StartPdata1", "EndGuid", "EndType",
    "EndName", "EndPackage", "EndPdata1"};
static_assert(std::size(kConnectorColumns) == con::Count);
const char* const kDiagramColumns[] = {
    "Diagram_ID", "Package_ID",  "Diagram_Type", "Name",  "Version", "Author",    "Notes",
    "Stereotype", "CreatedDate", "ModifiedDate", "PDATA", "ea_guid", "Swimlanes", "StyleEx"};
static_assert(std::size(kDiagramColumns) == dgm::Count);

// The three tag tables spell their owner, value and notes columns differently (Object_ID against
// ElementID, Value against VALUE). The list keeps the tag enumeration's order, so tag::Value and
// tag::Notes read alike for all three.
std::vector<std::string> TagColumns(const char* owner, const char* value, const char* notes) {
    return {"PropertyID", owner, "Property", value, notes, "ea_guid"};
}

std::string Join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return joined;
}

template <std::size_t N>
std::vector<std::string> Columns(const char* const (&names)[N]) {
    return std::vector<std::string>(names, names + N);
}

// The SELECT list: the table's columns as "t.Name", a column the file lacks as NULL.
std::string SelectList(Database& db, std::string_view table,
                       const std::vector<std::string>& columns) {
    // Both the file's names and the wanted name pass through AsciiLowerCase before comparing, so a
    // column declared as "Object_id" still matches "Object_ID".
    const auto present = TableColumns(db, table);
    std::vector<std::string> list;
    for (const std::string& column : columns) {
        // A name with a dot names a column of a table the tail joins, such as "c.ea_guid". It is
        // copied as written, with no check that the column exists.
        if (column.find('.') != std::string::npos) {
            list.push_back(column);
            continue;
        }
        const bool has = std::find(present.begin(), present.end(),
                                   zelvanto::platform::AsciiLowerCase(column)) != present.end();
        // An absent column becomes NULL instead of being dropped, so the list keeps one entry per
        // requested column. A file without StyleEx still has a field at dgm::StyleEx, read as
        // NULL.
        list.push_back(has ? "t.\"" + column + "\"" : std::string("NULL"));
    }
    return Join(list);
}

// A row without a GUID (tools that write EA files leave some out) gets one made from its
// table and id, in a form no GUID takes ("T" is no hexadecimal digit), so that its ids
// follow EA's rules and stay unique.
void FillGuid(Row& row, int column, const char* table, long long id) {
    Field& field = row.Fields()[static_cast<std::size_t>(column)];
    // A GUID already present, whatever its shape, is kept; only an empty text is replaced, and the
    // field's null flag is left as read.
    if (!field.text.empty()) return;
    char guid[48];
    // Example: table "A" and id 42 give {AT000000-0000-0000-0000-000000000042}, with the id
    // zero-padded to at least twelve digits.
    std::snprintf(guid, sizeof guid, "{%sT000000-0000-0000-0000-%012lld}", table, id);
    field.text = guid;
}

void FillObjectGuid(Row& row, int guid, int type, long long objectId, long long pdata1) {
    // An empty type means no object row was found, for example through the attribute query's LEFT
    // JOIN or a failed end lookup, so no GUID is made for it.
    if (row.Text(type).empty()) return;  // no such object
    // A package's element row takes the "P" form keyed by PDATA1, which matches the GUID
    // Packages() makes when PDATA1 holds that package's Package_ID. Other objects use "O" and
    // their Object_ID.
    if (SameText(row[type], "Package"))
        FillGuid(row, guid, "P", pdata1);
    else
        FillGuid(row, guid, "O", objectId);
}

// Numbers as SQLite orders them: NULL first.
bool NumberBefore(const Row& a, const Row& b, int column) {
    // NULL sorts before any number, as in SQLite's ascending order. Two NULLs fall through to the
    // Int compare, which gives 0 for both and so reports neither as first.
    if (a.Null(column) != b.Null(column)) return a.Null(column);
    return a.Int(column) < b.Int(column);
}

bool Before(const Row& a, const Row& b, int position, int id) {
    // Equal positions, including two NULLs, fall back to the id so that no two rows tie, as
    // RowList::Sort expects. For example, Pos NULL/id 9 precedes Pos 0/id 3, and Pos 1/id 3
    // precedes Pos 1/id 9.
    if (NumberBefore(a, b, position) || NumberBefore(b, a, position))
        return NumberBefore(a, b, position);
    return a.Int(id) < b.Int(id);
}

}  // namespace

// from_chars rejects a leading '+', so it is skipped first. Parsing stops at the first non-digit
// and leaves value at 0 on failure: "+7" gives 7, "12abc" gives 12, and "" or "abc" give 0.
long long Row::Int(int column) const {
    const std::string& text = fields_[column].text;
    long long value = 0;
    const char* begin = text.data();
    if (!text.empty() && *begin == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

std::vector<std::string> TableColumns(Database& db, std::string_view table) {
    std::vector<std::string> names;
    Statement info = db.Prepare("PRAGMA table_info(\"" + std::string(table) + "\")");
    while (info.Step()) names.push_back(zelvanto::platform::AsciiLowerCase(info.Text(1)));
    return names;
}

// statement_'s initializer reads missing_, which works only because count_ and missing_ are
// declared before statement_; the member order in the header must stay. A missing table prepares a
// query that yields nothing, and Bind and Next then skip the statement.
RowQuery::RowQuery(Database& db, std::string_view table, const std::vector<std::string>& columns,
                   std::string_view tail)
    : count_(static_cast<int>(columns.size())),
      missing_(TableColumns(db, table).empty()),
      statement_(db.Prepare(missing_ ? std::string("SELECT 1 WHERE 0")
                                     : "SELECT " + SelectList(db, table, columns) + " FROM " +
                                           std::string(table) + " t " + std::string(tail))) {}

RowQuery& RowQuery::Bind(int index, long long value) {
    // An absent table's placeholder query has no parameters, so binding is skipped.
    if (!missing_) statement_.Bind(index, static_cast<std::int64_t>(value));
    return *this;
}

RowQuery& RowQuery::Bind(int index, std::string_view text) {
    if (!missing_) statement_.Bind(index, text);
    return *this;
}

// Each call overwrites the row's fields in place after resizing them to the column count. A reused
// Row keeps its strings' capacity, so reading similar rows again does not reallocate.
bool RowQuery::Next(Row& row) {
    if (missing_ || !statement_.Step()) return false;
    auto& fields = row.Fields();
    fields.resize(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        Field& field = fields[static_cast<std::size_t>(i)];
        const Statement::Kind kind = statement_.KindOf(i);
        field.null = kind == Statement::Kind::Null;
        if (kind == Statement::Kind::Integer) {
            // Numbers are formatted here: SQLite's own conversion costs more.
            char digits[24];
            // A 24-byte buffer holds any 64-bit integer in decimal, which takes at most 20
            // characters with the sign.
            const auto end = std::to_chars(digits, digits + sizeof digits, statement_.Int(i)).ptr;
            field.text.assign(digits, end);
        } else {
            field.text.assign(statement_.View(i));
        }
    }
    return true;
}

// Add hands out one more slot before each Next, and DropLast gives back the slot of the final,
// failing Next, so an empty result leaves size 0. The reset lets the next Bind and All start over
// on the same statement.
void RowQuery::All(RowList& rows) {
    rows.Clear();
    while (Next(rows.Add())) {
    }
    rows.DropLast();
    statement_.Reset();
}

// Same scheme as the RowList form: the row added for the failing Next is popped before returning.
std::vector<Row> RowQuery::All() {
    std::vector<Row> rows;
    for (;;) {
        rows.emplace_back();
        if (!Next(rows.back())) break;
    }
    rows.pop_back();
    statement_.Reset();
    return rows;
}

// All per-owner queries are prepared once here and reused for every owner. The connector tail uses
// ?1 twice, so a single Bind(1) matches either end. The diagram object and link queries use inner
// joins, so placements whose object or connector row is absent are left out. The attribute query's
// LEFT JOIN keeps attributes whose classifier has no row, with empty ClassifierGuid and
// ClassifierType.
Source::Source(Database& db)
    : db_(db),
      object_(db, "t_object", Columns(kObjectColumns), "WHERE t.Object_ID = ?"),
      attributes_(db, "t_attribute", Columns(kAttributeColumns),
                  "LEFT JOIN t_object c ON c.Object_ID = t.Classifier "
                  "WHERE t.Object_ID = ?"),
      operations_(db, "t_operation", Columns(kOperationColumns), "WHERE t.Object_ID = ?"),
      connectors_(db, "t_connector", Columns(kConnectorColumns),
                  "WHERE t.Start_Object_ID = ?1 OR t.End_Object_ID = ?1"),
      elementTags_(db, "t_objectproperties", TagColumns("Object_ID", "Value", "Notes"),
                   "WHERE t.Object_ID = ?"),
      attributeTags_(db, "t_attributetag", TagColumns("ElementID", "VALUE", "NOTES"),
                     "WHERE t.ElementID = ? ORDER BY t.PropertyID"),
      connectorTags_(db, "t_connectortag", TagColumns("ElementID", "VALUE", "NOTES"),
                     "WHERE t.ElementID = ? ORDER BY t.PropertyID"),
      xrefs_(db, "t_xref",
             {"XrefID", "Name", "Type", "Visibility", "Partition", "Description", "Client",
              "Supplier"},
             "WHERE t.Client = ?"),
      diagrams_(db, "t_diagram", Columns(kDiagramColumns),
                "WHERE t.Package_ID = ? ORDER BY t.Diagram_ID"),
      diagramObjects_(db, "t_diagramobjects",
                      {"Object_ID", "RectTop", "RectLeft", "RectRight", "RectBottom", "Sequence",
                       "ObjectStyle", "o.ea_guid", "o.Object_Type"},
                      "JOIN t_object o ON o.Object_ID = t.Object_ID WHERE t.Diagram_ID = ? "
                      "ORDER BY t.Sequence, t.Instance_ID"),
      diagramLinks_(db, "t_diagramlinks",
                    {"ConnectorID", "Geometry", "Style", "Hidden", "c.ea_guid"},
                    "JOIN t_connector c ON c.Connector_ID = t.ConnectorID "
                    "WHERE t.DiagramID = ? ORDER BY t.Instance_ID"),
      elements_(db.Prepare("SELECT Object_ID, Object_Type, ParentID, TPos, Name FROM t_object "
                           "WHERE Package_ID = ? AND Object_Type <> 'Package'")),
      packageElements_(db, "t_object", Columns(kObjectColumns),
                       "WHERE t.Package_ID = ? AND t.Object_Type <> 'Package'"),
      brief_(db.Prepare("SELECT ea_guid, Object_Type, Name, Package_ID, PDATA1 FROM t_object "
                        "WHERE Object_ID = ?")),
      hasDatatypes_(!TableColumns(db, "t_datatypes").empty()) {}

// The package query is built on each call rather than kept in Source. Rows come ordered by
// Package_ID, and each missing GUID is made from "P" and the Package_ID.
std::vector<Row> Source::Packages() {
    RowQuery query(db_, "t_package", Columns(kPackageColumns), "ORDER BY t.Package_ID");
    auto rows = query.All();
    for (Row& row : rows) FillGuid(row, pkg::ea_guid, "P", row.Int(pkg::Package_ID));
    return rows;
}

// Missing GUIDs are made from "P" and PDATA1, the same form Packages() uses, not from the object's
// own id.
std::vector<Row> Source::PackageObjects() {
    RowQuery query(db_, "t_object", Columns(kObjectColumns),
                   "WHERE t.Object_Type = 'Package' ORDER BY t.Object_ID");
    auto rows = query.All();
    for (Row& row : rows) FillGuid(row, obj::ea_guid, "P", row.Int(obj::PDATA1));
    return rows;
}

// Reads only the columns needed to order and place elements, then sorts in C++. Order is no TPos
// first, then TPos, then CompareText on the name, then Object_ID so no two entries tie. For
// example, (NULL, "B"), (0, "A"), (0, "C") keep that order.
std::vector<Source::Slot> Source::ElementsOf(int packageId) {
    struct Sorted {
        Slot slot;
        bool noPosition;
        long long position;
        std::string name;
    };
    std::vector<Sorted> rows;
    elements_.Bind(1, std::int64_t{packageId});
    while (elements_.Step())
        rows.push_back(Sorted{Slot{static_cast<int>(elements_.Int(0)), elements_.Text(1),
                                   static_cast<int>(elements_.Int(2))},
                              elements_.IsNull(3), elements_.Int(3), elements_.Text(4)});
    // The reset lets the next call rebind the same prepared statement.
    elements_.Reset();
    // EA's order: tree position (none first), name, age.
    std::sort(rows.begin(), rows.end(), [](const Sorted& a, const Sorted& b) {
        if (a.noPosition != b.noPosition) return a.noPosition;
        if (a.position != b.position) return a.position < b.position;
        if (const int c = CompareText(a.name, b.name)) return c < 0;
        return a.slot.id < b.slot.id;
    });
    std::vector<Slot> slots;
    slots.reserve(rows.size());
    for (Sorted& row : rows) slots.push_back(std::move(row.slot));
    return slots;
}

// Reads at most one row. When no object has the id, Next returns false before touching the row,
// which is left unchanged.
bool Source::Object(int objectId, Row& row) {
    object_.Bind(1, objectId);
    const bool found = object_.Next(row);
    object_.Reset();
    if (found) FillObjectGuid(row, obj::ea_guid, obj::Object_Type, objectId, row.Int(obj::PDATA1));
    return found;
}

// Stops as soon as the list exceeds limit: with limit 2, the third row makes size 3, so the list
// is cleared, the statement reset and false returned. A limit of 0 fails on the first row, and an
// empty package returns true with no rows.
bool Source::PackageElements(int packageId, std::size_t limit, RowList& rows) {
    rows.Clear();
    packageElements_.Bind(1, packageId);
    while (packageElements_.Next(rows.Add())) {
        // The row just filled is the last slot Add handed out.
        Row& row = *(rows.end() - 1);
        FillObjectGuid(row, obj::ea_guid, obj::Object_Type, row.Int(obj::Object_ID),
                       row.Int(obj::PDATA1));
        if (rows.size() > limit) {
            rows.Clear();
            packageElements_.Reset();
            return false;
        }
    }
    // Drops the slot the failing Next left unfilled.
    rows.DropLast();
    packageElements_.Reset();
    return true;
}

// Only a pointer is kept, so the RowList must stay alive and unchanged while Known and Connectors
// use it; a later call, or nullptr, replaces it. The index pairs each Object_ID with its row
// position and is sorted for binary search.
void Source::KnowObjects(const RowList* rows) {
    known_ = rows;
    knownIndex_.clear();
    if (!rows) return;
    for (std::size_t i = 0; i < rows->size(); ++i)
        knownIndex_.emplace_back((*rows)[i].Int(obj::Object_ID), i);
    std::sort(knownIndex_.begin(), knownIndex_.end());
}

const Row* Source::Known(long long objectId) const {
    // Searching for (id, 0) lands on the first pair with that id, since positions are never
    // negative. With duplicate ids the earliest row wins, and an empty index makes every lookup
    // return nullptr.
    const auto it = std::lower_bound(knownIndex_.begin(), knownIndex_.end(),
                                     std::pair<long long, std::size_t>{objectId, 0});
    return it != knownIndex_.end() && it->first == objectId ? &(*known_)[it->second] : nullptr;
}

void Source::FillEnd(Row& connector, bool start) {
    const long long id = connector.Int(start ? con::Start_Object_ID : con::End_Object_ID);
    const int first = start ? con::StartGuid : con::EndGuid;  // guid, type, name, package, pdata1
    auto& fields = connector.Fields();
    auto set = [&](int offset, std::string_view text, bool null) {
        Field& field = fields[static_cast<std::size_t>(first + offset)];
        field.text.assign(text);
        field.null = null;
    };
    // The five fields are copied in the same order from the known row's columns or from brief_'s
    // SELECT, so offsets 0–4 line up for either source. Known rows save one query per connector
    // end.
    if (const Row* known = Known(id)) {
        const int columns[] = {obj::ea_guid, obj::Object_Type, obj::Name, obj::Package_ID,
                               obj::PDATA1};
        for (int i = 0; i < 5; ++i) set(i, (*known)[columns[i]], known->Null(columns[i]));
        return;
    }
    brief_.Bind(1, static_cast<std::int64_t>(id));
    if (brief_.Step()) {
        for (int i = 0; i < 5; ++i) set(i, brief_.View(i), brief_.IsNull(i));
    } else {
        // An id with no object row sets all five fields to NULL with empty text.
        for (int i = 0; i < 5; ++i) set(i, {}, true);
    }
    brief_.Reset();
    // Runs after either source, so an end object without ea_guid gets the same made-up GUID that
    // Object() or PackageElements would give it. An unfound end keeps an empty type and gets none.
    FillObjectGuid(connector, first, first + 1, id, connector.Int(first + 4));
}

void Source::Attributes(int objectId, RowList& rows) {
    attributes_.Bind(1, objectId).All(rows);
    // EA's order, sorted here: SQLite would sort each owner's few rows in a tree of its
    // own, which costs more than the query.
    rows.Sort([](const Row& a, const Row& b) { return Before(a, b, att::Pos, att::ID); });
    for (Row& row : rows) {
        FillGuid(row, att::ea_guid, "A", row.Int(att::ID));
        // The classifier GUID is made only when the LEFT JOIN found a row. 0 is passed as PDATA1
        // because the join does not select that column.
        FillObjectGuid(row, att::ClassifierGuid, att::ClassifierType, row.Int(att::Classifier), 0);
    }
}
void Source::Operations(int objectId, RowList& rows) {
    operations_.Bind(1, objectId).All(rows);
    rows.Sort([](const Row& a, const Row& b) { return Before(a, b, opr::Pos, opr::OperationID); });
    for (Row& row : rows) FillGuid(row, opr::ea_guid, "M", row.Int(opr::OperationID));
}
void Source::Connectors(int objectId, RowList& rows) {
    // The one ?1 parameter matches either end; SQL returns each row once, so a connector from an
    // object to itself appears once.
    connectors_.Bind(1, objectId).All(rows);
    // Order is Connector_Type, then GUID text, then Connector_ID. The sort runs before missing
    // GUIDs are filled, so rows without one are ordered by their empty GUID text.
    rows.Sort([](const Row& a, const Row& b) {
        if (const int c = CompareText(a[con::Connector_Type], b[con::Connector_Type])) return c < 0;
        if (const int c = CompareText(a[con::ea_guid], b[con::ea_guid])) return c < 0;
        return a.Int(con::Connector_ID) < b.Int(con::Connector_ID);
    });
    for (Row& row : rows) {
        FillGuid(row, con::ea_guid, "C", row.Int(con::Connector_ID));
        FillEnd(row, true);
        FillEnd(row, false);
    }
}
void Source::ElementTags(int objectId, RowList& rows) {
    elementTags_.Bind(1, objectId).All(rows);
    // Tags go by Property name, and repeated names go by PropertyID.
    rows.Sort([](const Row& a, const Row& b) {
        if (const int c = CompareText(a[tag::Property], b[tag::Property])) return c < 0;
        return a.Int(tag::PropertyID) < b.Int(tag::PropertyID);
    });
}
void Source::AttributeTags(int attributeId, RowList& rows) {
    // Order comes from the SQL ORDER BY PropertyID. No GUIDs are made for tag rows, here or in
    // ConnectorTags.
    attributeTags_.Bind(1, attributeId).All(rows);
}
void Source::ConnectorTags(int connectorId, RowList& rows) {
    connectorTags_.Bind(1, connectorId).All(rows);
}
void Source::Xrefs(std::string_view clientGuid, RowList& rows) {
    // The list is cleared first, so an empty GUID returns no rows without running the query.
    rows.Clear();
    if (clientGuid.empty()) return;
    xrefs_.Bind(1, clientGuid).All(rows);
    // The stereotypes first, as EA lists them.
    rows.Sort([](const Row& a, const Row& b) {
        // "Stereotypes" rows lead; the rest go by Name, then by XrefID compared as text.
        const bool aFirst = a[xrf::Name] == "Stereotypes", bFirst = b[xrf::Name] == "Stereotypes";
        if (aFirst != bFirst) return aFirst;
        if (const int c = CompareText(a[xrf::Name], b[xrf::Name])) return c < 0;
        return CompareText(a[xrf::XrefID], b[xrf::XrefID]) < 0;
    });
}
void Source::Diagrams(int packageId, RowList& rows) {
    diagrams_.Bind(1, packageId).All(rows);
    // Diagrams keep the SQL Diagram_ID order, and missing GUIDs are made from "D" and the
    // Diagram_ID.
    for (Row& row : rows) FillGuid(row, dgm::ea_guid, "D", row.Int(dgm::Diagram_ID));
}
void Source::DiagramObjects(int diagramId, RowList& rows) {
    // Rows come by Sequence, then Instance_ID. The joined object GUID at dob::Guid is taken as
    // stored, with nothing made up when it is empty.
    diagramObjects_.Bind(1, diagramId).All(rows);
}
void Source::DiagramLinks(int diagramId, RowList& rows) {
    diagramLinks_.Bind(1, diagramId).All(rows);
}

// Returns empty when t_datatypes is absent, when type is empty, or when no Code row matches. The
// statement is prepared on each call, and among matches the lowest DatatypeID wins.
std::string Source::GenericType(std::string_view language, std::string_view type) {
    if (!hasDatatypes_ || type.empty()) return {};
    Statement query = db_.Prepare(
        "SELECT GenericType FROM t_datatypes WHERE Type = 'Code' AND ProductName = ? AND "
        "DataType = ? ORDER BY DatatypeID LIMIT 1");
    query.Bind(1, language).Bind(2, type);
    return query.Step() ? query.Text(0) : std::string();
}

}  // namespace modelhost::xmi

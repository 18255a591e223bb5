// What the XMI export reads from a project file: rows of EA's tables with the columns the
// export writes, read through prepared statements one owner at a time, so that memory
// stays flat however large the model is. A column that the file lacks reads as NULL, so
// files with fewer columns than EA's (the sample model's) export alike.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Sqlite.h"

namespace modelhost::xmi {

struct Field {
    std::string text;
    bool null = true;
};

// One row of one table; columns are indexed by the enumerations below.
class Row {
  public:
    std::string_view operator[](int column) const { return fields_[column].text; }
    const std::string& Text(int column) const { return fields_[column].text; }
    bool Null(int column) const { return fields_[column].null; }
    // The column as a number; 0 when it is NULL or no number.
    long long Int(int column) const;
    std::vector<Field>& Fields() { return fields_; }

  private:
    std::vector<Field> fields_;
};

namespace obj {
enum : int {
    Object_ID,
    Object_Type,
    Name,
    Alias,
    Author,
    Version,
    Note,
    Package_ID,
    Stereotype,
    NType,
    Complexity,
    Backcolor,
    BorderStyle,
    BorderWidth,
    Fontcolor,
    Bordercolor,
    CreatedDate,
    ModifiedDate,
    Status,
    Abstract,
    Tagged,
    PDATA1,
    PDATA2,
    GenType,
    Phase,
    Scope,
    Classifier,
    ea_guid,
    ParentID,
    TPos,
    IsRoot,
    IsLeaf,
    IsSpec,
    IsActive,
    Count
};
}
namespace pkg {
enum : int {
    Package_ID,
    Name,
    Parent_ID,
    CreatedDate,
    ModifiedDate,
    Notes,
    ea_guid,
    IsControlled,
    LastLoadDate,
    LastSaveDate,
    Version,
    Protected,
    PkgOwner,
    UMLVersion,
    UseDTD,
    LogXML,
    TPos,
    PackageFlags,
    BatchSave,
    BatchLoad,
    Count
};
}
namespace att {
enum : int {
    ID,
    Object_ID,
    Name,
    Scope,
    Stereotype,
    Containment,
    IsStatic,
    IsCollection,
    IsOrdered,
    AllowDuplicates,
    LowerBound,
    UpperBound,
    Notes,
    Derived,
    Pos,
    Length,
    Precision,
    Scale,
    Const,
    Style,
    Classifier,
    Default,
    Type,
    ea_guid,
    StyleEx,
    // the classifier that types the attribute, joined
    ClassifierGuid,
    ClassifierType,
    Count
};
}
namespace opr {
enum : int { OperationID, Object_ID, Name, Scope, Type, Stereotype, Notes, Pos, ea_guid, Count };
}
namespace con {
enum : int {
    Connector_ID,
    Name,
    Direction,
    Notes,
    Connector_Type,
    SubType,
    SourceCard,
    SourceAccess,
    DestCard,
    DestAccess,
    SourceRole,
    SourceRoleNote,
    SourceContainment,
    SourceIsAggregate,
    SourceIsOrdered,
    DestRole,
    DestRoleNote,
    DestContainment,
    DestIsAggregate,
    DestIsOrdered,
    Start_Object_ID,
    End_Object_ID,
    Top_Start_Label,
    Top_Mid_Label,
    Top_End_Label,
    Btm_Start_Label,
    Btm_Mid_Label,
    Btm_End_Label,
    SeqNo,
    HeadStyle,
    LineStyle,
    RouteStyle,
    IsBold,
    LineColor,
    Stereotype,
    VirtualInheritance,
    ea_guid,
    SourceIsNavigable,
    DestIsNavigable,
    IsRoot,
    IsLeaf,
    SourceChangeable,
    DestChangeable,
    SourceTS,
    DestTS,
    SourceStyle,
    DestStyle,
    StyleEx,
    // the objects at both ends, joined
    StartGuid,
    StartType,
    StartName,
    StartPackage,
    StartPdata1,
    EndGuid,
    EndType,
    EndName,
    EndPackage,
    EndPdata1,
    Count
};
}
namespace tag {
enum : int { PropertyID, Owner, Property, Value, Notes, ea_guid, Count };
}
namespace xrf {
enum : int { XrefID, Name, Type, Visibility, Partition, Description, Client, Supplier, Count };
}
namespace dgm {
enum : int {
    Diagram_ID,
    Package_ID,
    Diagram_Type,
    Name,
    Version,
    Author,
    Notes,
    Stereotype,
    CreatedDate,
    ModifiedDate,
    PDATA,
    ea_guid,
    Swimlanes,
    StyleEx,
    Count
};
}
namespace dob {
enum : int {
    Object_ID,
    RectTop,
    RectLeft,
    RectRight,
    RectBottom,
    Sequence,
    ObjectStyle,
    Guid,
    Type,
    Count
};
}
namespace dln {
enum : int { ConnectorID, Geometry, Style, Hidden, Guid, Count };
}

// The rows of one query, kept for the next: their fields keep the room they took, so that
// reading an owner's rows again allocates nothing once the lists have grown.
class RowList {
  public:
    const Row* begin() const { return rows_.data(); }
    const Row* end() const { return rows_.data() + size_; }
    Row* begin() { return rows_.data(); }
    Row* end() { return rows_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Row& operator[](std::size_t i) const { return rows_[i]; }
    Row& Add() {
        if (size_ == rows_.size()) rows_.emplace_back();
        return rows_[size_++];
    }
    void DropLast() { --size_; }
    void Clear() { size_ = 0; }
    // Sorts by an order in which no two rows are equal.
    template <class Less>
    void Sort(Less less) {
        std::sort(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(size_), less);
    }

  private:
    std::vector<Row> rows_;
    std::size_t size_ = 0;
};

// A prepared query over one table whose rows are read into Row objects.
class RowQuery {
  public:
    // `columns` name the table's columns, or with a "." the columns of tables that `tail`
    // joins; `tail` follows the FROM clause: joins, WHERE, ORDER BY. A table that the file
    // lacks gives no rows.
    RowQuery(Database& db, std::string_view table, const std::vector<std::string>& columns,
             std::string_view tail);
    RowQuery& Bind(int index, long long value);
    RowQuery& Bind(int index, std::string_view text);
    bool Next(Row& row);
    // All remaining rows; the query is reset for the next binding.
    std::vector<Row> All();
    void All(RowList& rows);
    void Reset() { statement_.Reset(); }

  private:
    int count_;
    bool missing_;
    Statement statement_;
};

// The queries of one export.
class Source {
  public:
    explicit Source(Database& db);

    std::vector<Row> Packages();
    // Element rows of packages (Object_Type 'Package').
    std::vector<Row> PackageObjects();
    // The elements of a package as (Object_ID, Object_Type, ParentID), in EA's order.
    struct Slot {
        int id;
        std::string type;
        int parent;
    };
    std::vector<Slot> ElementsOf(int packageId);
    bool Object(int objectId, Row& row);
    // The element rows of a package in one read, unless it holds more than `limit`: false then,
    // and the export reads them one by one.
    bool PackageElements(int packageId, std::size_t limit, RowList& rows);
    // Rows whose objects the connectors' ends name without reading them again; nil for none.
    void KnowObjects(const RowList* rows);
    const Row* Known(long long objectId) const;
    void Attributes(int objectId, RowList& rows);
    void Operations(int objectId, RowList& rows);
    void Connectors(int objectId, RowList& rows);
    void ElementTags(int objectId, RowList& rows);
    void AttributeTags(int attributeId, RowList& rows);
    void ConnectorTags(int connectorId, RowList& rows);
    void Xrefs(std::string_view clientGuid, RowList& rows);
    void Diagrams(int packageId, RowList& rows);
    void DiagramObjects(int diagramId, RowList& rows);
    void DiagramLinks(int diagramId, RowList& rows);
    // The generic type that t_datatypes gives a language's type ("int" in "Java": "Integer").
    std::string GenericType(std::string_view language, std::string_view type);

    Database& Db() { return db_; }

  private:
    Database& db_;
    RowQuery object_, attributes_, operations_, connectors_, elementTags_, attributeTags_,
        connectorTags_, xrefs_, diagrams_, diagramObjects_, diagramLinks_;
    Statement elements_;
    RowQuery packageElements_;
    Statement brief_;
    const RowList* known_ = nullptr;
    std::vector<std::pair<long long, std::size_t>> knownIndex_;
    bool hasDatatypes_;

    void FillEnd(Row& connector, bool start);
};

// The columns of `table` in the file, lower case.
std::vector<std::string> TableColumns(Database& db, std::string_view table);

}  // namespace modelhost::xmi

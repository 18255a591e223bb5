// The rows of an EA project file that the host serves, as read from its tables.
#pragma once

#include <string>
#include <vector>

namespace modelhost {

struct PackageRow {
    int id = 0;  // t_package.Package_ID
    std::string name;
    int parentId = 0;
    std::string guid;
    std::string notes;
};

struct ObjectRow {
    int id = 0;        // t_object.Object_ID
    std::string type;  // Object_Type: Class, Enumeration, DataType, Package, ...
    std::string name;
    int packageId = 0;
    std::string stereotype;  // the first stereotype only
    int ntype = 0;           // the element's subtype
    std::string guid;
    std::string notes;
    std::string pdata1;  // for a package's element: its Package_ID
    int parentId = 0;
    std::string abstract;
};

struct AttributeRow {
    int id = 0;  // t_attribute.ID
    int objectId = 0;
    std::string name;
    std::string stereotype;
    std::string guid;
    int pos = 0;
    std::string type;
    std::string classifier;  // Object_ID of the type, as text; "0" or "" for none
    std::string notes;
    std::string lowerBound;
    std::string upperBound;
    std::string defaultValue;
    std::string scope;
};

struct OperationRow {
    int id = 0;  // t_operation.OperationID
    int objectId = 0;
    std::string name;
    std::string stereotype;
    std::string guid;
    int pos = 0;
    std::string type;
    std::string notes;
    std::string scope;
};

struct ConnectorRow {
    int id = 0;  // t_connector.Connector_ID
    std::string name;
    std::string type;     // Connector_Type: Association, Generalization, Aggregation, ...
    std::string subtype;  // SubType
    int startObjectId = 0;
    int endObjectId = 0;
    std::string stereotype;
    std::string guid;
    std::string notes;
    std::string direction;
    std::string sourceCard;
    std::string destCard;
    std::string sourceRole;
    std::string destRole;
};

struct DiagramRow {
    int id = 0;  // t_diagram.Diagram_ID
    int packageId = 0;
    int parentId = 0;
    std::string type;
    std::string name;
    std::string guid;
    std::string notes;
    std::string stereotype;
};

struct DiagramObjectRow {
    int diagramId = 0;
    int objectId = 0;
    int top = 0, left = 0, right = 0, bottom = 0;
    int sequence = 0;
};

// Tagged values of elements, attributes and connectors live in three tables alike.
enum class TagOwner { Element, Attribute, Connector };

struct TagRow {
    int id = 0;       // PropertyID
    int ownerId = 0;  // Object_ID, attribute ID or Connector_ID
    std::string name;
    std::string value;
    std::string notes;
    std::string guid;
};

}  // namespace modelhost

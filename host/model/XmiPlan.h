// The first pass of an XMI export: which packages and elements it writes, in EA's order,
// and the counters EA gives the values of properties and association ends. EA numbers an
// association end when it comes to the element at the other end, which may come after the
// element where the association is written; so the numbers are known before writing. The
// plan holds ids and counters only, a few bytes per element.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "XmiSource.h"

namespace modelhost::xmi {

struct PackageNode {
    Row row;                    // t_package
    int object = -1;            // index of its element row in Plan::PackageObjects, -1: none
    std::vector<int> children;  // indices into Plan::Packages, in EA's order
};

struct ElementSlot {
    int id = 0;
    int depth = 0;          // 0 for an element of the package itself, more when nested
    bool literals = false;  // an enumeration: its attributes are literals, without values
    long long counter = 0;  // the value counter before the element's properties
};

class Plan {
  public:
    Plan(Source& source, int rootPackageId);

    const std::vector<PackageNode>& Packages() const { return packages_; }
    const std::vector<Row>& PackageObjects() const { return packageObjects_; }
    int Root() const { return root_; }
    // The node of a Package_ID, or nil.
    const PackageNode* Find(int packageId) const;
    // Whether the package is written by this export.
    bool Inside(int packageId) const;
    // Whether an object row (by its type, Package_ID and PDATA1) is written by this export.
    bool ObjectInside(std::string_view type, long long packageId, long long pdata1) const;
    // The elements of an exported package, nested ones after their parent.
    std::pair<const ElementSlot*, const ElementSlot*> Elements(int packageId) const;

    struct EndCounters {
        long long source = 0;  // 0: the end has no values
        long long target = 0;
    };
    EndCounters Ends(int connectorId) const;

  private:
    void OrderPackages(Source& source);
    void Number(Source& source);

    std::vector<PackageNode> packages_;
    std::vector<Row> packageObjects_;
    std::vector<std::pair<int, int>> packageIndex_;  // Package_ID -> index, sorted
    std::vector<char> inside_;                       // by index
    int root_ = -1;
    std::vector<ElementSlot> slots_;
    std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> ranges_;  // sorted by id
    struct NumberedEnds {
        int connector;
        EndCounters counters;
    };
    std::vector<NumberedEnds> ends_;  // sorted by connector
};

// EA's object types whose connectors are associations in UML.
bool IsAssociationKind(std::string_view connectorType);

}  // namespace modelhost::xmi

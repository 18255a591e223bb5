/*
 * Builds the export plan in one constructor pass. It loads the package rows and their element
 * rows, indexes packages by Package_ID in a sorted vector, links children to parents and sorts
 * siblings. It then walks the tree from the root to mark which packages are inside and in what
 * order, and lists each package's elements with nested ones after their parent. Number then
 * assigns the value counters of every element's properties and association ends. The writing pass
 * reads all of this back through binary searches on sorted vectors, so Find, Inside, Elements and
 * Ends are only meaningful once the constructor has returned.
 */
#include "XmiPlan.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "ModelStore.h"
#include "XmiRules.h"
#include "platform/Text.h"

namespace modelhost::xmi {

namespace {

// EA's order of siblings: tree position (none first), then name, then age.
bool PackageBefore(const Row& a, const Row& b) {
    // When exactly one side has a null tree position, `a` comes first only if it is the null one.
    if (a.Null(pkg::TPos) != b.Null(pkg::TPos)) return a.Null(pkg::TPos);
    if (a.Int(pkg::TPos) != b.Int(pkg::TPos)) return a.Int(pkg::TPos) < b.Int(pkg::TPos);
    // Equal positions fall back to the case-insensitive name order of CompareText.
    if (const int c = CompareText(a[pkg::Name], b[pkg::Name])) return c < 0;
    // Package_ID last makes the order strict, so two siblings with the same position and name
    // still sort the same way every time.
    return a.Int(pkg::Package_ID) < b.Int(pkg::Package_ID);
}

// The elements in the order of the query, each element's nested ones right after it.
void AddNested(const std::vector<Source::Slot>& slots, std::vector<ElementSlot>& order) {
    // Maps an element id to its slot; emplace keeps the first slot when an id appears twice.
    std::unordered_map<int, std::size_t> byId;
    for (std::size_t i = 0; i < slots.size(); ++i) byId.emplace(slots[i].id, i);
    std::vector<std::vector<std::size_t>> children(slots.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto parent = byId.find(slots[i].parent);
        // An element whose parent is not among these slots, or is itself, becomes a root at depth
        // 0.
        if (parent != byId.end() && parent->second != i)
            children[parent->second].push_back(i);
        else
            roots.push_back(i);
    }
    // `done` makes each slot appear exactly once, whether it is reached as a child, as a root or
    // in the final sweep.
    std::vector<char> done(slots.size(), 0);
    // A recursive lambda that is passed itself; depth grows by one per level, e.g. A containing B
    // containing C gives depths 0, 1, 2.
    auto visit = [&](auto&& self, std::size_t i, int depth) -> void {
        if (done[i]) return;  // a loop of parents
        done[i] = 1;
        // Enumerations are recognised case-insensitively; the counter stays 0 until Number sets
        // it.
        order.push_back(ElementSlot{slots[i].id, depth, SameText(slots[i].type, "Enumeration"), 0});
        for (std::size_t child : children[i]) self(self, child, depth + 1);
    };
    // Roots keep the order of the query; the sweep that follows only reaches slots whose parents
    // form a cycle, e.g. A under B and B under A, starting each such cycle at depth 0 from its
    // lowest slot.
    for (std::size_t root : roots) visit(visit, root, 0);
    for (std::size_t i = 0; i < slots.size(); ++i) visit(visit, i, 0);  // parents in a loop
}

// Binary search on a vector of pairs sorted by `first`; returns end() when the key is absent, so
// callers must compare with end().
template <class Pairs, class Key>
auto FindSorted(const Pairs& pairs, Key key) {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                               [](const auto& pair, Key k) { return pair.first < k; });
    return it != pairs.end() && it->first == key ? it : pairs.end();
}

}  // namespace

bool IsAssociationKind(std::string_view connectorType) {
    return SameText(connectorType, "Association") || SameText(connectorType, "Aggregation") ||
           SameText(connectorType, "Composition");
}

Plan::Plan(Source& source, int rootPackageId) {
    packages_.clear();
    // Rows are moved into the nodes; `object` stays -1 and `children` stays empty until they are
    // linked below.
    for (Row& row : source.Packages()) packages_.push_back(PackageNode{std::move(row), -1, {}});
    packageObjects_ = source.PackageObjects();
    for (std::size_t i = 0; i < packages_.size(); ++i)
        packageIndex_.emplace_back(static_cast<int>(packages_[i].row.Int(pkg::Package_ID)),
                                   static_cast<int>(i));
    // Sorting by Package_ID lets indexOf binary search; with a duplicated id, lower_bound finds
    // the pair with the lower index.
    std::sort(packageIndex_.begin(), packageIndex_.end());
    auto indexOf = [&](long long id) {
        const auto it = FindSorted(packageIndex_, static_cast<int>(id));
        return it == packageIndex_.end() ? -1 : it->second;
    };
    for (std::size_t i = 0; i < packageObjects_.size(); ++i) {
        // A package's element row names its package in PDATA1; the first matching row wins and
        // later ones are ignored.
        const int index = indexOf(packageObjects_[i].Int(obj::PDATA1));
        if (index >= 0 && packages_[static_cast<std::size_t>(index)].object < 0)
            packages_[static_cast<std::size_t>(index)].object = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < packages_.size(); ++i) {
        const Row& row = packages_[i].row;
        const int parent = indexOf(row.Int(pkg::Parent_ID));
        // Packages whose parent is missing or is themselves are left unlinked, so the walk from
        // the root never reaches them.
        if (parent >= 0 && parent != static_cast<int>(i))
            packages_[static_cast<std::size_t>(parent)].children.push_back(static_cast<int>(i));
    }
    for (PackageNode& node : packages_)
        std::sort(node.children.begin(), node.children.end(), [&](int a, int b) {
            return PackageBefore(packages_[static_cast<std::size_t>(a)].row,
                                 packages_[static_cast<std::size_t>(b)].row);
        });
    // Without a root the plan has nothing to order, so construction fails with ModelError.
    root_ = indexOf(rootPackageId);
    if (root_ < 0)
        throw ModelError("The model has no package with id " + std::to_string(rootPackageId));
    // OrderPackages must run first: it fills inside_ and slots_, and Number reads both.
    OrderPackages(source);
    Number(source);
}

// Iterative depth-first preorder from the root. Children are pushed in reverse so the first
// sibling is popped first, e.g. root R with children A, B gives R, A, A's subtree, then B.
void Plan::OrderPackages(Source& source) {
    inside_.assign(packages_.size(), 0);
    std::vector<int> pending{root_};
    std::vector<int> order;
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (inside_[static_cast<std::size_t>(index)]) continue;  // a loop of parents
        inside_[static_cast<std::size_t>(index)] = 1;
        order.push_back(index);
        const auto& children = packages_[static_cast<std::size_t>(index)].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    // Each package's elements go into slots_ contiguously, and ranges_ records the half-open span,
    // e.g. a first package with three elements gives (id, {0, 3}).
    for (int index : order) {
        const int id =
            static_cast<int>(packages_[static_cast<std::size_t>(index)].row.Int(pkg::Package_ID));
        const std::size_t first = slots_.size();
        AddNested(source.ElementsOf(id), slots_);
        ranges_.emplace_back(id, std::pair{first, slots_.size()});
    }
    std::sort(ranges_.begin(), ranges_.end());
}

// One running counter walks the slots in export order. An element reserves two values per
// attribute (none for an enumeration). An association end with a multiplicity takes counter+1 and
// advances the counter by two. For example, an element with 3 attributes at counter 0 leaves the
// counter at 6, and one end numbered there gets 7, leaving 8.
void Plan::Number(Source& source) {
    std::vector<std::pair<int, int>> attributeCounts;
    {
        Statement query = source.Db().Prepare(
            "SELECT Object_ID, COUNT(*) FROM t_attribute GROUP BY Object_ID ORDER BY Object_ID");
        while (query.Step())
            attributeCounts.emplace_back(static_cast<int>(query.Int(0)),
                                         static_cast<int>(query.Int(1)));
    }
    // The objects this export writes: its elements and its packages' element rows.
    std::vector<int> insideObjects;
    for (const ElementSlot& element : slots_) insideObjects.push_back(element.id);
    // A package's element row is inside when the package it stands for (PDATA1) is inside.
    for (const Row& object : packageObjects_)
        if (Inside(static_cast<int>(object.Int(obj::PDATA1))))
            insideObjects.push_back(static_cast<int>(object.Int(obj::Object_ID)));
    std::sort(insideObjects.begin(), insideObjects.end());
    auto inside = [&](int id) {
        return std::binary_search(insideObjects.begin(), insideObjects.end(), id);
    };
    struct Association {
        int id, start, end;
        // The values flags are true when SourceCard or DestCard is non-blank after trimming; the
        // inside flags tell whether each end's object is written.
        bool sourceValues, targetValues, startInside, endInside;
        int type;                      // index into `types`
        std::uint32_t guid, guidSize;  // in `guids`
        EndCounters counters;
    };
    std::vector<Association> associations;
    std::vector<std::string> types;  // a handful
    std::string guids;               // one block: a string each would cost a model's worth
    {
        // Unsorted and without joins: SQLite would sort every connector of the model.
        Statement query = source.Db().Prepare(
            "SELECT Connector_ID, Start_Object_ID, End_Object_ID, SourceCard, DestCard, "
            "Connector_Type, ea_guid FROM t_connector "
            "WHERE Connector_Type IN ('Association', 'Aggregation', 'Composition')");
        while (query.Step()) {
            const int start = static_cast<int>(query.Int(1)), end = static_cast<int>(query.Int(2));
            const std::string_view type = query.View(5);
            auto known = std::find(types.begin(), types.end(), type);
            if (known == types.end()) known = types.insert(types.end(), std::string(type));
            const std::string_view guid = query.View(6);
            // The GUID's offset is the block's size before the append below, so guidOf slices
            // exactly this connector's GUID.
            associations.push_back(Association{static_cast<int>(query.Int(0)),
                                               start,
                                               end,
                                               !zelvanto::platform::Trim(query.View(3)).empty(),
                                               !zelvanto::platform::Trim(query.View(4)).empty(),
                                               inside(start),
                                               inside(end),
                                               static_cast<int>(known - types.begin()),
                                               static_cast<std::uint32_t>(guids.size()),
                                               static_cast<std::uint32_t>(guid.size()),
                                               {}});
            guids.append(guid);
        }
    }
    auto guidOf = [&](const Association& a) {
        return std::string_view(guids).substr(a.guid, a.guidSize);
    };
    // Each element's associations, in the order the export reads an element's connectors.
    std::vector<std::pair<int, std::size_t>> byObject;
    for (std::size_t i = 0; i < associations.size(); ++i) {
        // Each association is listed under its start and under its end; a self-association is
        // listed only once.
        byObject.emplace_back(associations[i].start, i);
        if (associations[i].end != associations[i].start)
            byObject.emplace_back(associations[i].end, i);
    }
    // Within one element: connector type name, then GUID, both case-insensitive, then Connector_ID
    // to settle ties.
    std::sort(byObject.begin(), byObject.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const Association& x = associations[a.second];
        const Association& y = associations[b.second];
        if (const int c = CompareText(types[static_cast<std::size_t>(x.type)],
                                      types[static_cast<std::size_t>(y.type)]))
            return c < 0;
        if (const int c = CompareText(guidOf(x), guidOf(y))) return c < 0;
        return x.id < y.id;
    });

    long long counter = 0;
    // An end is numbered at most once, and only when its multiplicity is non-blank, e.g. at
    // counter 6 the end gets 7 and the counter becomes 8.
    auto number = [&](Association& association, bool sourceEnd) {
        long long& slot = sourceEnd ? association.counters.source : association.counters.target;
        if (slot != 0 || !(sourceEnd ? association.sourceValues : association.targetValues)) return;
        slot = counter + 1;
        counter += 2;
    };
    for (ElementSlot& element : slots_) {
        // The counter before this element's attributes, which the writer counts on from.
        element.counter = counter;
        if (!element.literals) {
            const auto count = FindSorted(attributeCounts, element.id);
            if (count != attributeCounts.end()) counter += 2LL * count->second;
        }
        auto it = std::lower_bound(byObject.begin(), byObject.end(), element.id,
                                   [](const auto& pair, int id) { return pair.first < id; });
        for (; it != byObject.end() && it->first == element.id; ++it) {
            Association& association = associations[it->second];
            // The end at the other element is numbered here: the end this element would own.
            if (association.start == association.end) {
                // A self-association owns both ends at its one element: target first, then source.
                number(association, false);
                number(association, true);
            } else if (association.start == element.id) {
                number(association, false);
                // The source end is normally numbered when the end element is reached; if that
                // element is not written, it is numbered here instead.
                if (!association.endInside) number(association, true);
            } else {
                number(association, true);
                if (!association.startInside) number(association, false);
            }
        }
    }
    // Every association is recorded, including those with both counters 0.
    for (const Association& association : associations)
        ends_.push_back(NumberedEnds{association.id, association.counters});
    // Sorted by connector id for the binary search in Ends.
    std::sort(ends_.begin(), ends_.end(), [](const NumberedEnds& a, const NumberedEnds& b) {
        return a.connector < b.connector;
    });
}

const PackageNode* Plan::Find(int packageId) const {
    const auto it = FindSorted(packageIndex_, packageId);
    return it == packageIndex_.end() ? nullptr : &packages_[static_cast<std::size_t>(it->second)];
}

bool Plan::Inside(int packageId) const {
    const auto it = FindSorted(packageIndex_, packageId);
    return it != packageIndex_.end() && inside_[static_cast<std::size_t>(it->second)];
}

// A package's element row is judged by the package it stands for (PDATA1); any other object by the
// package that holds it.
bool Plan::ObjectInside(std::string_view type, long long packageId, long long pdata1) const {
    if (type.empty()) return false;  // no such object
    return Inside(static_cast<int>(SameText(type, "Package") ? pdata1 : packageId));
}

// Returns [begin, end) pointers into slots_; a package outside the export gives two nulls, so a
// loop over them runs zero times.
std::pair<const ElementSlot*, const ElementSlot*> Plan::Elements(int packageId) const {
    const auto it = FindSorted(ranges_, packageId);
    if (it == ranges_.end()) return {nullptr, nullptr};
    return {slots_.data() + it->second.first, slots_.data() + it->second.second};
}

// An unknown connector gets zero counters, the same as an end without values.
Plan::EndCounters Plan::Ends(int connectorId) const {
    const auto it =
        std::lower_bound(ends_.begin(), ends_.end(), connectorId,
                         [](const NumberedEnds& ends, int id) { return ends.connector < id; });
    return it != ends_.end() && it->connector == connectorId ? it->counters : EndCounters{};
}

}  // namespace modelhost::xmi

/*
 * Shows the model store lazily in a QTreeWidget. Each item carries its kind, GUID and a filled
 * flag in item data roles, and expanding an item runs Fill, which adds its children from the store
 * only once. A change of the current item is turned into a model object, object type and GUID and
 * passed to OnSelectionChanged. To reveal an object, PathOf builds a chain of kind-and-GUID steps
 * from a root package down. Walk then follows that chain from the top level, expanding and filling
 * each item on the way.
 */
#include "ProjectBrowser.h"

#include <QHeaderView>
#include <QTimer>
#include <algorithm>

#include "model/ModelObjects.h"
#include "platform/Text.h"

namespace modelhost {

namespace {

// Every item keeps these three values in column 0: its kind, its GUID, and whether its children
// have been made.
constexpr int KindRole = Qt::UserRole;
constexpr int GuidRole = Qt::UserRole + 1;
constexpr int FilledRole = Qt::UserRole + 2;

// Loops in a damaged model's parent links end the walk instead of the host.
constexpr int MaxDepth = 1000;

BrowserKind KindOf(const QTreeWidgetItem* item) {
    return static_cast<BrowserKind>(item->data(0, KindRole).toInt());
}

// Names are compared upper-cased, so the order ignores case. stable_sort keeps rows with equal
// names in the order the store gave them.
template <class Row>
void SortByName(std::vector<const Row*>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) {
        return zelvanto::platform::UpperCase(a->name) < zelvanto::platform::UpperCase(b->name);
    });
}

}  // namespace

// The three connections drive the browser: expanding fills an item lazily, a change of the current
// item reports the selection, and a right click asks for the context menu.
ProjectBrowser::ProjectBrowser(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("ProjectBrowser");
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
    // Fill runs on every expansion, but it returns at once for an item already filled.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { SelectionChanged(current); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ContextMenuRequested(position); });
}

void ProjectBrowser::ShowModel(std::shared_ptr<ModelStore> store) {
    {
        // Emptying the browser is no selection change the add-ins hear of.
        const QSignalBlocker quiet(this);
        clear();
    }
    store_ = std::move(store);
    // A null store leaves the browser empty. A non-null store is kept for the lazy fills that
    // follow.
    if (!store_) return;
    // Parent id 0 selects the root packages. Each one gets an expand indicator, because its
    // children are not known until it is filled.
    std::vector<const PackageRow*> roots = store_->ChildPackages(0);
    SortByName(roots);
    for (const PackageRow* root : roots)
        addTopLevelItem(NewItem(BrowserKind::Package, root->name, root->guid, true));
}

// An item that may have children starts unfilled, with the indicator forced on because it has no
// child yet for Qt to show one. An item that cannot have children starts filled, so Fill never
// looks it up. elementType only picks the icon.
QTreeWidgetItem* ProjectBrowser::NewItem(BrowserKind kind, const std::string& name,
                                         const std::string& guid, bool mayHaveChildren,
                                         std::string_view elementType) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(name)));
    item->setIcon(0, icons_.For(kind, elementType));
    item->setData(0, KindRole, static_cast<int>(kind));
    item->setData(0, GuidRole, QString::fromStdString(guid));
    item->setData(0, FilledRole, !mayHaveChildren);
    item->setChildIndicatorPolicy(mayHaveChildren ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicator);
    return item;
}

bool ProjectBrowser::Filled(const QTreeWidgetItem* item) {
    return item->data(0, FilledRole).toBool();
}

// The item is marked filled before the lookup, so a GUID no longer in the store is not looked up
// again on the next expansion. An item that gained no child loses its indicator. Attributes,
// methods and diagrams never get here, because they are created filled.
void ProjectBrowser::Fill(QTreeWidgetItem* item) {
    if (!store_ || Filled(item)) return;
    item->setData(0, FilledRole, true);
    const std::string guid = GuidOf(item);
    if (KindOf(item) == BrowserKind::Package) {
        if (const PackageRow* package = store_->PackageByGuid(guid)) FillPackage(item, *package);
    } else if (KindOf(item) == BrowserKind::Element) {
        if (const ObjectRow* element = store_->ObjectByGuid(guid)) FillElement(item, *element);
    }
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Child packages, then diagrams, then the package's own elements, each by name.
void ProjectBrowser::FillPackage(QTreeWidgetItem* item, const PackageRow& package) {
    std::vector<const PackageRow*> children = store_->ChildPackages(package.id);
    SortByName(children);
    for (const PackageRow* child : children)
        item->addChild(NewItem(BrowserKind::Package, child->name, child->guid, true));
    // Only the diagrams and elements with parent id 0 belong directly to the package. Nested ones
    // appear under their element.
    AddDiagrams(item, package.id, 0);
    AddElements(item, package.id, 0);
}

// Attributes and methods in their order, then diagrams and elements nested in the element.
void ProjectBrowser::FillElement(QTreeWidgetItem* item, const ObjectRow& element) {
    for (const AttributeRow* attribute : store_->AttributesOf(element.id))
        item->addChild(NewItem(BrowserKind::Attribute, attribute->name, attribute->guid, false));
    for (const OperationRow* method : store_->OperationsOf(element.id))
        item->addChild(NewItem(BrowserKind::Method, method->name, method->guid, false));
    // Nested diagrams and elements are taken from the element's package and kept only when their
    // parent id is this element's id.
    AddDiagrams(item, element.packageId, element.id);
    AddElements(item, element.packageId, element.id);
}

void ProjectBrowser::AddDiagrams(QTreeWidgetItem* item, int packageId, int parentId) {
    std::vector<const DiagramRow*> diagrams = store_->DiagramsOfPackage(packageId);
    // Keeps only the package's diagrams whose parentId equals parentId, where 0 means those
    // directly in the package.
    std::erase_if(diagrams, [parentId](const DiagramRow* d) { return d->parentId != parentId; });
    SortByName(diagrams);
    for (const DiagramRow* diagram : diagrams)
        item->addChild(NewItem(BrowserKind::Diagram, diagram->name, diagram->guid, false));
}

void ProjectBrowser::AddElements(QTreeWidgetItem* item, int packageId, int parentId) {
    // Every element gets an indicator, since it may hold attributes, methods or nested items.
    // Filling finds out, and removes the indicator when there are none.
    std::vector<const ObjectRow*> elements = store_->ElementsOfPackage(packageId);
    std::erase_if(elements, [parentId](const ObjectRow* e) { return e->parentId != parentId; });
    SortByName(elements);
    for (const ObjectRow* element : elements)
        item->addChild(
            NewItem(BrowserKind::Element, element->name, element->guid, true, element->type));
}

std::string ProjectBrowser::GuidOf(const QTreeWidgetItem* item) {
    // A null item gives an empty GUID, so a cleared selection reports "".
    return item ? item->data(0, GuidRole).toString().toStdString() : std::string();
}

// Maps the browser kind to the object type; a null item gives otNone.
ea::ObjectType ProjectBrowser::TypeOf(const QTreeWidgetItem* item) {
    if (!item) return ea::otNone;
    switch (KindOf(item)) {
        case BrowserKind::Package:
            return ea::otPackage;
        case BrowserKind::Element:
            return ea::otElement;
        case BrowserKind::Attribute:
            return ea::otAttribute;
        case BrowserKind::Method:
            return ea::otMethod;
        case BrowserKind::Diagram:
            return ea::otDiagram;
    }
    return ea::otNone;
}

// Builds a fresh model object for the item each time, looking its row up by GUID in the current
// store. A null item, or no store, gives null.
com::ComPtr<com::IDispatch> ProjectBrowser::ObjectOf(const QTreeWidgetItem* item) const {
    if (!item || !store_) return nullptr;
    const std::string guid = GuidOf(item);
    switch (KindOf(item)) {
        case BrowserKind::Package:
            return com::ComPtr<com::IDispatch>(MakePackage(store_, store_->PackageByGuid(guid)));
        case BrowserKind::Element:
            return com::ComPtr<com::IDispatch>(MakeElement(store_, store_->ObjectByGuid(guid)));
        case BrowserKind::Attribute:
            return com::ComPtr<com::IDispatch>(
                MakeAttribute(store_, store_->AttributeByGuid(guid)));
        case BrowserKind::Method:
            return com::ComPtr<com::IDispatch>(MakeMethod(store_, store_->OperationByGuid(guid)));
        case BrowserKind::Diagram:
            return com::ComPtr<com::IDispatch>(MakeDiagram(store_, store_->DiagramByGuid(guid)));
    }
    return nullptr;
}

// The object, type and GUID are captured now, so a deferred call reports the item that was current
// at this moment. When no object is made, the type is reported as otNone.
void ProjectBrowser::SelectionChanged(QTreeWidgetItem* current) {
    if (!OnSelectionChanged) return;
    auto tell = [this, object = ObjectOf(current), type = TypeOf(current), guid = GuidOf(current)] {
        // The callback is checked again because a deferred call runs later, when it may have been
        // cleared.
        if (OnSelectionChanged) OnSelectionChanged(object, object ? type : ea::otNone, guid);
    };
    // Reveal sets deferSelection_, and the zero timer then posts the report to the next turn of
    // the event loop, after Reveal's caller has returned.
    if (deferSelection_)
        QTimer::singleShot(0, this, tell);
    else
        tell();
}

// With no current item, QTreeWidget's handler is skipped and the scroll area's handler runs
// instead. The viewport is repainted so the focus still shows.
void ProjectBrowser::focusInEvent(QFocusEvent* event) {
    if (currentItem()) return QTreeWidget::focusInEvent(event);
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ProjectBrowser::ContextMenuRequested(const QPoint& position) {
    QTreeWidgetItem* item = itemAt(position);
    if (!item) return;
    // The item under the pointer is made current first, so the add-ins hear of the new selection
    // before the menu opens.
    setCurrentItem(item);
    if (OnContextMenu) OnContextMenu(viewport()->mapToGlobal(position));
}

bool ProjectBrowser::SelectPackagePath(const std::vector<std::string>& names) {
    // Level n matches a package whose shown text equals names[n] exactly, case included. For
    // {"Model","Sub"}, the root "Model" is found first, then its child package "Sub".
    QTreeWidgetItem* item =
        Walk(names.size(), [&names](const QTreeWidgetItem* child, std::size_t depth) {
            return KindOf(child) == BrowserKind::Package &&
                   child->text(0).toStdString() == names[depth];
        });
    if (!item) return false;
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

// Each level first expands and fills the item found at the level above, then scans its children in
// order. The first match wins, and null is returned at the first level with no match.
QTreeWidgetItem* ProjectBrowser::Walk(
    std::size_t depths, const std::function<bool(const QTreeWidgetItem*, std::size_t)>& matches) {
    // With no store, or an empty path, nothing is selected.
    if (!store_ || depths == 0) return nullptr;
    QTreeWidgetItem* item = nullptr;
    for (std::size_t depth = 0; depth < depths; ++depth) {
        if (item) {
            expandItem(item);
            Fill(item);
        }
        QTreeWidgetItem* found = nullptr;
        const int count = item ? item->childCount() : topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = item ? item->child(i) : topLevelItem(i);
            if (matches(child, depth)) found = child;
        }
        if (!found) return nullptr;
        item = found;
    }
    return item;
}

// Walks the parent links upward, inserting each step at the front so the path reads from the root
// down. The walk stops at parent 0, at a package that is its own parent, at an unknown parent id,
// or after MaxDepth steps.
std::vector<ProjectBrowser::Step> ProjectBrowser::PackagePath(const PackageRow* package) const {
    std::vector<Step> path;
    for (int depth = 0; package && depth < MaxDepth; ++depth) {
        path.insert(path.begin(), Step{BrowserKind::Package, package->guid});
        package = package->parentId != 0 && package->parentId != package->id
                      ? store_->PackageById(package->parentId)
                      : nullptr;
    }
    return path;
}

// Follows the element parent links the same way; top ends as the outermost element, and its
// package chain goes in front. For element C nested in B in package P under root R, the element
// steps are [B, C], the package path is [R, P], and the result is [R, P, B, C].
std::vector<ProjectBrowser::Step> ProjectBrowser::ElementPath(const ObjectRow* element) const {
    if (!element) return {};
    // A package's own element stands for its package.
    if (zelvanto::platform::SameText(element->type, "Package"))
        return PackagePath(store_->PackageByGuid(element->guid));
    std::vector<Step> path;
    const ObjectRow* top = element;
    for (int depth = 0; element && depth < MaxDepth; ++depth) {
        top = element;
        path.insert(path.begin(), Step{BrowserKind::Element, element->guid});
        element = element->parentId != 0 && element->parentId != element->id
                      ? store_->ObjectById(element->parentId)
                      : nullptr;
    }
    std::vector<Step> full = PackagePath(store_->PackageById(top->packageId));
    full.insert(full.end(), path.begin(), path.end());
    return full;
}

std::vector<ProjectBrowser::Step> ProjectBrowser::PathOf(com::IDispatch* object) const {
    std::vector<Step> path;
    // Appends the last step only when the path above it was found, so an object whose owner cannot
    // be found gives an empty path, which Walk rejects.
    auto then = [&path](BrowserKind kind, const std::string& guid) {
        if (!path.empty()) path.push_back({kind, guid});
        return path;
    };
    // The object's class is recognised by dynamic_cast, and its row is looked up again in the
    // store by GUID or id.
    if (auto* package = dynamic_cast<Package*>(object))
        return PackagePath(store_->PackageByGuid(package->Row().guid));
    if (auto* element = dynamic_cast<Element*>(object))
        return ElementPath(store_->ObjectByGuid(element->Row().guid));
    if (auto* attribute = dynamic_cast<Attribute*>(object)) {
        path = ElementPath(store_->ObjectById(attribute->Row().objectId));
        return then(BrowserKind::Attribute, attribute->Row().guid);
    }
    if (auto* method = dynamic_cast<Method*>(object)) {
        path = ElementPath(store_->ObjectById(method->Row().objectId));
        return then(BrowserKind::Method, method->Row().guid);
    }
    if (auto* diagram = dynamic_cast<Diagram*>(object)) {
        const DiagramRow& row = diagram->Row();
        // A diagram with a parent element is reached through that element; any other diagram is
        // reached through its package.
        path = row.parentId != 0 ? ElementPath(store_->ObjectById(row.parentId))
                                 : PackagePath(store_->PackageById(row.packageId));
        return then(BrowserKind::Diagram, row.guid);
    }
    return path;
}

QTreeWidgetItem* ProjectBrowser::Follow(const std::vector<Step>& path) {
    // Kinds must match exactly, while GUIDs are compared with SameText.
    return Walk(path.size(), [&path](const QTreeWidgetItem* child, std::size_t depth) {
        return KindOf(child) == path[depth].kind &&
               zelvanto::platform::SameText(GuidOf(child), path[depth].guid);
    });
}

bool ProjectBrowser::Reveal(com::IDispatch* object) {
    if (!store_ || !object) return false;
    QTreeWidgetItem* item = Follow(PathOf(object));
    if (!item) return false;
    // deferSelection_ is set only around this setCurrentItem, so only the selection change Reveal
    // causes is posted to a later turn.
    deferSelection_ = true;
    setCurrentItem(item);
    deferSelection_ = false;
    scrollToItem(item);
    return true;
}

}  // namespace modelhost

// The project browser: the model's packages, elements, attributes, methods and diagrams
// with their icons. Only the root packages are made when a model opens; an item's children
// are made when it is first expanded, so a large model opens as fast as a small one. The
// selected item is the context item.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserIcons.h"
#include "model/ModelStore.h"
#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"

namespace modelhost {

namespace com = zelvanto::platform::com;
namespace ea = zelvanto::platform::ea;

class ProjectBrowser : public QTreeWidget {
  public:
    explicit ProjectBrowser(QWidget* parent = nullptr);

    // Shows the model's root packages, not yet expanded; nil empties the browser.
    void ShowModel(std::shared_ptr<ModelStore> store);

    // Told of every change of the selected item: its model object (nil when nothing is
    // selected), object type and GUID.
    std::function<void(com::ComPtr<com::IDispatch>, ea::ObjectType, const std::string&)>
        OnSelectionChanged;
    // Told of a context-menu request on an item, after it was selected: the global position.
    std::function<void(const QPoint&)> OnContextMenu;

    // Selects the package at that path of names from a root package down, expanding the
    // packages above it; false when there is no such package.
    bool SelectPackagePath(const std::vector<std::string>& names);
    // Selects and reveals a model object (EA's ShowInProjectView). The selection change is
    // told once the caller has returned. False when the browser does not show such an object.
    bool Reveal(com::IDispatch* object);

    // The model object, object type and GUID an item stands for.
    com::ComPtr<com::IDispatch> ObjectOf(const QTreeWidgetItem* item) const;
    static ea::ObjectType TypeOf(const QTreeWidgetItem* item);
    static std::string GuidOf(const QTreeWidgetItem* item);
    // Whether the item's children have been made.
    static bool Filled(const QTreeWidgetItem* item);

  protected:
    // Qt makes the first item current when the view gains the focus without one; EA's
    // browser selects nothing of its own accord.
    void focusInEvent(QFocusEvent* event) override;

  private:
    struct Step {
        BrowserKind kind;
        std::string guid;
    };
    QTreeWidgetItem* NewItem(BrowserKind kind, const std::string& name, const std::string& guid,
                             bool mayHaveChildren, std::string_view elementType = {});
    void Fill(QTreeWidgetItem* item);
    void FillPackage(QTreeWidgetItem* item, const PackageRow& package);
    void FillElement(QTreeWidgetItem* item, const ObjectRow& element);
    void AddElements(QTreeWidgetItem* item, int packageId, int parentId);
    void AddDiagrams(QTreeWidgetItem* item, int packageId, int parentId);
    std::vector<Step> PathOf(com::IDispatch* object) const;
    std::vector<Step> PackagePath(const PackageRow* package) const;
    std::vector<Step> ElementPath(const ObjectRow* element) const;
    // Walks down from the roots, expanding on the way, to the item whose every step
    // `matches`; nil when a step finds nothing.
    QTreeWidgetItem* Walk(std::size_t depths,
                          const std::function<bool(const QTreeWidgetItem*, std::size_t)>& matches);
    QTreeWidgetItem* Follow(const std::vector<Step>& path);
    void SelectionChanged(QTreeWidgetItem* current);
    void ContextMenuRequested(const QPoint& position);

    std::shared_ptr<ModelStore> store_;
    BrowserIcons icons_;
    bool deferSelection_ = false;
};

}  // namespace modelhost

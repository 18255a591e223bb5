// The rows of one open EA project file, each table read once, on its first use, and
// indexed by id, GUID and owner, so that automation calls read memory instead of running
// a query per property. Opening reads the packages only, so a large model opens as fast as
// a small one. Tagged values are written through to the file and kept in step here.
// Not thread-safe: the host serves automation on its user-interface thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ModelRows.h"
#include "Sqlite.h"

namespace modelhost {

class ModelError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

// The stereotype names of a t_xref "Stereotypes" description
// ("@STEREO;Name=A;FQName=P::A;@ENDSTEREO;..."), in their order.
std::vector<std::string> ParseStereotypes(std::string_view description);

class ModelStore {
  public:
    // Opens an existing project file; raises ModelError when it is missing or not one.
    static std::shared_ptr<ModelStore> Open(const std::filesystem::path& file);
    explicit ModelStore(Database db);

    const std::filesystem::path& File() const { return db_.File(); }

    const std::vector<PackageRow>& Packages() const { return packages_; }
    const std::vector<ObjectRow>& Objects() const;
    const std::vector<AttributeRow>& Attributes() const;
    const std::vector<OperationRow>& Operations() const;
    const std::vector<ConnectorRow>& Connectors() const;
    const std::vector<DiagramRow>& Diagrams() const;

    const PackageRow* PackageById(int id) const;
    const ObjectRow* ObjectById(int id) const;
    // GUIDs compare without regard to case; nil when nothing has the GUID.
    const PackageRow* PackageByGuid(std::string_view guid) const;
    const ObjectRow* ObjectByGuid(std::string_view guid) const;
    const AttributeRow* AttributeByGuid(std::string_view guid) const;
    const OperationRow* OperationByGuid(std::string_view guid) const;
    const ConnectorRow* ConnectorByGuid(std::string_view guid) const;
    const DiagramRow* DiagramByGuid(std::string_view guid) const;

    // The element row that carries a package's stereotypes and tags; nil for a root.
    const ObjectRow* PackageElement(int packageId) const;
    std::vector<const PackageRow*> ChildPackages(int packageId) const;
    // The package's own elements, without the elements of its child packages.
    std::vector<const ObjectRow*> ElementsOfPackage(int packageId) const;
    std::vector<const AttributeRow*> AttributesOf(int objectId) const;
    std::vector<const OperationRow*> OperationsOf(int objectId) const;
    // Connectors that start or end at the element, each once.
    std::vector<const ConnectorRow*> ConnectorsOf(int objectId) const;
    std::vector<const DiagramRow*> DiagramsOfPackage(int packageId) const;
    std::vector<const DiagramObjectRow*> ObjectsOfDiagram(int diagramId) const;

    // Every stereotype of the owner with that GUID, comma-separated; the owner's
    // Stereotype column when t_xref lists none.
    std::string StereotypeEx(std::string_view guid, std::string_view stereotypeColumn) const;
    std::vector<std::string> StereotypeList(std::string_view guid,
                                            std::string_view stereotypeColumn) const;

    const std::vector<const TagRow*>& TagsOf(TagOwner owner, int ownerId) const;
    std::size_t TagCount(TagOwner owner) const;
    // Writes the tag to the file (a new row when its id is 0) and answers it as stored.
    TagRow SaveTag(TagOwner owner, TagRow tag);
    // Reads the owner's tags from the file again.
    void ReloadTags(TagOwner owner, int ownerId);

  private:
    struct TagTable {
        std::deque<TagRow> rows;  // stable addresses
        std::unordered_map<int, TagRow*> byId;
        std::unordered_map<int, std::vector<const TagRow*>> byOwner;
    };
    using Index = std::unordered_map<int, std::size_t>;
    using GuidIndex = std::unordered_map<std::string, std::size_t>;

    void LoadPackages();
    // Every other table is read on its first use; a read that failed half-way starts
    // afresh on the next use.
    void LoadObjects() const;
    void LoadAttributes() const;
    void LoadOperations() const;
    void LoadConnectors() const;
    void LoadDiagrams() const;
    void LoadTags(TagOwner owner) const;
    void LoadStereotypes() const;
    TagTable& Tags(TagOwner owner) {
        LoadTags(owner);
        return tags_[static_cast<int>(owner)];
    }
    const TagTable& Tags(TagOwner owner) const {
        LoadTags(owner);
        return tags_[static_cast<int>(owner)];
    }
    static void Remember(TagTable& table, const TagRow& row);

    template <class Row>
    static const Row* Find(const std::vector<Row>& rows, const Index& index, int id);
    template <class Row>
    static const Row* FindGuid(const std::vector<Row>& rows, const GuidIndex& index,
                               std::string_view guid);

    mutable Database db_;
    std::vector<PackageRow> packages_;
    mutable std::vector<ObjectRow> objects_;
    mutable std::vector<AttributeRow> attributes_;
    mutable std::vector<OperationRow> operations_;
    mutable std::vector<ConnectorRow> connectors_;
    mutable std::vector<DiagramRow> diagrams_;
    mutable std::vector<DiagramObjectRow> diagramObjects_;
    Index packageIds_;
    mutable Index objectIds_;
    GuidIndex packageGuids_;
    mutable GuidIndex objectGuids_, attributeGuids_, connectorGuids_, operationGuids_,
        diagramGuids_;
    mutable std::unordered_map<int, std::size_t> packageElements_;  // Package_ID -> object
    std::unordered_map<int, std::vector<std::size_t>> childPackages_;
    mutable std::unordered_map<int, std::vector<std::size_t>> packageObjects_, objectAttributes_,
        objectConnectors_, objectOperations_, packageDiagrams_, diagramObjectsOf_;
    mutable std::unordered_map<std::string, std::vector<std::string>> stereotypes_;  // by GUID
    mutable bool objectsLoaded_ = false, attributesLoaded_ = false, operationsLoaded_ = false,
                 connectorsLoaded_ = false, diagramsLoaded_ = false, stereotypesLoaded_ = false;
    mutable bool tagsLoaded_[3] = {false, false, false};
    mutable TagTable tags_[3];
};

// The key under which GUIDs are indexed: upper case, as given otherwise.
std::string GuidKey(std::string_view guid);

}  // namespace modelhost

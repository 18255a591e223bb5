// EA's Project interface: GUIDs in their XML form and the XMI export of a package.
#pragma once

#include "AutomationObject.h"
#include "ModelStore.h"

namespace modelhost {

class Project : public AutomationObject<ea::IDualProject> {
  public:
    explicit Project(std::shared_ptr<ModelStore> store) : store_(std::move(store)) {}

    com::HRESULT GUIDtoXML(com::BSTR guid, com::BSTR* xmlGuid) override;
    com::HRESULT XMLtoGUID(com::BSTR xmlGuid, com::BSTR* guid) override;
    com::HRESULT ExportPackageXMI(com::BSTR PackageGUID, ea::XMIType ExportType,
                                  ea::LONG DiagramXML, ea::LONG DiagramImage, ea::LONG FormatXML,
                                  ea::LONG UseDTD, com::BSTR FileName, com::BSTR* result) override;

    // Accepts the package's GUID in either form; answers the empty text on success.
    std::string Export(const std::string& packageGuid, ea::LONG diagramXml, ea::LONG formatXml,
                       const std::string& fileName);

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    std::shared_ptr<ModelStore> store_;
};

}  // namespace modelhost

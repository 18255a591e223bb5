// EA's automation interface as the add-in calls it: the dual interfaces and enumerations
// of the modelling tool, with only the members the add-in uses. Every method answers an
// HRESULT and delivers its value through a last out-parameter, as a dual interface does;
// every interface also serves the same members late-bound through IDispatch.
#pragma once

#include <cstdint>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace zelvanto::platform::ea {

using com::BSTR;
using com::HRESULT;
using com::IDispatch;
using com::IID;
using com::VARIANT;
using com::VARIANT_BOOL;
// Automation's `long` and `short` are 32 and 16 bits wide on every platform.
using LONG = std::int32_t;
using SHORT = std::int16_t;

// What kind of model object an automation object is (EA's own numbering).
enum ObjectType : std::int32_t {
    otNone = 0,
    otProject = 1,
    otRepository = 2,
    otCollection = 3,
    otElement = 4,
    otPackage = 5,
    otModel = 6,
    otConnector = 7,
    otDiagram = 8,
    otRequirement = 9,
    otScenario = 10,
    otConstraint = 11,
    otTaggedValue = 12,
    otFile = 13,
    otEffort = 14,
    otMetric = 15,
    otIssue = 16,
    otRisk = 17,
    otTest = 18,
    otDiagramObject = 19,
    otDiagramLink = 20,
    otResource = 21,
    otConnectorEnd = 22,
    otAttribute = 23,
    otMethod = 24,
    otParameter = 25,
    otClient = 26,
    otAuthor = 27,
    otDatatype = 28,
    otStereotype = 29,
    otTask = 30,
    otTerm = 31,
    otProjectIssues = 32,
    otAttributeConstraint = 33,
    otAttributeTag = 34,
    otMethodConstraint = 35,
    otMethodTag = 36,
    otConnectorConstraint = 37,
    otConnectorTag = 38,
    otProjectResource = 39,
    otReference = 40,
    otRoleTag = 41,
    otCustomProperty = 42,
};

// The product edition the running tool reports; Lite has all 32 bits set.
enum EAEditionTypes : std::int32_t {
    piLite = -1,
    piDesktop = 0,
    piProfessional = 1,
    piCorporate = 2,
    piBusiness = 3,
    piSystemEng = 4,
    piUltimate = 5,
};

// The XMI flavour of a package export.
enum XMIType : std::int32_t {
    xmiEADefault = 0,
};

// A list of model objects; items are indexed from 0 to Count - 1.
struct IDualCollection : IDispatch {
    static constexpr IID iid = com::MakeGuid("{C782B63E-ABFD-41EE-8F20-5D09474B592A}");
    using Base = IDispatch;
    virtual HRESULT get_Count(SHORT* count) = 0;
    virtual HRESULT GetAt(SHORT index, IDispatch** item) = 0;
    // A nil item, not a failure, when no member has that name.
    virtual HRESULT GetByName(BSTR name, IDispatch** item) = 0;
    // A new member, kept in the model only once its own Update runs.
    virtual HRESULT AddNew(BSTR name, BSTR type, IDispatch** item) = 0;
    // Reloads the members from the model.
    virtual HRESULT Refresh() = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;

  protected:
    ~IDualCollection() = default;
};

// A name-value pair on an element, attribute or connector.
struct IDualTaggedValue : IDispatch {
    static constexpr IID iid = com::MakeGuid("{80964939-9BCE-42FC-A671-C917A5561B98}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Value(BSTR* value) = 0;
    virtual HRESULT put_Value(BSTR value) = 0;
    virtual HRESULT get_Notes(BSTR* notes) = 0;
    virtual HRESULT put_Notes(BSTR notes) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;
    // Writes the tagged value to the model.
    virtual HRESULT Update(VARIANT_BOOL* done) = 0;

  protected:
    ~IDualTaggedValue() = default;
};

struct IDualAttribute : IDispatch {
    static constexpr IID iid = com::MakeGuid("{DFC388C6-E320-49C2-BB80-5D567490C1E1}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;
    virtual HRESULT get_StereotypeEx(BSTR* stereotypes) = 0;
    virtual HRESULT get_TaggedValues(IDualCollection** tags) = 0;

  protected:
    ~IDualAttribute() = default;
};

struct IDualMethod : IDispatch {
    static constexpr IID iid = com::MakeGuid("{62ABB1AC-93E6-42BB-9AAF-677C2EDCF198}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;

  protected:
    ~IDualMethod() = default;
};

struct IDualConnector : IDispatch {
    static constexpr IID iid = com::MakeGuid("{073E2320-375C-45B4-B3D2-E6EB91DE9081}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;
    virtual HRESULT get_Subtype(BSTR* subtype) = 0;
    virtual HRESULT get_StereotypeEx(BSTR* stereotypes) = 0;
    virtual HRESULT get_TaggedValues(IDualCollection** tags) = 0;

  protected:
    ~IDualConnector() = default;
};

struct IDualDiagram : IDispatch {
    static constexpr IID iid = com::MakeGuid("{408FB5A4-F86E-4E97-A75F-816C7DEB56FA}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;

  protected:
    ~IDualDiagram() = default;
};

struct IDualElement : IDispatch {
    static constexpr IID iid = com::MakeGuid("{81A31D96-90A5-4B23-96CB-6CE875827A11}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;
    virtual HRESULT get_Subtype(LONG* subtype) = 0;
    virtual HRESULT get_StereotypeEx(BSTR* stereotypes) = 0;
    virtual HRESULT get_TaggedValues(IDualCollection** tags) = 0;
    virtual HRESULT get_Attributes(IDualCollection** attributes) = 0;
    virtual HRESULT get_Connectors(IDualCollection** connectors) = 0;

  protected:
    ~IDualElement() = default;
};

struct IDualPackage : IDispatch {
    static constexpr IID iid = com::MakeGuid("{37B07DD7-0573-4EC7-83B3-F7362A3D56FB}");
    using Base = IDispatch;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_PackageGUID(BSTR* guid) = 0;
    // The element that carries the package's stereotypes and tagged values; may be nil.
    virtual HRESULT get_Element(IDualElement** element) = 0;
    virtual HRESULT get_StereotypeEx(BSTR* stereotypes) = 0;
    virtual HRESULT get_ObjectType(ObjectType* type) = 0;

  protected:
    ~IDualPackage() = default;
};

struct IDualProject : IDispatch {
    static constexpr IID iid = com::MakeGuid("{4A273978-6CFC-405B-86AF-EBC0D6976300}");
    using Base = IDispatch;
    // A GUID in the form XMI uses for ids ("EAID_" and the GUID with "_" for "-").
    virtual HRESULT GUIDtoXML(BSTR guid, BSTR* xmlGuid) = 0;
    virtual HRESULT XMLtoGUID(BSTR xmlGuid, BSTR* guid) = 0;
    // Writes the package with all it holds as XMI to FileName.
    virtual HRESULT ExportPackageXMI(BSTR PackageGUID, XMIType ExportType, LONG DiagramXML,
                                     LONG DiagramImage, LONG FormatXML, LONG UseDTD, BSTR FileName,
                                     BSTR* result) = 0;

  protected:
    ~IDualProject() = default;
};

struct IDualRepository : IDispatch {
    static constexpr IID iid = com::MakeGuid("{4CD2CE1E-C301-4C16-9CA2-5A7EC4478C55}");
    using Base = IDispatch;
    // The item selected in the tool, and its kind.
    virtual HRESULT GetContextItem(IDispatch** Item, ObjectType* type) = 0;
    virtual HRESULT get_EAEdition(EAEditionTypes* edition) = 0;
    // Creates the control of ProgID ControlID in an add-in window and answers it.
    virtual HRESULT AddWindow(BSTR WindowName, BSTR ControlID, IDispatch** control) = 0;
    virtual HRESULT ShowAddinWindow(VARIANT WindowName, VARIANT_BOOL* shown) = 0;
    // 0: not open; above 0: open.
    virtual HRESULT IsTabOpen(BSTR TabName, LONG* state) = 0;
    virtual HRESULT ActivateTab(BSTR TabName) = 0;
    virtual HRESULT AddTab(BSTR TabName, BSTR ControlID, IDispatch** control) = 0;
    virtual HRESULT RemoveTab(BSTR TabName) = 0;
    // Each lookup answers a nil object, not a failure, when nothing has that GUID.
    virtual HRESULT GetElementByGuid(BSTR Guid, IDualElement** element) = 0;
    virtual HRESULT GetPackageByGuid(BSTR Guid, IDualPackage** package) = 0;
    virtual HRESULT GetAttributeByGuid(BSTR Guid, IDualAttribute** attribute) = 0;
    virtual HRESULT GetMethodByGuid(BSTR Guid, IDualMethod** method) = 0;
    virtual HRESULT GetConnectorByGuid(BSTR Guid, IDualConnector** connector) = 0;
    virtual HRESULT GetDiagramByGuid(BSTR Guid, IDualDiagram** diagram) = 0;
    virtual HRESULT put_SuppressEADialogs(VARIANT_BOOL suppress) = 0;
    virtual HRESULT GetProjectInterface(IDualProject** project) = 0;
    // Selects the model object in the project browser.
    virtual HRESULT ShowInProjectView(IDispatch* Object) = 0;
    // An empty IDList with Options 0 answers every element of the model.
    virtual HRESULT GetElementSet(BSTR IDList, LONG Options, IDualCollection** elements) = 0;
    virtual HRESULT RefreshModelView(LONG PackageID) = 0;

  protected:
    ~IDualRepository() = default;
};

}  // namespace zelvanto::platform::ea

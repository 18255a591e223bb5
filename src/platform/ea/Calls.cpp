/*
 * Implements the EA call helpers declared in Calls.h. Most of them follow the same steps: check
 * for a nil object with RequireObject, turn UTF-8 text arguments into temporary Bstr values, hand
 * a ComPtr's Put slot or a local for the out-parameter, and pass the HRESULT to OleCheck so that a
 * failure surfaces as OleException. A returned BSTR goes to detail::TakeText, which owns and frees
 * it once it is converted to UTF-8. Two private templates, LookupByGuid and GetCollection, call
 * their EA method through a member-function pointer so the GUID lookups and collection getters
 * share one body.
 */
#include "platform/ea/Calls.h"

#include "platform/com/Bstr.h"

namespace zelvanto::platform::ea {

using com::Bstr;
using com::OleCheck;

namespace detail {

// Takes const void* so that any interface pointer converts to it; `what` names the call in the
// message, for example "EA call Name on a nil object".
void RequireObject(const void* object, std::string_view what) {
    if (!object)
        throw com::OleException(com::E_POINTER,
                                "EA call " + std::string(what) + " on a nil object");
}

// Attach makes the temporary Bstr own `text`, so the BSTR is freed when that temporary dies after
// ToUtf8, and the caller must not use or free it afterwards.
std::string TakeText(BSTR text) {
    return Bstr::Attach(text).ToUtf8();
}

}  // namespace detail

namespace {

using detail::RequireObject;

// Calls a lookup of the form Get...ByGuid(BSTR, I**) and answers what it found.
template <class I, class Lookup>
ComPtr<I> LookupByGuid(IDualRepository* repository, Lookup lookup, std::string_view guid,
                       std::string_view what) {
    // The check runs before the member pointer is dereferenced. The Bstr built from `guid` lives
    // until the end of the full expression, so the pointer from Get stays valid for the whole
    // call. A nil result is answered as it is, not raised.
    RequireObject(repository, what);
    ComPtr<I> found;
    OleCheck((repository->*lookup)(Bstr(guid).Get(), found.Put()));
    return found;
}

// The getter is a member pointer such as &IDualElement::get_Attributes. A nil collection from a
// successful call is returned without a check, unlike GetElementSet.
template <class I, class Getter>
ComPtr<IDualCollection> GetCollection(I* object, Getter getter, std::string_view what) {
    RequireObject(object, what);
    ComPtr<IDualCollection> collection;
    OleCheck((object->*getter)(collection.Put()));
    return collection;
}

}  // namespace

// The label ends the message, so "GetProjectInterface" reads as "...lacks the expected interface:
// GetProjectInterface".
void RaiseMissingInterface(std::string_view what) {
    throw com::OleException(
        com::E_NOINTERFACE,
        "EA answered an object that lacks the expected interface: " + std::string(what));
}

// Both item and type come from the same call; item stays nil when nothing is selected.
ContextItem GetContextItem(IDualRepository* repository) {
    RequireObject(repository, "GetContextItem");
    ContextItem context;
    OleCheck(repository->GetContextItem(context.item.Put(), &context.type));
    return context;
}

EAEditionTypes EAEdition(IDualRepository* repository) {
    RequireObject(repository, "EAEdition");
    // piLite is only the starting value; a successful call overwrites it.
    EAEditionTypes edition = piLite;
    OleCheck(repository->get_EAEdition(&edition));
    return edition;
}

ComPtr<IDispatch> AddWindow(IDualRepository* repository, std::string_view windowName,
                            std::string_view progId) {
    RequireObject(repository, "AddWindow");
    ComPtr<IDispatch> control;
    OleCheck(repository->AddWindow(Bstr(windowName).Get(), Bstr(progId).Get(), control.Put()));
    return control;
}

bool ShowAddinWindow(IDualRepository* repository, std::string_view windowName) {
    RequireObject(repository, "ShowAddinWindow");
    // The EA method takes its window name as a VARIANT by value, so the text is wrapped in a
    // Variant; `name` keeps ownership and Get only lends the underlying VARIANT.
    const com::Variant name = com::Variant::FromString(windowName);
    VARIANT_BOOL shown = com::VARIANT_FALSE;
    OleCheck(repository->ShowAddinWindow(name.Get(), &shown));
    // Any nonzero answer counts as shown, not just VARIANT_TRUE.
    return shown != com::VARIANT_FALSE;
}

LONG IsTabOpen(IDualRepository* repository, std::string_view tabName) {
    RequireObject(repository, "IsTabOpen");
    // The EA method answers 0 when the tab is not open and a value above 0 when it is; the number
    // is passed on unchanged.
    LONG state = 0;
    OleCheck(repository->IsTabOpen(Bstr(tabName).Get(), &state));
    return state;
}

void ActivateTab(IDualRepository* repository, std::string_view tabName) {
    RequireObject(repository, "ActivateTab");
    OleCheck(repository->ActivateTab(Bstr(tabName).Get()));
}

ComPtr<IDispatch> AddTab(IDualRepository* repository, std::string_view tabName,
                         std::string_view progId) {
    RequireObject(repository, "AddTab");
    ComPtr<IDispatch> control;
    OleCheck(repository->AddTab(Bstr(tabName).Get(), Bstr(progId).Get(), control.Put()));
    return control;
}

void RemoveTab(IDualRepository* repository, std::string_view tabName) {
    RequireObject(repository, "RemoveTab");
    OleCheck(repository->RemoveTab(Bstr(tabName).Get()));
}

ComPtr<IDualElement> GetElementByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualElement>(repository, &IDualRepository::GetElementByGuid, guid,
                                      "GetElementByGuid");
}
ComPtr<IDualPackage> GetPackageByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualPackage>(repository, &IDualRepository::GetPackageByGuid, guid,
                                      "GetPackageByGuid");
}
ComPtr<IDualAttribute> GetAttributeByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualAttribute>(repository, &IDualRepository::GetAttributeByGuid, guid,
                                        "GetAttributeByGuid");
}
ComPtr<IDualMethod> GetMethodByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualMethod>(repository, &IDualRepository::GetMethodByGuid, guid,
                                     "GetMethodByGuid");
}
ComPtr<IDualConnector> GetConnectorByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualConnector>(repository, &IDualRepository::GetConnectorByGuid, guid,
                                        "GetConnectorByGuid");
}
ComPtr<IDualDiagram> GetDiagramByGuid(IDualRepository* repository, std::string_view guid) {
    return LookupByGuid<IDualDiagram>(repository, &IDualRepository::GetDiagramByGuid, guid,
                                      "GetDiagramByGuid");
}

void SetSuppressEADialogs(IDualRepository* repository, bool suppress) {
    RequireObject(repository, "SuppressEADialogs");
    // Automation's true is -1 (VARIANT_TRUE), not 1, so the bool is mapped explicitly.
    OleCheck(repository->put_SuppressEADialogs(suppress ? com::VARIANT_TRUE : com::VARIANT_FALSE));
}

ComPtr<IDualProject> GetProjectInterface(IDualRepository* repository) {
    RequireObject(repository, "GetProjectInterface");
    ComPtr<IDualProject> project;
    OleCheck(repository->GetProjectInterface(project.Put()));
    // A successful call that delivers no project still raises here, so callers never receive a nil
    // project.
    if (!project) RaiseMissingInterface("GetProjectInterface");
    return project;
}

void ShowInProjectView(IDualRepository* repository, IDispatch* object) {
    RequireObject(repository, "ShowInProjectView");
    OleCheck(repository->ShowInProjectView(object));
}

ComPtr<IDualCollection> GetElementSet(IDualRepository* repository, std::string_view idList,
                                      LONG options) {
    RequireObject(repository, "GetElementSet");
    ComPtr<IDualCollection> elements;
    OleCheck(repository->GetElementSet(Bstr(idList).Get(), options, elements.Put()));
    // A nil collection raises as well, even though the HRESULT reported success.
    if (!elements) RaiseMissingInterface("GetElementSet");
    return elements;
}

void RefreshModelView(IDualRepository* repository, LONG packageId) {
    RequireObject(repository, "RefreshModelView");
    OleCheck(repository->RefreshModelView(packageId));
}

std::string GUIDtoXML(IDualProject* project, std::string_view guid) {
    RequireObject(project, "GUIDtoXML");
    // Starts as null for the out-parameter; TakeText then takes ownership of whatever text the
    // call delivered.
    BSTR xml = nullptr;
    OleCheck(project->GUIDtoXML(Bstr(guid).Get(), &xml));
    return detail::TakeText(xml);
}

std::string XMLtoGUID(IDualProject* project, std::string_view xmlGuid) {
    RequireObject(project, "XMLtoGUID");
    BSTR guid = nullptr;
    OleCheck(project->XMLtoGUID(Bstr(xmlGuid).Get(), &guid));
    return detail::TakeText(guid);
}

std::string ExportPackageXMI(IDualProject* project, std::string_view packageXmlGuid,
                             XMIType exportType, LONG diagramXml, LONG diagramImage, LONG formatXml,
                             LONG useDtd, std::string_view fileName) {
    RequireObject(project, "ExportPackageXMI");
    BSTR result = nullptr;
    // The four LONG flags and the export type pass through unchanged; EA writes the XMI to
    // fileName and its result text is answered.
    OleCheck(project->ExportPackageXMI(Bstr(packageXmlGuid).Get(), exportType, diagramXml,
                                       diagramImage, formatXml, useDtd, Bstr(fileName).Get(),
                                       &result));
    return detail::TakeText(result);
}

std::string PackageGUID(IDualPackage* package) {
    return detail::GetText(package, &IDualPackage::get_PackageGUID, "PackageGUID");
}

ComPtr<IDualElement> PackageElement(IDualPackage* package) {
    RequireObject(package, "Element");
    ComPtr<IDualElement> element;
    OleCheck(package->get_Element(element.Put()));
    return element;
}

// Overloaded by interface: an element's subtype is a number, while a connector's is text.
LONG Subtype(IDualElement* element) {
    RequireObject(element, "Subtype");
    LONG subtype = 0;
    OleCheck(element->get_Subtype(&subtype));
    return subtype;
}

std::string Subtype(IDualConnector* connector) {
    return detail::GetText(connector, &IDualConnector::get_Subtype, "Subtype");
}

ComPtr<IDualCollection> Attributes(IDualElement* element) {
    return GetCollection(element, &IDualElement::get_Attributes, "Attributes");
}

ComPtr<IDualCollection> Connectors(IDualElement* element) {
    return GetCollection(element, &IDualElement::get_Connectors, "Connectors");
}

SHORT Count(IDualCollection* collection) {
    RequireObject(collection, "Count");
    SHORT count = 0;
    OleCheck(collection->get_Count(&count));
    return count;
}

// Valid indexes run from 0 to Count - 1; SHORT limits a collection reachable this way to 32767
// items.
ComPtr<IDispatch> GetAt(IDualCollection* collection, SHORT index) {
    RequireObject(collection, "GetAt");
    ComPtr<IDispatch> item;
    OleCheck(collection->GetAt(index, item.Put()));
    return item;
}

ComPtr<IDispatch> GetByName(IDualCollection* collection, std::string_view name) {
    RequireObject(collection, "GetByName");
    ComPtr<IDispatch> item;
    OleCheck(collection->GetByName(Bstr(name).Get(), item.Put()));
    return item;
}

// The new item is not kept in the model until its own Update runs.
ComPtr<IDispatch> AddNew(IDualCollection* collection, std::string_view name,
                         std::string_view type) {
    RequireObject(collection, "AddNew");
    ComPtr<IDispatch> item;
    OleCheck(collection->AddNew(Bstr(name).Get(), Bstr(type).Get(), item.Put()));
    return item;
}

void Refresh(IDualCollection* collection) {
    RequireObject(collection, "Refresh");
    OleCheck(collection->Refresh());
}

std::string Value(IDualTaggedValue* tag) {
    return detail::GetText(tag, &IDualTaggedValue::get_Value, "Value");
}

void SetValue(IDualTaggedValue* tag, std::string_view value) {
    // The same label as the getter is used, so nil errors from get and set read alike.
    RequireObject(tag, "Value");
    OleCheck(tag->put_Value(Bstr(value).Get()));
}

std::string Notes(IDualTaggedValue* tag) {
    return detail::GetText(tag, &IDualTaggedValue::get_Notes, "Notes");
}

void SetNotes(IDualTaggedValue* tag, std::string_view notes) {
    RequireObject(tag, "Notes");
    OleCheck(tag->put_Notes(Bstr(notes).Get()));
}

// A failing HRESULT raises; otherwise any nonzero flag counts as written.
bool Update(IDualTaggedValue* tag) {
    RequireObject(tag, "Update");
    VARIANT_BOOL done = com::VARIANT_FALSE;
    OleCheck(tag->Update(&done));
    return done != com::VARIANT_FALSE;
}

}  // namespace zelvanto::platform::ea

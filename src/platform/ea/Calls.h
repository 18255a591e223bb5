// The caller's side of EA's automation interface: each helper makes one call, raises
// OleException when the call fails and answers a plain C++ value, so that the add-in's
// code reads as the calls it makes. A nil object raises too.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/ErrorInfo.h"
#include "platform/ea/Interfaces.h"

namespace zelvanto::platform::ea {

using com::ComPtr;

namespace detail {
// Raises when a call is about to be made on a nil interface.
void RequireObject(const void* object, std::string_view what);
std::string TakeText(BSTR text);  // frees the text

template <class I, class Getter>
std::string GetText(I* object, Getter getter, std::string_view what) {
    RequireObject(object, what);
    BSTR text = nullptr;
    com::OleCheck((object->*getter)(&text));
    return TakeText(text);
}
}  // namespace detail

// ---- members every model object answers ---------------------------------------------

template <class I>
requires requires(I* o, BSTR* b) {
    o->get_Name(b);
}
std::string Name(I* object) {
    return detail::GetText(object, &I::get_Name, "Name");
}

template <class I>
requires requires(I* o, ObjectType* t) {
    o->get_ObjectType(t);
}
ObjectType ObjectTypeOf(I* object) {
    detail::RequireObject(object, "ObjectType");
    ObjectType type = otNone;
    com::OleCheck(object->get_ObjectType(&type));
    return type;
}

template <class I>
requires requires(I* o, BSTR* b) {
    o->get_StereotypeEx(b);
}
std::string StereotypeEx(I* object) {
    return detail::GetText(object, &I::get_StereotypeEx, "StereotypeEx");
}

template <class I>
requires requires(I* o, IDualCollection** c) {
    o->get_TaggedValues(c);
}
ComPtr<IDualCollection> TaggedValues(I* object) {
    detail::RequireObject(object, "TaggedValues");
    ComPtr<IDualCollection> tags;
    com::OleCheck(object->get_TaggedValues(tags.Put()));
    return tags;
}

// ---- repository -----------------------------------------------------------------------

struct ContextItem {
    ComPtr<IDispatch> item;  // nil when nothing is selected
    ObjectType type = otNone;
};
ContextItem GetContextItem(IDualRepository* repository);
EAEditionTypes EAEdition(IDualRepository* repository);
ComPtr<IDispatch> AddWindow(IDualRepository* repository, std::string_view windowName,
                            std::string_view progId);
bool ShowAddinWindow(IDualRepository* repository, std::string_view windowName);
LONG IsTabOpen(IDualRepository* repository, std::string_view tabName);
void ActivateTab(IDualRepository* repository, std::string_view tabName);
ComPtr<IDispatch> AddTab(IDualRepository* repository, std::string_view tabName,
                         std::string_view progId);
void RemoveTab(IDualRepository* repository, std::string_view tabName);
// Each lookup answers nil when nothing has that GUID.
ComPtr<IDualElement> GetElementByGuid(IDualRepository* repository, std::string_view guid);
ComPtr<IDualPackage> GetPackageByGuid(IDualRepository* repository, std::string_view guid);
ComPtr<IDualAttribute> GetAttributeByGuid(IDualRepository* repository, std::string_view guid);
ComPtr<IDualMethod> GetMethodByGuid(IDualRepository* repository, std::string_view guid);
ComPtr<IDualConnector> GetConnectorByGuid(IDualRepository* repository, std::string_view guid);
ComPtr<IDualDiagram> GetDiagramByGuid(IDualRepository* repository, std::string_view guid);
void SetSuppressEADialogs(IDualRepository* repository, bool suppress);
ComPtr<IDualProject> GetProjectInterface(IDualRepository* repository);
void ShowInProjectView(IDualRepository* repository, IDispatch* object);
ComPtr<IDualCollection> GetElementSet(IDualRepository* repository, std::string_view idList,
                                      LONG options);
void RefreshModelView(IDualRepository* repository, LONG packageId);

// ---- project --------------------------------------------------------------------------

std::string GUIDtoXML(IDualProject* project, std::string_view guid);
std::string XMLtoGUID(IDualProject* project, std::string_view xmlGuid);
std::string ExportPackageXMI(IDualProject* project, std::string_view packageXmlGuid,
                             XMIType exportType, LONG diagramXml, LONG diagramImage, LONG formatXml,
                             LONG useDtd, std::string_view fileName);

// ---- package, element, connector --------------------------------------------------------

std::string PackageGUID(IDualPackage* package);
ComPtr<IDualElement> PackageElement(IDualPackage* package);  // may be nil
LONG Subtype(IDualElement* element);
std::string Subtype(IDualConnector* connector);
ComPtr<IDualCollection> Attributes(IDualElement* element);
ComPtr<IDualCollection> Connectors(IDualElement* element);

// ---- collection and tagged value ------------------------------------------------------

SHORT Count(IDualCollection* collection);
ComPtr<IDispatch> GetAt(IDualCollection* collection, SHORT index);
// The item as interface I; raises when the item does not offer it.
template <class I>
ComPtr<I> GetAtAs(IDualCollection* collection, SHORT index);
ComPtr<IDispatch> GetByName(IDualCollection* collection, std::string_view name);  // nil if none
ComPtr<IDispatch> AddNew(IDualCollection* collection, std::string_view name, std::string_view type);
void Refresh(IDualCollection* collection);

std::string Value(IDualTaggedValue* tag);
void SetValue(IDualTaggedValue* tag, std::string_view value);
std::string Notes(IDualTaggedValue* tag);
void SetNotes(IDualTaggedValue* tag, std::string_view notes);
bool Update(IDualTaggedValue* tag);

// Raises when the object is nil or does not offer I.
void RaiseMissingInterface(std::string_view interfaceName);
template <class I>
ComPtr<I> GetAtAs(IDualCollection* collection, SHORT index) {
    ComPtr<I> typed = GetAt(collection, index).template As<I>();
    if (!typed) RaiseMissingInterface("the collection's item");
    return typed;
}

}  // namespace zelvanto::platform::ea

/*
 * Serves EA's Project interface over the shared model store: conversion between EA's plain and XML
 * GUID forms, and the XMI export of one package. The dual-interface methods and the late-bound
 * members both end in the same GuidToXml, XmlToGuid or Export calls, so the two paths behave
 * alike.
 */
#include "Project.h"

#include "GuidText.h"
#include "Technologies.h"
#include "XmiWriter.h"

namespace modelhost {

using com::BstrToUtf8;

std::string Project::Export(const std::string& packageGuid, ea::LONG diagramXml, ea::LONG formatXml,
                            const std::string& fileName) {
    // The GUID passes through XmlToGuid before the lookup, which ignores case.
    const PackageRow* package = store_->PackageByGuid(XmlToGuid(packageGuid));
    if (!package)
        throw com::OleException(com::E_INVALIDARG,
                                "No package has the GUID \"" + packageGuid + "\"");
    XmiOptions options;
    // Any nonzero flag turns its option on.
    options.includeDiagrams = diagramXml != 0;
    options.indent = formatXml != 0;
    options.technologies = Technologies::DefaultFolder();
    // The export reads the file through a connection of its own; the store's changes are
    // in the file already, each written as it is made.
    Database db(store_->File(), Database::Mode::ReadOnly);
    WriteXmi(db, package->id, fileName, options);
    return {};
}

com::HRESULT Project::GUIDtoXML(com::BSTR guid, com::BSTR* xmlGuid) {
    return ReturnText(xmlGuid, [&] { return GuidToXml(BstrToUtf8(guid)); });
}

com::HRESULT Project::XMLtoGUID(com::BSTR xmlGuid, com::BSTR* guid) {
    return ReturnText(guid, [&] { return XmlToGuid(BstrToUtf8(xmlGuid)); });
}

// The export type, diagram image and DTD arguments are accepted and not read.
com::HRESULT Project::ExportPackageXMI(com::BSTR PackageGUID, ea::XMIType, ea::LONG DiagramXML,
                                       ea::LONG, ea::LONG FormatXML, ea::LONG, com::BSTR FileName,
                                       com::BSTR* result) {
    return ReturnText(result, [&] {
        return Export(BstrToUtf8(PackageGUID), DiagramXML, FormatXML, BstrToUtf8(FileName));
    });
}

void Project::AddMembers(com::DispatchTable& table) {
    using com::DispArgs;
    using com::DispMember;
    using com::Variant;
    table.Add(DispMember::Method(u"GUIDtoXML", 1, [](const DispArgs& args) {
        return Variant::FromString(GuidToXml(args.Value(0).ToString()));
    }));
    table.Add(DispMember::Method(u"XMLtoGUID", 2, [](const DispArgs& args) {
        return Variant::FromString(XmlToGuid(args.Value(0).ToString()));
    }));
    // The argument positions follow the dual method: 0 is the GUID, 2 DiagramXML, 4 FormatXML and
    // 6 the file name; positions 1, 3 and 5 are not read.
    table.Add(DispMember::Method(u"ExportPackageXMI", 3, [this](const DispArgs& args) {
        return Variant::FromString(Export(args.Value(0).ToString(), args.Value(2).ToInt(),
                                          args.Value(4).ToInt(), args.Value(6).ToString()));
    }));
}

}  // namespace modelhost

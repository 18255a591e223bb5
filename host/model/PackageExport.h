// The export of one package of a model file as XMI, the package found by its path of
// names: "Model/Monumenten" is the package Monumenten in the root package Model.
#pragma once

#include <filesystem>
#include <string_view>

#include "Sqlite.h"
#include "XmiWriter.h"

namespace modelhost {

// The Package_ID of the package at that path, root first, names separated by "/". A name
// may itself hold "/": the path is matched against the names that are there. Raises
// ModelError when no package, or more than one, answers the path.
int FindPackageByPath(Database& db, std::string_view path);

// The options EA's export call of the add-in asks for: diagrams, indented, with the
// host's installed technologies.
XmiOptions DefaultXmiOptions();

// Opens the model file read-only, finds the package and writes its XMI to `outFile`.
// Raises ModelError for a missing or foreign file or package, XmiError when the XMI
// cannot be written; no file is left behind then.
void ExportPackageXmi(const std::filesystem::path& modelFile, std::string_view packagePath,
                      const std::filesystem::path& outFile,
                      const XmiOptions& options = DefaultXmiOptions());

}  // namespace modelhost

/*
 * Resolves a "/"-separated package path against the t_package rows of a model file and exports
 * that package as XMI. FindPackageByPath reads every package's id, parent and name in one query
 * and hands them to the recursive Match, which gathers each package the path can reach from the
 * root. ExportPackageXmi checks the file, opens it read-only, resolves the path and passes the id
 * to WriteXmi.
 */
#include "PackageExport.h"

#include <vector>

#include "ModelStore.h"
#include "Technologies.h"

namespace modelhost {

namespace {

struct PackageName {
    int id;
    int parent;
    std::string name;
};

// The packages under `parent` that the rest of the path leads to.
void Match(const std::vector<PackageName>& packages, int parent, std::string_view rest,
           std::vector<int>& found) {
    for (const PackageName& package : packages) {
        // A package whose parent is itself is skipped, so the walk cannot loop on it; root
        // packages have parent 0.
        if (package.parent != parent || package.id == parent) continue;
        // Names compare byte for byte as a prefix of the rest: against "Model/Monumenten" a
        // package "Model" goes on with "Monumenten", while "Mod" stops because the next character
        // is "e", not "/".
        if (rest.substr(0, package.name.size()) != package.name) continue;
        const std::string_view after = rest.substr(package.name.size());
        if (after.empty())
            found.push_back(package.id);
        else if (after.front() == '/')
            Match(packages, package.id, after.substr(1), found);
    }
}

}  // namespace

int FindPackageByPath(Database& db, std::string_view path) {
    std::vector<PackageName> packages;
    Statement query = db.Prepare("SELECT Package_ID, Parent_ID, Name FROM t_package");
    while (query.Step())
        packages.push_back(PackageName{static_cast<int>(query.Int(0)),
                                       static_cast<int>(query.Int(1)), query.Text(2)});
    std::vector<int> found;
    // Every route is kept, so "A/B" finds both a root package named "A/B" and a child B of A, and
    // is then refused as ambiguous. An empty path finds nothing.
    if (!path.empty()) Match(packages, 0, path, found);
    if (found.empty())
        throw ModelError("The model has no package \"" + std::string(path) +
                         "\" (give the names from the root package down, separated by \"/\")");
    if (found.size() > 1)
        throw ModelError("More than one package of the model is \"" + std::string(path) + "\"");
    return found.front();
}

XmiOptions DefaultXmiOptions() {
    XmiOptions options;
    options.technologies = Technologies::DefaultFolder();
    return options;
}

void ExportPackageXmi(const std::filesystem::path& modelFile, std::string_view packagePath,
                      const std::filesystem::path& outFile, const XmiOptions& options) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(modelFile, ec))
        throw ModelError("The model file \"" + modelFile.string() + "\" does not exist");
    try {
        Database db(modelFile, Database::Mode::ReadOnly);
        const auto tables = db.TableNames();
        // Only these four tables are checked.
        for (const char* table : {"t_package", "t_object", "t_attribute", "t_connector"})
            if (!tables.count(table))
                throw ModelError("The file \"" + modelFile.string() +
                                 "\" is not an EA project file (no table " + table + ")");
        WriteXmi(db, FindPackageByPath(db, packagePath), outFile, options);
    } catch (const SqliteError& e) {
        throw ModelError("The file \"" + modelFile.string() + "\" is not an EA project file (" +
                         e.Message() + ")");
    }
}

}  // namespace modelhost

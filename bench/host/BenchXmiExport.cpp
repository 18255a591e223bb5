// The XMI export of the root package of a generated model of 100,000 classes, against a
// plain SQL walk that reads the same rows from the same file, in one run; and the export's
// peak memory, measured in a process of its own so that nothing of this one counts.
// Prints the ratio (goal: at most 2) and the peak (goal: under 64 MB).
//   bench_host_xmi_export [CLASSES]
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "SqlQuery.h"
#include "model/PackageExport.h"
#include "model/SampleModel.h"

// Handed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Finds a result column by name; a name not in the row gives column 0, so the caller then reads
// the row's first column instead.
int Column(sqlite3_stmt* row, std::string_view name) {
    for (int c = 0; c < sqlite3_column_count(row); ++c)
        if (name == sqlite3_column_name(row, c)) return c;
    return 0;
}

// Every package, element, attribute, operation, connector, tagged value and stereotype
// reference the export reads, read the plain way: each owner's rows by its id.
std::size_t PlainSqlWalk(const fs::path& model) {
    using bench::SqlQuery;
    sqlite3* db = nullptr;
    // Read-only: this walk never writes.
    sqlite3_open_v2(model.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // BEGIN holds one read transaction over every query; COMMIT below ends it.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);  // one read lock, as the export
    std::size_t bytes = 0;
    {
        // SELECT * with columns 0 to -1 sums every column of every row, so the walk reads as much
        // text as a row can hold.
        SqlQuery packages(db, "SELECT * FROM t_package");
        SqlQuery packageObjects(db, "SELECT * FROM t_object WHERE Object_Type = 'Package'");
        SqlQuery elements(
            db, "SELECT * FROM t_object WHERE Package_ID = ? AND Object_Type <> 'Package'");
        SqlQuery attributes(db, "SELECT * FROM t_attribute WHERE Object_ID = ?");
        SqlQuery attributeTags(db, "SELECT * FROM t_attributetag WHERE ElementID = ?");
        SqlQuery operations(db, "SELECT * FROM t_operation WHERE Object_ID = ?");
        SqlQuery elementTags(db, "SELECT * FROM t_objectproperties WHERE Object_ID = ?");
        SqlQuery xrefs(db, "SELECT * FROM t_xref WHERE Client = ?");
        SqlQuery connectors(
            db, "SELECT * FROM t_connector WHERE Start_Object_ID = ?1 OR End_Object_ID = ?1");
        SqlQuery connectorTags(db, "SELECT * FROM t_connectortag WHERE ElementID = ?");
        SqlQuery diagrams(db, "SELECT * FROM t_diagram WHERE Package_ID = ?");
        auto none = [](sqlite3_stmt*) { return std::size_t{0}; };
        auto text = [](sqlite3_stmt* row, std::string_view column) {
            return sqlite3_column_text(row, Column(row, column));
        };
        auto number = [](sqlite3_stmt* row, std::string_view column) {
            return sqlite3_column_int64(row, Column(row, column));
        };
        std::vector<std::int64_t> packageIds;
        // Package ids are gathered first so the per-package queries below do not step while this
        // statement is mid-walk.
        bytes += packages.Each(-1, 0, -1, [&](sqlite3_stmt* row) {
            packageIds.push_back(sqlite3_column_int64(row, 0));
            return std::size_t{0};
        });
        // Packages are also objects; their tags and connectors are read once here, apart from the
        // per-package elements, which exclude them.
        bytes += packageObjects.Each(-1, 0, -1, [&](sqlite3_stmt* row) {
            return elementTags.Each(sqlite3_column_int64(row, 0), 0, -1, none) +
                   connectors.Each(sqlite3_column_int64(row, 0), 0, -1, none);
        });
        for (const std::int64_t package : packageIds) {
            bytes += diagrams.Each(package, 0, -1, none);
            bytes += elements.Each(package, 0, -1, [&](sqlite3_stmt* row) {
                const std::int64_t object = sqlite3_column_int64(row, 0);
                // The GUID text is bound with SQLITE_TRANSIENT, so SQLite copies it before the row
                // it points into is stepped on.
                std::size_t b = xrefs.Each(text(row, "ea_guid"), 0, -1, none);
                b += attributes.Each(object, 0, -1, [&](sqlite3_stmt* attribute) {
                    return attributeTags.Each(number(attribute, "ID"), 0, -1, none) +
                           xrefs.Each(text(attribute, "ea_guid"), 0, -1, none);
                });
                b += operations.Each(object, 0, -1, none);
                b += elementTags.Each(object, 0, -1, none);
                // The query matches both ends, so a connector between two elements is stepped
                // twice and its columns are summed at both ends; the check below keeps its tags
                // and references to the source visit only.
                b += connectors.Each(object, 0, -1, [&](sqlite3_stmt* connector) {
                    // Each connector's own rows once: at its source.
                    if (number(connector, "Start_Object_ID") != object) return std::size_t{0};
                    return connectorTags.Each(sqlite3_column_int64(connector, 0), 0, -1, none) +
                           xrefs.Each(text(connector, "ea_guid"), 0, -1, none);
                });
                return b;
            });
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statements are already finalized by the block above, so the close can release the
    // database.
    sqlite3_close(db);
    return bytes;
}

// Best of three runs, so a slow first run, such as one reading the file cold, does not set the
// result.
double Seconds(const std::function<void()>& work) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Runs this program's export in a child process; answers its peak resident set in kB.
long ChildPeakKb(const fs::path& model, const fs::path& out) {
    // The child is this same executable, found through the Linux /proc link.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Five arguments, the shape main's --export branch checks before exporting the package named
    // Model.
    std::vector<std::string> args = {self, "--export", model.string(), "Model", out.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 fills in the resource use of this child alone, so none of the parent's generation or
    // walk memory counts; ru_maxrss is in kB on Linux.
    wait4(pid, &status, 0, &usage);
    // A child that crashed or exited nonzero gives -1, which main's peakKb > 0 test turns into a
    // failing status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode: export and exit with 0 or 1, so ChildPeakKb can tell a failure from a peak.
    if (argc == 5 && std::string(argv[1]) == "--export") {
        try {
            modelhost::ExportPackageXmi(argv[2], argv[3], argv[4]);
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "export: " << e.what() << "\n";
            return 1;
        }
    }
    // An argument that is not a number gives 0 classes through atoi.
    const int classes = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The process id in the folder name keeps runs at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("bench-xmi-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path model = root / "large.qea";
    const fs::path out = root / "large.xmi";
    int status = 0;
    try {
        auto start = Clock::now();
        const auto facts = modelhost::WriteLargeSampleModel(model, classes);
        std::cout << "generated " << facts.elements << " elements, " << facts.attributes
                  << " attributes, " << facts.connectors << " connectors in "
                  << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
        std::size_t bytes = 0;
        // The walk runs first, then the export, each best of three; each export writes the same
        // output file anew.
        const double walk = Seconds([&] { bytes = PlainSqlWalk(model); });
        const double exported = Seconds([&] { modelhost::ExportPackageXmi(model, "Model", out); });
        // The child exports again into the same file, so its memory is measured apart from the
        // timed runs.
        const long peakKb = ChildPeakKb(model, out);
        const double ratio = exported / walk;
        // Integer division truncates to whole MiB: 3,500,000 bytes of text print as 3.
        std::cout << "plain SQL walk: " << walk << " s (" << bytes / (1 << 20) << " MB of text)\n"
                  << "XMI export: " << exported << " s (" << fs::file_size(out) / (1 << 20)
                  << " MB of XMI)\n"
                  << "export / plain SQL walk: " << ratio << " (goal: at most 2)\n"
                  << "export peak RSS: " << peakKb / 1024.0 << " MB (goal: under 64 MB)\n";
        // Passes only when the ratio is at most 2 and the peak is known and under 65,536 kB; a -1
        // peak fails.
        status = ratio <= 2 && peakKb > 0 && peakKb < 64 * 1024 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "bench_host_xmi_export: " << e.what() << "\n";
        status = 1;
    }
    // Cleanup runs on failure too, and the error_code overload cannot throw from here.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}

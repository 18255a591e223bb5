// Opening InkomenMIM.qea and walking every element, attribute and connector with their
// tagged values: through the host's automation interfaces against the same walk in plain
// SQL on the same file, in one run. Prints the ratio (goal: at most 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "RatioReporter.h"
#include "SqlQuery.h"
#include "model/Repository.h"
#include "platform/ea/Calls.h"

namespace {

namespace ea = zelvanto::platform::ea;
namespace fs = std::filesystem;

// The model is copied once per process into a fresh folder from mkdtemp, which rewrites the XXXXXX
// in place; the static keeps that one copy for both walks and for main's cleanup. Both walks, the
// read-write SQL one included, open only the copy, so the source file stays as it was. The source
// folder is ZELVANTO_MODELS_DIR when set, else the built-in ZELVANTO_TEST_MODELS.
fs::path ModelCopy() {
    static const fs::path copy = [] {
        const char* dir = std::getenv("ZELVANTO_MODELS_DIR");
        const fs::path source = fs::path(dir ? dir : ZELVANTO_TEST_MODELS) / "InkomenMIM.qea";
        char folder[] = "/tmp/bench-host-model-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("Cannot make a temporary folder");
        const fs::path target = fs::path(folder) / "InkomenMIM.qea";
        fs::copy_file(source, target);
        return target;
    }();
    return copy;
}

// Sums name length plus value length over the collection, the same two texts the SQL side counts
// as columns 1 to 2 of each tag row; an empty collection adds nothing.
std::size_t WalkTags(ea::IDualCollection* tags) {
    std::size_t bytes = 0;
    for (ea::SHORT i = 0; i < ea::Count(tags); ++i) {
        auto tag = ea::GetAtAs<ea::IDualTaggedValue>(tags, i);
        bytes += ea::Name(tag.Get()).size() + ea::Value(tag.Get()).size();
    }
    return bytes;
}

// The repository is opened inside the timed loop, as the SQL side opens its database, so opening
// counts on both sides.
void AutomationWalk(benchmark::State& state) {
    const fs::path file = ModelCopy();
    for (auto _ : state) {
        auto repository = modelhost::Repository::Open(file);
        std::size_t bytes = 0;
        auto elements = ea::GetElementSet(repository.Get(), "", 0);
        for (ea::SHORT e = 0; e < ea::Count(elements.Get()); ++e) {
            auto element = ea::GetAtAs<ea::IDualElement>(elements.Get(), e);
            bytes += ea::Name(element.Get()).size();
            // Each element's, attribute's and connector's tags are read, in that order, matching
            // the three tag queries of PlainSqlWalk.
            bytes += WalkTags(ea::TaggedValues(element.Get()).Get());
            auto attributes = ea::Attributes(element.Get());
            for (ea::SHORT a = 0; a < ea::Count(attributes.Get()); ++a) {
                auto attribute = ea::GetAtAs<ea::IDualAttribute>(attributes.Get(), a);
                bytes += ea::Name(attribute.Get()).size();
                bytes += WalkTags(ea::TaggedValues(attribute.Get()).Get());
            }
            auto connectors = ea::Connectors(element.Get());
            for (ea::SHORT c = 0; c < ea::Count(connectors.Get()); ++c) {
                auto connector = ea::GetAtAs<ea::IDualConnector>(connectors.Get(), c);
                bytes += ea::Name(connector.Get()).size();
                bytes += WalkTags(ea::TaggedValues(connector.Get()).Get());
            }
        }
        // The summed lengths are kept alive so the compiler cannot drop the walk.
        benchmark::DoNotOptimize(bytes);
    }
}

// Statements are prepared inside each iteration and live in the inner block, so they are finalized
// before sqlite3_close; close would fail while any of them is still open.
void PlainSqlWalk(benchmark::State& state) {
    const fs::path file = ModelCopy();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::size_t bytes = 0;
        {
            bench::SqlQuery objects(db, "SELECT Object_ID, Name FROM t_object ORDER BY Object_ID");
            bench::SqlQuery objectTags(
                db,
                "SELECT PropertyID, Property, Value FROM t_objectproperties WHERE Object_ID = ?");
            bench::SqlQuery attributes(
                db, "SELECT ID, Name FROM t_attribute WHERE Object_ID = ? ORDER BY Pos, ID");
            bench::SqlQuery attributeTags(
                db, "SELECT PropertyID, Property, VALUE FROM t_attributetag WHERE ElementID = ?");
            // ?1 appears twice, so the one id bound at index 1 by Each matches either end of a
            // connector.
            bench::SqlQuery connectors(
                db,
                "SELECT Connector_ID, Name FROM t_connector WHERE Start_Object_ID = "
                "?1 OR End_Object_ID = ?1");
            bench::SqlQuery connectorTags(
                db, "SELECT PropertyID, Property, VALUE FROM t_connectortag WHERE ElementID = ?");
            // A leaf row answers 0, so only its column lengths count; `id` reads column 0, the
            // row's own key.
            auto none = [](sqlite3_stmt*) { return std::size_t{0}; };
            auto id = [](sqlite3_stmt* row) { return sqlite3_column_int64(row, 0); };
            // -1 binds nothing, so every object is stepped; columns 1 to 1 count the Name, and tag
            // queries count columns 1 to 2, Property and Value.
            bytes += objects.Each(-1, 1, 1, [&](sqlite3_stmt* row) {
                const std::int64_t object = id(row);
                std::size_t b = objectTags.Each(object, 1, 2, none);
                b += attributes.Each(object, 1, 1, [&](sqlite3_stmt* attribute) {
                    return attributeTags.Each(id(attribute), 1, 2, none);
                });
                b += connectors.Each(object, 1, 1, [&](sqlite3_stmt* connector) {
                    return connectorTags.Each(id(connector), 1, 2, none);
                });
                return b;
            });
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
}

// Both report in milliseconds so the console rows compare directly; the ratio uses the adjusted
// times either way.
BENCHMARK(AutomationWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSqlWalk)->Unit(benchmark::kMillisecond);

}  // namespace

// The reporter records each benchmark's time per iteration as it prints, so the ratio comes from
// this run alone; if either walk failed or was filtered out, no ratio is printed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto ratio = reporter.Ratio("AutomationWalk", "PlainSqlWalk"))
        std::cout << "automation walk / plain SQL walk: " << *ratio << " (goal: at most 2)\n";
    std::error_code ignored;
    // Calling ModelCopy here makes the copy if no walk ran, then removes its whole folder; the
    // error_code overload keeps a failed removal from throwing.
    fs::remove_all(ModelCopy().parent_path(), ignored);
    benchmark::Shutdown();
    return 0;
}

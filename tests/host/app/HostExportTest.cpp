// model-host --export-xmi: the XMI export of a package as the program writes it, without a
// window, against EA's own export of MonumentenMIM; and its command line's faults.
#include <gtest/gtest.h>

#include "HostTesting.h"
#include "XmiComparison.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using zelvanto::testing::CopyTestModel;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::TestModelsDir;

// The program path comes from the build as MODEL_HOST_PROGRAM, and each test runs it as a separate
// process.
const std::string Program = MODEL_HOST_PROGRAM;

// Exports from a fresh copy of the model and compares the result with the reference XMI node by
// node. Only the first 40 differences are reported one by one, so a badly broken export does not
// flood the output. The final check still gives the total.
TEST(HostExportTest, MonumentenRootPackageIsWrittenNodeByNodeAsEAWroteIt) {
    const fs::path eaExport = TestModelsDir() / "MonumentenMIM.xml";
    // The host reads its technologies where the user keeps them.
    testing::InstallTechnologiesOf(
        eaExport, IsolatedEnvironment::Home() / ".local" / "share" / "model-host" / "technologies");
    const fs::path out = IsolatedEnvironment::Root() / "Monumenten.xmi";
    const ProgramRun run = testing::RunProgram(
        Program,
        {"--export-xmi", CopyTestModel("MonumentenMIM.qea").string(), "Model", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const auto differences = testing::CompareXmi(testing::ReadXmi(eaExport), testing::ReadXmi(out));
    for (std::size_t i = 0; i < differences.size() && i < 40; ++i) ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences";
}

// In these cases, a wrong argument count or conflicting options end with status 2, and a missing
// package or model file ends with 1.
struct FaultCase {
    std::vector<std::string> arguments;  // "MODEL" stands for a copy of MonumentenMIM
    int status;
    const char* message;
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    for (const std::string& argument : fault.arguments) *out << argument << ' ';
}

class HostExportFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Whatever the fault, the output file must not exist afterwards, so even a run that fails after
// reading the model leaves no XMI behind.
TEST_P(HostExportFaultTest, SaysWhatIsWrongAndWritesNothing) {
    const fs::path out = IsolatedEnvironment::Root() / "out.xmi";
    std::vector<std::string> arguments;
    // MODEL becomes a fresh copy of the model, OUT becomes the output path, and any other argument
    // passes through unchanged.
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "MODEL" ? CopyTestModel("MonumentenMIM.qea").string()
                            : argument == "OUT" ? out.string()
                                                : argument);
    const ProgramRun run = testing::RunProgram(Program, arguments);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostExportFaultTest,
    ::testing::Values(
        FaultCase{{"--export-xmi", "MODEL", "Model"}, 2, "needs a model, a package and an XMI"},
        FaultCase{{"--export-xmi", "MODEL", "Model", "OUT", "--script", "x"},
                  2,
                  "writes the XMI and opens nothing"},
        FaultCase{
            {"--export-xmi", "MODEL", "Model/Elders", "OUT"}, 1, "has no package \"Model/Elders\""},
        FaultCase{{"--export-xmi", "missing.qea", "Model", "OUT"}, 1, "does not exist"}));

}  // namespace
}  // namespace modelhost

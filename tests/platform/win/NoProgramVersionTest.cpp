#include <gtest/gtest.h>

#include "platform/win/Version.h"
#include "platform/win/WinError.h"

// This program declares no version, like a host program that cannot report one.
namespace zelvanto::platform::win {
namespace {

TEST(NoProgramVersionTest, MissingProgramVersionRaisesClearError) {
    try {
        GetProgramFileVersion();
        FAIL() << "expected EVersionInfoError";
    } catch (const EVersionInfoError& error) {
        EXPECT_NE(std::string(error.what()).find("ProgramFileVersion"), std::string::npos);
    }
}

}  // namespace
}  // namespace zelvanto::platform::win

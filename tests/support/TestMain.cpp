// The main of every test program: each test process gets a private environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "support/IsolatedEnvironment.h"

namespace {
class IsolatedEnvironmentListener : public ::testing::Environment {
  public:
    void SetUp() override { zelvanto::testing::IsolatedEnvironment::SetUp(); }
    void TearDown() override { zelvanto::testing::IsolatedEnvironment::TearDown(); }
};
}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedEnvironmentListener);
    return RUN_ALL_TESTS();
}

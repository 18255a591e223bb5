#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/ScriptedUserInterface.h"

using namespace zelvanto::platform::ui;

class UserInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedUserInterface>();
        ui = scripted.get();
        previous = SetUserInterface(std::move(scripted));
    }
    void TearDown() override { SetUserInterface(std::move(previous)); }
    TScriptedUserInterface* ui = nullptr;
    std::unique_ptr<TUserInterface> previous;
};

TEST_F(UserInterfaceTest, BoxesAreRecordedAndAnsweredFromTheScript) {
    ui->AnswerNext(mrNo);
    EXPECT_EQ(MessageDlg("Delete?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(MessageDlg("Again?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
    ShowMessage("Done");
    EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"Delete?", "Again?", "Done"}));
    EXPECT_EQ(ui->Messages()[2].type, TMsgDlgType::mtInformation);
}

TEST_F(UserInterfaceTest, HourglassIsRestoredWhenTheWorkRaises) {
    try {
        THourglass busy;
        EXPECT_EQ(ui->BusyDepth(), 1);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui->BusyDepth(), 0);
}

TEST_F(UserInterfaceTest, ModalMessageClosedFromAnotherThreadOrBeforeItIsShown) {
    auto early =
        UI().CreateModalMessage("Please wait", TMsgDlgType::mtInformation, mbOK | mbCancel);
    early->Close();
    EXPECT_EQ(early->ShowModal(), mrNone);

    auto waiting =
        UI().CreateModalMessage("Please wait", TMsgDlgType::mtInformation, mbOK | mbCancel);
    std::thread closer([&] { waiting->Close(); });
    EXPECT_EQ(waiting->ShowModal(), mrNone);
    closer.join();

    ui->onModalMessage = [](TModalMessage&) { return mrCancel; };
    EXPECT_EQ(
        UI().CreateModalMessage("x", TMsgDlgType::mtInformation, mbOK | mbCancel)->ShowModal(),
        mrCancel);
}

// What the dialog tests share: showing a real dialog modally while the test acts on it, and
// reading a combo box's items.
#pragma once

#include <QComboBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace zelvanto::testing {

// Shows `form` with its own ShowModal and runs `whileShown` once it is up; a dialog the test
// left open is then closed with its close icon.
template <class Form>
platform::ui::TModalResult ShowModalWhile(Form& form, std::function<void()> whileShown) {
    QTimer::singleShot(0, &form, [&form, whileShown] {
        if (whileShown) whileShown();
        if (form.isVisible()) form.close();
    });
    return form.ShowModal();
}

inline std::vector<std::string> ComboItems(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

}  // namespace zelvanto::testing

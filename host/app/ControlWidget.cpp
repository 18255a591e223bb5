/*
 * Asks a control for its widget through IActiveFormWidget; a null control, a failed or empty
 * query, or a failing GetWidget all give nullptr.
 */
#include "ControlWidget.h"

#include "platform/ui/ActiveForm.h"

namespace modelhost {

QWidget* ControlWidgetOf(zelvanto::platform::com::IUnknown* control) {
    namespace com = zelvanto::platform::com;
    using zelvanto::platform::ui::IActiveFormWidget;
    if (!control) return nullptr;
    com::ComPtr<IActiveFormWidget> handOff;
    if (com::Failed(control->QueryInterface(IActiveFormWidget::iid, handOff.PutVoid())) || !handOff)
        return nullptr;
    QWidget* widget = nullptr;
    if (com::Failed(handOff->GetWidget(&widget))) return nullptr;
    return widget;
}

}  // namespace modelhost

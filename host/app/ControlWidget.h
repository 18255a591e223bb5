// The hosting hand-off: the widget a control shows in the host's window or tab.
#pragma once

#include "platform/com/Unknown.h"

class QWidget;

namespace modelhost {

// The control's own widget, through its hosting hand-off; nil for a control that offers
// none. The widget stays the control's: the host takes it out of its window
// (setParent(nullptr)) before it releases the control or destroys the window.
QWidget* ControlWidgetOf(zelvanto::platform::com::IUnknown* control);

}  // namespace modelhost

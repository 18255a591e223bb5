// The project browser's icons, drawn once at 16 pixels: package, the element kinds the
// models hold, attribute, method and diagram.
#pragma once

#include <QIcon>
#include <string_view>

namespace modelhost {

enum class BrowserKind { Package, Element, Attribute, Method, Diagram };

class BrowserIcons {
  public:
    BrowserIcons();
    // The icon of an item; for an element, `elementType` is its Object_Type ("Class",
    // "Enumeration", "DataType", "Interface"; any other gets a plain box).
    QIcon For(BrowserKind kind, std::string_view elementType = {}) const;

  private:
    QIcon package_, class_, enumeration_, dataType_, interface_, otherElement_, attribute_, method_,
        diagram_;
};

}  // namespace modelhost

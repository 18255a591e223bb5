/*
 * Paints the browser's small icons and picks one by node kind and element type. The constructor
 * paints each icon once into a transparent 16x16 pixmap and keeps it. For answers a kept icon,
 * matching element type names while ignoring case and falling back to a shared icon for other
 * types.
 */
#include "BrowserIcons.h"

#include <QPainter>
#include <QPixmap>
#include <functional>

#include "platform/Text.h"

namespace modelhost {

namespace {

// All drawing coordinates assume 16 pixels. With a one-pixel pen, drawRect(1, 1, 13, 13) covers
// pixels 1 to 14.
constexpr int Size = 16;
const QColor Outline(90, 70, 40);

QIcon Draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(Size, Size);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without antialiasing, one-pixel lines land sharply on the pixel grid. MethodIcon turns it
    // back on for its diagonal edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint(painter);
    // The painter has to finish before the pixmap is handed to QIcon.
    painter.end();
    return QIcon(pixmap);
}

QIcon PackageIcon() {
    return Draw([](QPainter& p) {
        p.setPen(Outline);
        p.setBrush(QColor(240, 205, 110));
        p.drawRect(1, 2, 6, 3);    // the tab
        // Drawn after the tab, so the folder body covers the tab's lower edge at y 4 to 5.
        p.drawRect(1, 4, 13, 10);  // the folder
    });
}

// A box with a name compartment; `letter` marks the kind.
QIcon ClassifierIcon(const QColor& fill, QChar letter) {
    return Draw([fill, letter](QPainter& p) {
        p.setPen(Outline);
        p.setBrush(fill);
        p.drawRect(1, 1, 13, 13);
        // The line at y 5 closes the name compartment. The letter is centred in the area below it.
        p.drawLine(1, 5, 14, 5);
        if (!letter.isNull()) {
            QFont font = p.font();
            font.setPixelSize(8);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRect(1, 5, 14, 10), Qt::AlignCenter, QString(letter));
        }
    });
}

QIcon AttributeIcon() {
    return Draw([](QPainter& p) {
        p.setPen(QColor(30, 70, 140));
        p.setBrush(QColor(90, 150, 230));
        p.drawRect(4, 5, 7, 6);
    });
}

QIcon MethodIcon() {
    return Draw([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QColor(130, 30, 60));
        p.setBrush(QColor(220, 90, 130));
        // Half-pixel corners with antialiasing give a diamond centred on (8, 8) reaching 5.5
        // pixels each way.
        const QPointF diamond[] = {{8, 2.5}, {13.5, 8}, {8, 13.5}, {2.5, 8}};
        p.drawPolygon(diamond, 4);
    });
}

QIcon DiagramIcon() {
    return Draw([](QPainter& p) {
        p.setPen(QColor(70, 70, 70));
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(QColor(120, 170, 220));
        p.drawRect(3, 3, 4, 3);
        p.drawRect(8, 9, 4, 3);
        // Connects the first box's lower edge (5, 6) to the second box's upper edge (10, 9).
        p.drawLine(5, 6, 10, 9);
    });
}

}  // namespace

BrowserIcons::BrowserIcons()
    : package_(PackageIcon()),
      class_(ClassifierIcon(QColor(255, 245, 200), QChar())),
      enumeration_(ClassifierIcon(QColor(210, 235, 200), 'E')),
      dataType_(ClassifierIcon(QColor(225, 220, 245), 'D')),
      interface_(ClassifierIcon(QColor(230, 230, 230), 'I')),
      otherElement_(ClassifierIcon(QColor(235, 235, 235), QChar())),
      attribute_(AttributeIcon()),
      method_(MethodIcon()),
      diagram_(DiagramIcon()) {}

QIcon BrowserIcons::For(BrowserKind kind, std::string_view elementType) const {
    using zelvanto::platform::SameText;
    // Fixed kinds ignore elementType. Only Element falls through to the name lookup, where "class"
    // gives class_ and "Component" gives otherElement_.
    switch (kind) {
        case BrowserKind::Package:
            return package_;
        case BrowserKind::Attribute:
            return attribute_;
        case BrowserKind::Method:
            return method_;
        case BrowserKind::Diagram:
            return diagram_;
        case BrowserKind::Element:
            break;
    }
    if (SameText(elementType, "Class")) return class_;
    if (SameText(elementType, "Enumeration")) return enumeration_;
    if (SameText(elementType, "DataType")) return dataType_;
    if (SameText(elementType, "Interface")) return interface_;
    return otherElement_;
}

}  // namespace modelhost

/*
 * Paints every picture of the image lists in code. Paint draws each one on a transparent square
 * without antialiasing, using small helpers for boxes, lines, polygons, pages, arrows and
 * magnifiers. SmallPictures returns eight 16-pixel pictures, LargePictures returns
 * LargePictureCount 24-pixel ones, and AboutIconPicture returns a 32-pixel one. The order of each
 * vector gives each picture its index in the lists filled from it, so reordering or inserting
 * shifts which picture an index shows.
 */
#include "ui/ImageListPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <functional>

namespace zelvanto {

namespace {

using TPainting = std::function<void(QPainter&)>;

// A transparent picture of `size` pixels painted without smoothing, so every pixel is
// either fully drawn or fully transparent.
QImage Paint(int size, const TPainting& painting) {
    QImage picture(size, size, QImage::Format_ARGB32);
    // Filled first so that pixels no drawing touches stay transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painting(painter);
    // Ended while the painter still refers to the local picture, before the picture is returned.
    painter.end();
    return picture;
}

// With a one-pixel pen, the outline covers the rectangle's size plus one: QRect(1, 1, 13, 13)
// spans pixels 1 to 14.
void Box(QPainter& p, const QRect& r, QColor fill, QColor line = Qt::black) {
    p.setPen(line);
    p.setBrush(fill);
    p.drawRect(r);
}

void Line(QPainter& p, int x1, int y1, int x2, int y2, QColor color, int width = 1) {
    // Square caps extend each end by half the pen width, so thick lines reach past their end
    // points.
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
}

void Polygon(QPainter& p, std::initializer_list<QPoint> points, QColor fill,
             QColor line = Qt::black) {
    p.setPen(line);
    p.setBrush(fill);
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
}

// A circular arrow around the centre of a `size` picture.
void RefreshArrow(QPainter& p, int size, QColor color) {
    // For 16 pixels: margin 2, ring (2, 2, 11, 11) and pen width 3. The arc starts at 30 degrees
    // and runs 280 degrees counter-clockwise (Qt counts in sixteenths), leaving the gap on the
    // right.
    const int margin = size / 6;
    const QRect ring(margin, margin, size - 2 * margin - 1, size - 2 * margin - 1);
    p.setPen(QPen(color, size / 8 + 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, 30 * 16, 280 * 16);
    // For 16 pixels, the tip is at (12, 5) and the head's corners are (8, 5), (14, 5) and (12, 1).
    const int tipX = ring.right();
    const int tipY = ring.top() + ring.height() / 3;
    Polygon(p, {{tipX - size / 4, tipY}, {tipX + size / 8, tipY}, {tipX, tipY - size / 4}}, color,
            color);
}

void Page(QPainter& p, const QRect& r, QColor fill) {
    // For QRect(2, 0, 11, 15), fold is 3, and the corner is cut from (9, 0) to (12, 3), since
    // right() is 12.
    const int fold = r.width() / 3;
    Polygon(p,
            {r.topLeft(),
             {r.right() - fold, r.top()},
             {r.right(), r.top() + fold},
             r.bottomRight(),
             r.bottomLeft()},
            fill);
    // These two lines draw the fold's inner edges over the filled page.
    Line(p, r.right() - fold, r.top(), r.right() - fold, r.top() + fold, Qt::black);
    Line(p, r.right() - fold, r.top() + fold, r.right(), r.top() + fold, Qt::black);
}

void Magnifier(QPainter& p, bool plus) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(220, 240, 255));
    p.drawEllipse(QRect(3, 3, 12, 12));
    Line(p, 14, 14, 20, 20, QColor(90, 60, 20), 3);
    Line(p, 6, 9, 12, 9, Qt::black, 2);
    if (plus) Line(p, 9, 6, 9, 12, Qt::black, 2);
}

void HorizontalArrow(QPainter& p, bool right, QColor color) {
    // Mirrors about the 24-pixel width: for a right arrow, the tip at 2 moves to 21.
    const auto x = [right](int v) { return right ? 23 - v : v; };
    Polygon(p,
            {{x(2), 12}, {x(11), 3}, {x(11), 8}, {x(21), 8}, {x(21), 16}, {x(11), 16}, {x(11), 21}},
            color);
}

// ---- the 16-pixel pictures ------------------------------------------------------------

void Model16(QPainter& p) {
    p.setPen(QColor(0, 40, 120));
    p.setBrush(QColor(70, 130, 220));
    p.drawEllipse(QRect(1, 1, 13, 13));
    Line(p, 1, 7, 14, 7, QColor(0, 40, 120));
    Line(p, 7, 1, 7, 14, QColor(0, 40, 120));
}

void Package16(QPainter& p) {
    Box(p, QRect(1, 2, 6, 3), QColor(230, 190, 90));
    Box(p, QRect(1, 4, 13, 9), QColor(240, 205, 110));
}

void Attribute16(QPainter& p) {
    Box(p, QRect(3, 5, 9, 5), QColor(90, 200, 210));
    Line(p, 5, 7, 10, 7, Qt::black);
}

void Element16(QPainter& p) {
    Box(p, QRect(1, 1, 13, 13), QColor(255, 250, 200));
    Line(p, 1, 5, 14, 5, Qt::black);
    Line(p, 1, 9, 14, 9, Qt::black);
}

void Method16(QPainter& p) {
    Polygon(p, {{7, 1}, {14, 7}, {7, 14}, {1, 7}}, QColor(190, 90, 200));
}

void Connector16(QPainter& p) {
    Box(p, QRect(0, 0, 5, 5), QColor(150, 220, 150));
    Box(p, QRect(10, 10, 5, 5), QColor(150, 220, 150));
    Line(p, 5, 5, 10, 10, Qt::black);
}

void OtherItem16(QPainter& p) {
    Page(p, QRect(2, 0, 11, 15), QColor(245, 245, 245));
    Line(p, 4, 7, 10, 7, QColor(90, 90, 90));
    Line(p, 4, 10, 10, 10, QColor(90, 90, 90));
}

void Refresh16(QPainter& p) {
    RefreshArrow(p, 16, QColor(20, 140, 40));
}

// ---- the 24-pixel pictures ------------------------------------------------------------

void Copy24(QPainter& p) {
    Page(p, QRect(2, 2, 12, 15), QColor(230, 230, 230));
    Page(p, QRect(9, 7, 12, 15), QColor(255, 255, 255));
}

void Refresh24(QPainter& p) {
    RefreshArrow(p, 24, QColor(20, 140, 40));
}

void Download24(QPainter& p) {
    Polygon(p, {{9, 1}, {15, 1}, {15, 9}, {20, 9}, {12, 17}, {4, 9}, {9, 9}}, QColor(40, 110, 210));
    Box(p, QRect(2, 19, 20, 3), QColor(120, 120, 120));
}

void OpenReport24(QPainter& p) {
    Page(p, QRect(4, 1, 16, 21), QColor(255, 255, 255));
    for (int y = 8; y <= 17; y += 3) Line(p, 7, y, 16, y, QColor(40, 90, 170));
}

void IncreaseSize24(QPainter& p) {
    Magnifier(p, true);
}

void DecreaseSize24(QPainter& p) {
    Magnifier(p, false);
}

void Back24(QPainter& p) {
    HorizontalArrow(p, false, QColor(40, 150, 60));
}

void Forward24(QPainter& p) {
    HorizontalArrow(p, true, QColor(40, 150, 60));
}

void ReloadPage24(QPainter& p) {
    RefreshArrow(p, 24, QColor(30, 90, 200));
}

void Stop24(QPainter& p) {
    Polygon(p, {{7, 1}, {16, 1}, {22, 7}, {22, 16}, {16, 22}, {7, 22}, {1, 16}, {1, 7}},
            QColor(210, 30, 30));
    Line(p, 8, 8, 15, 15, Qt::white, 2);
    Line(p, 15, 8, 8, 15, Qt::white, 2);
}

// The pictures at the indexes no window uses: one shape and colour for each index, so
// every picture differs from every other.
void Glyph24(QPainter& p, int index) {
    // Six shapes by index modulo 6 times six colours by index divided by 6 give 36 distinct
    // pictures, for indexes 0 to 35; index 7, for example, is a green circle.
    static const QColor colors[] = {QColor(200, 60, 60),  QColor(60, 160, 60),
                                    QColor(60, 90, 200),  QColor(210, 160, 30),
                                    QColor(150, 60, 170), QColor(40, 170, 170)};
    const QColor color = colors[(index / 6) % 6];
    switch (index % 6) {
        case 0:
            Box(p, QRect(4, 4, 15, 15), color);
            break;
        case 1:
            p.setPen(Qt::black);
            p.setBrush(color);
            p.drawEllipse(QRect(3, 3, 17, 17));
            break;
        case 2:
            Polygon(p, {{12, 2}, {21, 20}, {3, 20}}, color);
            break;
        case 3:
            Polygon(p, {{12, 2}, {21, 11}, {12, 20}, {3, 11}}, color);
            break;
        case 4:
            Box(p, QRect(9, 2, 5, 19), color);
            Box(p, QRect(2, 9, 19, 5), color);
            break;
        default:
            Box(p, QRect(2, 2, 8, 8), color);
            Box(p, QRect(13, 13, 8, 8), color);
            break;
    }
}

}  // namespace

std::vector<QImage> SmallPictures() {
    // This order gives each 16-pixel picture its index.
    const TPainting paintings[] = {Model16,  Package16,   Attribute16, Element16,
                                   Method16, Connector16, OtherItem16, Refresh16};
    std::vector<QImage> pictures;
    for (const auto& painting : paintings) pictures.push_back(Paint(16, painting));
    return pictures;
}

std::vector<QImage> LargePictures() {
    std::vector<QImage> pictures;
    // Ten indexes get named drawings; every other index gets its generated glyph.
    for (int index = 0; index < LargePictureCount; ++index) {
        TPainting painting;
        switch (index) {
            case 5:
                painting = Copy24;
                break;
            case 12:
                painting = Refresh24;
                break;
            case 23:
                painting = Download24;
                break;
            case 26:
                painting = OpenReport24;
                break;
            case 27:
                painting = IncreaseSize24;
                break;
            case 28:
                painting = DecreaseSize24;
                break;
            case 29:
                painting = Back24;
                break;
            case 30:
                painting = Forward24;
                break;
            case 31:
                painting = ReloadPage24;
                break;
            case 32:
                painting = Stop24;
                break;
            default:
                // Captures the index by value, so each glyph is drawn with its own index.
                painting = [index](QPainter& p) { Glyph24(p, index); };
        }
        pictures.push_back(Paint(24, painting));
    }
    return pictures;
}

QImage AboutIconPicture() {
    return Paint(32, [](QPainter& p) {
        p.setPen(QColor(10, 50, 110));
        p.setBrush(QColor(40, 110, 200));
        p.drawRoundedRect(QRect(1, 1, 29, 29), 6, 6);
        // Miter joins keep the bends of the white stroke sharp as it runs from top left to top
        // right, diagonally to bottom left, then to bottom right.
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygon(QList<QPoint>{{8, 8}, {23, 8}, {8, 23}, {23, 23}}));
    });
}

}  // namespace zelvanto

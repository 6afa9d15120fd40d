/*
 * Paints the logo back to front into one transparent pixmap: sky, sheet, arrow, cylinder, name.
 * Just the sky card follows w and h; the rest sits at fixed pixel positions, which fit the 236 by
 * 125 that TForm1 asks for. A much smaller size would cut the picture off, not shrink it.
 */
#include "Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap drawLogo(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(222, 233, 246));
    sky.setColorAt(1, QColor(176, 198, 226));
    p.setPen(QPen(QColor(90, 110, 150), 1));
    p.setBrush(sky);
    // A pen of width 1 covers half a pixel on either side of its path; the half-pixel inset keeps
    // the border whole inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);

    // The printout: a sheet with ruled rows and a torn edge.
    const QRectF sheet(14, 30, 56, 48);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(QColor(252, 252, 246));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    for (int i = 0; i < 7; ++i) {
        // Rows lie at y 37, 43 and so on to 73, above the sheet's bottom edge at 78.
        const double y = sheet.top() + 7 + i * 6;
        p.drawLine(QPointF(sheet.left() + 5, y), QPointF(sheet.left() + 17, y));
        p.drawLine(QPointF(sheet.left() + 21, y), QPointF(sheet.left() + 38, y));
        p.drawLine(QPointF(sheet.left() + 42, y), QPointF(sheet.left() + 51, y));
    }

    // The arrow.
    QPainterPath arrow;
    arrow.moveTo(82, 50);
    arrow.lineTo(104, 50);
    arrow.lineTo(104, 43);
    arrow.lineTo(118, 54);
    arrow.lineTo(104, 65);
    arrow.lineTo(104, 58);
    arrow.lineTo(82, 58);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 60, 50));
    p.drawPath(arrow);

    // The database: a cylinder of three discs.
    const double cx = 160, rx = 26, ry = 7;
    QLinearGradient metal(cx - rx, 0, cx + rx, 0);
    metal.setColorAt(0, QColor(70, 100, 160));
    metal.setColorAt(0.5, QColor(130, 165, 220));
    metal.setColorAt(1, QColor(60, 85, 140));
    p.setPen(QPen(QColor(40, 60, 100), 1));
    // Lowest disc first, tops at 64, 50, 36, so each higher body covers most of the lid below it.
    for (int i = 2; i >= 0; --i) {
        const double top = 36 + i * 14;
        p.setBrush(metal);
        QPainterPath body;
        body.moveTo(cx - rx, top);
        body.lineTo(cx - rx, top + 12);
        // From the left end (180 degrees) through the bottom to the right end: the body's rounded
        // front.
        body.arcTo(QRectF(cx - rx, top + 12 - ry, 2 * rx, 2 * ry), 180, 180);
        body.lineTo(cx + rx, top);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(170, 195, 235));
        p.drawEllipse(QRectF(cx - rx, top - ry, 2 * rx, 2 * ry));
    }

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 50, 90));
    p.drawText(QRectF(12, 2, 160, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rastolin"));
    return pm;
}

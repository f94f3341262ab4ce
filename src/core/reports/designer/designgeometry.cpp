/*
 * Does the designer's arithmetic: snapping to the grid, aligning rectangles and converting between
 * report units and the millimetre texts a user sees and types. The functions keep no state and
 * return new values. Only the reading of a text can fail, with an Exception that quotes the input.
 */
#include "core/reports/designer/designgeometry.h"

#include "platform/exceptions.h"
#include "platform/report/pagemodel.h"
#include "platform/report/reporttemplate.h"

#include <cmath>

double GridStepUnits(double gridMm)
{
    return gridMm * ReportUnitsPerMm;
}

double SnapToGrid(double value, double stepUnits)
{
    if (stepUnits <= 0)
        return value;
    // With a step of 10, 14 becomes 10 and 15 becomes 20; std::round takes halves away from zero,
    // so -15 becomes -20.
    return std::round(value / stepUnits) * stepUnits;
}

QPointF SnapToGrid(const QPointF& point, double stepUnits)
{
    return {SnapToGrid(point.x(), stepUnits), SnapToGrid(point.y(), stepUnits)};
}

std::vector<QRectF> AlignRects(const std::vector<QRectF>& rects, TAlignMode mode, size_t reference)
{
    std::vector<QRectF> out = rects;
    // A reference outside the list, as with an empty one, returns the rectangles unchanged.
    if (reference >= rects.size())
        return out;
    const QRectF ref = rects[reference];
    for (QRectF& r : out) {
        switch (mode) {
        case TAlignMode::Left:
            r.moveLeft(ref.left());
            break;
        case TAlignMode::Right:
            r.moveRight(ref.right());
            break;
        case TAlignMode::Top:
            r.moveTop(ref.top());
            break;
        case TAlignMode::Bottom:
            r.moveBottom(ref.bottom());
            break;
        case TAlignMode::HCenter:
            // A reference from 0 to 100 has its centre at 50, so a rectangle 40 wide moves to 30.
            r.moveLeft(ref.center().x() - r.width() / 2);
            break;
        case TAlignMode::VCenter:
            r.moveTop(ref.center().y() - r.height() / 2);
            break;
        case TAlignMode::SameWidth:
            // Setting a size keeps the left and top edges; right and bottom move.
            r.setWidth(ref.width());
            break;
        case TAlignMode::SameHeight:
            r.setHeight(ref.height());
            break;
        case TAlignMode::SameSize:
            r.setSize(ref.size());
            break;
        }
    }
    return out;
}

QString MmText(double units)
{
    // Two decimals, then trailing zeros and a bare point go: 12.50 becomes "12,5" and 10.00
    // becomes "10".
    QString text = QString::number(units / ReportUnitsPerMm, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative value such as -0.001 mm rounds to "-0.00" and would otherwise show a minus
    // sign.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

double MmFromText(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QStringLiteral("mm")))
        t = t.chopped(2).trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double mm = t.toDouble(&ok);
    if (!ok || !std::isfinite(mm) || std::abs(mm) > 10000)
        throw Exception(QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(text));
    return mm;
}

double UnitsFromMmText(const QString& text)
{
    return MmFromText(text) * ReportUnitsPerMm;
}

double ReportLineHeight(const TReportFont& font)
{
    // The sample has an umlaut and a descender, so the height covers both extremes of a line.
    return std::ceil(ReportTextHeight(font, 1000, QStringLiteral("Äg"), false)) + 2;
}

#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

// Geometry rules of the report designer. Positions are report units; the grid is given in
// millimetres, as the rulers show it.

// Report units of one grid step.
double GridStepUnits(double gridMm);
// The nearest grid line; a step of zero or less leaves the value as it is.
double SnapToGrid(double value, double stepUnits);
QPointF SnapToGrid(const QPointF& point, double stepUnits);

enum class TAlignMode
{
    Left,
    Right,
    Top,
    Bottom,
    HCenter,
    VCenter,
    SameWidth,
    SameHeight,
    SameSize
};

// The rectangles aligned to rects[reference], which stays where it is.
std::vector<QRectF> AlignRects(const std::vector<QRectF>& rects, TAlignMode mode, size_t reference);

struct TReportFont;
// Height of a one-line text of the font, with a little room, in report units.
double ReportLineHeight(const TReportFont& font);

// Millimetres as the designer shows them ("12,5") and reads them back ("12,5" or "12.5").
QString MmText(double units);
// Throw Exception with a German message for a text that is no number.
double MmFromText(const QString& text);
double UnitsFromMmText(const QString& text);

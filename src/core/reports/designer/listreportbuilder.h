#pragma once

#include "platform/dataset.h"
#include "platform/report/reporttemplate.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class TFRAME_DEFAULT;
class TOstraDevDbGrid;
class TReportDataSet;

struct TListReportColumn
{
    QString Title;
    QString FieldName; // empty: the line number
    double Width = 0;  // report units
    Qt::Alignment Align = Qt::AlignLeft;
    TFieldType Type = ftString;
    bool CheckBox = false;
    // Takes the room the other columns leave, as the grid's auto-width column does.
    bool Fill = false;
    // The declared length of a text field (characters); short ones are codes such as postal
    // codes, which get the room their digits need.
    int Size = 0;
};

// A list as a frame's grid shows it: the title, the report data set and the visible columns.
struct TListReportSource
{
    QString Title;
    QString DataSet;
    std::vector<TListReportColumn> Columns;
};

// A list report: the title in a report title band, the column titles in the page header, one
// text (or check box) per column bound to its field in a data band over the data set, and
// "Seite N von M" in the page footer. Every column is at least as wide as its title, a date or a
// short code needs, so neighbouring texts never run into each other; a longer text wraps inside
// its column and its row grows. A list wider than an upright page is printed across; one wider
// than that too gets its columns narrowed in proportion, none below what it needs while the page
// has room for that. Filling columns share the width the others leave.
TReportTemplate BuildListReport(const TListReportSource& source);

// The list a grid shows under a title, bound to the report data set of that name: its visible
// columns (pictures left out), with their widths, alignments and fields. Columns of a closed data
// set are taken as texts. Empty when the grid shows no column.
std::optional<TListReportSource> ListReportSourceOfGrid(const TOstraDevDbGrid& grid, const QString& title,
                                                        const QString& dataSet);

// The list of a list frame: the visible columns of its list grid, when the grid shows one of the
// report data sets.
std::optional<TListReportSource> ListReportSourceOfFrame(const TFRAME_DEFAULT& frame,
                                                         const QList<TReportDataSet*>& dataSets);

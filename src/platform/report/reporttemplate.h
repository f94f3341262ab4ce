#pragma once

#include "platform/report/reportexpr.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Report units: 1/96 inch. Paper sizes and margins are in millimetres.
constexpr double ReportUnitsPerMm = 96.0 / 25.4;

struct TReportFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 10; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
    bool operator==(const TReportFont&) const = default;
};

struct TReportFrame
{
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
    double Width = 1;
    QColor Color = Qt::black;
    bool Any() const { return Left || Top || Right || Bottom; }
    bool operator==(const TReportFrame&) const = default;
};

enum class TReportObjectType
{
    Memo,
    Line,
    Rectangle,
    Picture,
    CheckBox
};

// One object of a band. Positions are report units relative to the band's top left corner.
struct TReportObject
{
    TReportObjectType Type = TReportObjectType::Memo;
    QString Name;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool Visible = true;

    // Memo: text with [expressions]; or the value of DataSet/DataField when a field is set.
    QString Text;
    TReportFont Font;
    Qt::Alignment HAlign = Qt::AlignLeft;
    Qt::Alignment VAlign = Qt::AlignTop;
    bool WordWrap = true;
    // The memo grows downwards to show its whole text (and its band with it).
    bool Stretch = false;
    TReportFrame Frame;
    QColor Fill; // invalid: transparent
    TDisplayFormat DisplayFormat;

    // Memo, picture and check box bound to a field of a report data set.
    QString DataSet;
    QString DataField;
    // Picture and check box: an expression giving the image or the state.
    QString Expression;

    // Line (from top left to bottom right of the object's box) and rectangle outline.
    double LineWidth = 1;
    QColor Color = Qt::black;

    // Picture: a fixed image, shown when neither field nor expression is set.
    QImage Picture;
    bool KeepAspect = true;
    bool Center = true;

    // Check box without field or expression.
    bool Checked = false;
};

enum class TReportBandType
{
    ReportTitle,
    PageHeader,
    GroupHeader,
    MasterData,
    GroupFooter,
    Summary,
    PageFooter
};

struct TReportBand
{
    TReportBandType Type = TReportBandType::MasterData;
    QString Name;
    double Height = 0;
    // MasterData: the report data set the band walks.
    QString DataSet;
    // MasterData: every record after the first starts a page. GroupHeader: every group does.
    bool StartNewPage = false;
    // GroupHeader: a new group begins whenever this expression changes its value.
    QString Condition;
    std::vector<std::unique_ptr<TReportObject>> Objects;

    TReportObject& AddObject(TReportObjectType type, const QString& name);
};

struct TReportPage
{
    QString Name;
    double PaperWidth = 210;
    double PaperHeight = 297;
    bool Landscape = false;
    double LeftMargin = 10;
    double TopMargin = 10;
    double RightMargin = 10;
    double BottomMargin = 10;
    std::vector<std::unique_ptr<TReportBand>> Bands;

    TReportBand& AddBand(TReportBandType type, const QString& name);
    // Page size in report units, orientation applied.
    double WidthUnits() const;
    double HeightUnits() const;
};

struct TReportVariable
{
    QString Name;
    QVariant Value; // QString, qlonglong, double, bool, QDate or QDateTime
};

// A report template in the program's own XML format ("QvReport", version 1).
class TReportTemplate
{
public:
    TReportTemplate();
    ~TReportTemplate();
    TReportTemplate(const TReportTemplate& other);
    TReportTemplate& operator=(const TReportTemplate& other);

    std::vector<std::unique_ptr<TReportPage>> Pages;
    std::vector<TReportVariable> Variables;

    TReportPage& AddPage(const QString& name);
    void Clear();

    // Names are compared without case.
    TReportPage* FindPage(const QString& name) const;
    TReportBand* FindBand(const QString& name) const;
    TReportObject* FindObject(const QString& name) const;
    // The band that holds an object.
    TReportBand* BandOf(const TReportObject* object) const;

    QString ToXml() const;
    // Throws EReportError naming the line, or the object and its faulty setting.
    static TReportTemplate FromXml(const QString& xml);
};

class QXmlStreamWriter;
// Writes a text so that reading it back gives every character, carriage returns included.
void WriteReportText(QXmlStreamWriter& writer, const QString& text);

QString ReportBandTypeName(TReportBandType type);
QString ReportObjectTypeName(TReportObjectType type);
// Template and prepared-report font names to the project's fonts (Arial, Tahoma -> Liberation Sans).
QString ReportFontFamily(const QString& name);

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
    CheckBox,
    QRCode
};

// Owns its elements; a copy copies them too, so pages, bands and templates copy as values.
template <typename T> class TOwnedList : public std::vector<std::unique_ptr<T>>
{
public:
    TOwnedList() = default;
    TOwnedList(TOwnedList&&) noexcept = default;
    TOwnedList& operator=(TOwnedList&&) noexcept = default;
    TOwnedList(const TOwnedList& other) : std::vector<std::unique_ptr<T>>()
    {
        this->reserve(other.size());
        for (const auto& e : other)
            this->push_back(std::make_unique<T>(*e));
    }
    TOwnedList& operator=(const TOwnedList& other)
    {
        if (this != &other) {
            TOwnedList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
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
    // Expression; the object prints only where it is true. Empty: always.
    QString PrintCondition;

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

    // Memo, picture, check box and QR code bound to a field of a report data set.
    QString DataSet;
    QString DataField;
    // Picture, check box and QR code: an expression giving the image (a signature, for
    // instance), the state or the text of the code.
    QString Expression;

    // Line (from top left to bottom right of the object's box) and rectangle outline.
    double LineWidth = 1;
    QColor Color = Qt::black;

    // Picture: a fixed image (loaded from a file into the template), shown when neither field nor
    // expression is set.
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
    DetailData,
    GroupFooter,
    Summary,
    PageFooter,
    Child
};

// Bands print in the order of their page's list: the report title, then per master band its
// group headers (the group headers right before it), the master band itself with its detail
// bands (the detail bands after it, up to the next master or group band) and its group footers
// (the group footers after those), then the summary. Page header and footer frame every page.
// A child band prints only through the band that names it, right after that band.
struct TReportBand
{
    TReportBandType Type = TReportBandType::MasterData;
    QString Name;
    double Height = 0;
    bool Visible = true;
    // MasterData, DetailData: the report data set the band walks (empty: it prints once).
    QString DataSet;
    // MasterData, DetailData: every record after the first starts a page. GroupHeader: every
    // group after the first does. Child, GroupFooter, Summary: the band starts a page unless the
    // page is still empty.
    bool StartNewPage = false;
    // GroupHeader: a new group begins whenever this expression changes its value.
    QString Condition;
    // Expression; the band (and its child) prints only where it is true. Empty: always.
    QString PrintCondition;
    // The band starts a new page rather than break: a data band with its detail and child bands,
    // a group header with its whole group.
    bool KeepTogether = false;
    // Name of the band of type Child (on the same page) that prints right after this one.
    QString Child;
    TOwnedList<TReportObject> Objects;

    TReportObject& AddObject(TReportObjectType type, const QString& name);
};

// Paper sizes a page offers by name; any other size is the page's own.
enum class TReportPaper
{
    A4,
    A5,
    Letter,
    Custom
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
    TOwnedList<TReportBand> Bands;

    TReportBand& AddBand(TReportBandType type, const QString& name);
    // Page size in report units, orientation applied.
    double WidthUnits() const;
    double HeightUnits() const;

    // The named size the paper has (portrait width and height in millimetres), else Custom.
    TReportPaper Paper() const;
    // Sets the paper to a named size; Custom keeps the size as it is.
    void SetPaper(TReportPaper paper);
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
    TOwnedList<TReportPage> Pages;
    std::vector<TReportVariable> Variables;

    TReportPage& AddPage(const QString& name);
    void Clear();

    // Names are compared without case.
    TReportPage* FindPage(const QString& name) const;
    TReportBand* FindBand(const QString& name) const;
    TReportObject* FindObject(const QString& name) const;
    // The band that holds an object.
    TReportBand* BandOf(const TReportObject* object) const;
    // The page that holds a band.
    TReportPage* PageOf(const TReportBand* band) const;
    // The band whose Child names `child` (on the child's page), or null.
    TReportBand* ParentOf(const TReportBand* child) const;

    QString ToXml() const;
    // Throws EReportError naming the line, or the object and its faulty setting.
    static TReportTemplate FromXml(const QString& xml);
};

// Whether two template texts hold the same template, which then prints the same: each read and
// written again gives the same text, however it was laid out, encoded or ordered. A text that is
// no readable template holds none and is the same as no other. The one comparison of templates:
// the designer's save and the upgrade's check for texts the program shipped use it.
bool SameReportTemplate(const QString& a, const QString& b);

class QXmlStreamWriter;
// Writes a text so that reading it back gives every character, carriage returns included.
void WriteReportText(QXmlStreamWriter& writer, const QString& text);

QString ReportBandTypeName(TReportBandType type);
QString ReportObjectTypeName(TReportObjectType type);
// Template and prepared-report font names to the project's fonts (Arial, Tahoma -> Liberation Sans).
QString ReportFontFamily(const QString& name);

/*
 * Describes the editable properties of report objects, bands and pages in three tables and reads,
 * writes, shows and parses their values by key. An editor asks for the property list, gets a value
 * by key and turns it into text with PropertyText; input goes back through PropertyValueFromText
 * and then the matching setter. Parsing checks the form of a text, while the setters check ranges
 * and expressions. Both report bad input by throwing Exception, and the setters' own checks run
 * before the assignment, so a rejected value leaves the old one in place.
 */
#include "core/reports/designer/designproperties.h"

#include "core/reports/designer/designgeometry.h"
#include "platform/exceptions.h"
#include "platform/report/reportexpr.h"

#include <cmath>
#include <functional>

namespace {

// Turns a type into one bit, so that a mask can name several: the enum value 3 gives 8. Enum
// values must stay below 32.
constexpr unsigned bit(TReportObjectType t)
{
    return 1u << unsigned(t);
}
// All bits set, so the entry fits whatever type is asked for.
constexpr unsigned kAll = ~0u;
constexpr unsigned kMemo = bit(TReportObjectType::Memo);
constexpr unsigned kBound = bit(TReportObjectType::Memo) | bit(TReportObjectType::Picture) |
                            bit(TReportObjectType::CheckBox) | bit(TReportObjectType::QRCode);
// Memos are left out, as their expressions stand inside Text and are checked there.
constexpr unsigned kByExpression =
    bit(TReportObjectType::Picture) | bit(TReportObjectType::CheckBox) | bit(TReportObjectType::QRCode);
constexpr unsigned kShape = bit(TReportObjectType::Line) | bit(TReportObjectType::Rectangle);

// One property of T: how it is presented, which types have it, and how it is read and written. To
// add a property, add an entry; the functions at the end find it by its key. The same key may
// occur in different tables, but within one table find returns the first match.
template <class T> struct Entry
{
    const char* key;
    const char* caption;
    TPropertyKind kind;
    unsigned mask; // object types, band types or all
    QStringList choices;
    std::function<QVariant(const T&)> get;
    std::function<void(T&, const QVariant&)> set;
};

// In these lists the position is the value: get returns an index into them and set receives one.
// Reordering a list changes what a choice means, so the code that maps the index must change with
// it.
const QStringList kHAlign = {QStringLiteral("Links"), QStringLiteral("Zentriert"), QStringLiteral("Rechts")};
const QStringList kVAlign = {QStringLiteral("Oben"), QStringLiteral("Mitte"), QStringLiteral("Unten")};
// The position is cast to TDisplayFormat::TKind, so the order must follow that enum.
const QStringList kFormatKinds = {QStringLiteral("Text"), QStringLiteral("Zahl"),
                                  QStringLiteral("Datum/Uhrzeit")};
const QStringList kOrientation = {QStringLiteral("Hochformat"), QStringLiteral("Querformat")};
// Same order as the numbers pictureSource returns.
const QStringList kPictureSources = {QStringLiteral("Datei"), QStringLiteral("Datenfeld"),
                                     QStringLiteral("Unterschrift")};
// The position is cast to TReportPaper, so the order must follow that enum.
const QStringList kPapers = {QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("Letter"),
                             QStringLiteral("Benutzerdefiniert")};

// Where a picture comes from: the image stored from a file, a field, or an expression such as
// a visit's signature.
int pictureSource(const TReportObject& o)
{
    // A field wins over an expression when both are set, and an expression of blanks counts as
    // none.
    return !o.DataField.isEmpty() ? 1 : !o.Expression.trimmed().isEmpty() ? 2 : 0;
}

// Switches the source by clearing what belongs to the others, since the source is not stored but
// derived from which members are filled.
void setPictureSource(TReportObject& o, int source)
{
    // Choosing the current source again must not clear or replace anything.
    if (source == pictureSource(o))
        return;
    // pictureSource looks at the field first; left in place, it would hide the newly chosen
    // source.
    if (source != 1) {
        o.DataSet.clear();
        o.DataField.clear();
    }
    if (source != 2)
        o.Expression.clear();
    else if (o.Expression.trimmed().isEmpty())
        o.Expression = QStringLiteral("GetSignaturBitmap('', GetStandort_ID())");
}

// Shared check for positions, sizes, margins and line widths. Zero is allowed, and a variant that
// holds no number counts as zero.
double notNegative(const QVariant& v)
{
    const double d = v.toDouble();
    // NaN is not less than zero, so it needs the separate finite test.
    if (!std::isfinite(d) || d < 0)
        throw Exception(QStringLiteral("Der Wert darf nicht negativ sein."));
    return d;
}

// Returns the text exactly as entered. The parse result is dropped; parsing only serves to reject
// a faulty expression while it is being edited rather than when the report runs.
QString checkedExpression(const QVariant& v)
{
    const QString text = v.toString();
    // A blank expression is allowed and means there is none, so it is not parsed.
    if (!text.trimmed().isEmpty())
        try {
            TReportExpression::Parse(text);
        } catch (const EReportError& e) {
            // Rethrown with the text entered, so that the user sees which expression failed and
            // why.
            throw Exception(QStringLiteral("Fehlerhafter Ausdruck \"%1\": %2").arg(text, e.Message()));
        }
    return text;
}

// Unlike checkedExpression this takes running text with expressions embedded in it, so it needs
// the parser for report texts.
QString checkedText(const QVariant& v)
{
    CheckReportText(v.toString());
    return v.toString();
}

// Maps Qt alignment flags to a position in kHAlign or kVAlign. Flags with neither centre nor the
// far side give 0, so justified text shows as "Links".
int alignIndex(Qt::Alignment a, bool horizontal)
{
    if (horizontal)
        return a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0;
    return a & Qt::AlignVCenter ? 1 : a & Qt::AlignBottom ? 2 : 0;
}

// The reverse of alignIndex. An index other than 1 or 2, including a negative one, gives left or
// top.
Qt::Alignment alignOf(int index, bool horizontal)
{
    if (index == 1)
        return horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
    if (index == 2)
        return horizontal ? Qt::AlignRight : Qt::AlignBottom;
    return horizontal ? Qt::AlignLeft : Qt::AlignTop;
}

using ObjectEntry = Entry<TReportObject>;
// The property table for report objects. TReportObject holds the members of all object types, so
// the getters and setters work on any object; the mask only decides which properties are offered.
const std::vector<ObjectEntry>& objectEntries()
{
    using O = TReportObject;
    using V = QVariant;
    // Built once on the first call and then shared; references to its entries stay valid until the
    // program ends.
    static const std::vector<ObjectEntry> entries = {
        {"Name",
         "Name",
         TPropertyKind::Text,
         kAll,
         {},
         [](const O& o) { return V(o.Name); },
         [](O& o, const V& v) { o.Name = v.toString().trimmed(); }},
        {"Left",
         "Links",
         TPropertyKind::Length,
         kAll,
         {},
         [](const O& o) { return V(o.Left); },
         [](O& o, const V& v) { o.Left = notNegative(v); }},
        {"Top",
         "Oben",
         TPropertyKind::Length,
         kAll,
         {},
         [](const O& o) { return V(o.Top); },
         [](O& o, const V& v) { o.Top = notNegative(v); }},
        {"Width",
         "Breite",
         TPropertyKind::Length,
         kAll,
         {},
         [](const O& o) { return V(o.Width); },
         [](O& o, const V& v) { o.Width = notNegative(v); }},
        {"Height",
         "Höhe",
         TPropertyKind::Length,
         kAll,
         {},
         [](const O& o) { return V(o.Height); },
         [](O& o, const V& v) { o.Height = notNegative(v); }},
        {"Visible",
         "Sichtbar",
         TPropertyKind::Bool,
         kAll,
         {},
         [](const O& o) { return V(o.Visible); },
         [](O& o, const V& v) { o.Visible = v.toBool(); }},
        {"PrintCondition",
         "Druckbedingung",
         TPropertyKind::Expression,
         kAll,
         {},
         [](const O& o) { return V(o.PrintCondition); },
         [](O& o, const V& v) { o.PrintCondition = checkedExpression(v); }},
        {"PictureSource", "Bildquelle", TPropertyKind::Choice, bit(TReportObjectType::Picture),
         kPictureSources, [](const O& o) { return V(pictureSource(o)); },
         [](O& o, const V& v) { setPictureSource(o, v.toInt()); }},
        {"Text",
         "Text",
         TPropertyKind::Lines,
         kMemo,
         {},
         [](const O& o) { return V(o.Text); },
         [](O& o, const V& v) { o.Text = checkedText(v); }},
        {"DataSet",
         "Datensatz",
         TPropertyKind::DataSet,
         kBound,
         {},
         [](const O& o) { return V(o.DataSet); },
         [](O& o, const V& v) { o.DataSet = v.toString(); }},
        {"DataField",
         "Datenfeld",
         TPropertyKind::DataField,
         kBound,
         {},
         [](const O& o) { return V(o.DataField); },
         [](O& o, const V& v) { o.DataField = v.toString(); }},
        {"Expression",
         "Ausdruck",
         TPropertyKind::Expression,
         kByExpression,
         {},
         [](const O& o) { return V(o.Expression); },
         [](O& o, const V& v) { o.Expression = checkedExpression(v); }},
        {"FontName",
         "Schriftart",
         TPropertyKind::FontName,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Name); },
         [](O& o, const V& v) {
             // Any name that is not blank is accepted; it need not be one of ReportFontNames.
             if (v.toString().trimmed().isEmpty())
                 throw Exception(QStringLiteral("Bitte eine Schriftart angeben."));
             o.Font.Name = v.toString().trimmed();
         }},
        {"FontSize",
         "Schriftgröße",
         TPropertyKind::Number,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Size); },
         [](O& o, const V& v) {
             const double size = v.toDouble();
             // Written as a negated range so that NaN, for which both comparisons are false, is
             // rejected as well. A value that is no number becomes 0 and fails too.
             if (!(size >= 1 && size <= 400))
                 throw Exception(QStringLiteral("Die Schriftgröße muss zwischen 1 und 400 liegen."));
             o.Font.Size = size;
         }},
        {"Bold",
         "Fett",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Bold); },
         [](O& o, const V& v) { o.Font.Bold = v.toBool(); }},
        {"Italic",
         "Kursiv",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Italic); },
         [](O& o, const V& v) { o.Font.Italic = v.toBool(); }},
        {"Underline",
         "Unterstrichen",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Underline); },
         [](O& o, const V& v) { o.Font.Underline = v.toBool(); }},
        {"FontColor",
         "Schriftfarbe",
         TPropertyKind::Color,
         kMemo,
         {},
         [](const O& o) { return V(o.Font.Color); },
         [](O& o, const V& v) {
             // Text must have a colour, so "Keine", which arrives as an invalid QColor, becomes
             // black. Fill below keeps the invalid colour instead, and that is what is shown as
             // "Keine".
             o.Font.Color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
        {"HAlign", "Ausrichtung horizontal", TPropertyKind::Choice, kMemo, kHAlign,
         [](const O& o) { return V(alignIndex(o.HAlign, true)); },
         [](O& o, const V& v) { o.HAlign = alignOf(v.toInt(), true); }},
        {"VAlign", "Ausrichtung vertikal", TPropertyKind::Choice, kMemo, kVAlign,
         [](const O& o) { return V(alignIndex(o.VAlign, false)); },
         [](O& o, const V& v) { o.VAlign = alignOf(v.toInt(), false); }},
        {"WordWrap",
         "Zeilenumbruch",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.WordWrap); },
         [](O& o, const V& v) { o.WordWrap = v.toBool(); }},
        {"Stretch",
         "Dehnbar",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Stretch); },
         [](O& o, const V& v) { o.Stretch = v.toBool(); }},
        {"FrameLeft",
         "Rahmen links",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Left); },
         [](O& o, const V& v) { o.Frame.Left = v.toBool(); }},
        {"FrameTop",
         "Rahmen oben",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Top); },
         [](O& o, const V& v) { o.Frame.Top = v.toBool(); }},
        {"FrameRight",
         "Rahmen rechts",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Right); },
         [](O& o, const V& v) { o.Frame.Right = v.toBool(); }},
        {"FrameBottom",
         "Rahmen unten",
         TPropertyKind::Bool,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Bottom); },
         [](O& o, const V& v) { o.Frame.Bottom = v.toBool(); }},
        {"FrameWidth",
         "Rahmenstärke",
         TPropertyKind::Number,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Width); },
         [](O& o, const V& v) { o.Frame.Width = notNegative(v); }},
        {"FrameColor",
         "Rahmenfarbe",
         TPropertyKind::Color,
         kMemo,
         {},
         [](const O& o) { return V(o.Frame.Color); },
         [](O& o, const V& v) {
             // A frame, like the font, falls back to black when no colour is chosen.
             o.Frame.Color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
        {"Fill",
         "Füllfarbe",
         TPropertyKind::Color,
         kMemo | bit(TReportObjectType::Rectangle),
         {},
         [](const O& o) { return V(o.Fill); },
         [](O& o, const V& v) { o.Fill = v.value<QColor>(); }},
        {"FormatKind", "Anzeigeformat", TPropertyKind::Choice, kMemo, kFormatKinds,
         [](const O& o) { return V(int(o.DisplayFormat.Kind)); },
         [](O& o, const V& v) { o.DisplayFormat.Kind = TDisplayFormat::TKind(qBound(0, v.toInt(), 2)); }},
        {"Format",
         "Formatstring",
         TPropertyKind::Text,
         kMemo,
         {},
         [](const O& o) { return V(o.DisplayFormat.Format); },
         [](O& o, const V& v) { o.DisplayFormat.Format = v.toString(); }},
        {"LineWidth",
         "Linienstärke",
         TPropertyKind::Number,
         kShape,
         {},
         [](const O& o) { return V(o.LineWidth); },
         [](O& o, const V& v) { o.LineWidth = notNegative(v); }},
        {"Color",
         "Farbe",
         TPropertyKind::Color,
         kShape,
         {},
         [](const O& o) { return V(o.Color); },
         [](O& o, const V& v) {
             // Lines and rectangles cannot be drawn without a colour either, so an invalid one
             // becomes black.
             o.Color = v.value<QColor>().isValid() ? v.value<QColor>() : QColor(Qt::black);
         }},
        {"Picture",
         "Bilddatei",
         TPropertyKind::Picture,
         bit(TReportObjectType::Picture),
         {},
         [](const O& o) { return V(o.Picture); },
         [](O& o, const V& v) { o.Picture = v.value<QImage>(); }},
        {"KeepAspect",
         "Seitenverhältnis beibehalten",
         TPropertyKind::Bool,
         bit(TReportObjectType::Picture),
         {},
         [](const O& o) { return V(o.KeepAspect); },
         [](O& o, const V& v) { o.KeepAspect = v.toBool(); }},
        {"Center",
         "Zentriert",
         TPropertyKind::Bool,
         bit(TReportObjectType::Picture),
         {},
         [](const O& o) { return V(o.Center); },
         [](O& o, const V& v) { o.Center = v.toBool(); }},
        {"Checked",
         "Angehakt",
         TPropertyKind::Bool,
         bit(TReportObjectType::CheckBox),
         {},
         [](const O& o) { return V(o.Checked); },
         [](O& o, const V& v) { o.Checked = v.toBool(); }},
    };
    return entries;
}

// Like bit, but for band types. The two enums number their values independently, so a mask from
// one must not be used with the other.
constexpr unsigned bandBit(TReportBandType t)
{
    return 1u << unsigned(t);
}

using BandEntry = Entry<TReportBand>;
// The property table for bands, built once on the first call. The group condition is offered only
// for group headers, and the data set only for the two data bands.
const std::vector<BandEntry>& bandEntries()
{
    using B = TReportBand;
    using V = QVariant;
    // The bands that run through a data set.
    constexpr unsigned data = bandBit(TReportBandType::MasterData) | bandBit(TReportBandType::DetailData);
    static const std::vector<BandEntry> entries = {
        {"Name",
         "Name",
         TPropertyKind::Text,
         kAll,
         {},
         [](const B& b) { return V(b.Name); },
         [](B& b, const V& v) { b.Name = v.toString().trimmed(); }},
        {"Height",
         "Höhe",
         TPropertyKind::Length,
         kAll,
         {},
         [](const B& b) { return V(b.Height); },
         [](B& b, const V& v) { b.Height = notNegative(v); }},
        {"DataSet",
         "Datensatz",
         TPropertyKind::DataSet,
         data,
         {},
         [](const B& b) { return V(b.DataSet); },
         [](B& b, const V& v) { b.DataSet = v.toString(); }},
        {"Condition",
         "Gruppenbedingung",
         TPropertyKind::Expression,
         bandBit(TReportBandType::GroupHeader),
         {},
         [](const B& b) { return V(b.Condition); },
         [](B& b, const V& v) { b.Condition = checkedExpression(v); }},
        {"StartNewPage",
         "Neue Seite",
         TPropertyKind::Bool,
         data | bandBit(TReportBandType::GroupHeader) | bandBit(TReportBandType::Child) |
             bandBit(TReportBandType::GroupFooter) | bandBit(TReportBandType::Summary),
         {},
         [](const B& b) { return V(b.StartNewPage); },
         [](B& b, const V& v) { b.StartNewPage = v.toBool(); }},
        {"KeepTogether",
         "Zusammenhalten",
         TPropertyKind::Bool,
         data | bandBit(TReportBandType::GroupHeader),
         {},
         [](const B& b) { return V(b.KeepTogether); },
         [](B& b, const V& v) { b.KeepTogether = v.toBool(); }},
        {"Visible",
         "Sichtbar",
         TPropertyKind::Bool,
         kAll,
         {},
         [](const B& b) { return V(b.Visible); },
         [](B& b, const V& v) { b.Visible = v.toBool(); }},
        {"PrintCondition",
         "Druckbedingung",
         TPropertyKind::Expression,
         kAll,
         {},
         [](const B& b) { return V(b.PrintCondition); },
         [](B& b, const V& v) { b.PrintCondition = checkedExpression(v); }},
    };
    return entries;
}

// Takes millimetres, not report units, since pages keep their paper size in millimetres.
double paperLength(const QVariant& v)
{
    const double mm = v.toDouble();
    // The negated range also rejects NaN and, as 0, a value that is no number.
    if (!(mm >= 10 && mm <= 2000))
        throw Exception(QStringLiteral("Die Papiergröße muss zwischen 10 und 2000 mm liegen."));
    return mm;
}

using PageEntry = Entry<TReportPage>;
// The property table for pages. Pages have no types, so the entries all use kAll. Paper size and
// margins are millimetres here, while the positions and sizes of objects and bands are report
// units; the property kind tells the text functions which of the two they get.
const std::vector<PageEntry>& pageEntries()
{
    using P = TReportPage;
    using V = QVariant;
    static const std::vector<PageEntry> entries = {
        {"Name",
         "Name",
         TPropertyKind::Text,
         kAll,
         {},
         [](const P& p) { return V(p.Name); },
         [](P& p, const V& v) { p.Name = v.toString().trimmed(); }},
        {"PaperSize", "Papierformat", TPropertyKind::Choice, kAll, kPapers,
         [](const P& p) { return V(int(p.Paper())); },
         [](P& p, const V& v) { p.SetPaper(TReportPaper(qBound(0, v.toInt(), int(TReportPaper::Custom)))); }},
        {"PaperWidth",
         "Papierbreite",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.PaperWidth); },
         [](P& p, const V& v) { p.PaperWidth = paperLength(v); }},
        {"PaperHeight",
         "Papierhöhe",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.PaperHeight); },
         [](P& p, const V& v) { p.PaperHeight = paperLength(v); }},
        {"Orientation", "Ausrichtung", TPropertyKind::Choice, kAll, kOrientation,
         [](const P& p) { return V(p.Landscape ? 1 : 0); },
         [](P& p, const V& v) { p.Landscape = v.toInt() == 1; }},
        {"LeftMargin",
         "Rand links",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.LeftMargin); },
         [](P& p, const V& v) { p.LeftMargin = notNegative(v); }},
        {"TopMargin",
         "Rand oben",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.TopMargin); },
         [](P& p, const V& v) { p.TopMargin = notNegative(v); }},
        {"RightMargin",
         "Rand rechts",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.RightMargin); },
         [](P& p, const V& v) { p.RightMargin = notNegative(v); }},
        {"BottomMargin",
         "Rand unten",
         TPropertyKind::Millimetres,
         kAll,
         {},
         [](const P& p) { return V(p.BottomMargin); },
         [](P& p, const V& v) { p.BottomMargin = notNegative(v); }},
    };
    return entries;
}

template <class T> TDesignProperty describe(const Entry<T>& e)
{
    // Keys are ASCII, while captions contain umlauts and need UTF-8. The result leaves out the
    // mask and the functions, so callers have only the key to reach a value.
    return {QString::fromLatin1(e.key), QString::fromUtf8(e.caption), e.kind, e.choices};
}

// Finds an entry by its exact key, case included. The mask is not looked at: asking for Text on a
// line object returns its member even though the property is not offered for lines.
template <class T> const Entry<T>& find(const std::vector<Entry<T>>& entries, const QString& key)
{
    for (const auto& e : entries)
        if (key == QLatin1String(e.key))
            return e;
    // There is no entry to return a reference to, so an unknown key has to throw.
    throw Exception(QStringLiteral("Unbekannte Eigenschaft \"%1\"").arg(key));
}

// A colour the user can name; rgb is 0xRRGGBB without alpha.
struct ColorName
{
    const char* name;
    QRgb rgb;
};
// Used both ways, from colour to name and from name to colour, and listed in this order by
// ColorChoices.
const ColorName kColors[] = {
    {"Schwarz", 0x000000}, {"Weiß", 0xffffff}, {"Grau", 0x808080}, {"Hellgrau", 0xd3d3d3},
    {"Rot", 0xff0000},     {"Grün", 0x008000}, {"Blau", 0x0000ff}, {"Gelb", 0xffff00},
};

} // namespace

std::vector<TDesignProperty> ObjectProperties(const QList<TReportObjectType>& types)
{
    unsigned mask = kAll;
    for (TReportObjectType t : types)
        mask &= bit(t);
    std::vector<TDesignProperty> out;
    for (const auto& e : objectEntries())
        if (e.mask & mask)
            out.push_back(describe(e));
    return out;
}

// A property belongs to the band when its mask has the band's bit. For a master data band this
// gives the data set but not the group condition.
std::vector<TDesignProperty> BandProperties(TReportBandType type)
{
    std::vector<TDesignProperty> out;
    for (const auto& e : bandEntries())
        if (e.mask & bandBit(type))
            out.push_back(describe(e));
    return out;
}

// Returns the whole table, in the order in which its entries stand.
std::vector<TDesignProperty> PageProperties()
{
    std::vector<TDesignProperty> out;
    for (const auto& e : pageEntries())
        out.push_back(describe(e));
    return out;
}

QVariant ObjectPropertyValue(const TReportObject& object, const QString& key)
{
    return find(objectEntries(), key).get(object);
}

// The value must already have the form the entry expects: an index for a choice, report units for
// a length, a QColor for a colour. PropertyValueFromText produces these from text.
void SetObjectPropertyValue(TReportObject& object, const QString& key, const QVariant& value)
{
    find(objectEntries(), key).set(object, value);
}

QVariant BandPropertyValue(const TReportBand& band, const QString& key)
{
    return find(bandEntries(), key).get(band);
}

// A height comes in report units, and a faulty condition throws before the band is changed.
void SetBandPropertyValue(TReportBand& band, const QString& key, const QVariant& value)
{
    find(bandEntries(), key).set(band, value);
}

QVariant PagePropertyValue(const TReportPage& page, const QString& key)
{
    return find(pageEntries(), key).get(page);
}

// Sizes and margins come in millimetres; a choice comes as its index, so 1 for Orientation makes
// the page landscape.
void SetPagePropertyValue(TReportPage& page, const QString& key, const QVariant& value)
{
    find(pageEntries(), key).set(page, value);
}

// The text is for display and rounds: lengths to two decimals of a millimetre, numbers to six
// significant digits. Saving should therefore go by the value, not by this text.
QString PropertyText(const TDesignProperty& property, const QVariant& value)
{
    switch (property.Kind) {
    case TPropertyKind::Length:
        return MmText(value.toDouble());
    case TPropertyKind::Millimetres:
        // MmText expects report units and divides by ReportUnitsPerMm; multiplying first cancels
        // that, so 210 mm shows as "210".
        return MmText(value.toDouble() * ReportUnitsPerMm);
    case TPropertyKind::Number:
        // Numbers such as font size and line width have no unit conversion; 0.5 shows as "0,5".
        return QString::number(value.toDouble(), 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
    case TPropertyKind::Bool:
        return value.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case TPropertyKind::Choice:
        // QStringList::value gives an empty text for an index outside the list instead of failing.
        return property.Choices.value(value.toInt());
    case TPropertyKind::Color: {
        const QColor c = value.value<QColor>();
        // Must come before the name search: an invalid QColor has the RGB value of black and would
        // be shown as "Schwarz".
        if (!c.isValid())
            return QStringLiteral("Keine");
        // rgb() reports full opacity whatever the colour's alpha, so the table value gets 0xff on
        // top to match, and alpha is compared separately. A half-transparent black is thus not
        // called "Schwarz".
        for (const auto& k : kColors)
            if (c.rgb() == (0xff000000u | k.rgb) && c.alpha() == 255)
                return QString::fromUtf8(k.name);
        // A colour without a name shows as #rrggbb, a form the reading side accepts.
        return c.name(QColor::HexRgb);
    }
    case TPropertyKind::Lines:
        // Puts several lines into one row: "A\r\nB" becomes "A ¶ B". Carriage returns go first, so
        // a Windows line end leaves only one mark. PropertyValueFromText does not turn the mark
        // back into a line break.
        return value.toString()
            .replace(QLatin1Char('\r'), QString())
            .replace(QLatin1Char('\n'), QStringLiteral(" ¶ "));
    case TPropertyKind::Picture:
        return value.value<QImage>().isNull() ? QStringLiteral("(kein Bild)")
                                              : QStringLiteral("%1 × %2 Pixel")
                                                    .arg(value.value<QImage>().width())
                                                    .arg(value.value<QImage>().height());
    default:
        return value.toString();
    }
}

// The counterpart of PropertyText: the result has the form the setters expect. Only the form of
// the input is checked here; a text of "-5" passes as a number and is turned down later by a
// setter that wants no negative value.
QVariant PropertyValueFromText(const TDesignProperty& property, const QString& text)
{
    switch (property.Kind) {
    case TPropertyKind::Length:
        // Typed in millimetres, with or without "mm", and returned in report units.
        return UnitsFromMmText(text);
    case TPropertyKind::Millimetres:
        // Stays in millimetres, as pages store it; converting here would scale the paper.
        return MmFromText(text);
    case TPropertyKind::Number: {
        QString t = text.trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = t.toDouble(&ok);
        // Beyond any paper; a template would not be read back with it.
        if (!ok || !std::isfinite(d) || std::abs(d) > 10000)
            throw Exception(QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(text));
        return d;
    }
    case TPropertyKind::Bool:
        // Compared exactly; a text other than these two counts as no and does not throw.
        return text == QStringLiteral("Ja") || text == QStringLiteral("1");
    case TPropertyKind::Choice: {
        // The text must match a choice exactly, including case, and becomes its position: "Mitte"
        // among the vertical alignments gives 1.
        const int i = int(property.Choices.indexOf(text));
        if (i < 0)
            throw Exception(QStringLiteral("\"%1\" ist keine der möglichen Angaben.").arg(text));
        return i;
    }
    case TPropertyKind::Color: {
        const QString t = text.trimmed();
        // An empty text and "Keine" both give an invalid colour. Whether that means no colour or
        // black is up to the setter.
        if (t.isEmpty() || t.compare(QStringLiteral("Keine"), Qt::CaseInsensitive) == 0)
            return QColor();
        // The German names are tried first, as Qt knows only English ones; case does not matter.
        for (const auto& k : kColors)
            if (t.compare(QString::fromUtf8(k.name), Qt::CaseInsensitive) == 0)
                return QColor::fromRgb(k.rgb);
        // Takes #rrggbb and the other forms Qt knows, such as the SVG colour names.
        const QColor c = QColor::fromString(t);
        if (!c.isValid())
            throw Exception(QStringLiteral("\"%1\" ist keine gültige Farbe.").arg(text));
        return c;
    }
    default:
        // Names, expressions, fonts, data sets and fields are plain text and need no conversion;
        // the setters check them where a rule exists.
        return text;
    }
}

// Parses a memo's text only to see whether its embedded expressions are well formed; the result is
// not used.
void CheckReportText(const QString& text)
{
    try {
        ParseReportText(text);
    } catch (const EReportError& e) {
        // Turns the report engine's error into an Exception with a German introduction; errors of
        // other types pass through unchanged.
        throw Exception(QStringLiteral("Der Text enthält einen fehlerhaften Ausdruck: %1").arg(e.Message()));
    }
}

// A fixed list of suggestions, not read from the fonts installed on the system.
QStringList ReportFontNames()
{
    return {QStringLiteral("Arial"), QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
            QStringLiteral("Times New Roman"), QStringLiteral("Courier New")};
}

// PropertyValueFromText reads each of these texts back, so an editor can pass a selected one on
// unchanged.
QStringList ColorChoices()
{
    QStringList l{QStringLiteral("Keine")};
    for (const auto& k : kColors)
        l << QString::fromUtf8(k.name);
    return l;
}

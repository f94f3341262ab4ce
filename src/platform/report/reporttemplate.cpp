/*
 * Converts a report template between its in-memory tree and its XML text, and gives the tree its
 * building and lookup methods. ToXml walks pages, bands and objects in list order and leaves out
 * most settings that equal those of a default-constructed object; FromXml fills the missing ones
 * in from the same kind of default object, so writer and reader must agree on names and defaults.
 * The tables at the top tie enum values to their XML names in both directions. Faulty input ends
 * in an EReportError, and the half-built template is dropped with it. SameReportTemplate relies on
 * this round trip by comparing what ToXml makes of two parsed texts.
 */
#include "platform/report/reporttemplate.h"
#include "platform/xmlguard.h"

#include "platform/datetime.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

const QString kRoot = QStringLiteral("QvReport");
// Written by ToXml and also the highest version FromXml accepts, so raising it changes both sides
// at once.
constexpr int kVersion = 1;
// Inclusive limit on the magnitude of what TReader::number returns, so it bounds font sizes, line
// widths and millimetre margins as well as positions in report units. As a position, 100000 units
// are about 26.5 metres.
constexpr double kMaxNumber = 100000;

struct TypeName
{
    TReportBandType type;
    const char* name;
};
// These strings are part of the file format: they are written as the Type of a band and matched
// exactly, case included, when reading. Changing one makes stored templates with the old name
// unreadable, and a new enum value needs a row here to be written and read.
const TypeName kBandTypes[] = {
    {TReportBandType::ReportTitle, "ReportTitle"},
    {TReportBandType::PageHeader, "PageHeader"},
    {TReportBandType::GroupHeader, "GroupHeader"},
    {TReportBandType::MasterData, "MasterData"},
    {TReportBandType::DetailData, "DetailData"},
    {TReportBandType::GroupFooter, "GroupFooter"},
    {TReportBandType::Summary, "Summary"},
    {TReportBandType::PageFooter, "PageFooter"},
    {TReportBandType::Child, "Child"},
};

struct ObjectName
{
    TReportObjectType type;
    const char* name;
};
// Here the name is the element's tag itself, not an attribute, so an entry must also be a valid
// XML element name.
const ObjectName kObjectTypes[] = {
    {TReportObjectType::Memo, "Memo"},           {TReportObjectType::Line, "Line"},
    {TReportObjectType::Rectangle, "Rectangle"}, {TReportObjectType::Picture, "Picture"},
    {TReportObjectType::CheckBox, "CheckBox"},   {TReportObjectType::QRCode, "QRCode"},
};

struct PaperSize
{
    TReportPaper paper;
    double width;
    double height;
};
// Portrait sizes in millimetres. Custom has no row, which is what makes Paper() fall through to it
// and SetPaper leave the size alone.
const PaperSize kPapers[] = {
    {TReportPaper::A4, 210, 297},
    {TReportPaper::A5, 148, 210},
    {TReportPaper::Letter, 215.9, 279.4},
};

QString num(double v)
{
    // Ten significant digits hide rounding noise of binary fractions: 0.1 + 0.2 is written as 0.3.
    // At the limit of 100000 this still leaves four decimals. Two values that differ only beyond
    // the tenth digit give the same text.
    return QString::number(v, 'g', 10);
}

QString colorText(const QColor& c)
{
    // An invalid colour becomes empty text, which attr drops when the default is empty too. This
    // is how a transparent Fill survives: no attribute is written, and the reader falls back to an
    // invalid QColor.
    if (!c.isValid())
        return QString();
    // Opaque colours use the short form, such as #ff0000; otherwise the alpha comes first, so red
    // with alpha 128 is #80ff0000.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Expects flags already masked to one axis, because the horizontal tests come first and would hide
// a vertical flag. Left and top give empty text, so they are not written, and TReader::align turns
// the missing attribute back into them.
QString alignText(Qt::Alignment h)
{
    if (h & Qt::AlignHCenter)
        return QStringLiteral("Center");
    if (h & Qt::AlignRight)
        return QStringLiteral("Right");
    if (h & Qt::AlignVCenter)
        return QStringLiteral("Center");
    if (h & Qt::AlignBottom)
        return QStringLiteral("Bottom");
    return QString();
}

QString frameText(const TReportFrame& f)
{
    QStringList sides;
    if (f.Left)
        sides << QStringLiteral("Left");
    if (f.Top)
        sides << QStringLiteral("Top");
    if (f.Right)
        sides << QStringLiteral("Right");
    if (f.Bottom)
        sides << QStringLiteral("Bottom");
    return sides.join(QLatin1Char(','));
}

QString fontStyleText(const TReportFont& f)
{
    QStringList s;
    if (f.Bold)
        s << QStringLiteral("Bold");
    if (f.Italic)
        s << QStringLiteral("Italic");
    if (f.Underline)
        s << QStringLiteral("Underline");
    return s.join(QLatin1Char(','));
}

// Picks the Type text that FromXml uses to choose its conversion. The integer kinds share one
// name, so an int comes back as a qlonglong, and a float likewise comes back as a double.
QString variableTypeName(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("Integer");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("Float");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::QDate:
        return QStringLiteral("Date");
    case QMetaType::QDateTime:
        return QStringLiteral("DateTime");
    default:
        return QStringLiteral("String");
    }
}

QString variableText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough to get the identical double back, unlike num(),
        // which rounds to ten for layout values.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // FromXml parses with this same pattern, so the two must change together. The pattern
        // keeps milliseconds but carries no time zone or offset.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default:
        return v.toString();
    }
}

// Writes an attribute only when it differs from the default, so templates stay short.
void attr(QXmlStreamWriter& w, const char* name, const QString& value, const QString& def = QString())
{
    // Qt treats a null and an empty QString as equal, so with the default argument neither of them
    // is written.
    if (value != def)
        w.writeAttribute(QString::fromLatin1(name), value);
}
void attr(QXmlStreamWriter& w, const char* name, double value, double def)
{
    // The comparison is exact, before rounding: a value that is off the default by a tiny amount
    // is still written, though num() may then print it just like the default.
    if (value != def)
        w.writeAttribute(QString::fromLatin1(name), num(value));
}
void attr(QXmlStreamWriter& w, const char* name, bool value, bool def)
{
    if (value != def)
        w.writeAttribute(QString::fromLatin1(name), value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Writes the common settings for any type, then only those that belong to the object's own type.
// Values held in fields of another type, such as Checked on a memo, are therefore not stored. A
// setting added here needs its counterpart in readObject.
void writeObject(QXmlStreamWriter& w, const TReportObject& o)
{
    // Supplies the defaults to compare with. Changing a default in the struct also changes what an
    // existing template means where it leaves that setting out.
    const TReportObject d;
    w.writeStartElement(ReportObjectTypeName(o.Type));
    w.writeAttribute(QStringLiteral("Name"), o.Name);
    attr(w, "Left", o.Left, 0);
    attr(w, "Top", o.Top, 0);
    attr(w, "Width", o.Width, 0);
    attr(w, "Height", o.Height, 0);
    attr(w, "Visible", o.Visible, true);
    attr(w, "DataSet", o.DataSet);
    attr(w, "DataField", o.DataField);
    attr(w, "Expression", o.Expression);
    attr(w, "PrintCondition", o.PrintCondition);
    switch (o.Type) {
    case TReportObjectType::Memo:
        attr(w, "FontName", o.Font.Name, d.Font.Name);
        attr(w, "FontSize", o.Font.Size, d.Font.Size);
        attr(w, "FontStyle", fontStyleText(o.Font));
        attr(w, "FontColor", colorText(o.Font.Color), colorText(d.Font.Color));
        // The mask keeps only the horizontal bits, as alignText needs; the next line does the same
        // for the vertical ones.
        attr(w, "HAlign", alignText(o.HAlign & Qt::AlignHorizontal_Mask));
        attr(w, "VAlign", alignText(o.VAlign & Qt::AlignVertical_Mask));
        attr(w, "WordWrap", o.WordWrap, d.WordWrap);
        attr(w, "Stretch", o.Stretch, d.Stretch);
        attr(w, "Frame", frameText(o.Frame));
        attr(w, "FrameWidth", o.Frame.Width, d.Frame.Width);
        attr(w, "FrameColor", colorText(o.Frame.Color), colorText(d.Frame.Color));
        attr(w, "Fill", colorText(o.Fill));
        if (o.DisplayFormat.Kind != TDisplayFormat::fkText)
            w.writeAttribute(QStringLiteral("FormatKind"), o.DisplayFormat.Kind == TDisplayFormat::fkNumeric
                                                               ? QStringLiteral("Numeric")
                                                               : QStringLiteral("DateTime"));
        attr(w, "Format", o.DisplayFormat.Format);
        // The text has to come last: QXmlStreamWriter accepts attributes only until the element
        // gets its first content.
        WriteReportText(w, o.Text);
        break;
    case TReportObjectType::Line:
    case TReportObjectType::Rectangle:
        attr(w, "LineWidth", o.LineWidth, d.LineWidth);
        attr(w, "Color", colorText(o.Color), colorText(d.Color));
        attr(w, "Fill", colorText(o.Fill));
        break;
    case TReportObjectType::Picture:
        attr(w, "KeepAspect", o.KeepAspect, d.KeepAspect);
        attr(w, "Center", o.Center, d.Center);
        // A null image leaves the element without text, which readObject takes as no picture.
        // Otherwise the image is stored inside the template as Base64 of a PNG, so the pixels are
        // kept without loss and no outside file is needed.
        if (!o.Picture.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            o.Picture.save(&buffer, "PNG");
            w.writeCharacters(QString::fromLatin1(png.toBase64()));
        }
        break;
    case TReportObjectType::CheckBox:
        attr(w, "Checked", o.Checked, d.Checked);
        break;
    // Its content comes from DataSet, DataField and Expression, which are already written above.
    case TReportObjectType::QRCode:
        break;
    }
    w.writeEndElement();
}

// Being noreturn lets functions such as TReader::flag end in an error call without a return value
// after it.
[[noreturn]] void templateError(const QString& what)
{
    throw EReportError(QStringLiteral("Die Reportvorlage ist fehlerhaft: %1").arg(what));
}

// Reads typed attributes of one element: a missing attribute gives the caller's default, while a
// value that cannot be understood throws with the object's name and line. The name passed in
// serves only these messages.
class TReader
{
public:
    explicit TReader(const QDomElement& e, const QString& objectName) : m_e(e), m_object(objectName) {}

    // An attribute that is present but empty yields empty text and not the default: FontName=""
    // gives an empty name. The flag, colour and alignment readers treat that empty text as
    // missing, whereas number() rejects it.
    QString text(const char* name, const QString& def = QString()) const
    {
        const QString n = QString::fromLatin1(name);
        return m_e.hasAttribute(n) ? m_e.attribute(n) : def;
    }
    double number(const char* name, double def) const
    {
        const QString n = QString::fromLatin1(name);
        if (!m_e.hasAttribute(n))
            return def;
        bool ok = false;
        // The range test below is written as a negated "<=" so that NaN, which fails any such
        // comparison, is refused along with infinity. -100000 passes, 100000.5 does not.
        const double v = m_e.attribute(n).toDouble(&ok);
        // Sizes beyond any paper would only overflow the preview and the printer.
        if (!ok || !(std::abs(v) <= kMaxNumber))
            bad(name);
        return v;
    }
    bool flag(const char* name, bool def) const
    {
        const QString v = text(name);
        if (v.isEmpty())
            return def;
        // The writer produces only 1 and 0; true and false are accepted in any case as well. Other
        // texts, such as yes, are errors.
        if (v == QStringLiteral("1") || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (v == QStringLiteral("0") || v.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
        bad(name);
    }
    QColor color(const char* name, const QColor& def) const
    {
        const QString v = text(name);
        if (v.isEmpty())
            return def;
        // QColor also understands colour names here, so red and #ff0000 load as the same colour
        // and are written back in the hex form.
        QColor c = QColor::fromString(v);
        if (!c.isValid())
            bad(name);
        return c;
    }
    // The axis decides which words are valid: Right for a vertical alignment is an error, and
    // Center maps to a different flag on either axis. Left and Top are accepted although the
    // writer leaves them out.
    Qt::Alignment align(const char* name, bool horizontal) const
    {
        const QString v = text(name);
        if (v.isEmpty())
            return horizontal ? Qt::AlignLeft : Qt::AlignTop;
        if (v == QStringLiteral("Center"))
            return horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
        if (horizontal && v == QStringLiteral("Right"))
            return Qt::AlignRight;
        if (horizontal && v == QStringLiteral("Left"))
            return Qt::AlignLeft;
        if (!horizontal && v == QStringLiteral("Bottom"))
            return Qt::AlignBottom;
        if (!horizontal && v == QStringLiteral("Top"))
            return Qt::AlignTop;
        bad(name);
    }
    [[noreturn]] void bad(const char* name) const
    {
        templateError(QStringLiteral("Objekt \"%1\": ungültiger Wert \"%2\" für %3 (Zeile %4)")
                          .arg(m_object, m_e.attribute(QString::fromLatin1(name)), QString::fromLatin1(name))
                          .arg(m_e.lineNumber()));
    }

private:
    QDomElement m_e;
    QString m_object;
};

// Checks the tag and the name before adding anything to the band. Later errors do leave a partly
// filled object in it, but the exception then discards the whole template that FromXml is
// building.
void readObject(const QDomElement& e, TReportBand& band)
{
    bool known = false;
    // Memo is only a starting value; without a match in the table the function throws before the
    // type is used.
    TReportObjectType type = TReportObjectType::Memo;
    for (const auto& t : kObjectTypes)
        if (e.tagName() == QString::fromLatin1(t.name)) {
            type = t.type;
            known = true;
        }
    const QString name = e.attribute(QStringLiteral("Name"));
    if (!known)
        templateError(QStringLiteral("unbekannter Objekttyp \"%1\" (Objekt \"%2\", Zeile %3)")
                          .arg(e.tagName(), name)
                          .arg(e.lineNumber()));
    if (name.isEmpty())
        templateError(
            QStringLiteral("Objekt ohne Namen in Band \"%1\" (Zeile %2)").arg(band.Name).arg(e.lineNumber()));
    TReader r(e, name);
    TReportObject& o = band.AddObject(type, name);
    // The same kind of default object that writeObject compares with, so a setting it left out
    // gets its value back here.
    const TReportObject d;
    o.Left = r.number("Left", 0);
    o.Top = r.number("Top", 0);
    o.Width = r.number("Width", 0);
    o.Height = r.number("Height", 0);
    o.Visible = r.flag("Visible", true);
    o.DataSet = r.text("DataSet");
    o.DataField = r.text("DataField");
    o.Expression = r.text("Expression");
    o.PrintCondition = r.text("PrintCondition");
    switch (type) {
    case TReportObjectType::Memo: {
        o.Font.Name = r.text("FontName", d.Font.Name);
        o.Font.Size = r.number("FontSize", d.Font.Size);
        // Skipping empty parts makes a missing attribute an empty list, so no style is set. Parts
        // are not trimmed: "Bold,Italic" sets both, while "Bold, Italic" fails at the part with
        // the leading space.
        const QStringList style = r.text("FontStyle").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& s : style) {
            if (s == QStringLiteral("Bold"))
                o.Font.Bold = true;
            else if (s == QStringLiteral("Italic"))
                o.Font.Italic = true;
            else if (s == QStringLiteral("Underline"))
                o.Font.Underline = true;
            else
                r.bad("FontStyle");
        }
        o.Font.Color = r.color("FontColor", d.Font.Color);
        o.HAlign = r.align("HAlign", true);
        o.VAlign = r.align("VAlign", false);
        o.WordWrap = r.flag("WordWrap", d.WordWrap);
        o.Stretch = r.flag("Stretch", d.Stretch);
        for (const QString& s : r.text("Frame").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (s == QStringLiteral("Left"))
                o.Frame.Left = true;
            else if (s == QStringLiteral("Top"))
                o.Frame.Top = true;
            else if (s == QStringLiteral("Right"))
                o.Frame.Right = true;
            else if (s == QStringLiteral("Bottom"))
                o.Frame.Bottom = true;
            else
                r.bad("Frame");
        }
        o.Frame.Width = r.number("FrameWidth", d.Frame.Width);
        o.Frame.Color = r.color("FrameColor", d.Frame.Color);
        o.Fill = r.color("Fill", QColor());
        // A missing kind leaves the format's initial kind in place, matching the writer, which
        // writes no FormatKind for fkText.
        const QString kind = r.text("FormatKind");
        if (kind == QStringLiteral("Numeric"))
            o.DisplayFormat.Kind = TDisplayFormat::fkNumeric;
        else if (kind == QStringLiteral("DateTime"))
            o.DisplayFormat.Kind = TDisplayFormat::fkDateTime;
        else if (!kind.isEmpty())
            r.bad("FormatKind");
        o.DisplayFormat.Format = r.text("Format");
        o.Text = e.text();
        break;
    }
    case TReportObjectType::Line:
    case TReportObjectType::Rectangle:
        o.LineWidth = r.number("LineWidth", d.LineWidth);
        o.Color = r.color("Color", d.Color);
        o.Fill = r.color("Fill", QColor());
        break;
    case TReportObjectType::Picture: {
        o.KeepAspect = r.flag("KeepAspect", d.KeepAspect);
        o.Center = r.flag("Center", d.Center);
        // By default fromBase64 skips characters outside its alphabet, so damaged data shows up
        // only when the image fails to load. Empty data is no error and leaves the picture null.
        const QByteArray data = QByteArray::fromBase64(e.text().trimmed().toLatin1());
        if (!data.isEmpty() && !o.Picture.loadFromData(data))
            templateError(QStringLiteral("Objekt \"%1\": das Bild ist nicht lesbar (Zeile %2)")
                              .arg(name)
                              .arg(e.lineNumber()));
        break;
    }
    case TReportObjectType::CheckBox:
        o.Checked = r.flag("Checked", d.Checked);
        break;
    case TReportObjectType::QRCode:
        break;
    }
}

} // namespace

void WriteReportText(QXmlStreamWriter& writer, const QString& text)
{
    // A parser reads a bare carriage return as a line feed; as a character reference it stays.
    const QStringList parts = text.split(QLatin1Char('\r'));
    // Each part after the first was preceded by a carriage return in the text, so the reference
    // goes in front of it. The text a, CR, LF, b splits into "a" and LF with "b", and is written
    // as a, the reference, LF, b. Text without a carriage return is a single part.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(parts[i]);
    }
}

// A value without a row in the table gives empty text, which FromXml would refuse as an unknown
// band type.
QString ReportBandTypeName(TReportBandType type)
{
    for (const auto& t : kBandTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QString();
}

QString ReportObjectTypeName(TReportObjectType type)
{
    for (const auto& t : kObjectTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QString();
}

// Maps common Windows font names, compared without case, to the Liberation family of the same
// style; TAHOMA gives Liberation Sans. A name not listed comes back unchanged, so a font that is
// already mapped can be passed again.
QString ReportFontFamily(const QString& name)
{
    static const QStringList sans = {QStringLiteral("Arial"),         QStringLiteral("Tahoma"),
                                     QStringLiteral("MS Sans Serif"), QStringLiteral("Verdana"),
                                     QStringLiteral("Segoe UI"),      QStringLiteral("Helvetica")};
    for (const QString& s : sans)
        if (name.compare(s, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Liberation Sans");
    if (name.compare(QStringLiteral("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (name.compare(QStringLiteral("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return name;
}

// The band owns the new object. The list holds pointers, so the returned reference stays valid
// while more objects are added, until this one is removed or the band is destroyed. Names are not
// checked for duplicates.
TReportObject& TReportBand::AddObject(TReportObjectType type, const QString& name)
{
    auto o = std::make_unique<TReportObject>();
    o->Type = type;
    o->Name = name;
    Objects.push_back(std::move(o));
    return *Objects.back();
}

TReportBand& TReportPage::AddBand(TReportBandType type, const QString& name)
{
    auto b = std::make_unique<TReportBand>();
    b->Type = type;
    b->Name = name;
    Bands.push_back(std::move(b));
    return *Bands.back();
}

double TReportPage::WidthUnits() const
{
    return (Landscape ? PaperHeight : PaperWidth) * ReportUnitsPerMm;
}

double TReportPage::HeightUnits() const
{
    return (Landscape ? PaperWidth : PaperHeight) * ReportUnitsPerMm;
}

// The tolerance of 0.05 mm absorbs small rounding differences: 215.92 by 279.4 still counts as
// Letter. Only the upright order matches, so 297 by 210 is Custom; a turned A4 keeps 210 by 297
// and sets Landscape.
TReportPaper TReportPage::Paper() const
{
    for (const auto& p : kPapers)
        if (qAbs(PaperWidth - p.width) < 0.05 && qAbs(PaperHeight - p.height) < 0.05)
            return p.paper;
    return TReportPaper::Custom;
}

// Changes only the stored upright size; Landscape and the margins stay as they were.
void TReportPage::SetPaper(TReportPaper paper)
{
    for (const auto& p : kPapers)
        if (p.paper == paper) {
            PaperWidth = p.width;
            PaperHeight = p.height;
        }
}

TReportPage& TReportTemplate::AddPage(const QString& name)
{
    auto p = std::make_unique<TReportPage>();
    p->Name = name;
    Pages.push_back(std::move(p));
    return *Pages.back();
}

// Destroys the pages with their bands and objects, so pointers and references obtained earlier
// from the Add and Find methods must not be used afterwards.
void TReportTemplate::Clear()
{
    Pages.clear();
    Variables.clear();
}

// Returns the first match in list order. The page still belongs to the template, and the pointer
// may be used to change it even though the method is const.
TReportPage* TReportTemplate::FindPage(const QString& name) const
{
    for (const auto& p : Pages)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// Searches across the pages in order, so with equal band names on two pages the one on the earlier
// page is found.
TReportBand* TReportTemplate::FindBand(const QString& name) const
{
    for (const auto& p : Pages)
        for (const auto& b : p->Bands)
            if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
                return b.get();
    return nullptr;
}

TReportObject* TReportTemplate::FindObject(const QString& name) const
{
    for (const auto& p : Pages)
        for (const auto& b : p->Bands)
            for (const auto& o : b->Objects)
                if (o->Name.compare(name, Qt::CaseInsensitive) == 0)
                    return o.get();
    return nullptr;
}

// Compares addresses and does not look into the object passed in. An object from a copy of the
// template is not found, because copying creates new objects.
TReportBand* TReportTemplate::BandOf(const TReportObject* object) const
{
    for (const auto& p : Pages)
        for (const auto& b : p->Bands)
            for (const auto& o : b->Objects)
                if (o.get() == object)
                    return b.get();
    return nullptr;
}

TReportPage* TReportTemplate::PageOf(const TReportBand* band) const
{
    for (const auto& p : Pages)
        for (const auto& b : p->Bands)
            if (b.get() == band)
                return p.get();
    return nullptr;
}

TReportBand* TReportTemplate::ParentOf(const TReportBand* child) const
{
    const TReportPage* page = PageOf(child);
    // The page test must come first: a null or foreign band has no page, and its name is then not
    // read. Without the test for an empty name, an unnamed band would match any band whose Child
    // is empty.
    if (!page || child->Name.isEmpty())
        return nullptr;
    // A band that names itself is not its own parent. If several bands name the same child, the
    // first in the page's list is returned.
    for (const auto& b : page->Bands)
        if (b.get() != child && b->Child.compare(child->Name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

// Variables come first, then the pages, with list order kept throughout. Since the output depends
// only on the template's content and not on the text it was read from, it can serve for
// comparison.
QString TReportTemplate::ToXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("Version"), QString::number(kVersion));
    if (!Variables.empty()) {
        w.writeStartElement(QStringLiteral("Variables"));
        for (const auto& v : Variables) {
            w.writeStartElement(QStringLiteral("Variable"));
            w.writeAttribute(QStringLiteral("Name"), v.Name);
            w.writeAttribute(QStringLiteral("Type"), variableTypeName(v.Value));
            // A variable without a value is marked as such instead of getting an empty Value,
            // which would be unreadable as a number or date and would look like an empty text for
            // a string.
            if (v.Value.isNull() || !v.Value.isValid())
                w.writeAttribute(QStringLiteral("Null"), QStringLiteral("1"));
            else
                w.writeAttribute(QStringLiteral("Value"), variableText(v.Value));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    const TReportPage dp;
    for (const auto& p : Pages) {
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("Name"), p->Name);
        attr(w, "PaperWidth", p->PaperWidth, dp.PaperWidth);
        attr(w, "PaperHeight", p->PaperHeight, dp.PaperHeight);
        attr(w, "Landscape", p->Landscape, dp.Landscape);
        attr(w, "LeftMargin", p->LeftMargin, dp.LeftMargin);
        attr(w, "TopMargin", p->TopMargin, dp.TopMargin);
        attr(w, "RightMargin", p->RightMargin, dp.RightMargin);
        attr(w, "BottomMargin", p->BottomMargin, dp.BottomMargin);
        for (const auto& b : p->Bands) {
            w.writeStartElement(QStringLiteral("Band"));
            w.writeAttribute(QStringLiteral("Type"), ReportBandTypeName(b->Type));
            w.writeAttribute(QStringLiteral("Name"), b->Name);
            attr(w, "Height", b->Height, 0);
            attr(w, "Visible", b->Visible, true);
            attr(w, "DataSet", b->DataSet);
            attr(w, "StartNewPage", b->StartNewPage, false);
            attr(w, "Condition", b->Condition);
            attr(w, "PrintCondition", b->PrintCondition);
            attr(w, "KeepTogether", b->KeepTogether, false);
            attr(w, "Child", b->Child);
            for (const auto& o : b->Objects)
                writeObject(w, *o);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Works in stages: parse the text, check root and version, then build pages and variables from the
// tree. The caller gets either a complete template or an exception, never a partial result.
TReportTemplate TReportTemplate::FromXml(const QString& xml)
{
    // The document tree is built only for what a template can hold.
    QDomDocument doc;
    const TXmlReadResult read = ReadXmlDocument(doc, xml, 8);
    // Tested ahead of the general failure so that excessive nesting gets a message of its own.
    if (read.Result == TXmlReadResult::TooDeep)
        templateError(QStringLiteral("zu tief geschachtelt (Zeile %1)").arg(read.Line));
    if (!read)
        templateError(
            QStringLiteral("Zeile %1, Spalte %2: %3").arg(read.Line).arg(read.Column).arg(read.Message));
    const QDomElement root = doc.documentElement();
    if (root.tagName() != kRoot)
        templateError(QStringLiteral("unbekanntes Format \"%1\"").arg(root.tagName()));
    bool ok = false;
    // A missing Version is empty text, which fails the conversion and is refused like an
    // unsupported number. With kVersion at 1, both 0 and 2 are rejected.
    const int version = root.attribute(QStringLiteral("Version")).toInt(&ok);
    if (!ok || version < 1 || version > kVersion)
        templateError(QStringLiteral("nicht unterstützte Version \"%1\"")
                          .arg(root.attribute(QStringLiteral("Version"))));

    TReportTemplate t;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QStringLiteral("Variables")) {
            for (QDomElement v = e.firstChildElement(QStringLiteral("Variable")); !v.isNull();
                 v = v.nextSiblingElement(QStringLiteral("Variable"))) {
                TReportVariable var;
                var.Name = v.attribute(QStringLiteral("Name"));
                const QString type = v.attribute(QStringLiteral("Type"));
                const QString value = v.attribute(QStringLiteral("Value"));
                const bool isNull = v.attribute(QStringLiteral("Null")) == QStringLiteral("1");
                // Starts as true because a null value and a string cannot fail; the conversions
                // that can fail, and an unknown type, clear it.
                bool good = true;
                if (isNull)
                    var.Value = QVariant();
                else if (type == QStringLiteral("Integer"))
                    var.Value = value.toLongLong(&good);
                else if (type == QStringLiteral("Float"))
                    var.Value = value.toDouble(&good);
                else if (type == QStringLiteral("Boolean"))
                    var.Value = value == QStringLiteral("1");
                else if (type == QStringLiteral("Date")) {
                    var.Value = QDate::fromString(value, Qt::ISODate);
                    // A date that does not exist, such as 2023-02-30, parses to an invalid QDate
                    // and is caught here.
                    good = var.Value.toDate().isValid();
                } else if (type == QStringLiteral("DateTime")) {
                    var.Value = QDateTime::fromString(value, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
                    good = var.Value.toDateTime().isValid();
                } else if (type == QStringLiteral("String"))
                    var.Value = value;
                else
                    good = false;
                if (!good || var.Name.isEmpty())
                    templateError(QStringLiteral("Variable \"%1\": ungültiger Wert \"%2\" (Zeile %3)")
                                      .arg(var.Name, value)
                                      .arg(v.lineNumber()));
                t.Variables.push_back(var);
            }
            continue;
        }
        if (e.tagName() != QStringLiteral("Page"))
            templateError(
                QStringLiteral("unbekanntes Element \"%1\" (Zeile %2)").arg(e.tagName()).arg(e.lineNumber()));
        TReader r(e, e.attribute(QStringLiteral("Name")));
        TReportPage& page = t.AddPage(e.attribute(QStringLiteral("Name")));
        const TReportPage dp;
        page.PaperWidth = r.number("PaperWidth", dp.PaperWidth);
        page.PaperHeight = r.number("PaperHeight", dp.PaperHeight);
        page.Landscape = r.flag("Landscape", dp.Landscape);
        page.LeftMargin = r.number("LeftMargin", dp.LeftMargin);
        page.TopMargin = r.number("TopMargin", dp.TopMargin);
        page.RightMargin = r.number("RightMargin", dp.RightMargin);
        page.BottomMargin = r.number("BottomMargin", dp.BottomMargin);
        // TReader::number limits only the magnitude, so 0 and -210 get this far. Paper needs a
        // positive width and height.
        if (page.PaperWidth <= 0 || page.PaperHeight <= 0)
            r.bad("PaperWidth");
        for (QDomElement be = e.firstChildElement(); !be.isNull(); be = be.nextSiblingElement()) {
            const QString bandName = be.attribute(QStringLiteral("Name"));
            if (be.tagName() != QStringLiteral("Band"))
                templateError(QStringLiteral("unbekanntes Element \"%1\" (Zeile %2)")
                                  .arg(be.tagName())
                                  .arg(be.lineNumber()));
            bool known = false;
            TReportBandType type = TReportBandType::MasterData;
            for (const auto& bt : kBandTypes)
                if (be.attribute(QStringLiteral("Type")) == QString::fromLatin1(bt.name)) {
                    type = bt.type;
                    known = true;
                }
            if (!known)
                templateError(QStringLiteral("Band \"%1\": unbekannter Bandtyp \"%2\" (Zeile %3)")
                                  .arg(bandName, be.attribute(QStringLiteral("Type")))
                                  .arg(be.lineNumber()));
            TReader br(be, bandName);
            // The band is added before its settings are read, so that readObject can place the
            // objects directly into it. The order of the elements becomes the order of the list,
            // which decides how bands print.
            TReportBand& band = page.AddBand(type, bandName);
            band.Height = br.number("Height", 0);
            band.Visible = br.flag("Visible", true);
            band.DataSet = br.text("DataSet");
            band.StartNewPage = br.flag("StartNewPage", false);
            band.Condition = br.text("Condition");
            band.PrintCondition = br.text("PrintCondition");
            band.KeepTogether = br.flag("KeepTogether", false);
            band.Child = br.text("Child");
            for (QDomElement oe = be.firstChildElement(); !oe.isNull(); oe = oe.nextSiblingElement())
                readObject(oe, band);
        }
    }
    return t;
}

bool SameReportTemplate(const QString& a, const QString& b)
{
    try {
        // Parsing and writing again removes differences that carry no meaning: Left="0" equals a
        // missing Left, Visible="FALSE" equals Visible="0", and Width="100.0" equals Width="100".
        // Attributes the reader does not know have no effect on the result.
        return TReportTemplate::FromXml(a).ToXml() == TReportTemplate::FromXml(b).ToXml();
    } catch (const Exception&) {
        return false;
    }
}

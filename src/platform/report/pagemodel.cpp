/*
 * Saves prepared pages as XML, reads them back, measures their text and paints them on a printer
 * or into a PDF. ToXml and FromXml mirror each other: an attribute left out by one must get the
 * same default from the other. Measuring and painting build their fonts with ReportQFont, so a
 * height computed while preparing holds when the page is painted. A PDF export runs from
 * ExportPreparedReportToPdf through PreparedReportPdf and RenderPreparedReport to
 * RenderPreparedPage. Saved XML and exported PDF both reach the disk through writePrivate.
 */
#include "platform/report/pagemodel.h"
#include "platform/xmlguard.h"

#include "platform/privatefile.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamWriter>

namespace {

// Written by ToXml and demanded by FromXml; with another name here, reports saved before would be
// refused.
const QString kRoot = QStringLiteral("QvPreparedReport");
// Ten metres: far beyond any paper.
constexpr double kMaxPageUnits = 10000 * ReportUnitsPerMm;

QString num(double v)
{
    return QString::number(v, 'f', 2);
}

QString colorText(const QColor& c)
{
    // An invalid colour becomes empty text, which FromXml replaces by the default for that
    // attribute.
    if (!c.isValid())
        return QString();
    // Opaque red is written as "#ff0000"; with alpha 128 it is "#80ff0000", the alpha in front.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The XML tag of an item. FromXml compares tags with these same names, so a new item type needs a
// case here and a place in the list there.
const char* typeName(TPageItemType t)
{
    switch (t) {
    case TPageItemType::Text:
        return "Text";
    case TPageItemType::Line:
        return "Line";
    case TPageItemType::Rectangle:
        return "Rect";
    case TPageItemType::Image:
        return "Image";
    case TPageItemType::CheckBox:
        return "CheckBox";
    }
    return "";
}

// Two letters, horizontal first. C stands for the centre in both places, so the position decides:
// centred at the bottom gives "CB". Without a matching flag the result is left or top.
QString alignText(Qt::Alignment a)
{
    QString h = (a & Qt::AlignHCenter) ? QStringLiteral("C")
                : (a & Qt::AlignRight) ? QStringLiteral("R")
                                       : QStringLiteral("L");
    QString v = (a & Qt::AlignVCenter)  ? QStringLiteral("C")
                : (a & Qt::AlignBottom) ? QStringLiteral("B")
                                        : QStringLiteral("T");
    return h + v;
}

// Reverses alignText. Missing or unknown letters fall back to left and top, so an absent attribute
// gives the default alignment of an item.
Qt::Alignment alignFromText(const QString& s)
{
    Qt::Alignment a;
    // The size checks keep short text from being read past its end; a null character matches none
    // of the letters below.
    const QChar h = s.size() > 0 ? s[0] : QChar(), v = s.size() > 1 ? s[1] : QChar();
    a |= h == QLatin1Char('C') ? Qt::AlignHCenter : h == QLatin1Char('R') ? Qt::AlignRight : Qt::AlignLeft;
    a |= v == QLatin1Char('C') ? Qt::AlignVCenter : v == QLatin1Char('B') ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

// A 96 dpi device for measuring, so metrics do not depend on the screen.
const QImage& measureDevice()
{
    // Built on the first call and kept until the program ends.
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // 3780 dots per metre times 0.0254 is 96.01, which Qt rounds to 96 dpi.
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return image;
}

// Does not return, so callers need no branch of their own after a failed check.
[[noreturn]] void fileError(const QString& what)
{
    throw EReportError(what);
}

// Prepared pages name the people they are about, so their files are the user's alone. The folder
// is the one the user chose: a missing one is an error, not made anew.
void writePrivate(const QString& fileName, const QByteArray& content)
{
    // The folder is tested first; when it is missing, SavePrivateFile is not called at all. A
    // relative name is resolved against the current directory.
    if (!QFileInfo(fileName).absoluteDir().exists() || !SavePrivateFile(fileName, content))
        fileError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(fileName));
}

} // namespace

// The font for both measuring and painting. Its colour is not part of the QFont;
// RenderPreparedPage sets it with the pen.
QFont ReportQFont(const TReportFont& font)
{
    QFont f(ReportFontFamily(font.Name));
    // A size of zero or less becomes 10 points, since Qt refuses such point sizes.
    f.setPointSizeF(font.Size > 0 ? font.Size : 10);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    // Hinting would fit glyphs to the pixels of one device, and text measured at 96 dpi would then
    // break differently on a printer.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    return f;
}

namespace {

// Keeps one metrics object for each combination of family, size and style. The returned reference
// stays valid while the hash grows, because the hash holds shared pointers and no entry is
// removed.
const QFontMetricsF& reportMetrics(const TReportFont& font)
{
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    // Arial in 10 points, bold, gives "Arial|10|100". Colour is left out because it does not
    // change the metrics; a new font property that does must join the key.
    const QString key = QStringLiteral("%1|%2|%3%4%5")
                            .arg(font.Name)
                            .arg(font.Size)
                            .arg(font.Bold)
                            .arg(font.Italic)
                            .arg(font.Underline);
    // The lookup inserts an empty pointer for a new key, which is filled right below through the
    // reference.
    auto& fm = cache[key];
    if (!fm)
        fm = std::make_shared<QFontMetricsF>(ReportQFont(font), &measureDevice());
    return *fm;
}

} // namespace

// Lays the text out in a box of the given width and practically unlimited height, then takes the
// height it used. At 96 dpi one pixel is one report unit, so the result needs no conversion.
double ReportTextHeight(const TReportFont& font, double width, const QString& text, bool wordWrap)
{
    const QFontMetricsF& fm = reportMetrics(font);
    // Empty text needs no room, so a stretching memo without text keeps its designed height.
    if (text.isEmpty())
        return 0;
    int flags = Qt::AlignLeft | Qt::AlignTop;
    // Without this flag only the line breaks in the text itself start new lines.
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    // The width is at least 1, so wrapping still has a box to work in when an object has no width.
    const QRectF r = fm.boundingRect(QRectF(0, 0, qMax(1.0, width), 1e6), flags, text);
    return r.height();
}

// No wrap flag is passed, so a text of two lines yields the width of the longer one.
double ReportTextWidth(const TReportFont& font, const QString& text)
{
    if (text.isEmpty())
        return 0;
    return reportMetrics(font)
        .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text)
        .width();
}

// Measures the same way as ReportTextHeight but compares both directions. A single word wider than
// its box cannot be wrapped and fails on the width.
bool ReportTextFits(const TPageItem& item)
{
    // Items that are not text, and empty texts, count as fitting.
    if (item.Type != TPageItemType::Text || item.Text.isEmpty())
        return true;
    const QFontMetricsF& fm = reportMetrics(item.Font);
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (item.WordWrap)
        flags |= Qt::TextWordWrap;
    const QRectF need = fm.boundingRect(QRectF(0, 0, qMax(1.0, item.Rect.width()), 1e6), flags, item.Text);
    // Metrics are fractional; a hundredth of a unit is far below a printer dot.
    constexpr double slack = 0.01;
    // In a box 100 units wide, text of 100.005 still fits, while 100.02 does not.
    return need.width() <= item.Rect.width() + slack && need.height() <= item.Rect.height() + slack;
}

// Writes one element for each page, with its outline entries and then its items inside. Values
// equal to the reader's defaults are mostly left out to keep the file small.
QString TPreparedReport::ToXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    for (const TPreparedPage& p : Pages) {
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("Width"), num(p.Width));
        w.writeAttribute(QStringLiteral("Height"), num(p.Height));
        for (const TPageOutline& o : p.Outline) {
            w.writeStartElement(QStringLiteral("Outline"));
            w.writeAttribute(QStringLiteral("Level"), QString::number(o.Level));
            w.writeAttribute(QStringLiteral("Y"), num(o.Top));
            w.writeAttribute(QStringLiteral("Text"), o.Text);
            w.writeEndElement();
        }
        // The order is kept because it is also the painting order: later items cover earlier ones.
        for (const TPageItem& it : p.Items) {
            w.writeStartElement(QString::fromLatin1(typeName(it.Type)));
            if (!it.Name.isEmpty())
                w.writeAttribute(QStringLiteral("Name"), it.Name);
            // The position is stored with two decimals, so a loaded item can differ from the
            // prepared one by up to half a hundredth of a unit.
            w.writeAttribute(QStringLiteral("X"), num(it.Rect.x()));
            w.writeAttribute(QStringLiteral("Y"), num(it.Rect.y()));
            w.writeAttribute(QStringLiteral("W"), num(it.Rect.width()));
            w.writeAttribute(QStringLiteral("H"), num(it.Rect.height()));
            switch (it.Type) {
            case TPageItemType::Text: {
                w.writeAttribute(QStringLiteral("Font"), it.Font.Name);
                w.writeAttribute(QStringLiteral("Size"), QString::number(it.Font.Size));
                QString style;
                if (it.Font.Bold)
                    style += QLatin1Char('B');
                if (it.Font.Italic)
                    style += QLatin1Char('I');
                if (it.Font.Underline)
                    style += QLatin1Char('U');
                if (!style.isEmpty())
                    w.writeAttribute(QStringLiteral("Style"), style);
                // Black is the default FromXml assumes, so it is not written.
                if (it.Font.Color != QColor(Qt::black))
                    w.writeAttribute(QStringLiteral("Color"), colorText(it.Font.Color));
                w.writeAttribute(QStringLiteral("Align"), alignText(it.Align));
                // A missing attribute reads as wrapping, so only the switched-off state has to be
                // stored.
                if (!it.WordWrap)
                    w.writeAttribute(QStringLiteral("Wrap"), QStringLiteral("0"));
                // A frame with left and bottom sides is written as "L--B". With no side set, its
                // width and colour are not saved and come back as defaults.
                if (it.Frame.Any()) {
                    QString sides;
                    sides += it.Frame.Left ? QLatin1Char('L') : QLatin1Char('-');
                    sides += it.Frame.Top ? QLatin1Char('T') : QLatin1Char('-');
                    sides += it.Frame.Right ? QLatin1Char('R') : QLatin1Char('-');
                    sides += it.Frame.Bottom ? QLatin1Char('B') : QLatin1Char('-');
                    w.writeAttribute(QStringLiteral("Frame"), sides);
                    w.writeAttribute(QStringLiteral("FrameWidth"), num(it.Frame.Width));
                    if (it.Frame.Color != QColor(Qt::black))
                        w.writeAttribute(QStringLiteral("FrameColor"), colorText(it.Frame.Color));
                }
                // An invalid fill means transparent. Leaving the attribute out brings the invalid
                // colour back on reading.
                if (it.Fill.isValid())
                    w.writeAttribute(QStringLiteral("Fill"), colorText(it.Fill));
                // The text must follow all attributes, because the stream writer accepts
                // attributes only directly after the start of an element.
                WriteReportText(w, it.Text);
                break;
            }
            case TPageItemType::Line:
            case TPageItemType::Rectangle:
                w.writeAttribute(QStringLiteral("LineWidth"), num(it.LineWidth));
                if (it.Color != QColor(Qt::black))
                    w.writeAttribute(QStringLiteral("Color"), colorText(it.Color));
                if (it.Fill.isValid())
                    w.writeAttribute(QStringLiteral("Fill"), colorText(it.Fill));
                break;
            case TPageItemType::Image: {
                if (!it.KeepAspect)
                    w.writeAttribute(QStringLiteral("KeepAspect"), QStringLiteral("0"));
                if (!it.Center)
                    w.writeAttribute(QStringLiteral("Center"), QStringLiteral("0"));
                // A null image leaves the element empty and is read back as a null image. PNG
                // keeps the pixels without loss, and Base64 turns the bytes into characters XML
                // can hold.
                if (!it.Image.isNull()) {
                    QByteArray png;
                    QBuffer buffer(&png);
                    // QImage can only save into a device that is open for writing.
                    buffer.open(QIODevice::WriteOnly);
                    it.Image.save(&buffer, "PNG");
                    w.writeCharacters(QString::fromLatin1(png.toBase64()));
                }
                break;
            }
            case TPageItemType::CheckBox:
                w.writeAttribute(QStringLiteral("Checked"),
                                 it.Checked ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Builds the whole report before returning it, so a caller gets either a complete report or an
// exception, never some of the pages.
TPreparedReport TPreparedReport::FromXml(const QString& xml)
{
    QDomDocument doc;
    if (!ReadXmlDocument(doc, xml, 8) || doc.documentElement().tagName() != kRoot)
        fileError(QStringLiteral("Die Datei enthält keinen vorbereiteten Report."));
    TPreparedReport report;
    const QDomElement root = doc.documentElement();
    // Other elements beside the pages are skipped here, while an unknown element inside a page is
    // an error.
    for (QDomElement pe = root.firstChildElement(QStringLiteral("Page")); !pe.isNull();
         pe = pe.nextSiblingElement(QStringLiteral("Page"))) {
        TPreparedPage page;
        // Missing or unreadable numbers become 0 and fail the range check below. That check is
        // written as "not inside the range" so that NaN, for which every comparison is false, is
        // refused too.
        page.Width = pe.attribute(QStringLiteral("Width")).toDouble();
        page.Height = pe.attribute(QStringLiteral("Height")).toDouble();
        // A page beyond any paper (or no number at all) would overflow the preview's sizes.
        if (!(page.Width > 0 && page.Width <= kMaxPageUnits && page.Height > 0 &&
              page.Height <= kMaxPageUnits))
            fileError(QStringLiteral("Die Datei enthält keinen vorbereiteten Report."));
        for (QDomElement e = pe.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QStringLiteral("Outline")) {
                // The values follow the field order of TPageOutline. The level is held between 0
                // and 100: -3 becomes 0 and 250 becomes 100.
                page.Outline.push_back({e.attribute(QStringLiteral("Text")),
                                        qBound(0, e.attribute(QStringLiteral("Level")).toInt(), 100),
                                        e.attribute(QStringLiteral("Y")).toDouble()});
                continue;
            }
            // A new item in every round, so attributes that do not belong to its type keep the
            // defaults of TPageItem.
            TPageItem it;
            bool known = false;
            for (auto t : {TPageItemType::Text, TPageItemType::Line, TPageItemType::Rectangle,
                           TPageItemType::Image, TPageItemType::CheckBox})
                if (tag == QString::fromLatin1(typeName(t))) {
                    it.Type = t;
                    known = true;
                }
            if (!known)
                fileError(QStringLiteral("Die Datei enthält keinen vorbereiteten Report."));
            it.Name = e.attribute(QStringLiteral("Name"));
            it.Rect = QRectF(
                e.attribute(QStringLiteral("X")).toDouble(), e.attribute(QStringLiteral("Y")).toDouble(),
                e.attribute(QStringLiteral("W")).toDouble(), e.attribute(QStringLiteral("H")).toDouble());
            // An absent attribute gives the default. Text that is no colour gives an invalid one,
            // which for a fill means none.
            auto color = [&](const char* name, const QColor& def) {
                const QString v = e.attribute(QString::fromLatin1(name));
                return v.isEmpty() ? def : QColor::fromString(v);
            };
            switch (it.Type) {
            case TPageItemType::Text: {
                it.Font.Name = e.attribute(QStringLiteral("Font"));
                it.Font.Size = e.attribute(QStringLiteral("Size")).toDouble();
                const QString style = e.attribute(QStringLiteral("Style"));
                it.Font.Bold = style.contains(QLatin1Char('B'));
                it.Font.Italic = style.contains(QLatin1Char('I'));
                it.Font.Underline = style.contains(QLatin1Char('U'));
                it.Font.Color = color("Color", Qt::black);
                it.Align = alignFromText(e.attribute(QStringLiteral("Align")));
                it.WordWrap = e.attribute(QStringLiteral("Wrap")) != QStringLiteral("0");
                // Only the letters count, not their places, so the dashes from ToXml are ignored
                // and absent text means no frame.
                const QString sides = e.attribute(QStringLiteral("Frame"));
                it.Frame.Left = sides.contains(QLatin1Char('L'));
                it.Frame.Top = sides.contains(QLatin1Char('T'));
                it.Frame.Right = sides.contains(QLatin1Char('R'));
                it.Frame.Bottom = sides.contains(QLatin1Char('B'));
                if (e.hasAttribute(QStringLiteral("FrameWidth")))
                    it.Frame.Width = e.attribute(QStringLiteral("FrameWidth")).toDouble();
                it.Frame.Color = color("FrameColor", Qt::black);
                it.Fill = color("Fill", QColor());
                it.Text = e.text();
                break;
            }
            case TPageItemType::Line:
            case TPageItemType::Rectangle:
                it.LineWidth = e.attribute(QStringLiteral("LineWidth")).toDouble();
                it.Color = color("Color", Qt::black);
                it.Fill = color("Fill", QColor());
                break;
            case TPageItemType::Image:
                it.KeepAspect = e.attribute(QStringLiteral("KeepAspect")) != QStringLiteral("0");
                it.Center = e.attribute(QStringLiteral("Center")) != QStringLiteral("0");
                // The indentation around the data is trimmed. Data that is no image leaves the
                // image null, and painting skips it.
                it.Image.loadFromData(QByteArray::fromBase64(e.text().trimmed().toLatin1()));
                break;
            case TPageItemType::CheckBox:
                it.Checked = e.attribute(QStringLiteral("Checked")) == QStringLiteral("1");
                break;
            }
            page.Items.push_back(std::move(it));
        }
        report.Pages.push_back(std::move(page));
    }
    return report;
}

// Encodes as UTF-8, as LoadFromFile expects.
void TPreparedReport::SaveToFile(const QString& fileName) const
{
    writePrivate(fileName, ToXml().toUtf8());
}

TPreparedReport TPreparedReport::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        fileError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(fileName));
    return FromXml(QString::fromUtf8(f.readAll()));
}

// Returns zero-based page indexes, so hits on the first and third page give 0 and 2. Each item is
// searched by itself; a phrase spread over two items is not found.
std::vector<int> TPreparedReport::FindText(const QString& text) const
{
    std::vector<int> pages;
    if (text.isEmpty())
        return pages;
    for (int i = 0; i < PageCount(); ++i)
        for (const TPageItem& it : Pages[size_t(i)].Items)
            if (it.Type == TPageItemType::Text && it.Text.contains(text, Qt::CaseInsensitive)) {
                pages.push_back(i);
                // One hit is enough, so a page is listed once.
                break;
            }
    return pages;
}

// Paints the items in their stored order. Saving and restoring the painter keeps pens, brushes and
// fonts from leaking into the caller's drawing.
void RenderPreparedPage(QPainter& painter, const TPreparedPage& page)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Fonts are sized for 96 dpi; the device resolves points with its own resolution.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // At 300 dpi the factor is 0.32, so a 10 point font is set to 3.2 points. That makes 13.33
    // units, as at 96 dpi, and the caller's scale of 3.125 brings it back to 10 points on paper.
    // Without the factor the resolution would count twice.
    const double fontScale = dpi > 0 ? 96.0 / dpi : 1.0;
    for (const TPageItem& it : page.Items) {
        switch (it.Type) {
        case TPageItemType::Text: {
            // The background goes first, since it would cover the text otherwise.
            if (it.Fill.isValid())
                painter.fillRect(it.Rect, it.Fill);
            QFont f = ReportQFont(it.Font);
            f.setPointSizeF(f.pointSizeF() * fontScale);
            painter.setFont(f);
            painter.setPen(it.Font.Color);
            int flags = int(it.Align);
            if (it.WordWrap)
                flags |= Qt::TextWordWrap;
            painter.drawText(it.Rect, flags, it.Text);
            if (it.Frame.Any()) {
                // The pen is centred on the edge, so half of a frame's width lies outside the
                // rectangle.
                painter.setPen(QPen(it.Frame.Color, it.Frame.Width));
                const QRectF r = it.Rect;
                if (it.Frame.Left)
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                if (it.Frame.Top)
                    painter.drawLine(r.topLeft(), r.topRight());
                if (it.Frame.Right)
                    painter.drawLine(r.topRight(), r.bottomRight());
                if (it.Frame.Bottom)
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case TPageItemType::Line:
            painter.setPen(QPen(it.Color, it.LineWidth));
            // A rectangle without height gives a horizontal line, one without width a vertical
            // line.
            painter.drawLine(it.Rect.topLeft(), it.Rect.bottomRight());
            break;
        case TPageItemType::Rectangle:
            // A pen of width 0 would still draw a one-pixel line in Qt, so no outline needs NoPen.
            painter.setPen(it.LineWidth > 0 ? QPen(it.Color, it.LineWidth) : QPen(Qt::NoPen));
            painter.setBrush(it.Fill.isValid() ? QBrush(it.Fill) : QBrush(Qt::NoBrush));
            painter.drawRect(it.Rect);
            // A check box sets no brush of its own; without this reset it would be filled with the
            // colour of a rectangle before it.
            painter.setBrush(Qt::NoBrush);
            break;
        case TPageItemType::Image: {
            if (it.Image.isNull())
                break;
            QRectF target = it.Rect;
            if (it.KeepAspect) {
                // An image of 200 by 100 in a box of 100 by 100 shrinks to 100 by 50. Centred, it
                // moves down by 25; otherwise it stays in the top left corner.
                QSizeF s = QSizeF(it.Image.size()).scaled(it.Rect.size(), Qt::KeepAspectRatio);
                target = QRectF(it.Rect.topLeft(), s);
                if (it.Center)
                    target.moveCenter(it.Rect.center());
            }
            painter.drawImage(target, it.Image);
            break;
        }
        case TPageItemType::CheckBox: {
            // The box is a square from the shorter side: an item of 30 by 10 gets a box of 10 in
            // its middle.
            const double side = qMin(it.Rect.width(), it.Rect.height());
            QRectF box(0, 0, side, side);
            box.moveCenter(it.Rect.center());
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(box);
            if (it.Checked) {
                painter.setPen(QPen(Qt::black, qMax(1.0, side / 8)));
                // The cross keeps a fifth of the side free all round, so a box of 10 holds a cross
                // of 6.
                const QRectF in = box.adjusted(side / 5, side / 5, -side / 5, -side / 5);
                painter.drawLine(in.topLeft(), in.bottomRight());
                painter.drawLine(in.bottomLeft(), in.topRight());
            }
            break;
        }
        }
    }
    painter.restore();
}

// QPageSize takes the upright size and the orientation turns it: 297 by 210 mm is passed as 210 by
// 297 with landscape. Passing the wide size with landscape would turn it back. A square page
// counts as portrait.
QPageLayout PreparedPageLayout(const TPreparedPage& page)
{
    const QSizeF mm(page.Width / ReportUnitsPerMm, page.Height / ReportUnitsPerMm);
    const bool landscape = mm.width() > mm.height();
    const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QRectF PreparedPageTarget(const TPreparedPage& page, const QPageLayout& layout)
{
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    const QSizeF size(page.Width / ReportUnitsPerMm, page.Height / ReportUnitsPerMm);
    double scale = 1;
    // A page of 210 by 297 mm between margins that leave 190 by 277 takes the smaller ratio, 190 /
    // 210 = 0.905, and becomes 190 by 268.7. A page without size keeps scale 1 and avoids a
    // division by zero.
    if (size.width() > 0 && size.height() > 0)
        scale = qMin(1.0, qMin(paint.width() / size.width(), paint.height() / size.height()));
    return QRectF(paint.topLeft(), size * scale);
}

void RenderPreparedReport(QPagedPaintDevice& device, const TPreparedReport& report, int fromPage, int toPage,
                          const QPageLayout* layout)
{
    // Turns 1-based numbers into indexes, where 0 means no limit. Of five pages, 2 to 3 gives
    // indexes 1 and 2, and 0 to 9 gives 0 to 4.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? qMin(toPage, report.PageCount()) - 1 : report.PageCount() - 1;
    // An empty report ends here too, as last is then -1; the device has not been touched.
    if (first > last)
        return;
    // The layout must be set before the painter begins, or the first page would not take it.
    device.setPageLayout(layout ? *layout : PreparedPageLayout(report.Pages[size_t(first)]));
    QPainter painter;
    if (!painter.begin(&device))
        throw EReportError(QStringLiteral("Der Druck konnte nicht gestartet werden."));
    for (int i = first; i <= last; ++i) {
        const TPreparedPage& page = report.Pages[size_t(i)];
        if (i > first) {
            // Set before newPage, because a layout takes effect with the page that starts after
            // it.
            if (!layout)
                device.setPageLayout(PreparedPageLayout(page));
            device.newPage();
        }
        painter.save();
        double scale = 1;
        if (layout) {
            // The painter's origin is the corner of the margins; the page keeps its place there.
            const QRectF target = PreparedPageTarget(page, *layout);
            // The width alone is enough, since PreparedPageTarget shrinks both directions by one
            // factor.
            if (page.Width > 0)
                scale = target.width() / (page.Width / ReportUnitsPerMm);
        }
        // Turns report units into device dots: at 300 dpi one unit is 3.125 dots, times the
        // fitting scale. It sits inside save and restore so that scales do not multiply from page
        // to page.
        painter.scale(scale * device.logicalDpiX() / 96.0, scale * device.logicalDpiY() / 96.0);
        RenderPreparedPage(painter, page);
        painter.restore();
    }
    painter.end();
}

// Renders into memory. The inner block destroys the writer before its buffer, and both before the
// bytes are returned.
QByteArray PreparedReportPdf(const TPreparedReport& report, const QPageLayout* layout, int fromPage,
                             int toPage)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Set before rendering, which reads the device's resolution for its scale and its fonts.
        writer.setResolution(300);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setCreator(QStringLiteral("Quorvel"));
        RenderPreparedReport(writer, report, fromPage, toPage, layout);
    }
    return bytes;
}

void ExportPreparedReportToPdf(const TPreparedReport& report, const QString& fileName,
                               const QPageLayout* layout, int fromPage, int toPage)
{
    // Checked before the file is touched, so an existing file stays as it was.
    if (report.PageCount() == 0)
        throw EReportError(QStringLiteral("Der Report enthält keine Seiten."));
    // The document is complete in memory before writing starts; an error while rendering leaves
    // the old file alone.
    writePrivate(fileName, PreparedReportPdf(report, layout, fromPage, toPage));
}

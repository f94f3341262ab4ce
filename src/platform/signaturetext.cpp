/*
 * Turns a captured signature into a line-based text, reads such a text back and paints its strokes
 * scaled into a rectangle. ToText and FromText are counterparts that share the header and the
 * escaping, so a change to one needs the matching change to the other. After the header FromText
 * is lenient: an unreadable line costs that line and not the signature. Strokes stay in pad pixels
 * until PaintSignature scales them by PadSize; RenderSignatureText joins reading and painting.
 */
#include "platform/signaturetext.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QVariant>

#include <cmath>

namespace {

const QString Header = QStringLiteral("QVSIG 1");
// Pads are far smaller; larger numbers in a stored text are cut to this.
constexpr int MaxCoordinate = 100000;

// Backslashes must be doubled first; otherwise the one written for a line break would be doubled
// too and read back as a backslash and an "n". CRs are dropped, so a CR LF comes back as LF.
QString escape(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.remove(QLatin1Char('\r'));
    return s;
}

// Reads from left to right in one pass, so an escaped backslash followed by "n" stays these two
// characters and is not taken for a line break. Any other escaped character stands for itself, and
// a single backslash at the end is kept.
QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            ++i;
            out.append(s[i] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : s[i]);
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

// 250000 is cut to 100000, but a number too large for an int, such as 3000000000, fails with ok
// false like any text that is no number.
int bounded(const QString& s, bool& ok)
{
    const int v = s.toInt(&ok);
    return qBound(-MaxCoordinate, v, MaxCoordinate);
}

} // namespace

// Strokes alone count: a signer or reason without a drawn point is still empty.
bool TSignatureData::IsEmpty() const
{
    for (const auto& stroke : Strokes)
        if (!stroke.isEmpty())
            return false;
    return true;
}

QString TSignatureData::ToText() const
{
    QString t = Header + QLatin1Char('\n');
    t += QStringLiteral("signer: ") + escape(Signer) + QLatin1Char('\n');
    t += QStringLiteral("reason: ") + escape(Reason) + QLatin1Char('\n');
    t += QStringLiteral("signed: ") +
         (std::isnan(Signed) ? QString() : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Signed)) +
         QLatin1Char('\n');
    // FromText splits a line at its first ": ", so colons are taken out of the name; the text
    // after it may contain them.
    for (auto it = Values.cbegin(); it != Values.cend(); ++it)
        t += QStringLiteral("value ") + escape(it.key()).remove(QLatin1Char(':')) + QStringLiteral(": ") +
             escape(it.value()) + QLatin1Char('\n');
    t += QStringLiteral("pad: %1 %2\n").arg(PadSize.width()).arg(PadSize.height());
    for (const auto& stroke : Strokes) {
        // A stroke without points leaves no line and so does not come back from FromText.
        if (stroke.isEmpty())
            continue;
        QStringList points;
        for (const QPoint& p : stroke)
            points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        t += QStringLiteral("stroke: ") + points.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return t;
}

bool TSignatureData::FromText(const QString& text, TSignatureData& data)
{
    data = TSignatureData();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The header must match whole, its version number included. Trimming lets a CR of Windows line
    // ends pass.
    if (lines.isEmpty() || lines.first().trimmed() != Header)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].endsWith(QLatin1Char('\r')) ? lines[i].chopped(1) : lines[i];
        // The first ": " ends the key, so "value Zeitpunkt: 12.12.2026 - 17:20" gives the key
        // "value Zeitpunkt". Lines without it, such as the empty one after the last line break,
        // are skipped.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == QLatin1String("signer")) {
            data.Signer = unescape(value);
        } else if (key == QLatin1String("reason")) {
            data.Reason = unescape(value);
        } else if (key == QLatin1String("signed")) {
            // An unreadable time leaves NullDate, and the remaining lines are still read.
            try {
                data.Signed = VariantToDateTime(QVariant(value));
            } catch (const std::exception&) {
                data.Signed = NullDate;
            }
        } else if (key.startsWith(QLatin1String("value "))) {
            // 6 is the length of "value ". Of several lines with the same name the last one wins.
            data.Values.insert(unescape(key.mid(6)), unescape(value));
        } else if (key == QLatin1String("pad")) {
            const QStringList wh = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okW = false, okH = false;
            const int w = wh.size() == 2 ? bounded(wh[0], okW) : 0;
            const int h = wh.size() == 2 ? bounded(wh[1], okH) : 0;
            // Both sides must be above 0, since PaintSignature divides by them; otherwise the
            // default pad size stays.
            if (okW && okH && w > 0 && h > 0)
                data.PadSize = QSize(w, h);
        } else if (key == QLatin1String("stroke")) {
            QList<QPoint> stroke;
            for (const QString& pair : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const qsizetype comma = pair.indexOf(QLatin1Char(','));
                bool okX = false, okY = false;
                const int x = comma > 0 ? bounded(pair.left(comma), okX) : 0;
                const int y = comma > 0 ? bounded(pair.mid(comma + 1), okY) : 0;
                // An unreadable point is left out and its neighbours are joined: "10,20 x,5 30,40"
                // gives a stroke of two points.
                if (okX && okY)
                    stroke.append(QPoint(x, y));
            }
            // PaintSignature takes the first point of each stroke, so one without points must not
            // get into the list.
            if (!stroke.isEmpty())
                data.Strokes.append(stroke);
        }
    }
    return true;
}

void PaintSignature(const TSignatureData& data, QPainter& painter, const QRect& target)
{
    // Filled before the checks, so that an empty signature still clears the target.
    painter.fillRect(target, Qt::white);
    if (data.IsEmpty() || target.isEmpty())
        return;
    // The smaller ratio keeps the whole pad inside the target. A pad of 800 x 480 in 400 x 100
    // gives min(0.5, 0.208) = 0.208, a picture about 167 x 100, which origin centres with some 117
    // pixels on its left.
    const double scale = std::min(double(target.width()) / data.PadSize.width(),
                                  double(target.height()) / data.PadSize.height());
    const QPointF origin(target.left() + (target.width() - data.PadSize.width() * scale) / 2,
                         target.top() + (target.height() - data.PadSize.height() * scale) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 5 pad pixels wide and shrinks with the picture, but not below 1 pixel, so that
    // small pictures keep visible lines.
    painter.setPen(QPen(Qt::black, std::max(1.0, 5.0 * scale), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& stroke : data.Strokes) {
        QPainterPath path(origin + QPointF(stroke.first()) * scale);
        // A path with nothing but a start point draws nothing; the tiny line with its round caps
        // shows a tap of the pen as a dot.
        if (stroke.size() == 1)
            path.lineTo(origin + QPointF(stroke.first()) * scale + QPointF(0.1, 0));
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(origin + QPointF(stroke[i]) * scale);
        painter.drawPath(path);
    }
    painter.restore();
}

QImage RenderSignatureText(const QString& text, const QSize& size)
{
    // A QImage without width or height is null and cannot be painted on, hence at least one pixel
    // each way.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    TSignatureData data;
    if (!TSignatureData::FromText(text, data))
        return image;
    QPainter painter(&image);
    PaintSignature(data, painter, image.rect());
    return image;
}

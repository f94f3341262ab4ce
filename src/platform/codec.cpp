/*
 * Converts between Qt strings and Windows-1252 through iconv, and blanks control characters. Both
 * directions share convert(), which puts a replacement in for what it cannot convert and goes on,
 * so bad input costs single characters and not the whole text.
 */
#include "platform/codec.h"

#include <iconv.h>

#include <cerrno>

namespace {

// The replacement must already be in the target encoding. If iconv does not know the pair of
// encodings, the result is empty.
QByteArray convert(const char* to, const char* from, const QByteArray& in, const QByteArray& replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, qsizetype(sizeof buffer - dstLeft));
        if (r == size_t(-1)) {
            // The buffer is full: its content is saved above, and iconv has moved src on, so the
            // next round continues there.
            if (errno == E2BIG)
                continue;
            // Unconvertible or broken input: replace one character and go on.
            out.append(replacement);
            if (errno == EILSEQ || errno == EINVAL) {
                // Skip one UTF-8 sequence (or one byte of the source code page).
                size_t skip = 1;
                if (qstrcmp(from, "UTF-8") == 0) {
                    const auto lead = static_cast<unsigned char>(*src);
                    // The lead byte gives the sequence length, so a four-byte character becomes
                    // one '?' and not four.
                    skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                }
                // A sequence cut off at the end must not carry src past the input.
                skip = qMin(skip, srcLeft);
                src += skip;
                srcLeft -= skip;
            }
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ToWin1252(const QString& text)
{
    return convert("WINDOWS-1252", "UTF-8", text.toUtf8(), QByteArrayLiteral("?"));
}

QString FromWin1252(const QByteArray& bytes)
{
    return QString::fromUtf8(convert("UTF-8", "WINDOWS-1252", bytes, QByteArray("\xEF\xBF\xBD")));
}

QString BlankControlChars(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return out;
}

#include "platform/xmlguard.h"

#include <QByteArrayView>
#include <QDomDocument>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringView>
#include <QXmlStreamReader>

#include <optional>

namespace {

bool is(QChar c, char ascii)
{
    return c == QLatin1Char(ascii);
}

bool is(char c, char ascii)
{
    return c == ascii;
}

qsizetype find(QStringView text, char c, qsizetype from)
{
    return text.indexOf(QLatin1Char(c), from);
}

qsizetype find(QByteArrayView text, char c, qsizetype from)
{
    return text.indexOf(c, from);
}

qsizetype find(QStringView text, const char* mark, qsizetype from)
{
    return text.indexOf(QLatin1StringView(mark), from);
}

qsizetype find(QByteArrayView text, const char* mark, qsizetype from)
{
    return text.indexOf(QByteArrayView(mark), from);
}

bool startsAt(QStringView text, qsizetype at, const char* mark)
{
    return text.sliced(at).startsWith(QLatin1StringView(mark));
}

bool startsAt(QByteArrayView text, qsizetype at, const char* mark)
{
    return text.sliced(at).startsWith(QByteArrayView(mark));
}

// Walks the markup of the raw text once, before any reader sees it: counts the attributes and
// namespace declarations of every start tag (an '=' outside quoted values, one per attribute in
// well-formed text) and refuses a document type with declarations of its own, whose entities
// would multiply the text and whose default attributes widen every element. Comments, CDATA
// sections and processing instructions are stepped over whole. The characters that matter are
// ASCII, so bytes of any encoding that keeps ASCII as it is are read as they are. What is not
// well-formed is left to the reader, which refuses it.
template <typename View> TXmlReadResult scanMarkup(View text)
{
    const qsizetype n = text.size();
    // The position after the quoted value that opens at `at`, or after the mark searched from
    // `from`; n when it never closes.
    const auto pastQuote = [&](qsizetype at) {
        const qsizetype end = text.indexOf(text[at], at + 1);
        return end < 0 ? n : end + 1;
    };
    const auto past = [&](const char* mark, qsizetype from) {
        const qsizetype end = find(text, mark, from);
        return end < 0 ? n : end + qsizetype(qstrlen(mark));
    };
    const auto quote = [&](qsizetype at) { return is(text[at], '"') || is(text[at], '\''); };
    const auto refused = [&](TXmlReadResult::TKind kind, qsizetype at, const QString& message) {
        TXmlReadResult result;
        result.Result = kind;
        qsizetype lineStart = 0;
        result.Line = 1;
        for (qsizetype p = 0; (p = find(text, '\n', p)) >= 0 && p < at; lineStart = ++p)
            ++result.Line;
        result.Column = int(at - lineStart) + 1;
        result.Message = message;
        return result;
    };
    for (qsizetype i = 0; i < n && (i = find(text, '<', i)) >= 0;) {
        const qsizetype tag = i;
        if (startsAt(text, i, "<!--")) {
            i = past("-->", i + 4);
        } else if (startsAt(text, i, "<![CDATA[")) {
            i = past("]]>", i + 9);
        } else if (startsAt(text, i, "<?")) {
            i = past("?>", i + 2);
        } else if (startsAt(text, i, "<!")) {
            // The document type: a '[' outside its quoted identifiers opens its own declarations.
            for (i += 2; i < n && !is(text[i], '>');) {
                if (is(text[i], '['))
                    return refused(TXmlReadResult::DocumentType, tag,
                                   QStringLiteral("Dokumenttyp mit eigenen Deklarationen"));
                i = quote(i) ? pastQuote(i) : i + 1;
            }
            ++i;
        } else if (startsAt(text, i, "</")) {
            i = past(">", i + 2);
        } else {
            int attributes = 0;
            for (++i; i < n && !is(text[i], '>') && !is(text[i], '<');) {
                if (quote(i)) {
                    i = pastQuote(i);
                    continue;
                }
                if (is(text[i], '=') && ++attributes > MaxXmlAttributes)
                    return refused(
                        TXmlReadResult::TooWide, tag,
                        QStringLiteral("Element mit mehr als %1 Attributen").arg(MaxXmlAttributes));
                ++i;
            }
            if (i < n && is(text[i], '>'))
                ++i;
        }
    }
    return {};
}

TXmlReadResult scanned(const QString& xml)
{
    return scanMarkup(QStringView(xml));
}

TXmlReadResult scanned(const QByteArray& xml)
{
    // UTF-16 and UTF-32 are recognised as the reader recognises them (by the byte order mark or
    // the zero bytes around the first '<') and scanned decoded; every other encoding as bytes.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(xml, u'<');
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decode(*encoding);
        const QString text = decode(xml);
        return scanMarkup(QStringView(text));
    }
    return scanMarkup(QByteArrayView(xml));
}

template <typename Text> TXmlReadResult readGuarded(QDomDocument& doc, const Text& xml, int maxDepth)
{
    doc.clear();
    TXmlReadResult result = scanned(xml);
    if (!result)
        return result;
    QXmlStreamReader reader(xml);
    // The same setting as the document parser below: an undeclared prefix must not end this
    // reading early while the parser goes on to build the rest.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth) {
            result.Result = TXmlReadResult::TooDeep;
            result.Line = int(reader.lineNumber());
            result.Column = int(reader.columnNumber());
            return result;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    if (reader.hasError()) {
        result.Result = TXmlReadResult::Malformed;
        result.Line = int(reader.lineNumber());
        result.Column = int(reader.columnNumber());
        result.Message = reader.errorString();
        return result;
    }
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(xml, false, &message, &line, &column)) {
        doc.clear();
        result.Result = TXmlReadResult::Malformed;
        result.Line = line;
        result.Column = column;
        result.Message = message;
    }
    return result;
}

} // namespace

TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QString& xml, int maxDepth)
{
    return readGuarded(doc, xml, maxDepth);
}

TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QByteArray& xml, int maxDepth)
{
    return readGuarded(doc, xml, maxDepth);
}

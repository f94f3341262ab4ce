#include "platform/xmlguard.h"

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

TXmlReadResult refusedAt(QStringView text, TXmlReadResult::TKind kind, qsizetype at, const QString& message)
{
    TXmlReadResult result;
    result.Result = kind;
    qsizetype lineStart = 0;
    result.Line = 1;
    for (qsizetype p = 0; (p = text.indexOf(QLatin1Char('\n'), p)) >= 0 && p < at; lineStart = ++p)
        ++result.Line;
    result.Column = int(at - lineStart) + 1;
    result.Message = message;
    return result;
}

// A text that cannot be read as characters at all: refused as a whole.
TXmlReadResult unreadable(const QString& message)
{
    return refusedAt(QStringView(), TXmlReadResult::Malformed, 0, message);
}

TXmlReadResult invalidCharacters()
{
    return unreadable(QStringLiteral("Der Text enthält ungültig kodierte Zeichen"));
}

// Walks the markup of the text once, before any reader sees it: counts the attributes and
// namespace declarations of every start tag (an '=' outside quoted values, one per attribute in
// well-formed text) and refuses a document type with declarations of its own, whose entities
// would multiply the text and whose default attributes widen every element. Comments, CDATA
// sections and processing instructions are stepped over whole. What is not well-formed is left to
// the reader, which refuses it.
TXmlReadResult scanMarkup(QStringView text)
{
    const qsizetype n = text.size();
    // The position after the quoted value that opens at `at`, or after the mark searched from
    // `from`; n when it never closes.
    const auto pastQuote = [&](qsizetype at) {
        const qsizetype end = text.indexOf(text[at], at + 1);
        return end < 0 ? n : end + 1;
    };
    const auto past = [&](const char* mark, qsizetype from) {
        const qsizetype end = text.indexOf(QLatin1StringView(mark), from);
        return end < 0 ? n : end + qsizetype(qstrlen(mark));
    };
    const auto startsAt = [&](qsizetype at, const char* mark) {
        return text.sliced(at).startsWith(QLatin1StringView(mark));
    };
    const auto quote = [&](qsizetype at) { return is(text[at], '"') || is(text[at], '\''); };
    for (qsizetype i = 0; i < n && (i = text.indexOf(QLatin1Char('<'), i)) >= 0;) {
        const qsizetype tag = i;
        if (startsAt(i, "<!--")) {
            i = past("-->", i + 4);
        } else if (startsAt(i, "<![CDATA[")) {
            i = past("]]>", i + 9);
        } else if (startsAt(i, "<?")) {
            i = past("?>", i + 2);
        } else if (startsAt(i, "<!")) {
            // The document type: a '[' outside its quoted identifiers opens its own declarations.
            for (i += 2; i < n && !is(text[i], '>');) {
                if (is(text[i], '['))
                    return refusedAt(text, TXmlReadResult::DocumentType, tag,
                                     QStringLiteral("Dokumenttyp mit eigenen Deklarationen"));
                i = quote(i) ? pastQuote(i) : i + 1;
            }
            ++i;
        } else if (startsAt(i, "</")) {
            i = past(">", i + 2);
        } else {
            int attributes = 0;
            for (++i; i < n && !is(text[i], '>') && !is(text[i], '<');) {
                if (quote(i)) {
                    i = pastQuote(i);
                    continue;
                }
                if (is(text[i], '=') && ++attributes > MaxXmlAttributes)
                    return refusedAt(
                        text, TXmlReadResult::TooWide, tag,
                        QStringLiteral("Element mit mehr als %1 Attributen").arg(MaxXmlAttributes));
                ++i;
            }
            if (i < n && is(text[i], '>'))
                ++i;
        }
    }
    return {};
}

// The encoding the XML declaration at the very start of the text names; empty without one. The
// declaration is read by the reader itself, which on a text reports the name and applies nothing.
QString declaredEncoding(const QString& text)
{
    QXmlStreamReader reader(text);
    if (reader.readNext() != QXmlStreamReader::StartDocument)
        return QString(); // a broken declaration is the readers' to refuse
    return reader.documentEncoding().toString();
}

// Whether an encoding name agrees with what a byte order mark (or the zero bytes of UTF-16 and
// UTF-32 around the first '<') has shown.
bool namesMarked(QStringConverter::Encoding marked, const QString& name)
{
    using E = QStringConverter;
    const std::optional<E::Encoding> named = QStringConverter::encodingForName(name.toUtf8().constData());
    if (!named)
        return false;
    switch (marked) {
    case E::Utf16LE:
    case E::Utf16BE:
        return *named == E::Utf16 || *named == marked;
    case E::Utf32LE:
    case E::Utf32BE:
        return *named == E::Utf32 || *named == marked;
    default:
        return *named == marked;
    }
}

// The characters of an XML text given as bytes, decoded here once: the scan and both readers then
// read the very same text, and no reader decodes the bytes again by rules of its own. The encoding
// is the one a byte order mark shows (UTF-8, UTF-16, UTF-32; for the last two also the zero bytes
// around a first '<'), else the one the XML declaration at the start names, else UTF-8; a
// declaration must name the marked encoding and must read the same in the encoding it names.
// Bytes that are no characters of that encoding are refused.
std::optional<QString> decodeXml(const QByteArray& xml, TXmlReadResult& refusal)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(xml, u'<');
    QStringDecoder first(marked.value_or(QStringConverter::Utf8));
    QString text = first(xml);
    const QString declared = declaredEncoding(text);
    const QString notThatEncoding =
        QStringLiteral("Der Text ist nicht in der deklarierten Kodierung \"%1\" geschrieben").arg(declared);
    // A declared UTF-8 is what the bytes were decoded by already.
    const bool declaredUtf8 =
        !declared.isEmpty() &&
        QStringConverter::encodingForName(declared.toUtf8().constData()) == QStringConverter::Utf8;
    if (declared.isEmpty() || marked || declaredUtf8) {
        if (marked && !declared.isEmpty() && !namesMarked(*marked, declared)) {
            refusal = unreadable(notThatEncoding);
            return std::nullopt;
        }
        if (first.hasError()) {
            refusal = invalidCharacters();
            return std::nullopt;
        }
        return text;
    }
    QStringDecoder named(declared.toUtf8().constData());
    if (!named.isValid()) {
        refusal = unreadable(QStringLiteral("Die Kodierung \"%1\" wird nicht unterstützt").arg(declared));
        return std::nullopt;
    }
    QString decoded = named(xml);
    if (named.hasError()) {
        refusal = invalidCharacters();
        return std::nullopt;
    }
    const qsizetype declarationEnd = text.indexOf(QLatin1StringView("?>")) + 2;
    if (!decoded.startsWith(QStringView(text).first(declarationEnd))) {
        refusal = unreadable(notThatEncoding);
        return std::nullopt;
    }
    return decoded;
}

TXmlReadResult readGuarded(QDomDocument& doc, const QString& xml, int maxDepth)
{
    doc.clear();
    TXmlReadResult result = ScanXmlText(xml);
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

TXmlReadResult ScanXmlText(const QString& xml)
{
    // The readers take a text as UTF-8 and write an unpaired surrogate there as '?': a
    // processing instruction or comment would end for them where the scan saw none.
    if (!xml.isValidUtf16())
        return invalidCharacters();
    return scanMarkup(xml);
}

TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QString& xml, int maxDepth)
{
    return readGuarded(doc, xml, maxDepth);
}

TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QByteArray& xml, int maxDepth)
{
    doc.clear();
    TXmlReadResult refusal;
    const std::optional<QString> text = decodeXml(xml, refusal);
    return text ? readGuarded(doc, *text, maxDepth) : refusal;
}

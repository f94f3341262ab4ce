#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// The most attributes and namespace declarations one element may carry. No file the program
// reads comes near it (a report object writes about thirty); the readers compare each new
// attribute with all before it, so an element with tens of thousands takes minutes.
constexpr int MaxXmlAttributes = 64;

// Why a text was not read into a document tree.
struct TXmlReadResult
{
    enum TKind
    {
        Ok,
        TooDeep,
        TooWide,      // an element with more than MaxXmlAttributes attributes and declarations
        DocumentType, // a document type with declarations of its own (entities, default attributes)
        Malformed
    };
    TKind Result = Ok;
    int Line = 0;
    int Column = 0;
    QString Message; // the reader's own message where the text is not well-formed; ours otherwise

    explicit operator bool() const { return Result == Ok; }
};

// Builds `doc` from `xml` unless its elements nest deeper than `maxDepth`, an element carries
// more than MaxXmlAttributes attributes, its document type declares anything, or the text is
// not well-formed. The attributes and the document type are found by a scan of the text that
// takes time in proportion to its length, before any reader sees it; the depth is counted by a
// reader set up as the document parser is (prefixes taken as part of the name, no namespace
// processing), and whatever that reader cannot read is refused before any tree is built: no text
// reaches the parser that the depth check did not read whole. The document is left empty on
// refusal. Bytes are decoded once, before the scan, and the scan and both readers read that one
// text: by the byte order mark (UTF-16 and UTF-32 also by the zero bytes around a first '<'), else
// by the encoding the XML declaration at the start names, else as UTF-8. A declaration that
// contradicts the mark, names an unknown encoding or does not read the same in the encoding it
// names is refused, and so are bytes that are no characters of the encoding.
TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QString& xml, int maxDepth);
TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QByteArray& xml, int maxDepth);

// The scan ReadXmlDocument runs before its readers, for a text that a streaming reader of the
// caller's own then reads as it is (a QXmlStreamReader given this very QString, which ignores the
// encoding a declaration names): refuses unpaired surrogates, an element with more than
// MaxXmlAttributes attributes and declarations, and a document type with declarations of its own,
// in time proportional to the length of the text. Whatever else is not well-formed is left to
// that reader; it keeps no tree, so the depth is its own to bound.
TXmlReadResult ScanXmlText(const QString& xml);

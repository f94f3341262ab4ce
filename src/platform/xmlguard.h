#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// Why a text was not read into a document tree.
struct TXmlReadResult
{
    enum TKind
    {
        Ok,
        TooDeep,
        Malformed
    };
    TKind Result = Ok;
    int Line = 0;
    int Column = 0;
    QString Message; // the reader's own message where the text is not well-formed

    explicit operator bool() const { return Result == Ok; }
};

// Builds `doc` from `xml` unless its elements nest deeper than `maxDepth` or the text is not
// well-formed. The depth is counted by a reader set up as the document parser is (prefixes taken
// as part of the name, no namespace processing), and whatever that reader cannot read is refused
// before any tree is built: no text reaches the parser that the depth check did not read whole.
// The document is left empty on refusal. Bytes are decoded by both readers alike (byte order
// mark, then the declared encoding).
TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QString& xml, int maxDepth);
TXmlReadResult ReadXmlDocument(QDomDocument& doc, const QByteArray& xml, int maxDepth);

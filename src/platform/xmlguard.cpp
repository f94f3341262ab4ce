#include "platform/xmlguard.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace {

template <typename Text> TXmlReadResult readGuarded(QDomDocument& doc, const Text& xml, int maxDepth)
{
    doc.clear();
    TXmlReadResult result;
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

// Documents read from outside (templates, saved reports, a server's answers) are built only after
// a reader with the parser's own settings has read them whole within a depth limit.
#include "platform/report/pagemodel.h"
#include "platform/report/report.h"
#include "platform/xmlguard.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// `depth` nested elements below a root, each named with a prefix no declaration binds.
QString prefixedDeep(const QString& root, int depth)
{
    return QStringLiteral("<x:") + root + QStringLiteral(" Version=\"1\">") +
           QStringLiteral("<x:a>").repeated(depth) + QStringLiteral("</x:a>").repeated(depth) +
           QStringLiteral("</x:") + root + QLatin1Char('>');
}

} // namespace

TEST(XmlGuard, ReadsAsTheParserDoesAndRefusesWhatItCannotReadWhole)
{
    const QString utf16Deep = QStringLiteral("<a>").repeated(20) + QStringLiteral("</a>").repeated(20);
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : utf16Deep)
        utf16 += QByteArray(1, char(c.unicode())) + '\0';
    struct Case
    {
        const char* name;
        QByteArray bytes; // read as bytes where set, else `text`
        QString text;
        TXmlReadResult::TKind expected;
        QString root;
    };
    const Case cases[] = {
        {"undeclared prefix, shallow",
         {},
         QStringLiteral("<x:Zugangsdaten><x:M IK=\"1\"/></x:Zugangsdaten>"),
         TXmlReadResult::Ok,
         QStringLiteral("x:Zugangsdaten")},
        {"undeclared prefix, deep",
         {},
         prefixedDeep(QStringLiteral("Zugangsdaten"), 20),
         TXmlReadResult::TooDeep,
         {}},
        {"declared prefix, deep",
         {},
         QStringLiteral("<x:R xmlns:x=\"urn:x\">") + QStringLiteral("<x:a>").repeated(20) +
             QStringLiteral("</x:a>").repeated(20) + QStringLiteral("</x:R>"),
         TXmlReadResult::TooDeep,
         {}},
        {"just within the limit",
         {},
         QStringLiteral("<a><b><c><d/></c></b></a>"),
         TXmlReadResult::Ok,
         QStringLiteral("a")},
        {"cut off", {}, QStringLiteral("<a><b>"), TXmlReadResult::Malformed, {}},
        {"two roots", {}, QStringLiteral("<a/><b/>"), TXmlReadResult::Malformed, {}},
        {"empty", {}, QString(), TXmlReadResult::Malformed, {}},
        {"UTF-16 bytes with their mark, deep", utf16, {}, TXmlReadResult::TooDeep, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<alt/>"));
        const TXmlReadResult r =
            c.bytes.isEmpty() ? ReadXmlDocument(doc, c.text, 4) : ReadXmlDocument(doc, c.bytes, 4);
        EXPECT_EQ(r.Result, c.expected) << r.Message.toStdString();
        if (c.expected == TXmlReadResult::Ok) {
            EXPECT_EQ(doc.documentElement().tagName(), c.root);
        } else {
            EXPECT_TRUE(doc.documentElement().isNull()) << "a refused text leaves no document";
        }
        if (c.expected == TXmlReadResult::Malformed) {
            EXPECT_FALSE(r.Message.isEmpty());
        }
    }
}

// A template or a saved report nested tens of thousands of levels deep under an undeclared
// prefix is refused at once, before any tree is built.
TEST(XmlGuard, PrefixedDeepTemplatesAndSavedReportsAreRefused)
{
    TReport report;
    report.Template().AddPage(QStringLiteral("Bleibt"));
    try {
        report.LoadFromXml(prefixedDeep(QStringLiteral("QvReport"), 40000));
        ADD_FAILURE() << "a deep template was accepted";
    } catch (const EReportError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("zu tief geschachtelt"))) << e.what();
    }
    EXPECT_EQ(report.Template().Pages.size(), 1u);
    EXPECT_THROW(TPreparedReport::FromXml(prefixedDeep(QStringLiteral("QvPreparedReport"), 40000)),
                 EReportError);
}

namespace {

// One element `name` with `count` attributes made by `attribute` from their number.
QByteArray wideElement(const QByteArray& name, int count, QByteArray (*attribute)(int))
{
    QByteArray xml = "<" + name;
    for (int i = 0; i < count; ++i)
        xml += ' ' + attribute(i);
    return xml + "/>";
}

QByteArray plainAttribute(int i)
{
    return "a" + QByteArray::number(i) + "=\"1\"";
}

QByteArray namespaceDeclaration(int i)
{
    return "xmlns:p" + QByteArray::number(i) + "=\"urn:q\"";
}

// Values that hold the characters the scan looks for.
QByteArray trickyAttribute(int i)
{
    return "t" + QByteArray::number(i) + (i % 2 ? "='a=\"b\"&gt;=c'" : " = \"x='1' y=2 >\"");
}

} // namespace

// The readers compare each attribute of an element with all before it: an element of a hundred
// thousand attributes or namespace declarations within the size a server's answer may have takes
// a minute. Such an element, and a document type that declares entities or default attributes
// (which multiply what the text holds), are refused by a scan of the text before a reader sees it;
// an element up to the limit is read whatever its values hold.
TEST(XmlGuard, WideElementsAndOwnDeclarationsAreRefusedBeforeAnyReader)
{
    const QByteArray wide = wideElement("Zugangsdaten", 110000, plainAttribute);
    ASSERT_GT(wide.size(), 900 * 1024);
    const QByteArray declarations = wideElement("download", 60000, namespaceDeclaration);
    QByteArray utf16("\xFF\xFE");
    for (const char c : wideElement("a", 40000, plainAttribute))
        utf16 += QByteArray(1, c) + '\0';
    const QByteArray filler = "<!-- " + QByteArray("x=1 ").repeated(100) + "--><?pi " +
                              QByteArray("y=2 ").repeated(100) + "?><![CDATA[" +
                              QByteArray("z=3 ").repeated(100) + "]]>" + QByteArray("w=4 ").repeated(100);
    struct Case
    {
        const char* name;
        QByteArray xml;
        TXmlReadResult::TKind expected;
        int line = 0, column = 0; // of a refused element
    };
    const Case cases[] = {
        {"110,000 attributes in 900 KB", wide, TXmlReadResult::TooWide, 1, 1},
        {"60,000 namespace declarations", declarations, TXmlReadResult::TooWide, 1, 1},
        {"UTF-16 with its mark, 40,000 attributes", utf16, TXmlReadResult::TooWide},
        {"as many as allowed, their values holding = > and quotes",
         "<r>" + wideElement("a", MaxXmlAttributes, trickyAttribute) + "</r>", TXmlReadResult::Ok},
        {"one more, below the root",
         "<r>\n  " + wideElement("a", MaxXmlAttributes + 1, trickyAttribute) + "</r>",
         TXmlReadResult::TooWide, 2, 3},
        {"many = in comments, instructions, CDATA and text", "<r>" + filler + "</r>", TXmlReadResult::Ok},
        {"own entities", "<!DOCTYPE r [<!ENTITY e \"<b/>\">]><r>&e;&e;</r>", TXmlReadResult::DocumentType},
        {"own default attributes",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ATTLIST b x CDATA \"1\" y CDATA \"2\">]><r><b/></r>",
         TXmlReadResult::DocumentType, 2, 1},
        {"an external document type only", "<!DOCTYPE r SYSTEM \"r[1].dtd\"><r a=\"1\"/>",
         TXmlReadResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool bytes : {true, false}) {
            if (!bytes && c.xml.startsWith("\xFF\xFE"))
                continue;
            QDomDocument doc;
            const TXmlReadResult r =
                bytes ? ReadXmlDocument(doc, c.xml, 4) : ReadXmlDocument(doc, QString::fromUtf8(c.xml), 4);
            EXPECT_EQ(r.Result, c.expected) << (bytes ? "bytes " : "text ") << r.Message.toStdString();
            EXPECT_EQ(doc.documentElement().isNull(), c.expected != TXmlReadResult::Ok);
            if (c.line) {
                EXPECT_EQ(r.Line, c.line);
                EXPECT_EQ(r.Column, c.column);
            }
            if (c.expected != TXmlReadResult::Ok) {
                EXPECT_FALSE(r.Message.isEmpty());
            }
        }
    }
}

// Documents read from outside (templates, saved reports, a server's answers) are built only after
// a reader with the parser's own settings has read them whole within a depth limit.
#include "platform/report/pagemodel.h"
#include "platform/report/report.h"
#include "platform/xmlguard.h"

#include "support/cputime.h"
#include "support/hostilexml.h"

#include <QDomDocument>
#include <QStringEncoder>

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
    const QString deepTemplate = prefixedDeep(QStringLiteral("QvReport"), 40000);
    const QString deepReport = prefixedDeep(QStringLiteral("QvPreparedReport"), 40000);
    const double cpu = CpuSecondsOf([&] {
        try {
            report.LoadFromXml(deepTemplate);
            ADD_FAILURE() << "a deep template was accepted";
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("zu tief geschachtelt"))) << e.what();
        }
        EXPECT_THROW(TPreparedReport::FromXml(deepReport), EReportError);
    });
    EXPECT_LT(cpu, CpuSecondsBound);
    EXPECT_EQ(report.Template().Pages.size(), 1u);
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
// (which multiply what the text holds), are refused by a scan of the text before a reader sees it,
// within a second of CPU time, in whatever encoding the text declares; an element up to the limit
// is read whatever its values hold.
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
    const QByteArray utf7 = Utf7WideDocument({}, "Zugangsdaten", 900 * 1024);
    ASSERT_GT(utf7.count(' '), 60000);
    struct Case
    {
        const char* name;
        QByteArray xml;
        TXmlReadResult::TKind expected;
        int line = 0, column = 0; // of a refused element
        bool bytesOnly = false;   // its encoding is the bytes' own
    };
    const Case cases[] = {
        {"110,000 attributes in 900 KB", wide, TXmlReadResult::TooWide, 1, 1},
        {"900 KB of UTF-7, '=' and quotes in base64", utf7, TXmlReadResult::TooWide, 1, 39, true},
        {"60,000 namespace declarations", declarations, TXmlReadResult::TooWide, 1, 1},
        {"UTF-16 with its mark, 40,000 attributes", utf16, TXmlReadResult::TooWide, 0, 0, true},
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
            if (!bytes && c.bytesOnly)
                continue;
            const QString text = QString::fromUtf8(c.xml);
            QDomDocument doc;
            TXmlReadResult r;
            const double cpu = CpuSecondsOf(
                [&] { r = bytes ? ReadXmlDocument(doc, c.xml, 4) : ReadXmlDocument(doc, text, 4); });
            EXPECT_LT(cpu, CpuSecondsBound) << (bytes ? "bytes" : "text");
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

namespace {

QByteArray encoded(const char* encoding, const QString& text)
{
    QStringEncoder encode(encoding);
    return encode(text);
}

QByteArray declared(const char* encoding, char quote = '"')
{
    const QByteArray q(1, quote);
    return "<?xml version=" + q + "1.0" + q + " encoding=" + q + encoding + q + "?>";
}

} // namespace

// Bytes are decoded once, and the scan and both readers read that text: an encoding that does not
// keep ASCII as it is (UTF-7, UTF-16, EBCDIC, ...) hides no attribute or declaration from the scan,
// and what it writes differently from ASCII is no markup to the scan either. Where the mark and the
// declaration disagree, or the declaration does not read the same in the encoding it names, there
// is no one text to read, and the document is refused.
TEST(XmlGuard, BytesAreDecodedOnceAndTheScanReadsWhatTheReadersRead)
{
    const QString wide65 = QString::fromLatin1(wideElement("a", MaxXmlAttributes + 1, plainAttribute));
    const QByteArray q7 = Utf7Hidden(QStringLiteral("\""));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        TXmlReadResult::TKind expected;
        const char* message = nullptr; // part of the refusal's message
        QString v = {};                // the root's attribute v where read
    };
    const Case cases[] = {
        {"UTF-7, 65 attributes in base64", declared("UTF-7") + Utf7Hidden(wide65), TXmlReadResult::TooWide,
         "Attributen"},
        {"UTF-7, single quotes in the declaration", declared("UTF-7", '\'') + Utf7Hidden(wide65),
         TXmlReadResult::TooWide, "Attributen"},
        {"UTF-7, own declarations in base64",
         declared("utf-7") + "<!DOCTYPE r " + Utf7Hidden(QStringLiteral("[<!ENTITY e \"<b/>\">]")) +
             "><r>&e;</r>",
         TXmlReadResult::DocumentType, "Dokumenttyp"},
        {"UTF-7, quotes in base64 around '=' in a value",
         declared("UTF-7") + "<r v=" + q7 + "M" + Utf7Hidden(QStringLiteral("ü")) + "ller" + q7 + " w=" + q7 +
             QByteArray(70, '=') + q7 + "/>",
         TXmlReadResult::Ok, nullptr, QStringLiteral("Müller")},
        {"UTF-7, quotes in base64 around '[' in an external identifier",
         declared("UTF-7") + "<!DOCTYPE r SYSTEM " + q7 + "r[1].dtd" + q7 + "><r v=" + q7 + "1" + q7 + "/>",
         TXmlReadResult::Ok, nullptr, QStringLiteral("1")},
        {"EBCDIC after a declaration in ASCII",
         declared("IBM037") + encoded("IBM037", QStringLiteral("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>")),
         TXmlReadResult::Malformed, "nicht in der deklarierten Kodierung \"IBM037\""},
        {"a declaration after white space is none", " " + declared("UTF-7") + Utf7Hidden(wide65),
         TXmlReadResult::Malformed, ""},
        {"an unknown encoding", declared("x-unbekannt") + "<r/>", TXmlReadResult::Malformed,
         "\"x-unbekannt\" wird nicht unterstützt"},
        {"an empty encoding name", declared("") + "<r/>", TXmlReadResult::Malformed, ""},
        {"ISO-8859-1", declared("ISO-8859-1") + "<r v=\"M\xFCller\"/>", TXmlReadResult::Ok, nullptr,
         QStringLiteral("Müller")},
        {"UTF-8 with its mark and declared", "\xEF\xBB\xBF" + declared("UTF-8") + "<r v=\"\xC3\xBC\"/>",
         TXmlReadResult::Ok, nullptr, QStringLiteral("ü")},
        {"UTF-8 mark, declared ISO-8859-1", "\xEF\xBB\xBF" + declared("ISO-8859-1") + "<r v=\"1\"/>",
         TXmlReadResult::Malformed, "nicht in der deklarierten Kodierung"},
        {"UTF-16LE mark, declared UTF-16, 65 attributes",
         "\xFF\xFE" + encoded("UTF-16LE", QString::fromLatin1(declared("UTF-16")) + wide65),
         TXmlReadResult::TooWide, "Attributen"},
        {"UTF-16BE without a mark, declared",
         encoded("UTF-16BE", QString::fromLatin1(declared("UTF-16")) + QStringLiteral("<r v=\"Müller\"/>")),
         TXmlReadResult::Ok, nullptr, QStringLiteral("Müller")},
        {"UTF-16LE mark, declared UTF-8",
         "\xFF\xFE" + encoded("UTF-16LE", QString::fromLatin1(declared("UTF-8")) + QStringLiteral("<r/>")),
         TXmlReadResult::Malformed, "nicht in der deklarierten Kodierung \"UTF-8\""},
        {"UTF-32BE without a mark or declaration, 65 attributes", encoded("UTF-32BE", wide65),
         TXmlReadResult::TooWide, "Attributen"},
        {"bytes that are no UTF-8", "<r v=\"\xFF\xFE\"/>", TXmlReadResult::Malformed,
         "ungültig kodierte Zeichen"},
        // The readers take a text as UTF-8, in which an unpaired surrogate becomes '?': here that
        // would end the instruction before the wide element that the scan took as its content.
        {"UTF-7, an unpaired surrogate before the end of an instruction",
         declared("UTF-7") + "<r><?p +2AA->" + wide65.toLatin1() + "</r>", TXmlReadResult::Malformed,
         "ungültig kodierte Zeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument doc;
        const TXmlReadResult r = ReadXmlDocument(doc, c.bytes, 4);
        EXPECT_EQ(r.Result, c.expected) << r.Message.toStdString();
        if (c.expected == TXmlReadResult::Ok) {
            EXPECT_EQ(doc.documentElement().attribute(QStringLiteral("v")), c.v);
        } else {
            EXPECT_TRUE(doc.documentElement().isNull());
            EXPECT_FALSE(r.Message.isEmpty());
            EXPECT_TRUE(r.Message.contains(QString::fromUtf8(c.message))) << r.Message.toStdString();
        }
    }

    // The same for a text given as such.
    QString unpaired = QStringLiteral("<r><?p ");
    unpaired += QChar(0xD800);
    unpaired += QStringLiteral(">") + wide65 + QStringLiteral("</r>");
    QDomDocument doc;
    const TXmlReadResult r = ReadXmlDocument(doc, unpaired, 4);
    EXPECT_EQ(r.Result, TXmlReadResult::Malformed) << r.Message.toStdString();
    EXPECT_TRUE(doc.documentElement().isNull());
}

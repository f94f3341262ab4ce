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

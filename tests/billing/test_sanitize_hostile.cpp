// Outside texts the billing reads (the centre's login data, an act's text for the QR slips, a
// stored signature) handed in broken or hostile: each ends in a message or an empty result, in
// time, never in a crash, and no recursion or buffer grows with the text's own depth.
#include "billing/transfer/sftplogin.h"
#include "billing/transfer/sftptrans.h"
#include "billing/voxml/vogenerator.h"
#include "platform/exceptions.h"
#include "platform/signaturetext.h"
#include "support/sshtestserver.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDomDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray nested(int depth, bool closed)
{
    QByteArray xml = "<?xml version=\"1.0\"?><Zugangsdaten>" + QByteArray("<a>").repeated(depth);
    if (closed)
        xml += QByteArray("</a>").repeated(depth) + "</Zugangsdaten>";
    return xml;
}

QByteArray billionLaughs()
{
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE Zugangsdaten [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 9; ++i)
        xml += QStringLiteral("<!ENTITY l%1 \"%2\">")
                   .arg(i)
                   .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                   .toLatin1();
    return xml + "]><Zugangsdaten><Mandant IK=\"&l9;\"/></Zugangsdaten>";
}

// One element of the login data with attributes made from their number, up to 900 KB.
QByteArray wide(const char* attribute)
{
    QByteArray xml = "<Zugangsdaten><Mandant";
    for (int i = 0; xml.size() < 900 * 1024; ++i)
        xml += QString::fromLatin1(attribute).arg(i).toLatin1();
    return xml + " IK=\"510000001\"/></Zugangsdaten>";
}

struct HostileCase
{
    const char* name;
    QByteArray text;
    // Part of the error; empty where the text is read and merely matches nobody.
    QString error;
};

} // namespace

// The login data come from the centre's server: a file nested hundreds of thousands of levels
// deep or with an element of a hundred thousand attributes (within the size allowed) is refused
// before any reader takes its time on it; a huge attribute, a cut-off or binary file and an entity
// bomb end in a message or in no match.
TEST(SanitizeHostile, LoginDataFromTheServer)
{
    const QString account = QStringLiteral("quorvel");
    const QString password = QStringLiteral("pw%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    SshTestServer server;
    ASSERT_TRUE(server.Start(account, password)) << server.Error().toStdString();
    ASSERT_TRUE(QDir(server.Root()).mkpath(QStringLiteral("upload/login")));
    const QString file = QDir(server.Root()).filePath(QStringLiteral("upload/login/logindata.xml"));

    const QByteArray hugeName(900 * 1024, 'K');
    const QList<HostileCase> cases = {
        {"deep and closed", nested(140000, true), QStringLiteral("zu tief geschachtelt (Zeile 1)")},
        {"deep and cut off", nested(330000, false), QStringLiteral("zu tief geschachtelt (Zeile 1)")},
        {"deep under an undeclared prefix",
         "<x:Zugangsdaten>" + QByteArray("<x:a>").repeated(60000) + QByteArray("</x:a>").repeated(60000) +
             "</x:Zugangsdaten>",
         QStringLiteral("zu tief geschachtelt (Zeile 1)")},
        {"huge attribute",
         "<Zugangsdaten><Mandant IK=\"510000001\"><Zugang Name=\"" + hugeName +
             "\" Passwort=\"x\"/></Mandant></Zugangsdaten>",
         QString()},
        {"cut off", "<?xml version=\"1.0\"?><Zugangsdaten><Mandant IK=\"5100",
         QStringLiteral("kein gültiges")},
        {"binary bytes", QByteArray("\x00\x01\xff\xfe<Zug\x00\x80", 11), QStringLiteral("kein gültiges")},
        {"entity bomb", billionLaughs(), QStringLiteral("kein gültiges")},
        {"a hundred thousand attributes", wide(" a%1=\"1\""), QStringLiteral("Attributen")},
        {"a hundred thousand namespace declarations", wide(" xmlns:p%1=\"urn:q\""),
         QStringLiteral("Attributen")},
        {"empty", QByteArray(), QStringLiteral("kein gültiges")},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(file, c.text);
        TSFTPTrans transfer(QStringLiteral("127.0.0.1"), account, password, QString::number(server.Port()),
                            server.HostKeyMd5());
        transfer.SetTimeout(10);
        const std::unique_ptr<QDomDocument> data = transfer.GetLoginData();
        if (c.error.isEmpty()) {
            ASSERT_NE(data, nullptr) << transfer.LastError().toStdString();
            EXPECT_EQ(
                MatchLoginData(*data, QStringLiteral("510000001"), QStringLiteral("K"), QStringLiteral("x")),
                std::nullopt);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_TRUE(transfer.LastError().contains(c.error)) << transfer.LastError().toStdString();
        }
    }
}

// The login data are checked as the parser reads them: the depth limit holds whatever byte order
// mark or declaration the file carries, and what is in neither UTF-8 nor Windows-1252 (which the
// centres write) is refused. Within those two, names with umlauts are read and matched.
TEST(SanitizeHostile, LoginDataAreCheckedAsTheParserReadsThem)
{
    const QString account = QStringLiteral("quorvel");
    const QString password = QStringLiteral("pw%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    SshTestServer server;
    ASSERT_TRUE(server.Start(account, password)) << server.Error().toStdString();
    ASSERT_TRUE(QDir(server.Root()).mkpath(QStringLiteral("upload/login")));
    const QString file = QDir(server.Root()).filePath(QStringLiteral("upload/login/logindata.xml"));

    const auto utf16 = [](const QByteArray& latin1, bool bigEndian) {
        QByteArray out;
        for (const char c : latin1)
            out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
        return out;
    };
    const auto login = [](const QByteArray& declaration, const QByteArray& name) {
        return declaration + "<Zugangsdaten><Mandant IK=\"510000001\"><Zugang Name=\"" + name +
               "\" Passwort=\"x\"/></Mandant></Zugangsdaten>";
    };
    const QByteArray deep = nested(21, true);
    const QByteArray windows = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
    const QString refused = QStringLiteral("weder UTF-8 noch Windows-1252");
    const QString tooDeep = QStringLiteral("zu tief geschachtelt");
    struct Case
    {
        const char* name;
        QByteArray text;
        QString error; // empty: read, and the customer "Müller" matches
    };
    const QList<Case> cases = {
        {"UTF-16 with its mark, 21 levels", "\xFF\xFE" + utf16(deep, false), refused},
        {"UTF-16 big-endian with its mark", "\xFE\xFF" + utf16(login("", "M\xfcller"), true), refused},
        {"UTF-16 without a mark", utf16(login("", "M\xfcller"), false), refused},
        {"declared UTF-16", login("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "M\xfcller"), refused},
        {"UTF-8 mark but declared Windows-1252", "\xEF\xBB\xBF" + login(windows, "M\xfcller"), refused},
        {"not UTF-8 and declaring nothing", login("", "M\xfcller"), refused},
        {"UTF-8 with its mark, 21 levels", "\xEF\xBB\xBF" + deep, tooDeep},
        {"Windows-1252, 21 levels", windows + deep.mid(21), tooDeep},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + login("", "M\xc3\xbcller"), QString()},
        {"Windows-1252 by its declaration", login(windows, "M\xfcller"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(file, c.text);
        TSFTPTrans transfer(QStringLiteral("127.0.0.1"), account, password, QString::number(server.Port()),
                            server.HostKeyMd5());
        transfer.SetTimeout(10);
        const std::unique_ptr<QDomDocument> data = transfer.GetLoginData();
        if (c.error.isEmpty()) {
            ASSERT_NE(data, nullptr) << transfer.LastError().toStdString();
            EXPECT_EQ(MatchLoginData(*data, QStringLiteral("510000001"), QStringLiteral("Müller"),
                                     QStringLiteral("x")),
                      QStringLiteral("Müller"));
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_TRUE(transfer.LastError().contains(c.error)) << transfer.LastError().toStdString();
        }
    }
}

// The re-indentation writes one element a line, indented by its depth: a text nested tens of
// thousands of levels would grow to gigabytes, so it is refused; broken texts raise the message.
TEST(SanitizeHostile, ActTextsForTheQrCode)
{
    const QString deep = QStringLiteral("<Act>") + QStringLiteral("<a>").repeated(50000) +
                         QStringLiteral("</a>").repeated(50000) + QStringLiteral("</Act>");
    const QList<std::pair<const char*, QString>> broken = {
        {"deep", deep},
        {"cut off", QStringLiteral("<?xml version=\"1.0\"?><Act><ActType>1")},
        {"binary", QString::fromLatin1(QByteArray("<Act>\x01\x02</Act>", 13))},
        {"entity bomb", QString::fromLatin1(billionLaughs())},
    };
    for (const auto& [name, text] : broken) {
        SCOPED_TRACE(name);
        QString message;
        try {
            VoReindent(text);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Die Verordnungsdaten sind"))) << message.toStdString();
    }

    // Within the depth an act has, a long and wide text is re-indented in proportion.
    const QString wide = QStringLiteral("<Act>") +
                         QStringLiteral("<B><C><D>%1</D></C></B>").arg(QString(1000, u'x')).repeated(500) +
                         QStringLiteral("</Act>");
    const QByteArray out = VoReindent(wide);
    EXPECT_LT(out.size(), 2 * wide.size());
    EXPECT_TRUE(out.contains("\n      <D>xxx"));
}

// A stored signature text is read line by line and point by point: huge numbers, a single line of
// a million points, binary bytes and a cut-off text draw a picture or a white one, never crash.
TEST(SanitizeHostile, StoredSignatureTexts)
{
    QString manyPoints = QStringLiteral("QVSIG 1\npad: 800 480\nstroke: ");
    for (int i = 0; i < 200000; ++i)
        manyPoints += QStringLiteral("%1,%2 ").arg(i % 800).arg(i % 480);
    const QList<std::pair<const char*, QString>> texts = {
        {"huge numbers", QStringLiteral("QVSIG 1\npad: 99999999999 -5\nstroke: 2147483647,-2147483648 "
                                        "99999999999999999999,1 1,1 -1e308,2")},
        {"tiny pad", QStringLiteral("QVSIG 1\npad: 1 1\nstroke: 100000,100000 -100000,-100000")},
        {"many points", manyPoints},
        {"binary", QString::fromLatin1(QByteArray("QVSIG 1\n\x00\x01stroke: \xff,\x80\n", 20))},
        {"cut off", QStringLiteral("QVSIG 1\nstroke: 1,")},
        {"escapes at the end", QStringLiteral("QVSIG 1\nsigner: \\\nvalue \\: \\")},
        {"only a header", QStringLiteral("QVSIG 1")},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const QImage image = RenderSignatureText(text, QSize(400, 100));
        EXPECT_EQ(image.size(), QSize(400, 100));
    }
    EXPECT_TRUE(RenderSignatureText(QStringLiteral("QVSIG 1\nstroke: 1,1"), QSize(0, -3)).size() ==
                QSize(1, 1));
}

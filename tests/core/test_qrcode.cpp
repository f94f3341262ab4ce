/*
 * Checks the QR code that hands the database connection to the app, from the cipher up to the
 * dialog. User, password and database name become a JSON text, the text is enciphered into
 * hexadecimal pairs, and the pairs are drawn as a QR code. The tests read the result back with
 * their own decipher function, so an error made the same way in writing and reading would be
 * noticed. The dialog tests use a fixture that swaps the program's shared connection data and
 * logged-in user for its own and puts both back afterwards.
 */
#include "core/admin/benutzer_record.h"
#include "core/admin/form_qrcodescan.h"
#include "core/admin/ostraqrcode.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/startup/dbconnections.h"
#include "core/startup/logincheck.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qrencode.h>

namespace {

// The app's side: hexadecimal pairs back into characters with the same key stream.
QString decipher(const QString& hex, std::uint64_t key, std::uint64_t mul, std::uint64_t add)
{
    QString out;
    // Two digits make one character; a single digit left at the end is ignored.
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        const std::uint64_t b = hex.mid(i, 2).toUInt(nullptr, 16);
        out += QChar(char16_t(b ^ ((key >> 8) & 0xFFu)));
        // The key advances by the enciphered byte, which both sides know, and wraps at 64 bits.
        // With key 0x1234, factor 0x100 and 1 added, "53" gives 0x53 xor 0x12 = 0x41, "A"; the key
        // becomes (0x1234 + 0x53) * 0x100 + 1 = 0x128701, and "C5" xor 0x87 gives "B".
        key = (key + b) * mul + add;
    }
    return out;
}

} // namespace

TEST(QRCodeCipher, KnownAnswers)
{
    struct Case
    {
        QString text;
        std::uint64_t k1, k2, k3;
        const char* hex;
        std::uint64_t finalKey;
    } cases[] = {
        {QStringLiteral("AB"), 0x1234, 0x100, 0x1, "53C5", 310887937ull},
        // Only a character's low byte counts.
        {QStringLiteral("\u00e4\u20ac"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "1B53", 133143986119ull},
        {QStringLiteral("{\"name\":\"a\",\"password\":\"b\",\"DBname\":\"c\"}"), QRCodeKey1, QRCodeKey2,
         QRCodeKey3, "2AF1D47D33E869E346631868963545A286AC8739A50AE3106DCDE2541140F4BE4BEB15A5502AE447",
         3068182894106445713ull},
        {QString(), 7, 8, 9, "", 7},
    };
    for (const Case& c : cases) {
        std::uint64_t key = c.k1;
        // The key is changed by the call, so its end value is compared too: for "AB" it is
        // 0x1287C601, and for an empty text it stays as it was.
        EXPECT_EQ(QREncipher(c.text, key, c.k2, c.k3), QLatin1String(c.hex)) << c.text.toStdString();
        EXPECT_EQ(key, c.finalKey) << c.text.toStdString();
    }
}

TEST(QRCodeCipher, LengthsAndKeyAdvance)
{
    const QString values[][3] = {
        {QString(), QString(), QString()},
        {QStringLiteral("u"), QStringLiteral("geheim"), QStringLiteral("quorvel")},
        {QStringLiteral("Müller"), QStringLiteral("pass wort 123"), QStringLiteral("db_1")},
    };
    for (const auto& v : values) {
        OstraQRCode code;
        code.UserName = v[0];
        code.PassWord = v[1];
        code.DBName = v[2];
        code.Key1 = QRCodeKey1;
        code.Key2 = QRCodeKey2;
        code.Key3 = QRCodeKey3;
        const QString plain = QRPlainText(v[0], v[1], v[2]);
        // The JSON frame with three empty values has 37 characters. With "u", "geheim" and
        // "quorvel" that makes 37 + 1 + 6 + 7 = 51, and so 102 hexadecimal digits. This holds
        // because no value here needs escaping.
        EXPECT_EQ(plain.size(), 37 + v[0].size() + v[1].size() + v[2].size());
        code.Encrypt1();
        const QString first = code.EncreptedText;
        EXPECT_EQ(first.size(), 2 * plain.size());
        // Reading needs the key from before the enciphering, which is the constant and no longer
        // the object's Key1.
        EXPECT_EQ(decipher(first, QRCodeKey1, QRCodeKey2, QRCodeKey3), plain);
        code.Encrypt1();
        EXPECT_NE(code.EncreptedText, first) << "Key1 advances with every enciphering";
    }
}

TEST(QRCodeCipher, ValuesAreEscapedIntoValidJson)
{
    // Quotes, backslashes and control characters would break the JSON. One value imitates the
    // start of another field, and the euro sign lies above 0xFF, so it must be written as an
    // escape to pass the cipher.
    const QString values[] = {
        QStringLiteral("a\"b"),       QStringLiteral("c:\\pfad\\"),  QStringLiteral("zeile\r\nzwei\tx"),
        QStringLiteral("\x01\x1f"),   QStringLiteral("\",\"x\":\""), QStringLiteral("Euro \u20ac"),
        QStringLiteral("plain äöüß"),
    };
    EXPECT_EQ(QRPlainText(QStringLiteral("u"), QStringLiteral("a\"b\\"), QStringLiteral("\n")),
              QStringLiteral("{\"name\":\"u\",\"password\":\"a\\\"b\\\\\",\"DBname\":\"\\n\"}"));
    for (const QString& v : values) {
        const QString plain = QRPlainText(v, v, v);
        // Every character survives the cipher's low byte.
        for (const QChar c : plain)
            EXPECT_LE(c.unicode(), 0xFF) << v.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(plain.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << v.toStdString();
        const QJsonObject o = doc.object();
        // Still three fields, so the value that imitates a further one stayed plain text.
        EXPECT_EQ(o.size(), 3);
        EXPECT_EQ(o.value(QStringLiteral("name")).toString(), v);
        EXPECT_EQ(o.value(QStringLiteral("password")).toString(), v);
        EXPECT_EQ(o.value(QStringLiteral("DBname")).toString(), v);
    }
}

TEST(QRCodeBitmap, QuietZoneAndDataOfTheCode)
{
    OstraQRCode code;
    code.UserName = QStringLiteral("app");
    code.PassWord = QStringLiteral("pw");
    code.DBName = QStringLiteral("quorvel");
    code.Key1 = QRCodeKey1;
    code.Key2 = QRCodeKey2;
    code.Key3 = QRCodeKey3;
    code.Encrypt1();
    // Update draws the enciphered text, so Encrypt1 has to run before it.
    code.Update();
    EXPECT_EQ(code.QRData(), code.EncreptedText.toLatin1() + "\r\n");

    // An independent encoding of the same data gives the expected width. Version 0 lets the
    // library take the smallest size that fits; the 100 bytes here need 37 modules.
    QRcode* ref = QRcode_encodeString(code.QRData().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    ASSERT_NE(ref, nullptr);
    const int n = ref->width;
    QRcode_free(ref);
    const QImage& img = code.QRCodeBitmap;
    // One pixel per module with four white ones on each side: 37 + 8 = 45.
    ASSERT_EQ(img.width(), n + 8);
    ASSERT_EQ(img.height(), n + 8);
    auto black = [&img](int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); };
    for (int i = 0; i < img.width(); ++i)
        for (int m = 0; m < 4; ++m) {
            EXPECT_FALSE(black(i, m) || black(m, i) || black(i, img.height() - 1 - m) ||
                         black(img.width() - 1 - m, i));
        }
    // Finder pattern corners at the top left, top right and bottom left.
    EXPECT_TRUE(black(4, 4));
    EXPECT_TRUE(black(4 + n - 1, 4));
    EXPECT_TRUE(black(4, 4 + n - 1));

    // Painted scaled: a 125 x 125 control shows black at its top left finder, white outside.
    code.resize(125, 125);
    const QImage shot = code.grab().toImage();
    const double scale = 125.0 / img.width();
    // Adding a half aims at the middle of a module, away from scaled edges. At 45 pixels the scale
    // is about 2.78, so module 4 is read at pixel 12 and the white module 3 at pixel 9.
    EXPECT_EQ(shot.pixel(int(4.5 * scale), int(4.5 * scale)), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(int(3.5 * scale), int(3.5 * scale)), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(124, 124), qRgb(255, 255, 255));
}

namespace {

class QRCodeScanTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSeed();
        // The connection data is shared by the whole program, so a copy is kept for TearDown.
        saved = DBConnection();
        DBConnection().DBUsername = QStringLiteral("appuser");
        // The quote in the password makes sure that it is escaped on its way into the code.
        DBConnection().DBPasswd = QStringLiteral("db\"pw");
        DBConnection().DBName = QStringLiteral("quorvel_test");
        user.SetBenutzername(QStringLiteral("qr"));
        previousUser = LoggedInUser();
        SetLoggedInUser(&user);
    }
    void TearDown() override
    {
        // The shared pointer refers to a member of this fixture, so it is set back before the
        // fixture goes.
        SetLoggedInUser(previousUser);
        DBConnection() = saved;
        DbTest::TearDown();
    }

    // The password is an SQL expression and not a text: the caller writes 'Geheim' with its quotes
    // or MD5('Geheim'), and the server evaluates it.
    static void addUser(const QString& password, int gesperrt = 0)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Passwort,"
                                      "Benutzergruppen_ID,gueltig_von,gesperrt) VALUES "
                                      "(40,'qr',%1,1,'2000-01-01',%2)")
                           .arg(password)
                           .arg(gesperrt));
    }
    static QString stored()
    {
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT Passwort FROM systab_benutzer WHERE Benutzer_ID=40"));
        q.Open();
        return q.FieldByName(QStringLiteral("Passwort")).AsString();
    }
    static QString md5(const QString& text)
    {
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT MD5('") + text + QStringLiteral("') m"));
        q.Open();
        return q.FieldByName(QStringLiteral("m")).AsString();
    }
    static void type(TForm_QRCodeScan& dlg, const QString& password)
    {
        dlg.Edit_Passwort->setFocus();
        dlg.Edit_Passwort->clear();
        QTest::keyClicks(dlg.Edit_Passwort, password);
    }

    TDBConnection saved;
    TOstraBenutzerClass user;
    TOstraBenutzerClass* previousUser = nullptr;
};

} // namespace

// A password may be stored as plain text, in the program's own hashed form or as MD5. A successful
// check accepts each of them and leaves MD5 in the row.
TEST_F(QRCodeScanTest, StoredFormsAreAcceptedAndRewrittenAsMd5)
{
    const QString forms[] = {QStringLiteral("'Geheim'"),
                             QLatin1Char('\'') + HashPassword(QStringLiteral("Geheim")) + QLatin1Char('\''),
                             QStringLiteral("MD5('Geheim')")};
    for (const QString& form : forms) {
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_benutzer WHERE Benutzer_ID=40"));
        addUser(form);
        TForm_QRCodeScan dlg(nullptr, &Conn());
        EXPECT_EQ(dlg.Edit_Benutzername->text(), QStringLiteral("qr"));
        // The blanks around the typed password must not count, as the stored one has none.
        type(dlg, QStringLiteral(" Geheim "));
        EXPECT_TRUE(dlg.CheckUserPassword()) << form.toStdString();
        EXPECT_EQ(stored(), md5(QStringLiteral("Geheim"))) << form.toStdString();
    }
}

TEST_F(QRCodeScanTest, WrongPasswordOrLockedAccountShowsNoCode)
{
    // A wrong password and a locked account with the right one give the same message, so the user
    // cannot tell them apart.
    struct Case
    {
        const char* password;
        int gesperrt;
    } cases[] = {{"falsch", 0}, {"Geheim", 1}};
    for (const Case& c : cases) {
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_benutzer WHERE Benutzer_ID=40"));
        addUser(QStringLiteral("'Geheim'"), c.gesperrt);
        TForm_QRCodeScan dlg(nullptr, &Conn());
        dlg.show();
        type(dlg, QString::fromLatin1(c.password));
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Falsches Passwort oder Account gesperrt!");
        QTest::mouseClick(dlg.Button_Generieren, Qt::LeftButton);
        EXPECT_EQ(dlg.QRCode(), nullptr);
        // The plain text is still there: only a successful check may rewrite the password.
        EXPECT_EQ(stored(), QStringLiteral("Geheim")) << "nothing is stored";
    }
}

// Another workstation holds the user's row: the password check, which stores it again, is
// refused in German within a quarter of a minute, and no code is shown.
TEST_F(QRCodeScanTest, AUserHeldAtAnotherWorkstationShowsTheRefusalAndNoCode)
{
    addUser(QStringLiteral("'Geheim'"));
    TForm_QRCodeScan dlg(nullptr, &Conn());
    dlg.show();
    type(dlg, QStringLiteral("Geheim"));
    {
        // The row is held for this block only, so the click meets the lock, while the reading of
        // the stored password comes after it.
        THeldRows held(QStringLiteral("SELECT 1 FROM systab_benutzer WHERE Benutzer_ID = 40"));
        TRefusalExpected refusal(BenutzerGesperrtText());
        QTest::mouseClick(dlg.Button_Generieren, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_EQ(dlg.QRCode(), nullptr);
    EXPECT_EQ(stored(), QStringLiteral("Geheim")) << "nothing is stored";
}

TEST_F(QRCodeScanTest, EachClickReplacesTheCodeWithTheConnectionData)
{
    addUser(QStringLiteral("MD5('Geheim')"));
    TForm_QRCodeScan dlg(nullptr, &Conn());
    dlg.show();
    type(dlg, QStringLiteral("Geheim"));
    // The first click also turns the stored password into MD5 if needed, and the second has to
    // pass the check again.
    QTest::mouseClick(dlg.Button_Generieren, Qt::LeftButton);
    QTest::mouseClick(dlg.Button_Generieren, Qt::LeftButton);
    const QList<OstraQRCode*> codes = dlg.Panel_QR_Code->findChildren<OstraQRCode*>();
    ASSERT_EQ(codes.size(), 1);
    OstraQRCode* code = codes.first();
    EXPECT_EQ(code->geometry(), QRect(15, 15, 125, 125));
    EXPECT_EQ(code->QRData(), code->EncreptedText.toLatin1() + "\r\n");
    // The second code still deciphers with the starting key, although each enciphering advances
    // Key1, so every click begins with a fresh key.
    const QJsonObject o =
        QJsonDocument::fromJson(decipher(code->EncreptedText, QRCodeKey1, QRCodeKey2, QRCodeKey3).toUtf8())
            .object();
    EXPECT_EQ(o.value(QStringLiteral("name")).toString(), QStringLiteral("appuser"));
    EXPECT_EQ(o.value(QStringLiteral("password")).toString(), QStringLiteral("db\"pw"));
    EXPECT_EQ(o.value(QStringLiteral("DBname")).toString(), QStringLiteral("quorvel_test"));
}

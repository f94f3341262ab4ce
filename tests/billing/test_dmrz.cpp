// The DMRZ billing file, byte for byte, and the reasons a prescription cannot be written.
#include "billing/billingrun.h"
#include "billing/dmrz.h"
#include "billingfixture.h"
#include "platform/codec.h"
#include "support/sourcedir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The fields of one row as a reader of the format splits them: quoted, inner quotes doubled,
// separated by ";". Empty when the row is not of that form.
QStringList parseRow(const QString& row)
{
    QStringList fields;
    qsizetype i = 0;
    while (i < row.size()) {
        if (row.at(i) != QLatin1Char('"'))
            return {};
        QString field;
        for (++i;; ++i) {
            if (i >= row.size())
                return {};
            if (row.at(i) == QLatin1Char('"')) {
                if (i + 1 < row.size() && row.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            field += row.at(i);
        }
        fields << field;
        if (i < row.size() && row.at(i++) != QLatin1Char(';'))
            return {};
    }
    return fields;
}

} // namespace

class DmrzTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        RegisterDmrzMethoden();
    }

    QString run(const QStringList& Entries)
    {
        TAbrechnungslauf L(&Conn());
        PrepareLauf(L, Entries);
        L.ExportFolder = m_dir.path();
        try {
            L.Ausfuehren(AbrMethodeDMRZ);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir m_dir;
};

TEST_F(DmrzTest, TheFileMatchesTheReference)
{
    // Three rows for the first prescription; the visit with another service only is billed
    // but not sent; the second prescription was broken off before its provision day.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12", "2024-03-04|4", "2024-03-11|6"});
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR) VALUES "
                        "('7654321','Kasse Nord','107654321')"));
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Groß"), QStringLiteral("Anna-Lena"),
            QStringLiteral("29021960"), QStringLiteral("3"));
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer='7654321' WHERE KVK_ID='KV00000002'"));
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-01", "2024-03-20", "2024-03-25"},
                QStringLiteral("2024-03-31"), QStringLiteral("bereitEA"), QStringLiteral("KV00000002"));
    exec(QStringLiteral("UPDATE tab_rezepte SET AbgebrochenAm='2024-03-20' WHERE Rezept_ID='RR00000002'"));

    ASSERT_EQ(run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))}), QString());
    const QString name = QStringLiteral("DMRZ-IK123456789-240402093015.csv");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    const QByteArray actual = readFile(m_dir.filePath(name));
    const QString reference = TestDataDir(QStringLiteral("billing")) + QStringLiteral("/dmrz_run.csv");
    const QByteArray expected = readFile(reference);
    if (actual != expected) {
        QFile out(QDir::tempPath() + QStringLiteral("/dmrz_run.csv"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(DmrzTest, APrescriptionThatCannotBeWrittenStopsTheRunWithItsReason)
{
    struct Case
    {
        const char* Name;
        const char* Change;
        const char* Reason;
    };
    const Case cases[] = {
        {"eight-digit insurer IK", "UPDATE tab_krankenkassen_daten SET KassenNrAR='12345678'",
         "ungültige Kassennummer"},
        {"no insurer", "UPDATE tab_kundendaten_kvk SET KK_Nummer='0000000'", "ungültige Kassennummer"},
        {"birth date not a date", "UPDATE tab_kundendaten_kvk SET Geburtsdatum='31021950'",
         "ungültiges Geburtsdatum"},
        {"only other services", "UPDATE tab_besuchsverlauf SET Leistung=4", "keine Besuche gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        exec(QStringLiteral("DELETE FROM tab_rezepte"));
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        exec(QStringLiteral("UPDATE tab_krankenkassen_daten SET KassenNrAR='1234567'"));
        exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer='1234567', Geburtsdatum='01021950'"));
        AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
        exec(QString::fromUtf8(c.Change));
        EXPECT_EQ(run({Entry(QStringLiteral("RR00000001"))}), QString::fromUtf8(c.Reason));
        EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(DmrzTest, TheFileSendsTheVisitsTheRowCounts)
{
    // A first billing counts every visit up to the provision day, also one before the issue
    // date; the file sends the same visits.
    AddProvided(QStringLiteral("RR00000001"), {"2024-01-08", "2024-01-16", "2024-02-05"});
    ASSERT_EQ(run({Entry(QStringLiteral("RR00000001"))}), QString());
    const QByteArray file = readFile(m_dir.filePath(QStringLiteral("DMRZ-IK123456789-240402093015.csv")));
    EXPECT_EQ(file.count("\r\n"), 3);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"TA|2024-03-31|07000001|1500|3|-"});
}

// A name or street pasted with CR LF, a tab or a control character keeps the file at one row a
// line: each such character becomes a blank. Quotes are doubled, ";" stays inside its field, and
// what Windows-1252 cannot carry becomes "?".
TEST_F(DmrzTest, HostileNamesKeepOneRowALine)
{
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Groß\r\nMüller"),
            QStringLiteral("An\tna \"Q\"; \x01\U0001F600€"), QStringLiteral("29021960"), QStringLiteral("3"));
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Strasse=%1, Ortsname=%2 WHERE KVK_ID='KV00000002'")
             .arg(Conn().Literal(QStringLiteral("Haupt-\r\nstraße 5;\n")),
                  Conn().Literal(QString::fromUtf8("K\u00f6ln\u2028Deutz\u0085\r"))));
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-01", "2024-03-20"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    ASSERT_EQ(run({Entry(QStringLiteral("RR00000002"))}), QString());

    const QByteArray file = readFile(m_dir.filePath(QStringLiteral("DMRZ-IK123456789-240402093015.csv")));
    EXPECT_EQ(file.count('\n'), 2);
    EXPECT_EQ(file.count('\r'), 2);
    ASSERT_TRUE(file.endsWith("\r\n"));
    const QStringList rows = FromWin1252(file.chopped(2)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(rows.size(), 2);
    for (const QString& row : rows) {
        const QStringList f = parseRow(row);
        ASSERT_EQ(f.size(), 68) << row.toStdString();
        EXPECT_EQ(f.at(8), QStringLiteral("An na \"Q\";  ?€"));
        EXPECT_EQ(f.at(9), QStringLiteral("Groß  Müller"));
        EXPECT_EQ(f.at(10), QStringLiteral("Haupt-  straße 5; "));
        EXPECT_EQ(f.at(12), QStringLiteral("Köln Deutz  "));
        EXPECT_EQ(f.at(67), QStringLiteral("0"));
    }
}

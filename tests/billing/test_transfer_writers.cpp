/*
 * Checks what is written to the centre's tables and to the local provision tables, along with the
 * small rules that turn codes, texts and dates into stored values. The SrzhWriter tests send
 * prescriptions made by fall() over a verified TLS session, under a transfer number that has to be
 * inserted first, and read the rows back by SQL. Where it matters whether rows were committed,
 * they are counted through a second session. The ExternalProvision tests work on the connection of
 * the database fixture, and the plain value tests need no server at all.
 */
#include "billing/transfer/bereitstellungextern.h"
#include "billing/transfer/srzhtransfer.h"
#include "platform/connection.h"
#include "platform/connectiontls.h"
#include "platform/transaction.h"
#include "srzhstandin.h"
#include "support/dbfixture.h"
#include "support/tlsdbserver.h"

#include <gtest/gtest.h>

namespace {

const QString Kunde = QStringLiteral("K12345");
const QString Zugangscode = QStringLiteral("geheim");

TSRZHFall fall(const QString& beleg, const QList<bool>& signedVisits)
{
    TSRZHFall f;
    f.Belegnummer = beleg;
    f.BelegnummerDruck = QStringLiteral("05") + beleg;
    f.Name = QStringLiteral("O'Neil \"Kurt\" \\ Müller");
    f.Vorname = QStringLiteral("Jürgen");
    f.PLZ = QStringLiteral("04109");
    f.Ort = QStringLiteral("Leipzig");
    f.Strasse = QStringLiteral("Markt 1");
    f.Geburtsdatum = EncodeDate(1950, 3, 1);
    f.VersNr = QStringLiteral("A123456789");
    // Day zero of the date type stands for no date; the row read back must hold NULL here, not a
    // day in 1899.
    f.Verschreibungsdatum = EncodeDate(1899, 12, 30);
    f.Genehmigungsdatum = EncodeDate(2026, 10, 2);
    // Blanks alone count as no value and are stored as NULL.
    f.Genehmigungskennzeichen = QStringLiteral("   ");
    f.KassenIK = QStringLiteral("101234567");
    f.Abrechnungscode = SRZHAbrechnungscode(QStringLiteral("RR00000001"));
    f.Status = QStringLiteral("10001");
    f.Bundesland = QStringLiteral("14");
    f.Positionsnummer = QStringLiteral("604503");
    for (int i = 0; i < signedVisits.size(); ++i)
        f.Termine << TSRZHTermin{EncodeDate(2026, 11, 2 + 7 * i), 6.35, signedVisits.at(i)};
    // A document goes along only if at least one visit is signed. The length is given because the
    // text has a zero byte inside, where a plain C string would end: 8 characters, the zero and 6
    // more make 15.
    if (signedVisits.contains(true))
        f.Dokument = QByteArray("%PDF-1.4\0binary", 15);
    return f;
}

// The server lives as long as the suite, but m_centre belongs to the fixture object and is
// therefore a new connection in each test. Since the tables outlive a test, SetUp empties them
// before the next one counts rows.
class SrzhWriter : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new TlsDbServer;
        s_started = StartSrzhStandIn(*s_server, Kunde, Zugangscode);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_server->Error().toStdString();
        OpenVerifiedTls(m_centre, s_server->ClientParams());
        // The order runs from the dependent rows to those they point at: documents and visits,
        // then the treatment rows, the prescriptions and last the transfer numbers. The other way
        // round would leave rows pointing at deleted ones.
        for (const char* table :
             {"abrechnung_verordnungdokument", "abrechnung_verordnungtermine",
              "abrechnung_verordnungheilmittel", "abrechnung_verordnung", "abrechnung_transfernummer"})
            m_centre.ExecSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
    qint64 count(const QString& table)
    {
        // A session of its own does not see what m_centre has written but not yet committed, so
        // this counts what others at the centre would find. The schema is part of the table name,
        // so the result does not depend on the session's default database.
        TConnection admin;
        admin.Open(s_server->AdminParams());
        return admin.SelectValue(QStringLiteral("SELECT COUNT(*) FROM extern_webservices.") + table)
            .toLongLong();
    }

    TConnection m_centre;
    static TlsDbServer* s_server;
    static bool s_started;
};

TlsDbServer* SrzhWriter::s_server = nullptr;
bool SrzhWriter::s_started = false;

} // namespace

TEST(SrzhValues, CodesTextsAndDeliveryKind)
{
    // The prefix of the prescription's id decides the code: RR gives 61 and FR gives 62.
    EXPECT_EQ(SRZHAbrechnungscode(QStringLiteral("RR00000001")), QStringLiteral("61"));
    EXPECT_EQ(SRZHAbrechnungscode(QStringLiteral("FR00000001")), QStringLiteral("62"));
    EXPECT_EQ(SRZHBezeichnung(QStringLiteral("604509")), QStringLiteral("Rehabilitationssport im Wasser"));
    // A position number without a known text gives an empty string, not an error.
    EXPECT_EQ(SRZHBezeichnung(QStringLiteral("604102")), QString());
    const TSRZHTermin no{0, 0, false}, yes{0, 0, true};
    // The kind depends on how many visits are signed: none gives 2, all give 1, and a mixture
    // gives 3.
    EXPECT_EQ(SRZHEinlieferungsart({no, no, no, no}), 2);
    EXPECT_EQ(SRZHEinlieferungsart({yes, yes, yes, yes}), 1);
    EXPECT_EQ(SRZHEinlieferungsart({yes, no, yes, no}), 3);
}

// Each run's transfer number is the id its own insert got, even when another workstation
// sends for the same IK and account at the same time.
TEST_F(SrzhWriter, TheTransferNumberComesFromItsOwnInsert)
{
    TConnection other;
    OpenVerifiedTls(other, s_server->ClientParams());
    // Both sessions insert the same IK and account, so a search for these two values would find
    // two rows. Only the id of the session's own insert tells them apart.
    const QString first = InsertSRZHTransfernummer(m_centre, QStringLiteral("510000001"), Kunde);
    const QString second = InsertSRZHTransfernummer(other, QStringLiteral("510000001"), Kunde);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_centre
                  .SelectValue(QStringLiteral("SELECT srzh_abrechnungsnummer FROM abrechnung_transfernummer "
                                              "WHERE id=") +
                               first)
                  .toString(),
              Kunde);
    // Compared as numbers, because as text "10" would sort before "9".
    EXPECT_LT(first.toLongLong(), second.toLongLong());
}

// A prescription's rows are written together with its visits and confirmation; one whose
// visits are not all written leaves nothing, and the ones before it stay.
TEST_F(SrzhWriter, APrescriptionsRowsAreWrittenAllOrNone)
{
    // One transaction spans the whole run. A prescription that fails inside it must undo only its
    // own rows, so that the commit still keeps the first and the third.
    TTransaction run(m_centre);
    const QString number = InsertSRZHTransfernummer(m_centre, QStringLiteral("510000001"), Kunde);
    ASSERT_TRUE(
        TransferSRZHFall(m_centre, number, fall(QStringLiteral("5000001"), {true, false, true, false})));
    // A prescription without visits is refused by the return value, not by an exception, and the
    // run can go on with the next one.
    EXPECT_FALSE(TransferSRZHFall(m_centre, number, fall(QStringLiteral("5000002"), {})));
    ASSERT_TRUE(TransferSRZHFall(m_centre, number, fall(QStringLiteral("5000003"), {false})));
    run.Commit();

    // Gives one row for each treatment row of a prescription; the two sub-selects count its signed
    // visits and its documents. The sorting puts 5000001 in row 0 and 5000003 in row 1, and the
    // refused 5000002 must be missing.
    const TSqlRows rows = m_centre.Select(
        QStringLiteral(
            "SELECT v.belegnummer,v.name,v.verschreibungsdatum,v.genehmigungsdatum,"
            "v.genehmigungskennzeichen,v.bruttogesamt,v.ideinlieferungsart,v.laenderkz,h.anzahl,"
            "h.bezeichnung,(SELECT COUNT(*) FROM abrechnung_verordnungtermine t WHERE "
            "t.id_heilmittel=h.id AND t.eTNB=1),(SELECT COUNT(*) FROM abrechnung_verordnungdokument d "
            "WHERE d.id_verordnung=v.id) FROM abrechnung_verordnung v JOIN "
            "abrechnung_verordnungheilmittel h ON h.id_verordnung=v.id WHERE v.id_transfernummer=") +
        number + QStringLiteral(" ORDER BY v.belegnummer"));
    ASSERT_EQ(rows.Rows.size(), 2);
    const QVariantList& a = rows.Rows.at(0);
    EXPECT_EQ(a.at(0).toString(), QStringLiteral("5000001"));
    EXPECT_EQ(a.at(1).toString(), QStringLiteral("O'Neil \"Kurt\" \\ Müller"));
    EXPECT_TRUE(a.at(2).isNull());
    EXPECT_EQ(a.at(3).toDate(), QDate(2026, 10, 2));
    EXPECT_TRUE(a.at(4).isNull());
    // The total is the sum of the visits: 4 times 6.35 is 25.40.
    EXPECT_DOUBLE_EQ(a.at(5).toDouble(), 25.4);
    // Two of the four visits are signed, which is the mixed kind 3.
    EXPECT_EQ(a.at(6).toInt(), 3);
    EXPECT_EQ(a.at(7).toString(), QStringLiteral("D"));
    EXPECT_EQ(a.at(8).toInt(), 4);
    EXPECT_EQ(a.at(9).toString(), QStringLiteral("Rehabilitationssport"));
    EXPECT_EQ(a.at(10).toInt(), 2);
    EXPECT_EQ(a.at(11).toInt(), 1);
    // The only visit of 5000003 is unsigned, so its kind is 2 and it has no document.
    EXPECT_EQ(rows.Rows.at(1).at(6).toInt(), 2);
    EXPECT_EQ(rows.Rows.at(1).at(11).toInt(), 0);
    // Four visits of the first prescription and one of the third; a sixth row would be a leftover
    // of the refused one.
    EXPECT_EQ(count(QStringLiteral("abrechnung_verordnungtermine")), 5);
    // Needs no condition, as only one prescription brought a document. Comparing all 15 bytes
    // shows that the part after the zero byte was stored too.
    EXPECT_EQ(m_centre.SelectValue(QStringLiteral("SELECT dokument FROM abrechnung_verordnungdokument"))
                  .toByteArray(),
              QByteArray("%PDF-1.4\0binary", 15));
}

// The centre's rows become visible only with the run's commit: a session that ends half-way
// leaves nothing at the centre.
TEST_F(SrzhWriter, ASessionKilledMidRunLeavesNoRow)
{
    TTransaction run(m_centre);
    const QString number = InsertSRZHTransfernummer(m_centre, QStringLiteral("510000001"), Kunde);
    ASSERT_TRUE(TransferSRZHFall(m_centre, number, fall(QStringLiteral("5000001"), {true})));
    TConnection admin;
    admin.Open(s_server->AdminParams());
    // The kill comes from another session while the run's transaction is open, and the server then
    // rolls that transaction back.
    admin.ExecSQL(QStringLiteral("KILL %1").arg(m_centre.ThreadId()));
    // A lost session has to throw. Were it reported as false, like a refused prescription, the run
    // would carry on without a connection.
    EXPECT_THROW(TransferSRZHFall(m_centre, number, fall(QStringLiteral("5000002"), {false})),
                 EDatabaseError);
    // The commit must fail loudly as well, or the caller would take the run for delivered.
    EXPECT_THROW(run.Commit(), EDatabaseError);
    // The first prescription is gone too, although its transfer had returned true: that result
    // says nothing final before the commit.
    EXPECT_EQ(count(QStringLiteral("abrechnung_transfernummer")), 0);
    EXPECT_EQ(count(QStringLiteral("abrechnung_verordnung")), 0);
    EXPECT_EQ(count(QStringLiteral("abrechnung_verordnungtermine")), 0);
}

// A client id is QV followed by eight digits at the start of the text, and what follows after a
// blank is dropped. Seven digits, another prefix or a letter among the digits give an empty
// string. Catalogue text has each run of blanks, tabs and line ends turned into one space and is
// cut at 255 characters.
TEST(ExternalProvisionValues, ClientIdAndCatalogueText)
{
    EXPECT_EQ(MandantIdOf(QStringLiteral("QV12345678")), QStringLiteral("QV12345678"));
    EXPECT_EQ(MandantIdOf(QStringLiteral("QV12345678 Zusatz")), QStringLiteral("QV12345678"));
    EXPECT_EQ(MandantIdOf(QStringLiteral("QV1234567")), QString());
    EXPECT_EQ(MandantIdOf(QStringLiteral("XV12345678")), QString());
    EXPECT_EQ(MandantIdOf(QStringLiteral("QV1234567x")), QString());
    EXPECT_EQ(NormalizeKatalogText(QStringLiteral("Reha  sport\r\nim\tWasser")),
              QStringLiteral("Reha sport im Wasser"));
    EXPECT_EQ(NormalizeKatalogText(QString(300, QLatin1Char('x'))).size(), 255);
}

TEST(ExternalProvisionValues, InsuredPersonRules)
{
    // The values are set by position, so their order must follow the fields of the struct. The
    // birth date is written as day, month and year without separators: 01031950 is 1 March 1950.
    const TKVKDaten good{QStringLiteral("1234567"), QStringLiteral(" A123456789 "), QStringLiteral("1"),
                         QStringLiteral("5"),       QStringLiteral(" Müller "),     QStringLiteral("Anna"),
                         QStringLiteral("Markt 1"), QStringLiteral("04109"),        QStringLiteral("Leipzig"),
                         QStringLiteral("01031950")};
    const TVersichertenDaten d = GetVersichertenDaten(good);
    // The seven-digit fund number gets 10 put in front: 1234567 becomes 101234567.
    EXPECT_EQ(d.VersKasse, QStringLiteral("101234567"));
    EXPECT_EQ(d.VersNr, QStringLiteral("A123456789"));
    EXPECT_EQ(d.VersStatus, QStringLiteral("10005"));
    EXPECT_EQ(d.Nachname, QStringLiteral("Müller"));
    EXPECT_EQ(d.GebDatum, EncodeDate(1950, 3, 1));

    // Each case spoils one field of a valid record, so only the rule for that field can raise the
    // message. An insured number of blanks counts as missing. A date that is present but
    // impossible, such as 31 February or one with a letter in it, has a message different from
    // that of an empty one.
    struct Case
    {
        std::function<void(TKVKDaten&)> change;
        const char* message;
    } cases[] = {
        {[](TKVKDaten& k) { k.KK_Nummer = QStringLiteral("12345678"); }, "Ungültige Kassennummer"},
        {[](TKVKDaten& k) { k.VersichertenNr = QStringLiteral("  "); }, "Ungültige Versichertennummer"},
        {[](TKVKDaten& k) { k.Versichertenstatus.clear(); }, "Ungültiger Versichertenstatus"},
        {[](TKVKDaten& k) { k.Familienname.clear(); }, "Nachname fehlt"},
        {[](TKVKDaten& k) { k.Vorname.clear(); }, "Vorname fehlt"},
        {[](TKVKDaten& k) { k.Strasse.clear(); }, "Strasse fehlt"},
        {[](TKVKDaten& k) { k.PLZ.clear(); }, "Postleitzahl fehlt"},
        {[](TKVKDaten& k) { k.Ortsname.clear(); }, "Ortsname fehlt"},
        {[](TKVKDaten& k) { k.Geburtsdatum.clear(); }, "Geburtsdatum fehlt"},
        {[](TKVKDaten& k) { k.Geburtsdatum = QStringLiteral("31021950"); }, "Geburtsdatum ungültig"},
        {[](TKVKDaten& k) { k.Geburtsdatum = QStringLiteral("0103195x"); }, "Geburtsdatum ungültig"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one from reaching the next.
        TKVKDaten k = good;
        c.change(k);
        try {
            GetVersichertenDaten(k);
            ADD_FAILURE() << c.message << " not raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

class ExternalProvision : public DbTest
{
};

// The provision's rows keep every text as typed, number the visits and write amounts with a point.
TEST_F(ExternalProvision, WritesThePrescriptionAndItsVisits)
{
    TArsVerordnung v;
    v.Mandant_ID = QStringLiteral("QV00000001");
    v.Rezept_ID = QStringLiteral("RR00000007");
    v.Standort_ID = 1;
    v.Bereitstellung_Datum = EncodeDateTime(2026, 12, 13, 8, 15, 30, 0);
    v.Abrechnung_IK = QStringLiteral("510000001");
    v.Abrechnung_BN = QStringLiteral("5000000");
    v.VerordnetAm = EncodeDate(2026, 9, 1);
    v.GenehmigtAm = EncodeDate(2026, 9, 15);
    v.Versicherter.Nachname = QStringLiteral("O\"Neil \\ Müller");
    v.Versicherter.Vorname = QStringLiteral("Anna");
    v.Versicherter.GebDatum = EncodeDate(1950, 3, 1);
    v.TarifKennzeichen = QStringLiteral("12345");
    // The text has a double blank and a line end, which must both be gone from the stored lines.
    const QList<TArsLeistung> visits = {
        {EncodeDate(2026, 11, 2), QStringLiteral("604503"), QStringLiteral("Reha  sport\r\nGruppe"), 6.35},
        {EncodeDate(2026, 11, 9), QStringLiteral("604503"), QStringLiteral("Reha  sport\r\nGruppe"), 6.35},
    };
    WriteBereitstellungExtern(Conn(), v, visits);

    const TSqlRows head = Conn().Select(QStringLiteral("SELECT "
                                                       "Nachname,GenehmigtAM,GenehmigtAZ,Abrechnung_Datum,"
                                                       "Status,Status_Datum,RezeptGebuehr,TarifKennzeichen "
                                                       "FROM tab_ars_verordnungen"));
    ASSERT_EQ(head.Rows.size(), 1);
    // The name, unlike the catalogue text, is stored exactly as given, with its quote and
    // backslash.
    EXPECT_EQ(head.Rows[0][0].toString(), QStringLiteral("O\"Neil \\ Müller"));
    EXPECT_EQ(head.Rows[0][1].toDate(), QDate(2026, 9, 15));
    // The approval date is stored twice, as a date in the column before and here as the text
    // 2026-09-15.
    EXPECT_EQ(head.Rows[0][2].toString(), QStringLiteral("2026-09-15"));
    EXPECT_TRUE(head.Rows[0][3].isNull());
    EXPECT_EQ(head.Rows[0][4].toInt(), 1);
    // The status takes its day from the provision's date and time.
    EXPECT_EQ(head.Rows[0][5].toDate(), QDate(2026, 12, 13));
    EXPECT_DOUBLE_EQ(head.Rows[0][6].toDouble(), 0.0);
    const TSqlRows lines = Conn().Select(QStringLiteral(
        "SELECT LfdNr,Leistung_Datum,Bezeichnung,Menge,EinzelPreis FROM tab_ars_leistungen ORDER BY LfdNr"));
    ASSERT_EQ(lines.Rows.size(), 2);
    // Numbering starts at 1 and follows the order of the list passed in.
    EXPECT_EQ(lines.Rows[0][0].toInt(), 1);
    EXPECT_EQ(lines.Rows[1][0].toInt(), 2);
    EXPECT_EQ(lines.Rows[1][1].toDate(), QDate(2026, 11, 9));
    EXPECT_EQ(lines.Rows[0][2].toString(), QStringLiteral("Reha sport Gruppe"));
    EXPECT_DOUBLE_EQ(lines.Rows[0][3].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(lines.Rows[0][4].toDouble(), 6.35);

    // The same provision twice is refused by the table's key, not written twice.
    EXPECT_THROW(WriteBereitstellungExtern(Conn(), v, {}), EDatabaseError);
}

// A price change inside the period reaches the visits from its day on.
TEST_F(ExternalProvision, EachVisitIsPricedByTheCatalogueRowOfItsDay)
{
    // Two rows for the same position differ in their first valid day. The doubled backslash leaves
    // \n for MySQL, which stores it as a line break inside the text.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_hmk_rehakatalog (RehaKatNr,RehaPosNr,GueltigAb,Bezeichnung,Wert,"
                       "WertInCent,TK) VALUES (1,'604503','2026-01-01','Reha  sport',6.00,600,'12345'),"
                       "(1,'604503','2026-11-05','Reha sport\\nneu',6.35,635,'1234')"));
    // 4 November is the last day before the new price, so the row from January still applies.
    const TKatalogZeile before = KatalogZeileAm(Conn(), 1, QStringLiteral("604503"), EncodeDate(2026, 11, 4));
    EXPECT_DOUBLE_EQ(before.Preis, 6.0);
    EXPECT_EQ(before.Bezeichnung, QStringLiteral("Reha sport"));
    EXPECT_EQ(before.TarifKennzeichen, QStringLiteral("12345"));
    // The first valid day itself already belongs to the new row.
    const TKatalogZeile from = KatalogZeileAm(Conn(), 1, QStringLiteral("604503"), EncodeDate(2026, 11, 5));
    EXPECT_DOUBLE_EQ(from.Preis, 6.35);
    // The four-digit value 1234 comes back as empty, whereas the five-digit 12345 above is kept.
    EXPECT_EQ(from.TarifKennzeichen, QString());
    try {
        // The day before the earliest row has no price. The lookup must throw and not fall back to
        // the nearest later row, or the visit would be billed at a price not yet valid.
        KatalogZeileAm(Conn(), 1, QStringLiteral("604503"), EncodeDate(2025, 12, 31));
        ADD_FAILURE() << "a day before the catalogue has a price";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler bei Auslesen des Abrechnungskatalogs"));
    }
}

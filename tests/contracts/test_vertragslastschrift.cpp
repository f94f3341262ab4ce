// Direct-debit files of contract invoices: SEPA first and recurring debits, DTAUS, and the rule
// that files and stored rows appear together or not at all.
#include "components/dtaus.h"
#include "components/sepa.h"
#include "contractfixture.h"
#include "contracts/vertragslastschrift.h"
#include "contracttesthelpers.h"
#include "support/berlintime.h"
#include "support/printers.h"
#include "support/sepaschema.h"
#include "support/sourcedir.h"
#include "support/workerworkstation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened comes back as the text <missing>, so a comparison with it fails
// visibly and cannot be confused with a file that exists but is empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList folder(const QTemporaryDir& dir)
{
    // Hidden files are listed too, so a leftover with a leading dot would also break the checks
    // for an empty folder. Sorting by name puts _ELAS before _FLAS, the order the expected lists
    // use.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Compares with the reference file; a new reference is written beside the build for review.
void expectReference(const QByteArray& actual, const char* name)
{
    const QString path = TestDataDir(QStringLiteral("contracts")) + QLatin1Char('/') + QLatin1String(name);
    const QByteArray expected = readFile(path);
    // A missing reference reads as <missing> and therefore differs as well. Writing the actual
    // bytes to the temp folder does not make the test pass: the comparison below still runs and
    // fails until the reference in the test data matches.
    if (expected != actual) {
        QFile out(QDir::tempPath() + QLatin1Char('/') + QLatin1String(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    EXPECT_EQ(QString::fromUtf8(actual), QString::fromUtf8(expected)) << name;
}

// Pins the date the DTAUS writer takes as today to 2 May 2024, the day the fixture sets for the
// database, so the output does not depend on when the tests run.
class PinnedDta : public TOstraDevDTAWriter
{
protected:
    QDate Today() const override { return QDate(2024, 5, 2); }
};

// The list as the export sees it: every debit row that can be chosen is selected, the demanded
// and reminded ones too.
QList<TRechnungsZeile> SelectedRows(TConnection& Connection, TDateTime billing)
{
    // Describes provider DL00000001 with its two accounts, of which just the first is ticked, over
    // all locations. It works on the connection passed in, because the worker processes below load
    // their lists over connections of their own.
    TRechnungsQuelle s;
    s.Dienstleister_ID = QStringLiteral("DL00000001");
    s.Konto[0] = QStringLiteral("BK00000900");
    s.Konto[1] = QStringLiteral("BK00000901");
    s.KontoGewaehlt[0] = true;
    s.AlleStandorte = true;
    s.Abrechnungsdatum = billing;
    QList<TRechnungsZeile> rows = LadeRechnungen(Connection, s, true);
    // A row that is due must have been offered as selectable by the loader, so a blocked one stays
    // blocked. For a stored row the status decides, whatever its mark: demanded and reminded
    // debits are taken, paid ones are not.
    for (TRechnungsZeile& z : rows)
        if (z.ZahlungsArt == zaLastschrift &&
            (z.Status == rsFaellig ? z.FSEL == selWaehlbar : z.Status < rsBezahlt))
            z.FSEL = selGewaehlt;
    return rows;
}

} // namespace

TEST(Lastschrift, FileNamesCollectionDateAndMandateDate)
{
    // Just the extension of the file name itself is looked at: the folder called a.xml stays as it
    // is, and the suffix goes before the last .xml.
    EXPECT_EQ(SepaDateiName(QStringLiteral("/a.xml/b.xml"), QStringLiteral("_ELAS")),
              QStringLiteral("/a.xml/b_ELAS.xml"));
    // The extension keeps its spelling, here in capitals.
    EXPECT_EQ(SepaDateiName(QStringLiteral("/a/lauf.XML"), QStringLiteral("_FLAS")),
              QStringLiteral("/a/lauf_FLAS.XML"));
    // A name without an extension gets .xml after the suffix.
    EXPECT_EQ(SepaDateiName(QStringLiteral("/a/lauf"), QStringLiteral("_ELAS")),
              QStringLiteral("/a/lauf_ELAS.xml"));
    // The first and the recurring debits of one run go to separate files, so equal names would let
    // one overwrite the other.
    EXPECT_NE(SepaDateiName(QStringLiteral("/a/lauf"), QStringLiteral("_ELAS")),
              SepaDateiName(QStringLiteral("/a/lauf"), QStringLiteral("_FLAS")));

    struct Case
    {
        TDateTime billing, today, expected;
    };
    // The collection date is the billing date, but not before an earliest day counted from today:
    // from Friday 1 March that is Tuesday 5 March. Billing on 1 March is moved to the 5th, billing
    // on the 20th or exactly on the 5th stays. The fractions are times of day and must not shift
    // the result.
    for (const Case& c : {Case{D(2024, 3, 1), D(2024, 3, 1) + 0.9, D(2024, 3, 5)},
                          Case{D(2024, 3, 20) + 0.3, D(2024, 3, 1), D(2024, 3, 20)},
                          Case{D(2024, 3, 5), D(2024, 3, 1), D(2024, 3, 5)}})
        EXPECT_EQ(text(SepaEinzugsdatum(c.billing, c.today)), text(c.expected));

    TRechnungsZeile z;
    z.Kunden_ID = QStringLiteral("KN00000123");
    z.Standort_ID = 1;
    z.GueltigAb = D(2024, 4, 1);
    // The signature date is the contract's start on 1 April, both when the debit date is empty and
    // when it lies a month earlier. The mandate id joins the customer number and the location
    // padded to three digits: KN00000123 and 1 give KN00000123001.
    for (TDateTime von : {NullDate, D(2024, 3, 1)}) {
        z.LastschriftVon = von;
        TOstraDevSepaDatensatz d;
        FillSepaDatensatz(d, z);
        EXPECT_EQ(d.DtOfSgntr, QDate(2024, 4, 1));
        EXPECT_EQ(d.MndtId, QStringLiteral("KN00000123001"));
    }
}

// Only a debit stored as paid was collected, on the day it was booked as paid; a debit reminded
// again after a payment (a returned debit) keeps that day stored but is open again.
TEST(Lastschrift, ADebitWasCollectedOnlyWhileItIsStoredAsPaid)
{
    const struct
    {
        int art, status;
        // The day comes from the status date: the second case has no invoice date and still counts
        // as collected on 3 April. In the third case the invoice date of 2 April remains from the
        // earlier payment, but the reminded status makes the result null. A paid cash invoice
        // gives null too, as it is no debit.
        TDateTime statusDatum, rechnungsDatum, collected;
    } cases[] = {
        {zaLastschrift, rsBezahlt, D(2024, 4, 2), D(2024, 4, 2) + 0.5, D(2024, 4, 2)},
        {zaLastschrift, rsBezahlt, D(2024, 4, 3), NullDate, D(2024, 4, 3)},
        {zaLastschrift, rsGemahnt, D(2024, 5, 10), D(2024, 4, 2), NullDate},
        {zaLastschrift, rsGefordert, D(2024, 5, 3), NullDate, NullDate},
        {zaLastschrift, rsFaellig, NullDate, NullDate, NullDate},
        {zaBarzahlung, rsBezahlt, D(2024, 4, 2), D(2024, 4, 2), NullDate},
    };
    for (const auto& c : cases) {
        TRechnungsZeile z;
        z.ZahlungsArt = c.art;
        z.Status = c.status;
        z.StatusDatum = c.statusDatum;
        z.RechnungsDatum = c.rechnungsDatum;
        EXPECT_EQ(text(LastschriftEingezogenAm(z)), text(c.collected)) << c.art << " " << c.status;
    }
}

// Fixture for the exports against a real database. SetUp stores one provider with two accounts;
// the tests add contracts and invoices by SQL, load them with selectedRows(), hand them to an
// export together with konto(), and then compare the stored rows with the files in a temporary
// folder.
class DebitTest : public ContractTest
{
protected:
    // The files carry their creation time in UTC: a German workstation's noon in May is 10:00Z,
    // whatever zone the machine running the tests is in.
    BerlinTime m_berlin;

    void SetUp() override
    {
        ContractTest::SetUp();
        exec(QStringLiteral("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID,Name_1,BK1_ID,BK2_ID)"
                            " VALUES ('DL00000001','Sport GmbH','BK00000900','BK00000901')"));
        exec(QStringLiteral(
            "INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber) VALUES"
            " ('BK00000900',1,'37040044','532013000','Sport GmbH'),"
            " ('BK00000901',1,'50010517','5407324924','Andere Bank')"));
        // The creditor id is keyed by provider and account and stored with a blank at either end.
        // Just BK00000900 has one, the account that konto() reads and the list ticks.
        exec(QStringLiteral("INSERT INTO systab_global_values (name,value) VALUES"
                            " ('GID_DL00000001_BK00000900',' DE98ZZZ09999999999 ')"));
        // The database's day decides what is due and which date a paid row gets, so it has to be
        // set before a test loads its list.
        setToday("2024-05-02");
    }

    // A monthly debit contract of Betrag a month, with the customer's account at its location.
    static void contract(const char* id, const char* kunde, const char* name, int standort = 1,
                         const char* betrag = "30", const char* blz = "37040044")
    {
        // IGNORE lets a test give one customer several contracts: the customer and account already
        // there are kept, so a different name or bank code in a later call for the same customer
        // and location has no effect.
        exec(
            QStringLiteral(
                "INSERT IGNORE INTO tab_kunden (Kunden_ID,StandortID,Name_1,Name_2) VALUES (%1,%2,'Anna',%3)")
                .arg(q(kunde))
                .arg(standort)
                .arg(q(name)));
        // The account id is B and the last nine characters of the customer number: KD00000001
        // gives BD00000001, the id a test below uses to change the account holder.
        const QByteArray bk = "B" + QByteArray(kunde).right(9);
        exec(QStringLiteral(
                 "INSERT IGNORE INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber)"
                 " VALUES (%1,%2,%3,'1234567890',%4)")
                 .arg(q(bk.constData()))
                 .arg(standort)
                 .arg(q(blz), q(name)));
        // Interval 12 is monthly and payment kind 2 is debit. With no invoice stored, the period
        // due on 2 May 2024 ends on 31 May; the tests use that end date when an invoice has to
        // cover the same period.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,"
                 "BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,LastschriftErteilt,LastschriftVon,"
                 "GueltigAb) VALUES (%1,%2,%3,'DL00000001',%4,'BK00000900',12,2,1,'2024-03-15','2024-04-01')")
                 .arg(q(id))
                 .arg(standort)
                 .arg(q(kunde), q(bk.constData())));
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,"
                 "Kosten_Intervall) VALUES (%1,%2,1,%3,12)")
                 .arg(q(id))
                 .arg(standort)
                 .arg(QString::fromLatin1(betrag)));
    }

    // Stores an invoice directly, past the export. The row is selected from the contract, so
    // contract() must have run for the same id and location: otherwise the statement inserts
    // nothing and reports no error. The amount goes into the SQL as plain text, so 0.125 or 10.005
    // reaches the database without passing through a double here.
    static void invoice(const char* id, const char* ende, int status, const char* betrag, int kind,
                        int standort = 1)
    {
        // With the customer's account of the contract.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,"
                 "ZahlungsIntervall,ZahlungsBetrag,ZahlungsArt,Status,StatusDatum,BKID_Dienstleister,"
                 "BKID_Kunde) SELECT Rezept_ID,StandortID,%3,12,%4,%5,%6,'2024-04-30','BK00000900',BK_ID"
                 " FROM tab_vertraege WHERE Rezept_ID=%1 AND StandortID=%2")
                 .arg(q(id))
                 .arg(standort)
                 .arg(q(ende), QString::fromLatin1(betrag))
                 .arg(kind)
                 .arg(status));
    }

    QList<TRechnungsZeile> selectedRows(TDateTime billing) { return SelectedRows(conn(), billing); }

    TLastschriftKonto konto()
    {
        TLastschriftKonto k;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(
            LeseLastschriftKonto(conn(), QStringLiteral("DL00000001"), QStringLiteral("BK00000900"), k));
        return k;
    }

    // Counts over all locations and includes paid debits a test stored itself with invoice(), so
    // expected numbers may be higher than the rows exported.
    static int paidDebits()
    {
        return value(QStringLiteral(
                         "SELECT COUNT(*) FROM tab_vertraege_rechnungen WHERE Status=4 AND ZahlungsArt=2"))
            .toInt();
    }
};

TEST_F(DebitTest, SepaSplitsFirstAndRecurringDebitsAndStoresEveryRowAsPaid)
{
    contract("VG00000001", "KD00000001", "Adler"); // first debit of the customer
    contract("VG00000002", "KD00000001", "Adler"); // the same customer again: recurring
    contract("VG00000003", "KD00000002", "Berg");  // debited before at location 2 only: first
    contract("VG00000013", "KD00000002", "Berg", 2);
    invoice("VG00000013", "2024-04-30", rsBezahlt, "30", zaLastschrift, 2);
    contract("VG00000004", "KD00000003", "Cramer"); // demanded debit of 0.125 EUR: recurring
    invoice("VG00000004", "2024-05-31", rsGefordert, "0.125", zaLastschrift);
    contract("VG00000005", "KD00000004", "Dörr"); // reminded debit of 0.375 EUR: recurring
    invoice("VG00000005", "2024-05-31", rsGemahnt, "0.375", zaLastschrift);

    QList<TRechnungsZeile> rows = selectedRows(D(2024, 5, 2));
    for (TRechnungsZeile& z : rows) {
        // The contract at location 2 is billed to 30 April, so its May is due as well. Blocking
        // its row keeps it out of this run; it is there just to show that a debit at another
        // location does not make the customer's debit at location 1 recurring.
        z.FSEL = z.Standort_ID == 1 ? z.FSEL : selGesperrt;
        // The creditor comes from the ticked account, whatever the row's own account shows.
        z.KIHDL = QStringLiteral("Jemand Anderes");
        z.BLZDL.clear();
    }
    QTemporaryDir dir;
    int count = 0;
    const TLastschriftErgebnis r =
        ExportSepa(conn(), rows, konto(), D(2024, 5, 2), dir.filePath(QStringLiteral("lauf.xml")), count);
    EXPECT_EQ(r.Ausgelassen, QStringList{});
    // Three due rows, VG00000001 to VG00000003, and the demanded and the reminded one.
    EXPECT_EQ(r.Gespeichert, 5);
    // The same variable goes into the second run below without a reset, still holding 2.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(folder(dir), (QStringList{QStringLiteral("lauf_ELAS.xml"), QStringLiteral("lauf_FLAS.xml")}));
    const QByteArray elas = readFile(dir.filePath(QStringLiteral("lauf_ELAS.xml")));
    const QByteArray flas = readFile(dir.filePath(QStringLiteral("lauf_FLAS.xml")));
    EXPECT_EQ(SepaSchemaErrors(elas), QString());
    EXPECT_EQ(SepaSchemaErrors(flas), QString());
    expectReference(elas, "vertraege_lauf_ELAS.xml");
    expectReference(flas, "vertraege_lauf_FLAS.xml");
    // Half a cent goes to the even cent: 12.5 cents become 12 and 37.5 become 38. Both amounts are
    // exact in binary, so these are true ties.
    EXPECT_TRUE(flas.contains("<InstdAmt Ccy=\"EUR\">0.12</InstdAmt>"));
    EXPECT_TRUE(flas.contains("<InstdAmt Ccy=\"EUR\">0.38</InstdAmt>"));
    // Billed and exported on Thursday 2 May, the debits are collected on Monday 6 May, the
    // earliest day as in the collection date test above.
    EXPECT_TRUE(elas.contains("<ReqdColltnDt>2024-05-06</ReqdColltnDt>"));
    // The five rows of this run and the paid April invoice at location 2.
    EXPECT_EQ(paidDebits(), 6);
    // One distinct line for all rows of the location means that the demanded and the reminded
    // invoice, stored with a status date of 30 April, were restamped with the day of the export
    // too.
    EXPECT_EQ(strings(QStringLiteral("SELECT DISTINCT CONCAT_WS(' ',StatusDatum,RechnungsDatum)"
                                     " FROM tab_vertraege_rechnungen WHERE Standort_ID=1")),
              QStringList{QStringLiteral("2024-05-02 00:00:00 2024-05-02 00:00:00")});

    // The next run numbers its documents on; with both files written they end in :3 and :4.
    contract("VG00000006", "KD00000005", "Eibe");
    // By June the contracts billed to 31 May are due again and give recurring debits, while the
    // new customer gives a first one, so this run needs both files again.
    setToday("2024-06-02");
    rows = selectedRows(D(2024, 6, 2));
    QTemporaryDir second;
    const TLastschriftErgebnis r2 =
        ExportSepa(conn(), rows, konto(), D(2024, 6, 2), second.filePath(QStringLiteral("juni")), count);
    EXPECT_EQ(folder(second),
              (QStringList{QStringLiteral("juni_ELAS.xml"), QStringLiteral("juni_FLAS.xml")}));
    EXPECT_TRUE(readFile(second.filePath(QStringLiteral("juni_ELAS.xml"))).contains(":3</MsgId>"));
    EXPECT_TRUE(readFile(second.filePath(QStringLiteral("juni_FLAS.xml"))).contains(":4</MsgId>"));
    EXPECT_EQ(SepaSchemaErrors(readFile(second.filePath(QStringLiteral("juni_FLAS.xml")))), QString());
}

TEST_F(DebitTest, RowsABankWouldRejectAreLeftOutAndStayDue)
{
    contract("VG00000001", "KD00000001", "Adler");
    // A bank code of four digits where eight are needed. The row still gets into the list and is
    // selected; it is refused during the export.
    contract("VG00000002", "KD00000002", "Berg", 1, "30", "1234");
    QTemporaryDir dir;
    int count = 0;
    const TLastschriftErgebnis r = ExportSepa(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
                                              dir.filePath(QStringLiteral("a.xml")), count);
    // ASSERT, because the next check reads the first entry and must not run on an empty list.
    ASSERT_EQ(r.Ausgelassen.size(), 1);
    EXPECT_TRUE(r.Ausgelassen[0].startsWith(QStringLiteral("Vertrag VG00000002 (Berg, Anna): ")))
        << r.Ausgelassen[0].toStdString();
    EXPECT_EQ(folder(dir), QStringList{QStringLiteral("a_ELAS.xml")});
    EXPECT_EQ(strings(QStringLiteral("SELECT Vertrag_ID FROM tab_vertraege_rechnungen")),
              QStringList{QStringLiteral("VG00000001")});
    EXPECT_EQ(selectedRows(D(2024, 5, 2)).size(), 2); // stored and still due

    // The same with the DTAUS writer: it refuses the record itself.
    exec(QStringLiteral("DELETE FROM tab_vertraege_rechnungen"));
    // With the stored rows deleted VG00000001 is due again, so the DTAUS export starts from the
    // same two contracts as the SEPA one.
    PinnedDta dta;
    const TLastschriftErgebnis d = ExportDta(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
                                             dir.filePath(QStringLiteral("lauf.DTA")), dta);
    ASSERT_EQ(d.Ausgelassen.size(), 1);
    EXPECT_TRUE(d.Ausgelassen[0].contains(
        QStringLiteral("Die Abrechnung wird nicht in die Lastschrifterstellung übernommen.")));
    EXPECT_EQ(d.Dateien, QStringList{dir.filePath(QStringLiteral("lauf.DTA"))});
    // A DTAUS file opens with its header record: the length 0128, the record type A and LK, the
    // mark for debits.
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("lauf.DTA"))).startsWith("0128ALK"));
    EXPECT_EQ(paidDebits(), 1);
}

TEST_F(DebitTest, ARowWithoutMandateDateIsLeftOutAndANameWithLineBreaksIsBlanked)
{
    contract("VG00000001", "KD00000001", "Adler");
    exec(
        QStringLiteral("UPDATE tab_bankverbindungen SET Kontoinhaber=CONCAT('Adler',CHAR(13),CHAR(10),'Anna',"
                       "CHAR(9),'B',CHAR(1)) WHERE BK_ID='BD00000001'"));
    // A demanded debit of a contract that has neither a mandate date nor a start any more.
    contract("VG00000002", "KD00000002", "Berg");
    invoice("VG00000002", "2024-04-30", rsGefordert, "30", zaLastschrift);
    // Without a start no new period falls due for this contract, so the demanded invoice is the
    // one row it still brings into the export.
    exec(QStringLiteral(
        "UPDATE tab_vertraege SET LastschriftVon=NULL, GueltigAb=NULL WHERE Rezept_ID='VG00000002'"));

    QTemporaryDir dir;
    int count = 0;
    const TLastschriftErgebnis r = ExportSepa(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
                                              dir.filePath(QStringLiteral("a.xml")), count);
    ASSERT_EQ(r.Ausgelassen.size(), 1);
    EXPECT_TRUE(r.Ausgelassen[0].startsWith(
        QStringLiteral("Vertrag VG00000002 (Berg, Anna): Das Lastschriftmandat hat kein Datum")))
        << r.Ausgelassen[0].toStdString();
    EXPECT_EQ(folder(dir), QStringList{QStringLiteral("a_ELAS.xml")});
    const QByteArray xml = readFile(dir.filePath(QStringLiteral("a_ELAS.xml")));
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    // Carriage return and line feed turn into a blank each, hence two after Adler, and the tab
    // into one. The control character at the end leaves no trailing blank in the name.
    EXPECT_TRUE(xml.contains("<Nm>Adler  Anna B</Nm>")) << xml.constData();
    // Status 4 is paid and 2 is demanded: the row left out keeps the status it had, so a later run
    // can take it up again.
    EXPECT_EQ(strings(QStringLiteral("SELECT CONCAT_WS(' ',Vertrag_ID,Status) FROM tab_vertraege_rechnungen"
                                     " ORDER BY Vertrag_ID")),
              (QStringList{QStringLiteral("VG00000001 4"), QStringLiteral("VG00000002 2")}));

    // With only that row left to export no file is written, and the user is told so and why.
    const TLastschriftErgebnis none = ExportSepa(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
                                                 dir.filePath(QStringLiteral("b.xml")), count);
    // VG00000001 is paid up to 31 May by now, so the run has a selected row but none it can write.
    // That is a normal result with a reason in it, unlike a run with nothing selected, which
    // throws.
    EXPECT_TRUE(none.Dateien.isEmpty());
    EXPECT_EQ(none.Gespeichert, 0);
    EXPECT_EQ(folder(dir), QStringList{QStringLiteral("a_ELAS.xml")});
    const QString hinweis = LastschriftHinweis(none);
    EXPECT_TRUE(hinweis.startsWith(QStringLiteral("Es wurde keine Lastschrift-Datei geschrieben")))
        << hinweis.toStdString();
    EXPECT_TRUE(hinweis.contains(QStringLiteral("Das Lastschriftmandat hat kein Datum")));
    EXPECT_EQ(LastschriftFortschrittText(none), QStringLiteral(" Keine Lastschrift-Datei erstellt "));
    EXPECT_EQ(LastschriftFortschrittText(r), QStringLiteral(" Lastschrift-Datei wurde erstellt "));
    // When a file was written, the hint consists of the reasons for the rows left out, without the
    // opening sentence about no file.
    EXPECT_EQ(LastschriftHinweis(r), r.Ausgelassen[0]);
}

TEST_F(DebitTest, SepaAndDtausRoundAStoredAmountAlike)
{
    // Stored unrounded; 10.005 × 100 is 1000.5000000000001 in doubles, a half cent all the same.
    contract("VG00000001", "KD00000001", "Adler");
    invoice("VG00000001", "2024-05-31", rsGefordert, "10.005", zaLastschrift);
    QTemporaryDir dir;
    int count = 0;
    const TLastschriftErgebnis r = ExportSepa(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
                                              dir.filePath(QStringLiteral("a.xml")), count);
    ASSERT_EQ(r.Dateien.size(), 1);
    const QByteArray xml = readFile(r.Dateien.first());
    // 1000.5 cents go to the even 1000. Rounding the product 1000.5000000000001 as it stands would
    // give 1001 cents. The amount is written without trailing zeros, as 10.
    EXPECT_TRUE(xml.contains("<InstdAmt Ccy=\"EUR\">10</InstdAmt>")) << xml.constData();

    // The SEPA export has set the row to paid, which would keep it out of the next selection. Back
    // at demanded, the same stored amount goes through the DTAUS writer.
    exec(QStringLiteral("UPDATE tab_vertraege_rechnungen SET Status=2"));
    PinnedDta dta;
    ExportDta(conn(), selectedRows(D(2024, 5, 2)), konto(), D(2024, 5, 2),
              dir.filePath(QStringLiteral("lauf.DTA")), dta);
    const QByteArray dtaus = readFile(dir.filePath(QStringLiteral("lauf.DTA")));
    // Skips the header record of 128 bytes and 79 bytes of the first payment record, where the
    // amount stands in eleven digits of cents: 1000 cents, the same 10.00 euros as in the SEPA
    // file.
    EXPECT_EQ(dtaus.mid(128 + 79, 11), QByteArray("00000001000"));
}

TEST_F(DebitTest, AContractYearItemIsDebitedByTheYearEachDayLiesIn)
{
    // 1000.00 a contract year, billed monthly; each contract's last invoice ends the day before
    // the due period. Cents per day 100000 / 366 in a year holding 29 February, else / 365:
    // from 28.02.2024, 15.02.-31.03.2025 is 13 days of 366 and 32 of 365 (12319.04); from
    // 29.02.2024 14 of 366 and 31 of 365 (12318.29); from 01.03.2024 45 of 365 (12328.77); from
    // 29.02.2024 again, 28.02.-31.03.2025 is 1 of 366 and 31 of 365 (8766.38).
    const struct
    {
        const char *id, *kunde, *name, *start, *billedTo;
    } contracts[] = {
        {"VG00000001", "KD00000001", "Adler", "2024-02-28", "2025-02-14"},
        {"VG00000002", "KD00000002", "Berg", "2024-02-29", "2025-02-14"},
        {"VG00000003", "KD00000003", "Cramer", "2024-03-01", "2025-02-14"},
        {"VG00000004", "KD00000004", "Dörr", "2024-02-29", "2025-02-27"},
    };
    for (const auto& c : contracts) {
        contract(c.id, c.kunde, c.name);
        exec(QStringLiteral("UPDATE tab_vertraege SET GueltigAb=%1, LastschriftVon=%1 WHERE Rezept_ID=%2")
                 .arg(q(c.start), q(c.id)));
        exec(QStringLiteral("UPDATE tab_vertraege_kosten SET Kosten_Intervall=16, Kosten_Betrag=1000"
                            " WHERE Vertrag_ID=%1")
                 .arg(q(c.id)));
        // The paid invoice fixes where the due period begins: billed to 14 February, the next one
        // starts on the 15th. It also means that all four customers were debited before, so their
        // debits are recurring and fit into one file.
        invoice(c.id, c.billedTo, rsBezahlt, "80", zaLastschrift);
    }
    setToday("2025-03-31");

    QList<TRechnungsZeile> rows = selectedRows(D(2025, 3, 31));
    QStringList due;
    // The list can hold stored invoices as well; the periods and amounts are compared for the due
    // ones.
    for (const TRechnungsZeile& z : rows)
        if (z.Status == rsFaellig)
            due << QStringLiteral("%1 %2-%3 %4")
                       .arg(z.Vertrag_ID.right(2), text(z.IntervallBeginn), text(z.IntervallEnde))
                       .arg(z.ZahlungsBetrag, 0, 'f', 6);
    // Six decimals show that the list already carries whole cents: 12319.04 cents appear as
    // 123.190000 and not as 123.1904. Screen, database and file can then agree on one amount.
    EXPECT_EQ(due, (QStringList{QStringLiteral("01 15.02.2025-31.03.2025 123.190000"),
                                QStringLiteral("02 15.02.2025-31.03.2025 123.180000"),
                                QStringLiteral("03 15.02.2025-31.03.2025 123.290000"),
                                QStringLiteral("04 28.02.2025-31.03.2025 87.660000")}));

    QTemporaryDir dir;
    int count = 0;
    const TLastschriftErgebnis r =
        ExportSepa(conn(), rows, konto(), D(2025, 3, 31), dir.filePath(QStringLiteral("a.xml")), count);
    EXPECT_EQ(r.Ausgelassen, QStringList{});
    EXPECT_EQ(r.Gespeichert, 4);
    EXPECT_EQ(strings(QStringLiteral("SELECT CONCAT_WS(' ',Vertrag_ID,ZahlungsBetrag)"
                                     " FROM tab_vertraege_rechnungen WHERE IntervallEnde='2025-03-31'"
                                     " ORDER BY Vertrag_ID")),
              (QStringList{QStringLiteral("VG00000001 123.190000"), QStringLiteral("VG00000002 123.180000"),
                           QStringLiteral("VG00000003 123.290000"), QStringLiteral("VG00000004 87.660000")}));
    ASSERT_EQ(r.Dateien.size(), 1);
    const QByteArray xml = readFile(r.Dateien.first());
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    for (const char* amount : {"123.19", "123.18", "123.29", "87.66"})
        EXPECT_TRUE(xml.contains(QByteArray("<InstdAmt Ccy=\"EUR\">") + amount + "</InstdAmt>")) << amount;
    // The sum of the four written amounts: 123.19 + 123.18 + 123.29 + 87.66.
    EXPECT_TRUE(xml.contains("<CtrlSum>457.32</CtrlSum>")) << xml.constData();
}

TEST_F(DebitTest, AnyFailureStoresNothingAndLeavesNoFile)
{
    contract("VG00000001", "KD00000001", "Adler");
    contract("VG00000002", "KD00000002", "Berg");
    contract("VG00000003", "KD00000003", "Cramer");
    const TLastschriftKonto k = konto();
    int count = 0;

    struct Case
    {
        const char* name;
        std::function<QString(const QTemporaryDir&)> file;
        // Called with the number of rows done and the exporting connection, so that a case can
        // interfere in the middle of the export.
        std::function<void(TConnection&, int)> progress;
        const char* message;
        // Set when another invoice for one of the periods is stored between loading the list and
        // exporting it.
        bool storedBefore = false;
    };
    const Case cases[] = {
        {"folder missing",
         [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("fehlt/lauf.xml")); },
         [](TConnection&, int) {}, "kann nicht geschrieben werden"},
        {"connection killed", [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("lauf.xml")); },
         [](TConnection& c, int done) {
             // Ends the exporting session from a different connection when two of the three rows
             // are done. The server rolls back what a killed session has not committed, so those
             // two must not remain stored.
             if (done == 2)
                 Conn().ExecSQL(QStringLiteral("KILL %1").arg(c.ThreadId()));
         },
         "Fehler bei Lastschrifterstellung"},
        {"period stored elsewhere after the list was loaded",
         [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("lauf.xml")); },
         [](TConnection&, int) {}, "anderen Arbeitsplatz", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM tab_vertraege_rechnungen"));
        // The export gets a connection of its own, so killing it leaves the fixture's connection
        // usable for the checks afterwards.
        TConnection export_;
        export_.Open(Params());
        // The timestamp variable belongs to one session, so the day set for the fixture's
        // connection does not hold here and has to be set again.
        export_.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2024-05-02 12:00:00')"));
        QTemporaryDir dir;
        const QList<TRechnungsZeile> rows = selectedRows(D(2024, 5, 2));
        ASSERT_EQ(rows.size(), 3);
        // This must come after the list is loaded: the export then holds VG00000003 as due
        // although its period to 31 May has been stored meanwhile, as a cash invoice. The two
        // other rows must not be stored either.
        if (c.storedBefore)
            invoice("VG00000003", "2024-05-31", rsGefordert, "30", zaBarzahlung);
        try {
            ExportSepa(export_, rows, k, D(2024, 5, 2), c.file(dir), count,
                       [&](int done) { c.progress(export_, done); });
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
        EXPECT_EQ(paidDebits(), 0);
        // The flag counts as 1 or 0: the invoice stored by the other side survives, and nothing of
        // the export is added to it.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_rechnungen")).toInt(),
                  c.storedBefore);
        EXPECT_EQ(folder(dir), QStringList{});
        // A failed run must not use up document numbers, so the counter stays where it was through
        // all three cases.
        EXPECT_EQ(count, 0);
    }

    // DTAUS: a file that cannot be saved stores nothing either.
    exec(QStringLiteral("DELETE FROM tab_vertraege_rechnungen"));
    QTemporaryDir dir;
    PinnedDta dta;
    EXPECT_THROW(ExportDta(conn(), selectedRows(D(2024, 5, 2)), k, D(2024, 5, 2),
                           dir.filePath(QStringLiteral("fehlt/lauf.DTA")), dta),
                 Exception);
    EXPECT_EQ(paidDebits(), 0);
    EXPECT_EQ(folder(dir), QStringList{});

    // Nothing selected, or no creditor id: nothing starts.
    QList<TRechnungsZeile> none = selectedRows(D(2024, 5, 2));
    // Rows are there, but all are set back to selectable, so none is chosen.
    for (TRechnungsZeile& z : none)
        z.FSEL = selWaehlbar;
    try {
        ExportSepa(conn(), none, k, D(2024, 5, 2), dir.filePath(QStringLiteral("x.xml")), count);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Es wurden keine als Lastschrift exportierbaren Abrechnungen ausgewählt."));
    }
    // A copy of the valid account with just the creditor id emptied, so that nothing else can be
    // the cause of the refusal.
    TLastschriftKonto ohne = k;
    ohne.GlaeubigerID.clear();
    try {
        ExportSepa(conn(), selectedRows(D(2024, 5, 2)), ohne, D(2024, 5, 2),
                   dir.filePath(QStringLiteral("x.xml")), count);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Keine Gläubiger-ID vorhanden - kontaktieren Sie den Support"));
    }
    EXPECT_EQ(paidDebits(), 0);
}

// Started by DebitTest.WorkstationsExportingTheSameRowsAtOnce only, never in a normal run.
TEST(DebitWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    TConnection& c = ws.Conn();
    c.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2024-05-02 12:00:00')"));
    // The list is loaded before the wait for the start signal, so all workers hold the same six
    // due rows and just the exports compete.
    const QList<TRechnungsZeile> rows = SelectedRows(c, D(2024, 5, 2));
    TLastschriftKonto k;
    ASSERT_TRUE(LeseLastschriftKonto(c, QStringLiteral("DL00000001"), QStringLiteral("BK00000900"), k));
    // Every worker writes under its own name, so the number of files in the shared folder tells
    // how many exports left one behind.
    const QString file = qEnvironmentVariable("QV_DEBIT_DIR") + QStringLiteral("/w%1.xml").arg(ws.Number);
    ws.WaitForStart();
    int count = 0;
    try {
        const TLastschriftErgebnis r = ExportSepa(c, rows, k, D(2024, 5, 2), file, count);
        // The parent test reads this line from the output: the number of rows stored, then the
        // number of files.
        std::printf("EXPORT %d %d\n", r.Gespeichert, int(r.Dateien.size()));
    } catch (const Exception& e) {
        // A worker that loses still reports a result, so the parent can tell it from one that
        // broke off. The reason goes to the error output, which the parent prints when its check
        // of the result line fails.
        std::printf("EXPORT 0 0\n");
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::fflush(stdout);
}

// Workstations exporting the same due rows at one moment: one export stores them and writes its
// file, every other one stores nothing and leaves no file.
TEST_F(DebitTest, WorkstationsExportingTheSameRowsAtOnce)
{
    // Six different customers without an earlier debit: all six are first debits and belong in a
    // single file, so the winner reports 6 rows and 1 file.
    for (int i = 1; i <= 6; ++i) {
        const QByteArray id = "VG0000000" + QByteArray::number(i);
        const QByteArray kunde = "KD0000000" + QByteArray::number(i);
        contract(id.constData(), kunde.constData(), "Kunde");
    }
    QTemporaryDir dir;
    TWorkerProcesses workers(QStringLiteral("DebitWorker.DISABLED_Run"), 4,
                             {{QStringLiteral("QV_DEBIT_DIR"), dir.path()}});
    ASSERT_TRUE(workers.StartTogether());
    int winners = 0;
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        const QStringList result = run.Line(QStringLiteral("EXPORT"));
        ASSERT_EQ(result.size(), 2) << run.Out.toStdString() << run.Err.toStdString();
        if (result[0] != QStringLiteral("0")) {
            ++winners;
            EXPECT_EQ(result, (QStringList{QStringLiteral("6"), QStringLiteral("1")}));
        }
    }
    EXPECT_EQ(winners, 1);
    // Six rows and not a multiple of it: the exports that lost have added none.
    EXPECT_EQ(paidDebits(), 6);
    EXPECT_EQ(folder(dir).size(), 1);
}

// Started by DebitTest.TwoWorkstationsDebitingAtOnce only, never in a normal run.
TEST(FirstDebitWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    TConnection& c = ws.Conn();
    c.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2024-05-02 12:00:00')"));
    TLastschriftKonto k;
    ASSERT_TRUE(LeseLastschriftKonto(c, QStringLiteral("DL00000001"), QStringLiteral("BK00000900"), k));
    const QString dir = qEnvironmentVariable("QV_DEBIT_DIR");
    const int rounds = qEnvironmentVariableIntValue("QV_DEBIT_ROUNDS");
    int count = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Each workstation debits its own contract of the round.
        const QString own = QStringLiteral("VG000000%1%2").arg(round).arg(ws.Number);
        // Loaded anew in each round, because the rounds before have stored rows. All rows but the
        // worker's own are then blocked, so the two exports never claim the same invoice.
        QList<TRechnungsZeile> rows = SelectedRows(c, D(2024, 5, 2));
        for (TRechnungsZeile& z : rows)
            if (z.Vertrag_ID != own)
                z.FSEL = selGesperrt;
        // One wait per round, matched by one StartTogether() in the parent; the two loops must run
        // equally often.
        ws.WaitForStart();
        // Stays ERROR when the export throws or does not give exactly one file, so the parent's
        // comparison fails for that round.
        QString kind = QStringLiteral("ERROR");
        try {
            const TLastschriftErgebnis r =
                ExportSepa(c, rows, k, D(2024, 5, 2),
                           dir + QStringLiteral("/r%1w%2.xml").arg(round).arg(ws.Number), count);
            // A worker exports a single row, so the one file's name tells how the debit was
            // classed: _ELAS for a first debit, otherwise recurring.
            if (r.Dateien.size() == 1)
                kind = r.Dateien[0].endsWith(QStringLiteral("_ELAS.xml")) ? QStringLiteral("FRST")
                                                                          : QStringLiteral("RCUR");
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::printf("ROUND%d %s\n", round, qPrintable(kind));
        std::fflush(stdout);
    }
}

// Two workstations debiting at the same moment, each its own contract. Of one customer: only one
// of the debits may go out as the customer's first, the other one follows it as recurring. Of two
// customers: both are first debits, and neither export fails because the other one ran.
TEST_F(DebitTest, TwoWorkstationsDebitingAtOnce)
{
    // Has to stay below ten, since contract and customer ids have one digit for the round.
    const int rounds = 8;
    const auto oneCustomer = [](int round) { return round <= 4; };
    for (int round = 1; round <= rounds; ++round) {
        for (int n = 1; n <= 2; ++n) {
            // Each round has fresh customers, as one debited in an earlier round could no longer
            // give a first debit. In round 3 both contracts belong to KD00000031, in round 6 to
            // KD00000061 and KD00000062.
            const QByteArray kunde =
                "KD000000" + QByteArray::number(round) + QByteArray::number(oneCustomer(round) ? 1 : n);
            contract(("VG000000" + QByteArray::number(round) + QByteArray::number(n)).constData(),
                     kunde.constData(), "Kunde");
        }
    }
    QTemporaryDir dir;
    TWorkerProcesses workers(QStringLiteral("FirstDebitWorker.DISABLED_Run"), 2,
                             {{QStringLiteral("QV_DEBIT_DIR"), dir.path()},
                              {QStringLiteral("QV_DEBIT_ROUNDS"), QString::number(rounds)}},
                             rounds);
    for (int round = 1; round <= rounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    for (int round = 1; round <= rounds; ++round) {
        QStringList kinds;
        for (const TWorkerRun& run : runs) {
            ASSERT_TRUE(run.Finished);
            // A missing line gives an empty text, which fails the comparison below instead of
            // reading past the end of the list.
            kinds << run.Line(QStringLiteral("ROUND%1").arg(round)).value(0);
        }
        // Which of the two workers comes first is open, so the kinds are compared in sorted order.
        kinds.sort();
        const QStringList expected = oneCustomer(round)
                                         ? QStringList{QStringLiteral("FRST"), QStringLiteral("RCUR")}
                                         : QStringList{QStringLiteral("FRST"), QStringLiteral("FRST")};
        EXPECT_EQ(kinds, expected) << "round " << round << ": " << runs[0].Err.toStdString()
                                   << runs[1].Err.toStdString();
    }
    // Both debits of all eight rounds are stored, 16 in all, so no export was lost to the other
    // one.
    EXPECT_EQ(paidDebits(), 2 * rounds);
}

// The direct transfer to the database centre as a method of the billing run, against a second
// private server with TLS in the centre's place.
#include "billing/abrechnung_gkv.h"
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/srzhrun.h"
#include "billing/transfer/transfermodules.h"
#include "billingfixture.h"
#include "core/data/belegnummer.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "srzhstandin.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Kunde = QStringLiteral("K4711");
// Holds a single and a double quote, so a login that put the code unescaped into a quoted string
// would fail.
const QString Zugangscode = QStringLiteral("Zugang'7\"");

// What run() brings back after the billing run object is gone. Ok stays false when Ausfuehren
// throws; an empty Error next to a false Ok means the run ended without an exception.
struct Outcome
{
    bool Ok = false;
    QString Error;
    // Texts are appended with a newline after each, so the tests search with contains() instead of
    // comparing the whole.
    QString Hints;
    bool LoginShown = false;
};

} // namespace

// Works with two databases: the billing side of the base fixture, reached through Conn(), exec()
// and Rows(), and the centre's side on s_server, read through separate admin connections. The
// server lives for the whole suite, while settings, folder and table contents are set up anew for
// each test, so a test may count rows at the centre from zero.
class SrzhRun : public BillingRunFixture
{
protected:
    // Starting the server once saves a start per test. The result is kept and not asserted here;
    // SetUp asserts it, so a failed start shows up in each test with the server's own error text.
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
        // A fatal failure in SetUp keeps gtest from running the test body, so no test talks to a
        // server that did not start.
        ASSERT_TRUE(s_started) << s_server->Error().toStdString();
        BillingRunFixture::SetUp();
        RegisterTransferModules();
        // Keeps the settings that were in force, because TearDown writes this value back under
        // arSRZH.
        m_settings = PointSrzhAt(*s_server);
        // The setter hands back the renderer in place before, which TearDown puts in again.
        m_renderer = SetSignatureRenderer(&RenderSignatureText);
        // Confirmations land below this folder. gtest builds a new fixture object per test, so
        // each test starts with an empty one.
        SetXmlBasisOrdner(m_folder.path());
        TConnection admin;
        admin.Open(s_server->AdminParams());
        // The order runs from dependent rows to the rows they point at: visits refer to positions,
        // positions and documents to prescriptions, prescriptions to the transfer number. Turned
        // round, the deletes would fail wherever foreign keys are enforced.
        for (const char* table :
             {"abrechnung_verordnungdokument", "abrechnung_verordnungtermine",
              "abrechnung_verordnungheilmittel", "abrechnung_verordnung", "abrechnung_transfernummer"})
            admin.ExecSQL(QStringLiteral("DELETE FROM extern_webservices.") + QLatin1String(table));
        exec(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
            "VALUES (1,'L','Leipzig Mitte','Leipzig Mitte'),(2,'H','Halle Süd','Halle Süd'),"
            "(3,'D','Dessau','Dessau')"));
        // The three rows cover the cases of the lookup: location 1 has a value under the
        // mixed-case name, location 2 an entry with an empty value, location 3 a value under the
        // upper-case name. Just location 2 counts as lacking its tariff area.
        exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                            "('Tarifbereich','14',1),('TARIFBEREICH','',2),('TARIFBEREICH','15',3)"));
    }

    void TearDown() override
    {
        // Other tests of the process expect the installation's values.
        SaveRechenzentrumSettings(arSRZH, m_settings);
        SetSignatureRenderer(m_renderer);
        // The temporary folder is deleted with the fixture object soon after this, so the
        // process-wide path must not go on pointing at it.
        SetXmlBasisOrdner(QString());
        BillingRunFixture::TearDown();
    }

    // Counts over a connection of its own, so rows that a run wrote but did not commit are not
    // taken for transferred ones.
    static qint64 centreCount(const char* Table)
    {
        TConnection admin;
        admin.Open(s_server->AdminParams());
        return admin
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM extern_webservices.") + QLatin1String(Table))
            .toLongLong();
    }

    // Tells run() what to do about the login: the first two press the matching button, the last
    // installs no watcher at all.
    enum TLogin
    {
        Anmelden,
        Abbrechen,
        // The login must not come up; a dialog that does ends the test run.
        KeinLogin
    };

    // Runs the transfer; the login dialog is answered as Login says.
    Outcome run(const QStringList& Entries, TLogin Login = Anmelden,
                const std::function<void(TAbrechnungslauf&)>& Adjust = {})
    {
        TAbrechnungslauf L(&Conn());
        L.SetIK(QStringLiteral("123456789"));
        L.RezeptArtID = 1;
        L.BisDatum = EncodeDate(2024, 3, 31);
        // The fixed moment makes results predictable: the tests expect the invoice number
        // SRZH02042024093015 and the folder SRZH/2024-04-02-09-30-15 derived from it.
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = Entries;
        // Comes after the defaults so that a test can override them, for instance RezeptArtID, or
        // hang in an OnStep hook. An OnHinweis set here would be replaced a few lines further
        // down.
        if (Adjust)
            Adjust(L);
        Outcome o;
        L.OnHinweis = [&o](const QString& t) { o.Hints += t + QLatin1Char('\n'); };
        // A login that never came leaves its watcher behind; it must not act for a later test.
        auto active = std::make_shared<bool>(true);
        // Has to be installed before Ausfuehren: the modal login blocks that call, so nothing
        // after it could answer the dialog.
        if (Login != KeinLogin)
            WhenModal<TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN>(
                [&o, Login, active](TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN& d) {
                    // The flag is held by shared pointer and outlives run(), whereas o is a
                    // reference to a local. It must therefore be tested before o is touched.
                    if (!*active)
                        return;
                    // Set before either button is pressed, so it tells that the dialog came up,
                    // whichever way it was answered.
                    o.LoginShown = true;
                    if (Login == Abbrechen) {
                        QTest::mouseClick(d.Button_Abort, Qt::LeftButton);
                        return;
                    }
                    d.Edit_Benutzername->setText(Kunde);
                    d.Edit_Passwort->setText(Zugangscode);
                    QTest::mouseClick(d.Button_Anmelden, Qt::LeftButton);
                });
        // An Exception becomes data in the outcome, which lets a test go on to check what the
        // failed run left in both databases.
        try {
            o.Ok = L.Ausfuehren(AbrMethodeSRZH);
        } catch (const Exception& e) {
            o.Error = e.Message();
        }
        *active = false;
        return o;
    }

    // Values found by SetUp and given back by TearDown.
    TRechenzentrumSettings m_settings;
    TSignatureRenderer m_renderer;
    QTemporaryDir m_folder;
    // Static because the suite functions, which run without a fixture object, create and delete
    // the server.
    static TlsDbServer* s_server;
    static bool s_started;
};

TlsDbServer* SrzhRun::s_server = nullptr;
bool SrzhRun::s_started = false;

// Needs no fixture, since both functions work purely on their arguments, and so runs without the
// server.
TEST(SrzhRunValues, InvoiceNumberAndFolderOfTheRun)
{
    const TDateTime t = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
    // The number puts the day first, 02 04 2024 and then 09 30 15, whereas the folder below puts
    // the year first so that names sort by time. The folder ends in a slash, ready for a file name
    // to be appended.
    EXPECT_EQ(SRZHRechnungsnummer(t), QStringLiteral("SRZH02042024093015"));
    EXPECT_EQ(SRZHOrdner(QStringLiteral("/data/qv"), t),
              QStringLiteral("/data/qv/SRZH/2024-04-02-09-30-15/"));
}

// A location of the run without a tariff area is named before anyone logs in, and nothing goes
// to the centre; a location the run does not bill is not asked about.
TEST_F(SrzhRun, ALocationWithoutTariffAreaStopsTheRunBeforeTheLogin)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    ScriptedDialogs dialogs;
    // The pattern is anchored and allows one name between the line breaks: Halle Süd, location 2.
    // Leipzig has its area, and Dessau, also without a prescription here, must not appear.
    dialogs.Answer(mrOk, mtError,
                   QRegularExpression(QStringLiteral(
                       "^Ergänzen Sie den Tarifbereich für:\n\r\n\rHalle Süd\n\r\n\r.*TARIFBEREICH")));
    // The prescriptions behind the second and third entry are never added; the check needs just
    // the location number in each entry. Location 9 is not among those SetUp inserts and is not
    // expected in the message.
    const Outcome o = run({Entry(QStringLiteral("RR00000001"), 1), Entry(QStringLiteral("RR00000002"), 2),
                           Entry(QStringLiteral("RR00000003"), 9)},
                          KeinLogin);
    dialogs.VerifyAllUsed();
    // The stop is reported through the message alone, not by an exception.
    EXPECT_EQ(o.Error, QString());
    EXPECT_EQ(centreCount("abrechnung_transfernummer"), 0);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});

    // The counterpart without a gap: location 3 is found under its upper-case name, and location 2
    // is not reported although its area is empty, because no entry uses it.
    EXPECT_EQ(StandorteOhneTarifbereich(
                  Conn(), {Entry(QStringLiteral("RR00000001"), 1), Entry(QStringLiteral("RR00000003"), 3)}),
              QStringList());
}

// A cancelled login says so and leaves everything as it was.
TEST_F(SrzhRun, ACancelledLoginTransfersNothing)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    const Outcome o = run({Entry(QStringLiteral("RR00000001"))}, Abbrechen);
    // Without this check the test would also pass for a run that stopped before it got as far as
    // the login.
    EXPECT_TRUE(o.LoginShown);
    EXPECT_TRUE(o.Hints.contains(QStringLiteral("Übertragung an die SRZH GmbH abgebrochen...")))
        << o.Hints.toStdString();
    EXPECT_EQ(centreCount("abrechnung_transfernummer"), 0);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
}

// Each prescription reaches the centre with its case data, position and visits, and is billed
// here with the run's invoice number; one without visits in its window stays provided and the
// run goes on.
TEST_F(SrzhRun, TransfersEachPrescriptionAndBillsIt)
{
    // Two visits on either side of the price change on 1 March, so that one prescription has to be
    // priced with two rates.
    const QStringList four{QStringLiteral("2024-02-20"), QStringLiteral("2024-02-27"),
                           QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12")};
    AddProvided(QStringLiteral("RR00000001"), four);
    AddProvided(QStringLiteral("RR00000002"), {});
    AddProvided(QStringLiteral("RR00000003"), {QStringLiteral("2024-03-19")});
    // An earlier first participation is what sets this prescription apart: it is expected with
    // verordnungsart 2, the first one with 1.
    exec(QStringLiteral("UPDATE tab_rezepte SET Erstteilnahme='2023-05-01' WHERE Rezept_ID='RR00000003'"));
    // The blanks around the digit are deliberate; the status expected at the centre is 15, without
    // them.
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Statusergaenzung=' 5 '"));
    ScriptedDialogs dialogs;
    // The question comes at the end of a successful run. Answering no keeps the receipt-number
    // print out of this test.
    dialogs.Answer(mrNo, mtConfirmation, "Zum Belegnummerdruck wechseln?");
    const Outcome o = run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002")),
                           Entry(QStringLiteral("RR00000003"))});
    dialogs.VerifyAllUsed();
    ASSERT_TRUE(o.Ok) << o.Error.toStdString() << o.Hints.toStdString();
    EXPECT_TRUE(o.Hints.contains(QStringLiteral("Die Verordnung RR00000002 wurde nicht übertragen")))
        << o.Hints.toStdString();
    EXPECT_TRUE(o.Hints.contains(QStringLiteral("Datenübertragung an die SRZH GmbH abgeschlossen...")));

    TConnection admin;
    admin.Open(s_server->AdminParams());
    const TSqlRows t = admin.Select(QStringLiteral(
        "SELECT id, ik, srzh_abrechnungsnummer FROM extern_webservices.abrechnung_transfernummer"));
    // One transfer number covers the whole run, however many prescriptions it holds. The assertion
    // is fatal because the next lines index the row.
    ASSERT_EQ(t.Rows.size(), 1);
    EXPECT_EQ(t.Rows[0][1].toString(), QStringLiteral("123456789"));
    EXPECT_EQ(t.Rows[0][2].toString(), Kunde);
    // The join yields one row per position, so two rows mean one position for each of the two
    // prescriptions sent and none for RR00000002. Sorting by belegnummer fixes which row is which.
    const TSqlRows v = admin.Select(QStringLiteral(
        "SELECT v.id_transfernummer, v.belegnummer, v.name, v.kassenik, v.abrechnungscode, "
        "v.bruttogesamt, v.status, v.verordnungsart, v.bundesland, v.ideinlieferungsart, "
        "v.idabrechnungsart, v.lebenslangearztnummer, v.betriebsstaettennummer, "
        "v.genehmigungskennzeichen, v.geburtsdatum, v.belegnummerdruck, h.positionsnummer, h.anzahl, "
        "h.bezeichnung, h.gesamtpreis FROM extern_webservices.abrechnung_verordnung v JOIN "
        "extern_webservices.abrechnung_verordnungheilmittel h ON h.id_verordnung=v.id "
        "ORDER BY v.belegnummer"));
    ASSERT_EQ(v.Rows.size(), 2);
    const QVariantList& a = v.Rows[0];
    // Ties the prescription to the transfer row read above.
    EXPECT_EQ(a[0].toString(), t.Rows[0][0].toString());
    // Sent without the leading zero that the local row keeps: 7000001 here, 07000001 there.
    EXPECT_EQ(a[1].toString(), QStringLiteral("7000001"));
    // The quotes and the umlauts must survive both the SQL and the character set of the
    // connection.
    EXPECT_EQ(a[2].toString(), QStringLiteral("Müller \"Mü\""));
    EXPECT_EQ(a[3].toString(), QStringLiteral("101234567"));
    EXPECT_EQ(a[4].toString(), QStringLiteral("61"));
    // 2 × 15.00 before the price change on 1 March, 2 × 16.50 from it.
    EXPECT_DOUBLE_EQ(a[5].toDouble(), 63.0);
    EXPECT_EQ(a[6].toString(), QStringLiteral("15"));
    EXPECT_EQ(a[7].toInt(), 1);
    // The tariff area stored for location 1 in SetUp.
    EXPECT_EQ(a[8].toString(), QStringLiteral("14"));
    // Delivery kind 2 stands for no signed visit; the last test covers 3 and 1.
    EXPECT_EQ(a[9].toInt(), 2);
    EXPECT_EQ(a[10].toInt(), 1);
    EXPECT_EQ(a[11].toString(), QStringLiteral("987654321"));
    EXPECT_EQ(a[12].toString(), QStringLiteral("123456700"));
    EXPECT_EQ(a[13].toString(), QStringLiteral("GKZ-4711"));
    EXPECT_EQ(a[14].toDate(), QDate(1950, 2, 1));
    EXPECT_EQ(a[15].toString(),
              MakeBelegnummer(QStringLiteral("123456789"), QStringLiteral("RR00000001"), 1));
    EXPECT_EQ(a[16].toString(), QStringLiteral("604503"));
    EXPECT_EQ(a[17].toInt(), 4);
    EXPECT_EQ(a[18].toString(), QStringLiteral("Rehabilitationssport"));
    EXPECT_DOUBLE_EQ(a[19].toDouble(), 63.0);
    EXPECT_EQ(v.Rows[1][1].toString(), QStringLiteral("7000003"));
    EXPECT_EQ(v.Rows[1][7].toInt(), 2);
    // Puts the visits of both prescriptions into one string of date, price and eTNB. The price
    // turns from 15.00 to 16.50 between 27 February and 5 March, and eTNB is 0 throughout as
    // nothing was signed.
    EXPECT_EQ(
        admin
            .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(behandlungsdatum,'/',einzelpreis,'/',"
                                        "eTNB) ORDER BY behandlungsdatum) FROM "
                                        "extern_webservices.abrechnung_verordnungtermine"))
            .toString(),
        QStringLiteral("2024-02-20/15.0000/0,2024-02-27/15.0000/0,2024-03-05/16.5000/0,2024-03-12/16.5000/0,"
                       "2024-03-19/16.5000/0"));
    EXPECT_EQ(centreCount("abrechnung_verordnungdokument"), 0);

    // Here the price is a mean in cents: 6300 for four visits gives 1575, so price times count
    // again matches the 63.00 at the centre.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")),
              QStringList{QStringLiteral("TA|2024-03-31|07000001|1575|4|SRZH02042024093015")});
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    // Twelve characters reach up to the first digit of the day, so this checks the state and a
    // date at the end of March. value(0) gives an empty string when there is no row, which fails
    // the comparison without a crash.
    EXPECT_EQ(Rows(QStringLiteral("RR00000003")).value(0).left(12), QStringLiteral("TA|2024-03-3"));
}

// A Funktionstraining prescription is sent with its code and without the Rehasport text.
TEST_F(SrzhRun, FunktionstrainingHasItsCodeAndNoPositionText)
{
    // The position needs its own catalogue entry with a price before the run can bill it.
    exec(
        QStringLiteral("INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
                       "WertInCent) VALUES (1,'704505','2023-01-01','Wassergymnastik',9.00,900)"));
    AddProvided(QStringLiteral("FR00000001"), {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12")});
    // Must follow AddProvided, as it changes rows already there. IK_lfd is set to the same 2 in
    // both tables, and RezeptArtID has to agree with the value given to the run below.
    exec(QStringLiteral("UPDATE tab_rezepte SET RezeptArtID=2, IK_lfd=2, RehaPosNr='704505'"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET IK_lfd=2"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo, mtConfirmation, "Zum Belegnummerdruck wechseln?");
    const Outcome o =
        run({Entry(QStringLiteral("FR00000001"))}, Anmelden, [](TAbrechnungslauf& L) { L.RezeptArtID = 2; });
    ASSERT_TRUE(o.Ok) << o.Error.toStdString() << o.Hints.toStdString();
    TConnection admin;
    admin.Open(s_server->AdminParams());
    const TSqlRows v = admin.Select(
        QStringLiteral("SELECT v.abrechnungscode, h.positionsnummer, h.bezeichnung, h.anzahl FROM "
                       "extern_webservices.abrechnung_verordnung v JOIN "
                       "extern_webservices.abrechnung_verordnungheilmittel h "
                       "ON h.id_verordnung=v.id"));
    ASSERT_EQ(v.Rows.size(), 1);
    EXPECT_EQ(v.Rows[0][0].toString(), QStringLiteral("62"));
    EXPECT_EQ(v.Rows[0][1].toString(), QStringLiteral("704505"));
    // Expects NULL, not an empty text.
    EXPECT_TRUE(v.Rows[0][2].isNull());
    EXPECT_EQ(v.Rows[0][3].toInt(), 2);
}

// The centre's session ending after the first prescription leaves no row at the centre and
// nothing billed here, the first prescription included.
TEST_F(SrzhRun, ACentreSessionKilledMidRunLeavesNothingThereAndNothingBilled)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    AddProvided(QStringLiteral("RR00000002"), {QStringLiteral("2024-03-06")});
    const Outcome o =
        run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))}, Anmelden,
            [](TAbrechnungslauf& L) {
                // Acts from inside the run, while its centre session is open. The hook logs in
                // with the admin parameters, so the search by user name finds the run's sessions
                // and not its own; when none is left the loop does nothing.
                L.OnStep = [] {
                    TConnection admin;
                    admin.Open(s_server->AdminParams());
                    const TSqlRows sessions = admin.Select(
                        QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER=%1")
                            .arg(admin.Literal(Kunde)));
                    for (const QVariantList& s : sessions.Rows)
                        admin.ExecSQL(QStringLiteral("KILL %1").arg(s.value(0).toLongLong()));
                };
            });
    EXPECT_FALSE(o.Ok);
    // The lost session is reported twice: as an exception leaving Ausfuehren and as a hint for the
    // user.
    EXPECT_FALSE(o.Error.isEmpty());
    EXPECT_TRUE(o.Hints.contains(QStringLiteral("Fehler bei der Bearbeitung"))) << o.Hints.toStdString();
    for (const char* table : {"abrechnung_transfernummer", "abrechnung_verordnung",
                              "abrechnung_verordnungheilmittel", "abrechnung_verordnungtermine"})
        EXPECT_EQ(centreCount(table), 0) << table;
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
}

// A run that ends unbilled after the confirmation of its first prescription was made, by the
// user's stop or by the centre's lost session, takes that confirmation back with its folder.
TEST_F(SrzhRun, ARunThatBillsNothingLeavesNoConfirmation)
{
    // Each case brings its own two prescriptions, because both cases run within one test and share
    // the local database.
    struct Case
    {
        const char* Name;
        bool Stop; // else the centre's session ends
        const char* First;
        const char* Second;
    };
    const Case cases[] = {{"stopped by the user", true, "RR00000001", "RR00000002"},
                          {"centre session lost", false, "RR00000003", "RR00000004"}};
    const QStringList two{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12")};
    // Both cases use the same moment and so the same folder; it has to be gone after the first for
    // the check of the second to mean anything.
    const QString runFolder = m_folder.filePath(QStringLiteral("SRZH/2024-04-02-09-30-15"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString first = QString::fromLatin1(c.First), second = QString::fromLatin1(c.Second);
        AddProvided(first, two);
        // Just the first prescription is signed, so a confirmation is made before the interruption
        // and there is something to take back.
        SignVisits(first);
        AddProvided(second, two);
        const Outcome o = run({Entry(first), Entry(second)}, Anmelden, [&c](TAbrechnungslauf& L) {
            L.OnStep = [&c, &L] {
                // The hook is called at other steps too; the test needs the one point at which the
                // first prescription is done and the run is not yet finished.
                if (L.LoopState() != 1)
                    return;
                if (c.Stop) {
                    // Thrown out of the hook, the exception travels through the run the way a
                    // user's stop does.
                    EAbort stop;
                    stop.SetMessage(QStringLiteral("*** Abbruch durch Benutzer ***"));
                    throw stop;
                }
                TConnection admin;
                admin.Open(s_server->AdminParams());
                for (const QVariantList& s :
                     admin
                         .Select(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER=%1")
                                     .arg(admin.Literal(Kunde)))
                         .Rows)
                    admin.ExecSQL(QStringLiteral("KILL %1").arg(s.value(0).toLongLong()));
            };
        });
        EXPECT_FALSE(o.Ok);
        EXPECT_TRUE(o.Hints.contains(QStringLiteral("keine Datei geschrieben"))) << o.Hints.toStdString();
        EXPECT_EQ(centreCount("abrechnung_verordnung"), 0);
        EXPECT_EQ(Rows(first), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
        // On failure the message lists the files still in the folder.
        EXPECT_FALSE(QFileInfo::exists(runFolder))
            << QDir(runFolder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    }
}

// A prescription with signed visits goes only together with its participation confirmation: when
// its folder cannot be made, the run stops with the message and nothing is sent or billed.
TEST_F(SrzhRun, SignedVisitsNeedTheirConfirmation)
{
    // The unsigned prescription comes first on purpose: it needs no confirmation and gets through,
    // so the failure at the second shows that work already done for the first is undone as well.
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    AddProvided(QStringLiteral("RR00000002"), {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12"),
                                               QStringLiteral("2024-03-19"), QStringLiteral("2024-03-26")});
    SignVisits(QStringLiteral("RR00000002"), 2);
    // The base folder is a file.
    const QString file = m_folder.filePath(QStringLiteral("Datei"));
    QFile blocker(file);
    // Opening for writing creates the file. If that failed the path would stay free, the folder
    // could be made and the test would prove nothing.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetXmlBasisOrdner(file);
    const Outcome o = run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))});
    EXPECT_FALSE(o.Ok);
    // The folder error ends the run as an exception, while the hint names the prescription at
    // which it happened.
    EXPECT_EQ(o.Error, QStringLiteral("Das Abrechnungsverzeichnis kann nicht erstellt werden!"));
    EXPECT_TRUE(o.Hints.contains(QStringLiteral(
        "Fehler bei der Bearbeitung der Verordnung von Müller \"Mü\", Jürgen vom 10.01.2024:")))
        << o.Hints.toStdString();
    EXPECT_EQ(centreCount("abrechnung_transfernummer"), 0);
    EXPECT_EQ(centreCount("abrechnung_verordnung"), 0);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
}

// Started from the billing form, the login opens above the form; after the receipt-number print
// the form closes by itself.
TEST_F(SrzhRun, TheFormsRunLogsInAboveItAndClosesAfterTheReceiptPrint)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    // The form owns its billing run, so the helper run() cannot be used and its settings are
    // repeated here.
    TForm_Abrechnung_GKV form;
    form.SetDbConnection(&Conn());
    TAbrechnungslauf& L = form.Lauf();
    L.SetIK(QStringLiteral("123456789"));
    L.RezeptArtID = 1;
    L.BisDatum = EncodeDate(2024, 3, 31);
    L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
    L.RezeptIdListe = {Entry(QStringLiteral("RR00000001"))};
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    // Choosing the method changes what the start button offers, which the next line checks before
    // it is pressed.
    form.ComboBoxFormat->setCurrentText(AbrMethodeSRZH);
    EXPECT_EQ(form.ButtonStart->text(), QStringLiteral("Weiter"));

    QWidget* loginOwner = nullptr;
    auto active = std::make_shared<bool>(true);
    WhenModal<TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN>(
        [&loginOwner, active](TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN& d) {
            if (!*active)
                return;
            // Read while the dialog exists; the comparison with the form waits until the run is
            // over.
            loginOwner = d.parentWidget();
            d.Edit_Benutzername->setText(Kunde);
            d.Edit_Passwort->setText(Zugangscode);
            QTest::mouseClick(d.Button_Anmelden, Qt::LeftButton);
        });
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, mtConfirmation, "Zum Belegnummerdruck wechseln?");
    dialogs.Answer(mrOk, "Belegnummerndruck");
    // The click returns after the whole run, login and messages included, since these are handled
    // within it. Watcher and answers must therefore be in place beforehand.
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    *active = false;
    dialogs.VerifyAllUsed();
    EXPECT_EQ(loginOwner, &form);
    EXPECT_TRUE(
        form.MemoHints->toPlainText().contains(QStringLiteral("Belegnummerndruck wird initialisert...")));
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")).value(0).left(2), QStringLiteral("TA"));
    // The form closes later, from the event loop, so the test polls for up to 200 × 10 ms, two
    // seconds, and stops as soon as it is hidden.
    for (int i = 0; i < 200 && form.isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Signed visits go with their participation confirmation: some signed gives delivery kind 3, all
// signed 1; the confirmation's bytes reach the centre and its file stays in the run folder.
TEST_F(SrzhRun, SignedVisitsGoWithTheirConfirmation)
{
    const QStringList four{QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12"),
                           QStringLiteral("2024-03-19"), QStringLiteral("2024-03-26")};
    AddProvided(QStringLiteral("RR00000001"), four);
    // Two of four signed against four of four below: the expected kinds are 3 and 1, and the sums
    // of eTNB 2 and 4.
    SignVisits(QStringLiteral("RR00000001"), 2);
    AddProvided(QStringLiteral("RR00000002"), four);
    SignVisits(QStringLiteral("RR00000002"), 4);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo, mtConfirmation, "Zum Belegnummerdruck wechseln?");
    const Outcome o = run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))});
    dialogs.VerifyAllUsed();
    ASSERT_TRUE(o.Ok) << o.Error.toStdString() << o.Hints.toStdString();

    TConnection admin;
    admin.Open(s_server->AdminParams());
    // The sum of eTNB counts the signed visits. The document column joins number and first five
    // bytes, so 1:%PDF- proves a single document that starts like a PDF; a second one would add
    // another entry.
    const TSqlRows v = admin.Select(QStringLiteral(
        "SELECT v.belegnummer, v.ideinlieferungsart, (SELECT SUM(t.eTNB) FROM "
        "extern_webservices.abrechnung_verordnungtermine t WHERE t.id_heilmittel=h.id), (SELECT "
        "GROUP_CONCAT(CONCAT(d.lfd_dokNr,':',LEFT(d.dokument,5))) FROM "
        "extern_webservices.abrechnung_verordnungdokument d "
        "WHERE d.id_verordnung=v.id) FROM extern_webservices.abrechnung_verordnung v JOIN "
        "extern_webservices.abrechnung_verordnungheilmittel h ON h.id_verordnung=v.id ORDER BY "
        "v.belegnummer"));
    ASSERT_EQ(v.Rows.size(), 2);
    EXPECT_EQ(v.Rows[0][1].toInt(), 3);
    EXPECT_EQ(v.Rows[0][2].toInt(), 2);
    EXPECT_EQ(v.Rows[0][3].toString(), QStringLiteral("1:%PDF-"));
    EXPECT_EQ(v.Rows[1][1].toInt(), 1);
    EXPECT_EQ(v.Rows[1][2].toInt(), 4);
    EXPECT_EQ(v.Rows[1][3].toString(), QStringLiteral("1:%PDF-"));
    // One file per prescription, still there after the successful run.
    EXPECT_EQ(QDir(m_folder.filePath(QStringLiteral("SRZH/2024-04-02-09-30-15")))
                  .entryList({QStringLiteral("OSD_*.PDF")}, QDir::Files)
                  .size(),
              2);
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")).value(0).left(2), QStringLiteral("TA"));
}

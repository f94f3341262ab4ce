// The direct transfer to the database centre as a method of the billing run, against a second
// private server with TLS in the centre's place.
#include "billing/billingrun.h"
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/srzhrun.h"
#include "billing/transfer/transfermodules.h"
#include "billingfixture.h"
#include "platform/connectiontls.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"
#include "support/tlsdbserver.h"
#include "support/whenmodal.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Kunde = QStringLiteral("K4711");
const QString Zugangscode = QStringLiteral("Zugang'7\"");

struct Outcome
{
    bool Ok = false;
    QString Error;
    QString Hints;
    bool LoginShown = false;
};

} // namespace

class SrzhRun : public BillingRunFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new TlsDbServer;
        s_started = s_server->Start(QStringLiteral("extern_webservices"), Kunde, Zugangscode);
        if (!s_started)
            return;
        QFile schema(TestDataDir(QStringLiteral("billing")) + QStringLiteral("/extern_webservices.sql"));
        s_started = schema.open(QIODevice::ReadOnly);
        TConnection c;
        OpenVerifiedTls(c, s_server->ClientParams());
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_server->Error().toStdString();
        BillingRunFixture::SetUp();
        RegisterTransferModules();
        TRechenzentrumSettings s = LoadRechenzentrumSettings(arSRZH);
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = QString::number(s_server->Port());
        s.SslCa = s_server->CaFile();
        s.SslCert = s_server->ClientCertFile();
        s.SslKey = s_server->ClientKeyFile();
        ASSERT_TRUE(SaveRechenzentrumSettings(arSRZH, s));
        TConnection admin;
        admin.Open(s_server->AdminParams());
        for (const char* table :
             {"abrechnung_verordnungdokument", "abrechnung_verordnungtermine",
              "abrechnung_verordnungheilmittel", "abrechnung_verordnung", "abrechnung_transfernummer"})
            admin.ExecSQL(QStringLiteral("DELETE FROM extern_webservices.") + QLatin1String(table));
        exec(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
            "VALUES (1,'L','Leipzig Mitte','Leipzig Mitte'),(2,'H','Halle Süd','Halle Süd'),"
            "(3,'D','Dessau','Dessau')"));
        exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                            "('Tarifbereich','14',1),('TARIFBEREICH','',2),('TARIFBEREICH','15',3)"));
    }

    static qint64 centreCount(const char* Table)
    {
        TConnection admin;
        admin.Open(s_server->AdminParams());
        return admin
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM extern_webservices.") + QLatin1String(Table))
            .toLongLong();
    }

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
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = Entries;
        if (Adjust)
            Adjust(L);
        Outcome o;
        L.OnHinweis = [&o](const QString& t) { o.Hints += t + QLatin1Char('\n'); };
        // A login that never came leaves its watcher behind; it must not act for a later test.
        auto active = std::make_shared<bool>(true);
        if (Login != KeinLogin)
            WhenModal<TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN>(
                [&o, Login, active](TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN& d) {
                    if (!*active)
                        return;
                    o.LoginShown = true;
                    if (Login == Abbrechen) {
                        QTest::mouseClick(d.Button_Abort, Qt::LeftButton);
                        return;
                    }
                    d.Edit_Benutzername->setText(Kunde);
                    d.Edit_Passwort->setText(Zugangscode);
                    QTest::mouseClick(d.Button_Anmelden, Qt::LeftButton);
                });
        try {
            o.Ok = L.Ausfuehren(AbrMethodeSRZH);
        } catch (const Exception& e) {
            o.Error = e.Message();
        }
        *active = false;
        return o;
    }

    static TlsDbServer* s_server;
    static bool s_started;
};

TlsDbServer* SrzhRun::s_server = nullptr;
bool SrzhRun::s_started = false;

TEST(SrzhRunValues, InvoiceNumberAndFolderOfTheRun)
{
    const TDateTime t = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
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
    dialogs.Answer(
        mrOk, mtError,
        QRegularExpression(QStringLiteral("^Ergänzen Sie den Tarifbereich für:\n\r\n\rHalle Süd$")));
    const Outcome o = run({Entry(QStringLiteral("RR00000001"), 1), Entry(QStringLiteral("RR00000002"), 2),
                           Entry(QStringLiteral("RR00000003"), 9)},
                          KeinLogin);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(o.Error, QString());
    EXPECT_EQ(centreCount("abrechnung_transfernummer"), 0);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});

    EXPECT_EQ(StandorteOhneTarifbereich(
                  Conn(), {Entry(QStringLiteral("RR00000001"), 1), Entry(QStringLiteral("RR00000003"), 3)}),
              QStringList());
}

// A cancelled login says so and leaves everything as it was.
TEST_F(SrzhRun, ACancelledLoginTransfersNothing)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
    const Outcome o = run({Entry(QStringLiteral("RR00000001"))}, Abbrechen);
    EXPECT_TRUE(o.LoginShown);
    EXPECT_TRUE(o.Hints.contains(QStringLiteral("Übertragung an die SRZH GmbH abgebrochen...")))
        << o.Hints.toStdString();
    EXPECT_EQ(centreCount("abrechnung_transfernummer"), 0);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
}

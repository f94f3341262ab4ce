// The main window's signature workflow: a card check-in with the fake pad and the simulated
// terminal, storing against the database.
#include "components/cardreader/ostradevcardreader.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/registrysettings.h"
#include "devices/fakepad.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/signatureworkflow.h"
#include "devices/simterminal.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr unsigned short KundenCtn = 1;

// Check-in as far as the workflow needs it: a card registers the visit's pending signature.
class SigningCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    bool CheckKunde(const QString& Kundennummer, TDateTime) override
    {
        numbers << Kundennummer;
        DeviceServices().SetDSData(*FORM_HF, rezept, 1, QStringLiteral("Größer, Anna"), visitTime, 7);
        return true;
    }
    QString rezept = QStringLiteral("RR00000001");
    TDateTime visitTime = 0;
    QStringList numbers;
};

class SignatureWorkflow : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        auto module = std::make_unique<TDeviceModule>();
        services = module.get();
        previousServices = SetDeviceServices(std::move(module));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        visitTime = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                                      "('SIG_Zertifikat','LE-1',1),('SIG_Zweites','LE-2',1)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2) VALUES "
                                      "('KN00004711',1,'Anna','Größer')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                           "gueltigBis) VALUES ('RR00000001',1,'KN00004711',1,50,'2027-03-31')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001',1,'RR00000001','2026-12-03 17:45:10',2),"
                           "('BV00000002',1,'RR00000001','2026-12-03 17:45:11',2)"));
        window = std::make_unique<TFORM_HF>();
        checkIn = new SigningCheckIn(window.get());
        checkIn->visitTime = visitTime;
        window->CheckInOut = checkIn;
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
    }
    void TearDown() override
    {
        window.reset();
        SetDeviceServices(std::move(previousServices));
        SetRegistryFileName(previousRegistry);
    }

    void startReader()
    {
        const QString section = QStringLiteral("CTAPI\\KUNDEN");
        WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
        WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(KundenCtn));
        WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
        SendMessage(window.get(), WM_STARTCARDREADERS, reinterpret_cast<qintptr>(window.get()));
        ASSERT_TRUE(window->KundenReaderOnUse);
    }

    QStringList signedVisits()
    {
        QStringList ids;
        for (const QVariantList& r :
             Conn().Select(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf_dsig ORDER BY 1")).Rows)
            ids << r.value(0).toString();
        return ids;
    }

    QTemporaryDir dir;
    QString previousRegistry;
    std::unique_ptr<TDeviceServices> previousServices;
    TDeviceModule* services = nullptr;
    TDM dm;
    SimTerminal sim;
    FakePadInstaller pads;
    std::unique_ptr<TFORM_HF> window;
    SigningCheckIn* checkIn = nullptr;
    TDateTime visitTime = 0;
};

} // namespace

TEST_F(SignatureWorkflow, TheCertificateOfTheLocation)
{
    EXPECT_TRUE(window->DSigZertifikatLoaded);
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aktiv"));
    EXPECT_EQ(window->DSigZertifikatLEAdress, QStringLiteral("LE-1"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
    EXPECT_FALSE(window->GetDSigZertifikat(QString()));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aus"));
}

TEST_F(SignatureWorkflow, PendingRecordRules)
{
    const struct
    {
        const char* rezept;
        int standort;
        bool taken;
        const char* leistung;
    } cases[] = {{"PR00000001", 1, false, ""},
                 {"RR00000001", 0, false, ""},
                 {"rr00000001", 1, true, "Rehasport"},
                 {"FR00000002", 1, true, "Funktionstraining"}};
    for (const auto& c : cases) {
        window->DSData = OstraDevDSData();
        DeviceServices().SetDSData(*window, QString::fromLatin1(c.rezept), c.standort, QStringLiteral("K"),
                                   visitTime, 3);
        EXPECT_EQ(window->DSData.PendingVisit(), c.taken) << c.rezept;
        EXPECT_EQ(window->DSData.Leistung, QString::fromUtf8(c.leistung)) << c.rezept;
    }
    // Without a certificate the record is not cleared.
    window->DSigZertifikatLoaded = false;
    DeviceServices().ResetDSData(*window);
    EXPECT_TRUE(window->DSData.PendingVisit());
    window->DSigZertifikatLoaded = true;
    DeviceServices().ResetDSData(*window);
    EXPECT_FALSE(window->DSData.PendingVisit());
    EXPECT_EQ(window->DSData.VRE, -1);
}

TEST_F(SignatureWorkflow, ACardCheckInIsSignedOnThePadAndStoredWhenTheCardIsPulled)
{
    startReader();
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pads.script.screens.isEmpty(); }, 5000));
    EXPECT_EQ(checkIn->numbers, QStringList{QStringLiteral("KN00004711")});
    EXPECT_TRUE(window->DSData.isCardCheckIn);
    const QList<TPadObject>& screen = pads.script.screens.last();
    const auto text = [&](const QString& id) {
        for (const TPadObject& o : screen)
            if (o.ID == id)
                return o.Text;
        return QString();
    };
    EXPECT_EQ(text(QStringLiteral("VRE")), QStringLiteral("- offene Einheiten nach dieser Teilnahme: 48"));
    EXPECT_EQ(text(QStringLiteral("VOG")), QStringLiteral("- die Verordnung ist gültig bis: 31.03.2027"));
    EXPECT_EQ(text(QStringLiteral("who")), QStringLiteral("Anna Größer"));

    pads.script.current->AddStroke({{100, 300}, {180, 330}, {260, 310}});
    sim.Pull(KundenCtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedVisits().isEmpty(); }, 5000));
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000001")});
    EXPECT_FALSE(services->Signature(*window).PadConnected());
    const QString ds =
        Conn().SelectValue(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig")).toString();
    TSignatureData stored;
    ASSERT_TRUE(TSignatureData::FromText(ds, stored));
    EXPECT_EQ(stored.Signer, QStringLiteral("Anna Größer"));
    EXPECT_EQ(stored.Strokes.size(), 1);
}

TEST_F(SignatureWorkflow, AnEmptyCaptureIsNotStored)
{
    startReader();
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pads.script.screens.isEmpty(); }, 5000));
    sim.Pull(KundenCtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->Signature(*window).PadConnected(); }, 5000));
    EXPECT_TRUE(signedVisits().isEmpty());
}

TEST_F(SignatureWorkflow, AVisitIsFoundToTheSecondOrTheMissIsReported)
{
    TOstraDevSignatureObject sig;
    sig.Data.Strokes = {{{1, 2}, {3, 4}}};
    // A time a hair below the full second still finds its visit.
    DeviceServices().SetDSData(*window, QStringLiteral("RR00000001"), 1, QStringLiteral("K"),
                               visitTime - 0.0004 / 86400, 7);
    EXPECT_TRUE(services->SaveDSigKundeOnTable(*window, &sig));
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000001")});
    // A second capture replaces the first.
    sig.Data.Signer = QStringLiteral("zweite");
    EXPECT_TRUE(services->SaveDSigKundeOnTable(*window, &sig));
    EXPECT_EQ(signedVisits().size(), 1);
    EXPECT_TRUE(Conn()
                    .SelectValue(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig"))
                    .toString()
                    .contains(QStringLiteral("zweite")));

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Die Unterschrift konnte keinem Besuch zugeordnet werden.");
    DeviceServices().SetDSData(*window, QStringLiteral("RR00000001"), 1, QStringLiteral("K"),
                               visitTime + 5.0 / 86400, 7);
    EXPECT_FALSE(services->SaveDSigKundeOnTable(*window, &sig));
    // Quotes in the values cannot end the literal.
    dialogs.Answer(mrOk, "Die Unterschrift konnte keinem Besuch zugeordnet werden.");
    DeviceServices().SetDSData(*window, QStringLiteral("RR\" OR \"1\"=\"1"), 1, QStringLiteral("K"),
                               visitTime, 7);
    EXPECT_FALSE(services->SaveDSigKundeOnTable(*window, &sig));
}

TEST_F(SignatureWorkflow, ACaptureFromTheVisitHistoryIsStoredForTheChosenVisit)
{
    const TDateTime second = visitTime + 1.0 / 86400;
    services->ShowCaptureDialog = [&](QDialog& d) {
        auto& dialog = static_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SIGNATUR - [Größer, Anna]"));
        EXPECT_EQ(dialog.Label_am_1->text(), QStringLiteral("03.12.2026 17:45"));
        pads.script.current->AddStroke({{10, 300}, {90, 340}});
        QTest::mouseClick(dialog.Button_Erfassung_Beenden, Qt::LeftButton);
        EXPECT_FALSE(dialog.Button_Erfassung_Beenden->isEnabled());
        EXPECT_EQ(dialog.Button_Close->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.Label_fuer->text(), QStringLiteral("Teilnahmebestätigung Rehasport"));
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
        return dialog.result();
    };
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, second,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000002")});
    EXPECT_EQ(TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance, nullptr);
    EXPECT_FALSE(services->Signature(*window).PadConnected());

    // Cancel on the pad: nothing stored, the dialog closes with abort. Before that, the close
    // button answered No keeps the capture going.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf_dsig"));
    services->ShowCaptureDialog = [&](QDialog& d) {
        auto& dialog = static_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT&>(d);
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrNo, "Die Signaturerfassung abbrechen?");
            QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        }
        EXPECT_TRUE(services->Signature(*window).PadConnected());
        pads.script.current->AddStroke({{10, 300}, {90, 340}});
        pads.script.current->PressButton(QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.Button_Close->text(), QStringLiteral("Abbrechen"));
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        return dialog.result();
    };
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, second,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_TRUE(signedVisits().isEmpty());

    // Without a certificate nothing starts.
    window->DSigZertifikatLoaded = false;
    bool shown = false;
    services->ShowCaptureDialog = [&](QDialog&) {
        shown = true;
        return 0;
    };
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, second,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_FALSE(shown);
}

TEST_F(SignatureWorkflow, BillingSignaturesGetANewIdOfTheirKind)
{
    window->DSData.UELVorname = QStringLiteral("Uwe");
    window->DSData.UELNachname = QStringLiteral("Leiter");
    window->DSData.Leistung = QStringLiteral("Durchführung der Übungsveranstaltungen");
    TOstraDevSignature& s = services->Signature(*window);
    s.SetSigPadGUI(spsUEL);
    ASSERT_TRUE(services->DSignatureInit(*window, spsUEL));
    EXPECT_EQ(s.FVorname, QStringLiteral("Uwe"));
    pads.script.current->AddStroke({{10, 300}, {90, 340}});
    pads.script.current->PressButton(QStringLiteral("Ok"));
    EXPECT_TRUE(window->DSData.NewSignatur_ID.startsWith(QStringLiteral("UL")))
        << window->DSData.NewSignatur_ID.toStdString();
    EXPECT_EQ(
        Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar_dsig WHERE Signatur_ID = '") +
                         window->DSData.NewSignatur_ID + QLatin1Char('\''))
            .toInt(),
        1);
    EXPECT_FALSE(s.PadConnected());

    // Nothing signed: no row, no id.
    window->DSData.NewSignatur_ID.clear();
    s.SetSigPadGUI(spsLEB);
    ASSERT_TRUE(services->DSignatureInit(*window, spsLEB));
    pads.script.current->PressButton(QStringLiteral("Ok"));
    EXPECT_TRUE(window->DSData.NewSignatur_ID.isEmpty());
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar_dsig")).toInt(), 1);
}

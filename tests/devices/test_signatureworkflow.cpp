// The main window's signature workflow: a card check-in with the fake pad and the simulated
// terminal, storing against the database.
#include "components/cardreader/ostradevcardreader.h"
#include "components/classregistry.h"
#include "core/data/dm.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/registrysettings.h"
#include "devices/devicemodules.h"
#include "devices/fakepad.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/form_dlg_infodigitalesignatur.h"
#include "devices/signature/screenpad.h"
#include "devices/signature/signaturesetup.h"
#include "devices/signature/signatureworkflow.h"
#include "devices/simterminal.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr unsigned short KundenCtn = 1;

// Check-in as far as the workflow needs it: a card registers the visit's pending signature.
class SigningCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    bool CheckKunde(const QString& Kundennummer, TDateTime) override
    {
        // Tests wait on this list to learn that the terminal's card has reached the check-in.
        numbers << Kundennummer;
        DeviceServices().SetDSData(*FORM_HF, rezept, 1, QStringLiteral("Größer, Anna"), visitTime, 7);
        return true;
    }
    QString rezept = QStringLiteral("RR00000001");
    // Decides which visit the signature belongs to, because storing looks the visit up by its
    // time. Set it before the card goes in.
    TDateTime visitTime = 0;
    QStringList numbers;
};

// The day list comes with check-in; this stand-in counts its refreshes.
class TFRAME_TAGESLISTE : public TFRAME_DEFAULT
{
    Q_OBJECT

public:
    using TFRAME_DEFAULT::TFRAME_DEFAULT;
    // Static, since the frame is created by its class name and the test holds no typed pointer to
    // it. The count outlives a test and must be set to zero before use.
    static inline int Refreshes = 0;

protected:
    void ExtRefreshExecute() override { ++Refreshes; }
};

// Runs `act` on the modal dialog as soon as it is open.
void WhenModal(std::function<void(QWidget*)> act)
{
    // Call this before the dialog opens: a modal dialog blocks its caller, and the timer then
    // fires inside the dialog's own event loop. The action has to close the dialog, or the blocked
    // call never returns.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, because an action that waits for events would
            // otherwise be started again by the next tick. The timer is inside its own signal
            // here, hence deleteLater.
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

class SignatureWorkflow : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A new workstation for each test, so settings and device state do not carry over. The
        // pointer stays valid until TearDown resets it.
        services = &workstation.emplace().Devices();
        dm.ADOConnection.Open(Params());
        LoadSeed();
        visitTime = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
        // Two rows with the SIG prefix for one location, which lets a test see which of them is
        // used.
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                                      "('SIG_Zertifikat','LE-1',1),('SIG_Zweites','LE-2',1)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2) VALUES "
                                      "('KN00004711',1,'Anna','Größer')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                           "gueltigBis) VALUES ('RR00000001',1,'KN00004711',1,50,'2027-03-31')"));
        // The two visits are one second apart, so a lookup that ignores seconds would pick the
        // wrong one. They also use up two of the 50 units.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001',1,'RR00000001','2026-12-03 17:45:10',2),"
                           "('BV00000002',1,'RR00000001','2026-12-03 17:45:11',2)"));
        window = std::make_unique<TFORM_HF>();
        checkIn = new SigningCheckIn(window.get());
        checkIn->visitTime = visitTime;
        window->CheckInOut = checkIn;
        // The location has to be active before its certificate is looked up in the next line. The
        // rows above must exist by then.
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
    }
    void TearDown() override
    {
        // The window goes first, because the device module that serves it belongs to the
        // workstation.
        window.reset();
        workstation.reset();
    }

    // Separate from SetUp because only the card tests need a running reader. The registry values
    // must be written before the message, which starts the reader with them.
    void startReader()
    {
        const QString section = QStringLiteral("CTAPI\\KUNDEN");
        WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
        // The same number is used for Insert and Pull, so the simulated card lands in the terminal
        // this reader watches.
        WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(KundenCtn));
        WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
        SendMessage(window.get(), WM_STARTCARDREADERS, reinterpret_cast<qintptr>(window.get()));
        ASSERT_TRUE(window->KundenReaderOnUse);
    }

    int signatureImage() { return TDeviceModule::SignatureImageIndex(*window); }

    // Reads the table anew on each call, which lets the tests poll it while the workflow runs.
    // Ordered by id, so lists can be compared directly.
    QStringList signedVisits()
    {
        QStringList ids;
        for (const QVariantList& r :
             Conn().Select(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf_dsig ORDER BY 1")).Rows)
            ids << r.value(0).toString();
        return ids;
    }

    // The workstation is declared before the window, which uses its module; the fake pad is also
    // in place before any window exists.
    std::optional<TTestWorkstation> workstation;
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
    // Both SIG rows are present; the address comes from SIG_Zertifikat, not from the second one.
    EXPECT_EQ(window->DSigZertifikatLEAdress, QStringLiteral("LE-1"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
    // The lookup asks the database each time and updates the status text itself, so removing the
    // rows shows at once.
    EXPECT_FALSE(window->GetDSigZertifikat(QString()));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aus"));
}

TEST_F(SignatureWorkflow, PendingRecordRules)
{
    // The first two letters decide, in either case: RR gives Rehasport, FR gives
    // Funktionstraining, and PR is not signed. Location 0 is refused even with a valid prefix.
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
        // Starts each case from an empty record; otherwise a refused case could pass or fail on
        // the data of the one before.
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
    // A cleared record holds -1, because 0 could be a real number of remaining units.
    EXPECT_EQ(window->DSData.VRE, -1);
}

TEST_F(SignatureWorkflow, ACardCheckInIsSignedOnThePadAndStoredWhenTheCardIsPulled)
{
    // ShowFrame creates the frame by this name, so the class must be registered first.
    RegisterClass<TFRAME_TAGESLISTE>(QStringLiteral("TFRAME_TAGESLISTE"));
    QWidget* dayList = nullptr;
    ASSERT_TRUE(window->ActiveFrameManager()->ShowFrame(dayList, QStringLiteral("FRAME_TAGESLISTE"),
                                                        QStringLiteral("TFRAME_TAGESLISTE"), nullptr, true));
    // Set to zero only after the frame is open, so that refreshes from opening it are not counted.
    TFRAME_TAGESLISTE::Refreshes = 0;
    startReader();
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    // The reader works through the event loop, so the test waits for the screen rather than
    // expecting it right after Insert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pads.script.screens.isEmpty(); }, 5000));
    EXPECT_EQ(checkIn->numbers, QStringList{QStringLiteral("KN00004711")});
    EXPECT_TRUE(window->DSData.isCardCheckIn);
    // Refers into the script's own list, so the texts are read before the card is pulled and
    // anything further is shown.
    const QList<TPadObject>& screen = pads.script.screens.last();
    const auto text = [&](const QString& id) {
        for (const TPadObject& o : screen)
            if (o.ID == id)
                return o.Text;
        return QString();
    };
    // The check-in passed 7, but the pad shows 48, which matches the 50 prescribed units less the
    // two seeded visits.
    EXPECT_EQ(text(QStringLiteral("VRE")), QStringLiteral("- offene Einheiten nach dieser Teilnahme: 48"));
    EXPECT_EQ(text(QStringLiteral("VOG")), QStringLiteral("- die Verordnung ist gültig bis: 31.03.2027"));
    EXPECT_EQ(text(QStringLiteral("who")), QStringLiteral("Anna Größer"));

    pads.script.current->AddStroke({{100, 300}, {180, 330}, {260, 310}});
    // Takes the place of the Ok button, which is off the screen at a card check-in.
    sim.Pull(KundenCtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedVisits().isEmpty(); }, 5000));
    // Registered for 17:45:10, so the row belongs to the first visit and not to the one at
    // 17:45:11.
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000001")});
    EXPECT_FALSE(services->Signature(*window).PadConnected());
    // The pad's event and the end of the capture each refresh the open day list.
    EXPECT_EQ(TFRAME_TAGESLISTE::Refreshes, 2);
    UnRegisterClass(QStringLiteral("TFRAME_TAGESLISTE"));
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
    // With no stroke there is no row to wait for; the released pad marks the end of the capture
    // instead. Only then does an empty table prove anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->Signature(*window).PadConnected(); }, 5000));
    EXPECT_TRUE(signedVisits().isEmpty());
}

TEST_F(SignatureWorkflow, AVisitIsFoundToTheSecondOrTheMissIsReported)
{
    // Built by hand, without a pad, to test the storing step alone.
    TOstraDevSignatureObject sig;
    sig.Data.Strokes = {{{1, 2}, {3, 4}}};
    // A time a hair below the full second still finds its visit.
    DeviceServices().SetDSData(*window, QStringLiteral("RR00000001"), 1, QStringLiteral("K"),
                               visitTime - 0.0004 / 86400, 7);
    // A TDateTime counts days, so 0.0004 / 86400 is 0.4 milliseconds. Simply cutting off the
    // fraction would look for 17:45:09 and miss the visit.
    EXPECT_TRUE(services->SaveDSigKundeOnTable(*window, &sig));
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000001")});
    // A second capture replaces the first.
    sig.Data.Signer = QStringLiteral("zweite");
    EXPECT_TRUE(services->SaveDSigKundeOnTable(*window, &sig));
    // Still one row, and it carries the new signer: storing replaces the visit's signature rather
    // than adding another.
    EXPECT_EQ(signedVisits().size(), 1);
    EXPECT_TRUE(Conn()
                    .SelectValue(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig"))
                    .toString()
                    .contains(QStringLiteral("zweite")));

    ScriptedDialogs dialogs;
    // The answer is queued before the call that raises the message. The visit time is moved by
    // five seconds to 17:45:15, where no visit exists.
    dialogs.Answer(mrOk, "Die Unterschrift konnte keinem Besuch zugeordnet werden.");
    DeviceServices().SetDSData(*window, QStringLiteral("RR00000001"), 1, QStringLiteral("K"),
                               visitTime + 5.0 / 86400, 7);
    EXPECT_FALSE(services->SaveDSigKundeOnTable(*window, &sig));
    // Quotes in the values cannot end the literal.
    dialogs.Answer(mrOk, "Die Unterschrift konnte keinem Besuch zugeordnet werden.");
    // The number still begins with RR, so it is accepted as pending. The lookup compares it as one
    // plain value, finds no visit and reports the same miss.
    DeviceServices().SetDSData(*window, QStringLiteral("RR\" OR \"1\"=\"1"), 1, QStringLiteral("K"),
                               visitTime, 7);
    EXPECT_FALSE(services->SaveDSigKundeOnTable(*window, &sig));
}

TEST_F(SignatureWorkflow, ACaptureFromTheVisitHistoryIsStoredForTheChosenVisit)
{
    // 17:45:11, the time of the second visit, so the result shows that the chosen visit is used
    // and not simply the first.
    const TDateTime second = visitTime + 1.0 / 86400;
    // The participant signs a few minutes after the visit was registered.
    FakeClock clock(2026, 12, 3, 17, 52, 30);
    // Replaces the modal display: the dialog is built and the pad connected, but the steps run
    // straight through, and the return value takes the place of the dialog's result.
    services->ShowCaptureDialog = [&](QDialog& d) {
        auto& dialog = static_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SIGNATUR - [Größer, Anna]"));
        EXPECT_EQ(dialog.Label_am_1->text(), QStringLiteral("03.12.2026 17:45"));
        // Stays at dashes until something is captured. It later shows 17:52 from the fake clock,
        // while the first label keeps the visit's 17:45.
        EXPECT_EQ(dialog.Label_am_2->text(), QStringLiteral("---"));
        pads.script.current->AddStroke({{10, 300}, {90, 340}});
        // Ending the capture is a step of its own: it disables this button and turns the close
        // button into OK. Only then does closing give mrOk.
        QTest::mouseClick(dialog.Button_Erfassung_Beenden, Qt::LeftButton);
        EXPECT_FALSE(dialog.Button_Erfassung_Beenden->isEnabled());
        EXPECT_EQ(dialog.Button_Close->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.Label_fuer->text(), QStringLiteral("Teilnahmebestätigung Rehasport"));
        EXPECT_EQ(dialog.Label_am_2->text(), QStringLiteral("03.12.2026 17:52"));
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
        return dialog.result();
    };
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, second,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000002")});
    // The class keeps a pointer to the open dialog; it has to be null again after the call so that
    // nothing reaches a dead dialog.
    EXPECT_EQ(TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance, nullptr);
    EXPECT_FALSE(services->Signature(*window).PadConnected());

    // Cancel on the pad: nothing stored, the dialog closes with abort. Before that, the close
    // button answered No keeps the capture going.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf_dsig"));
    services->ShowCaptureDialog = [&](QDialog& d) {
        auto& dialog = static_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT&>(d);
        {
            // The block limits the scripted answer to the first click. The second click, after
            // Cancel on the pad, is expected to close without asking.
            ScriptedDialogs dialogs;
            dialogs.Answer(mrNo, "Die Signaturerfassung abbrechen?");
            QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        }
        // Answering No must leave the pad connected, or the stroke below would have nowhere to go.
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
    // Only notes that it was called. The check has to come before the dialog is shown, so the flag
    // stays false.
    services->ShowCaptureDialog = [&](QDialog&) {
        shown = true;
        return 0;
    };
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, second,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_FALSE(shown);
}

// The participant signs with the mouse on the workstation's own pad window while the capture
// dialog runs modally; the input arrives queued, as the window system delivers it, and is
// refused by the dialog's loop for any window that is not the dialog's own.
TEST_F(SignatureWorkflow, TheScreenPadTakesStrokesWhileTheCaptureDialogIsModal)
{
    // An empty factory selects the pad window on the screen, which the cast below relies on. The
    // call returns the scripted factory that was set before.
    TSignaturePadFactory scripted = SetSignaturePadFactory({});
    // Puts the scripted factory back however the test ends, including at a failing ASSERT.
    const auto restore = qScopeGuard([&] { SetSignaturePadFactory(std::move(scripted)); });
    bool padVisible = false;
    // Prepared ahead of EditDSigByTeilnahme, which does not return until the dialog is closed.
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT*>(modal);
        auto* pad = dynamic_cast<TScreenSignaturePad*>(services->Signature(*window).SignaturePad());
        QWidget* padWindow = pad ? pad->Window() : nullptr;
        // The pad comes up once the dialog is on the screen.
        padVisible = dialog && padWindow && QTest::qWaitFor([&] { return padWindow->isVisible(); }, 2000);
        if (padVisible) {
            // Queues the event instead of delivering it at once, so it passes through the dialog's
            // modal loop. The state lists the buttons held after the event; a move therefore has
            // no button of its own, and a release no state.
            const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons state,
                                   Qt::MouseButton button) {
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    padWindow->windowHandle(), QPointF(at), QPointF(padWindow->mapToGlobal(at)), state,
                    button, type);
            };
            mouse(QEvent::MouseButtonPress, {100, 300}, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseMove, {180, 330}, Qt::LeftButton, Qt::NoButton);
            mouse(QEvent::MouseMove, {260, 310}, Qt::LeftButton, Qt::NoButton);
            mouse(QEvent::MouseButtonRelease, {260, 310}, Qt::NoButton, Qt::LeftButton);
            // The pad's own "Ok" confirms.
            QPoint ok;
            // Asks the pad for the button's place rather than fixing coordinates, so a changed
            // layout does not break the click.
            for (const TPadObject& o : pad->Objects())
                if (o.ID == QLatin1String("Ok"))
                    ok = pad->ButtonRect(o).center();
            mouse(QEvent::MouseButtonPress, ok, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, ok, Qt::NoButton, Qt::LeftButton);
            // The events are only queued so far; the checks make sense once the loop has taken
            // them all.
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }, 2000));
            // The caption changes when the pad's Ok has reached the dialog, which is the visible
            // sign that the capture was accepted.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return dialog->Button_Close->text() == QLatin1String("OK"); }, 2000));
        }
        // A modal window of another kind is closed as well, because leaving it open would block
        // the test for good.
        if (!dialog) {
            modal->close();
            return;
        }
        // Whatever reached the pad, the capture ends and the dialog closes.
        if (dialog->Button_Erfassung_Beenden->isEnabled())
            QTest::mouseClick(dialog->Button_Erfassung_Beenden, Qt::LeftButton);
        QTest::mouseClick(dialog->Button_Close, Qt::LeftButton);
    });
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, visitTime,
                                         QStringLiteral("Größer, Anna"));
    EXPECT_TRUE(padVisible);
    ASSERT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000001")}) << "the pad took no stroke";
    TSignatureData stored;
    ASSERT_TRUE(TSignatureData::FromText(
        Conn().SelectValue(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig")).toString(), stored));
    ASSERT_EQ(stored.Strokes.size(), 1);
    // One stroke of three points: the press and the two moves. The release at (260,310) repeats
    // the last position and adds none.
    EXPECT_EQ(stored.Strokes.first(), (QList<QPoint>{{100, 300}, {180, 330}, {260, 310}}));
    EXPECT_EQ(stored.Signer, QStringLiteral("Anna Größer"));
}

// A fresh installation has no signature setting: a check-in whose visit would be signed says
// once per location what is missing; with the documented row the next one is signed and stored.
TEST_F(SignatureWorkflow, WithoutTheLocationsSettingTheCheckInSaysWhatIsMissing)
{
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
    // The flag was loaded in SetUp while the rows existed, so it has to be read again after
    // deleting them.
    window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
    ASSERT_FALSE(window->DSigZertifikatLoaded);
    // Two further visits on later days, which gives each of the three check-ins a visit of its
    // own.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                                  "Leistung) VALUES ('BV00000003',1,'RR00000001','2026-12-04 09:00:00',2),"
                                  "('BV00000004',1,'RR00000001','2026-12-05 09:00:00',2)"));
    startReader();
    const QString card = sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n");
    // Sets the time before inserting, as the check-in reads it when the card arrives. The numbers
    // pile up, so a longer list shows that this card was read; the cleared OnReadKundendaten shows
    // that handling it has finished.
    const auto checkInAt = [&](TDateTime time) {
        checkIn->visitTime = time;
        const qsizetype before = checkIn->numbers.size();
        sim.Insert(KundenCtn, card);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return checkIn->numbers.size() > before && !window->OnReadKundendaten; }, 5000));
    };
    {
        ScriptedDialogs dialogs;
        // Just one answer is queued for two check-ins at this location, since the note may appear
        // only once.
        dialogs.Answer(mrOk, mtWarning, SignatureSettingMissingText(1));
        checkInAt(visitTime);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.AllUsed(); }, 5000));
        EXPECT_TRUE(dialogs.Texts().join(QString()).contains(QLatin1String("docs/first-setup.md")));
        EXPECT_TRUE(pads.script.screens.isEmpty());
        sim.Pull(KundenCtn);
        // Gives the workflow time to notice the pulled card and to do anything unwanted before the
        // next check-in.
        QTest::qWait(500);
        // The next check-in at the location is not held up by the same note again.
        checkInAt(EncodeDateTime(2026, 12, 4, 9, 0, 0, 0));
        sim.Pull(KundenCtn);
        QTest::qWait(500);
        EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
        EXPECT_TRUE(pads.script.screens.isEmpty());
    }

    // The row documented for the first setup, for location 1.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                       "('SIG_IK123456789', 'Reha-Zentrum Beispiel\\nHauptstraße 1\\n01067 Dresden', 1)"));
    // Neither the flag nor the status is refreshed by the test after adding the row; the check-in
    // has to find the setting by itself.
    checkInAt(EncodeDateTime(2026, 12, 5, 9, 0, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pads.script.screens.isEmpty(); }, 5000));
    EXPECT_TRUE(window->DSigZertifikatLoaded);
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aktiv"));
    pads.script.current->AddStroke({{100, 300}, {180, 330}});
    sim.Pull(KundenCtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedVisits().isEmpty(); }, 5000));
    // Only the third visit has a signature. The two check-ins without the setting leave nothing
    // behind, and nothing is stored for them later.
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("BV00000004")});
}

// What the message says, and the one place that decides.
TEST_F(SignatureWorkflow, TheCheckNamesTheMissingSettingOfTheActiveLocation)
{
    EXPECT_TRUE(CheckSignatureCapture(*window).CanStart);
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
    // A row of another location, or named otherwise, is not the setting.
    Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                                  "('SIG_IK123456789','x',2),('XSIG','x',1)"));
    // One row has the right prefix at location 2, the other the right location but the name XSIG.
    // Prefix and location must both match.
    const TSignatureCaptureCheck check = CheckSignatureCapture(*window);
    EXPECT_FALSE(check.CanStart);
    // The check does more than answer: it also brings the window's flag and status text up to
    // date.
    EXPECT_FALSE(window->DSigZertifikatLoaded);
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aus"));
    for (const char* part :
         {"SIG_IK<IK-Nummer>", "systab_global_values", "Standort_ID = 1", "docs/first-setup.md"})
        EXPECT_TRUE(check.Missing.contains(QString::fromUtf8(part))) << part;
    // A user's own start is told every time.
    ScriptedDialogs dialogs;
    // Two answers for two calls, because with Always the message returns each time, unlike the
    // single note at a check-in.
    dialogs.Answer(mrOk, check.Missing).Answer(mrOk, check.Missing);
    EXPECT_FALSE(
        DeviceServices().SignatureCaptureCanStart(*window, TDeviceServices::TSignatureNotice::Always));
    EXPECT_FALSE(
        DeviceServices().SignatureCaptureCanStart(*window, TDeviceServices::TSignatureNotice::Always));
}

TEST_F(SignatureWorkflow, BillingSignaturesGetANewIdOfTheirKind)
{
    // For these screens the signer comes from the record's UEL fields and not from a customer.
    window->DSData.UELVorname = QStringLiteral("Uwe");
    window->DSData.UELNachname = QStringLiteral("Leiter");
    window->DSData.Leistung = QStringLiteral("Durchführung der Übungsveranstaltungen");
    TOstraDevSignature& s = services->Signature(*window);
    // The screen type is set on the component before DSignatureInit, which gets the same value.
    s.SetSigPadGUI(spsUEL);
    ASSERT_TRUE(services->DSignatureInit(*window, spsUEL));
    EXPECT_EQ(s.FVorname, QStringLiteral("Uwe"));
    pads.script.current->AddStroke({{10, 300}, {90, 340}});
    pads.script.current->PressButton(QStringLiteral("Ok"));
    // The prefix tells the kind of signature; the window's record keeps the id so the caller can
    // link the billing to it.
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
    // The count is still the one row from before, so an Ok without strokes stored nothing.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar_dsig")).toInt(), 1);
}

TEST_F(SignatureWorkflow, TheIconBlinksWhileThePadWaitsForASignature)
{
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowFormInfoDigitaleSignatur"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(signatureImage(), TDeviceModule::SignatureImageRest);
    EXPECT_EQ(action->toolTip(), QStringLiteral("Informationen und Status der digitalen Signatur"));
    auto* button =
        qobject_cast<QToolButton*>(window->ActionToolBar_HFMenue_Standard->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Compares the drawn pixels: if both images looked alike, switching the index would not be
    // seen as blinking.
    EXPECT_NE(TDeviceModule::SignatureImage(11).pixmap(16).toImage(),
              TDeviceModule::SignatureImage(12).pixmap(16).toImage());
    QTimer* timer = services->Timer_DSignature(*window);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);

    DeviceServices().SetDSData(*window, QStringLiteral("RR00000001"), 1, QStringLiteral("Größer, Anna"),
                               visitTime, 7);
    ASSERT_TRUE(services->DSignatureInit(*window, spsRehaFktSimple));
    // A started capture shows the active image at once and does not wait for the first tick.
    EXPECT_EQ(signatureImage(), 12);
    EXPECT_TRUE(timer->isActive());
    // The timer is wired: within a few periods the icon changes by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signatureImage() == 11; }, 2000));
    // Each tick switches the image.
    QList<int> seen;
    // The ticks are called directly, with no event loop between them, so the timer cannot add one
    // of its own. Starting from image 11, three ticks give 12, 11, 12.
    for (int i = 0; i < 3; ++i) {
        services->Timer_DSignatureTimer(*window);
        seen << signatureImage();
    }
    EXPECT_EQ(seen, (QList<int>{12, 11, 12}));

    // Pulling the card presses "Ok" from the program and ends the blinking.
    services->DSignatureCardRemove(*window);
    // Stopping has two parts: the timer ends and the image returns to 11. Without the second the
    // icon could stay on 12, depending on the tick.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(signatureImage(), 11);

    // Cancelled from the program: the same.
    ASSERT_TRUE(services->DSignatureInit(*window, spsRehaFktSimple));
    services->Signature(*window).SendWacomMsg(spmCancel);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(signatureImage(), 11);

    // Confirmed on the pad itself: the pad is gone, and the next tick stops the blinking instead of
    // leaving the icon on the active image.
    ASSERT_TRUE(services->DSignatureInit(*window, spsRehaFktSimple));
    pads.script.current->PressButton(QStringLiteral("Ok"));
    EXPECT_FALSE(services->Signature(*window).PadConnected());
    // An Ok pressed on the pad closes it but leaves the timer running. The next tick finds no
    // connected pad, stops the timer and resets the image.
    EXPECT_TRUE(timer->isActive());
    services->Timer_DSignatureTimer(*window);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(signatureImage(), 11);

    // No pad: nothing blinks.
    pads.script.answersConnect = false;
    // The start reports failure when the pad does not answer, and the timer must not have been
    // started by then.
    EXPECT_FALSE(services->DSignatureInit(*window, spsRehaFktSimple));
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SignatureWorkflow, TheStatusDialogTellsCertificateAndPad)
{
    RegisterDeviceModules();
    // The action is refreshed after the modules are registered, because it is enabled only if its
    // dialog is available.
    window->UpdateNavigationActions();
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowFormInfoDigitaleSignatur"));
    ASSERT_TRUE(action->isEnabled());
    // In the third case the pad would answer, yet its status is 0: without a certificate the
    // dialog does not try to connect.
    const struct
    {
        bool certificate;
        bool padAnswers;
        int zertifikat;
        int signaturpad;
        bool tried;
    } cases[] = {{true, true, 1, 1, true}, {true, false, 1, 0, true}, {false, true, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.certificate << c.padAnswers);
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
        if (c.certificate)
            Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) "
                                          "VALUES ('SIG_Zertifikat','LE-1',1)"));
        // Deliberately the opposite of the truth. The later check on the flag passes only if
        // opening the dialog reads the setting again.
        window->DSigZertifikatLoaded = !c.certificate;
        pads.script.answersConnect = c.padAnswers;
        pads.script.calls.clear();
        // Starts at -1, so a dialog that never opened is not mistaken for one showing status 0.
        int zertifikat = -1, signaturpad = -1;
        QString caption;
        WhenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<TForm_DLG_InfoDigitaleSignatur*>(modal);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            zertifikat = dialog->StatusValue(QStringLiteral("Zertifikat"));
            signaturpad = dialog->StatusValue(QStringLiteral("Signaturpad"));
            QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
        });
        // Blocks until the prepared action has clicked OK, so all the values are filled in when it
        // returns.
        action->trigger();
        EXPECT_EQ(caption, QStringLiteral("Informationen zur digitalen Signatur"));
        EXPECT_EQ(zertifikat, c.zertifikat);
        EXPECT_EQ(signaturpad, c.signaturpad);
        EXPECT_EQ(window->DSigZertifikatLoaded, c.certificate);
        EXPECT_EQ(window->StatusText(3),
                  c.certificate ? QStringLiteral("NDS - Aktiv") : QStringLiteral("NDS - Aus"));
        EXPECT_EQ(pads.script.calls.contains(QStringLiteral("connect")), c.tried);
        // The dialog connects merely to learn the status and must release the pad again.
        EXPECT_FALSE(services->Signature(*window).PadConnected());
    }
    // The dialog was entered under its name in two registries, so both entries are taken out for
    // the tests that follow.
    UnRegisterModuleDialog(QStringLiteral("TForm_DLG_InfoDigitaleSignatur"));
    UnRegisterClass(QStringLiteral("TForm_DLG_InfoDigitaleSignatur"));
}

#include "test_signatureworkflow.moc"

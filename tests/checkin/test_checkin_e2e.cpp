// A card put into the check-in terminal of the main window, through to the visit, the day list
// and the signature pad: the simulated terminal, the fake pad, a fresh database.
#include "checkin/checkinout/checkinout.h"
#include "checkin/checkinout/frame_auswahlcheckin.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "checkin/tageslistehook.h"
#include "components/cardreader/ostradevcardreader.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/melodyplayer.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/registrysettings.h"
#include "devices/egkdocs.h"
#include "devices/fakepad.h"
#include "devices/signature/signaturesetup.h"
#include "devices/signature/signatureworkflow.h"
#include "devices/simterminal.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"

#include <QAction>
#include <QHash>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives a check-in end to end: a simulated card goes into the terminal, the main window's event
// loop picks it up, and the tests read the result from the database, the selection frame, the day
// list, the fake pad and the recorded sounds. The fixture builds the workstation, the seeded
// database and the window in that order and starts the card reader last. Two connections are in
// play: the program works on dm's, whose clock is pinned, while the tests prepare and check rows
// over Conn(). Since the terminal is polled, the tests wait for a visible effect after a card goes
// in instead of expecting it at once.
constexpr unsigned short KundenCtn = 1;

// Anna (KN00004711) has a prescription with a course and checks in by customer card; Bert
// (KN00004712) has one without a course and a stored insurance number. A fatal assertion in SetUp
// skips the test body, but TearDown still runs, so it has to cope with a window that was not
// built.
class CheckInByCard : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The reference comes from the workstation held in the optional, so the pointer is good
        // until TearDown resets that.
        module = &workstation.emplace().Devices();
        dm.ADOConnection.Open(Params());
        LoadSeed();
        // Thursday 3 December 2026, 17:40, on the program's session.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-03 17:40:00')"));
        // Has to be in the table before GetDSigZertifikat is called further down, whose result the
        // fixture asserts.
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                                      "('SIG_Zertifikat','LE-1',1)"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID) VALUES "
                           "('KN00004711',1,'Anna','Größer',2),('KN00004712',1,'Bert','Bauer',1)"));
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
            "GueltigBis, EmpfAnzProWoche, DurchfuehrungProWoche) VALUES "
            "('RR00000001',1,'KN00004711',1,50,'2026-01-01','2027-03-31',2,0),"
            "('FR00000002',1,'KN00004712',2,24,'2026-01-01','2027-03-31',0,2)"));
        // Anna's Thursday course at 18:00.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb) VALUES "
                           "('KL00000001',1,'Rücken','2026-01-01')"));
        // Start and end are minutes after midnight: 1080 / 60 = 18:00 and 1125 is 18:45, so the
        // pinned 17:40 lies twenty minutes before the course. The series begins on 1 January 2026,
        // 336 days or 48 whole weeks earlier, hence also on a Thursday.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, Zeit_Start, Zeit_Ende, "
            "SerieIntervall) VALUES ('TM00000001',1,'KL00000001','2026-01-01',1080,1125,2)"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb) "
                           "VALUES ('RR00000001',1,'TM00000001','2026-01-01')"));
        // Bert's insurance card.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, "
                                      "VersichertenNr) VALUES ('KV00000001',1,'KN00004712','X110411675')"));

        // Counts the reload requests in place of a real day list. Tests that want the real list
        // call RegisterTagesliste() later and put this hook back when they end.
        TageslisteServices().TageslisteNachladen = [this](const QString&, int) { ++reloads; };
        RegisterAuswahlCheckIN();
        window = std::make_unique<TFORM_HF>();
        window->CheckInOut = new TCheckInOut(window.get());
        // The backend is shared with the fixture, so a test can read the recorded events while the
        // window plays them.
        window->Jingle = new TOstraDevJingle(window.get(), melodies);
        window->Jingle->SetSoundDevice(sdSpeaker);
        window->show();
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
        ASSERT_TRUE(window->DSigZertifikatLoaded);

        const QString section = QStringLiteral("CTAPI\\KUNDEN");
        // The terminal's library, number and poll mode are written before the start message goes
        // out, because the reader is expected to be in use as soon as SendMessage returns.
        WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
        WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(KundenCtn));
        WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
        SendMessage(window.get(), WM_STARTCARDREADERS, reinterpret_cast<qintptr>(window.get()));
        ASSERT_TRUE(window->KundenReaderOnUse);
    }
    void TearDown() override
    {
        // The window goes first, while the hook and the workstation's devices still exist. The
        // hook captures this fixture and would dangle in the global services if it stayed set
        // after the test.
        window.reset();
        TageslisteServices().TageslisteNachladen = nullptr;
        workstation.reset();
    }

    // The card goes in and out again once the pad shows the participation screen.
    void swipe(const QString& image)
    {
        // Taken before the card goes in, so a screen that appears at any moment after that counts
        // as new. The card is still in the terminal on return; a test that needs another swipe
        // calls pull() first. The assertion ends this helper, not the calling test.
        const int before = pads.script.screens.size();
        sim.Insert(KundenCtn, image);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pads.script.screens.size() > before; }, 10000));
    }
    // The card comes out; the terminal's next poll sees it gone.
    void pull()
    {
        sim.Pull(KundenCtn);
        // After a swipe that brought up no screen the pad can already be disconnected, and this
        // wait ends at once. The fixed second below then gives the poll its time; qWait keeps the
        // event loop running meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !module->Signature(*window).PadConnected(); }, 10000));
        QTest::qWait(1000);
    }
    // One line per visit, ordered by visit id, with the cells joined by a bar. The LEFT JOIN keeps
    // visits without a course and shows a dash for the series, as in
    // BV00000001|FR00000002|2026-12-03 17:40:00|2|-.
    static QStringList visits()
    {
        QStringList out;
        for (const QVariantList& r :
             Conn()
                 .Select(QStringLiteral("SELECT v.Verlauf_ID, v.RKV_ID, CAST(v.Datum AS CHAR), v.Leistung, "
                                        "IFNULL(d.Serien_ID,'-') FROM tab_besuchsverlauf v LEFT JOIN "
                                        "tab_besuchsverlauf_details d USING (Verlauf_ID) ORDER BY 1"))
                 .Rows) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Returns null when the tile does not appear in time, so callers assert the result before
    // using it.
    TFRAME_AuswahlCheckIN* tileOfAnna();

    std::optional<TTestWorkstation> workstation;
    TDeviceModule* module = nullptr;
    TDM dm;
    SimTerminal sim;
    FakePadInstaller pads;
    std::shared_ptr<TRecordingMelodyBackend> melodies = std::make_shared<TRecordingMelodyBackend>(false);
    std::unique_ptr<TFORM_HF> window;
    // Goes up through the hook set in SetUp; it stands still while RegisterTagesliste() has its
    // own services in place.
    int reloads = 0;
};

} // namespace

TEST_F(CheckInByCard, CustomerCardChecksInWithCourseAndStartsThePad)
{
    swipe(sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    // With the signature setting the visit keeps the time of the swipe.
    EXPECT_EQ(visits(),
              QStringList{QStringLiteral("BV00000001|RR00000001|2026-12-03 17:40:00|2|TM00000001")});
    EXPECT_EQ(window->DSData.Rezept_ID, QStringLiteral("RR00000001"));
    EXPECT_DOUBLE_EQ(window->DSData.Leistungszeitpunkt, EncodeDateTime(2026, 12, 3, 17, 40, 0, 0));
    EXPECT_TRUE(window->DSData.isCardCheckIn);
    EXPECT_EQ(reloads, 1);
    // The first melody has to end before the sounds are counted below, or one of its late events
    // would pass for the warning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Jingle->isPlaying(); }, 5000));
    EXPECT_FALSE(melodies->Events().empty()) << "the check-in melody";

    // Again at once: warned, nothing written.
    pull();
    const int screens = pads.script.screens.size();
    const size_t sounds = melodies->Events().size();
    // swipe() would time out here, since it waits for a pad screen and a refused check-in shows
    // none. The sound is the sign that the card has been handled.
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c2.card"), "type = customer\nnumber = KN00004711\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return melodies->Events().size() > sounds; }, 10000)) << "the warning";
    EXPECT_EQ(visits().size(), 1);
    EXPECT_EQ(pads.script.screens.size(), screens) << "no signature without a visit";

    // Seven minutes later the card checks the customer out.
    pull();
    // The pinned clock does not advance by itself, so the seven minutes are set by hand on the
    // program's session.
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-03 17:47:00')"));
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c3.card"), "type = customer\nnumber = KN00004711\n"));
    // The check-out brings up no sign on the pad to wait for, so the row in the day list table is
    // polled instead.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_tagesliste")).toInt() == 1;
        },
        10000));
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT CAST(Ende AS CHAR) FROM tab_tagesliste")).toString(),
              QStringLiteral("17:47:00"));
    EXPECT_EQ(visits().size(), 1);
    // One reload came from the check-in, asserted above; the refused swipe and the check-out
    // together add one more.
    EXPECT_EQ(reloads, 2);
}

TEST_F(CheckInByCard, InsuranceCardChecksInItsCustomer)
{
    // The card text below refers to these two images by name, so they are stored first.
    sim.Image(QStringLiteral("pd.xml"), PdXml().toUtf8());
    sim.Image(QStringLiteral("vd.xml"), VdXml().toUtf8());
    swipe(sim.Image(QStringLiteral("e.card"), "type = egk\npd = pd.xml\nvd = vd.xml\n"));
    // The card text holds no customer number; Bert's stored insurance number is what ties a card
    // to KN00004712. He has no course, hence the dash at the end.
    EXPECT_EQ(visits(), QStringList{QStringLiteral("BV00000001|FR00000002|2026-12-03 17:40:00|2|-")});
    EXPECT_EQ(window->DSData.Rezept_ID, QStringLiteral("FR00000002"));
    // The Anzahl of 24 from Bert's prescription in SetUp.
    EXPECT_EQ(window->DSData.VRE, 24);
    EXPECT_EQ(reloads, 1);
}

// A second prescription of Anna's: her card brings her tile into the selection frame.
TFRAME_AuswahlCheckIN* CheckInByCard::tileOfAnna()
{
    // With two valid prescriptions the swipe no longer settles on one by itself, so the customer
    // waits in the selection. The row has to be there before the card goes in.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                       "GueltigAb, EmpfAnzProWoche) VALUES ('RR00000003',1,'KN00004711',1,10,"
                       "'2026-01-01',2)"));
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    TFRAME_AuswahlCheckIN* frame = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // The frame may not exist yet on the first rounds; the cast of a null pointer is null
            // and the wait goes on. Finding the frame is not enough, its tile has to be there too.
            frame = dynamic_cast<TFRAME_AuswahlCheckIN*>(
                window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_AuswahlCheckIN")));
            return frame && frame->Scrollbox->GetGridsCount() == 1;
        },
        10000);
    return shown ? frame : nullptr;
}

TEST_F(CheckInByCard, TwoPrescriptionsGiveATileInTheSelectionFrame)
{
    TFRAME_AuswahlCheckIN* frame = tileOfAnna();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GridOf(QStringLiteral("KN00004711"))->Caption(), QStringLiteral("Größer, Anna"));
    // Until a prescription is ticked and saved there is neither a visit nor anything to sign.
    EXPECT_TRUE(visits().isEmpty());
    EXPECT_TRUE(pads.script.screens.isEmpty());
}

TEST_F(CheckInByCard, WaitingCustomersMakeTheListButtonBlink)
{
    TFRAME_AuswahlCheckIN* frame = tileOfAnna();
    ASSERT_TRUE(frame);
    // From here the blink moves just by the calls in tick(). A timer event handled by
    // processEvents() would flip the state a second time and make two pictures look alike.
    frame->Timer_InfoCheckIn_Loaded->stop();
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowHideMeldungsliste"));
    ASSERT_TRUE(action);
    QWidget* button = window->ActionToolBar_HFMenue_Standard->widgetForAction(action);
    ASSERT_TRUE(button);
    // The button as drawn after each tick of the blink.
    const auto tick = [&] {
        frame->TimerTick();
        QCoreApplication::processEvents();
        return button->grab().toImage();
    };
    const QImage first = tick();
    const QImage second = tick();
    const QImage third = tick();
    // Fatal, because the pixel loop below runs over the first picture's size and reads the second
    // one at the same places.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second) << "the two states look different";
    // The blink has two states, so the third tick has to bring back the first picture exactly.
    EXPECT_EQ(first, third);
    int changed = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 20) << "more than a few pixels of the button blink";
}

TEST_F(CheckInByCard, SavingTheLastTileBringsTheDayList)
{
    // A copy of the services with the counting hook, taken before RegisterTagesliste() replaces
    // them. The guard refers to this copy, so it has to be declared after it; it then restores the
    // services even when an assertion leaves the test early.
    const TTageslisteServices saved = TageslisteServices();
    struct Restore
    {
        const TTageslisteServices& services;
        ~Restore() { TageslisteServices() = services; }
    } restore{saved};
    RegisterTagesliste();
    QWidget* before = window->ActiveFrameManager()->FActiveFrame();
    TFRAME_AuswahlCheckIN* frame = tileOfAnna();
    ASSERT_TRUE(frame);
    EXPECT_EQ(window->ActiveFrameManager()->FActiveFrame(), frame);
    // The capture dialog of the signature is not part of this: the location signs on paper, and
    // the one note that says how to switch signatures on is answered.
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name LIKE 'SIG%'"));
    // SetUp has already loaded the setting into the window, so deleting the rows alone would leave
    // the window signing.
    window->DSigZertifikatLoaded = false;
    ScriptedDialogs dialogs;
    // Registered before the save click, which is what raises the note.
    dialogs.Answer(mrOk, mtWarning, SignatureSettingMissingText(1));
    TGridControl* g = frame->GridOf(QStringLiteral("KN00004711"));
    ASSERT_TRUE(g);
    // Lays out the tiles so that the hit test below works with final positions.
    frame->Scrollbox->ArrangeGrids();
    // The tick box of the first prescription's only service, by a real click.
    const TGridCell* box = g->GetCell(1, 1);
    ASSERT_TRUE(box && box->CellType == ctCheckbox && box->CheckedState() == csUnchecked);
    bool clicked = false;
    for (int y = 0; y < g->height() && !clicked; y += 2)
        for (int x = 0; x < g->width() && !clicked; x += 4)
            if (g->MousePosToCell(x, y) == box && g->MousePosToCell(x + 8, y + 6) == box) {
                QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(x + 4, y + 3));
                clicked = true;
            }
    ASSERT_TRUE(clicked);
    QTest::mouseClick(frame->ToolButton_Save, Qt::LeftButton);
    EXPECT_EQ(visits().size(), 1);

    // The saved tile was the last one, so the window has to leave the selection frame by itself.
    QWidget* active = window->ActiveFrameManager()->FActiveFrame();
    auto* list = dynamic_cast<TFRAME_TAGESLISTE*>(active);
    ASSERT_TRUE(list) << "the day list, not " << (active ? active->objectName().toStdString() : "nothing")
                      << (before ? " (the frame before)" : "");
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1);
    EXPECT_EQ(list->FSave_LastCheckIn_Kunden_ID, QStringLiteral("KN00004711"));
}

TEST_F(CheckInByCard, OpenDayListShowsTheCheckInAndEndsItsOwnRowAtCheckOut)
{
    const TTageslisteServices saved = TageslisteServices();
    struct Restore
    {
        const TTageslisteServices& services;
        ~Restore() { TageslisteServices() = services; }
    } restore{saved};
    RegisterTagesliste();
    // Qt delivers shortcuts to the active window, and Ctrl+T is what opens the day list here.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    auto* list = dynamic_cast<TFRAME_TAGESLISTE*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible());
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
    // Looks the column up by field name, so the test does not depend on the column order; -1 means
    // that the grid has no such field.
    const auto column = [&](const QString& field) {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == field)
                return i;
        return -1;
    };
    // What the list draws in its first row.
    const auto shown = [&](const QString& field) { return grid.CellPaint(0, column(field)).CellText; };
    EXPECT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 0);

    swipe(sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    // No extra wait: the list has to be reloaded by the time the pad shows its screen, which is
    // when swipe() returns.
    ASSERT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1) << "the check-in reloads the open list";
    EXPECT_EQ(shown(QStringLiteral("Kunde")), QStringLiteral("Größer, Anna"));
    // Anna's 50 units less the one just used give 49, followed by the last valid day of her
    // prescription.
    EXPECT_EQ(shown(QStringLiteral("BereichAnz")), QStringLiteral("R (49) - 31.03.2027"));
    EXPECT_EQ(shown(QStringLiteral("Beginn")), QStringLiteral("17:40"));
    EXPECT_EQ(shown(QStringLiteral("Ende")), QString());

    // The customer checked in last is drawn bold: his name takes more ink than in normal weight.
    const auto ink = [&] {
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        const QRect cell =
            grid.CellRect(grid.GridColOfColumn(column(QStringLiteral("Kunde"))), grid.FixedRows())
                .intersected(canvas.rect());
        QHash<QRgb, int> colours;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++colours[canvas.pixel(x, y)];
        int background = 0;
        for (const int n : std::as_const(colours))
            background = std::max(background, n);
        return cell.width() * cell.height() - background;
    };
    EXPECT_EQ(list->FSave_LastCheckIn_Kunden_ID, QStringLiteral("KN00004711"));
    const int bold = ink();
    // Without the remembered customer the same cell is drawn in normal weight, which gives the
    // figure to compare with. It is set again below so that the check-out starts from the state
    // the check-in left.
    list->FSave_LastCheckIn_Kunden_ID.clear();
    // Bold has to take over a tenth more ink: with 200 pixels in normal weight the limit is 220,
    // so 221 passes.
    EXPECT_GT(bold, ink() * 11 / 10);
    list->FSave_LastCheckIn_Kunden_ID = QStringLiteral("KN00004711");

    // Seven minutes later the card ends the list's own row, not a row written past it.
    pull();
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-03 17:47:00')"));
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c3.card"), "type = customer\nnumber = KN00004711\n"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown(QStringLiteral("Ende")) == QLatin1String("17:47"); }, 10000))
        << shown(QStringLiteral("Ende")).toStdString();
    EXPECT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1);
    // CONCAT_WS leaves out NULL values, so the two IFNULL calls keep a dash in place for the
    // missing locker and changing room. The visit id shows that the row ended is the one of this
    // check-in.
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT CONCAT_WS('|', Verlauf_ID, CAST(Ende AS CHAR), "
                                     "IFNULL(Schrank_ID,'-'), IFNULL(Umkleide_ID,'-')) FROM tab_tagesliste"))
                  .toString(),
              QStringLiteral("BV00000001|17:47:00|-|-"));
    EXPECT_EQ(visits().size(), 1);
}

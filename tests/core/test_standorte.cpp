/*
 * Follows locations from the list that holds the opened ones to the dialog in which a user picks
 * another. The first tests use TOstraDevStandorte alone and check which location is active, when
 * the load handler runs and what goes away with a location. The dialog tests fill the database
 * with three locations and four users, load the list for one user and then filter it or choose
 * from it. A choice goes through the main window, which must be given to the dialog as its parent.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_dlg_loadstandort.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "testframes.h"

#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Standorte, LocationsOpenOnceAndTheFirstIsTheLoginLocation)
{
    TOstraDevStandorte standorte;
    QList<std::pair<int, bool>> events;
    // Runs inside LoadAStandort(), when the new location is already active if that was asked for.
    // The log keeps each ID together with that state.
    standorte.FOnLoadStandort = [&](QObject* sender, TOstraDevStandort* s, bool& allow) {
        EXPECT_EQ(sender, &standorte);
        EXPECT_TRUE(allow);
        EXPECT_TRUE(standorte.FIsOnLoadAStandort());
        events << std::make_pair(s->FStandort_ID, standorte.FActiveStandort() == s);
    };
    EXPECT_FALSE(standorte.IsLoginStandort());
    TOstraDevStandort* one = standorte.LoadAStandort(1, QStringLiteral("Zentrale"), true);
    EXPECT_TRUE(standorte.IsLoginStandort());
    TOstraDevStandort* two = standorte.LoadAStandort(2, QStringLiteral("Filiale"), true);
    EXPECT_FALSE(standorte.IsLoginStandort());
    EXPECT_EQ(standorte.ActiveStandortID(), 2);
    // An open ID gives back the existing object and ignores the new name. With false the second
    // location stays active, yet the handler still runs, which is the third entry of the log.
    EXPECT_EQ(standorte.LoadAStandort(1, QStringLiteral("anderer Name"), false), one);
    EXPECT_EQ(standorte.FActiveStandort(), two);
    EXPECT_EQ(one->FStandortname, QStringLiteral("Zentrale"));
    EXPECT_EQ(standorte.FLoadedStandorte(), (QList<TOstraDevStandort*>{one, two}));
    EXPECT_EQ(events, (QList<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
    EXPECT_FALSE(standorte.FIsOnLoadAStandort());

    // The flag is cleared also when the handler fails.
    standorte.FOnLoadStandort = [](QObject*, TOstraDevStandort*, bool&) { throw std::runtime_error("x"); };
    // The location becomes active before the handler runs, so 1 is the active one afterwards
    // although the call has thrown.
    EXPECT_THROW(standorte.LoadAStandort(1, QString(), true), std::runtime_error);
    EXPECT_FALSE(standorte.FIsOnLoadAStandort());
    EXPECT_TRUE(standorte.IsLoginStandort());
}

TEST(Standorte, ALocationOwnsItsFramesAndComponents)
{
    // ShowFrame() below asks for the frame by its class name, which has to be registered first.
    RegisterTestFrames();
    // Declared outside the block so that it outlives the locations. If the frame is gone
    // afterwards, the location has deleted it and not this parent.
    QWidget area;
    QPointer<QWidget> frame;
    QPointer<QWidget> panel;
    {
        TOstraDevStandorte standorte;
        TOstraDevStandort* s = standorte.LoadAStandort(3, QStringLiteral("Nord"), true);
        s->FrameManager()->SetDefaultParent(&area);
        QWidget* f = nullptr;
        s->FrameManager()->ShowFrame(f, QStringLiteral("A"), QStringLiteral("TTestFrame"), nullptr, true);
        frame = f;
        auto* infoPanel = new QWidget;
        // FindComponent() looks for the object name, so it has to be set.
        infoPanel->setObjectName(QStringLiteral("Form_InfoPanel"));
        s->InsertComponent(infoPanel);
        panel = infoPanel;
        // Its constructor alone enters the desktop in the location under the name QuorvelDesktop;
        // no InsertComponent() is needed.
        auto* desktop = new TOstraDevQuorvelDesktop(s);
        EXPECT_EQ(s->FindComponent(QStringLiteral("QuorvelDesktop")), desktop);
        EXPECT_EQ(s->FindComponent(QStringLiteral("Form_InfoPanel")), infoPanel);
        EXPECT_EQ(s->FindComponent(QStringLiteral("Fehlt")), nullptr);
    }
    // A QPointer turns null when its object is deleted, which makes the end of both widgets
    // visible here.
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(panel.isNull());
}

// The location dialog against the database.
class LocationDialogTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // dm has a connection of its own, opened with the same parameters as the fixture's.
        dm.ADOConnection.Open(Params());
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) VALUES "
            "(1,'Z','Zentrale','Zentrale'),(2,'N','Nordstadt','Nordstadt'),(3,'S','Südstadt','Südstadt')"));
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, gueltig_von, Supervisor, "
            "Benutzergruppen_ID) VALUES "
            "(1,'chef','2020-01-01',1,0),(2,'anna','2020-01-01',0,1),(3,'neu','2020-01-01',0,1),"
            "(4,'aufsicht','2020-01-01',1,0)"));
        // User 1 and user 3 are left without an entry on purpose: one is a supervisor, the other
        // is not.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES "
                           "(2,1),(2,3),(4,2)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_benutzergruppen (Benutzergruppe_ID, Standort_ID, "
                                      "Bezeichnung) VALUES (1,1,'Theke')"));
    }

    // Reads the names in the order of the query and under its current filter. The cursor stands at
    // the end afterwards, so a caller that needs a record has to move it again.
    QStringList list(TForm_DLG_LoadStandort& dialog)
    {
        QStringList names;
        TADOQuery& q = *dialog.ADOQuery_Standorte;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("Standort")).AsString();
        return names;
    }

    TDM dm;
};

TEST_F(LocationDialogTest, TheListHoldsTheLocationsTheUserMayUse)
{
    struct Case
    {
        int user;
        QStringList names;
    };
    // A supervisor without assigned locations sees all three, but one with an assignment, user 4,
    // sees just that. Other users see what is assigned to them, which for user 3 is nothing. The
    // names come sorted, not in the order of their IDs.
    const Case cases[] = {
        {1, {QStringLiteral("Nordstadt"), QStringLiteral("Südstadt"), QStringLiteral("Zentrale")}},
        {2, {QStringLiteral("Südstadt"), QStringLiteral("Zentrale")}},
        {3, {}},
        {4, {QStringLiteral("Nordstadt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        TForm_DLG_LoadStandort dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Standort öffnen - an weiterem Standort anmelden"));
        // Loading also succeeds when the list turns out empty, as for user 3.
        ASSERT_TRUE(dialog.Load_StandorteByUser(c.user));
        EXPECT_EQ(list(dialog), c.names);
    }
}

TEST_F(LocationDialogTest, TheFilterNarrowsTheListAndBlanksShowItAll)
{
    TForm_DLG_LoadStandort dialog;
    ASSERT_TRUE(dialog.Load_StandorteByUser(1));
    // Setting the text is enough to filter. The match may lie anywhere in the name, so "stadt"
    // keeps Nordstadt and Südstadt and drops Zentrale.
    dialog.Edit_Filter->setText(QStringLiteral("stadt"));
    EXPECT_EQ(list(dialog), (QStringList{QStringLiteral("Nordstadt"), QStringLiteral("Südstadt")}));
    // Case makes no difference: "süd" finds Südstadt.
    dialog.Edit_Filter->setText(QStringLiteral("süd"));
    EXPECT_EQ(list(dialog), QStringList{QStringLiteral("Südstadt")});
    dialog.Edit_Filter->setText(QStringLiteral("   "));
    EXPECT_EQ(list(dialog).size(), 3);
    const QAbstractItemModel* model = dialog.OstraDevDbGrid_Standorte->Model();
    ASSERT_EQ(model->rowCount(), 3);
    // Row index 2 is the third row, so its number is 3.
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("3")) << "the Nr column numbers the rows";
}

TEST_F(LocationDialogTest, WithoutARecordTheDialogReportsAnError)
{
    TForm_DLG_LoadStandort dialog;
    ASSERT_TRUE(dialog.Load_StandorteByUser(3));
    ScriptedDialogs dialogs;
    // Set up before the click, because the message appears while the click is being handled.
    dialogs.Answer(mrOk, mtError, "Fehler beim Laden des Standortes!");
    dialog.BitBtn_LoadStandortClick();
    // After the error the dialog ends as if cancelled, so a caller doesn't take it for a choice.
    EXPECT_EQ(dialog.result(), mrCancel);
}

TEST_F(LocationDialogTest, ChoosingALocationOpensIt)
{
    TFORM_HF window;
    // One location is already open, so the chosen one is added as a further one.
    window.LoadStandort(1, QStringLiteral("Zentrale"));
    TForm_DLG_LoadStandort dialog(&window);
    ASSERT_TRUE(dialog.Load_StandorteByUser(1));
    // The click opens the record under the cursor, so the cursor is placed on Nordstadt, which has
    // ID 2.
    dialog.ADOQuery_Standorte->Locate(QStringLiteral("Standort"), QStringLiteral("Nordstadt"));
    dialog.BitBtn_LoadStandortClick();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(window.OstraDevStandorte->ActiveStandortID(), 2);
    // Zentrale stays loaded next to the new active location.
    EXPECT_EQ(window.OstraDevStandorte->FLoadedStandorte().size(), 2);
}

} // namespace

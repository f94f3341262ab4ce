/*
 * Checks the base behaviour of frames through TTestFrame: title, standard actions, closing,
 * refreshing, renaming for a record and alignment to the parent. The first fixture pairs a parent
 * widget with a frame manager, and its open() goes through ShowFrame, so those frames are
 * registered with the manager; other tests build a frame on the stack to see it work alone. The
 * second fixture rests on DbTest, because ReopenQuery and GetIKNummerOfRezept need a connection
 * and stored rows.
 */
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "testframes.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class FrameBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestFrames();
        area.resize(500, 300);
        fm.SetDefaultParent(&area);
    }

    // The final true brings the frame to the front, so after two calls the second frame is the
    // active one.
    TTestFrame* open(const QString& name)
    {
        TTestFrame* frame = nullptr;
        fm.ShowFrame(frame, name, QStringLiteral("TTestFrame"), nullptr, true);
        return frame;
    }

    // Members are destroyed in reverse order: fm goes first and can free its frames while their
    // parent widget still exists.
    QWidget area;
    TOstraDevFrameManager fm;
};

TEST_F(FrameBaseTest, TitleBarAndStandardActions)
{
    TTestFrame frame;
    EXPECT_EQ(frame.FrameTitle(), QStringLiteral("Fenstertitel - überschreiben"));
    frame.SetFrameTitle(QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(frame.FrameTitle(), QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(frame.Panel_Titel->height(), 22);
    EXPECT_EQ(frame.Button_Close->text(), QStringLiteral("X"));
    EXPECT_EQ(frame.Button_Close->toolTip(), QStringLiteral("Schließen"));
    EXPECT_TRUE(frame.CanClose);
    EXPECT_TRUE(frame.CanPrint());
    // The main window runs them by name.
    for (const char* name : {"ExtRefresh", "ExtSave", "ExtSelectAll", "ExtInitNewData"})
        frame.findChild<QAction*>(QString::fromLatin1(name))->trigger();
    // The order is compared too, so an action wired to another one's handler would show up here.
    EXPECT_EQ(frame.Calls, (QStringList{QStringLiteral("ExtRefresh"), QStringLiteral("ExtSave"),
                                        QStringLiteral("ExtSelectAll"), QStringLiteral("ExtInitNewData")}));
}

TEST_F(FrameBaseTest, WithoutFrameManagerTheFrameWorksAlone)
{
    QObject notAManager;
    TTestFrame frame;
    frame.setObjectName(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    frame.SetOwner(&notAManager);
    EXPECT_EQ(frame.FrameManager(), nullptr);
    // The click still asks CanFrameClose, but without a manager nobody frees the frame, which
    // matters because it lives on the stack.
    frame.Button_Close->click();
    frame.FrameManagerShowMe->trigger();
    frame.RefreshAllFrames();
    // Name and id would both qualify for a rename; only the missing manager prevents it.
    frame.RenameFrameForRecord(QStringLiteral("KN00000017"), true);
    EXPECT_EQ(frame.objectName(), QStringLiteral("FRAME_KundenstammdatenEx_0"));
    EXPECT_EQ(frame.Calls, QStringList{QStringLiteral("CanFrameClose")});
}

TEST_F(FrameBaseTest, CloseAsksTheFrameAndFreesItAfterTheHandler)
{
    TTestFrame* first = open(QStringLiteral("FRAME_1"));
    QPointer<TTestFrame> second = open(QStringLiteral("FRAME_2"));
    second->AllowClose = false;
    second->Button_Close->click();
    EXPECT_EQ(fm.FLoadedFrames().size(), 2);
    EXPECT_EQ(fm.FActiveFrame(), second.data());

    second->AllowClose = true;
    second->Button_Close->click();
    EXPECT_EQ(fm.FLoadedFrames(), QList<QWidget*>{first});
    EXPECT_EQ(fm.FActiveFrame(), first);
    // The click comes from a button inside the frame, so deleting the frame at once would destroy
    // the sender during its own signal. The deletion waits for the event loop.
    EXPECT_FALSE(second.isNull());
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.isNull());
}

TEST_F(FrameBaseTest, RefreshAllFramesReachesEveryOpenFrame)
{
    TTestFrame* a = open(QStringLiteral("A"));
    TTestFrame* b = open(QStringLiteral("B"));
    a->RefreshAllFrames();
    // The calling frame is refreshed as well, and just once.
    EXPECT_EQ(a->Calls, QStringList{QStringLiteral("ExtRefresh")});
    EXPECT_EQ(b->Calls, QStringList{QStringLiteral("ExtRefresh")});
    b->FrameManagerShowMe->trigger();
    a->FrameManagerShowMe->trigger();
    EXPECT_EQ(fm.FActiveFrame(), a);
}

TEST_F(FrameBaseTest, AFrameOfANewRecordTakesTheRecordIdOnce)
{
    struct Case
    {
        const char* start;
        const char* id;
        bool doRename;
        const char* expected;
    };
    // A name ending in _0 gets the id in place of the 0, provided doRename is set and the id is
    // well formed: lower case, a letter among the digits or an empty id leave the name alone.
    // Frame_ArztEx_10 ends in 0 but not in _0, so it stays.
    const Case cases[] = {
        {"FRAME_KundenstammdatenEx_0", "KN00000017", true, "FRAME_KundenstammdatenEx_KN00000017"},
        {"FRAME_KundenstammdatenEx_KN00000016", "KN00000017", true, "FRAME_KundenstammdatenEx_KN00000016"},
        {"FRAME_KundenstammdatenEx_0", "kn00000017", true, "FRAME_KundenstammdatenEx_0"},
        {"FRAME_KundenstammdatenEx_0", "KN0000001A", true, "FRAME_KundenstammdatenEx_0"},
        {"FRAME_KundenstammdatenEx_0", "", true, "FRAME_KundenstammdatenEx_0"},
        {"FRAME_KundenstammdatenEx_0", "KN00000017", false, "FRAME_KundenstammdatenEx_0"},
        {"Frame_ArztEx_10", "AR00000001", true, "Frame_ArztEx_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.id);
        TTestFrame* frame = open(QString::fromLatin1(c.start));
        frame->RenameFrameForRecord(QString::fromLatin1(c.id), c.doRename);
        EXPECT_EQ(frame->objectName(), QString::fromLatin1(c.expected));
        // Closing releases the name, so the next row starting from the same name gets a new frame
        // instead of this one.
        fm.CloseFrame(frame);
    }

    // A second new-record frame whose id the manager already holds keeps its name.
    TTestFrame* existing = open(QStringLiteral("FRAME_KundenstammdatenEx_KN00000017"));
    TTestFrame* fresh = open(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    fresh->RenameFrameForRecord(QStringLiteral("KN00000017"), true);
    EXPECT_EQ(fresh->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_0"));
    EXPECT_EQ(existing->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_KN00000017"));
}

TEST_F(FrameBaseTest, AClientAlignedFrameFollowsItsParent)
{
    TTestFrame* frame = open(QStringLiteral("A"));
    // Qt delays the resize event of a hidden widget until it is shown, so the parent must be
    // visible for the frame to react at once.
    area.show();
    frame->resize(100, 80);
    EXPECT_EQ(frame->geometry(), area.rect());
    area.hide();
}

class FrameBaseDbTest : public DbTest
{
};

TEST_F(FrameBaseDbTest, ReopenQueryOnlyReopensAnOpenQueryWithRows)
{
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
        "VALUES (1,'A','Eins','Eins'),(2,'B','Zwei','Zwei')"));
    TFRAME_DEFAULT::ReopenQuery(nullptr);
    TADOQuery closed(&Conn());
    closed.SQL.Add(QStringLiteral("SELECT * FROM tab_standorte ORDER BY Standort_ID"));
    TFRAME_DEFAULT::ReopenQuery(&closed);
    EXPECT_FALSE(closed.Active());

    TADOQuery empty(&Conn());
    empty.SQL.Add(QStringLiteral("SELECT * FROM tab_standorte WHERE Standort_ID = 99"));
    empty.Open();
    int opens = 0;
    // Attached after the first Open, so the counter would only see a reopening.
    empty.AfterOpen = [&](TDataSet&) { ++opens; };
    TFRAME_DEFAULT::ReopenQuery(&empty);
    EXPECT_EQ(opens, 0);

    closed.Open();
    // Leaves the cursor on row 2; ending on row 1 with the new text proves that the query really
    // ran again.
    closed.Last();
    Conn().ExecSQL(QStringLiteral("UPDATE tab_standorte SET Bezeichnung='Eins neu' WHERE Standort_ID=1"));
    TFRAME_DEFAULT::ReopenQuery(&closed);
    EXPECT_EQ(closed.RecNo(), 1);
    EXPECT_EQ(closed.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Eins neu"));
}

TEST_F(FrameBaseDbTest, ProviderIkOfAPrescription)
{
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, IK_lfd) "
        "VALUES ('RR00000042', 1, 'KN00000001', 1, 2), ('RR00000043', 1, 'KN00000001', 1, 5)"));
    // Both rows share IK_lfd 2 and differ in Standort_ID, so the location has to take part in the
    // match. No row has the 5 of RR00000043.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer) VALUES "
                       "(2, 1, 1, '123456789'), (2, 3, 1, '999999999')"));
    QString ik = QStringLiteral("old");
    GetIKNummerOfRezept(Conn(), QStringLiteral("RR00000042"), 1, ik);
    EXPECT_EQ(ik, QStringLiteral("123456789"));
    GetIKNummerOfRezept(Conn(), QStringLiteral("RR00000043"), 1, ik);
    // Without a match the result is emptied; 123456789 from the call before must not survive.
    EXPECT_EQ(ik, QString());
    // The quotes must stay part of the id. If they ended the SQL string, the added condition would
    // be true for any row.
    GetIKNummerOfRezept(Conn(), QStringLiteral("RR00000042\" OR \"1\"=\"1"), 1, ik);
    EXPECT_EQ(ik, QString());
}

} // namespace

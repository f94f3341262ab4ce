/*
 * Base for tests that use the staff calendar through the real main window with mouse clicks. SetUp
 * prepares the registry file, the database and the employees before it creates the window, then
 * sets a user without a login dialog. A test normally calls open first to get the frame, clicks
 * tree entries by their text and compares treeTexts or boxes with the expected lines. A whenModal
 * body has to be set up before the action that opens the dialog, because a modal dialog holds up
 * the test until it closes.
 */
#pragma once

// The main window at location 1 over the seeded database with the staff calendar registered as
// the program registers it; three employees with a user each, and helpers to open the calendar,
// click its tree and drive its modal dialogs.

#include "calendar/calendarmodules.h"
#include "calendar/form_dlg_termin.h"
#include "calendar/frame_kalender_ma.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/scheduler/ostradevscheduler.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/whenmodal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class KalenderFrameTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The calendar modules are registered before the window exists, so that they are known
        // when it is built and loaded.
        RegisterCalendarModules();
        // Settings go to a file in the temporary directory, so a test neither reads nor changes
        // those of the machine. The previous name is kept for TearDown.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES "
                                      "('MA00000001','Eva','Sommer'),('MA00000002','Jan','Winter'),"
                                      "('MA00000003','Ute','Herbst')"));
        // User ids 2, 3 and 4 belong to employees 1, 2 and 3 in that order; setUser needs a
        // matching pair.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Vorname, Nachname, Mitarbeiter_ID, "
            "gueltig_von) "
            "VALUES (2,'eva','Eva','Sommer','MA00000001','2020-01-01'),(3,'jan','Jan','Winter','MA00000002',"
            "'2020-01-01'),(4,'ute','Ute','Herbst','MA00000003','2020-01-01')"));
        window = std::make_unique<TFORM_HF>();
        // Both hooks are replaced before LoadStandort runs: ending the program does nothing, and
        // the window is told that no login dialog exists.
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        // If loading fails, this leaves SetUp at once and the test body does not run; TearDown
        // still does.
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        setUser(2, QStringLiteral("MA00000001"));
        // A fixed size keeps the layout alike between runs, and the window has to be shown for the
        // simulated clicks to reach its widgets.
        window->resize(1400, 900);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, so whatever it stores while closing still lands in the temporary
        // file and not under the restored name.
        window.reset();
        SetRegistryFileName(previousRegistry);
    }

    // Writes straight into the window's user object in place of a login. SetUp leaves Eva (id 2)
    // active without admin rights; call this again, before open, to act as someone else.
    void setUser(int id, const QString& mitarbeiter, bool admin = false)
    {
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = id;
        user.str_MitarbeiterID = mitarbeiter;
        user.i_BenutzergruppenID = 1;
        user.b_istAdmin = admin;
    }

    static void sql(const QString& text) { Conn().ExecSQL(text); }
    static QString value(const QString& text)
    {
        const QVariant v = Conn().SelectValue(text);
        return v.isValid() ? v.toString() : QString();
    }
    static int count(const QString& table)
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    static TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

    // The calendar as the workplace's "Termine" opens it, showing the week of `day`.
    TFRAME_Kalender_MA* open(TDateTime day = EncodeDate(2025, 3, 3))
    {
        // The workplace page with its "Termine" panel, as the user chooses it.
        window->OstraDevPanelControl_TreeViews->SetActiveIndex(1);
        // Clicks the button itself instead of calling its handler, so the normal way of opening
        // the page is tested along with it.
        QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(1), Qt::LeftButton);
        // Stays null when the frame was not created or has another type; the caller should assert
        // on the result before using it. The default day, 3 March 2025, is a Monday.
        auto* frame = dynamic_cast<TFRAME_Kalender_MA*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Termine_MA")));
        if (frame)
            frame->OstraDevMonthCalendar_MA->SetCalDate(day);
        return frame;
    }

    QTreeWidget* tree() { return window->TreeView_Arbeitsplatz_Termine; }
    QTreeWidgetItem* node(const QString& text)
    {
        // Searches all levels for the exact text and takes the first hit, so texts used in a click
        // should be unique in the tree.
        const QList<QTreeWidgetItem*> items = tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    QStringList treeTexts()
    {
        QStringList out;
        // Covers two levels: a top entry as it is, its children indented by two spaces and marked
        // when checked, such as "  Praxis [x]". Whether a branch is expanded makes no difference.
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* owner = tree()->topLevelItem(i);
            out << owner->text(0);
            for (int j = 0; j < owner->childCount(); ++j)
                out << QStringLiteral("  ") + owner->child(j)->text(0) +
                           (owner->child(j)->data(0, KalenderCheckedRole).toBool() ? QStringLiteral(" [x]")
                                                                                   : QString());
        }
        return out;
    }
    void click(const QString& text, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeWidgetItem* item = node(text);
        // A missing entry ends only this helper, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_NE(item, nullptr) << text.toStdString();
        // The click point is in viewport coordinates, so the entry must be scrolled into view
        // before its rectangle is taken.
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, modifiers,
                          tree()->visualItemRect(item).center());
    }

    // The boxes of the scheduler as "dd.mm. hh:nn title".
    static QStringList boxes(TFRAME_Kalender_MA* frame)
    {
        QStringList out;
        for (TOstraDevSchedulerItem* box : frame->OstraDevScheduler_MA->Termine()) {
            const TOstraDevTerminData& d = box->TerminData();
            // Day and start time are added to form one date value, as the date is the whole part
            // and the time the fraction.
            out << FormatDateTime(QStringLiteral("dd.mm. hh:nn "), d.Termin_Datum + d.Termin_Beginn) +
                       d.DisplayText;
        }
        // Sorts by text and not by date, so "01.04. 09:00" comes before "31.03. 09:00". Expected
        // lists that cross a month's end must follow that order.
        out.sort();
        return out;
    }
    static TOstraDevSchedulerItem* box(TFRAME_Kalender_MA* frame, const QString& title, TDateTime day)
    {
        // Two boxes with the same title on the same day cannot be told apart here; the first one
        // found is returned.
        for (TOstraDevSchedulerItem* b : frame->OstraDevScheduler_MA->Termine())
            if (b->TerminData().DisplayText == title && SameDate(b->TerminData().Termin_Datum, day))
                return b;
        return nullptr;
    }

    // Runs Body on the next modal dialog of type T once it is up; Body must close it.
    template <class T> static void whenModal(std::function<void(T&)> Body) { WhenModal<T>(std::move(Body)); }

    // Declared before the window and so destroyed after it; the directory with the settings file
    // lasts as long as the fixture.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    // Held by pointer so that SetUp can create it after the database is filled and TearDown can
    // destroy it at a chosen moment.
    std::unique_ptr<TFORM_HF> window;
};

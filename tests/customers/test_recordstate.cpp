/*
 * Checks how an opened customer record reacts to stored rows, to unsaved edits and to being a new
 * customer. The tests put rows into the database, open the record through the main window and then
 * read tabs, labels, timer and query state from it. Dialogs are answered from a script set up
 * before the click or trigger that raises them. Closing a record is followed by a flush of
 * deferred deletions, since no event loop runs in between to carry them out.
 */
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Collects the captions in tab order and skips hidden tabs, so the result checks both which pages
// show and their sequence.
QStringList visiblePages(TFRAME_Kundenstammdaten_OstraDevCtrl* record)
{
    QStringList pages;
    for (int i = 0; i < record->PageControl_Kunde->count(); ++i)
        if (record->PageControl_Kunde->isTabVisible(i))
            pages << record->PageControl_Kunde->tabText(i);
    return pages;
}

} // namespace

// The status summary decides the pages; open remarks make the indicator blink.
TEST_F(RecordTest, StatusSummaryDecidesPagesAndRemarksIndicator)
{
    // Neighbouring cases differ in one value to pin down the condition: Anamnese ' x ' shows its
    // page but '   ' does not, a contract with StandortID 1 shows "Verträge" but one with 2 does
    // not, and a remark with Erledigt 2 blinks but one with 3 does not.
    const struct
    {
        const char* name;
        QStringList rows; // statements for the customer KN00000001 of the case
        // Expected captions joined with '|', in tab order.
        QString pages;
        // Covers the running window timer and the visible remarks label together; the image
        // switching is checked only where this is true.
        bool blinks;
    } cases[] = {
        {"nothing", {}, "Stammdaten|Dokumente|Etiketten", false},
        {"prescription",
         {"INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID) VALUES ('RR00000001', 1, "
          "'%1', 1)"},
         "Stammdaten|Anamnese|Rezepte|Dokumente|Etiketten",
         false},
        {"physiotherapy prescription",
         {"INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID) VALUES ('PR00000001', "
          "1, '%1', "
          "3)"},
         "Stammdaten|Anamnese|Rezepte|Dokumente|Etiketten",
         false},
        {"anamnesis text",
         {"UPDATE tab_kunden_details SET Anamnese = ' x ' WHERE Kunden_ID = '%1'"},
         "Stammdaten|Anamnese|Dokumente|Etiketten",
         false},
        {"blank anamnesis",
         {"UPDATE tab_kunden_details SET Anamnese = '   ' WHERE Kunden_ID = '%1'"},
         "Stammdaten|Dokumente|Etiketten",
         false},
        {"contract at another location",
         {"INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID) VALUES ('VG00000001', 2, '%1')"},
         "Stammdaten|Dokumente|Etiketten",
         false},
        {"contract",
         {"INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID) VALUES ('VG00000001', 1, '%1')"},
         "Stammdaten|Verträge|Dokumente|Etiketten",
         false},
        {"done remark",
         {"INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, Erledigt) "
          "VALUES "
          "('%1', 1, 1, NOW(), 3)"},
         "Stammdaten|Dokumente|Etiketten",
         false},
        {"open internal task",
         {"INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, Erledigt) "
          "VALUES "
          "('%1', 1, 1, NOW(), 2)"},
         "Stammdaten|Dokumente|Etiketten",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pads the case number to eight digits, so the second case gets KN00000002. A customer per
        // case keeps rows left by earlier cases out of the result.
        const QString id = QStringLiteral("KN%1").arg(++n, 8, 10, QLatin1Char('0'));
        addKunde(id, 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        for (const QString& row : c.rows)
            Conn().ExecSQL(row.arg(id));
        // Stopped first, so that a timer found running below was started by opening this record
        // and not by an earlier one.
        window->Timer_ActiveFrame->stop();
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(visiblePages(record).join(QLatin1Char('|')), c.pages);
        EXPECT_EQ(window->Timer_ActiveFrame->isActive(), c.blinks);
        EXPECT_EQ(record->Label_Kunde_Bemerkungen->isVisibleTo(record), c.blinks);
        if (c.blinks) {
            // Each tick of the window's 500 ms timer switches the remarks button's image.
            EXPECT_EQ(window->Timer_ActiveFrame->interval(), 500);
            const int before = record->BemerkungImageIndex;
            // The tick is called directly, which spares the test a wait of half a second.
            record->OnGetTimerActiveFrame(500);
            EXPECT_NE(record->BemerkungImageIndex, before);
            // Under "Sondereinstellungen" the remarks' picture blinks with the label, no bare dot.
            const QLabel* picture = record->Image_Kunde_Bemerkungen;
            EXPECT_TRUE(picture->isVisibleTo(record));
            EXPECT_TRUE(picture->text().isEmpty());
            // Compared as QImage, because its comparison looks at the pixels; a changed index
            // alone would not prove that the picture changed.
            const QImage first = picture->pixmap().toImage();
            EXPECT_FALSE(first.isNull());
            record->OnGetTimerActiveFrame(500);
            // The second tick returns to the starting index, so the image alternates between two
            // states.
            EXPECT_EQ(record->BemerkungImageIndex, before);
            EXPECT_NE(picture->pixmap().toImage(), first);
        }
        window->ActiveFrameManager()->CloseFrame(record);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closing with unsaved changes asks once; cancelling restores the stored values or, for a new
// customer, closes the record.
TEST_F(RecordTest, CloseAsksAboutChangesAndCancelRestoresOrCloses)
{
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    const QString name = QStringLiteral("FRAME_KundenstammdatenEx_KN00000001");
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    // Leaves the query in edit state without posting, which is the unsaved change that closing has
    // to ask about.
    const auto change = [&](const QString& vorname) {
        q.Edit();
        q.FieldByName(QStringLiteral("Name_1")).SetAsString(vorname);
    };
    {
        ScriptedDialogs dialogs;
        change(QStringLiteral("Moritz"));
        // Aborting the question keeps the record open with its edit pending.
        dialogs.Answer(mrAbort, mtConfirmation, "Änderungen Speichern?");
        record->Button_Close->click();
        EXPECT_EQ(frame(name), record);
        // A save that fails keeps the record open as well.
        change(QString());
        // The emptied first name makes the save fail: the answer Yes leads to an error mentioning
        // "Vorname", which is the second scripted dialog.
        dialogs.Answer(mrYes, "Änderungen Speichern?").Answer(mrOk, mtError, "Vorname");
        record->Button_Close->click();
        EXPECT_EQ(frame(name), record);
        EXPECT_TRUE(record->DataChanged());
        dialogs.VerifyAllUsed();
    }
    // Discards both edits made above, "Moritz" and the empty name, so the field shows the stored
    // "Max" again.
    record->Action_Cancel_Kunde_MasterDetailData->trigger();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(record->DBEdit_Vorname->text(), QStringLiteral("Max"));
    EXPECT_FALSE(record->DataChanged());
    {
        ScriptedDialogs dialogs;
        change(QStringLiteral("Moritz"));
        // Answering No closes the record without saving; record and q must not be used after this
        // close.
        dialogs.Answer(mrNo, "Änderungen Speichern?");
        record->Button_Close->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame(name), nullptr);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden")), QStringLiteral("Max"));

    // The id "0" opens a record for a new customer, and its frame name ends in 0 accordingly.
    TFRAME_Kundenstammdaten_OstraDevCtrl* fresh = open(QStringLiteral("0"));
    ASSERT_NE(fresh, nullptr);
    fresh->ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Name_1"))
        .SetAsString(QStringLiteral("Neu"));
    fresh->Action_Cancel_Kunde_MasterDetailData->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame(QStringLiteral("FRAME_KundenstammdatenEx_0")), nullptr);
}

// Actions that need a stored customer refuse on a new one and change nothing.
TEST_F(RecordTest, NewCustomerRefusesActionsThatNeedAStoredCustomer)
{
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    for (QAction* action :
         {record->Action_Neu_Kontakt, record->Action_Neu_Kontodaten, record->Action_Neu_Anamnese}) {
        SCOPED_TRACE(action->objectName().toStdString());
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            "Sie müssen den neuen Kunden erst speichern\n\rbevor Sie diese Aktion durchführen können!");
        // The refusal shows the message first and then leaves the action by throwing EAbort, so
        // the exception reaches the caller of trigger().
        EXPECT_THROW(action->trigger(), EAbort);
        dialogs.VerifyAllUsed();
    }
    // Checked after all three actions: a refusal must come before the action reveals its page or
    // edit group.
    EXPECT_FALSE(record->PageControl_Kunde->isTabVisible(
        record->PageControl_Kunde->indexOf(record->TabSheet_Kunde_Anamnese)));
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
}

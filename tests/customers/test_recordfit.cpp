// The customer record at the main window's first size, with values of real length: the street of
// a new customer, the contact lists' remarks and the banner of an open remark.
#include "app/textfitguard.h"
#include "components/grid/ostradevdbgrid.h"
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Where the edit draws its cursor, once painted (painting scrolls its text to the cursor).
int cursorX(QLineEdit* edit)
{
    edit->repaint();
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// Types a text key by key, letters beyond ASCII as keys that bring their text.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class RecordFitTest : public RecordTest
{
protected:
    TFRAME_Kundenstammdaten_OstraDevCtrl* openShown(const QString& id)
    {
        window->show();
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(id);
        QCoreApplication::processEvents();
        return record;
    }
};

} // namespace

// A street of 40 characters typed into a new customer's record shows whole while the cursor
// stands after it: nothing of its start is scrolled away.
TEST_F(RecordFitTest, ANewCustomersStreetOfFortyCharactersShowsWholeWhileTyped)
{
    const QString street = QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12a");
    ASSERT_EQ(street.size(), 40);
    ScriptedDialogs dialogs;
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = openShown(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsNewCustomer());
    QLineEdit* edit = record->DBEdit_Strasse;
    ASSERT_TRUE(edit->isVisible());
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    typeText(edit, street);
    ASSERT_EQ(edit->text(), street);
    ASSERT_EQ(edit->cursorPosition(), 40);
    const int end = cursorX(edit);
    QTest::keyClick(edit, Qt::Key_Home);
    const int home = cursorX(edit);
    EXPECT_EQ(end - home, edit->fontMetrics().horizontalAdvance(street));
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(cursorX(edit), end);
}

// Remarks of a sentence in the contact lists end in "…" inside the list, their whole text one hover
// away; no list scrolls sideways.
TEST_F(RecordFitTest, TheContactListsFitWithRemarksOfASentence)
{
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Anna-Katharina"),
             QStringLiteral("Müller-Lüdenscheidt"));
    const QString remark = QStringLiteral("Nur vormittags erreichbar, bitte nicht vor 9 Uhr anrufen");
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, "
                                  "Kontakt, Bemerkungen, istPrivat) VALUES "
                                  "('KO00000001', 1, 'KN00000002', 1, '0351 47110815', %1, 1), "
                                  "('KO00000002', 1, 'KN00000002', 3, "
                                  "'anna-katharina.mueller-luedenscheidt@example.de', 'privat', 0)")
                       .arg(Conn().Literal(remark)));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = openShown(QStringLiteral("KN00000002"));
    ASSERT_NE(record, nullptr);
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kundenstammdaten);
    QTabBar* tabs = record->TabSet_KVK_Kontaktdaten;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    TOstraDevDbGrid& phones = *record->OstraDevDbGrid_Kontakt_TelFaMo;
    ASSERT_TRUE(phones.isVisible());
    ASSERT_EQ(phones.Model()->rowCount(), 1);
    for (TOstraDevDbGrid* grid : {&phones, record->OstraDevDbGrid_Kontakt_Internet}) {
        const QStringList faults = ListFitFaults(*grid);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    int bemerkung = -1;
    for (int i = 0; i < phones.Columns().Count(); ++i)
        if (phones.Columns()[i]->FieldName() == QLatin1String("Bemerkungen"))
            bemerkung = i;
    ASSERT_GE(bemerkung, 0);
    EXPECT_EQ(HoverTextOf(phones, 0, bemerkung), remark);
}

// Records of customers with double names open in the side bar's "Aktive Vorgänge": the tree does
// not scroll sideways, a name it cannot show whole ends in "…" and shows whole on a hover.
TEST_F(RecordFitTest, TheSideBarListsOpenRecordsOfLongNamesWithoutScrollingSideways)
{
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Anna-Katharina"),
             QStringLiteral("Müller-Lüdenscheidt"));
    addKunde(QStringLiteral("KN00000003"), 1, QStringLiteral("Hans-Joachim"),
             QStringLiteral("Schönberger-Wittkowski"));
    ASSERT_NE(openShown(QStringLiteral("KN00000002")), nullptr);
    ASSERT_NE(openShown(QStringLiteral("KN00000003")), nullptr);
    QTreeWidget* open = window->TreeView_AktiveVorgaenge;
    open->expandAll();
    QCoreApplication::processEvents();
    ASSERT_TRUE(open->isVisible());
    const QList<QTreeWidgetItem*> names = open->findItems(QStringLiteral("Müller-Lüdenscheidt"),
                                                          Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_FALSE(names.isEmpty());
    const QStringList faults = ListFaults(open);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The banner of an open remark stands beside the record's tabs: they keep their place, and the
// person's fields keep the height of their text.
TEST_F(RecordFitTest, TheBannerOfAnOpenRemarkMovesNoTabAndSqueezesNoField)
{
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Erika"), QStringLiteral("Muster"));
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Anna-Katharina"),
             QStringLiteral("Müller-Lüdenscheidt"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, "
                       "Erfass_Datum, Bemerkung, Erledigt) VALUES ('KN00000002', 1, 1, "
                       "'2024-01-02 03:04:05', 'Bitte die neue Versichertenkarte vorlegen lassen.', 0)"));
    const auto tabsAt = [](TFRAME_Kundenstammdaten_OstraDevCtrl* record) {
        const QTabBar* bar = record->PageControl_Kunde->tabBar();
        return bar->mapTo(record, QPoint(0, 0));
    };
    TFRAME_Kundenstammdaten_OstraDevCtrl* plain = openShown(QStringLiteral("KN00000001"));
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->Label_Kunde_Bemerkungen->isVisible());
    const QPoint tabs = tabsAt(plain);
    TFRAME_Kundenstammdaten_OstraDevCtrl* remarked = openShown(QStringLiteral("KN00000002"));
    ASSERT_NE(remarked, nullptr);
    QLabel* banner = remarked->Label_Kunde_Bemerkungen;
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(tabsAt(remarked), tabs);
    EXPECT_GE(banner->contentsRect().width(), banner->fontMetrics().horizontalAdvance(banner->text()));
    EXPECT_GE(banner->height(), banner->fontMetrics().height());
    // Beside the last tab, not over it.
    const QTabBar* bar = remarked->PageControl_Kunde->tabBar();
    EXPECT_GE(banner->mapTo(remarked, QPoint(0, 0)).x(),
              bar->mapTo(remarked, bar->tabRect(bar->count() - 1).topRight()).x());
    for (QWidget* field : std::initializer_list<QWidget*>{remarked->DBEdit_Vorname, remarked->DBEdit_Nachname,
                                                          remarked->DBEdit_Strasse})
        EXPECT_GE(field->height(), field->fontMetrics().height() + 4) << field->objectName().toStdString();
}

// A contact's remark of 100 characters, typed key by key, wraps in its field and shows whole at the
// main window's first size, is stored whole and shown whole again when the contact is chosen in
// its list. Enter and a pasted line break put no line break into it; a 101st character is refused.
TEST_F(RecordFitTest, AContactsRemarkOfAHundredCharactersIsStoredAndShownWhole)
{
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Anna-Katharina"),
             QStringLiteral("Müller-Lüdenscheidt"));
    const QString remark = QStringLiteral("Bitte nur vormittags anrufen, nachmittags pflegt er seine Mutter. "
                                          "Mittwochs: Praxis Meyer-Weißenburg");
    ASSERT_EQ(remark.size(), 100);
    ScriptedDialogs dialogs;
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = openShown(QStringLiteral("KN00000002"));
    ASSERT_NE(record, nullptr);
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kundenstammdaten);
    QApplication::setActiveWindow(window.get());
    record->Action_Neu_Kontakt->trigger();
    QCoreApplication::processEvents();
    TDBMemo* memo = record->DBEdit_Kontakt_Bemerkung;
    ASSERT_TRUE(memo->isVisible());
    const auto click = [](QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    };
    click(record->DBEdit_Kontakt);
    typeText(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    click(memo->viewport());
    ASSERT_TRUE(memo->hasFocus());
    typeText(memo, remark.left(50));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, remark.mid(50) + QStringLiteral("x"));
    EXPECT_EQ(memo->Text(), remark);
    click(record->DBEdit_Kontakt);
    EXPECT_EQ(record->ClientDataSet_Kontakt_EditView.FieldByName(QStringLiteral("Bemerkungen")).AsString(),
              remark);
    EXPECT_EQ(TextCutIn(memo), QString());
    record->ToolButton_Save->click();
    EXPECT_EQ(value(QStringLiteral("SELECT Bemerkungen FROM tab_kontakte WHERE KAM_ID='KN00000002'")),
              remark);

    TOstraDevDbGrid* phones = record->OstraDevDbGrid_Kontakt_TelFaMo;
    ASSERT_EQ(phones->Model()->rowCount(), 1);
    QTest::mouseClick(phones->viewport(), Qt::LeftButton, {},
                      phones->CellRect(phones->GridColOfColumn(1), phones->FixedRows()).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->Text(), remark);
    EXPECT_EQ(TextCutIn(memo), QString());
    EXPECT_FALSE(memo->verticalScrollBar()->isVisible());

    // A line break pasted over the remark becomes a space.
    QApplication::clipboard()->setText(QStringLiteral("vormittags\nnachmittags"));
    click(memo->viewport());
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->Text(), QStringLiteral("vormittags nachmittags"));
    click(record->DBEdit_Kontakt);
    EXPECT_EQ(record->ClientDataSet_Kontakt_EditView.FieldByName(QStringLiteral("Bemerkungen")).AsString(),
              QStringLiteral("vormittags nachmittags"));
}

// The day list as the main window first shows it, with rows of real length: it fits its frame with
// the course panel beside it or not, and keeps its place while a room is chosen.
#include "checkin/checkinmodules.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class DayListLayoutTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        LoadSeed();
        dm.ADOConnection.Open(Params());
        RegisterCheckinModules();
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
    }
    void TearDown() override
    {
        if (window) {
            ScriptedDialogs closing;
            window.reset();
        }
        lookup.reset();
        GlobalDbValues().SetConnection(nullptr);
        SetRegistryFileName(previousRegistry);
    }

    // Today's visit of a customer on a prescription of her own.
    static void besuch(int n, const char* vorname, const char* name, int anrede = 2)
    {
        const QString kunde = QStringLiteral("KN%1").arg(n, 8, 10, QLatin1Char('0'));
        const QString rezept = QStringLiteral("RR%1").arg(n, 8, 10, QLatin1Char('0'));
        for (const QString& sql :
             {QStringLiteral(
                  "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) "
                  "VALUES ('%1', 1, %4, '%2', '%3', 1)")
                  .arg(kunde, QString::fromUtf8(vorname), QString::fromUtf8(name))
                  .arg(anrede),
              QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', 1)")
                  .arg(kunde),
              QStringLiteral(
                  "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                  "Ausstellungsdatum, GueltigAb, GueltigBis, Anzahl, FormVersion) VALUES ('%1', 1, "
                  "'%2', 1, CURDATE() - INTERVAL 10 DAY, CURDATE() - INTERVAL 10 DAY, CURDATE() + "
                  "INTERVAL 1 YEAR, 50, 2)")
                  .arg(rezept, kunde),
              QStringLiteral(
                  "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                  "VALUES ('BV%1', 1, '%2', NOW(), 2)")
                  .arg(n, 8, 10, QLatin1Char('0'))
                  .arg(rezept)})
            Conn().ExecSQL(sql);
    }

    // The main window at the size it first opens with, its day list shown.
    TFRAME_TAGESLISTE* openDayList()
    {
        window = std::make_unique<TFORM_HF>();
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        EXPECT_TRUE(window->LoadStandort(1, QStringLiteral("Standort 1")));
        window->OstraBenutzerClass->i_BenutzerID = 1;
        window->OstraBenutzerClass->b_istAdmin = true;
        window->FillTreeViews();
        window->show();
        QCoreApplication::processEvents();
        window->WindowAction(QStringLiteral("Action_ShowHideTagesListe"))->trigger();
        QCoreApplication::processEvents();
        return dynamic_cast<TFRAME_TAGESLISTE*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
    }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
};

} // namespace

// A double surname, the example's women's room with a locker and a visit of a man without one: the
// list shows every column inside its frame, with the course panel beside it or not, the customer
// ending in "…" where it must and showing the whole name as its hint.
TEST_F(DayListLayoutTest, TheListFitsItsFrameWithRowsOfRealLength)
{
    besuch(1, "Anna-Katharina", "Müller-Lüdenscheidt");
    besuch(2, "Hans-Joachim", "Schönberger-Wittkowski", 1);
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
        "('U1', 1, 'Umkleide Herren (Beispiel)', 1), ('U2', 1, 'Umkleide Damen (Beispiel)', 2)"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES "
                                  "('201', 'U2', 1), ('117', 'U1', 1)"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID) VALUES "
                       "('BV00000001', 1, 'U2', '201')"));
    TFRAME_TAGESLISTE* list = openDayList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
    ASSERT_EQ(grid.Model()->rowCount(), 2);
    for (const bool kurse : {false, true}) {
        SCOPED_TRACE(kurse ? "Kurse eingeblendet" : "Kurse ausgeblendet");
        if (kurse)
            QTest::mouseClick(list->Button_Kurse, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(list->GroupBox_Kurse->isVisible(), kurse);
        const QStringList faults = ListFitFaults(grid);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// Choosing a room reads the list again: it stays where the user scrolled it, beside the course
// panel, and a room of a long name ends in "…" rather than pushing the columns after it out of
// the frame.
TEST_F(DayListLayoutTest, ChoosingARoomKeepsTheListInPlace)
{
    for (int n = 1; n <= 40; ++n)
        besuch(n, "Anna-Katharina", "Müller-Lüdenscheidt");
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
                       "('U2', 1, 'Umkleide Damen im Erdgeschoss (barrierefrei, mit Duschen)', 2)"));
    TFRAME_TAGESLISTE* list = openDayList();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->Button_Kurse, Qt::LeftButton);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(window.get());
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
    ASSERT_EQ(grid.Model()->rowCount(), 40);
    int raum = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Umkleideraum"))
            raum = i;
    ASSERT_GE(raum, 0);
    QScrollBar* down = grid.verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    // Scrolled to its end by clicks below the slider.
    for (int i = 0; i < 20 && down->value() < down->maximum(); ++i)
        QTest::mouseClick(down, Qt::LeftButton, {}, QPoint(down->width() / 2, down->height() - 20));
    const int y = down->value();
    ASSERT_EQ(y, down->maximum());
    ScriptedDialogs dialogs;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.CellRect(grid.GridColOfColumn(raum), grid.FixedRows()).center());
    ASSERT_TRUE(grid.EditorMode());
    TOstraDevInplaceEdit* editor = grid.InplaceEditor();
    QTest::mouseClick(editor->Button(), Qt::LeftButton, {}, editor->Button()->rect().center());
    auto* rooms = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(rooms, nullptr);
    QTest::mouseClick(rooms->viewport(), Qt::LeftButton, {}, rooms->visualItemRect(rooms->item(0)).center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_tagesliste WHERE Umkleide_ID = 'U2'"))
                  .toInt(),
              1);
    EXPECT_EQ(down->value(), y);
    const QStringList faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

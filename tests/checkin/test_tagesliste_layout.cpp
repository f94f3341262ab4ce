// The day list as the main window first shows it: the customer column keeps its names whole with
// the course panel beside it or not.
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
#include "support/scripteddialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    static void besuch(int n, const char* vorname, const char* name)
    {
        const QString kunde = QStringLiteral("KN%1").arg(n, 8, 10, QLatin1Char('0'));
        const QString rezept = QStringLiteral("RR%1").arg(n, 8, 10, QLatin1Char('0'));
        for (const QString& sql :
             {QStringLiteral(
                  "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) "
                  "VALUES ('%1', 1, 2, '%2', '%3', 1)")
                  .arg(kunde, QString::fromUtf8(vorname), QString::fromUtf8(name)),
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

// With the course panel shown the customer column no longer shrinks to a sliver: it keeps every
// name whole, and lies whole in the list; the other columns are scrolled to.
TEST_F(DayListLayoutTest, TheCustomerColumnKeepsItsNamesWholeBesideTheCoursePanel)
{
    besuch(1, "Erika", "Musterfrau");
    besuch(2, "Annemarie", "Schönberger-Wittkowski");
    TFRAME_TAGESLISTE* list = openDayList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
    int kunde = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Kunde"))
            kunde = i;
    ASSERT_GE(kunde, 0);
    for (const bool kurse : {false, true}) {
        SCOPED_TRACE(kurse ? "Kurse eingeblendet" : "Kurse ausgeblendet");
        if (kurse)
            QTest::mouseClick(list->Button_Kurse, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(list->GroupBox_Kurse->isVisible(), kurse);
        ASSERT_EQ(grid.Model()->rowCount(), 2);
        QFont bold = grid.font();
        bold.setBold(true);
        const QRect cell = grid.CellRect(grid.GridColOfColumn(kunde), 0);
        for (int row = 0; row < 2; ++row) {
            const QString name = grid.CellPaint(row, kunde).CellText;
            EXPECT_LE(QFontMetrics(bold).horizontalAdvance(name), cell.width() - 3) << name.toStdString();
        }
        EXPECT_GE(cell.left(), 0);
        EXPECT_LE(cell.right(), grid.viewport()->width() - 1);
    }
}

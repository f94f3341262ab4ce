// Amounts of money as each contract screen shows them: two decimals always; lists, sums and texts
// without a mark between thousands, the cost grids and the interval costs with one.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_intervallkosten.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/frame_vertraege.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "contracts/frame_vertrag_default.h"
#include "contracts/frame_vertragsmodelle.h"
#include "contracts/vertraegeliste.h"
#include "contracttesthelpers.h"
#include "customers/recordfixture.h"
#include "modelfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

const QString Kunde = QStringLiteral("KN00000001");

// The seeded amounts are all 0. setBetrag writes the amount under test, and the screens are then
// built anew or refreshed, so each text comes from a fresh read of the database.
class BetragTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // A failed ASSERT in the base class leaves only its own SetUp, so this one has to stop by
        // itself before it uses the window.
        if (HasFatalFailure())
            return;
        // Registration and the supervisor right come before the tree is filled, because
        // rechnungen() later looks for the item "Rechnungen" in it.
        RegisterContractModules();
        window->OstraBenutzerClass->FistSupervisor = true;
        window->FillTreeViews();
        // Holds the session's clock at 20 March 2025, so what is due does not depend on the day
        // the test runs. The program's own time is asked for after this.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-20 10:30:00')"));
        OstraHelper->OstraDateTimeNow(true);
        // Brings in the providers and cost reasons that the rows below refer to.
        Conn().ExecScript(ContractOperatorRows());
        addKunde(Kunde, 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Eva"), QStringLiteral("Adam"));
        // A debit contract of a monthly cost item from its model, and another customer's contract
        // with a demanded invoice.
        for (const char* sql :
             {"INSERT INTO systab_global_values (name, value) VALUES "
              "('GID_DL00000001_BK00000001', 'DE98ZZZ09999999999')",
              "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, Kontoinhaber)"
              " VALUES ('BK00000002', 1, 'KN00000001', '37040044', '532013000', 'Max Mann')",
              "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AnzeigeTagesliste,"
              " Dienstleister_ID, Abrechnung_Am, ZahlungsArt, ZahlungsIntervall, BK_ID_Dienstleister)"
              " VALUES ('VM00000001', 'Fitness Flat', '2024-01-01', 'Fit', 'DL00000001', 15, 2, 12,"
              " 'BK00000001')",
              "INSERT INTO tab_vertragsmodelle_kosten (VM_ID, Kosten_LFN, Kosten_Betrag, Kosten_Intervall,"
              " Kosten_Bezeichnung, Kosten_Grund) VALUES ('VM00000001', 1, 0, 12, 'Beitrag', 1)",
              "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Modellname,"
              " Dienstleister_ID, BK_ID, BK_ID_Dienstleister, ZahlungsIntervall, ZahlungsArt,"
              " LastschriftErteilt, LastschriftVon, GueltigAb, Abrechnung_Am, istFertig) VALUES"
              " ('VG00000001', 1, 'KN00000001', 'VM00000001', 'Fitness Flat', 'DL00000001', 'BK00000002',"
              " 'BK00000001', 12, 2, 1, '2025-03-01', '2025-03-01', 15, 0),"
              " ('VG00000002', 1, 'KN00000002', 'VM00000001', 'Fitness Flat', 'DL00000001', NULL,"
              " 'BK00000001', 12, 3, 0, NULL, '2024-01-01', 15, 0)",
              "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus,"
              " VertragGueltigAb, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2025-03-01',"
              " '2025-03-01', 1), ('VG00000002', 1, 1, '0', '2024-01-01', '2024-01-01', 1)",
              "INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, Kosten_Betrag,"
              " Kosten_Von, Kosten_Intervall) VALUES ('VG00000001', 1, 1, 0, '2025-03-01', 12)",
              "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsBetrag,"
              " Status) VALUES ('VG00000002', 1, '2025-02-28', 0, 2)"})
            Conn().ExecSQL(QString::fromUtf8(sql));
        // Opened only now, when the customer's contract, costs and bank account are stored.
        record = open(Kunde);
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // The page has no parent widget that would delete it, and it was built on the record, so
        // it goes before the base class clears up.
        delete page;
        // DEFAULT lets the session follow the server's real clock again.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        RecordTest::TearDown();
    }

    // The monthly cost of the model and of the contract, and the demanded invoice.
    static void setBetrag(double betrag)
    {
        // QString::number writes a decimal point whatever the locale, as SQL needs it: 89.7
        // becomes "89.70".
        const QString b = QString::number(betrag, 'f', 2);
        for (const char* table : {"tab_vertragsmodelle_kosten", "tab_vertraege_kosten"})
            Conn().ExecSQL(QStringLiteral("UPDATE %1 SET Kosten_Betrag = %2").arg(QLatin1String(table), b));
        // No WHERE is needed, as SetUp stores a single invoice.
        Conn().ExecSQL(QStringLiteral("UPDATE tab_vertraege_rechnungen SET ZahlungsBetrag = %1").arg(b));
    }

    // The text a grid draws in the column of Field, in the given data row.
    static QString cell(TOstraDevDbGrid* grid, const char* field, int row = 0)
    {
        // Columns are found by field name, since their positions differ from grid to grid. The
        // text is the one prepared for painting, so it includes the column's number format.
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName() == QLatin1String(field))
                return grid->CellPaint(row, i).CellText;
        // Returned as a text so that the failed comparison names the missing field.
        return QStringLiteral("<no column %1>").arg(QLatin1String(field));
    }
    static void click(QWidget* w)
    {
        // Lets pending show and layout events finish first, so that the height used below is the
        // final one.
        QCoreApplication::processEvents();
        // Near the left edge the click lands on a check box's indicator. The centre of a wide box
        // may lie beyond its label, where a click has no effect.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }

    // The contract's page as the record makes it.
    TFRAME_Vertrag_Default& vertragsseite()
    {
        // A page already loaded would still show the previous amount, so every call builds a new
        // one.
        delete page;
        page = new TFRAME_Vertrag_Default(record, 0);
        // Without a parent the page is a window of its own that can be shown alone, and deleting
        // it is left to this class.
        page->setParent(nullptr);
        page->resize(1000, 700);
        page->show();
        EXPECT_TRUE(page->Load_Vertrag(Kunde, QStringLiteral("1"), QStringLiteral("VG00000001")));
        page->ShowPage(3);
        return *page;
    }
    // The invoicing window with the provider's debits of March due.
    TFRAME_VERTRAEGE_RECHNUNGEN& rechnungen()
    {
        // The window is opened and its boxes are clicked only on the first call: a click toggles,
        // so a second round would switch the filters off again. Later calls just refresh.
        if (!invoices) {
            const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
                QStringLiteral("Rechnungen"), Qt::MatchExactly | Qt::MatchRecursive);
            EXPECT_FALSE(items.isEmpty());
            NavNodeAction(items.first())->trigger();
            invoices = dynamic_cast<TFRAME_VERTRAEGE_RECHNUNGEN*>(
                window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Vertraege_Rechnungen")));
            EXPECT_NE(invoices, nullptr);
            invoices->ComboBox_Dienstleister->setCurrentIndex(1);
            for (QCheckBox* b :
                 {invoices->CheckBox_Konto[0], invoices->CheckBox_Faellig, invoices->CheckBox_Lastschrift})
                click(b);
        }
        invoices->DateTimePicker_Buchungsdatum->SetDateTime(D(2025, 3, 2));
        // Reads the invoices again, which brings in the amount setBetrag has written since the
        // last call.
        invoices->Action_RefreshVertraegeRechnungen->trigger();
        // Exactly one row, so row 0, which cell() reads by default, is the debit meant here.
        EXPECT_EQ(invoices->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
        return *invoices;
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
    TFRAME_Vertrag_Default* page = nullptr;
    // Found through the window's frame manager and not deleted here, unlike page.
    TFRAME_VERTRAEGE_RECHNUNGEN* invoices = nullptr;
};

// Each table entry pairs a function that opens a screen and returns its text with the two texts
// expected. 1234.50 shows whether thousands are marked, and 89.70 whether the closing zero is
// kept.
TEST_F(BetragTest, EachScreenShowsAmountsInItsFormat)
{
    const struct
    {
        const char* screen;
        // Called once per amount, after setBetrag, and not when the table is built.
        std::function<QString()> shown;
        const char* gross; // 1234.50
        const char* klein; // 89.70
    } screens[] = {
        {"invoice list, Betrag",
         [&] { return cell(rechnungen().OstraDevDbGrid_Masterdata, "ZahlungsBetrag"); }, "1234,50 EUR",
         "89,70 EUR"},
        {"invoice list, sum", [&] { return rechnungen().Label_Summe->text(); }, "1234,50 EUR", "89,70 EUR"},
        {"invoice list, Abrechnung",
         [&] { return rechnungen().Label_Abrechnung->text().section(QStringLiteral(", "), 0, 0); },
         "1234,50 EUR", "89,70 EUR"},
        {"contract page, costs", [&] { return cell(vertragsseite().OstraDevDbGrid_Kosten, "Kosten_Betrag"); },
         "1.234,50", "89,70"},
        {"contract page, open amount", [&] { return vertragsseite().Label_Forderung_Betrag->text(); },
         "1234,50 EUR", "89,70 EUR"},
        {"interval costs, monthly",
         [&] {
             // Stays empty if no row has the interval 12, and the comparison then fails.
             QString shown;
             TFRAME_Vertrag_Default& p = vertragsseite();
             // Set up before the click, because the click opens a modal dialog and returns only
             // when it is closed. That is also why the handler may write to the local variable
             // shown.
             WhenModal<TFORM_DLG_IntervallKosten>([&](TFORM_DLG_IntervallKosten& d) {
                 TDataSet& rows = d.ClientDataSet_Intervallkosten;
                 // The dialog lists several intervals, so the monthly row is picked by its value
                 // and not by its position.
                 for (int row = 0; row < rows.RecordCount(); ++row)
                     if (rows.RowValue(row, rows.FieldByName(QStringLiteral("DINT"))).toInt() == 12)
                         shown = cell(d.OstraDevDbGrid_Intervallkosten, "DSUM", row);
                 // Closes the dialog once the text is read; left open, it would keep the click
                 // below waiting.
                 QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
             });
             click(p.Button_Intervallkosten);
             return shown;
         },
         "1.234,50 EUR", "89,70 EUR"},
        {"model list, costs",
         [&] {
             TFRAME_Vertragsmodelle_OstraDevCtrl list;
             list.AfterConstruction();
             // Chosen by the provider's id, so the test does not depend on the order of the
             // entries.
             list.ComboBox_Dienstleister->setCurrentIndex(
                 list.ComboBox_Dienstleister->findData(QStringLiteral("DL00000001")));
             return cell(list.OstraDevDbGrid_VM_Kosten, "Kosten_Betrag");
         },
         "1234,50", "89,70"},
        {"model editor, costs",
         [&] {
             // The editor is never shown: cell() asks the grid for its text, which needs no
             // visible window.
             TFORM_DLG_NEW_VERTRAGSMODELL editor;
             EXPECT_TRUE(editor.Load_Vertragsmodell(QStringLiteral("VM00000001"),
                                                    QStringLiteral("DL00000001"), false));
             return cell(editor.OstraDevDbGrid_VM_Kosten, "Kosten_Betrag");
         },
         "1.234,50", "89,70"},
        {"contract list, open items",
         [&] {
             TFRAME_Vertraege list;
             list.AfterConstruction();
             list.InitFrameExecute();
             // Selected after the frame is initialised, so that the list is filled with the open
             // items.
             list.ComboBox_Selektion->setCurrentIndex(vsOffenePosten);
             // Joins the cell and the sum below the list, so one comparison covers both. They are
             // equal because only one invoice is open.
             return cell(list.OstraDevDbGrid_Masterdata, "flex") + QLatin1Char('|') +
                    list.Label_SummeOP->text();
         },
         "1234,50 EUR|1234,50 EUR", "89,70 EUR|89,70 EUR"},
    };
    for (const double betrag : {1234.5, 89.7}) {
        // Must come before the screens are asked, since they read the amount from the database.
        setBetrag(betrag);
        // EXPECT lets the remaining screens run after a mismatch, and the message names the screen
        // and the amount.
        for (const auto& s : screens)
            EXPECT_EQ(s.shown(), QString::fromUtf8(betrag > 1000 ? s.gross : s.klein))
                << s.screen << " at " << betrag;
    }
}

} // namespace

// The invoicing window as a new user meets it on a fresh database with the operator's rows: a
// debit contract is billed and exported, the files are read, the next period is marked paid in
// cash and that invoice is cancelled again.
#include "app/reportdialog.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/ostradevdbctrls.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_vertrag_rechnung_dta.h"
#include "contracts/form_dlg_vertrag_rechnung_edit.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "contracttesthelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "customers/adminwindow.h"
#include "modelfixture.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "support/scripteddialogs.h"
#include "support/sepaschema.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture for driving the invoicing frame through the real main window. Each test starts with one
// debit contract that costs 39.90 a month from 1 April 2024 and has no stored invoice. A test adds
// or changes rows, calls open() to get the frame, sets the billing day with billOn() and ticks the
// filter boxes with click(). Results are then checked twice, in the frame's query and, through
// rows(), in the invoice table itself.
class InvoiceWindowTest : public DbTest
{
protected:
    // The order matters. The registry is redirected into the temporary directory before the window
    // is built, so the test leaves the usual settings alone, and the contract rows are in place
    // before the lookups load and the window opens.
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterContractModules();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        Conn().ExecScript(ContractOperatorRows());
        // The creditor id as the operator enters it (see the invoicing decisions).
        exec("INSERT INTO systab_global_values (name,value) VALUES "
             "('GID_DL00000001_BK00000001','DE98ZZZ09999999999')");
        exec("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID)"
             " VALUES ('KN00000001', 1, 'Max', 'Mann', 1)");
        exec("INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,KLM_ID,BLZ,Kontonummer,Kontoinhaber)"
             " VALUES ('BK00000002',1,'KN00000001','37040044','532013000','Max Mann')");
        // ZahlungsArt 2 is what the status dialog shows as "Lastschrift". The contract names both
        // accounts, the customer's in BK_ID and the provider's in BK_ID_Dienstleister, and the
        // creditor id inserted above has provider and provider account in its key. Change one of
        // these ids and the others have to follow.
        exec("INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,"
             "BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,LastschriftErteilt,LastschriftVon,GueltigAb,"
             "Abrechnung_Am) VALUES "
             "('VG00000001',1,'KN00000001','DL00000001','BK00000002','BK00000001',12,2,1,"
             "'2024-04-01','2024-04-01',15)");
        exec("INSERT INTO tab_vertraege_kosten "
             "(Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,Kosten_Intervall)"
             " VALUES ('VG00000001',1,1,39.9,12)");
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        window = OpenAdminMainWindow();
        // A fatal assertion inside a helper leaves only that helper, so the failure is checked
        // here as well, before the window pointer is used.
        ASSERT_FALSE(HasFailure());
        // The flag has to be set before FillTreeViews, because open() takes its way through the
        // navigation tree and needs an enabled "Rechnungen" node there.
        window->OstraBenutzerClass->FistSupervisor = true;
        window->FillTreeViews();
    }
    // The window goes first, then the lookups, while dm still exists as a member: the lookup
    // module was given a pointer to it. The old registry name comes back last, so nothing
    // destroyed here runs with the restored file.
    void TearDown() override
    {
        window.reset();
        lookup.reset();
        SetRegistryFileName(previousRegistry);
    }

    // Static, so that dialog handlers without a capture can also write to the database while their
    // dialog is open.
    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }
    // Gives each stored invoice as one line, ordered by period end: period end, amount, payment
    // kind, status, invoice date. "2024-05-31 79.80 2 4 2024-05-02" is a debit (2) that is paid
    // (4). CONCAT_WS drops NULL arguments without a trace, so a missing invoice date is written
    // out as the word NULL. The cast fixes the amount at two decimals.
    static QStringList rows()
    {
        QStringList out;
        for (const QVariantList& r :
             Conn()
                 .Select(QStringLiteral(
                     "SELECT CONCAT_WS(' ',IntervallEnde,CAST(ZahlungsBetrag AS DECIMAL(10,2)),"
                     "ZahlungsArt,Status,IFNULL(DATE(RechnungsDatum),'NULL'))"
                     " FROM tab_vertraege_rechnungen ORDER BY IntervallEnde"))
                 .Rows)
            out << r.value(0).toString();
        return out;
    }

    // Opens the frame as a user would, by the action behind the navigation node. It returns null
    // when the node is missing or disabled, or when the active frame manager holds no frame of
    // this type under that name, so callers assert on the result before they use it.
    TFRAME_VERTRAEGE_RECHNUNGEN* open()
    {
        const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
            QStringLiteral("Rechnungen"), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty() || !NavNodeAction(items.first()) || !NavNodeAction(items.first())->isEnabled())
            return nullptr;
        NavNodeAction(items.first())->trigger();
        return dynamic_cast<TFRAME_VERTRAEGE_RECHNUNGEN*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Vertraege_Rechnungen")));
    }
    // Sets the billing day and then triggers the refresh, which lists what is due on that day.
    // Tests also call it again after changing the database, to have the list read anew.
    static void billOn(TFRAME_VERTRAEGE_RECHNUNGEN* f, TDateTime day)
    {
        f->DateTimePicker_Buchungsdatum->SetDateTime(day);
        f->Action_RefreshVertraegeRechnungen->trigger();
    }
    // Clicks six pixels from the left edge at half height, where a check box has its indicator. A
    // check box reacts only on its indicator and label, so a click in the middle of a wide one
    // could miss.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
    // Return opens the status dialog for the query's current row. The call comes back only after
    // that modal dialog has closed, so the WhenModal handler must be set up before it, and the
    // query must already stand on the wanted row.
    static void pressEnter(TFRAME_VERTRAEGE_RECHNUNGEN* f)
    {
        f->OstraDevDbGrid_Masterdata->setFocus();
        QTest::keyClick(f->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    }
    // Finds the button the tool bar made for an action, so that a test can click it with the mouse
    // instead of triggering the action. The result is null if the action has no tool button on
    // this bar.
    static QToolButton* toolButton(QToolBar* bar, QAction* action)
    {
        return qobject_cast<QToolButton*>(bar->widgetForAction(action));
    }

    // Holds the registry file and the exported files. Being the first member, it is destroyed
    // last, after everything that may still use a file in it.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
};

} // namespace

// Follows one contract through two periods. The first run on 2 May bills April and May together, 2
// x 39.90 = 79.80; the run on 3 June bills June alone, 39.90. Each step builds on the rows the
// step before has stored, so the order of the blocks cannot be changed.
TEST_F(InvoiceWindowTest, BillExportMarkPaidInCashAndCancel)
{
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 0);
    EXPECT_EQ(f->Label_Summe->text(), QStringLiteral("0,00 EUR"));

    // The provider, its account and what the user wants to see.
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    EXPECT_EQ(f->FrameTitle(), QStringLiteral("Vertragsabrechnungen  -  Fit und Gesund GmbH"));
    EXPECT_TRUE(f->CheckBox_Konto[0]->isEnabled());
    EXPECT_FALSE(f->CheckBox_Konto[1]->isEnabled());
    EXPECT_EQ(f->CheckBox_Konto[0]->toolTip(), QStringLiteral("BLZ 85050300 / KTO 3120012345"));
    // The boxes are filters for account, status and payment kind. The row appears once its
    // account, "fällig" and "Lastschrift" are ticked; the "gefordert" box lets stored but unpaid
    // invoices in as well.
    for (QCheckBox* b :
         {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    EXPECT_EQ(f->SelectionCount, 1);
    EXPECT_EQ(f->Label_Summe->text(), QStringLiteral("79,80 EUR"));
    // The IBAN is derived from the old bank details: bank code 37040044, then account 532013000
    // filled up to the ten digits 0532013000, with DE and the check digits 89 in front.
    EXPECT_EQ(f->Label_Kunde->text(), QStringLiteral("Mann, Max / IBAN: DE89370400440532013000"));

    // Space takes the row out of the export and puts it back.
    f->OstraDevDbGrid_Masterdata->setFocus();
    QTest::keyClick(f->OstraDevDbGrid_Masterdata, Qt::Key_Space);
    EXPECT_EQ(f->SelectionCount, 0);
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("FSEL")).AsInteger(), selWaehlbar);
    QTest::keyClick(f->OstraDevDbGrid_Masterdata, Qt::Key_Space);
    EXPECT_EQ(f->SelectionCount, 1);

    // The export button: the files beside each other, the row stored as a paid debit.
    const QString lauf = dir.filePath(QStringLiteral("lauf.xml"));
    // The handler is set up before the click that opens the dialog, as the click does not return
    // until the dialog is closed. The proposed file name ends with the bank code and account
    // number of the provider; the test replaces it so that the file lands in the temporary
    // directory.
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_DTA>([&](TFORM_DLG_VERTRAG_RECHNUNG_DTA& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Vertragsabrechnung - Lastschrift-Datei (S€PA) erstellen"));
        EXPECT_EQ(d.Label_GlaeubigerID->text(), QStringLiteral("DE98ZZZ09999999999"));
        EXPECT_TRUE(d.FileName().endsWith(QStringLiteral("_85050300_3120012345.xml")));
        d.SetFileName(lauf);
        QTest::mouseClick(d.Button_Export, Qt::LeftButton);
        EXPECT_EQ(d.GroupBox_Fortschritt->title(), QStringLiteral(" Lastschrift-Datei wurde erstellt "));
        QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    });
    QTest::mouseClick(toolButton(f->ToolBar_Buttons, f->Action_ExportSEPA), Qt::LeftButton);
    // The chosen name is only the base of the SEPA file: lauf.xml becomes lauf_ELAS.xml. Listing
    // by "lauf*" also proves that no file was left under the plain name.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("lauf*")}, QDir::Files),
              QStringList{QStringLiteral("lauf_ELAS.xml")});
    QFile elas(dir.filePath(QStringLiteral("lauf_ELAS.xml")));
    ASSERT_TRUE(elas.open(QIODevice::ReadOnly));
    const QByteArray xml = elas.readAll();
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    EXPECT_TRUE(xml.contains("<EndToEndId>VG00000001</EndToEndId>"));
    // The XML carries the amount without a trailing zero, 79.8, while the invoice table gives
    // 79.80 for the same debit. The comparison is on the text, so another number format would fail
    // here.
    EXPECT_TRUE(xml.contains("<InstdAmt Ccy=\"EUR\">79.8</InstdAmt>"));
    EXPECT_TRUE(xml.contains("<Id>DE98ZZZ09999999999</Id>"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2024-05-31 79.80 2 4 2024-05-02")});
    // The exported invoice is now stored as paid, and the "bezahlt" box is not ticked, so the list
    // is empty although the table has a row.
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 0);

    // A month later the next period is due; Enter sets it paid in cash.
    billOn(f, D(2024, 6, 3));
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    // The new period starts on the day after the last stored period end: 31 May is stored, so it
    // begins on 1 June.
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("IntervallBeginn")).AsDateTime(),
              D(2024, 6, 1));
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>([](TFORM_DLG_VERTRAG_RECHNUNG_EDIT& d) {
        EXPECT_EQ(d.GroupBox_Status->title(), QStringLiteral("  Status ändern zum 03.06.2024  "));
        // This period is only due and not stored yet, so there is nothing to cancel.
        EXPECT_FALSE(d.Button_Storniert->isEnabled());
        EXPECT_EQ(d.ComboBox_ZahlungsArt->currentText(), QStringLiteral("Lastschrift"));
        d.ComboBox_ZahlungsArt->setCurrentIndex(
            d.ComboBox_ZahlungsArt->findText(QStringLiteral("Barzahlung")));
        QTest::mouseClick(d.Button_Bezahlt, Qt::LeftButton);
    });
    pressEnter(f);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2024-05-31 79.80 2 4 2024-05-02"),
                                   QStringLiteral("2024-06-30 39.90 1 4 2024-06-03")}));

    // Shown with the paid and cash boxes; only the latest invoice can be cancelled.
    for (QCheckBox* b : {f->CheckBox_Bezahlt, f->CheckBox_Barzahlung})
        click(b);
    // With paid invoices in the list the export is disabled and no row counts as selected.
    EXPECT_FALSE(f->Action_ExportSEPA->isEnabled());
    EXPECT_EQ(f->SelectionCount, 0);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 2);
    // The dialog works on the query's current row. The first row is the May invoice, and since
    // June is stored after it, its cancel button must be off. Cancelling only from the latest
    // backwards keeps the stored periods without a gap.
    f->ADOQuery_Vertraege_Rechnungen.First();
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>([](TFORM_DLG_VERTRAG_RECHNUNG_EDIT& d) {
        EXPECT_FALSE(d.Button_Storniert->isEnabled());
        QTest::mouseClick(d.Button_Abbrechen, Qt::LeftButton);
    });
    pressEnter(f);
    f->ADOQuery_Vertraege_Rechnungen.Last();
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("ZahlungsArt")).AsInteger(),
              zaBarzahlung);
    ScriptedDialogs dialogs;
    // The answer has to be queued before the cancel button is clicked, because the question comes
    // up during that click.
    dialogs.Answer(mrOk, "Soll die Abrechnung storniert werden?");
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>([](TFORM_DLG_VERTRAG_RECHNUNG_EDIT& d) {
        ASSERT_TRUE(d.Button_Storniert->isEnabled());
        QTest::mouseClick(d.Button_Storniert, Qt::LeftButton);
    });
    pressEnter(f);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2024-05-31 79.80 2 4 2024-05-02")});
    // The cancelled period is due again.
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 2);
    f->ADOQuery_Vertraege_Rechnungen.Last();
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("Status")).AsInteger(), rsFaellig);

    // Printing hands the list to the report.
    ASSERT_TRUE(f->CanPrint());
    // The report data set must point at the very query behind the grid, so that a print follows
    // the current filters.
    auto* data = f->findChild<TReportDataSet*>(QStringLiteral("Vertraege_Rechnungen"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DataSet, &f->ADOQuery_Vertraege_Rechnungen);
}

// Covers the refusals before an export, the DTAUS export and a clash with another user. The three
// scripted answers stand in the order in which their messages come up.
TEST_F(InvoiceWindowTest, ExportRefusalsDtausAndAPeriodStoredElsewhere)
{
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b :
         {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->SelectionCount, 1);

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Es wurden keine als Lastschrift exportierbaren Abrechnungen ausgewählt.")
        .Answer(mrOk, "Keine Gläubiger-ID vorhanden - kontaktieren Sie den Support")
        .Answer(mrOk, "inzwischen");

    // Nothing selected, then no creditor id: said before any dialog opens.
    f->Action_ToggleSelection->trigger();
    f->Action_ExportSEPA->trigger();
    f->Action_ToggleSelection->trigger();
    // The creditor id is removed while the frame is already open, so the refusal shows that the
    // export looks it up when it is started. It stays removed for the rest of the test: the DTAUS
    // export below works without it.
    exec("DELETE FROM systab_global_values WHERE name='GID_DL00000001_BK00000001'");
    f->Action_ExportSEPA->trigger();

    // The DTAUS export: closed before starting it stores and writes nothing, then run.
    const QString lauf = dir.filePath(QStringLiteral("lauf.DTA"));
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_DTA>([&](TFORM_DLG_VERTRAG_RECHNUNG_DTA& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Vertragsabrechnung - Lastschrift-Datei (DTA) erstellen"));
        EXPECT_TRUE(d.FileName().endsWith(QStringLiteral("_85050300_3120012345.DTA")));
        QTest::mouseClick(d.Button_Close, Qt::LeftButton);
        EXPECT_TRUE(d.IsCanceled);
    });
    f->Action_ExportDTA->trigger();
    // Closing the dialog before the export leaves the table empty and the row selected, so the
    // same row can go straight into the second run.
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_EQ(f->SelectionCount, 1);
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_DTA>([&](TFORM_DLG_VERTRAG_RECHNUNG_DTA& d) {
        d.SetFileName(lauf);
        QTest::mouseClick(d.Button_Export, Qt::LeftButton);
        EXPECT_EQ(d.GroupBox_Fortschritt->title(), QStringLiteral(" Lastschrift-Datei wurde erstellt "));
        QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    });
    f->Action_ExportDTA->trigger();
    // Unlike the SEPA file, this one is written under exactly the name that was set.
    EXPECT_TRUE(QFile::exists(lauf));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2024-05-31 79.80 2 4 2024-05-02")});

    // Another workstation stores the June period while the status dialog is open.
    billOn(f, D(2024, 6, 3));
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>([](TFORM_DLG_VERTRAG_RECHNUNG_EDIT& d) {
        // The insert runs while the dialog still takes the June period for unstored. The click on
        // "gemahnt" must then not overwrite the other user's row: it keeps status 2 and its NULL
        // invoice date, the user gets the message with "inzwischen", and the list shows the row as
        // demanded.
        exec("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,ZahlungsIntervall,"
             "ZahlungsBetrag,ZahlungsArt,Status,StatusDatum) VALUES ('VG00000001',1,'2024-06-30',12,39.9,2,2,"
             "'2024-06-03')");
        QTest::mouseClick(d.Button_Gemahnt, Qt::LeftButton);
    });
    pressEnter(f);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2024-05-31 79.80 2 4 2024-05-02"),
                                   QStringLiteral("2024-06-30 39.90 2 2 NULL")}));
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    EXPECT_EQ(f->ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("Status")).AsInteger(),
              rsGefordert);
}

// Runs both export kinds on a row that neither can use. As nothing is stored or deselected by the
// first run, the second one meets the same selected row; each run uses up one of the two answers.
TEST_F(InvoiceWindowTest, AnExportThatLeavesOutEveryRowSaysNoFileWasWritten)
{
    // The customer's account lost its holder: the bank would refuse the debit.
    exec("UPDATE tab_bankverbindungen SET Kontoinhaber='' WHERE BK_ID='BK00000002'");
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b :
         {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->SelectionCount, 1);

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Es wurde keine Lastschrift-Datei geschrieben")
        .Answer(mrOk, "Es wurde keine Lastschrift-Datei geschrieben");
    for (const bool sepa : {true, false}) {
        const QString lauf = dir.filePath(sepa ? QStringLiteral("lauf.xml") : QStringLiteral("lauf.DTA"));
        WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_DTA>([&](TFORM_DLG_VERTRAG_RECHNUNG_DTA& d) {
            d.SetFileName(lauf);
            QTest::mouseClick(d.Button_Export, Qt::LeftButton);
            EXPECT_EQ(d.GroupBox_Fortschritt->title(), QStringLiteral(" Keine Lastschrift-Datei erstellt "));
            // The bar has to be back at zero, so that it does not look like a finished export.
            EXPECT_EQ(d.ProgressBar->value(), 0);
            QTest::mouseClick(d.Button_Close, Qt::LeftButton);
        });
        // The DTAUS writer refuses the record itself: the name is missing.
        if (sepa)
            QTest::mouseClick(toolButton(f->ToolBar_Buttons, f->Action_ExportSEPA), Qt::LeftButton);
        else
            f->Action_ExportDTA->trigger();
    }
    dialogs.VerifyAllUsed();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("lauf*")}, QDir::Files), QStringList{});
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_EQ(f->SelectionCount, 1);
}

namespace {

// "Drucken" prints the listed invoices that are stored, one page each; a print that would have
// nothing on its pages is refused before it runs and says which invoices print: nothing listed,
// or only a due invoice listed and ticked. A centre's template of the list itself is refused on
// an empty list alone; one without a data set prints.
TEST_F(InvoiceWindowTest, NoPrintComesOutAsAnEmptyPage)
{
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    std::vector<int> pages;
    // Each report that reaches the preview adds its page count. An empty vector therefore means
    // that nothing ran, and {1} means one report with one page. The handler refers to the local
    // vector, so the guard declared after it removes the handler before the vector is gone.
    TReport::SetPreviewHandler([&pages](TReport& r) { pages.push_back(r.Prepared().PageCount()); });
    const auto noPreview = qScopeGuard([] { TReport::SetPreviewHandler(nullptr); });
    const QRegularExpression welche(QStringLiteral("Gedruckt werden die angezeigten Abrechnungen mit dem "
                                                   "Status „gefordert“, „gemahnt“ oder „bezahlt“"));
    const QRegularExpression nichtsAngezeigt(QStringLiteral("^Es werden keine Abrechnungen angezeigt"));
    const QRegularExpression nurFaellig(QStringLiteral("^Die angezeigten Abrechnungen sind erst fällig"));
    ScriptedDialogs dialogs;
    // Prints the active frame and returns the page counts of this print alone. With a pattern it
    // expects one refusal that matches it and names exactly once which invoices are printed; with
    // nullopt no answer is queued.
    const auto print = [&](std::optional<QRegularExpression> refusal) {
        pages.clear();
        if (refusal)
            dialogs.Answer(mrOk, mtInformation, *refusal);
        const TReportDialogSeen seen = PrintActiveFrame(*window);
        EXPECT_EQ(seen.Chosen, QStringLiteral("Vertragsrechnung (Vorlage)"));
        EXPECT_TRUE(seen.Ready);
        dialogs.VerifyAllUsed();
        // The list of dialogs is checked first because back() on an empty vector is undefined; the
        // missing dialog itself is reported by VerifyAllUsed.
        if (refusal && !dialogs.ShownDialogs().empty()) {
            EXPECT_EQ(dialogs.ShownDialogs().back().Text.count(welche), 1);
        }
        return pages;
    };
    EXPECT_EQ(print(nichtsAngezeigt), std::vector<int>{});

    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b :
         {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    ASSERT_EQ(f->SelectionCount, 1);
    EXPECT_EQ(print(nurFaellig), std::vector<int>{});

    // Demanded, it is an invoice and prints.
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>(
        [](TFORM_DLG_VERTRAG_RECHNUNG_EDIT& d) { QTest::mouseClick(d.Button_Gefordert, Qt::LeftButton); });
    pressEnter(f);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    EXPECT_EQ(print(std::nullopt), std::vector<int>{1});

    // Templates a centre may make: of the list's rows, and of no data set.
    const struct
    {
        const char* dataSet;
        bool listed;
        bool runs;
    } templates[] = {
        {"Vertraege_Rechnungen", true, true}, {"vertraege_rechnungen", false, false}, {"", false, true}};
    for (const auto& t : templates) {
        SCOPED_TRACE(std::string(t.dataSet) + (t.listed ? " gelistet" : " leer"));
        // Clicks only when the box differs from what the case needs. The first case leaves it
        // ticked, the second unticks it and the third finds it unticked. The "fällig" box stays
        // ticked, but May is stored, so nothing is due on 2 May and the list is really empty.
        if (f->CheckBox_Gefordert->isChecked() != t.listed)
            click(f->CheckBox_Gefordert);
        ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.IsEmpty(), !t.listed);
        ASSERT_TRUE(f->CanPrint());
        TReport report;
        report.Template()
            .AddPage(QStringLiteral("Seite"))
            .AddBand(TReportBandType::MasterData, QStringLiteral("Zeilen"))
            .DataSet = QString::fromLatin1(t.dataSet);
        if (!t.runs)
            dialogs.Answer(mrOk, mtInformation, nichtsAngezeigt);
        EXPECT_EQ(f->CanRunReport(report), t.runs);
        dialogs.VerifyAllUsed();
    }
}

// "Drucken" of the invoices with due and stored rows listed, of two customers: the stored invoices
// print, and the user is told which listed rows were left out and why, before the pages come.
TEST_F(InvoiceWindowTest, APrintOfTheInvoicesNamesTheDueRowsItLeavesOut)
{
    exec("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID)"
         " VALUES ('KN00000002', 1, 'Erika', 'Frau', 2)");
    exec("INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,KLM_ID,BLZ,Kontonummer,Kontoinhaber)"
         " VALUES ('BK00000003',1,'KN00000002','37040044','532013001','Erika Frau')");
    exec("INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,"
         "BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,LastschriftErteilt,LastschriftVon,GueltigAb,"
         "Abrechnung_Am) VALUES "
         "('VG00000002',1,'KN00000002','DL00000001','BK00000003','BK00000001',12,2,1,"
         "'2024-04-01','2024-04-01',15)");
    exec("INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,Kosten_Intervall)"
         " VALUES ('VG00000002',1,1,25,12)");
    // April: Max paid, Erika demanded; May is due for both.
    exec("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsIntervall,"
         " ZahlungsBetrag, ZahlungsArt, Status, StatusDatum, RechnungsDatum, BKID_Kunde, BKID_Dienstleister)"
         " VALUES ('VG00000001', 1, '2024-04-30', 12, 39.90, 2, 4, '2024-04-02', '2024-04-02', 'BK00000002',"
         "  'BK00000001'),"
         " ('VG00000002', 1, '2024-04-30', 12, 25, 2, 2, '2024-04-03', NULL, 'BK00000003', 'BK00000001')");
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b : {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert,
                         f->CheckBox_Bezahlt, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 4);

    std::vector<QStringList> periods;
    // Adds one entry per preview, holding the period text of each printed page, so the size of the
    // outer vector counts the prints.
    TReport::SetPreviewHandler([&periods](TReport& r) {
        periods.push_back(printed(r.Prepared(), QStringLiteral("Memo_Zeitraum")));
    });
    const auto noPreview = qScopeGuard([] { TReport::SetPreviewHandler(nullptr); });
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtInformation,
        QStringLiteral("Diese 2 angezeigten Abrechnungen werden nicht gedruckt, da sie erst fällig "
                       "sind und noch keine Rechnung haben:\n"));
    const TReportDialogSeen seen = PrintActiveFrame(*window);
    EXPECT_EQ(seen.Chosen, QStringLiteral("Vertragsrechnung (Vorlage)"));
    dialogs.VerifyAllUsed();
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    const QString said = dialogs.ShownDialogs().front().Text;
    // The line breaks around each expected text make sure that a whole line is matched and not a
    // part of a longer one.
    for (const char* line : {"\nMann, Max, Vertr.Nr. VG00000001, 01.05.2024 - 31.05.2024, 39,90 EUR\n",
                             "\nFrau, Erika, Vertr.Nr. VG00000002, 01.05.2024 - 31.05.2024, 25,00 EUR\n",
                             "\n\nGedruckt werden die angezeigten Abrechnungen mit dem Status „gefordert“"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << said.toStdString();
    // The two April invoices, never the due May rows.
    ASSERT_EQ(periods.size(), 1u);
    // The printed period has an en dash between the dates, while the message above uses a plain
    // hyphen.
    EXPECT_EQ(periods[0], QStringList(2, QStringLiteral("01.04.2024 – 30.04.2024")));

    // With only invoices listed, nothing is said.
    click(f->CheckBox_Faellig);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 2);
    PrintActiveFrame(*window);
    // The count includes the dialog from the first print, so staying at one means that the second
    // print said nothing.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
    EXPECT_EQ(periods.size(), 2u);
}

// At the main window's first size a long list (with its vertical scroll bar) shows its columns up
// to the amount whole, and each amount whole in its column.
TEST_F(InvoiceWindowTest, AtTheFirstWindowSizeTheAmountsShowWhole)
{
    // seq_2_to_40 is a sequence table of MariaDB with the numbers 2 to 40. It gives 39 contracts,
    // VG00000002 to VG00000040, which make 40 rows with the fixture's own. At 4999.99 a month, two
    // due months come to 9999.98.
    exec(
        "INSERT INTO tab_vertraege "
        "(Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,BK_ID_Dienstleister,"
        "ZahlungsIntervall,ZahlungsArt,LastschriftErteilt,LastschriftVon,GueltigAb,Abrechnung_Am) "
        "SELECT CONCAT('VG', LPAD(seq, 8, '0')),1,'KN00000001','DL00000001','BK00000002','BK00000001',12,2,1,"
        "'2024-04-01','2024-04-01',15 FROM seq_2_to_40");
    exec(
        "INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,Kosten_Intervall) "
        "SELECT CONCAT('VG', LPAD(seq, 8, '0')),1,1,4999.99,12 FROM seq_2_to_40");
    window->show();
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b : {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Lastschrift})
        click(b);
    // Lets the pending layout and resize events run, so that the scroll bar and the column widths
    // have their final state before they are measured.
    QCoreApplication::processEvents();
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 40);
    TOstraDevDbGrid* grid = f->OstraDevDbGrid_Masterdata;
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    int column = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == QLatin1String("ZahlungsBetrag"))
            column = i;
    ASSERT_GE(column, 0);
    // Only the left and right edges of this rectangle are used, and they are the same in every
    // grid row, so row 0 will do.
    const QRect cell = grid->CellRect(grid->GridColOfColumn(column), 0);
    // The viewport does not include the vertical scroll bar. QRect::right() is the last pixel
    // inside the cell, hence the comparison with the width minus one.
    EXPECT_LE(cell.right(), grid->viewport()->width() - 1) << "grid " << grid->viewport()->width();
    QString widest;
    // Searches by pixel width, not by length or value, since that decides whether a text fits. The
    // check of the found text below makes sure that the large amounts were really measured.
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
        if (const QString text = grid->CellPaint(row, column).CellText;
            grid->fontMetrics().horizontalAdvance(text) > grid->fontMetrics().horizontalAdvance(widest))
            widest = text;
    EXPECT_EQ(widest, QStringLiteral("9999,98 EUR"));
    EXPECT_LE(grid->fontMetrics().horizontalAdvance(widest), cell.width() - 3);
}

// The list's amounts carry two decimals, as the sum below it does.
TEST_F(InvoiceWindowTest, AmountsAreShownWithTwoDecimals)
{
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    TOstraDevDbGrid* grid = f->OstraDevDbGrid_Masterdata;
    int column = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == QLatin1String("ZahlungsBetrag"))
            column = i;
    ASSERT_GE(column, 0);
    const struct
    {
        const char* monatlich;
        const char* betrag;
    } cases[] = {{"39.9", "79,80 EUR"}, {"617.25", "1234,50 EUR"}, {"0.05", "0,10 EUR"}};
    billOn(f, D(2024, 5, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* b : {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Lastschrift})
        click(b);
    for (const auto& c : cases) {
        // The fixture's contract has the only cost row here, so the update needs no condition. The
        // temporary byte array lives until the call has ended, which keeps the pointer valid.
        exec(QStringLiteral("UPDATE tab_vertraege_kosten SET Kosten_Betrag = %1")
                 .arg(QLatin1String(c.monatlich))
                 .toUtf8()
                 .constData());
        // Two months are due on 2 May.
        billOn(f, D(2024, 5, 2));
        ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1) << c.monatlich;
        EXPECT_EQ(grid->CellPaint(0, column).CellText, QString::fromUtf8(c.betrag));
        EXPECT_EQ(f->Label_Summe->text(), QString::fromUtf8(c.betrag));
    }
}

} // namespace

namespace {

// The details of a stored invoice show the period it was billed for, whatever the contract's
// runtime became afterwards: a renewal written as a row of its own (the contract row then starts
// with it) and a break before it. Clicked in an order other than the list's.
TEST_F(InvoiceWindowTest, AnInvoiceShowsItsOwnPeriodAfterABreakAndARenewal)
{
    exec("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID,Standort_ID,Laufzeit_ID,LaufzeitStatus,"
         "VertragGueltigAb,VertragGueltigBis) VALUES ('VG00000001',1,1,'0','2024-04-01','2024-06-30'),"
         "('VG00000001',1,2,'0','2024-09-01','2025-08-31')");
    // The contract row now starts on 1 September, after all but one of the invoices below. The
    // start of the older periods can therefore not come from this row and has to be found from the
    // runtimes and the earlier invoices.
    exec("UPDATE tab_vertraege SET GueltigAb='2024-09-01',GueltigBis='2025-08-31'");
    exec("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,ZahlungsIntervall,"
         "ZahlungsBetrag,ZahlungsArt,Status,StatusDatum) VALUES"
         " ('VG00000001',1,'2024-05-31',12,79.8,2,2,'2024-05-02'),"
         " ('VG00000001',1,'2024-06-30',12,39.9,2,2,'2024-06-03'),"
         " ('VG00000001',1,'2024-09-30',12,39.9,2,2,'2024-09-02')");
    TFRAME_VERTRAEGE_RECHNUNGEN* f = open();
    ASSERT_NE(f, nullptr);
    billOn(f, D(2024, 10, 2));
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    // The "fällig" box is left out, so a period that is due on 2 October does not join the three
    // stored invoices.
    for (QCheckBox* b : {f->CheckBox_Konto[0], f->CheckBox_Gefordert, f->CheckBox_Lastschrift})
        click(b);
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 3);
    window->resize(1024, 768);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TOstraDevDbGrid* grid = f->OstraDevDbGrid_Masterdata;
    // The rows store only the end of a period. The first starts with the contract on 1 April, the
    // second on 1 June after the end of the first, and the third on 1 September with the renewal,
    // not on 1 July after the second. Clicking 2, 0, 1 shows that a start does not depend on the
    // row visited before.
    const struct
    {
        int row;
        const char* shown;
    } cases[] = {{2, "39,90 EUR, 01.09.2024 - 30.09.2024, "},
                 {0, "79,80 EUR, 01.04.2024 - 31.05.2024, "},
                 {1, "39,90 EUR, 01.06.2024 - 30.06.2024, "}};
    for (const auto& c : cases) {
        // FixedRows() skips the header rows, so row counts data rows from 0. The click goes to the
        // viewport, because that widget receives the mouse events of a scroll area.
        const QRect cell = grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows() + c.row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(f->Label_Abrechnung->text().startsWith(QString::fromUtf8(c.shown)))
            << f->Label_Abrechnung->text().toStdString();
    }
}

} // namespace

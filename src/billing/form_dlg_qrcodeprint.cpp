/*
 * Lets the user tick cases of one billing run and turns the ticked ones into pages of QR codes for
 * a report preview. Load_Abrechnungsfaelle has to come first: it fills the query behind the grid
 * and keeps the IK, date and LEB for the report. PrintQRCodes then reads that list twice, once to
 * count the pages and once to build, check and encode one act per ticked case into an in-memory
 * table with one record a page. The report is prepared from that table, and the button handler
 * shows it. The ticks live in the SEL field of the fetched rows.
 */
#include "billing/form_dlg_qrcodeprint.h"

#include "billing/teilnahmenquery.h"
#include "billing/voxml/vogenerator.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/qrcode.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The report data set is registered under this name, so the template's references have to use the
// same one.
const QString kDataSetName = QStringLiteral("QRCodes");

// The name a message gives a case: customer and prescription.
QString fallName(const QString& Kunde, const QString& Rezept_ID)
{
    return Kunde.trimmed() + QStringLiteral(" (") + Rezept_ID + QLatin1Char(')');
}

// The insurer's IK of a card's insurer number: seven digits get the "10" of statutory insurers.
QString kassenIK(const QString& KK_Nummer)
{
    // Only the trimmed length decides: "1234567" becomes "101234567", while a number that already
    // has nine characters passes unchanged.
    const QString nummer = KK_Nummer.trimmed();
    return nummer.size() == 9 ? nummer : QStringLiteral("10") + nummer;
}

// The encoded bytes go through a buffer that writes straight into the returned array, ready for a
// blob field of the page record.
QByteArray pngOf(const QImage& Image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TForm_DLG_QRCodePrint::TForm_DLG_QRCodePrint(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("Form_DLG_QRCodePrint"));
    setWindowTitle(QStringLiteral("QRCode Begleitzettel drucken"));
    // Clears just the help button's bit and leaves the other window flags as Qt set them.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(560, 420);

    // The ticks stay in the fetched rows; nothing of this list is ever written back.
    ADOQuery_QRCode_Print.LockType = ltBatchOptimistic;
    DataSource_QRCode_Print.SetDataSet(&ADOQuery_QRCode_Print);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_QRCode_Print = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_QRCode_Print"));
    grid->SetDataSource(&DataSource_QRCode_Print);
    // Editing is switched on for the grid as a whole because the SEL ticks need it; the Kunde and
    // Kostentraeger columns are set read-only one by one below.
    grid->SetOptions(grid->Options() | dgEditing);
    grid->SetReadOnly(false);
    TOstraDevColumn* sel = grid->Columns().Add(QStringLiteral("SEL"), QStringLiteral(" "), 24);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 250)->SetReadOnly(true);
    TOstraDevColumn* kasse =
        grid->Columns().Add(QStringLiteral("Kostentraeger"), QStringLiteral("Kostenträger"), 200);
    kasse->SetReadOnly(true);
    kasse->SetAutoWidth(true);
    grid->SortByTitleClick = true;
    grid->SetSortExclusive(true);
    grid->SetSortLayout(slSymbolOnly);
    // Sorting is done by the query, so the row order that PrintQRCodes later walks, and with it
    // the page, slot and running number of a case, follows the user's choice of column.
    grid->OnGridSortChange = [this](TOstraDevDbGrid* g) {
        if (ADOQuery_QRCode_Print.Active())
            ADOQuery_QRCode_Print.SetSort(g->SortText());
    };
    grid->ExportOptions().ExportFileFormats = efCSV;
    grid->ExportOptions().ExportDialogTitle = QStringLiteral("QRCode Begleitzettel - Abrechnungsfälle");
    grid->TopLeftMenuLabelExporting = QStringLiteral("&Exportieren");
    grid->SetTopLeftMenuEnabled(true);
    // Comes after the columns and options are set up and before the event filter and the click
    // handler are attached.
    grid->DoLoaded();
    // The grid ticks a check box only on its current cell; one click ticks any row here.
    grid->viewport()->installEventFilter(this);
    // Second half of the one-click tick: eventFilter decides at the press, and this handler
    // toggles once the clicked cell is the selected one. The exchange clears the flag in the same
    // step, so one press toggles here at most once, and a press the grid handles itself is not
    // toggled a second time.
    grid->OnCellsClick = [this](TOstraDevDbGrid* g) {
        TOstraDevColumn* column = g->SelectedColumn();
        if (std::exchange(m_tickOnRelease, false) && column && column->IsCheckBox())
            column->CheckBoxToggle();
    };
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_PrintPreview = new QPushButton(QStringLiteral("Drucken"), this);
    Button_PrintPreview->setObjectName(QStringLiteral("Button_PrintPreview"));
    Button_PrintPreview->setDefault(true);
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    // Without this, Qt could hand the Enter key to the cancel button once it has the focus; the
    // print button stays the default.
    Button_Abbrechen->setAutoDefault(false);
    buttons->addWidget(Button_PrintPreview);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
    connect(Button_PrintPreview, &QPushButton::clicked, this, [this] { Button_PrintPreviewClick(); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    frxReport_QRCode.setObjectName(QStringLiteral("frxReport_QRCode"));
}

TForm_DLG_QRCodePrint::~TForm_DLG_QRCodePrint()
{
    frxReport_QRCode.ClearDataSets();
}

// Every case starts ticked, because SEL is the constant 1. The inner joins drop a case without a
// matching prescription or IK row, while the left joins keep one whose customer, card, insurer or
// doctor is missing and leave those values null. The birth date comes from the customer and falls
// back to the card's text in day, month, year order.
bool TForm_DLG_QRCodePrint::Load_Abrechnungsfaelle(const QString& ARDatum, const QString& IK,
                                                   const QString& ALEB)
{
    TConnection* connection = DMConnection();
    if (!connection)
        return false;
    TADOQuery& q = ADOQuery_QRCode_Print;
    // The query is closed before its connection and text change, so the dialog can be loaded again
    // with another run.
    q.Close();
    q.SetConnection(connection);
    // Only the cases of this IK: another IK billed in the same second is another run, whose
    // codes would carry this provider's IK.
    q.SQL.Assign(
        {QStringLiteral("SELECT 1 SEL, ar.Rezept_ID, ar.Standort_ID, ar.AR_Bis AR_bis, ar.AR_Datum,"),
         QStringLiteral(" r.GueltigAb gueltigAb, r.GueltigBis gueltigBis, r.Ausstellungsdatum, "
                        "r.Genehmigungsdatum, r.RehaPosNr,"),
         QLatin1Char(' ') + NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
             QStringLiteral(" Kunde,"),
         QStringLiteral(" IFNULL(k.Geburtsdatum, STR_TO_DATE(kvk.Geburtsdatum,\"%d%m%Y\")) Geburtsdatum,"),
         QStringLiteral(" kvk.VersichertenNr, kvk.KK_Nummer, az.VertragsArztNr VertragsarztNr, r.BSNR,"),
         QStringLiteral(" kkd.KK_Name Kostentraeger"), QStringLiteral("FROM tab_rezepte_ar ar"),
         QStringLiteral(
             "INNER JOIN tab_rezepte r ON r.Rezept_ID=ar.Rezept_ID AND r.StandortID=ar.Standort_ID"),
         QStringLiteral(
             "INNER JOIN tab_iknummern ik ON ik.IK_lfd=ar.IK_lfd AND ik.Standort_ID=ar.Standort_ID"),
         QStringLiteral("LEFT JOIN tab_kunden k ON k.Kunden_ID=r.Kunden_ID AND k.StandortID=r.StandortID"),
         QStringLiteral("LEFT JOIN tab_kundendaten_kvk kvk ON kvk.PatientenNr=r.Kunden_ID AND "
                        "kvk.StandortID=r.StandortID AND kvk.KVK_ID=r.KVK_ID"),
         QStringLiteral("LEFT JOIN tab_krankenkassen_daten kkd ON kkd.KassenNr=kvk.KK_Nummer"),
         QStringLiteral("LEFT JOIN tab_aerzte az ON az.Arzt_ID=r.Arzt_ID"),
         QStringLiteral("WHERE ar.AR_Datum = ") + sqlfString(ARDatum, true),
         QStringLiteral("AND ar.Stufe IN (\"TA\",\"EA\")"),
         QStringLiteral("AND ik.IK_Nummer = ") + sqlfString(IK.trimmed(), true)});
    q.Open();
    q.SetSort(QStringLiteral("Kunde ASC"));
    // SetSort orders the rows; this loop gives the grid's Kunde column the matching ascending
    // sort.
    for (int i = 0; i < OstraDevDbGrid_QRCode_Print->Columns().Count(); ++i) {
        TOstraDevColumn* column = OstraDevDbGrid_QRCode_Print->Columns()[i];
        if (column->FieldName() == QLatin1String("Kunde"))
            OstraDevDbGrid_QRCode_Print->SetColumnSort(column, ssAscending, 0, false);
    }
    q.First();
    // An empty list leaves the three report values as they were, so they describe the last run
    // that had cases.
    if (!q.IsEmpty()) {
        AR_IK = IK.trimmed();
        AR_Datum = ARDatum;
        AR_LEB = ALEB;
    }
    return q.Active();
}

// Loads the template from the program's resources on first use. Later calls see its pages and
// return at once, and a missing resource raises before a page record is built.
void TForm_DLG_QRCodePrint::loadReport()
{
    if (!frxReport_QRCode.Template().Pages.empty())
        return;
    QFile file(QStringLiteral(":/reports/qrcodeprint.qvr"));
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Die Vorlage der QRCode-Begleitzettel fehlt."));
    frxReport_QRCode.LoadFromXml(QString::fromUtf8(file.readAll()));
}

// Starts the page table afresh for each print. The definitions are cleared as well as the data,
// since adding them again would otherwise double the fields. Each of the six slots gets its own
// set of six fields, which with CurrentPage makes 37.
void TForm_DLG_QRCodePrint::createPrintRecords()
{
    TMemTable& cds = ClientDataSet_QRCode_Print;
    cds.Close();
    cds.FieldDefs().Clear();
    for (int slot = 1; slot <= SlotsPerPage; ++slot) {
        const QString n = QString::number(slot);
        cds.FieldDefs().Add(QStringLiteral("QRCode_") + n, ftBlob);
        cds.FieldDefs().Add(QStringLiteral("Kunde_") + n, ftString, 50);
        cds.FieldDefs().Add(QStringLiteral("AD_") + n, ftDate);
        cds.FieldDefs().Add(QStringLiteral("HM_") + n, ftInteger);
        cds.FieldDefs().Add(QStringLiteral("Lfd_Nr_") + n, ftInteger);
        cds.FieldDefs().Add(QStringLiteral("AB_") + n, ftFloat);
    }
    cds.FieldDefs().Add(QStringLiteral("CurrentPage"), ftString, 50);
    cds.CreateDataSet();
}

// Works in two passes over the list in its current sort order. A case keeps the slot of its list
// position, so an unticked case leaves a gap on its page and the others do not move up. Since
// nothing is prepared until every ticked case has its code, an error part way through leaves no
// partial printout.
bool TForm_DLG_QRCodePrint::PrintQRCodes()
{
    TADOQuery& list = ADOQuery_QRCode_Print;
    if (!list.Active() || !list.Connection())
        return false;
    // A tick still being edited is posted first; otherwise the row values read below could miss
    // it.
    list.CheckBrowseMode();
    const int n = list.RecordCount();
    loadReport();
    if (n == 0 || !frxReport_QRCode.FindBand(QStringLiteral("MasterData")))
        return false;

    // Reads by row number, so neither pass has to step through the list with First and Next.
    auto value = [&list](int row, const char* field) {
        return list.RowValue(row, list.FieldByName(QString::fromLatin1(field)));
    };
    // A page whose six cases are all unticked is left out, so the page texts count what is printed.
    int printed = 0;
    // Counts the pages holding at least one ticked case. With 14 rows and ticks on rows 0, 3 and
    // 13 the list pages are 0, 0 and 2, so two pages are printed. Starting last at -1 lets page 0
    // count.
    for (int row = 0, last = -1; row < n; ++row)
        if (value(row, "SEL").toInt() == 1 && row / SlotsPerPage != last) {
            last = row / SlotsPerPage;
            ++printed;
        }
    if (printed == 0)
        return false;

    createPrintRecords();
    TMemTable& cds = ClientDataSet_QRCode_Print;
    TConnection& connection = *list.Connection();
    int page = 0;       // the list page (six rows) of the open record, 0: none open
    int pageNumber = 0; // the printed page it becomes
    for (int row = 0; row < n; ++row) {
        // Slots run from 1 to 6: row 7 is slot 2 of the second list page.
        const int slot = row % SlotsPerPage + 1;
        if (value(row, "SEL").toInt() == 1) {
            // The record is opened by the first ticked case of a page, not by its first row, so a
            // page without ticks never gets one. The list page and the printed page are counted
            // apart: in the example of rows 0, 3 and 13, list page 3 is printed as "Seite 2 von
            // 2".
            if (page != row / SlotsPerPage + 1) {
                page = row / SlotsPerPage + 1;
                ++pageNumber;
                cds.Append();
                cds.FieldByName(QStringLiteral("CurrentPage"))
                    .SetAsString(QStringLiteral("Seite %1 von %2").arg(pageNumber).arg(printed));
            }
            const QString rezeptID = value(row, "Rezept_ID").toString();
            const QString kunde = value(row, "Kunde").toString();
            const QString position = value(row, "RehaPosNr").toString().trimmed();
            const TDateTime arDatum = VariantToDateTime(value(row, "AR_Datum"));
            const QString fall = fallName(kunde, rezeptID);
            TTeilnahmenSumme summe;
            std::unique_ptr<TVOGenerator> act;
            const TDateTime ausgestellt = VariantToDateTime(value(row, "Ausstellungsdatum"));
            try {
                // Besides the visits, the call fills summe, whose Anzahl and Summe go into the act
                // below; it therefore has to run before the act is created.
                auto besuche = CreateAbgerechneteTeilnahmenQuery(
                    connection, rezeptID, value(row, "Standort_ID").toInt(),
                    VariantToDateTime(value(row, "AR_bis")), arDatum, summe);
                QList<TDateTime> termine;
                const TField& datum = besuche->FieldByName(QStringLiteral("Datum"));
                for (int b = 0; b < besuche->RecordCount(); ++b)
                    termine << VariantToDateTime(besuche->RowValue(b, datum));
                const TDateTime ab = VariantToDateTime(value(row, "gueltigAb"));
                const TDateTime bis = VariantToDateTime(value(row, "gueltigBis"));
                // The first two digits of the position choose the kind of act: "70" gives
                // Funktionstraining, anything else Rehasport. Both take the same dates, count and
                // visits.
                act = position.startsWith(QLatin1String("70"))
                          ? TVOGenerator::CreateFunktionstrainingVO(ausgestellt, ab, bis, position,
                                                                    summe.Anzahl, termine)
                          : TVOGenerator::CreateRehasportVO(ausgestellt, ab, bis, position, summe.Anzahl,
                                                            termine);
                act->HealthInsurance = kassenIK(value(row, "KK_Nummer").toString());
                act->Customer =
                    TVOXml::CreateHVOCustomer(kunde, value(row, "VersichertenNr").toString(),
                                              VariantToDateTime(value(row, "Geburtsdatum")), 1, 8, nullptr);
                // An empty BSNR is replaced by nine nines, so the doctor is not created with an
                // empty one.
                QString bsnr = value(row, "BSNR").toString().trimmed();
                if (bsnr.isEmpty())
                    bsnr = QStringLiteral("999999999");
                act->Doctor = TVOXml::CreateDoctor(value(row, "VertragsarztNr").toString().trimmed(), bsnr,
                                                   QStringLiteral("-"), nullptr);
                act->Price = summe.Summe;
                act->Praxis = TVOXml::CreatePraxis(
                    AR_IK, 12,
                    TVOXml::CreateAddress(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")),
                    QString(), position.startsWith(QLatin1String("60")) ? 61 : 62);
                // The billing time is appended as fourteen digits from year to second, so a
                // prescription billed in two runs at different seconds gets two different
                // references.
                act->Reference = rezeptID + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), arDatum);
                act->Application = QStringLiteral("Quorvel®");
                // Has to stay the last step on the act: the check must see every value set above,
                // and only a checked act is encoded.
                act->ValidateAct();
            } catch (const Exception& e) {
                // The act's own checks do not know which case they looked at.
                throw Exception(fall + QStringLiteral(": ") + e.Message());
            }
            // Stands outside the try block because the case name is passed in here and the message
            // below carries it too; inside, the name would be put in front a second time.
            const QImage code = QRCodeImage(VoQRCodeText(*act, fall));
            if (code.isNull())
                throw Exception(
                    QStringLiteral("Für %1 konnte kein QR-Code erzeugt werden; es wird nichts gedruckt.")
                        .arg(fall));
            const QString nr = QString::number(slot);
            cds.FieldByName(QStringLiteral("QRCode_") + nr).SetValue(pngOf(code));
            // Cut to the 50 characters the field was defined with in createPrintRecords.
            cds.FieldByName(QStringLiteral("Kunde_") + nr).SetAsString(kunde.left(50));
            cds.FieldByName(QStringLiteral("AD_") + nr).SetValue(DateTimeToVariant(DateOf(ausgestellt)));
            cds.FieldByName(QStringLiteral("AB_") + nr).SetAsFloat(summe.Summe);
            // A position that is not a plain number becomes 0 here, as toInt returns 0 when it
            // fails.
            cds.FieldByName(QStringLiteral("HM_") + nr).SetAsInteger(position.toInt());
            // The running number is the place in the whole list, so it skips the unticked cases:
            // ticks on rows 0 and 3 print 1 and 4.
            cds.FieldByName(QStringLiteral("Lfd_Nr_") + nr).SetAsInteger(row + 1);
        }
        // The open record is posted at the last slot of its page or at the end of the list, even
        // when that row is unticked. With 8 rows, row 5 closes the first page and row 7 the
        // second. The state test skips pages for which no record was opened.
        if ((slot == SlotsPerPage || row == n - 1) && cds.State() == dsInsert)
            cds.Post();
    }
    cds.First();

    TReport& report = frxReport_QRCode;
    // This data set is local to the function, so the report may refer to it only until the
    // function returns.
    TReportDataSet dataSet(nullptr, kDataSetName, &cds);
    report.ClearDataSets();
    report.AddDataSet(&dataSet);
    // Declared after dataSet and therefore destroyed before it: the report lets go of the data set
    // while it still exists, also when PrepareReport raises.
    struct TDetach
    {
        TReport& report;
        ~TDetach() { report.ClearDataSets(); }
    } detach{report};
    report.SetVariable(QStringLiteral("AR_LEB"), AR_LEB);
    report.SetVariable(QStringLiteral("AR_IK"), AR_IK);
    report.SetVariable(QStringLiteral("AR_Datum"), AR_Datum);
    // The data is consumed here; the caller shows the prepared pages after the data set has been
    // detached.
    report.PrepareReport();
    return true;
}

// First half of the one-click tick. The filter sees the press before the grid does, so
// SelectedIndex and RecNo still describe the old current cell, and a press on another cell can be
// told from one on the current cell, which the grid toggles itself. The event is always passed on,
// so selection works as usual.
bool TForm_DLG_QRCodePrint::eventFilter(QObject* Watched, QEvent* Event)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_QRCode_Print;
    if (grid && Watched == grid->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(Event);
        const TGridCoord cell = grid->MouseCoord(press->position().toPoint());
        const int column = grid->ColumnOfGridCol(cell.X);
        // Reset at each press, so a flag whose release never reached the click handler cannot tick
        // a later cell.
        m_tickOnRelease = false;
        // The column test has to come before the column is looked up, and the row test keeps
        // presses on the title rows out.
        if (press->button() == Qt::LeftButton && column >= 0 && cell.Y >= grid->FixedRows() &&
            grid->Columns()[column]->IsCheckBox() && ADOQuery_QRCode_Print.Active()) {
            const int row = grid->ModelRowOfGridRow(cell.Y);
            // RecNo counts from 1 and the model row from 0, hence the minus one.
            m_tickOnRelease = column != grid->SelectedIndex() || row != ADOQuery_QRCode_Print.RecNo() - 1;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Uses the same test as PrintQRCodes, a SEL value of 1, so a count above 0 means at least one
// page; a null counts as unticked.
int TForm_DLG_QRCodePrint::SelectedCount()
{
    TADOQuery& list = ADOQuery_QRCode_Print;
    if (!list.Active())
        return 0;
    list.CheckBrowseMode();
    const TField& sel = list.FieldByName(QStringLiteral("SEL"));
    int count = 0;
    for (int row = 0; row < list.RecordCount(); ++row)
        if (list.RowValue(row, sel).toInt() == 1)
            ++count;
    return count;
}

// An empty list closes the dialog, whereas a list without ticks leaves it open for another try.
// The list is checked before the ticks because SelectedCount is 0 in both cases.
void TForm_DLG_QRCodePrint::Button_PrintPreviewClick()
{
    if (!ADOQuery_QRCode_Print.Active() || ADOQuery_QRCode_Print.IsEmpty()) {
        ShowMessage(QStringLiteral("Diese Abrechnung enthält keine Abrechnungsfälle zum Drucken."));
        done(QDialog::Accepted);
        return;
    }
    if (SelectedCount() == 0) {
        // Nothing to print yet: the user ticks a case and prints again.
        ShowMessage(QStringLiteral("Bitte wählen Sie mindestens einen Abrechnungsfall aus."));
        return;
    }
    // Errors are handled here because an exception must not leave a slot that Qt's event loop has
    // called.
    try {
        if (PrintQRCodes())
            frxReport_QRCode.ShowPreparedReport(this);
    } catch (const std::exception& e) {
        HandleException(e);
    }
    done(QDialog::Accepted);
}

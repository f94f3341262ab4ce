#pragma once

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/report/report.h"

#include <QDialog>

class QPushButton;
class TOstraDevDbGrid;

// "QRCode Begleitzettel drucken": the cases of one billing run of one provider IK, and for the
// ticked ones slips of six QR codes a page, each code carrying the billed visits of its case.
class TForm_DLG_QRCodePrint : public QDialog
{
public:
    // Codes a page, and the slots of a page record.
    static constexpr int SlotsPerPage = 6;

    explicit TForm_DLG_QRCodePrint(QWidget* AOwner = nullptr);
    ~TForm_DLG_QRCodePrint() override;

    // Lists the cases that IK billed at ARDatum ("yyyy-mm-dd hh:nn:ss"), sorted by customer;
    // false when the list did not open.
    bool Load_Abrechnungsfaelle(const QString& ARDatum, const QString& IK, const QString& ALEB);

    // "Drucken": builds the page records and shows the slips in the preview; an error of a case
    // is shown and nothing is printed. The dialog closes either way.
    void Button_PrintPreviewClick();
    // Fills ClientDataSet_QRCode_Print and prepares the report; raises on the first case that
    // cannot become a code. False when there is nothing to print.
    bool PrintQRCodes();

    // The ticked cases of the list (a pending tick is posted first).
    int SelectedCount();

    TADOQuery ADOQuery_QRCode_Print;
    TDataSource DataSource_QRCode_Print;
    TOstraDevDbGrid* OstraDevDbGrid_QRCode_Print = nullptr;
    QPushButton* Button_PrintPreview = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    // One record a printed page: QRCode_n, Kunde_n, AD_n, HM_n, Lfd_Nr_n, AB_n (n = 1..6) and
    // CurrentPage.
    TMemTable ClientDataSet_QRCode_Print;
    TReport frxReport_QRCode;

    QString AR_IK;
    QString AR_Datum;
    QString AR_LEB;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void createPrintRecords();
    void loadReport();

    // A press on the check box of a row that is not current yet: its release ticks it too.
    bool m_tickOnRelease = false;
};

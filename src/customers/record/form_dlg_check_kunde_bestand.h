#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class QPushButton;
class TADOQuery;
class TDBText;
class TOstraDevDbGrid;

// Lists the stored customers a new customer may duplicate; the user stores the new customer
// anyway, loads a listed customer of the active location instead, or goes back to the record.
class TFORM_DLG_CHECK_KUNDE_BESTAND : public QDialog
{
public:
    explicit TFORM_DLG_CHECK_KUNDE_BESTAND(QWidget* parent = nullptr);
    ~TFORM_DLG_CHECK_KUNDE_BESTAND() override;

    TModalResult ShowModal() { return exec(); }
    void FormCreate();
    bool FormCloseQuery();
    void BitBtn_Load_SelectedKundeClick();
    void BitBtn_Save_NewKundeClick();
    void ClientDataSet_Kunde_BestandAfterScroll();
    void ADOQuery_Kunde_DetailsAfterScroll();

    bool LoadKundeOnCancel = false;
    bool AddNewKundeOnClose = false;
    QString ActiveStandort_ID;

    TDataSetProvider DataSetProvider_Kunde_Bestand;
    TClientDataSet ClientDataSet_Kunde_Bestand;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Details;
    TDataSource DataSource_Kunde_Bestand, DataSource_Kunde_Details;
    TOstraDevDbGrid* OstraDevDbGrid_Kundenliste = nullptr;
    QPushButton* BitBtn_Abort = nullptr;
    QPushButton* BitBtn_Save_NewKunde = nullptr;
    QPushButton* BitBtn_Load_SelectedKunde = nullptr;

protected:
    void done(int result) override;

private:
    // The result the dialog closes with (ModalResult).
    int m_result = 0;
};

// The candidate statement: customers with the insurance number at that insurer (when both are
// given) and customers whose names contain the given ones, or with the first name and birth date.
QString KundeBestandSQL(const QString& Name_2, const QString& Name_1, const QString& VersNr, TDateTime Geburtsdatum,
                        const QString& KK_Nummer);

// False: no candidate, or the user chose to store the new customer. True with Kunden_ID set: the
// user chose that existing customer of the active location. The dialog's abort ends silently.
bool CheckKundeBestand(const QString& Name_2, const QString& Name_1, const QString& VersNr, QString& Kunden_ID,
                       TDateTime Geburtsdatum, const QString& Standort_ID, const QString& KK_Nummer);

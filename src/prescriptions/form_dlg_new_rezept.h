#pragma once

#include "customers/record/kundenpages.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TADOQuery;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;
class TDBRadioGroup;

// "Neues Rezept anlegen": creates a Rehasport or Funktionstraining prescription for the customer
// open in the customer record with the issue date, the doctor and the kind. The row gets a new
// id, the server's entry time, the form version of the issue date, the location's only active
// provider IK of the kind and the doctor's only practice site.
class TFORM_DLG_NEW_REZEPT : public QDialog, public TNeuesRezeptDialog
{
public:
    explicit TFORM_DLG_NEW_REZEPT(QWidget* parent = nullptr);
    ~TFORM_DLG_NEW_REZEPT() override;

    void SetKunde(const QString& Person, const QString& Anschrift) override;
    void AddNewRezept(const QString& FKunden_ID, const QString& FStandort_ID) override;
    int ShowModal() override;
    QString NewRezeptID() const override { return FNewRezeptID; }

    // Checks and writes; a refused check keeps the dialog open.
    void BitBtn_AnlegenClick();
    void Load_NeuAerzte();
    // Tells the user what is missing; false then.
    bool Check_NewRezeptData();
    // Behind "Arzt" in the list of missing data while the directory holds no doctor.
    static QString KeinArztHinweis();
    // 1 for the form used before 1 July 2011, 2 from that day.
    static int GetFormVersion(TDateTime Ausstellungsdatum);
    // The IK_lfd of the one active IK of the kind at the location, else 0.
    int GetDefaultIK_lfd(int RezeptArtID, int Standort_ID);
    // The BSNR of the doctor's one practice site, else empty.
    QString GetDefaultBSNR(const QString& Arzt_ID);
    void DataSetProvider_Rezept_NeuBeforeUpdateRecord(TDataSet& DeltaDS, TUpdateKind UpdateKind,
                                                      bool& Applied);

    QLabel* Label_Person = nullptr;
    QLabel* Label_Anschrift = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Datum = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Arzt = nullptr;
    TDBRadioGroup* DBRadioGroup_RezeptArt = nullptr;
    QPushButton* BitBtn_Anlegen = nullptr;
    QPushButton* BitBtn_Abort = nullptr;

    std::unique_ptr<TADOQuery> ADOQuery_Rezept_Neu;
    std::unique_ptr<TADOQuery> ADOQuery_Rezept_Neu_Aerzte;
    TDataSetProvider DataSetProvider_Rezept_Neu;
    TClientDataSet ClientDataSet_Rezept_Neu;
    TDataSource DataSource_Rezept_Neu;
    TDataSource DataSource_Rezept_Neu_Aerzte;
    // The id of the inserted prescription; empty until an insert succeeded.
    QString FNewRezeptID;

    // Each statement the dialog writes (tests read what was sent); empty in the program.
    static std::function<void(const QString& SQL)> OnStatement;
};

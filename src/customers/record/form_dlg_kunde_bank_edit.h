#pragma once

#include "platform/datasource.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class QPushButton;
class TADOQuery;
class TDataSet;
class TDBCheckBox;
class TDBEdit;
class TDBText;

// The IBAN of a bank row: from an 8-digit bank code and an account number, else empty.
QString KontoIBAN(const TDataSet& DataSet);

// Adds or edits one bank account of a customer.
class TFORM_DLG_KUNDE_BANK_EDIT : public QDialog
{
public:
    explicit TFORM_DLG_KUNDE_BANK_EDIT(QWidget* parent = nullptr);
    ~TFORM_DLG_KUNDE_BANK_EDIT() override;

    TModalResult ShowModal() { return exec(); }
    bool Load_Kontodaten(const QString& BK_ID, const QString& Kunden_ID, const QString& Standort_ID,
                         const QString& DLG_Title, bool IsNewKonto);
    // True when the record is back in browse state (saved, or nothing to save).
    bool SaveKontodaten();
    void BitBtn_SaveClick();

    std::unique_ptr<TADOQuery> ADOQuery_Kontodaten;
    TDataSource DataSource_Kontodaten;
    TDBEdit* DBEdit_Kontonummer = nullptr;
    TDBEdit* DBEdit_BLZ = nullptr;
    TDBEdit* DBEdit_kontoinhaber = nullptr;
    TDBEdit* DBEdit_Beschreibung = nullptr;
    TDBCheckBox* DBCheckBox_Konto_Aktiv = nullptr;
    TDBText* DBText_IBAN = nullptr;
    TDBText* DBText_Kreditinstitut = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

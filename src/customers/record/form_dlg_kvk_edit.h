#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TADOQuery;
class TDBCheckBox;
class TDBEdit;
class TFRAME_Kundenstammdaten_OstraDevCtrl;
class TOstraDevDbGrid;

// Every insurance-card row of one customer, the active card first and then the archived ones,
// newest first: a row is edited, added (typed, prefilled from the record with Ctrl held, or read
// from the insurance-card terminal), marked active or archived and saved through the record.
class TFORM_DLG_KVK_Edit : public QDialog
{
public:
    explicit TFORM_DLG_KVK_Edit(QWidget* AOwner = nullptr);
    ~TFORM_DLG_KVK_Edit() override;

    TModalResult ShowModal() { return exec(); }

    // False only without a record.
    bool Load_KVKOfKunde(TFRAME_Kundenstammdaten_OstraDevCtrl* AFRAME_Kundenstammdaten);
    // "Neu": true when a new row was started.
    bool NewKVKOfKunde();
    // The four checks and the save; true when nothing is pending or every check passed.
    bool ValidateAndSaveKVK();
    void SetKVKFieldsReadOnly(bool Value);
    void SetKVKListLocked(bool Value);
    void ReadKVKFromReader();
    void SetKVKNumericInput();
    void BitBtn_SaveClick();
    void BitBtn_CloseClick();
    void DBEdit_KassenNrChange();
    // Escape: ends the edit, or closes the dialog while browsing.
    void FormKeyDown(int Key);

    QString FKunden_ID;
    QString FStandort_ID;

    std::unique_ptr<TADOQuery> ADOQuery_Kassen;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_KVK;
    TDataSetProvider DataSetProvider_Kunde_KVK_List, DataSetProvider_Kunde_KVK_Edit;
    TClientDataSet ClientDataSet_Kunde_KVK_List, ClientDataSet_Kunde_KVK_Edit;
    TDataSource DataSource_Kunde_KVK_List, DataSource_Kunde_KVK_Edit;

    QLabel* Label_Title = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_KVKList = nullptr;
    TDBEdit* DBEdit_Kassenname = nullptr;
    TDBEdit* DBEdit_KassenNr = nullptr;
    TDBEdit* DBEdit_VKNR = nullptr;
    TDBEdit* DBEdit_VSNr = nullptr;
    TDBEdit* DBEdit_Nachname = nullptr;
    TDBEdit* DBEdit_Vorname = nullptr;
    TDBEdit* DBEdit_PLZ = nullptr;
    TDBEdit* DBEdit_Ort = nullptr;
    TDBEdit* DBEdit_Strasse = nullptr;
    TDBEdit* DBEdit_GebDatum = nullptr;
    TDBEdit* DBEdit_VSStatus = nullptr;
    TDBEdit* DBEdit_VSStatusErg = nullptr;
    TDBEdit* DBEdit_Gueltigkeit = nullptr;
    TDBCheckBox* DBCheckBox_istArchiv = nullptr;
    QPushButton* BitBtn_Close = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QPushButton* BitBtn_NewKVK = nullptr;
    QPushButton* BitBtn_ReadKVK = nullptr;
    QPushButton* BitBtn_Abort = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's close button asks as "Schließen" does.
    void reject() override;

private:
    QList<TDBEdit*> cardEdits() const;
    // Writes what the edits hold into the edit set.
    void takeEditValues();
    // Puts the edit set on the list's row, from a fresh copy of the rows.
    void syncEditSet();

    TFRAME_Kundenstammdaten_OstraDevCtrl* FFRAME_Kundenstammdaten = nullptr;
};

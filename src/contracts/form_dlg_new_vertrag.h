#pragma once

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TConnection;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// What a new contract is made of.
struct TNeuerVertrag
{
    QString Kunden_ID;
    int Standort_ID = 0;
    QString VM_ID;
    QString Dienstleister_ID;
    QString Erfass_ID; // the employee who concluded it; empty for none
    TDateTime Vertragsabschluss = NullDate;
};

// Writes a contract from its model in one transaction: the contract row under a new "VG" id of
// its location (with the model's name, provider account and payment details; the name is the
// contract's own from then on, so renaming the model later leaves it), the model's services
// as its services 1, 2, ... (Typ 2) and the model's cost items without validity dates. The id's
// reservation ends with the write, whether it succeeded or not; a clash with another writer is
// met by writing again under a new id. Gives the new id; raises when the model is gone or the
// write failed, and then nothing is written.
QString CreateVertragFromModell(TConnection& Connection, const TNeuerVertrag& Vertrag);

// The models of a provider that are active on the server's today, ordered by name, with a
// selection column SEL of 0.
QString AngeboteneVertragsmodelleSQL(const QString& Dienstleister_ID);

// "Neuen Vertrag anlegen": provider, one of its models active today, day of signing and the
// employee; "Vertrag anlegen" writes the contract.
class TFORM_DLG_NEW_VERTRAG : public QDialog
{
public:
    explicit TFORM_DLG_NEW_VERTRAG(QWidget* parent = nullptr);
    ~TFORM_DLG_NEW_VERTRAG() override;

    // Prepares the dialog for a contract of the customer at the location.
    bool AddNewVertrag(const QString& Kunden_ID, int Standort_ID);
    // The customer box.
    void SetKunde(const QString& Person, const QString& Anschrift);
    TModalResult ShowModal() { return exec(); }

    // Reads the chosen provider's models again; no model stays chosen.
    void LoadVertragsmodelle();
    // Chooses the model, or takes the choice back when it is the chosen one.
    void SelectVertragsmodell(const QString& VM_ID);
    // "Vertrag anlegen": checks the choice, writes the contract and closes with OK.
    void BitBtn_AnlegenClick();
    // The id of the contract the dialog created, empty before.
    QString NewVertragID() const { return m_newID; }
    // No model to choose exists: none of the chosen provider, or none at all while no provider is
    // chosen. The refusal then says where models are made (KeinVertragsmodellHinweis).
    static bool KeinVertragsmodell(const QString& Dienstleister_ID);
    static QString KeinVertragsmodellHinweis();

    TMemTable ClientDataSet_NewVertrag;
    TADOQuery ADOQuery_Dienstleister;
    TADOQuery ADOQuery_Mitarbeiter;
    TADOQuery ADOQuery_Vertragsmodelle;
    TDataSetProvider DataSetProvider_Vertragsmodelle;
    TClientDataSet ClientDataSet_Vertragsmodelle;
    TDataSource DataSource_NewVertrag;
    TDataSource DataSource_Dienstleister;
    TDataSource DataSource_Mitarbeiter;
    TDataSource DataSource_Vertragsmodelle;

    QLabel* Label_Person = nullptr;
    QLabel* Label_Anschrift = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Dienstleister = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Vertragsmodelle = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Vertragsabschluss = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Mitarbeiter = nullptr;
    QPushButton* BitBtn_Anlegen = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

private:
    QString m_kundenID;
    int m_standortID = 0;
    QString m_newID;
};

#pragma once

#include "contracts/vertragsmodelle.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/dialogs.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;
class TOstraDevTabsControl;

// The editor of one contract model: its basic data, up to six services with their usage limits,
// the payment details and the cost items. Everything is kept in the dialog until it is saved;
// a save writes the model with its services and costs at once.
class TFORM_DLG_NEW_VERTRAGSMODELL : public QDialog
{
public:
    explicit TFORM_DLG_NEW_VERTRAGSMODELL(QWidget* parent = nullptr);
    ~TFORM_DLG_NEW_VERTRAGSMODELL() override;

    // Prepares the editor for the model VM_ID or, with IsNewVM, a new model of the provider
    // Dienstleister_ID ("#" or empty: none). False when its lists or the model could not be read.
    bool Load_Vertragsmodell(const QString& VM_ID, const QString& Dienstleister_ID, bool IsNewVM);
    TModalResult ShowModal() { return exec(); }

    // Writes the model, its services and costs; false (after telling the user) when a required
    // field is missing, an item is refused or the database refused the write. The editor keeps
    // what was entered in any case.
    bool SaveVertragsmodell();
    // Lists the missing required fields; false when any is missing.
    bool CheckPflichtfelder();
    // "<": adds the chosen catalogue service, or with Replace puts it in place of the current one.
    TVMLeistungHinzu AddLeistung(bool Replace);
    // ">": removes the current service.
    void RemoveLeistung();
    // A weekday box (0 "gültig nur:", 1 "So." ... 7 "Sa.") was clicked into State.
    void DBCheckBox_NutzungstageClick(int Bit, bool Checked);
    void ToolButton_NewKostenItemClick();
    void ToolButton_DeleteKostenItemClick();
    void BitBtn_Close_SaveClick();
    void BitBtn_UebernehmenClick();
    void OstraDevTabsControl_VM_LKChange(int TabIndex);

    bool IsNewVM() const { return m_isNew; }
    // The model's id; empty for a new model that was not saved yet.
    QString VM_ID() const;

    TADOQuery ADOQuery_Vertragsmodell;
    TADOQuery ADOQuery_Dienstleister;
    TADOQuery ADOQuery_All_Vertragsleistungen;
    TADOQuery ADOQuery_VM_Leistungen;
    TADOQuery ADOQuery_VM_Kosten;
    TADOQuery ADOQuery_DienstleisterKonten;
    TDataSetProvider DataSetProvider_VM_Leistungen;
    TDataSetProvider DataSetProvider_VM_Kosten;
    TClientDataSet ClientDataSet_VM_Leistungen;
    TClientDataSet ClientDataSet_VM_Kosten;
    // The periods a cost item can have (the payment periods without "none").
    TMemTable ClientDataSet_KostenIntervalle;

    TDataSource DataSource_Vertragsmodell;
    TDataSource DataSource_Dienstleister;
    TDataSource DataSource_All_Vertragsleistungen;
    TDataSource DataSource_VM_Leistungen;
    TDataSource DataSource_VM_Kosten;
    TDataSource DataSource_DienstleisterKonten;
    TDataSource DataSource_Zahlungsintervall;
    TDataSource DataSource_AbrechnenAm;
    TDataSource DataSource_KostenGruende;
    TDataSource DataSource_KostenIntervalle;

    QGroupBox* GroupBox_Grunddaten = nullptr;
    TDBEdit* DBEdit_Modellname = nullptr;
    TDBEdit* DBEdit_Beschreibung = nullptr;
    TDBEdit* DBEdit_AnzeigeTagesliste = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_AktivAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_AktivBis = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Dienstleister = nullptr;

    TOstraDevTabsControl* OstraDevTabsControl_VM_LK = nullptr;
    QStackedWidget* PageControl_VM_LK = nullptr;

    TOstraDevDbGrid* OstraDevDbGrid_All_Leistungen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_VM_Leistungen = nullptr;
    QPushButton* Button_Add_Leistung = nullptr;
    QPushButton* Button_Delete_Leistung = nullptr;
    QGroupBox* GroupBox_Verfuegbarkeit = nullptr;
    // "gültig nur:" and the seven days, bit 0 to 7.
    QCheckBox* CheckBox_Nutzungstage[8] = {};
    TDBEdit* DBEdit_DPZ = nullptr;
    TDBComboBox* DBComboBox_DPZ_Art = nullptr;

    TDBLookupComboBox* DBLookupComboBox_DienstleisterKonto = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Zahlweise = nullptr;
    TDBLookupComboBox* DBLookupComboBox_AbrechnenAm = nullptr;
    // "Barzahler", "Lastschrift", "per Rechnung", "Kreditkarte": ZahlungsArt 1 to 4.
    TDBCheckBox* DBCheckBox_Zahlung[4] = {};

    TOstraDevDbGrid* OstraDevDbGrid_VM_Kosten = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kostengrund = nullptr;
    TDBEdit* DBEdit_Kosten_Bezeichnung = nullptr;
    TDBEdit* DBEdit_Kosten_Betrag = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kosten_Intervall = nullptr;
    TDBCheckBox* DBCheckBox_IV = nullptr;
    TDBCheckBox* DBCheckBox_IG = nullptr;
    QToolButton* ToolButton_NewKostenItem = nullptr;
    QToolButton* ToolButton_DeleteKostenItem = nullptr;

    QPushButton* BitBtn_Abbrechen = nullptr;
    QPushButton* BitBtn_Close_Save = nullptr;
    QPushButton* BitBtn_Uebernehmen = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrunddaten();
    QWidget* buildLeistungen();
    QWidget* buildZahlungsdetails();
    QWidget* buildKosten();
    void openProviderAccounts();
    void showLeistung();
    void showKostenIntervall();
    void setCaption();
    void costBeforePost(TDataSet& ds);
    QList<int> assignedServices() const;
    void releaseReservation();

    bool m_isNew = false;
    QString m_dienstleister;
    QString m_reservedID;
    bool m_loading = false;
};

#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "prescriptions/frame_rezept_reha_base.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QGroupBox;
class QPushButton;
class TDBComboBox;

// The page of a Rehasport (kind 1) or Funktionstraining (kind 2) prescription on the form in use
// since July 2011: diagnoses, the doctor's recommendation, the heart group, the insurer's cost
// approval, the first participation, the billed catalogue position and the consent to electronic
// signatures. It keeps the unit count `Anzahl` in step with the chosen options.
class TFRAME_Rezept_REHA_FUNKTION_2011 : public TFRAME_Rezept_REHA_Base
{
public:
    TFRAME_Rezept_REHA_FUNKTION_2011(QWidget* AOwner, int Kind);
    ~TFRAME_Rezept_REHA_FUNKTION_2011() override;

    bool Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                     const QString& Rezept_ID) override;
    void Save_RezeptSubdata() override;
    void AfterSave_RezeptSubdata() override;
    void Reload_RezeptSubdata() override;
    // Only hints and completes values: saving always goes on.
    bool Check_DataComplete() override;
    bool HasPendingChanges() override;
    QList<TDataSet*> PageDataSets() override;

    // --- rules bound to the controls ---
    void SetUebungseinheitenEmpfohlen(QObject* Sender);
    void SetKostenuebernahme(QObject* Sender);
    void SetDurchfuehrungProWoche(QObject* Sender);
    void SetHerzgruppenart(QObject* Sender);
    void BindSportartCheckBoxes() override;
    bool Fill_REHA_Sonderfaelle();
    void Load_REHA_Sonderfaelle_Auswahl();
    void Init_DiagnoseZieleAktiv();
    void Apply_DiagnoseZieleAktiv();
    void Update_BegruendungHinweis();
    void Load_DSigEinverstaendnis();
    void Save_DSigEinverstaendnis();

    // Re-entrancy guards of the handlers that write into the record and so trigger each other.
    bool isOnChangeDBEditEmpfUEReha = false;
    bool isOnChangeHerzgruppe = false;
    bool isOnClickCbxEmpfUEReha = false;
    bool isOnClickCbxKUNReha = false;

    QStringList REHA_Sportarten_CheckBoxen;
    QStringList REHA_Sonderfaelle_CheckBoxen;
    QStringList FKT_Sportarten_CheckBoxen;
    QStringList FKT_Sonderfaelle_CheckBoxen;

    TClientDataSet ClientDataSet_REHA_Sonderfaelle;
    TDataSource DataSource_REHA_Sonderfaelle;
    TClientDataSet ClientDataSet_Einverstaentniserklaerung_DSig;
    TDataSource DataSource_Einverstaentniserklaerung_DSig;

    TOstraDevPCPanel* OstraDevPCPanel_Empf_Rehasport = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Empf_FkT = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Herzsport = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Kostenuebernahme = nullptr;
    QLabel* Label_VerordnungsArt_Reha_Fkt = nullptr;
    QCheckBox* CheckBox_Diagnose_Ziele_Aktive = nullptr;
    QList<TDBEdit*> DiagnoseEdits;
    TOstraDevDbGrid* OstraDevDbGrid_Rehasport_fuer_Krankheiten = nullptr;
    QGroupBox* GroupBox_Empf_Einheiten = nullptr;
    TDBComboBox* DBComboBox_Rehasport_EmpfAnzWo = nullptr;
    QLabel* Label_Begruendung_Hinweis = nullptr;
    // Where the weekly-sessions group goes on each recommendation page, and the free
    // recommended number with its label.
    QWidget* Panel_Empf_Einheiten_Reha = nullptr;
    QWidget* Panel_Empf_Einheiten_Herzsport = nullptr;
    QWidget* Panel_Empf_Einheiten_Fkt = nullptr;
    QWidget* Panel_Rehasport_Einheiten_Empfohlen = nullptr;
    QWidget* Panel_Herzsport_Einheiten_Empfohlen = nullptr;
    QWidget* Panel_AnzEmpfohlen = nullptr;
    TDBEdit* DBEdit_Rehasport_Einheiten_Empfohlen = nullptr;
    TDBEdit* DBEdit_KUE_Rehasport_Freie_Anzahl = nullptr;
    TDBEdit* DBEdit_KUE_FKT_AnzMo = nullptr;
    // The first participation's month and year (a date picker; the component keeps its name).
    TOstraDevDbDateTimePicker* DBEdit_Erstteilnahme = nullptr;
    TDBCheckBox* DBCheckBox_Erstteilnahme = nullptr;
    QGroupBox* GroupBox_DSig = nullptr;
    TDBCheckBox* DBCheckBox_DSig_Erteilt = nullptr;
    QPushButton* BitBtn_DSig_Einverstaendnis_Drucken = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_AbgebrochenAm = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void TabSet_Rezept_DefaultChange(int Index);
    void PlaceEmpfEinheiten(int Tab);
    void AfterOpenKind() override;
    void AfterCancelKind() override;
    void CalcKindFields(TDataSet& DataSet) override;

private:
    QWidget* buildEmpfRehasport();
    QWidget* buildEmpfFkt();
    QWidget* buildHerzsport();
    QWidget* buildKostenuebernahme();
    void extendBasisdaten();
    void extendVerwaltung();
    void onSonderfaelleCellClick();
    void erstteilnahmeMouseDown();
    // Empties the first participation, after the question when Confirm; false when it stays.
    bool clearErstteilnahme(bool Confirm);
    void printEinverstaendnis();
    void setConsentEnabled(bool Enabled);
    bool m_sonderfaelleLoading = false;
};

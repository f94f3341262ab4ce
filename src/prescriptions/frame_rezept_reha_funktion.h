#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "prescriptions/frame_rezept_reha_base.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QGroupBox;

// The page of a Rehasport (kind 1) or Funktionstraining (kind 2) prescription on the form used
// before July 2011. The unit count follows only the insurer's approval (a free number through
// its dialog), the page counts approved, attended and remaining units, records the heart-group
// findings of Rehasport, and ties the end of the approval to its "längstens bis" box. The check
// before saving blocks on real errors and only hints at the rest.
class TFRAME_Rezept_REHA_FUNKTION : public TFRAME_Rezept_REHA_Base
{
public:
    TFRAME_Rezept_REHA_FUNKTION(QWidget* AOwner, int Kind);
    ~TFRAME_Rezept_REHA_FUNKTION() override;

    void SetDefaultRezeptData() override;
    void Save_RezeptSubdata() override;
    void AfterSave_RezeptSubdata() override;
    void Cancel_Rezept() override;
    bool Check_DataComplete() override;
    bool HasPendingChanges() override;
    QList<TDataSet*> PageDataSets() override;
    void BindSportartCheckBoxes() override;

    // Reads the attended visits into the counters; false when they could not be read.
    bool GetAnzahlTNVO();
    // The heart-group findings of the stored prescription into ClientDataSet_HZA.
    void Load_HZA();
    // Writes changed findings (inside the save's transaction); once it has committed,
    // AfterSave_RezeptSubdata reads them back.
    void Save_HZA();

    // The shared handler of the recommendation, weekly-sessions and approval boxes.
    void DBCheckBox_Click(QObject* Sender);
    void DBCheckBox_Laengstens_Bis_KostenuebernahmeClick(QObject* Sender);
    // A click or the space key on one of the two participation boxes.
    void DBCheckBox_TeilnahmeClick(QObject* Sender);
    void CheckBox_istAbgebrochenAmClick();

    QStringList SonderfaelleCheckBoxenListe;
    QStringList SportartenCheckBoxenListe;
    QStringList FktSonderfaelleCheckBoxenListe;
    QStringList FktSportartenCheckBoxenListe;
    bool IsHZAChanged = false;
    bool IsHZALoaded = false;

    // The findings being edited: one row, typed fields.
    TClientDataSet ClientDataSet_HZA;
    TDataSource DataSource_HZA;

    TOstraDevPCPanel* OstraDevPCPanel_Verordnungsangaben = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Empf_Rehasport = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Empf_FkT = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Koronarsport = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Kostenuebernahme = nullptr;
    QLabel* Label_VerordnungsArt_Reha_Fkt = nullptr;
    QCheckBox* DBCheckBox_Bereits_Teilnahme = nullptr;
    QCheckBox* DBCheckBox_Voraussichtlich_Beginn = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Bereits_Teilnahme_Seit = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Voraussichtlich_Beginn = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Genehmigung_Krankenkasse = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_AbgebrochenAm = nullptr;
    TDBCheckBox* DBCheckBox_Laengstens_Bis_Kostenuebernahme = nullptr;
    TDBCheckBox* DBCheckBox_Freie_Anzahl = nullptr;
    QCheckBox* CheckBox_istAbgebrochenAm = nullptr;
    QGroupBox* Panel_KUE_Rehasport = nullptr;
    QGroupBox* Panel_KUE_Fkt = nullptr;
    QWidget* Panel_Freie_Anzahl = nullptr;
    QLabel* Label_Anzahl_Genehmigt = nullptr;
    QLabel* Label_Anzahl_TN = nullptr;
    QLabel* Label_Anzahl_Rest = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AfterOpenKind() override;
    void AfterCancelKind() override;
    void CalcKindFields(TDataSet& DataSet) override;
    void ApplyKorrigiertState(bool Korrigiert) override;

private:
    QWidget* buildVerordnungsangaben();
    QWidget* buildEmpfRehasport();
    QWidget* buildEmpfFkt();
    QWidget* buildKoronarsport();
    QWidget* buildKostenuebernahme();
    void extendBasisdaten();
    void extendVerwaltung();
    void setTabs();
    void panelShown();
    // Boxes and labels that follow the record's values.
    void showState();
    void freieAnzahl();
    void pickerChanged(TOstraDevDbDateTimePicker* Picker);
    TDBCheckBox* clickBox(QWidget* parent, const char* name, const QString& caption, const char* field,
                          int value);
    QWidget* focusControl(int Befund) const;
    TDateTime letzterBesuch();

    int m_code = 0;
    int m_previousCode = 0;
    bool m_hzaLoading = false;
    // While the end of the approval and its box are being tied together.
    bool m_tying = false;
    bool m_hatGueltigBis = false;
    std::function<void(TDataSource&, TField*)> m_baseDataChange;
};

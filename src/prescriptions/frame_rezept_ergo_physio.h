#pragma once

#include "prescriptions/frame_rezept_default.h"

#include <QStringList>

#include <memory>

class QGroupBox;
class QToolButton;
class TADOQuery;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBMemo;
class TDBText;

// The page of a physiotherapy (kind 3) or occupational-therapy (kind 5) prescription: the two
// prescribed remedies with their position numbers in the billing category's catalogue, the
// diagnosis, and per visit the services given.
class TFRAME_Rezept_ERGO_PHYSIO : public TFRAME_Rezept_DEFAULT
{
public:
    TFRAME_Rezept_ERGO_PHYSIO(QWidget* AOwner, int Kind);
    ~TFRAME_Rezept_ERGO_PHYSIO() override;

    // The page has no completeness rule of its own.
    bool Check_DataComplete() override { return true; }

    // Checks a typed position number of remedy 1 or 2 (Index) and reloads the catalogue rows.
    void Check_HMPosNr(int Index);
    bool HMPosExists(const QString& AK_ID, const QString& PosNr);
    void Load_HMK_Katalog_Daten(const QString& AK_ID);
    void Load_HMK_Kategorien(const QString& KassenNr);
    void Load_Verordnung_Counter(const QString& Rezept_ID, int Standort_ID);
    // Opens the position search for remedy 1 or 2.
    void Find_HMPosNr(int Index);
    // False (after telling the user) while no category is chosen.
    bool HasHeilmittelkatalog();

    void ClientDataSet_Rezeptverlauf_EditAfterOpen(TDataSet& DataSet) override;
    void ClientDataSet_Rezeptverlauf_EditAfterScroll(TDataSet& DataSet) override;
    void ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet) override;
    void DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(TDataSet& DeltaDS, TUpdateKind UpdateKind,
                                                              bool& Applied) override;
    void OstraDevPanelControl_Rezept_DefaultPanelChanging(int NewIndex, bool& AllowChange) override;

    // The names of the visit service boxes in bit order (from the value 2 on).
    QStringList BesuchsverlaufHeilmittelCbx;
    bool RefreshCounter = false;

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Kategorien;
    std::unique_ptr<TADOQuery> ADOQuery_HMK_Katalog_Daten;
    std::unique_ptr<TADOQuery> ADOQuery_Verordnung_Counter;
    TDataSource DataSource_HMK_Kategorien;
    TDataSource DataSource_HMK_Katalog_Daten;

    TOstraDevPCPanel* OstraDevPCPanel_Heilmittel_HMK = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Diagnose_Therapie_MBAR = nullptr;
    QWidget* Panel_Subdetail_CheckBoxen = nullptr;
    QWidget* Panel_Verordnung_nach_HMK = nullptr;
    TDBCheckBox* DBCheckBox_Unfall = nullptr;
    TDBCheckBox* DBCheckBox_Zuzahlungsbefreiung = nullptr;
    TDBCheckBox* DBCheckBox_BVG = nullptr;
    TDBCheckBox* DBCheckBox_EWR = nullptr;
    TDBCheckBox* DBCheckBox_Erstverordnung = nullptr;
    TDBCheckBox* DBCheckBox_FolgeVerordnung = nullptr;
    TDBCheckBox* DBCheckBox_ausserhalb_Regelfall = nullptr;
    QLabel* Label_HMP3 = nullptr;
    TDBText* DBText_HMP3 = nullptr;
    TDBLookupComboBox* DBLookupComboBox_HMK_Katalog = nullptr;
    TDBEdit* DBComboBox_HMK_Pos_HMPosNr[2] = {nullptr, nullptr};
    QToolButton* SpeedButton_Open_HMK_Pos[2] = {nullptr, nullptr};
    QLabel* Label_Info_HMK_Kasse = nullptr;
    QLabel* Label_Info_HMK_Abrechnung = nullptr;
    QGroupBox* GroupBox_Leistungszuordnung = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BeforeWriteRezept(TDataSet& Record) override;

private:
    QWidget* buildBasisdatenZusatz();
    QWidget* buildHeilmittel();
    QWidget* buildDiagnose();
    void buildLeistungszuordnung();
    void afterOpenRezept();
    void afterPostRezept();
    void calcFields(TDataSet& DataSet);
    void verordnungClicked(TDBCheckBox* Box, int Value);
    void bindLeistung(TDataSet& Visit);
    QString field(const char* Name) const;

    std::function<void(TDataSet&)> m_baseAfterOpen;
    std::function<void(TDataSet&)> m_baseAfterPost;
    std::function<void(TDataSet&)> m_baseCalcFields;
    bool m_checking = false;
};

// Registers the page for kinds 3 and 5.
void RegisterErgoPhysioPage();

#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "prescriptions/heilmittelkatalog.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QPushButton;
class QToolButton;
class TADOQuery;
class TDBCheckBox;
class TDBEdit;
class TDBMemo;

// The base catalogue: every service once per provider group it belongs to.
class TFRAME_Heilmittelkatalog_LKListe : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Heilmittelkatalog_LKListe(QWidget* parent = nullptr);
    ~TFRAME_Heilmittelkatalog_LKListe() override;

    void AfterConstruction() override;
    void HMK_LeistungenSuche(const QString& FSuchbegriff);
    void Action_SearchExecute() override;
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    // The service dialog on the current row.
    void ToolButton_Edit_LeistungClick();
    void ToolButton_Neu_LeistungClick();

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Leistungen_Vorlage;
    TDataSource DataSource_HMK_Leistungen_Vorlage;
    QComboBox* ComboBox_Leistungsbereiche = nullptr;
    QToolButton* ToolButton_Neu_Leistung = nullptr;
    QToolButton* ToolButton_Edit_Leistung = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// One base service: its four-digit number, name and provider groups.
class TForm_Heilmittelkatalog_Edit_Leistung : public QDialog
{
public:
    explicit TForm_Heilmittelkatalog_Edit_Leistung(QWidget* parent = nullptr);
    ~TForm_Heilmittelkatalog_Edit_Leistung() override;

    // Loads one service, or appends a new one. A pending change is offered for saving first;
    // false when the user aborted that.
    bool HMK_Leistung_Load(const QString& HML_ID, bool IsNewLeistung);
    bool HMK_Leistung_Neu();
    // True when nothing is left unsaved.
    bool HMK_Leistung_Save();
    void BitBtn_OKClick();
    int ShowModal() { return exec(); }

    std::unique_ptr<TADOQuery> ADOQuery_HML_Edit;
    TDataSetProvider DataSetProvider_HML_Edit;
    TClientDataSet ClientDataSet_HML_Edit;
    TDataSource DataSource_HML_Edit;
    TDBEdit* DBEdit_Positionsnummer = nullptr;
    TDBMemo* DBMemo_Leistungsbezeichnung = nullptr;
    std::array<TDBCheckBox*, HMKGruppenAnzahl> DBCheckBox_K{};
    QPushButton* BitBtn_Speichern = nullptr;
    QPushButton* BitBtn_Neu = nullptr;
    QPushButton* BitBtn_OK = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

private:
    void DataSetProvider_HML_EditBeforeUpdateRecord(TDataSet& DeltaDS, TUpdateKind UpdateKind, bool& Applied);
    bool pending() const;

    QString m_newID;      // key of a service inserted by the last save
    QString m_writeError; // a database error of the last save
};

void RegisterHeilmittelkatalogLeistungen();

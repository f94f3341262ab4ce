#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QStringList>

#include <array>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class TDBLookupComboBox;
class TDBMemo;
class TDBText;
class TFrame_FilterTabSet;
class TOstraDevChevronPanel;

// What the services list is asked for.
struct TLeistungsuebersichtParams
{
    int StandortID = 1;
    // "0" all, "1" Rehasport, "2" Funktionstraining, "3", "5" therapies (no rows), "6" contracts.
    QString LAID = QStringLiteral("0");
    QString DLID = QStringLiteral("DLNULLITEM");
    QString VMID = QStringLiteral("VMNULLITEM");
    bool AlleLeistungen = false;
    QString Suchtext;
    // The letter of the chosen tab; empty for " Alle ".
    QString Buchstabe;
};

// The list of the active customers' services: one row per Rehasport or Funktionstraining
// prescription and per contract.
QString LeistungsuebersichtSQL(const TLeistungsuebersichtParams& Params);
// The details of one service (key R at location S): address and contacts, validity, last visit,
// visits so far and approved, the insurance card's validity.
QString KundendetailsSQL(const QString& Rezept_ID, int Standort_ID);

// A label and its text of the details panel, with the text's colour.
struct TLeistungsDetail
{
    QString Label;
    QString Text;
    TColor Color = clWindowText;
};
// The five label and text pairs of the details panel for the list row's kind (Leistungsart_ID),
// service name, provider, start and state, the details row's values and today.
std::array<TLeistungsDetail, 5> LeistungsDetails(const TDataSet& Liste, const TDataSet& Details,
                                                 TDateTime Heute);

// The services of the active customers of the active location, grouped by customer, filtered by
// kind, contract provider and model, by letter or search text; a details panel of the current
// row; the customer record, the service, check-in, the contract's runtime, the receipt number
// and the consent form from a row.
class TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl() override;

    bool isFirstLoad = true;
    TFrame_FilterTabSet* Frame_FilterTabSet = nullptr;
    // The customers of every other customer group, for the alternating row colour.
    QStringList FRowGroups;

    TADOQuery ADOQuery_LookupTarget;
    TADOQuery ADOQuery_Leistungsart;
    TADOQuery ADOQuery_Dienstleister;
    TADOQuery ADOQuery_Vertragsmodelle;
    TDataSource DataSource_LookupTarget, DataSource_Leistungsart, DataSource_Dienstleister,
        DataSource_Vertragsmodelle;
    TDBLookupComboBox* DBLookupComboBox_Leistungsart = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Dienstleister = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Vertragsmodelle = nullptr;

    TADOQuery ADOQuery_Leistungsuebersicht;
    TDataSetProvider ADOProvider_Leistungsuebersicht;
    TClientDataSet ClientDataSet_Leistungsuebersicht;
    TDataSource DataSource_Leistungsuebersicht;

    QWidget* Panel_GridBottom = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_Kundendetails = nullptr;
    TADOQuery ADOQuery_Kundendetails;
    TDataSource DataSource_Kundendetails;
    TDBMemo* DBMemo_KundenKontakte = nullptr;
    std::array<TDBText*, 5> DBText_LDL{};
    std::array<TDBText*, 5> DBText_LDT{};
    QCheckBox* CheckBox_AlleLeistungen = nullptr;

    QAction* Action_LoadKunde = nullptr;
    QAction* Action_LoadKundeLeistung = nullptr;
    QAction* Action_ActivateVertrag = nullptr;
    QAction* Action_CheckInKN = nullptr;
    QAction* Action_Belegnummerdruck = nullptr;
    QAction* Action_DSigEivAerkDruck = nullptr;
    QMenu* PopupMenu_Leistungsuebersicht = nullptr;
    QAction* LeistungAnzeigen1 = nullptr;
    QAction* MenuItem_Belegnummerdruck = nullptr;

    void AfterConstruction() override;
    void OnShow() override;
    bool CanPrint() override;
    void ExtRefreshExecute() override;
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void LoadLeistungsarten();
    void LoadDienstleister();
    void LoadVertragsmodelle();
    void LoadLeistungsuebersicht();
    void LoadKundendetails();
    void CloseKundendetails();
    // The current choice of the lookup row.
    QString LookupValue(const char* Field) const;
    // Chooses a value of the lookup row as the boxes do.
    void SetLookupValue(const char* Field, const QString& Value);

    void ClientDataSet_LeistungsuebersichtAfterScroll();
    void PopupMenu_LeistungsuebersichtPopup();
    void OstraDevDbGrid_MasterdataCellsDblClick();
    void Action_LoadKundeExecute();
    void Action_LoadKundeLeistungExecute();
    void Action_ActivateVertragExecute();
    void Action_CheckInKNExecute();
    void Action_BelegnummerdruckExecute();
    void Action_DSigEivAerkDruckExecute();
    // Whether a row is the first of its customer (level 1) or of its customer's provider (level 2).
    bool IsFirstOfGroup(int Row, int Level) const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureLookupTarget();
    void lookupChanged(int Level);
    void reloadLookup(TADOQuery& Query, const char* KeyField, const QString& AllKey);
    void drawCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    bool hasRow() const;
    QString rowText(const char* Field) const;
    void updateDetailsPanel();
    TDateTime m_heute = 0;
};

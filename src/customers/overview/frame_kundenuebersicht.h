#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QMenu;
class QToolButton;
class TADOQuery;
class TConnection;
class TFrame_FilterTabSet;

// What the customer search is asked for.
struct TKundenSucheParams
{
    QString Suchbegriff;
    int StandortID = 0;
    bool InaktiveKunden = false;
    bool Reportdaten = false;
    // The caption of the selected letter tab; " Alle " (or empty) for no letter.
    QString Tab;
    // The database keeps the search index (the three-character pieces of the searched texts).
    bool Suchindex = false;
};

// The select field definitions of the customer list.
QStringList KundenuebersichtSelectFields(bool InaktiveKunden, bool Reportdaten);
// The searched fields of the customer list.
QStringList KundenuebersichtSearchFields();
// The statement of the customer search, as its lines (each ended by CR LF). A customer whose
// contact entry contains the text is listed too, also an inactive one; every row is of the
// location.
QString KundenSucheSQL(const TKundenSucheParams& Params);
// The pieces of a search text the search index narrows the customers by: up to three
// three-character pieces one after the other from its start and the piece it ends with; none for a text
// shorter than three characters or with a LIKE wildcard ("%", "_"), which the index cannot answer.
QStringList KundenSucheIndexTeile(const QString& Suchbegriff);
// Whether the connected database keeps the search index: its tables and the triggers that keep
// it in step with the customers and contacts.
bool KundenSuchindexVorhanden(TConnection& Connection);

// The customer list of the active location: search by name, address, customer number and
// contact data, the letter tabs, inactive customers on request, and the starting point for the
// customer record, the remarks, check-in by number, the data export and the deletion.
class TFRAME_Kundenuebersicht : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Kundenuebersicht(QWidget* parent = nullptr);
    ~TFRAME_Kundenuebersicht() override;

    bool isOnLoad = false;
    bool isFirstLoad = true;
    TFrame_FilterTabSet* Frame_FilterTabSet = nullptr;

    std::unique_ptr<TADOQuery> ADOQuery_Kundenuebersicht;
    TDataSource DataSource_Kundenuebersicht;
    QCheckBox* CheckBox_AlleKunden = nullptr;
    QToolButton* ToolButton_DSGVO = nullptr;
    QMenu* PopupMenu_Kunde_Export_Loeschen = nullptr;
    QMenu* PopupMenu_Kundenuebersicht = nullptr;
    QAction* Reportdatenladen = nullptr;
    QAction* Item_Abwesenheitsmeldung = nullptr;
    QAction* Action_LoadSelectedKN = nullptr;
    QAction* Action_OpenFormBemerkungen = nullptr;
    QAction* Action_CheckInKN = nullptr;
    QAction* Action_Kunde_Export = nullptr;
    QAction* Action_Kunde_Loeschen = nullptr;

    void AfterConstruction() override;
    void OnShow() override;
    bool CanPrint() override;
    void ExtRefreshExecute() override;

    void Action_SearchExecute() override;
    void KundenSuche(const QString& Suchbegriff);
    void SetSQLFields();
    bool ShowInaktiveKunden() const;
    void CheckBox_AlleKundenClick();
    void ReportdatenladenClick();
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    void PopupMenu_KundenuebersichtPopup();
    void PopupMenu_Kunde_Export_LoeschenPopup();
    void Action_LoadSelectedKNExecute();
    void Action_OpenFormBemerkungenExecute();
    void Action_CheckInKNExecute();
    void Action_Kunde_ExportExecute();
    void Action_Kunde_LoeschenExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void defineFields();
    QString currentKundenID() const;
    bool onRecord() const;

    // Whether the database keeps the search index; asked at the first search.
    std::optional<bool> FSuchindex;
};

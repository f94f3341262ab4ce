#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class TADOQuery;
class TOstraDevDateTimeEdit;

// What the statistics are asked for.
struct TRezepteStatistikAbfrage
{
    bool AlleStandorte = false;
    int StandortID = 0;                // the chosen location, without AlleStandorte
    QStringList AllowedStandortIDs;    // the user's locations ("-1": none)
    bool AlleStandorteErlaubt = false; // an administrator who is supervisor sees every location
    bool OhneZeiteingrenzung = false;
    TDateTime Von = NullDate; // from the start of this day
    TDateTime Bis = NullDate; // to the end of this day
    bool AlleAerzte = true;
    QString Arzt_ID;
    bool AlleRezeptarten = true;
    QString RezeptArtID;
    QString Suchtext; // part of the customer's surname
};

// The statement of the statistics as its lines.
QStringList RezepteStatistikSQL(const TRezepteStatistikAbfrage& Abfrage);

// The Rehasport and Funktionstraining prescriptions with customer, doctor, kind, location,
// prescribed and attended units, filtered by location, period of issue, doctor, kind and
// customer name, and printed as the report data set "Rezeptestatistik".
class TFRAME_Rezepte_Statistik : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Rezepte_Statistik(QWidget* parent = nullptr);
    ~TFRAME_Rezepte_Statistik() override;

    std::unique_ptr<TADOQuery> ADOQuery_RezepteStatistik;
    std::unique_ptr<TADOQuery> ADOQuery_Rezeptarten;
    std::unique_ptr<TADOQuery> ADOQuery_Aerzte;
    std::unique_ptr<TADOQuery> ADOQuery_Standorte;
    TDataSource DataSource_RezepteStatistik;

    TOstraDevDateTimeEdit* DateTimePicker_Von = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Bis = nullptr;
    QCheckBox* CheckBox_OhneZeiteingrenzung = nullptr;
    QGroupBox* GroupBox_Arzt = nullptr;
    QComboBox* ComboBox_Arzt = nullptr;
    QCheckBox* CheckBox_AlleAerzte = nullptr;
    QGroupBox* GroupBox_Rezeptart = nullptr;
    QComboBox* ComboBox_Rezeptart = nullptr;
    QCheckBox* CheckBox_AlleRezeptarten = nullptr;
    QGroupBox* GroupBox_Standort = nullptr;
    QComboBox* ComboBox_Standort = nullptr;
    QCheckBox* CheckBox_AlleStandorte = nullptr;
    QMenu* PopupMenu_Statistik = nullptr;
    QAction* MenuItem_Kundendaten = nullptr;
    QAction* MenuItem_Rezeptdaten = nullptr;

    void AfterConstruction() override;
    bool CanPrint() override;
    bool CanRunReport(TReport& Report) override;
    void AddReportFunctions(TReport& Report) override;
    QVariant DoReportUserFunction(const QString& MethodName, const QVariantList& Params) override;
    void GetAfterPrint() override;
    void ExtRefreshExecute() override;
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    // Rebuilds and reopens the list with the search text of Edit_Suchen.
    void RefreshStatistik();
    void Statistik_Suche(const QString& Suchtext);
    void MenuItem_KundendatenClick();
    void MenuItem_RezeptdatenClick();
    void PopupMenu_StatistikPopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reopenLookups();
    void fillCombo(QComboBox* combo, TADOQuery& query, const char* keyField, const char* textField);
    bool onRecord() const;
    QString current(const char* field) const;

    bool m_firstRun = true;
    bool m_searching = false;
};

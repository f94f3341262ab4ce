#pragma once

#include "components/scheduler/ostradevschedulerdata.h"
#include "core/frames/frame_default_form_ostradevctrl.h"
#include "platform/datasource.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class TADOQuery;
class TConnection;
class TOstraDevChevronPanel;
class TOstraDevDbGrid;
class TOstraDevMonthCalendar;
class TOstraDevScheduler;
class TOstraDevSchedulerItem;

// The data of one course box.
class TOstraDevKursTerminData : public TOstraDevTerminData
{
public:
    int FStandort_ID = 0;
    QString FKurs_ID;
    QString FKursleiter_ID;
    QString FKursort_ID;
};

// The course planner of a location: the course dates of a day or week in the scheduler and in a
// list, filtered by place and leader, with the participants of the selected date. It writes
// nothing itself; the course editor and the participant assignment do, and it reloads after them.
class TFRAME_KURSUEBERSICHT_OSTRADEVCtrl : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    explicit TFRAME_KURSUEBERSICHT_OSTRADEVCtrl(QWidget* parent = nullptr);
    ~TFRAME_KURSUEBERSICHT_OSTRADEVCtrl() override;

    void AfterConstruction() override;
    bool CanPrint() override;
    void ExtRefreshExecute() override;

    // (Re)loads list and scheduler for the filters and the period; whether the list is open.
    bool LoadKurstermine();
    void LoadKursteilnehmer(int Standort_ID, const QString& Serien_ID, bool Load, TDateTime Datum);
    void ShowKursteilnehmer(bool Load);
    bool IsAktiverStandort(int Standort_ID, bool ShowMessage);
    // A null box: a new course at the chosen location.
    void OpenKursEditor(TOstraDevSchedulerItem* Box);
    void OpenTeilnehmerZuordnung(int Standort_ID, const QString& Kurs_ID, const QString& Serien_ID,
                                 int SeriePos);
    void Action_Edit_KursteilnehmerExecute();
    void Action_ChangePlanerStyleExecute();
    // The period shown: 0 day, 1 work week, 2 complete week.
    void SetZeitraum(int Index);
    void SetDatum(TDateTime Day);
    // The hour the planner opens at: that of today's first course, else of the earliest course
    // of the days shown, else the current hour.
    int ErsteKursstunde() const;
    void LoadStandorte();
    void LoadKursorte();
    void LoadKursleiter();
    int ChosenStandortID() const;
    TOstraDevSchedulerItem* BoxOfRow() const;

    QComboBox* ComboBox_Standort = nullptr;
    QComboBox* ComboBox_Kursort = nullptr;
    QComboBox* ComboBox_Kursleiter = nullptr;
    QComboBox* ComboBox_Zeitraum = nullptr;
    TOstraDevMonthCalendar* OstraDevMonthCalendar_Kurse = nullptr;
    QTabBar* TabSet_Ansicht = nullptr;
    QStackedWidget* Pages_Ansicht = nullptr;
    TOstraDevScheduler* OstraDevScheduler_Kursplan = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kursliste = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_Kursteilnehmer = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kursteilnehmer = nullptr;
    QLabel* Label_Erstteilnahme = nullptr;
    QLabel* Label_Kontakt = nullptr;
    // Says which filter choice is empty and where it is set up.
    QLabel* Label_Hinweis = nullptr;
    QAction* Action_Neuer_Kurs = nullptr;
    QAction* Action_Edit_Kursteilnehmer = nullptr;
    QAction* Action_ChangePlanerStyle = nullptr;

    std::unique_ptr<TADOQuery> ADOQuery_Standorte_LookUp;
    std::unique_ptr<TADOQuery> ADOQuery_Kursorte_LookUp;
    std::unique_ptr<TADOQuery> ADOQuery_Kursleiter_LookUp;
    std::unique_ptr<TADOQuery> ADOQuery_Kurstermine;
    std::unique_ptr<TADOQuery> ADOQuery_Kursteilnehmer;
    TDataSource DataSource_Kurstermine;
    TDataSource DataSource_Kursteilnehmer;

    bool OnLoadKurstermine = false;
    bool ChangeEventFromScheduler = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCenter(QWidget* parent, class QVBoxLayout* layout);
    void buildSide(QWidget* side);
    void syncFromScheduler();
    void kursterminRowChanged();
    void teilnehmerOpen();
    void updateTeilnehmerLabels();
    void setComboKey(QComboBox* Box, const QVariant& Key);
    void updateHinweis();

    bool m_daysBarClicked = false;
    bool m_destroying = false;
};

// Registers the planner's frame class and its hooks.
void RegisterKursplanung();

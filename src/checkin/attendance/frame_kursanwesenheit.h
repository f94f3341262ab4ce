#pragma once

#include "core/frames/frame_default_form_ostradevctrl.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QList>
#include <QPair>

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;
class TADOQuery;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// Records who attended one course date: the week, location and course, then a date of that
// week; its participants get a status and are saved as visits linked to the date.
class TFRAME_Kursanwesenheit : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    explicit TFRAME_Kursanwesenheit(QWidget* parent = nullptr);
    ~TFRAME_Kursanwesenheit() override;

    void AfterConstruction() override;
    void OnShow() override;
    bool CanPrint() override;
    bool CanFrameClose() override { return true; }
    void ExtRefreshExecute() override;
    void ExtSelectAllExecute() override;

    void LoadKursAuswahl();
    // Applies the filter box to the pick list.
    void FilterKursAuswahl();
    void LoadKurstermine();
    void LoadTeilnehmer();
    // The status actions: the new service value, or -1 for "Status zurücksetzen".
    void SetStatus(int Leistung);
    void UpdateStatusActions();
    // Toggles the tick of the current participant unless the billing guard refuses it.
    void ToggleSel();
    void Speichern();
    void Verwerfen();
    void KundenOeffnen();
    void DiabetesMessungen();
    int TickedCount() const;
    int ChosenStandortID() const;
    bool DataChanged() const { return FDataChanged; }

    TOstraDevDbDateTimePicker* DateTimePicker_KW = nullptr;
    QComboBox* ComboBox_Standort = nullptr;
    QComboBox* ComboBox_Kurs = nullptr;
    QLineEdit* Edit_Kursfilter = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kurstermine = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Teilnehmer = nullptr;
    QToolButton* ToolButton_Status = nullptr;
    QMenu* PopupMenu_Status = nullptr;
    QAction* Action_A = nullptr;
    QAction* Action_K = nullptr;
    QAction* Action_E = nullptr;
    QAction* Action_U = nullptr;
    QAction* Action_Reset = nullptr;
    QAction* Action_Zuordnen = nullptr;
    QAction* Action_Speichern = nullptr;
    QAction* Action_Verwerfen = nullptr;
    QAction* Action_KundenOeffnen = nullptr;
    QAction* Action_Diabetes = nullptr;

    std::unique_ptr<TADOQuery> ADOQuery_Kurstermine_KW;
    TClientDataSet ClientDataSet_Kursanwesenheit;
    TDataSource DataSource_Kurstermine;
    TDataSource DataSource_Kursanwesenheit;

    bool IsOnLoad = true;
    bool IsOnTNLoad = false;

private:
    void setDataChanged(bool Changed);
    void updateTitle();
    void selectCourse(const QString& Kurs_ID);
    QString chosenKurs() const;

    QList<QPair<QString, QString>> m_kurse; // key and name of the pick list
    QString m_serie;                        // the course date of the participants shown
    TDateTime m_beginn = 0;
    bool m_destroying = false;
};

void RegisterKursanwesenheit();

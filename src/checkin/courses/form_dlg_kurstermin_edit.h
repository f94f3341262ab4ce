#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class TADOQuery;
class TConnection;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TDBMemo;
class TOstraDevChevronPanel;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// The modal dialog of one course with its intervals: the course's data above, the intervals in
// a list with the selected one's details below. Nothing is written before a save; a save
// writes the course and its changed intervals together or not at all.
class TFORM_DLG_KURSTERMIN_EDIT : public QDialog
{
public:
    // A null connection is the data module's.
    explicit TFORM_DLG_KURSTERMIN_EDIT(QWidget* AOwner = nullptr, TConnection* AConnection = nullptr);
    ~TFORM_DLG_KURSTERMIN_EDIT() override;

    // Prepares the dialog for a course of a location, or a new one; true when the course opened.
    bool Load_Kurs(const QString& AKurs_ID, const QString& AStandort_ID, bool IsNewKurs);
    bool Load_KursSerien(const QString& AKurs_ID, const QString& AStandort_ID, bool IsNewKurs);
    int ShowModal();

    // Saves course and intervals. Fragen asks first when anything changed ("No" saves nothing
    // and counts as success). False keeps every change in the dialog.
    bool SaveKurs(bool Fragen);
    // Appends an interval.
    void NeuerKursintervall();
    // Whether anything waits to be saved.
    bool HasChanges() const;
    void UpdateButtons();

    std::unique_ptr<TADOQuery> ADOQuery_Kurs;
    std::unique_ptr<TADOQuery> ADOQuery_KursSerien;
    TDataSetProvider DataSetProvider_KursSerien;
    TClientDataSet ClientDataSet_KursSerien;
    TMemTable ClientDataSet_Intervall; // the recurrence list
    std::unique_ptr<TADOQuery> ADOQuery_Kursorte;
    std::unique_ptr<TADOQuery> ADOQuery_Kursleiter;
    std::unique_ptr<TADOQuery> ADOQuery_Aerzte;
    TDataSource DataSource_Kurs;
    TDataSource DataSource_KursSerien;
    TDataSource DataSource_Intervall;
    TDataSource DataSource_Kursorte;
    TDataSource DataSource_Kursleiter;
    TDataSource DataSource_Aerzte;

    TDBEdit* DBEdit_Bezeichnung = nullptr;
    TDBMemo* DBMemo_Beschreibung = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigBis = nullptr;
    TDBCheckBox* DBCheckBox_istAktiv = nullptr;
    TDBEdit* DBEdit_MaxTeilnehmer = nullptr;
    QToolButton* UpDown_Up = nullptr;
    QToolButton* UpDown_Down = nullptr;
    TDBCheckBox* DBCheckBox_KoronarFlag = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Arzt = nullptr;
    TDBCheckBox* DBCheckBox_zertKurs = nullptr;
    TDBEdit* DBEdit_zertAngNr = nullptr;
    TDBEdit* DBEdit_zertAngebot = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_KursSerien = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_Details = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_IntervallAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_IntervallBis = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Beginn = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Ende = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Intervall = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kursort = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kursleiter = nullptr;
    QPushButton* Button_NeuerIntervall = nullptr;
    // Says which choice of the interval is empty and where it is set up.
    QLabel* Label_Hinweis = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    bool IsOnloadData = true;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void buildKurs(QWidget* parent);
    void buildIntervalle(QWidget* parent);
    TConnection& conn() const;
    void openLookups();
    void updateHinweis();
    void loadAerzte();
    void syncArzt();
    void stepTeilnehmer(int Delta);
    void intervallState();
    void newIntervall(TDataSet& DataSet);
    bool postIntervall();
    bool checkDates();
    // Writes the course's changes (MitKurs) and the changed intervals in one transaction, with the
    // ids of a new course and new intervals; the dialog's data are settled only after the commit.
    // False when another workstation held the rows off (shown; nothing written, the dialog's data
    // kept).
    bool writeAll(bool MitKurs);
    void reload(const QString& Kurs_ID, int Standort);
    void releaseReservations();
    int kursStandort() const;

    TConnection* m_conn = nullptr;
    int m_standortID = 0;
    bool m_closing = false;
    // "TM" ids reserved for intervals not written yet, with the location they count in.
    QList<QPair<QString, int>> m_reservedIntervals;
};

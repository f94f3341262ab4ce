#pragma once

#include "checkin/courses/kurszuweisung.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TConnection;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// The modal dialog that assigns one prescription or contract to course intervals and changes
// or deletes its assignments: the course dates of a week on top, the customer's assignments
// below with the edit copy of the selected one.
class TFORM_DLG_KURSZUWEISUNG : public QDialog
{
public:
    // A null connection is the data module's.
    explicit TFORM_DLG_KURSZUWEISUNG(QWidget* AOwner = nullptr, TConnection* AConnection = nullptr);
    ~TFORM_DLG_KURSZUWEISUNG() override;

    // Loads the dialog for one prescription or contract of the customer at the location;
    // ARezeptArt_ID 1 and 2 are Rehasport and Funktionstraining, 3 and 5 physiotherapy and
    // occupational therapy, anything else a contract. False when it is not found.
    bool Load_Kurszuweisung(const QString& ARV_ID, const QString& AKunden_ID, const QString& ARezeptArt_ID,
                            const QString& AStandort_ID);
    int ShowModal();

    // The week whose course dates are listed (Monday to Sunday of the day).
    void SetWoche(TDateTime Day);
    TDateTime Woche() const;
    void LoadKursintervalle();
    // The customer's assignments and their edit copy; with "auch Zuordnungen aus der
    // Vergangenheit anzeigen" also those that have ended.
    void LoadKurszuordnungen();
    // "Neue Kurszuordnung": the selected course date's interval, after the conflict check.
    void NeueKurszuordnung();
    // "Übernehmen": writes the edit copy's change; false (told to the user) when refused.
    bool Speichern();
    // Ctrl+Del in the assignment list, after its question.
    void LoescheKurszuordnung();
    bool IsEditing() const;
    void UpdateControls();

    QString Rezept_ID() const { return FRezept_ID; }

    TADOQuery ADOQuery_Kursintervalle;
    TADOQuery ADOQuery_Kurszuordnungen;
    TClientDataSet ClientDataSet_Kurszuordnungen; // the edit copy
    TDataSource DataSource_Kursintervalle;
    TDataSource DataSource_Kurszuordnungen;
    TDataSource DataSource_KurszuordnungEdit;

    TOstraDevDbDateTimePicker* DateTimePicker_Woche = nullptr;
    QLineEdit* Edit_Suche = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kursintervalle = nullptr;
    QPushButton* Button_NeueKurszuordnung = nullptr;
    QTabWidget* PageControl = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kurszuordnungen = nullptr;
    QCheckBox* CheckBox_Vergangenheit = nullptr;
    QGroupBox* GroupBox_Details = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_TeilnahmeAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_TeilnahmeBis = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    bool IsFirstLoad = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildKurstermine(QWidget* parent);
    void buildKurszuordnungen(QWidget* parent);
    TConnection& conn() const;
    void fillEditCopy();
    void followList();
    void updateBisColor();
    QList<TKurszuordnungListe> listedAssignments() const;
    void locateAssignment(const QString& RKV_ID, const QString& Serien_ID, TDateTime GueltigAb);

    TConnection* m_conn = nullptr;
    QString FRezept_ID;
    QString FKunden_ID;
    int FStandort_ID = 0;
    QVariant FVOEnde;
    bool m_following = false;
};

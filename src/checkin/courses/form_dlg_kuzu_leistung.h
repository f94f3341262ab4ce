#pragma once

#include "platform/datetime.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TConnection;
class TOstraDevDateTimeEdit;

// "Einem Kurs zuordnen": a customer of the day list dropped onto a course date. His
// prescription or contract joins the course interval for a chosen period and today's visit is
// linked to the course date. With one visit and without Ctrl the form is not shown: the
// assignment is for today only.
class TForm_DLG_KuZu_Leistung : public QDialog
{
public:
    // AVID_ID_List: comma-separated ids of the customer's visits that are linked to no course.
    // A null connection is the data module's.
    TForm_DLG_KuZu_Leistung(QWidget* AOwner, int AStID, const QString& AVID_ID_List,
                            const QString& ACustomerName, const QString& ASerien_ID, TDateTime KursBeginn,
                            TConnection* AConnection = nullptr);

    // Runs the whole assignment; true when it was written. A refusal or failure is told in German
    // and writes nothing.
    bool DoIt();
    int ShowModal();
    // The OK button: checks the choices, shows what is missing, and closes with OK when complete.
    bool Uebernehmen();

    // Whether Ctrl is held while dropping; replaceable for tests.
    std::function<bool()> CtrlGedrueckt;

    QTableWidget* Grid_Leistungen = nullptr;
    QRadioButton* Radio_NurHeute = nullptr;
    QRadioButton* Radio_AbHeute = nullptr;
    QRadioButton* Radio_Zeitraum = nullptr;
    TOstraDevDateTimeEdit* DT_FROM = nullptr;
    TOstraDevDateTimeEdit* DT_TO = nullptr;
    QToolButton* Button_ZeitraumOffen = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    QString VIDs;
    int StID = 0;
    QString Serien_ID;
    TDateTime AKursBeginn = 0;
    QString CustomerName;
    bool doDialog = false;
    QString selectedRKV_ID; // unquoted here; quoted where written
    QString selectedVerlauf_ID;
    TDateTime PeriodFrom = NullDate;
    TDateTime PeriodTo = NullDate;

private:
    void loadLeistungen();
    void updateControls();
    void setBisOffen();
    TConnection& conn() const;
    int checkedRow() const;

    TConnection* m_conn = nullptr;
    TDateTime m_today = 0;
    QStringList m_rkvIDs;
    QStringList m_verlaufIDs;
};

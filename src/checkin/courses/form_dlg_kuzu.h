#pragma once

#include "platform/adoquery.h"
#include "platform/colors.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TConnection;
class TOstraDevDbGrid;
class TStatusBar;

// The read-only participant list of one course date: who is assigned, who attended and who
// came as a drop-in (a one-day assignment).
class TForm_DLG_Kuzu : public QDialog
{
public:
    // Loads the list; Valid() is false (and nothing is loaded) unless ASerien_ID has 10 characters.
    // A null connection is the data module's.
    TForm_DLG_Kuzu(QWidget* AOwner, const QString& ASerien_ID, int AStandort_ID, TDateTime ADate,
                   const QString& ATitle, const QString& ADuration, TConnection* AConnection = nullptr);
    ~TForm_DLG_Kuzu() override;

    bool Valid() const { return m_valid; }
    int ShowModal();
    void LoadTeilnehmer();
    // "AW,Kunde" and "Kunde" in turn.
    void ToggleSort();

    // AnzeigeBis of an assignment: "offen", the end date, or for a one-day assignment "nur Heute"
    // on the server's current day and "nur an diesem Tag" otherwise.
    static QString AnzeigeBis(TDateTime Ab, TDateTime Bis, TDateTime Heute);
    // Text colour of the attendance code.
    static TColor AWFarbe(int AW);

    TADOQuery ADOQuery_Teilnehmer;
    TDataSource DataSource_Teilnehmer;
    QLabel* Label_Titel = nullptr;
    QLabel* Label_Dauer = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Teilnehmer = nullptr;
    TStatusBar* StatusBar = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QString Serien_ID;
    int StID = 0;
    TDateTime Kurstag = 0;
    bool isSortStateKunde = false;

private:
    bool m_valid = false;
};

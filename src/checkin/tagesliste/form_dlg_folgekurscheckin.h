#pragma once

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class TOstraDevDbGrid;

// "Folgekurs CheckIn": course participants who were here today are checked into a later course
// of the same day.
class TForm_DLG_FolgekursCheckIn : public QDialog
{
public:
    explicit TForm_DLG_FolgekursCheckIn(QWidget* AOwner = nullptr);

    // Loads the candidates of location SID for the day and the clicked row's begin; true when the
    // query opened. IDs (the row's visits) is not needed.
    bool GetFolgekursKursteilnehmer(const QString& IDs, int SID, TDateTime Kursdatum, TDateTime Kurszeit1);
    // What a check-in into the later course did.
    struct TErgebnis
    {
        int Eingecheckt = 0;
        // The customers of ticked rows that were not recorded because, checked again when
        // writing, they were no longer candidates (recorded meanwhile, no units left).
        QStringList Abgelehnt;
    };
    // Records one visit in the later course for every ticked row, all in one transaction with
    // the rows' intervals locked, each row checked again against the candidates of the moment.
    // A failing insert writes nothing at all and raises.
    TErgebnis CheckInImFolgekurs();
    void ToggleSel();

    TADOQuery ADOQuery_FolgeKurs;
    TDataSetProvider DataSetProvider_FolgeKurs;
    TClientDataSet ClientDataSet_FolgeKurs;
    TDataSource DataSource_FolgeKurs;
    TOstraDevDbGrid* OstraDevDbGrid_FolgeKurs = nullptr;
    QPushButton* Button_CheckIn = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

private:
    // The check-in and what it tells the user; the dialog stays open after a failure.
    void checkInClick();

    int m_standort = 0;
    TDateTime m_tag = NullDate;
    int m_minute = 0;
};

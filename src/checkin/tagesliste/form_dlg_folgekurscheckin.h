#pragma once

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>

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
    // Records one visit in the later course for every ticked row; the number recorded.
    int CheckInImFolgekurs();
    void ToggleSel();

    TADOQuery ADOQuery_FolgeKurs;
    TDataSetProvider DataSetProvider_FolgeKurs;
    TClientDataSet ClientDataSet_FolgeKurs;
    TDataSource DataSource_FolgeKurs;
    TOstraDevDbGrid* OstraDevDbGrid_FolgeKurs = nullptr;
    QPushButton* Button_CheckIn = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
};

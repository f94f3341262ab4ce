#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TADOQuery;
class TConnection;
class TDBText;

// How a duplicate differs from its source: only an IK change prepares the copy (no provider IK,
// Rehasport keeps the units left); the other modes copy the row as it is.
enum TOstraDevDblRezeptMode
{
    rdmNone = 0,
    rdmIKChange = 1,
    rdmKKChange = 2
};

// Creates a new Rehasport or Funktionstraining prescription as a copy of an existing one. The
// source is never changed; both exist side by side afterwards.
class TFORM_DLG_Rezeptduplikation : public QDialog
{
public:
    explicit TFORM_DLG_Rezeptduplikation(QWidget* parent = nullptr);
    ~TFORM_DLG_Rezeptduplikation() override;

    // Loads the source and prepares the copy; true when exactly one row was found (the caller
    // shows the dialog only then).
    bool Load_SRC_Rezept(const QString& ARezept_ID, int AStandort_ID, const QString& AKunde,
                         TOstraDevDblRezeptMode ADblMode);
    // Inserts the copy under a new id; closes with OK on success, else stays open.
    void Button_Duplicate_VOClick();
    // The new id after OK.
    QString NewRezeptID() const;

    // The columns a duplicate never takes over: it starts unfinished, uncorrected, not broken off
    // and without any billing of its source.
    static bool IsSourceOnlyColumn(const QString& FieldName);

    std::unique_ptr<TADOQuery> ADOQuery_Rezept_SRC;
    TDataSetProvider DataSetProvider_Rezept_SRC;
    TClientDataSet ClientDataSet_Rezept_Duplicate;
    TDataSource DataSource_Rezept_Duplicate;
    QLabel* Label_Kunde = nullptr;
    QLabel* Label_Fehler = nullptr;
    QPushButton* Button_Duplicate_VO = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

private:
    void prepareCopy(TOstraDevDblRezeptMode Mode);
    // The source's counted visits, under their locks when Locked.
    int attendedVisits(TConnection& Connection, bool Locked) const;
    // The copy's units (it is being edited): the approved ones less the visits.
    void setUnitsLeft(int Approved, int Attended);
    void recountUnitsLeft(TConnection& Connection);
    QString m_sourceID;
    int m_standort = 0;
    TOstraDevDblRezeptMode m_mode = rdmNone;
};

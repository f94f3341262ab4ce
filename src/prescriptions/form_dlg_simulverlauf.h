#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "prescriptions/besuchsverlauf.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class TADOQuery;
class TOstraDevDbGrid;
class TOstraDevMonthCalendarCollection;
class TStatusBar;

// "Teilnahmen nachtragen" by calendar: participations of one Rehasport or Funktionstraining
// prescription that already took place, entered by clicking their days. Each click is checked
// and adds a participation to the list, which is written when the user applies it.
class TFORM_DLG_SIMULVERLAUF : public QDialog
{
public:
    explicit TFORM_DLG_SIMULVERLAUF(QWidget* AOwner = nullptr);
    ~TFORM_DLG_SIMULVERLAUF() override;

    // Loads the prescription and its participations; false unless exactly one prescription
    // was found.
    bool Load_Rezeptdaten(const QString& Standort_ID, const QString& Rezept_ID);
    // One clicked day ("dd.mm.yyyy").
    void AddTeilnahme(const QString& ADateStr);
    // The current participation lies after the last billed day.
    bool IsAfterLastAR();
    // Writes the list's changes; true when none is left.
    bool SaveTeilnahmen();
    bool IsRehasport() const;
    void LoadTeilnahmen(const QString& Standort_ID, const QString& Rezept_ID);
    void ShowVRE();

    void Button_SaveClick();
    void Button_CloseClick();

    bool isOnload = false;
    // Runs the write of the changes: the prescription may have been finished at another
    // workstation while the dialog was open.
    TVisitWrite FWrite;
    int FSID = 0;
    QString FRID;
    int FDpWo = 0;
    int FAnzReha = 0;
    int FFormVersion = 0;
    TDateTime FAusstellungsdatum = NullDate;
    TDateTime FGenehmigungsdatum = NullDate;
    TDateTime FVOgueltigBis = NullDate;
    TDateTime FletzteAR = NullDate;
    bool noAR = true;
    TDateTime FToDay = NullDate;

    std::unique_ptr<TADOQuery> ADOQuery_Rezeptdaten;
    std::unique_ptr<TADOQuery> ADOQuery_Rezeptverlauf;
    TDataSetProvider DataSetProvider_Rezeptverlauf;
    TClientDataSet ClientDataSet_Rezeptverlauf;
    TDataSource DataSource_Rezeptverlauf;

    TOstraDevDbGrid* OstraDevDbGrid_Teilnahmen = nullptr;
    TOstraDevMonthCalendarCollection* OstraDevMonthCalendarCollection_Teilnahmen = nullptr;
    QCheckBox* CheckBox_TNPW = nullptr;
    QCheckBox* CheckBox_TNIV = nullptr;
    QCheckBox* CheckBox_TNVA = nullptr;
    QCheckBox* CheckBox_TNVG = nullptr;
    QCheckBox* CheckBox_N1TNpT = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Close = nullptr;
    TStatusBar* StatusBar_RezeptInfo = nullptr;

    // Closing asks about changes not yet written.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void ClientDataSet_RezeptverlaufAfterScroll();
    void ClientDataSet_RezeptverlaufBeforeDelete();
    void DataSetProvider_RezeptverlaufBeforeUpdateRecord(TDataSet& DeltaDS, TUpdateKind UpdateKind,
                                                         bool& Applied);
    void deleteCurrent();

    // The changes the database refused while applying, shown once the write has ended.
    QStringList m_failures;
};

#pragma once

#include "components/grid/ostradevdbgriddesigner.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QDialog>

class QPushButton;
class TDataSet;
class TOstraDevDateTimeEdit;
class TOstraDevDbGrid;

// "Laufende Kosten pro Bezugszeitraum": what a contract's cost items come to in the week, month,
// quarter and so on that hold a reference date. One row per interval kind with an amount.
class TFORM_DLG_IntervallKosten : public QDialog
{
public:
    explicit TFORM_DLG_IntervallKosten(QWidget* parent = nullptr);
    ~TFORM_DLG_IntervallKosten() override;

    // Keeps the cost dataset and the contract start and sets the reference date's range.
    void Init(TDataSet* KostenDataSet, TDateTime VertragAb);
    TModalResult ShowModal() { return exec(); }
    // Recomputes the rows for the reference date.
    void DateTimePicker_BezugChange();

    // DINT (interval code), DTXT (caption), DTVB (period), DSUM (amount).
    TMemTable ClientDataSet_Intervallkosten;
    TDataSource DataSource_Intervallkosten;
    TOstraDevDbGridDesigner OstraDevDbGridDesigner_Intervallkosten;
    TOstraDevDateTimeEdit* DateTimePicker_Bezug = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Intervallkosten = nullptr;
    QPushButton* BitBtn_OK = nullptr;

private:
    TDataSet* m_kosten = nullptr;
    TDateTime m_vertragAb = NullDate;
};

#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "prescriptions/checkar.h"

#include <QDialog>
#include <QFrame>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TOstraDevDateTimeEdit;
class TOstraDevDbGrid;

// The billing history of one prescription: its dates (issued, entered, approved, broken off)
// and its billing rows, with lines of missing dates in red at the end.
class TFrame_Rezept_Abrechnung_Verlauf : public QFrame, public TAbrechnungVerlaufFrame
{
public:
    // Without a key; Set_Rezept_Key gives it one.
    explicit TFrame_Rezept_Abrechnung_Verlauf(QWidget* AOwner = nullptr);
    // Raises "invalid key" for a refused key.
    TFrame_Rezept_Abrechnung_Verlauf(QWidget* AOwner, const QString& ARezept_ID, int AStID);
    ~TFrame_Rezept_Abrechnung_Verlauf() override;

    QWidget* FrameWidget() override { return this; }
    // Accepts a location of 1 or more and an id of 10 characters.
    bool Set_Rezept_Key(const QString& ARezept_ID, int AStID) override;
    // Rebuilds both lists; false when the prescription was not found. Database errors raise.
    bool Load_AR_Verlauf() override;
    TOstraDevDbGrid* OstraDevDbGrid_AR_Verlauf() override { return m_grid; }

    const QString& Rezept_ID() const { return m_rezeptID; }
    int StID() const { return m_stID; }

    TClientDataSet ClientDataSet_AR_Info;
    TClientDataSet ClientDataSet_AR_Verlauf;
    TDataSource DataSource_AR_Verlauf;

private:
    void addLine(const TField* Datum, const QString& Text, const QString& TextOhneDatum, int MsgType);

    QString m_rezeptID;
    int m_stID = 0;
    int m_fehlerCnt = 0;
    int m_lfd = 0;
    TOstraDevDbGrid* m_grid = nullptr;
};

// "Bereitstellung": the kind and date of a billing, the attendances it covers, and the
// combinations that insurers refuse. Nothing is written here; the caller provides on OK.
class TFORM_Dlg_VO_Bereitstellung : public QDialog, public TBereitstellungDialog
{
public:
    explicit TFORM_Dlg_VO_Bereitstellung(QWidget* AOwner = nullptr);
    ~TFORM_Dlg_VO_Bereitstellung() override;

    void SetARDatum(TDateTime Value) override;
    TDateTime ARDatum() const override;
    void SetGestern(TDateTime Value) override { FGestern = Value; }
    TAbrechnungVerlaufFrame* GetVerlaufFrame() override { return Frame_Verlauf; }
    int ShowModal() override { return exec(); }
    int GetArModus() const override;

    // Selects an item of the billing kinds as a click does.
    void SelectArModus(int Index);
    void RefreshLabels();
    // The provide button's check; closes the dialog unless a refusal keeps it open.
    void Button_BereitstellenClick();

    TFrame_Rezept_Abrechnung_Verlauf* Frame_Verlauf = nullptr;
    QGroupBox* RadioGroup_ArArt = nullptr;
    QButtonGroup* ButtonGroup_ArArt = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_AR_Datum = nullptr;
    QLabel* Label_TN_seit = nullptr;
    QLabel* Label_TN_seit_Wert = nullptr;
    QLabel* Label_TnBis = nullptr;
    QLabel* Label_TN_AR = nullptr;
    QLabel* Label_Fkt6W = nullptr;
    QPushButton* Button_Bereitstellen = nullptr;
    TDateTime FGestern = NullDate;

    // The picker shows the date after today in red.
    bool DatumInZukunft() const { return m_future; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    bool m_future = false;
};

#pragma once

#include "platform/adoquery.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QWidget>

class QCheckBox;
class QScrollArea;
class TConnection;
class TInfoPanelMsg;
class TOstraDevDbGrid;
class TOstraDevDbGridDesigner;
class TOstraDevDropInfosControl;
class TOstraDevPCPanel;
class TOstraDevPanelControl;

enum TOstraDevINFOPANELPOS
{
    poBottomRight,
    poTopMiddle
};

// Frees the panel's component named in LParam (a QString*).
inline constexpr int WM_INFOPANEL_FREECOMPONENT = 0x404;

// The small window of a location at the bottom right of the screen: the program's notices since
// the start and the customers whose birthday is today or near.
class TFORM_INFOPANEL : public QWidget
{
public:
    explicit TFORM_INFOPANEL(QWidget* parent = nullptr);
    ~TFORM_INFOPANEL() override;

    TOstraDevPanelControl* OstraDevPanelControl_Messages = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Messages_Birthday = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Messages_Info = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Messages_Errors = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Geburtstagsliste = nullptr;
    QCheckBox* CheckBox_NurHeute = nullptr;
    TOstraDevDropInfosControl* ScrollBox_Info = nullptr;
    QScrollArea* ScrollBox_Errors = nullptr;
    TADOQuery ADOQuery_Geburtstagsliste;
    TDataSource DataSource_Geburtstagsliste;

    bool OnInfoPanelLoadEvent = false;
    TDateTime FTODAY = 0;
    TConnection* FADOConnection = nullptr;
    int FStandort_ID = 0;
    int FDiffDays = 1;
    TOstraDevINFOPANELPOS FPANELPOSITION = poBottomRight;
    int TaskbarHeight = 0;

    void SetConnection(TConnection* AConnection);
    void SetGridDesigner(TOstraDevDbGridDesigner* ADesigner);
    void InfoPanelShow();
    void LoadGeburtstagsliste();
    void CheckBox_NurHeuteClick();
    // A click on a notice: a customer's opens the record, an insurance number's lists its customers.
    void ScrollBox_InfoTextClick(TInfoPanelMsg* Sender);
    // Where the main window's messages go.
    QObject* MessageTarget = nullptr;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void calcFields(TDataSet& ds);
};

#pragma once

#include "platform/dataset.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TADOQuery;
class TConnection;
class TOstraDevFrameManager;
class TOstraDevPanelControl;
class TOstraDevPCPanel;
class TOstraDevSecureObjects;
class TReport;
class TReportDataSet;
class OstraDevReport;
enum class OstraDevReportSource;

using OstraDevReports = QList<OstraDevReport*>;
using OstraDevReportDataSets = QList<TReportDataSet*>;

// A source data set and the record it stood on while the report dialog is open.
struct OstraDevReportDataSetBM
{
    TDataSet* DS = nullptr;
    TBookmark BM = 0; // 0: the data set stood on no record
};
using OstraDevReportDataSetsBMList = std::vector<std::unique_ptr<OstraDevReportDataSetBM>>;

// The base of every module frame: a title bar with a close button, the standard actions that
// the main window runs by name, the close and print permissions, show and hide notifications
// and the hook of the main window's active-frame timer.
class TFRAME_DEFAULT : public QFrame
{
public:
    explicit TFRAME_DEFAULT(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT() override;

    // The component owner. When it is a frame manager the frame works with it: close, bring to
    // front, rename. The frame manager sets itself when it creates the frame.
    QObject* Owner() const { return m_owner; }
    void SetOwner(QObject* AOwner);
    TOstraDevFrameManager* FrameManager() const;

    // Runs once after construction, when the owner is known; derived frames extend it after
    // calling the base. The base creates the rights object and puts the rights item into the
    // frame's pop-up menus.
    virtual void AfterConstruction();

    // The frame's rights object ("SecObjList"): frames add their secured controls and actions,
    // then call ApplyRights.
    TOstraDevSecureObjects* SecObjects = nullptr;
    // Applies the logged-in user's group rights to the secured components.
    void ApplyRights();

    bool CanClose = true;

    QFrame* Panel_Titel = nullptr;
    QLabel* Label_Titel = nullptr;
    QPushButton* Button_Close = nullptr;
    QPushButton* Button_MiniMize = nullptr;

    QAction* OnNodeDblClick = nullptr;
    QAction* FrameManagerShowMe = nullptr;
    QAction* InitFrame = nullptr;
    QAction* OnChildSave = nullptr;
    QAction* OnChildCancel = nullptr;
    QAction* ExtRefresh = nullptr;
    QAction* ExtSave = nullptr;
    QAction* ExtSelectAll = nullptr;
    QAction* ExtUnselectAll = nullptr;
    QAction* ExtInitNewData = nullptr;

    QString FrameTitle() const;
    virtual void SetFrameTitle(const QString& Title);
    virtual void OnShow();
    virtual void OnHide();
    virtual void OnGetTimerActiveFrame(int ATimerIntervall);
    // Prepares the report data sets ("Statistik" on ADOQueryStatistik); derived frames add theirs.
    virtual bool CanPrint();
    virtual bool CanFrameClose();

    // Report hooks, called by the report holders while a report of the frame runs.
    virtual bool CanRunReport(TReport& Report);
    virtual void AddReportFunctions(TReport& Report);
    virtual void GetAfterPrint() {}
    virtual QVariant DoReportUserFunction(const QString& MethodName, const QVariantList& Params);
    virtual void SetReportVariables(TReport& Report) { Q_UNUSED(Report); }

    // The report dialog: the frame's templates, preview, print and designer.
    virtual void LoadReportsDlg();
    OstraDevReport* AddReport(const QString& FReportName, const QString& FDescription, const QString& FRepID,
                              const QString& FStandortID, OstraDevReportSource RepSource);
    TReportDataSet* AddReportDataSet(const QString& ReportDSName, TDataSet* Source);
    void DeleteReportDataSet(const QString& ReportDSName);
    void DisableDataSetsBeforePrint();
    void EnableDataSetsAfterPrint();

    // The frame's class name as templates are stored for it ("TFRAME_Kundenuebersicht").
    QString ClassName() const;
    TADOQuery* ADOQueryStatistik() const { return m_adoQueryStatistik; }
    OstraDevReports Reports;
    OstraDevReportDataSets ReportsDataSets;
    OstraDevReportDataSetsBMList ReportsDataSetsBMList;

    // Asks CanFrameClose, then has the frame manager close (and later free) the frame.
    void Close();
    void Button_CloseClick();
    void FrameManagerShowMeExecute();
    // Runs "ExtRefresh" of every open frame of the same manager.
    void RefreshAllFrames();
    // A frame opened for a new record ("..._0") takes the record's id into its name.
    void RenameFrameForRecord(const QString& RecordID, bool DoRename);
    // Re-runs an open query that holds rows (the cursor ends on the first row).
    static void ReopenQuery(TADOQuery* Query);

    virtual void ExtRefreshExecute() {}
    virtual void ExtSaveExecute() {}
    virtual void ExtInitNewDataExecute() {}
    virtual void ExtSelectAllExecute() {}
    virtual void ExtUnselectAllExecute() {}
    virtual void InitFrameExecute() {}
    virtual void OnNodeDblClickExecute() {}

protected:
    // Where derived frames put their controls, below the title bar.
    QVBoxLayout* FrameLayout() const { return m_layout; }
    // The panel control the list, record and administration bases show instead of the title
    // panel: one page, no footer, header buttons that close (and minimise) the frame. Returns
    // the page's layout (margins 2); the caller places the control.
    // Moves the query to its first (0), prior (1), next (2) or last (3) row; nothing when closed.
    static void NavigateQuery(TDataSet* Query, int Direction);
    // Replaces the statement and opens the query (on its first row); false without query.
    static bool OpenQuerySQL(TADOQuery* Query, const QString& SQL);
    QVBoxLayout* CreateDefaultPanelControl(TOstraDevPanelControl*& Control, TOstraDevPCPanel*& Page,
                                           bool WithMinimize);

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void FrameResize();

public:
    // The frame's query of a report data set named by GetReportData ("Query_" + name); created on first use.
    TADOQuery* ReportQuery(const QString& Name, bool Create);

private:
    QAction* addAction(const char* name);

    TADOQuery* m_adoQueryStatistik = nullptr; // owned by m_reportQueries
    std::vector<std::unique_ptr<TADOQuery>> m_reportQueries;
    QPointer<QObject> m_owner;
    QPointer<TOstraDevFrameManager> m_frameManager;
    QVBoxLayout* m_layout = nullptr;
};

// The provider IK of a prescription at a location, empty when there is not exactly one.
void GetIKNummerOfRezept(TConnection& Connection, const QString& Rezept_ID, int Standort_ID, QString& IK);

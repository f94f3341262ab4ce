#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TADOQuery;
class TConnection;
class TOstraDevFrameManager;
class TOstraDevSecureObjects;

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
    virtual bool CanPrint();
    virtual bool CanFrameClose();
    // The report dialog of the frame; nothing to show until the frame has reports.
    virtual void LoadReportsDlg();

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

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void FrameResize();

private:
    QAction* addAction(const char* name);

    QPointer<QObject> m_owner;
    QPointer<TOstraDevFrameManager> m_frameManager;
    QVBoxLayout* m_layout = nullptr;
};

// The provider IK of a prescription at a location, empty when there is not exactly one.
void GetIKNummerOfRezept(TConnection& Connection, const QString& Rezept_ID, int Standort_ID, QString& IK);

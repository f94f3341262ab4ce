#pragma once

#include "core/mainwindow/dsdata.h"
#include "core/mainwindow/mainwindowiface.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCheckInOutBase;
class TKonfiguration;
class TOstraBenutzerClass;
class TOstraDevFrameManager;
class TOstraDevCardReader;
class TOstraDevJingle;
class TOstraDevOLBControl;
class TOstraDevPanelControl;
class TOstraDevStandort;
class TOstraDevStandorte;
class TOstraDevTabsControl;

// Messages the main window answers.
inline constexpr int WM_OPENKUNDE = 0x405;
inline constexpr int WM_SHOWMULTIKVK = 0x40A;
inline constexpr int WM_STARTCARDREADERS = 0x40D;

// The program's main window: location tabs, navigation on the left, the active location's
// frames in the client area, and the shared objects every module reaches through it.
// It is created hidden and disabled before the login; the login enables it and opens the
// login location; its first show runs the start-up sequence.
class TFORM_HF : public QMainWindow, public IMainWindow
{
public:
    explicit TFORM_HF(QWidget* parent = nullptr);
    ~TFORM_HF() override;

    // --- layout ---
    QFrame* Panel_Menu = nullptr;
    QFrame* Shape_MenuFooter = nullptr;
    QWidget* GridPanel_MainMenu = nullptr;
    QLabel* Image_QVButton = nullptr;
    TOstraDevTabsControl* TabSet_Standorte = nullptr;
    QToolBar* ActionToolBar_HFMenue_Standard = nullptr;
    QToolBar* ActionToolBar_HFMenue_Right = nullptr;
    QWidget* Panel_Navi_Favoriten = nullptr;
    TOstraDevOLBControl* OstraDevOLBControl_AktiveVorgaenge = nullptr;
    QTreeWidget* TreeView_AktiveVorgaenge = nullptr;
    TOstraDevPanelControl* OstraDevPanelControl_TreeViews = nullptr;
    QTreeWidget* TreeView_Navigation = nullptr;
    QWidget* Panel_Arbeitsplatz = nullptr;
    QTreeWidget* TreeView_Administration = nullptr;
    QSplitter* Splitter_SideBar = nullptr;
    QFrame* Panel_Bereich = nullptr;
    // The five panels of the status bar (1 to 3: customer card, insurance card, certificate).
    std::array<QLabel*, 5> StatusBar{};
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenu_TrayIcon = nullptr;
    QMenu* QVMenu = nullptr;
    QTimer* Timer_ActiveFrame = nullptr;

    QAction* Action_NavigatePriorFrame = nullptr;
    QAction* Action_NavigateNextFrame = nullptr;
    QAction* Action_Refresh_View = nullptr;
    QAction* Action_Print_Preview = nullptr;
    QAction* Action_Standort_Open = nullptr;
    QAction* Action_Programmende = nullptr;
    QAction* Action_Programm_CheckUpdate = nullptr;
    QAction* Action_QuorvelNews = nullptr;
    QAction* Action_Load_DLG_Rechte = nullptr;
    QAction* Action_ShowItem_Rechte = nullptr;
    QAction* Action_Switch_User = nullptr;

    // --- shared objects ---
    TOstraDevStandorte* OstraDevStandorte = nullptr;
    std::unique_ptr<TOstraBenutzerClass> OstraBenutzerClass;
    int User_ID = 0;
    bool FQuestOnAppClose = false;
    int FrameInstanz_Kursanwesenheit = 1;
    TOstraDevJingle* Jingle = nullptr;
    TCheckInOutBase* CheckInOut = nullptr;
    TKonfiguration* Konfiguration = nullptr;
    QTreeWidgetItem* Node_ActiveFrames = nullptr;
    bool KundenReaderOnUse = false;
    bool KVKReaderOnUse = false;
    bool DSignatureOnUse = false;
    bool OnReadKundendaten = false;
    bool DSigZertifikatLoaded = false;

    // --- card readers (their handlers and the watchdog are the device services') ---
    TOstraDevCardReader* OstraDevCTAPIReader_KundenKarte = nullptr;
    TOstraDevCardReader* OstraDevCTAPIReader_KVK = nullptr;
    QTimer* Timer_CheckPolling = nullptr;
    // The pending signature and the certificate value of the location (device services).
    OstraDevDSData DSData;
    QString DSigZertifikatLEAdress;

    bool QuestAppOnClose() const { return FQuestOnAppClose; }
    void SetQuestAppOnClose(bool value) { FQuestOnAppClose = value; }

    // The active location's frame manager, or nullptr.
    TOstraDevFrameManager* ActiveFrameManager() const;
    QWidget* ActiveFrame() const;
    int ActiveStandortID() const;

    // --- start-up (what the login needs of the window) ---
    QWidget* Widget() override { return this; }
    // Accepted only from the login dialog's login button.
    void SetUserID(QObject* Sender, int UserID) override;
    int GetUserID() const { return User_ID; }
    void SetRightsAdministrationAllowed(bool Allowed) override;
    // Opens the login location and makes it the active one.
    bool LoadStandort(int StandortID, const QString& Standortname) override;
    bool LoadDSigZertifikat() override;
    void ShowAfterLogin() override;
    void RestoreFromSecondInstance() override;
    void FormShow();
    bool FormShown() const { return m_formShown; }
    void InitWorkplace(bool StartReaders);
    void CheckUpdateOnAppStart();
    void SetAppTitle();
    void FillTreeViews();
    void LoadFavoritesMenu();
    void ShowNewsFrame();
    void ApplyRightsActions();

    // --- commands on the active frame ---
    void RefreshFrame();
    void SaveDataOnFrame();
    void SelectAllOnFrame();
    void InitNewDataOnFrame();
    void PrintReportOnFrame(QWidget* FFrame, const QString& FReportName);
    void Timer_ActiveFrameTimer();
    // The window previews every key; keys are not consumed.
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);

    // --- closing ---
    bool CloseAllFrames();
    bool FormCloseQuery();
    void Action_ProgrammendeExecute();
    // Whether the login dialog is still open (then "Programm beenden" ends at once); the
    // start-up's by default.
    std::function<bool()> LoginDialogExists;
    // Ends the program; the start-up's termination by default.
    std::function<void()> OnTerminate;

    // --- locations ---
    void OstraDevStandorteLoadStandort(QObject* Sender, TOstraDevStandort* AStandort, bool& AllowChange);
    void TabSet_StandorteChange(int NewTab, bool& AllowChange);
    void Action_Standort_OpenExecute();
    // The selected tab shows the house (image 2), the others none.
    int TabSet_StandorteGetImageIndex(int TabIndex) const;
    void RefreshCountAktiveVorgaenge();
    // The location a tab stands for.
    TOstraDevStandort* TabStandort(int index) const;

    // --- services ---
    QString GetKundename(const QString& Kunden_ID, int Standort_ID);
    bool GetDSigZertifikat(const QString& AAddress);
    // Opens a customer's record; filled in by the customer module.
    std::function<bool(const QString& Kunden_ID)> LoadFrame_Kunde;
    void ShowQVMenu();
    // Shows the location's info panel; filled in by the info-panel module.
    std::function<void(bool LoadBirthdays)> ShowInfoPanel;
    void TrayIconClick();
    // Starts the program updater, automatic (with its message about an available update) or on
    // the user's request; filled in by the updater.
    std::function<void(bool Automatic)> StartUpdater;
    // "Benutzer wechseln": another user takes over the session.
    void Action_Switch_UserExecute();

    // The status bar's texts.
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildLayout();
    void buildActions();
    void FormCreate();
    QAction* newAction(const char* name, const QString& caption);
    void executeOnActiveFrame(const char* actionName);
    void treeItemAction(QTreeWidgetItem* item);
    void selectTabOf(TOstraDevStandort* standort);
    void saveView(TOstraDevStandort* previous);
    void restoreView(TOstraDevStandort* standort);
    QWidget* infoPanelOf(TOstraDevStandort* standort) const;
    void updateTabImages();

    bool m_formShown = false;
    bool m_rightsAllowed = false;
    const QEvent* m_lastPreviewed = nullptr;
    QList<QPointer<TOstraDevStandort>> m_tabStandorte;
    std::unique_ptr<QMenu> m_trayMenu;
};

// The program's main window while it exists.
extern TFORM_HF* FORM_HF;

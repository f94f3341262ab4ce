#pragma once

#include "core/mainwindow/dsdata.h"
#include "core/mainwindow/mainwindowiface.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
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
class TInfoPanelMsg;
class TKunde;
class TOstraDevQuorvelFavorites;
class TOstraDevSecureObjects;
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

    // The widest the side bar's trees grow to fit their labels; a longer label is scrolled to.
    // Beyond it, the frames would lose the room they need at the window's first size.
    static constexpr int SideBarTreeMaxWidth = 224;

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
    QAction* Action_ShowFormSettings = nullptr;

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
    void ShowQVMenu();
    void TrayIconClick();
    // Starts the program updater, automatic (with its message about an available update) or on
    // the user's request; filled in by the updater.
    std::function<void(bool Automatic)> StartUpdater;
    // "Benutzer wechseln": another user takes over the session.
    void Action_Switch_UserExecute();
    // The settings dialog, then the workplace again with what it changed.
    void Action_ShowFormSettingsExecute();

    // The status bar's texts.
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // --- navigation (form_hf_navigation.cpp) ---
    // The rights object of the window's navigation entries.
    TOstraDevSecureObjects* SecObjects = nullptr;
    QMenu* PopupMenu_TreeViews = nullptr;
    // The folder nodes of both trees by caption (valid until the next FillTreeViews).
    QTreeWidgetItem* FolderNode(const QString& Caption) const;
    bool RegisterSecureNodes();
    // Enables each navigation action whose frame class or dialog is there.
    void UpdateNavigationActions();
    // The window's action of that component name, or nullptr.
    QAction* WindowAction(const QString& Name) const;

    // The workplace panel: tasks and appointments of the logged-in user.
    QButtonGroup* ButtonGroup_Arbeitsplatz = nullptr;
    TOstraDevPanelControl* OstraDevPanelControl_Arbeitsplatz = nullptr;
    QCalendarWidget* MonthCalendar_Aufgaben_MA = nullptr;
    QComboBox* ComboBox_Aufgaben_MA_Zeitraum = nullptr;
    QCheckBox* CheckBox_ueberfaellige = nullptr;
    QCheckBox* CheckBox_nur_eigene_Aufgaben = nullptr;
    QCheckBox* CheckBox_Erledigte_Abrufen = nullptr;
    QTreeWidget* TreeView_Arbeitsplatz_Termine = nullptr;
    void ButtonGroup_ArbeitsplatzButtonClicked(int Index);
    void OstraDevPanelControl_ArbeitsplatzPanelChange();

    bool LoadFrame_Kunde(const QString& Kunden_ID, int Standort_ID, const QString& Leistung_ID);
    void LoadFrame_Kunde(const QString& Kunden_ID);
    void LoadFrame_Arzt(const QString& Arzt_ID);
    void LoadFrame_Mitarbeiter(const QString& Mitarbeiter_ID);
    void LoadFrame_Admin_User(const QString& User_ID);
    void LoadFrame_HMK_Kategorie_Katalog(const QString& AK_ID, const QString& KatalogTitle);
    void LoadFrame_Verordnungen();
    void LoadFrame_Vertraege();
    void ShowFrame_MitarbeiterAufgaben();
    void ShowFrame_MitarbeiterKalender();
    void LoadDLG_DokumentEdit(const QString& AKunden_ID, int AStandort_ID, const QString& ADokument_ID,
                              const QString& AKunde);
    void LoadForm_HMK_Edit_Leistung(const QString& Leistung_ID);
    void LoadFormKundeLoeschen(const QString& Kunden_ID);

    // --- rights ---
    // Puts the rights item at the top of every pop-up menu of a form or frame.
    void AddRightsItemAllPopUpMenus(QWidget* FFCTRL);
    void RightsMenuItemClick(QAction* Sender);
    // Every open form and frame applies the logged-in user's group rights again.
    void ApplyRightsToOpenForms();
    // Closes, at every opened location, the frames the logged-in user may not open: the
    // administration frames for a user who is no administrator, and the frames of navigation
    // entries the user does not get in the trees (FillTreeViews first).
    void CloseForbiddenFrames();

    // --- favourites (form_hf_favorites.cpp) ---
    std::unique_ptr<TOstraDevQuorvelFavorites> QuorvelFavorites;
    // The tool-bar item "Zu Favoriten hinzufügen..." and its drop-down.
    QAction* FavoritesMenuItem = nullptr;
    QMenu* FavoritesMenu = nullptr;
    void Action_AddFavNodeActionExecute();
    void Action_FavoritenverwaltungExecute();

    // --- info panel (form_hf_infopanel.cpp) ---
    QWidget* GetInfoPanel();
    void ShowInfoPanel(bool LoadListNew);
    void SendToInfoPanel(std::unique_ptr<TInfoPanelMsg> AInfoMsgData);
    void ShowInfoPanelMessage_UserDefine(const QString& MsgTitle, const QString& Msg, int AMsgStatus);
    void ShowInfoPanelMessage_UserDefineMsgStatusError(const QString& MsgTitle, const QString& Msg);
    void ShowInfoPanelMessage_Kunde(const QString& FKunden_ID, const QString& Msg);
    void ShowInfoPanelMessage_Kunde(TKunde& AKunde);
    void ShowInfoPanelMessage_MultiKVK(const QString& FKVKNr, const QString& Msg);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildLayout();
    void buildActions();
    void buildNavigationActions();
    void buildWorkplacePanel();
    void ensureModuleActions();
    QWidget* openFrame(const QString& name, const QString& cls, const QString& caption,
                       const QList<int>& images = {3, 2}, int childIndex = -1, bool* created = nullptr);
    void runAction(const QString& name);
    void FormCreate();
    QAction* newAction(const char* name, const QString& caption);
    void executeOnActiveFrame(const char* actionName);
    void treeItemAction(QTreeWidgetItem* item);
    void selectTabOf(TOstraDevStandort* standort);
    void saveView(TOstraDevStandort* previous);
    void restoreView(TOstraDevStandort* standort);
    QWidget* infoPanelOf(TOstraDevStandort* standort) const;
    void updateTabImages();
    // The side bar as wide as the trees' labels need.
    void fitTreesToLabels();

    bool m_formShown = false;
    bool m_rightsAllowed = false;
    const QEvent* m_lastPreviewed = nullptr;
    QPointer<QWidget> m_lastReceiver;
    QList<QPointer<TOstraDevStandort>> m_tabStandorte;
    QHash<QString, QTreeWidgetItem*> m_folderNodes;
    std::unique_ptr<QMenu> m_trayMenu;
};

// The program's main window while it exists.
extern TFORM_HF* FORM_HF;

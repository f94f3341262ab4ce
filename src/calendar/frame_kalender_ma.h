#pragma once

#include "calendar/terminplan.h"
#include "core/frames/frame_default_form_ostradevctrl.h"
#include "platform/colors.h"
#include "platform/datasource.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TADOQuery;
class TOstraDevChevronPanel;
class TOstraDevDbGrid;
class TOstraDevMonthCalendar;
class TOstraDevScheduler;
class TOstraDevSchedulerItem;
class TOstraDevTerminData;
class TTerminDb;

// One calendar of the calendar tree; entries made for owner nodes have no calendar id.
// Triggering the entry ticks or unticks its calendar.
class TQuorvelCalData : public QAction
{
public:
    explicit TQuorvelCalData(QObject* owner) : QAction(owner) {}
    QString Mitarbeiter_ID;
    QString Kalender_ID;
    int Standort_ID = 0;
    TColor Farbe = clWhite;
    bool Checked = false;
    QTreeWidgetItem* ItemNode = nullptr;
};

// Item data of the calendar tree's nodes.
inline constexpr int KalenderIDRole = Qt::UserRole + 40;
inline constexpr int KalenderMitarbeiterRole = Qt::UserRole + 41;
inline constexpr int KalenderFarbeRole = Qt::UserRole + 42;
inline constexpr int KalenderCheckedRole = Qt::UserRole + 43;
inline constexpr int KalenderImageRole = Qt::UserRole + 44; // 11 unticked, 12 ticked, 13 owner

// The staff calendar: the calendars the user may see in the workplace tree of the main window,
// the ticked ones' appointments in the scheduler and in a list with a search, and every change
// of an appointment. One frame per location; the workplace tree serves the frame of the active
// location.
class TFRAME_Kalender_MA : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    explicit TFRAME_Kalender_MA(QWidget* parent = nullptr);
    ~TFRAME_Kalender_MA() override;

    void AfterConstruction() override;
    void ExtRefreshExecute() override;
    void OnShow() override;
    void OnHide() override;

    bool CheckTermineTables(bool ShowMessage);
    void LoadKalenderListe();
    void ReloadTermine();
    void LoadTerminListe(const QStringList& KalenderIDs);
    // Mode 0 read, 1 edit, 2 create, 3 delete.
    bool HasTerminRight(int Mode, const TOstraDevTerminData* Item);
    void UpdateTerminListeCaption();
    void SearchTermine();
    // A box (an existing appointment), the scheduler's double-clicked slot, or neither (defaults).
    void EditTermin(TOstraDevSchedulerItem* Box, bool FromScheduler);
    void SetNewTerminDefaults(TOstraDevTerminData& Data);
    bool BeforeDeleteTermin(TOstraDevSchedulerItem* Item);
    void AfterDeleteTermin(const QString& Termin_ID);
    void SaveMovedTermin(TOstraDevSchedulerItem* Item);
    // Ticks or unticks every calendar of the tree.
    void SetAllChecked(bool Checked);
    QStringList CheckedKalenderIDs() const;

    // The tree the frame works in: the main window's workplace tree while the frame holds it
    // (its own when there is no main window), else nullptr.
    QTreeWidget* KalenderTree() const { return m_tree; }
    bool HoldsTree() const { return m_tree != nullptr; }

    QToolBar* ToolBar_Kalender = nullptr;
    QAction* Action_Neuer_Termin = nullptr;
    QAction* Action_Alle_Kalender = nullptr;
    QAction* Action_Kalender_Zuruecksetzen = nullptr;
    QAction* Action_Kalender_Einstellungen = nullptr;
    QAction* Action_Lade_Kalender = nullptr;
    QButtonGroup* ButtonGroup_ViewMode = nullptr;
    TOstraDevMonthCalendar* OstraDevMonthCalendar_MA = nullptr;
    QCheckBox* CheckBox_Kurse = nullptr;
    QLabel* Label_Standorte = nullptr;
    QComboBox* ComboBox_Standorte = nullptr;
    TOstraDevScheduler* OstraDevScheduler_MA = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_TermineListe = nullptr;
    QLineEdit* Edit_TermineSearch = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_TerminListe = nullptr;
    QMenu* PopupMenu_TerminListe = nullptr;
    QAction* MenuItem_NeuerTermin = nullptr;
    QAction* MenuItem_TerminBearbeiten = nullptr;
    QAction* MenuItem_TerminLoeschen = nullptr;
    std::unique_ptr<TADOQuery> ADOQueryMitarbeiterKalender;
    std::unique_ptr<TADOQuery> ADOQueryTerminListe;
    TDataSource DataSource_TerminListe;

    QString FBenutzerID;
    QList<TQuorvelCalData*> FLoadedKalenderList;
    QStringList FKalenderCheckedList;
    bool FKalenderMouseDown = false;
    int FKeyFlag = 0;
    bool FShowKurstermine = false;
    bool FLoadedStandorte = false;
    int FStandortID = -1;
    TSerieTempData FSerieTempData;
    QString FAfterPostTerminID;
    int FSerieDeleteDlgResult = SerieAntwortKeine;
    bool FScrollTimeAfterShow = true;
    bool GetHourAfterShow = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildScheduler();
    void buildList();
    void buildSidePanel(QWidget* side);
    void LoadStandorte();
    void ButtonGroup_ViewModeClick(int Index);
    void OstraDevMonthCalendar_MAChange();
    void Action_Lade_KalenderExecute(TQuorvelCalData* Entry);
    void Action_Kalender_EinstellungenExecute();
    void setEntryChecked(TQuorvelCalData* Entry, bool Checked);
    TQuorvelCalData* entryOf(const QTreeWidgetItem* Node) const;
    void fillTree();
    void treeClicked(QTreeWidgetItem* Node);
    void treeCtrlMouseDown(QTreeWidgetItem* Node);
    bool treeKey(QEvent* event);
    // Takes the workplace tree when this frame serves the active location.
    void takeTree();
    // Gives the tree back; with HandOn the calendar frame of the active location takes it.
    void releaseTree(bool HandOn);
    bool servesActiveLocation() const;
    void listEdit();
    void listDelete();
    TOstraDevSchedulerItem* listBox() const;
    void listRowToBox();
    void boxToListRow(TOstraDevSchedulerItem* Box);
    // Moves the list to the row of an appointment or occurrence; false when there is none.
    bool locateListRow(const QString& Termin_ID, const QString& Serien_ID, int SeriePos);
    void scrollToNow();
    TTerminDb& db();
    void showApplyError(TTerminSchritt Step);

    QPointer<QTreeWidget> m_tree;
    QTreeWidget* m_ownTree = nullptr; // without a main window
    QWidget* m_treeHome = nullptr;    // where the tool bar lives while the tree is elsewhere
    QList<QMetaObject::Connection> m_treeConnections;
    std::unique_ptr<TTerminDb> m_db;
    QString m_deleteLock;
    int m_allRows = 0;
    bool m_destroying = false;
};

// Registers the staff calendar's frame and dialogs.
void RegisterKalenderFrame();

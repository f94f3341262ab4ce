#pragma once

#include "checkin/tagesliste/fetchlist.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QTabWidget;
class TOstraDevDbGrid;
class TOstraDevColumn;
class TOstraDevDateTimeEdit;

enum TRefreshDetailsCaller
{
    rdcAfterOpen,
    rdcAfterScroll
};

// The day list of a location: who came on the shown day, with begin and end, the services used
// and their units left, changing room, locker, check-out and signature; beside it the day's
// courses, below it the current customer's details. Only today's list can be edited.
class TFRAME_TAGESLISTE : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_TAGESLISTE(QWidget* parent = nullptr);
    ~TFRAME_TAGESLISTE() override;

    void AfterConstruction() override;

    // --- loading ---
    void LoadTagesListe(bool FComplete);
    void LoadTagesListeNoScroll(bool FComplete);
    void ReloadTagesliste(bool AComplete, const QString& ALastCheckIn_Kunden_ID,
                          int ALastCheckIn_Standort_ID);
    void ReloadTagesliste(bool FComplete);
    void SetzeTag(TDateTime ADate);
    void ExtRefreshExecute() override;

    // --- rows ---
    QString getCustomerUnderCursor();
    QString getQuotedCustomerUnderCursor();
    QStringList GetVerlauf_IDs(const QString& Kunden_ID, TDateTime Zeitpunkt, bool ReplaceDateBySelectedDate);
    QStringList GetVerlauf_IDs_fromCursor();
    QString GetSQL_FilterSelectedRow(bool Old_ID);
    // The distinct prescriptions and contracts of the current row's visits.
    QStringList RezeptIDsOfRow();
    // Lockers, rooms, contract-model texts and providers of the active location.
    void LoadStammdaten();

    // --- editing ---
    // The current row's end becomes Zeitpunkt and the row is saved at once.
    void CheckOut(TDateTime Zeitpunkt, bool toogle = false);
    // Check-out of the controller: on this list showing the day of Zeitpunkt, ends the customer's
    // open row. False when the list shows another day or the customer has no open row.
    bool CheckOutKunde(const QString& Kunden_ID, TDateTime Zeitpunkt);
    // A click on "AUS": checks the row out, or takes the check-out back.
    void ToggleAusgecheckt();
    // Deletes the current row's visits after the right check and the confirmation.
    void DeleteRow();
    // Prepares the locker pick list and the offered rooms for the current row.
    void SchraenkeFiltern();
    void SignaturKlick();
    void OpenKunde(bool WithCtrl);
    void BemerkungenZumKunden();
    void FolgekursCheckIn();
    // Hands the current row's visits to the course series of the course row (drop).
    void DropAufKurs(int KursRow);
    void KursDoppelklick();
    void BemerkungErledigt();
    void KontaktDoppelklick();
    void LeistungDoppelklick(bool WithCtrl);
    void Besuchshistorie();

    // --- panels ---
    bool RefreshSubdataFilterAndDisplays(TRefreshDetailsCaller Caller);
    void LoadSubDataBemerkungen(bool Force);
    void LoadSubDataKontakte();
    void LoadSubDataLeistungen();
    void LoadKurstermine();
    void SetKursPanelOpen(bool Open);
    void SetDetailsExpanded(bool Expanded);

    bool CanPrint() override;
    void GetAfterPrint() override;
    bool CanRunReport(TReport& Report) override;

    // Row drawing of the list (the smallest units left and check-out decide).
    void TageslisteDrawColumnCell(TOstraDevDbGrid* Sender, const QRect& Rect, int DataCol,
                                  TOstraDevColumn* Column, TGridDrawState State);
    void SearchChanged(const QString& Text);
    void DienstleisterListeLaden();
    void DienstleisterFilterChanged();
    // The edit ends: the pending reload runs.
    void EditEnded();
    void UpdateEditor();

    // Tests answer the modal windows of the list here.
    std::function<int(QDialog& Dialog)> ShowModalDialog;

    TDateTime FDateTagesListe = 0;
    bool FLockedTagesListe = true;
    bool FOnLoadTagesListe = false;
    bool FOnLoadSelectedKunde = false;
    QString FBelegteSchraenke;
    bool FDoNotRefreshAutomatic = false;
    bool FRefreshPending = false;
    QString FExclude_VIDs;
    QString FDelete_VIDs;
    bool FNoUpdateDetails = false;
    bool hasScrolled = false;
    bool FIsOnPrint = false;
    QString FSave_LastCheckIn_Kunden_ID;
    int FSave_LastCheckIn_Standort_ID = -1;
    QString FFilterKursDL;
    QString KursSelectedSerienID;
    bool FUmkleideIDChanged = false;
    bool FOpeningKunde = false;
    TVertragsmodellTexte FModelle;

    TADOQuery ADOQuery_Tagesliste;
    TDataSetProvider DataSetProvider_Tagesliste;
    TClientDataSet ClientDataSet_Tagesliste;
    TDataSource DataSource_Tagesliste;
    TADOQuery ADOQuery_Schraenke;
    TADOQuery ADOQuery_Umkleiden;
    TADOQuery ADOQuery_Dienstleister;
    TMemTable ClientDataSet_Kurse;
    TDataSource DataSource_Kurse;
    TADOQuery ADOQueryKD;
    TADOQuery ADOQuery_Bemerkungen;
    TDataSource DataSource_Bemerkungen;
    TADOQuery ADOQuery_Kontakte;
    TDataSource DataSource_Kontakte;
    TADOQuery ADOQuery_Leistungen;
    TDataSource DataSource_Leistungen;

    QPushButton* Button_TagZurueck = nullptr;
    QPushButton* Button_TagVor = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Tag = nullptr;
    QLineEdit* Edit_Suche = nullptr;
    QCheckBox* CheckBox_Dienstleister = nullptr;
    QComboBox* ComboBox_Dienstleister = nullptr;
    QLabel* Label_Anzahl = nullptr;
    QLabel* Label_Seite = nullptr;
    QTabBar* TabBar_Seiten = nullptr;
    QPushButton* Button_Kurse = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Tagesliste = nullptr;
    QGroupBox* GroupBox_Kurse = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kurse = nullptr;
    QGroupBox* GroupBox_Kunde = nullptr;
    QPushButton* Button_Details = nullptr;
    QWidget* Panel_Details = nullptr;
    QLabel* Label_Ort = nullptr;
    QLabel* Label_VKGueltig = nullptr;
    QTabWidget* PageControl_Details = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Bemerkungen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kontakte = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Leistungen = nullptr;
    QMenu* PopupMenu_Tagesliste = nullptr;
    QAction* Action_Kundenformular = nullptr;
    QAction* Action_Bemerkungen = nullptr;
    QAction* Action_Folgekurs = nullptr;
    QMenu* PopupMenu_Bemerkungen = nullptr;
    QMenu* PopupMenu_Leistungen = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void setupDataSets();
    void applyCaptions();
    // The columns of fixed width as wide as their title and the widest value they show: the
    // salutations, the location's rooms and lockers, times and row numbers. The customer column
    // takes the rest.
    void fitColumnWidths();
    void updateCountLabel();
    void saveCurrentRow(TDataSet& Delta);
    void runPendingReload();
    int standort() const;
    TDateTime serverNow() const;
    QString rowText(const char* Field) const;
    bool rowIsCheckedOut() const;
    int showModal(QDialog& Dialog);
    void startDrag();
    // Saves the row when its room or locker really changed, else ends the edit without a write.
    void postOrCancelRow();
    // Closes the query and opens it on the current row's customer (as SQL literal); false without one.
    bool openSubData(TADOQuery& Query, const std::function<QStringList(const QString& Kunde)>& Lines);
    QString leistungenSQL(const QString& Kunde);
    // Room and locker can be edited on today's list for a row that is not checked out.
    bool rowEditable() const;
    // Before the editor shows: the room or locker of an editable row prepares its choice and
    // says what is missing when it is empty; false keeps the editor closed.
    bool prepareEditor(const TOstraDevColumn* Column);

    int m_dienstleister = 0;
    bool m_loadedOnce = false;
    bool m_detailsExpanded = true;
    bool m_kursPanelOpen = false;
    QPoint m_dragStart;
    QPointer<QLineEdit> m_editor;
    // The editor was asked to show since the last mouse press on the list.
    bool m_editorAsked = false;
    // Names of the location's unlocked rooms by id.
    QHash<QString, QString> m_raumNamen;
};

// Registers the day list frame, its windows and the services the check-in controller reaches.
void RegisterTagesliste();

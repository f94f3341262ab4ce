#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "customers/record/kundenpages.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dbcombobox.h"

#include <QFrame>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QTabBar;
class QToolButton;
class TADOQuery;
class TAbrechnungVerlaufFrame;
class TButtonGroup;
class TCheckAr;
class TDBCheckBox;
class TDBEdit;
class TDBMemo;
class TField;
class TOstraDevChevronPanel;
class TOstraDevColumn;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;
class TOstraDevPCPanel;
class TOstraDevPanelControl;

// The required fields of a page with the controls that edit them.
struct TOstraDevRezeptRequiredField
{
    TField* MYField = nullptr;
    QWidget* MYDBControl = nullptr;
};

class TOstraDevRezeptRequiredFields
{
public:
    int Add(TField* aField, QWidget* aDBControl);
    void Delete(int aIndex);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TField* GetField(int Index) const { return m_items.at(size_t(Index)).MYField; }
    QWidget* GetDBControl(int Index) const { return m_items.at(size_t(Index)).MYDBControl; }
    TField* Fields(int Index) const { return GetField(Index); }
    QWidget* DbControls(int Index) const { return GetDBControl(Index); }

private:
    std::vector<TOstraDevRezeptRequiredField> m_items;
};

// A lookup box that reads its list again when it is dropped down.
class TDropDownLookupComboBox : public TDBLookupComboBox
{
public:
    using TDBLookupComboBox::TDBLookupComboBox;
    std::function<void()> OnDropDown;

protected:
    void showPopup() override;
};

// The base of every prescription page: one prescription of the customer open in the customer
// record, shown as a page of the record. It holds what all kinds share: the prescription's
// record with its card, insurer and IK lookups, the save protocol, the required fields, the
// finished and corrected states, the provider IK, the doctor and practice site, the kind
// colours and the management buttons. The kind pages derive from it.
class TFRAME_Rezept_DEFAULT : public QFrame, public TKundeRezeptPage
{
public:
    // Only a customer record may own a page; any other owner is told so and no page is made
    // (silent abort).
    TFRAME_Rezept_DEFAULT(QWidget* AOwner, int Kind);
    explicit TFRAME_Rezept_DEFAULT(QWidget* AOwner);
    ~TFRAME_Rezept_DEFAULT() override;

    // --- what the record calls ---
    QWidget* PageWidget() override { return this; }
    TADOQuery* ADOQuery_Rezept() override { return m_rezept.get(); }
    TDataSet* ClientDataSet_Rezeptverlauf() override { return &m_rezeptverlauf; }
    QLabel* Label_Title_Rezept() override { return m_labelTitle; }
    QLabel* Label_Subtitle_Rezept() override { return m_labelSubtitle; }
    void SelectFirstTab() override;
    bool Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                     const QString& Rezept_ID) override;
    // True when everything of the page was written (or nothing was pending). Every check runs
    // before the first write, and the page's visits, its kind data and its record are written in
    // one transaction: a refused or failed save leaves the database as it was and the page's
    // changes pending.
    bool Save_Rezept() override;
    void Cancel_Rezept() override;
    void SetDefaultRezeptData() override;
    // The visit history of the prescription (nothing for an empty location or id).
    void Load_Rezeptverlauf(int Standort_ID, const QString& Rezept_ID) override;
    void Load_Rezeptverlauf();
    TColor RezeptElementsColor() const override { return m_rezeptElementsColor; }
    void SetRezeptElementsColor(TColor Value) { m_rezeptElementsColor = Value; }

    // --- hooks of the kind pages ---
    virtual void AfterLoad_Rezept() {}
    // Writes the kind's own data inside the save's transaction; what the page keeps in memory
    // about it (written, no longer changed) follows in AfterSave_RezeptSubdata once the
    // transaction has committed, so that a rolled-back save still has it pending.
    virtual void Save_RezeptSubdata() {}
    virtual void AfterSave_RezeptSubdata() {}
    virtual void Reload_RezeptSubdata();
    virtual bool Check_DataComplete();
    // Writes the visit entered or changed on the visit page, in a transaction of its own. A
    // refused visit ends in a silent abort (after its message); one that cannot be written raises
    // the reason and stays in the entry for correction.
    void Save_RezeptVerlauf();
    // The steps of writing visits: the visit being entered posted into the working copy with its
    // checks (nothing written; refusals end in a silent abort); the posted visits written inside
    // the caller's transaction (true when there were any; the working copy keeps them as changes
    // until AfterSave_RezeptVerlauf, after the commit, reads the list again).
    void Post_RezeptVerlauf();
    virtual bool Write_RezeptVerlauf();
    void AfterSave_RezeptVerlauf(bool Written);
    // Whether a save would write anything: the record being edited, or visits or a kind page's
    // own data with unsaved changes (pages that hold such data extend it).
    virtual bool HasPendingChanges();
    // The data sets a cancel resets; kind pages add theirs.
    virtual QList<TDataSet*> PageDataSets();

    // --- shared operations ---
    // Runs Write, all of it in one transaction, unless the prescription is finished, as read under
    // its row's lock in that transaction: one finished at another workstation takes no more
    // writes. Then the user is told, the page's pending changes are dropped, and the result is
    // false. Every write of the page's record and visits goes through it.
    bool WriteUnlessFinished(const std::function<void()>& Write);
    // The same without a write, for an action that asks before it starts.
    bool CanChangeRezept();
    void SetDataChanged();
    void ApplyRezeptColors();
    bool Check_RequiredFields();
    void ResetNullCheckBoxes();
    void CloseRezeptPage();
    bool IsCustomerSaved();
    QString GetRezept_ID() const;
    int GetRezeptStandort_ID() const;
    TDateTime GetAusstellungsdatum() const;
    bool IsKorrigiert() const;
    // The prescription's table: kinds 1 and 2 tab_rezepte, 3 and 5 tab_rezepte_pt.
    static QString RezeptTable(int Kind);
    void Load_Aerzte(bool OnlyCurrent);
    void Load_Betriebsstaetten(const QString& Arzt_ID);
    void Filter_IK_Leistungserbringer(int Kind, const QString& Standort_ID);
    // The provider IK's description in red while the prescription has no IK.
    void ColorIKBeschreibung();

    // --- visit history ---
    void New_Verlaufseintrag();
    void Delete_Verlaufseintrag();
    void Edit_VerlaufSignatur();
    void Teilnahmen_Schnellerfassung();
    void Teilnahmen_Tastaturerfassung();
    // The approval the visits are checked against (0 while no record is open).
    virtual int GetAnzahlGenehmigt();
    virtual int GetAnzahlProWoche();
    // Visits on or before this day are billed; 0 when nothing is.
    virtual TDateTime GetAbgerechnetBis();
    // A corrected prescription's latest provision for billing; 0 when not corrected, NaN when
    // it has none.
    virtual TDateTime GetKorrigiertBis();
    // The checks a visit must pass before it is posted; refusals end in a silent abort.
    void CheckVerlaufseintrag(TDataSet& Visit);

    // Handlers of the visit history; kind pages extend them and call the base first.
    virtual void ClientDataSet_RezeptverlaufAfterScroll(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditBeforeInsert(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterInsert(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterEdit(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditBeforePost(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterPost(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterCancel(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterOpen(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditAfterScroll(TDataSet& DataSet);
    virtual void ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet);
    virtual void DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                      TUpdateKind UpdateKind, bool& Applied);
    virtual void OstraDevPanelControl_Rezept_DefaultPanelChanging(int NewIndex, bool& AllowChange);
    void OstraDevDbGrid_Rezept_RezeptverlaufCellDblClick(TOstraDevColumn* Column);
    void OstraDevDbGrid_Rezept_RezeptverlaufDrawColumnCell(TOstraDevDbGrid* Sender, const QRect& Rect,
                                                           int DataCol, TOstraDevColumn* Column,
                                                           TGridDrawState State);
    void ToolButton_Neuer_VerlaufseintragClick();
    void ToolButton_Bestandsdaten_erfassenClick();
    void ToolButton_Teilnahmen_NachtragenClick();

    // --- management page ---
    void ButtonGroup_VerwaltungButtonClicked(int Index);
    void Bereitstellen_Rezept(TDateTime AR_Datum);
    bool Check_Bereitstellung();
    void Open_Kurszuweisung();
    void Set_RezeptFertig();
    void ShowAbrechnungsVerlauf(bool Recreate);
    TCheckAr* GetCheckArInstance();

    QString cursorVerlauf_ID;
    TAbrechnungVerlaufFrame* Frame_Rezept_Abrechnung_Verlauf = nullptr;
    bool isOnClose = false;
    std::unique_ptr<TOstraDevRezeptRequiredFields> Rezept_RequiredFields;
    TKundenRecordHost* ParentFrameKunde = nullptr;
    quint8 Rezept_RezeptType = 0;
    // Names of data check boxes whose unchecked value contains "NULL".
    QStringList CheckBoxList;
    TColor RezeptFontColor = 0;

    TDataSource DataSource_Rezept;
    std::unique_ptr<TADOQuery> ADOQuery_Aerzte;
    std::unique_ptr<TADOQuery> ADOQuery_BS_Aerzte;
    TDataSource DataSource_Aerzte;
    TDataSource DataSource_BS_Aerzte;
    TDataSetProvider DataSetProvider_IK_Leistungserbringer;
    TClientDataSet ClientDataSet_IK_Leistungserbringer;
    TDataSource DataSource_IK_Leistungserbringer;

    QTabBar* TabSet_Rezept_Default = nullptr;
    TOstraDevPanelControl* OstraDevPanelControl_Rezept_Default = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Verordnung_Basisdaten = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Rezeptverlauf = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Rezept_Verwaltung = nullptr;
    // The panel each tab of the tab strip shows; the kind pages set their tabs.
    QList<TOstraDevPCPanel*> TabPanels;
    QFrame* Panel_Rezept_Kasse_Kunde = nullptr;
    TDBCheckBox* DBCheckBox_istFertig = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_FertigDatum = nullptr;
    TDBCheckBox* DBCheckBoxKorrigiert = nullptr;
    TButtonGroup* ButtonGroup_Verwaltung = nullptr;
    QGroupBox* GroupBox_Kurszuordnung = nullptr;
    TDropDownLookupComboBox* DBLookupComboBox_IK_Leistungserbringer = nullptr;
    TDBEdit* DBEdit2 = nullptr;
    TDropDownLookupComboBox* DBLookupComboBox_Aerzte = nullptr;
    TDropDownLookupComboBox* DBLookupComboBox_BSNR = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Ausstellungsdatum = nullptr;

    // The visit history: the shown list (ClientDataSet_Rezeptverlauf) and the working copy
    // through which one visit is added or changed, both read from ADOQuery_Rezeptverlauf.
    std::unique_ptr<TADOQuery> ADOQuery_Rezeptverlauf;
    TDataSetProvider DataSetProvider_Rezeptverlauf;
    TDataSource DataSource_CDS_Rezeptverlauf;
    TDataSetProvider DataSetProvider_Rezeptverlauf_Edit;
    TClientDataSet ClientDataSet_Rezeptverlauf_Edit;
    TDataSource DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit;
    QGroupBox* GroupBox_Rezeptverlauf = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Rezept_Rezeptverlauf = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_PV_Edit_New = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Datum_Rezeptverlauf = nullptr;
    TOstraDevDbDateTimePicker* OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf = nullptr;
    QLabel* Label_Uhrzeit = nullptr;
    TDBMemo* DBMemo_RV_Bemerkung = nullptr;
    QLabel* Label_Besuche = nullptr;
    QWidget* Panel_Verlauf_Buttons = nullptr;
    QToolButton* ToolButton_Neuer_Verlaufseintrag = nullptr;
    QToolButton* ToolButton_Bestandsdaten_erfassen = nullptr;
    QToolButton* ToolButton_Teilnahmen_Nachtragen = nullptr;
    QWidget* Separator_Verlauf_Buttons = nullptr;

    // Each statement the page writes (tests read what was sent); empty in the program.
    static std::function<void(const QString& SQL)> OnStatement;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The record's last changes before its UPDATE is built, on every write of it (the save's, and
    // a post of the page's own defaults); kind pages put values the table takes differently.
    virtual void BeforeWriteRezept(TDataSet& Record);
    // Makes the record read-only but for its corrected flag, and greys the page's controls.
    virtual void ApplyKorrigiertState(bool Korrigiert);

private:
    void build();
    QWidget* buildBasisdaten();
    QWidget* buildVerwaltung();
    QWidget* buildRezeptverlauf();
    void setupRezeptverlauf();
    void releaseRezeptverlauf();
    // The page's kind; for a page built without one, the prescription's.
    int rezeptKind() const;
    void showVerlaufPage();
    // Puts a visit posted but not written back into the entry (entry mode), where it is corrected,
    // saved again or cancelled, and no other visit is entered beside it.
    void editPendingVisit();
    // The kind of a loaded Rehasport or Funktionstraining prescription, for the two bulk entries;
    // 0 (after telling the user for other kinds) when they do not apply.
    int bulkEntryKind();
    void numberRezeptverlauf();
    void SetVerlaufEditEnabled(bool Enabled);
    void SetVerlaufEditMode(bool On);
    void openVerlaufEdit();
    bool verlaufKeyPress(QObject* Watched, QKeyEvent* Key);
    void setupRecordQuery();
    void beforePostRezept();
    // Sends the UPDATE of the record's changed columns; false when none changed.
    bool writeRezept();
    void afterPostRezept();
    void afterOpenRezept();
    void execute(const QString& SQL);
    // Cancels every edit of the page's data sets and drops their unsaved changes.
    void discardPageEdits();
    // Data fields of the record that are columns of the prescription's table.
    QStringList tableFieldNames() const;
    void korrigiertClicked();
    void showIKBeschreibung();
    TDateTime lastVisitDay();

    std::unique_ptr<TADOQuery> m_rezept;
    TClientDataSet m_rezeptverlauf;
    // While the list is being filled or scanned, its scrolling moves nothing else.
    bool m_verlaufDetached = false;
    bool m_verlaufEditMode = false;
    QLabel* m_labelTitle = nullptr;
    QLabel* m_labelSubtitle = nullptr;
    QString m_table;
    TColor m_rezeptElementsColor;
    bool m_abrechnungsrecht = false;
    bool m_loading = false;
    // While the save posts a record it has already written (and recounted) in its transaction.
    bool m_rezeptWritten = false;
};

// The colours of a prescription kind, as its pages, lists and details show it.
void RezeptKindColors(int Kind, TColor& ElementsColor, TColor& FontColor);

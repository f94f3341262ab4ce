#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default_form_ostradevctrl.h"
#include "customers/record/kundenpages.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QContextMenuEvent;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTimer;
class QWidget;
class TADOQuery;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TDBMemo;
class TDBRadioGroup;
class TImageList;
class TOstraDevCardReader;
class TOstraDevChevronPanel;
class TOstraDevDateTimeEdit;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;
class TOstraDevColumn;
class TOstraDevDbGridDesigner;
class TOstraDevPCPanel;
class TOstraDevPanelControl;
class TVertragDetailsView;

// The refusal of a save of the customer's data (its row, its insurance cards) that another
// workstation kept from the customer's row or from a prescription the card is used by.
QString KundendatenGesperrtText();

struct TKundeStatus
{
    bool HatBemerkung = false; // open remarks exist
    bool HatRezept = false;
    bool HatVertrag = false;
    bool HatAnamnese = false;
    bool HatKuzu = false; // course assignments exist
};

enum TOstraDevKundenFrameTab
{
    kftStammdaten = 0x01,
    kftAnamnese = 0x02,
    kftRezepte = 0x04,
    kftVertraege = 0x08,
    kftDokumente = 0x10,
    kftEtiketten = 0x20
};
Q_DECLARE_FLAGS(TOstraDevKundenFrameTabs, TOstraDevKundenFrameTab)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOstraDevKundenFrameTabs)

// The compact customer view placed on the record's further pages.
class TFRAME_Kunde_Kompakt : public QFrame
{
public:
    explicit TFRAME_Kunde_Kompakt(QWidget* parent = nullptr);
    QLabel* Label_Person = nullptr;
    QLabel* Label_Anschrift = nullptr;
};

// The record of one customer at the active location: master data with contacts, bank
// accounts, tags and anamnesis, and the host of the customer's prescription and contract pages.
// One save and one cancel act on everything together.
class TFRAME_Kundenstammdaten_OstraDevCtrl : public TFRAME_DEFAULT_FORM_OstraDevCtrl, public TKundenRecordHost
{
public:
    explicit TFRAME_Kundenstammdaten_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_Kundenstammdaten_OstraDevCtrl() override;

    void AfterConstruction() override;
    void OnShow() override;
    void OnGetTimerActiveFrame(int ATimerIntervall) override;
    bool CanPrint() override;
    bool CanFrameClose() override;
    void ExtRefreshExecute() override;
    void ExtSaveExecute() override;

    // Loads a customer, or prepares a new one for an empty id or "0"; true when the master
    // query is open.
    bool Load_Kundendaten(const QString& Kunden_ID);
    // Loads the customer and opens the prescription or contract Leistung_ID as a page; for a
    // prescription or contract key the result is whether its page is shown.
    bool Load_KundeUndLeistung(const QString& Kunden_ID, const QString& Leistung_ID);

    void Action_Save_Kunde_MasterDetailDataExecute();
    void Action_Cancel_Kunde_MasterDetailDataExecute();
    void SetDataChangedSubframeExecute() { SetDataChanged(true); }

    // TKundenRecordHost
    void SetDataChangedSubframe() override { SetDataChangedSubframeExecute(); }
    bool FDataChangedValue() const override { return FDataChanged; }
    void ExtRefreshRecord() override { ExtRefreshExecute(); }
    QString KundeName_1() const override;
    QString KundeName_2() const override;
    QString KundeControlText(const QString& Which) const override;
    QString KundenID() const override { return GetKunden_ID(); }
    QWidget* RecordWidget() override { return this; }
    void CloseRezeptPage(TKundeRezeptPage& Page) override;
    void SetVertragTabTitle(TKundeVertragPage& Page, const QString& Title) override;
    TADOQuery* KundeKVKDaten() override { return ADOQuery_Kunde_KVKDaten.get(); }

    QString GetKunden_ID() const;
    // For a new customer shows Message (or the standard text) and aborts the action silently.
    void CheckKundeGespeichert(const QString& Message = QString()) const;
    void SetDataChanged(bool Value);
    QString GetKundeName() const;
    QString GetKundeAnschrift() const;
    bool Load_KundeStatus(const QString& Kunden_ID);
    void Refresh_KundeStatus(const QString& Kunden_ID);
    void SetKundenTabsVisible(QWidget* Sheet);
    void SetBemerkungHinweis(bool Value);
    bool CheckPflichtfelder();
    // The line naming the missing place when a typed postal code has no place of that code
    // chosen; empty when nothing would be lost.
    QString MissingOrtText() const;
    bool IsNewCustomer() const { return FIsNewCustomer; }
    const TKundeStatus& Status() const { return KundeStatus; }
    TOstraDevKundenFrameTabs KundenTabs() const { return FKundenTabs; }
    bool DataChanged() const { return FDataChanged; }
    void Load_Orte(const QString& Ort_ID, const QString& PLZ, bool ByPLZ);

    // Contacts.
    void Load_Kontakte(const QString& Kunden_ID);
    void ShowKontakt(const QString& Kontakt_ID, bool New);
    bool Save_Kontakt();
    void DeleteKontakt(TClientDataSet* List);
    void SetKontaktListLock(bool Value);
    void SetErreichbarkeit(int Period, bool Ticked);
    void Action_Neu_KontaktExecute();
    // Remarks.
    void Action_Init_Kunde_BemerkungenExecute();
    void Action_Neu_BemerkungExecute();
    void Show_Bemerkungen(const QString& Kunden_ID, bool New);
    // Bank accounts.
    bool Load_Bankverbindungen(const QString& Kunden_ID);
    void Edit_Bankverbindung(const QString& BK_ID, bool IsNew);
    void Action_Neu_KontodatenExecute() { Edit_Bankverbindung(QString(), true); }
    // Tags.
    void Load_ETKKategorien(bool Reload);
    bool Load_ETKKunde(const QString& Kunden_ID, const QString& Kat_ID, int Standort_ID,
                       const QString& Kategorie);
    void Refresh_ETKKunde();
    void ToggleETK();
    bool Save_ETK();
    // Anamnesis and diagnoses.
    bool Load_Anamnese(const QString& Kunden_ID);
    bool Save_Anamnese();
    void Action_Neu_AnamneseExecute();
    void Action_NewDateAnamneseExecute();
    bool Load_Diagnosen(const QString& Kunden_ID, int Standort_ID, int Kind);
    void Load_ICD10(const QString&, int) {}
    bool Save_ICD10();
    // Prescriptions and contracts: the lists and one page per opened prescription or contract.
    bool Load_KundeRezepte(const QString& Kunden_ID);
    bool Load_KundeVertraege(const QString& Kunden_ID);
    // Finds or creates, loads and shows the page; true when a page is shown.
    bool Load_RezeptFrame(const QString& Kunden_ID, const QString& Rezept_ID, int FormVersion,
                          TKundeRezeptPage*& Page, int Kind);
    bool Load_VertragFrame(const QString& Kunden_ID, const QString& Vertrag_ID, TKundeVertragPage*& Page);
    // Every page in tab order; the first that fails stops the save and is shown.
    bool Save_AllRezepte();
    bool Save_AllVertraege();
    void Cancel_AllRezepte();
    void Cancel_AllVertraege();
    // Puts the active card's insurer and card id into the prescription's record, which is left in
    // edit for the caller to write; with Ask only after a Yes. False when nothing was put.
    bool SetKassendatenInRezept(TDataSet* DataSet, bool Ask);
    // Reopens a finished prescription; false when there was none to reopen. Held off by another
    // workstation, the refusal is shown and the action ends silently (EAbort).
    bool ResetRezeptFertig(const QString& Rezept_ID, int RezeptArtID);
    // Deletes the list's current contract unless invoices were made for it.
    void DeleteVertrag(TClientDataSet* List);
    void AddRezeptReportDataSets();
    void AddVertragReportDataSets();
    // The page of the selected prescription tab while the page "Rezepte" shows it.
    TKundeRezeptPage* GetActiveRezeptFrame();
    // The pages in tab order.
    QList<TKundeRezeptPage*> RezeptPages() const;
    QList<TKundeVertragPage*> VertragPages() const;
    // The page of the given tab; nullptr for the overview.
    TKundeRezeptPage* RezeptPageOfTab(int Index) const;
    TKundeVertragPage* VertragPageOfTab(int Index) const;
    void TabSet_RezepteChange(int NewTab);
    void TabSet_VertraegeChange(int NewTab);
    void Action_Load_Kunde_RezeptExecute();
    void Action_Load_Kunde_VertragExecute();
    void Action_Neu_RezeptExecute();
    void Action_Neu_VertragExecute();
    void Action_SetKassenNummerActiveRezeptExecute();
    void Action_VO_ReaktivierenExecute();
    void Action_Rezept_DuplikationExecute();
    void Action_CloseActiveRezeptExecute();
    void Action_Vertrag_Alt_Laufzeit_EditExecute();
    // Enabling of the context menu's entries, run each time it opens.
    void PopupMenu_Frame_ContextPopup();
    void PopupMenu_Vertraege_AltPopup();
    // Insurance-card data and the customer card.
    bool Load_KVKDaten(const QString& Kunden_ID);
    void Load_Kasse(const QString& KK_Nummer, bool WithMessage, const QString& KassenName);
    // Writes the edited card row of ClientDS: an active row archives the customer's other rows.
    bool Save_KVKDaten(TClientDataSet* ClientDS, bool IsActiveKVK);
    // True when a corrected, unfinished prescription uses the card row.
    bool isKVKReadOnly(const QString& KVK_ID, int StID, bool doMsg);
    bool GetKVKGueltigToday(const QString& FKVKMonthYear);
    // Validity of the card just read; an expired card asks whether to go on.
    bool IsKVKGueltig();
    void Reload_KVKAfterEdit();
    // Whether the customer's active card carries an insurer number.
    bool HasKVKDaten();
    bool Read_KVKCard(const QString& Kunden_ID);
    bool SetKVKDatenInStammdaten();
    static bool IsKVKDatenGeaendert(const TDataSet* DataSet, const TOstraDevCardReader* Reader);
    void Write_Kundenkarte(const QString& Kunden_ID);
    void BitBtn_Read_KVK_CardClick();
    void BitBtn_KVK_Daten_SetOnCustomerDataClick();
    void BitBtn_DLG_KVKClick();
    void Action_Write_KundenkarteExecute();
    // The main window's insurance-card terminal; nullptr without a main window.
    static TOstraDevCardReader* KVKReader();

    // Master data.
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Stammdaten;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Orte;
    TDataSource DataSource_Kunde_Stammdaten, DataSource_Kunde_Orte, DataSource_Anreden, DataSource_Titel;
    QStringList UpdateFieldsKundenMaster, UpdateFieldsKundenDetails, InsertFieldsKundenMaster,
        InsertFieldsKundenDetails;

    QTabWidget* PageControl_Kunde = nullptr;
    QWidget* TabSheet_Kundenstammdaten = nullptr;
    QWidget* TabSheet_Kunde_Anamnese = nullptr;
    QWidget* TabSheet_Kunde_Rezepte = nullptr;
    QWidget* TabSheet_Kunde_Vertraege = nullptr;
    QWidget* TabSheet_Kunde_Dokumente = nullptr;
    QWidget* TabSheet_Kunde_Etiketten = nullptr;
    TDBEdit* DBEdit_Vorname = nullptr;
    TDBEdit* DBEdit_Nachname = nullptr;
    TDBEdit* DBEdit_Namenszusatz = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Geburtsdatum = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Anrede = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Titel = nullptr;
    TDBEdit* DBEdit_Strasse = nullptr;
    QLineEdit* Edit_PlZ = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Ort = nullptr;
    QLabel* Image_Kunde_Bemerkungen = nullptr;
    TDBCheckBox* DBCheckBox_Kunde_Aktiv = nullptr;
    TDBCheckBox* DBCheckBox_Kunde_Schichtdienst = nullptr;
    QLabel* Label_Kunde_Bemerkungen = nullptr;
    QTabBar* TabSet_KVK_Kontaktdaten = nullptr;
    QStackedWidget* OstraDevPanelControl_KVK_Kontaktdaten_Bank = nullptr;
    QWidget* OstraDevPCPanel_KVK = nullptr;
    QWidget* OstraDevPCPanel_Kontaktdaten = nullptr;
    QWidget* OstraDevPCPanel_Bank = nullptr;
    QWidget* Panel_Container_Kunde_Kurse = nullptr;
    QTabBar* TabSet_Rezepte = nullptr;
    QTabBar* TabSet_Vertraege = nullptr;
    QAction* Action_Save_Kunde_MasterDetailData = nullptr;
    QAction* Action_Cancel_Kunde_MasterDetailData = nullptr;
    QAction* Action_Init_Kunde_Bemerkungen = nullptr;
    QAction* Action_Write_Kundenkarte = nullptr;
    QAction* Action_Vertrag_Alt_Laufzeit_Edit = nullptr;
    QAction* Action_Neu_Kontakt = nullptr;
    QAction* Action_Neu_Kontodaten = nullptr;
    QAction* Action_Neu_Anamnese = nullptr;
    QAction* Action_Neu_Bemerkung = nullptr;
    QAction* SetDataChangedSubframeAction = nullptr;
    QToolButton* ToolButton_Kunde_Bemerkungen = nullptr;
    QTimer* Timer__Bemerkungen = nullptr;
    // The image the remarks button shows (7 or 8 while blinking) and the save and cancel images.
    int BemerkungImageIndex = 7;
    int SaveImageIndex = 2;
    int CancelImageIndex = 10;
    int KundenkarteImageIndex = 12;

    // Contacts.
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Kontaktdaten;
    TDataSetProvider DataSetProvider_TelFaxMo, DataSetProvider_Internet, DataSetProvider_Messaging,
        DataSetProvider_Kontakt_EditView;
    TClientDataSet ClientDataSet_TelFaxMo, ClientDataSet_Internet, ClientDataSet_Messaging,
        ClientDataSet_Kontakt_EditView;
    TDataSource DataSource_TelFaxMo, DataSource_Internet, DataSource_Messaging, DataSource_Kontakt_EditView,
        DataSource_Kontaktarten;
    TOstraDevDbGrid* OstraDevDbGrid_Kontakt_TelFaMo = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kontakt_Internet = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kontakt_Messaging = nullptr;
    std::unique_ptr<TOstraDevDbGridDesigner> OstraDevDbGridDesigner_Kontakte;
    TImageList* ImageList_Kontakte = nullptr;
    QGroupBox* GroupBox_Kontakt_EditView = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kontaktart = nullptr;
    TDBEdit* DBEdit_Kontakt = nullptr;
    TDBMemo* DBEdit_Kontakt_Bemerkung = nullptr;
    TDBRadioGroup* DBRadioGroup_Kontakt_Status = nullptr;
    QCheckBox* DBCheckBox_Erreichbarkeit_1 = nullptr;
    QCheckBox* DBCheckBox_Erreichbarkeit_2 = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Erreichbarkeit1von = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Erreichbarkeit1bis = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Erreichbarkeit2von = nullptr;
    TOstraDevDbDateTimePicker* DBEdit_Erreichbarkeit2bis = nullptr;
    // Bank accounts.
    std::unique_ptr<TADOQuery> ADOQuery_Bankverbindungen;
    TDataSource DataSource_Bankverbindungen;
    TOstraDevDbGrid* OstraDevDbGrid_Kunde_Bankdaten = nullptr;
    // Tags.
    TDataSetProvider DataSetProvider_ETK_Kategorien, DataSetProvider_ETK_Kunde;
    TClientDataSet ClientDataSet_ETK_Kategorien, ClientDataSet_ETK_Kunde;
    std::unique_ptr<TADOQuery> ADOQuery_ETK_Kunde;
    TDataSource DataSource_ETK_Kategorien, DataSource_ETK_Kunde;
    TOstraDevDbGrid* OstraDevDbGrid_Etiketten_Kategorien = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Etiketten_Werte = nullptr;
    // Anamnesis and diagnoses.
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Anamnese;
    TDataSource DataSource_Kunde_Anamnese;
    TDBMemo* DBMemo_Kunde_Anamnese = nullptr;
    TMemTable ClientDataSet_Kunde_Diagnosen;
    TDataSource DataSource_Kunde_Diagnosen;
    TOstraDevDbGrid* OstraDevDbGrid_Diagnosen = nullptr;
    QCheckBox* CheckBox_Diagnosen_Therapieziele = nullptr;
    TMemTable ClientDataSet_Kunde_ICD_10;
    // Insurance-card data.
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_KVKDaten;
    TDataSetProvider DataSetProvider_Kunde_KVKDaten, DataSetProvider_KKassen;
    TClientDataSet ClientDataSet_Kunde_KVKDaten, ClientDataSet_KKassen;
    TDataSource DataSource_Kunde_KVKDaten;
    QPushButton* BitBtn_Read_KVK_Card = nullptr;
    QPushButton* BitBtn_KVK_Daten_SetOnCustomerData = nullptr;
    QPushButton* BitBtn_DLG_KVK = nullptr;

    // Prescriptions.
    TOstraDevPanelControl* OstraDevPanelControl_Rezepte = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Rezepte_Uebersicht = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Rezepte_alle;
    TDataSetProvider DataSetProvider_Rezepte_aktiv, DataSetProvider_Rezepte_fertig;
    TClientDataSet ClientDataSet_Kunde_Rezepte_aktiv, ClientDataSet_Kunde_Rezepte_fertig;
    TDataSource DataSource_Kunde_Rezepte_aktiv, DataSource_Kunde_Rezepte_fertig;
    TOstraDevDbGrid* OstraDevDbGrid_Rezepte_Aktuell = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Rezepte_Alt = nullptr;
    QAction* Action_Neu_Rezept = nullptr;
    QAction* Action_Load_Kunde_Rezept = nullptr;
    QAction* Action_SetKassenNummerActiveRezept = nullptr;
    QAction* Action_VO_Reaktivieren = nullptr;
    QAction* Action_Rezept_Duplikation = nullptr;
    QAction* Action_CloseActiveRezept = nullptr;
    QAction* Action_VO_Belegnummer_drucken = nullptr;
    // Contracts.
    TOstraDevPanelControl* OstraDevPanelControl_Vertraege = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Vertraege_Uebersicht = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Vertraege;
    TDataSetProvider DataSetProvider_Vertraege_Aktuell, DataSetProvider_Vertraege_Alt;
    TClientDataSet ClientDataSet_Kunde_Vertraege_Aktuell, ClientDataSet_Kunde_Vertraege_Alt;
    TDataSource DataSource_Kunde_Vertraege_Aktuell, DataSource_Kunde_Vertraege_Alt;
    TOstraDevDbGrid* OstraDevDbGrid_Vertraege_Aktuell = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Vertraege_Alt = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_Vertrag_Details_Aktuell = nullptr;
    TVertragDetailsView* Frame_Vertrag_Details_Aktuell = nullptr;
    QMenu* PopupMenu_Vertraege_Alt = nullptr;
    QAction* Action_Neu_Vertrag = nullptr;
    QAction* Action_Load_Kunde_Vertrag = nullptr;
    // Course assignments and the course dates of a period with the customer's attendance.
    bool Load_Kurszuordnungen(const QString& Kunden_ID, const QString& Standort_ID);
    void Refresh_Kurszuordnungen();
    bool Load_Kurstermine(const QString& Kunden_ID, const QString& Standort_ID, TDateTime Von, TDateTime Bis);
    void Refresh_Kurstermine(bool Flag = false);
    // Course assignments of customers were saved in this program: this customer's are read again.
    void KurszuordnungenGeschrieben(int StandortID, const QStringList& Kunden_IDs);
    void DeleteKurszuordnung(const QString& Kunden_ID, const QString& RKV_ID, TDateTime GueltigAb,
                             const QString& Serien_ID, const QString& Standort_ID);
    void Show_Kurszuweisung(const QString& Rezept_ID, const QString& Kunden_ID, const QString& Standort_ID,
                            const QString& RezeptArtID);
    void Action_Load_DLGKuzuExecute();
    void Action_Delete_KuzuExecute();
    void TabSet_Kunde_KurseChange(int Index);
    void OstraDevPanelControl_Kunde_KursePanelChange();
    // The prescription or contract list whose row "Kurszuordnung vornehmen" assigns: the one
    // with the focus; nullptr when neither has it.
    TOstraDevDbGrid* KurszuordnungQuelle() const;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Kurszuordnungen;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Kurstermine;
    TDataSource DataSource_Kunde_Kurszuordnungen, DataSource_Kunde_Kurstermine;
    QTabBar* TabSet_Kunde_Kurse = nullptr;
    QStackedWidget* OstraDevPanelControl_Kunde_Kurse = nullptr;
    QWidget* OstraDevPCPanel_Kunde_Kurse_Zuordnungen = nullptr;
    QWidget* OstraDevPCPanel_Kunde_Kurse_Termine = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kunde_Kurszuordnugen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kunde_Kurse_Termine = nullptr;
    QLabel* Label_Kuzu_GueltigAb = nullptr;
    QLabel* Label_Kuzu_GueltigBis = nullptr;
    QCheckBox* CheckBox_ShowKuzuAktive = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_KurstermineVon = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_KurstermineBis = nullptr;
    QAction* Action_Load_DLGKuzu = nullptr;
    QAction* Action_Delete_Kuzu = nullptr;

    // Documents.
    void Load_Dokumente(const QString& Kunden_ID);
    void AddDokument(const QString& FileName);
    void DeleteDokument();
    void Action_Dokument_AddExecute();
    void Action_DokumentArchivExecute();
    void Action_Dokument_InfoExecute();
    // Enables the context menu's course and document entries for where the focus is.
    void KurseDokumenteContextPopup();
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Dokumente;
    TDataSource DataSource_Kunde_Dokumente;
    QWidget* GridPanel_Dokumente = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kunde_Dokumente = nullptr;
    QCheckBox* CheckBox_Dokumente_Archiv = nullptr;
    QAction* Action_Dokument_Add = nullptr;
    QAction* Action_DokumentArchiv = nullptr;
    QAction* Action_Dokument_Info = nullptr;

    // Statement hook for the record's writes (tests read what was sent); empty in the program.
    static std::function<void(const QString& SQL)> OnStatement;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildStammdaten();
    void buildKontakte(QWidget* page);
    void buildBank(QWidget* page);
    void buildAnamnese();
    void buildEtiketten();
    void buildKVK(QWidget* page);
    void buildRezepte();
    void buildVertraege();
    // The actions and menu entries of the prescription and contract parts.
    void buildLeistungActions();
    // Frees the pages before the data sets they look up in go.
    void freeLeistungPages();
    // Takes a page out of its tab and panel and frees it once control is back in the event loop.
    void removeRezeptPage(int Index);
    void removeVertragPage(QWidget* Page);
    // Makes the page "Rezepte" or "Verträge" the shown one.
    void showLeistungSheet(QWidget* Sheet, TOstraDevKundenFrameTab Tab);
    void bindKVKLookups(TKundeRezeptPage& Page);
    // Opens the prescription or contract of a checked key as a page; true for any other key.
    bool openLeistung(const QString& Kunden_ID, const QString& Leistung_ID);
    void calcKVKFields(TDataSet& ds);
    // Writes the card row inside the caller's transaction; false when there was nothing to write.
    bool writeKVKRow(TClientDataSet& ds, bool IsActiveKVK);
    // Takes a written row into ClientDS and gives back its id reservation.
    void finishKVKSave(TClientDataSet& ds);
    void reserveKVKID(const TClientDataSet& ds);
    void releaseKVKReservation();
    void setPLZText(const QString& Text);
    void buildToolbar();
    void buildKurse();
    void buildDokumente();
    // An action of the course and document lists that runs Run guarded.
    QAction* newAction(const char* Name, const QString& Caption,
                       void (TFRAME_Kundenstammdaten_OstraDevCtrl::*Run)());
    void drawKurszuordnung(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    void drawDokument(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    // Handles the keys of the course and document lists; true when the key was used.
    bool kurseDokumenteKey(QObject* Watched, QKeyEvent* Key);
    bool Open_Kundenstammdaten(const QString& Kunden_ID);
    bool Save_Kundenstammdaten();
    void takeControlValues();
    void beforePostStammdaten();
    void afterPostStammdaten();
    void InitNewKunde();
    void SetFrameCaption();
    void ShowKundeKompakt(QWidget* Sheet);
    void pageShown(int index);
    void unparkKontaktPage();
    void execute(const QString& sql);
    void Reload_Kontakte();
    // Gives back the id of a new contact whose row was not written.
    void releaseKontaktReservation(bool EvenPending = false);
    void updateErreichbarkeitBoxes();
    void applyKontakt(TDataSet& delta, TUpdateKind kind);
    void fitStrasse();
    void applyETK(TDataSet& delta);
    void beforePostAnamnese();
    QList<TDataSet*> recordDataSets();

    TKundeStatus KundeStatus;
    bool FIsLoadingAnamnese = false;
    QWidget* DummyPCPanelCtrl = nullptr;
    bool FIsNewCustomer = true;
    bool FKontaktListLock = true;
    TOstraDevKundenFrameTabs FKundenTabs;
    QList<TFRAME_Kunde_Kompakt*> Loaded_FRAMES_Kunde_Kompakt;
    QString m_reservedKundenID; // a new customer's id while its reservation is held
    bool m_settingPLZ = false;
    // The page a reload of a stored customer keeps in front (after a save); none: the master data.
    QWidget* m_reloadSheet = nullptr;
    QString m_reservedKontaktID; // a new contact's id until its row is written
    QString m_reservedKVKID;     // a new card row's id until its row is committed

    // The pages; a prescription page always has its tab and panel at the same index, a contract
    // page whose contract could not be loaded has neither.
    struct TRezeptPageEntry
    {
        TKundeRezeptPage* Page = nullptr;
        QWidget* Widget = nullptr;
        int Kind = 0;
        QString ClassName;
    };
    struct TVertragPageEntry
    {
        TKundeVertragPage* Page = nullptr;
        QWidget* Widget = nullptr;
    };
    QList<TRezeptPageEntry> m_rezeptPages;
    QList<TVertragPageEntry> m_vertragPages;
};

void RegisterCustomerRecordModules();

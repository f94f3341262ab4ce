#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "customers/record/kundenpages.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dbcombobox.h"

#include <QFrame>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class TDBCheckBox;
class TDBEdit;
class TDBText;
class TOstraDevDbDateTimePicker;
class TOstraDevPCPanel;
class TOstraDevPanelControl;

// The binding drop-down: the full description of each prescription while the list is open,
// only its kind once it is closed.
class TVerordnungLookupComboBox : public TDBLookupComboBox
{
public:
    using TDBLookupComboBox::TDBLookupComboBox;
    void showPopup() override;
    void hidePopup() override;
};

// The grid of the cost items: only cells the rules allow open an editor, Enter moves on to the
// next column, and the flags are switched by the page rather than in place.
class TKostenGrid : public TOstraDevDbGrid
{
public:
    explicit TKostenGrid(QWidget* parent = nullptr);
    bool CanEditShow() override;
    std::function<bool(int Column)> CanEditColumn;
    // Keys the page handles (Insert, Ctrl+Delete, Space); true when it took the key.
    std::function<bool(QKeyEvent* Event)> OnKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nextColumn();
};

// One contract of the customer, as a page of the customer record: its services, the visits
// booked on it, the contract itself (binding, signing, term, payment) and its cost items with the
// amount open. Everything is written together when the record saves, in one transaction.
class TFRAME_Vertrag_Default : public QFrame, public TKundeVertragPage
{
public:
    // Only a customer record may own a page; any other owner is told so and no page is made
    // (silent abort).
    TFRAME_Vertrag_Default(QWidget* AOwner, int AVertragType);
    ~TFRAME_Vertrag_Default() override;

    // --- what the record calls ---
    QWidget* PageWidget() override { return this; }
    bool Load_Vertrag(const QString& Kunden_ID, const QString& Standort_ID,
                      const QString& Vertrag_ID) override;
    // True when the contract row is no longer being edited (an unloaded page counts as saved).
    bool Save_Vertrag() override;
    void Cancel_Vertrag() override { CancelVertrag(); }
    // True when services, costs and visits could be read again.
    bool CancelVertrag();
    void SetParentFrameKundeTabTitle() override;
    void SelectFirstTab() override;
    TColor PageColor() const override;
    TDataSet* VertragDataSet() override { return ADOQuery_Vertrag.get(); }
    TDataSet* LeistungenDataSet() override { return &ClientDataSet_Leistungen; }
    TDataSet* KostenDataSet() override { return &ClientDataSet_Kosten; }

    // Tells the record that the page's data changed.
    void SetDataChanged();
    // The caption of the contract's tab.
    QString TabTitle() const;

    // --- the contract row ---
    void CheckVertragsbeginn();
    void CheckVertragsende();
    void SetVertragControls();
    void UpdateBindungControls();
    void Button_LaufzeitClick();

    // --- services ---
    // "<": adds the chosen catalogue service, or with Replace puts it in place of the current one.
    void AssignVertragsleistung(bool Replace);
    void UpdateLeistungDetails();

    // --- visits ---
    void Button_Verlauf_NeuClick();
    void DeleteBesuch();
    void UpdateBesuchBoxen();

    // --- costs ---
    void NeuerKostenEintrag();
    void KostenEintragLoeschen();
    void Button_IntervallkostenClick();
    // Switches the selected flag (IV or IG) of the current item; true when one was switched.
    bool ToggleKostenFlag();
    // The open amount ("aktuelle Forderungen").
    void UpdateIntervallKosten();

    // Shows the tab's panel (0 to 3) and refreshes that page.
    void ShowPage(int Index);

    int Vertrag_VertragType = 0;
    TKundenRecordHost* FParentFrameKunde = nullptr;
    QString MyVertragId;
    QString MyKundenId;
    int MyStandortId = 0;
    // End of the last stored invoice period, NaN when nothing is billed.
    TDateTime FAbgerechnetBis = NullDate;

    // --- data ---
    std::unique_ptr<TADOQuery> ADOQuery_Vertrag;
    TDataSource DataSource_Vertrag;
    std::unique_ptr<TADOQuery> ADOQuery_Modelle;
    std::unique_ptr<TADOQuery> ADOQuery_Katalog;
    TDataSource DataSource_Katalog;
    std::unique_ptr<TADOQuery> ADOQuery_Dienstleister;
    TDataSource DataSource_Dienstleister;
    std::unique_ptr<TADOQuery> ADOQuery_Mitarbeiter;
    TDataSource DataSource_Mitarbeiter;
    TDataSource DataSource_KostenGruende;
    TDataSource DataSource_Zahlungsintervall;
    TDataSource DataSource_AbrechnenAm;
    TMemTable ClientDataSet_BindungTage;
    TDataSource DataSource_BindungTage;
    std::unique_ptr<TADOQuery> ADOQuery_Verordnungen;
    TDataSource DataSource_Verordnungen;
    std::unique_ptr<TADOQuery> ADOQuery_Bank_Kunde;
    TDataSource DataSource_Bank_Kunde;
    std::unique_ptr<TADOQuery> ADOQuery_Bank_Dienstleister;
    TDataSource DataSource_Bank_Dienstleister;

    std::unique_ptr<TADOQuery> ADOQuery_Leistungen;
    TDataSetProvider DataSetProvider_Leistungen;
    TClientDataSet ClientDataSet_Leistungen;
    TDataSource DataSource_Leistungen;
    std::unique_ptr<TADOQuery> ADOQuery_Besuche;
    TDataSetProvider DataSetProvider_Besuche;
    TClientDataSet ClientDataSet_Besuche;
    TDataSource DataSource_Besuche;
    TClientDataSet ClientDataSet_Besuch_Edit;
    TDataSource DataSource_Besuch_Edit;
    std::unique_ptr<TADOQuery> ADOQuery_Kosten;
    TDataSetProvider DataSetProvider_Kosten;
    TClientDataSet ClientDataSet_Kosten;
    TDataSource DataSource_Kosten;

    // --- controls ---
    QTabBar* TabSet_Vertrag_Default = nullptr;
    TOstraDevPanelControl* OstraDevPanelControl_Vertrag = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Leistungen = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Besuche = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Vertrag = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Kosten = nullptr;

    // Services.
    TDBText* DBText_Modellname = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Katalog = nullptr;
    QPushButton* Button_Leistung_Zuweisen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Leistungen = nullptr;
    QGroupBox* Panel_Leistung_Details = nullptr;
    TDBComboBox* DBComboBox_DPZ_Art = nullptr;
    TDBEdit* DBEdit_DPZ = nullptr;
    QGroupBox* GroupBox_Gueltigkeit = nullptr;
    TDBCheckBox* DBCheckBox_Gueltigkeit = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Leistung_Ab = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Leistung_Bis = nullptr;
    // "gültig am:" and the seven days, bits 0 to 7 of Wochentage.
    QList<TDBCheckBox*> DBCheckBox_Wochentage;

    // Visits.
    TOstraDevDbGrid* OstraDevDbGrid_Besuche = nullptr;
    QLabel* Label_Teilnahmen = nullptr;
    QPushButton* Button_Verlauf_Neu = nullptr;
    QGroupBox* Panel_Besuch_Details = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Besuch_Datum = nullptr;
    TDBEdit* DBEdit_Besuch_Bemerkung = nullptr;
    QGroupBox* GroupBox_Einzelleistungen = nullptr;
    QList<TDBCheckBox*> DBCheckBox_Leistungen;

    // Contract.
    TVerordnungLookupComboBox* DBLookupComboBox_Verordnung = nullptr;
    TDBCheckBox* DBCheckBox_Sofort = nullptr;
    QLabel* Label_Bindung_Zum = nullptr;
    TDBLookupComboBox* DBLookupComboBox_BindungTag = nullptr;
    QLabel* Label_Bindung_Monat = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Anbieter = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Vermittler = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_Vertragsabschluss = nullptr;
    TDBEdit* DBEdit_Modellname = nullptr;
    QLabel* Label_Laufzeit_Status = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigBis = nullptr;
    QPushButton* Button_Laufzeit = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Zahlungsintervall = nullptr;
    TDBLookupComboBox* DBLookupComboBox_AbrechnenAm = nullptr;
    // "Barzahler", "Lastschrift", "per Rechnung", "Kreditkarte": ZahlungsArt 1 to 4.
    QList<TDBCheckBox*> DBCheckBox_Zahlungsart;
    TDBLookupComboBox* DBLookupComboBox_Konto_Kunde = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Konto_Anbieter = nullptr;
    TDBCheckBox* DBCheckBox_Lastschrift = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_LastschriftVon = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_LastschriftBis = nullptr;

    // Costs.
    QLabel* Label_AbgerechnetBis = nullptr;
    TKostenGrid* OstraDevDbGrid_Kosten = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kosten_Grund = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Kosten_Intervall = nullptr;
    QPushButton* Button_Kosten_Neu = nullptr;
    QPushButton* Button_Kosten_Loeschen = nullptr;
    QPushButton* Button_Intervallkosten = nullptr;
    QGroupBox* GroupBox_Forderungen = nullptr;
    QLabel* Label_Forderung_Ab = nullptr;
    QLabel* Label_Forderung_Bis = nullptr;
    QLabel* Label_Forderung_Betrag = nullptr;
    QLabel* Label_Forderung_Meldung = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildLeistungen();
    QWidget* buildBesuche();
    QWidget* buildVertrag();
    QWidget* buildKosten();
    void setupVertragQuery();
    void setupListen();

    // Loading.
    bool openList(TADOQuery& Query, const QStringList& Sql);
    bool loadLookups();
    bool Load_Verordnungen();
    bool Load_Bank_Kunde();
    void Load_Bank_Dienstleister();
    bool Load_Leistungen();
    bool Load_Kosten();
    bool Load_Besuche();
    bool openVertrag();
    void afterOpenVertrag();
    void correctLaufzeit();
    void calcVertragFields(TDataSet& ds);
    void showAuswahl(TDBLookupComboBox* Box);

    // Writing.
    bool hasPendingWrites();
    void postPendingEdits();
    void writeAll();
    void writeVertragRow();
    void writeLeistung(TDataSet& Delta, TUpdateKind Kind);
    void writeKosten(TDataSet& Delta, TUpdateKind Kind);
    void writeBesuch();
    void execute(const QString& SQL);
    QStringList vertragFieldNames() const;
    void afterSaved();

    // Handlers of the lists.
    void beforePostKosten(TDataSet& ds);
    bool kostenPostenDa() const;
    // The start of a new cost item: the day after the billed time, none while nothing is billed.
    TDateTime neuerKostenBeginn() const;
    void kostenIntervallArtChanged();
    void leistungenChanged();
    void dpzArtChanged();
    void gueltigkeitClicked();
    void wochentageChanged();
    void besucheScrolled();
    void besuchEditStateChanged();
    bool besuchEditing() const;
    void updateKostenButtons();
    void updateAbgerechnetBisLabel();

    TDateTime today() const;
    bool rowEditing() const;

    bool m_loading = false;
    bool m_rowWritten = false;
    bool m_insertingKosten = false;
    // The date rules are at work (asking, or taking a date back).
    bool m_checkingDates = false;
    // The renewals (runtime rows) an end before their start takes back with the next save.
    QList<int> m_laufzeitZurueck;
    // The start and end the date rules last accepted.
    TDateTime m_acceptedAb = NullDate;
    TDateTime m_acceptedBis = NullDate;
};

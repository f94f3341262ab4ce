#pragma once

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
class QLabel;
class QTabBar;
class TADOQuery;
class TAbrechnungVerlaufFrame;
class TButtonGroup;
class TCheckAr;
class TDBCheckBox;
class TDBEdit;
class TField;
class TOstraDevDbDateTimePicker;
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
    // True when everything of the page was written (or nothing was pending).
    bool Save_Rezept() override;
    void Cancel_Rezept() override;
    void SetDefaultRezeptData() override;
    // The visit history; the visit page fills it.
    void Load_Rezeptverlauf(int Standort_ID, const QString& Rezept_ID) override;
    void Load_Rezeptverlauf();
    TColor RezeptElementsColor() const override { return m_rezeptElementsColor; }
    void SetRezeptElementsColor(TColor Value) { m_rezeptElementsColor = Value; }

    // --- hooks of the kind pages ---
    virtual void AfterLoad_Rezept() {}
    virtual void Save_RezeptSubdata() {}
    virtual void Reload_RezeptSubdata();
    virtual bool Check_DataComplete();
    virtual void Save_RezeptVerlauf() {}
    // Whether a save would write anything: the record being edited, or visits or a kind page's
    // own data with unsaved changes (pages that hold such data extend it).
    virtual bool HasPendingChanges();
    // The data sets a cancel resets; kind pages add theirs.
    virtual QList<TDataSet*> PageDataSets();

    // --- shared operations ---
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

    // Each statement the page writes (tests read what was sent); empty in the program.
    static std::function<void(const QString& SQL)> OnStatement;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Makes the record read-only but for its corrected flag, and greys the page's controls.
    virtual void ApplyKorrigiertState(bool Korrigiert);

private:
    void build();
    QWidget* buildBasisdaten();
    QWidget* buildVerwaltung();
    void setupRecordQuery();
    void beforePostRezept();
    void afterPostRezept();
    void afterOpenRezept();
    void execute(const QString& SQL);
    bool isFinishedInDatabase();
    // Cancels every edit of the page's data sets and drops their unsaved changes.
    void discardPageEdits();
    // Data fields of the record that are columns of the prescription's table.
    QStringList tableFieldNames() const;
    void korrigiertClicked();
    void showIKBeschreibung();
    TDateTime lastVisitDay();

    std::unique_ptr<TADOQuery> m_rezept;
    TClientDataSet m_rezeptverlauf;
    QLabel* m_labelTitle = nullptr;
    QLabel* m_labelSubtitle = nullptr;
    QString m_table;
    TColor m_rezeptElementsColor;
    bool m_abrechnungsrecht = false;
    bool m_loading = false;
};

// The colours of a prescription kind, as its pages, lists and details show it.
void RezeptKindColors(int Kind, TColor& ElementsColor, TColor& FontColor);

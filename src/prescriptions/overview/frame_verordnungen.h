#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "prescriptions/arstufe.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TADOQuery;

// The eighteen filters of the prescription overview, in the order of their drop-down.
enum TVerordnungenFilter
{
    vfAbzurLeistung = 0,
    vfAlle = 1,
    vfArzt = 2,
    vfBereitgestellt = 3,
    vfEndabgerechnet = 4,
    vfEtiketten = 5,
    vfFaelligEndabrechnung = 6,
    vfFehlendeAngaben = 7,
    vfFertige = 8,
    vfGenehmigungLaeuftAus = 9,
    vfInterneKennung = 10,
    vfKostentraeger = 11,
    vfAbwesenheit = 12,
    vfLaufzeit = 13,
    vfNeueTeilnahmen = 14,
    vfBaldEnde = 15,
    vfVertragsbindung = 16,
    vfAbgelaufenOhneTN = 17,
    vfCount = 18
};

// How a filter shows itself: its text in the drop-down, the caption of its own column, the label
// and hint of its value edit (none for a filter that takes no value) and the column's look.
struct TVerordnungenFilterDef
{
    QString Text;
    QString Caption;
    QString EditLabel;
    QString EditHint;
    bool Visible = true;
    bool LeftAligned = true;
};
const TVerordnungenFilterDef& VerordnungenFilterDef(int Filter);

// The values typed for the filters that take one, kept while the frame lives.
struct TVerordnungenFilterWerte
{
    QString FilterKasse;
    QString FilterRezeptKennung;
    QString FilterAbwesend;
    QString FilterVRE;
    QString FilterGenehmigung;
    QString FilterArzt;
    QString FilterNeueTN;
    QString FilterEtikette;
    QString FilterBereitstellung;
    QString FilterVertrag;
    QString FilterAbzurLeistung;
    QString FilterFehlendeAngaben;
    QString FilterFertige;
    QString FilterLaufzeit;

    // The value a filter keeps; nullptr for the filters that take none.
    QString* FilterWert(int Filter);
};

// What the list is asked for, beside the filter values.
struct TVerordnungenAbfrage
{
    int Filter = vfBereitgestellt;
    int Art = 0; // 0 all, 1 Rehasport only, 2 Funktionstraining only
    bool InaktiveKunden = false;
    bool ArchivierteVO = false;
    QString Suchtext;
    int StandortID = 0;
    TDateTime Heute = NullDate; // the server's date
    // Other locations' prescriptions share the table (a chain on one server): the location's own
    // are read through their index instead of reading the whole table (except for the tags, which
    // lead from the tagged customers).
    bool WeitereStandorte = false;
};

// The statement of the overview as its lines. Day and unit limits that are not numbers from 0
// to 999 are set back to their defaults in Werte.
QStringList VerordnungenSQL(const TVerordnungenAbfrage& Abfrage, TVerordnungenFilterWerte& Werte);
// The statement the overview runs: the rows of VerordnungenSQL, with the conditions that need no
// counts checked first and the visit counts read from those kept beside the visits.
QStringList VerordnungenListeSQL(const TVerordnungenAbfrage& Abfrage, TVerordnungenFilterWerte& Werte);
// The text of the billing column: the provision or the latest billing of a prescription.
QString AnzeigeAR(TARStufe Stufe, qint64 cAR, bool Abgebrochen);
// "Reha", "Fkt", "?" or "??" from the prescription's key.
QString AnzeigeVOArt(const QString& Rezept_ID);

// The Rehasport and Funktionstraining prescriptions of the active location with their attendance
// and billing state, under one of eighteen filters: the billing staff's worklist.
class TFRAME_Verordnungen : public TFRAME_DEFAULT_LIST_OstraDevCtrl, public TVerordnungenFilterWerte
{
public:
    explicit TFRAME_Verordnungen(QWidget* parent = nullptr);
    ~TFRAME_Verordnungen() override;

    bool isOnLoad = false;

    std::unique_ptr<TADOQuery> ADOQuery_VO;
    TDataSource DataSource_VO;
    QComboBox* ComboBox_Filter_Verordnungen = nullptr;
    QComboBox* ComboBox_Filter_Art_VO = nullptr;
    QLabel* Label_Flex = nullptr;
    QLineEdit* Edit_Flex = nullptr;
    QCheckBox* CheckBox_AlleKunden = nullptr;
    QCheckBox* CheckBox_archivierteVO = nullptr;
    QToolButton* ToolButtonArchivieren = nullptr;
    QAction* Action_LoadSelectedKN = nullptr;
    QAction* Action_KNBemerkungen = nullptr;
    QAction* Action_LoadKNVO = nullptr;
    QAction* Action_VOohneTNinsArchiv = nullptr;
    QMenu* PopupMenu = nullptr;

    void AfterConstruction() override;
    void OnShow() override;
    bool CanPrint() override;
    void ExtRefreshExecute() override;
    void InitFrameExecute() override;
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void ComboBox_Filter_VerordnungenChange();
    void Edit_FlexKeyPress(QChar Key);
    void CheckBox_AlleKundenClick();
    void CheckBox_archivierteVOClick();
    void ADOQuery_VOAfterOpen();
    void ADOQuery_VOCalcFields();
    void OstraDevDbGrid_MasterdataDrawColumnCell(TOstraDevDbGrid* Sender, const QRect& Rect, int DataCol,
                                                 TOstraDevColumn* Column, TGridDrawState State);
    void OstraDevDbGrid_MasterdataCellDblClick();
    void PopupMenuPopup();
    void Action_LoadSelectedKNExecute();
    void Action_LoadKNVOExecute();
    void Action_KNBemerkungenExecute();
    void Action_VOohneTNinsArchivExecute();

    void LoadVerordnungen();
    void SetupFlexFilter();
    void ShowFlexFilterValue();
    // The filter text as a number from 0 to 999; otherwise Filter is set back to Default, which
    // is then used.
    static int GetFilterDays(QString& Filter, const QString& Default);
    // The day Days days from Heute (before it for a negative number) as a quoted date literal.
    static QString FilterDateSQL(TDateTime Heute, int Days);
    static QString LikeSQL(const QString& Text);

    // The chosen filter.
    int Filter() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void defineFields();
    bool onRecord() const;
    QString current(const char* field) const;
    TDateTime serverToday() const;

    // A refresh asked for while the frame was hidden; the list is read again when it shows.
    bool m_refreshPending = false;
    // Whether other locations have prescriptions in the table, asked once per location.
    std::optional<std::pair<int, bool>> m_weitereStandorte;
    bool m_archiving = false;
    // The text the user last typed into the value edit, the filter it was typed for (-1: none) and
    // whether it was confirmed with Enter there.
    QString m_flexGetippt;
    int m_flexGetipptFuer = -1;
    bool m_flexBestaetigt = false;
};

/*
 * Builds and runs the page of one prescription, as Rehasport or Funktionstraining, on top of the
 * query and the tab control it takes from its base. The constructor creates the controls bound to
 * that query and keeps just the tabs of its kind; opening a record then installs rules on some
 * fields and loads the ticked diseases and the consent to electronic signatures. Clicks and typing
 * run through Set... handlers that write codes and derived values into the query being edited,
 * with flags that stop one handler from setting off another. The consent lives in a dataset of its
 * own, so it takes part separately in the change check, the save and the step after the save.
 * Before a save, missing values are filled in where they can be derived and the rest is reported
 * as a warning.
 */
#include "prescriptions/frame_rezept_reha_funktion_2011.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/tabbedpanels.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/reharegeln.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

using namespace rehaui;

namespace {

// The reason for a follow-up prescription, the same on the Rehasport and Funktionstraining pages.
void addFolgeBegruendung(QWidget* page, TDataSource* s, const char* name)
{
    auto* folge = group(page, QStringLiteral(" Begründung bei Folgeverordnung "), name);
    addBox(folge, s, "DBCheckBox_BegFoVo", QStringLiteral("Begründung für Folgeverordnung"), "BegFoVo",
           QStringLiteral("1"));
    // The static_cast takes for granted that group() lays its box out with a QVBoxLayout; nothing
    // checks it at run time, so a different layout there would break this call.
    auto* folgeGrid = new QGridLayout;
    static_cast<QVBoxLayout*>(folge->layout())->addLayout(folgeGrid);
    addEdit(folgeGrid, 0, folge, s, "DBEdit_BegFoVo_Text", QStringLiteral("Begründung:"), "BegFoVo_Text");
    page->layout()->addWidget(folge);
}

// The first participation, the month and year of the printed form. The day, which it does not
// show, is the first of the month, so that a typed month never meets a day it lacks (today the
// 31st, February typed); its years are read as the form prints them. Emptied by any of its
// keys, it asks the page's own question.
class TErstteilnahmePicker : public TOstraDevDbDateTimePicker
{
public:
    using TOstraDevDbDateTimePicker::TOstraDevDbDateTimePicker;

    // Empties the first participation; false when it keeps its date.
    std::function<bool(bool Confirm)> OnClear;

protected:
    // The date an empty picker starts from: the one the base class proposes, moved to the first of
    // its month, so that an entry begins with a day every month has.
    QDateTime emptyValue() const override
    {
        return ToQDateTime(reha::ErstteilnahmeMonat(FromQDateTime(TOstraDevDbDateTimePicker::emptyValue())));
    }
    // Readies the picker for typing. The window for two-digit years is set at each entry, and a
    // date already there is moved to the first of its month before the base class takes over.
    bool prepareEntry(bool fromEmpty) override
    {
        SetTwoDigitYearWindow(reha::ErstteilnahmeJahresfenster());
        if (!fromEmpty && date().day() != 1) {
            // The move to the first of the month is preparation and not an input of the user. Both
            // guards stand before setDateTime, and the blocked signals keep the picker's listeners
            // from taking it for a change: a date of 17 March becomes 1 March without a notice.
            const TUpdating updating(*this);
            const QSignalBlocker blocker(this);
            setDateTime(ToQDateTime(reha::ErstteilnahmeMonat(FromQDateTime(dateTime()))));
        }
        return TOstraDevDbDateTimePicker::prepareEntry(fromEmpty);
    }
    // Hands the decision to OnClear when the page has set it, so that the question and the write
    // to the field happen there. Without it the behaviour of the base class applies.
    bool userClears(bool confirm) override
    {
        return OnClear ? OnClear(confirm) : TOstraDevDbDateTimePicker::userClears(confirm);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Ctrl+Delete asks the page's question as the other clearing keys do. Here, not in a filter
        // of the page: a date being typed and refused keeps its key from acting, which a filter
        // would see first.
        if (event->key() == Qt::Key_Delete &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !DroppedDown()) {
            // The keypad flag is masked out above, so Ctrl+Delete works from the numeric keypad as
            // well, while a further Shift or Alt makes it another key. Accepting the event ends
            // its way here; on a read-only picker the key is therefore swallowed without clearing
            // anything.
            event->accept();
            if (!isReadOnly())
                CallGuarded([this] { userClears(true); });
            return;
        }
        TOstraDevDbDateTimePicker::keyPressEvent(event);
    }
};

// An empty place in Parent's layout that a control shared by several pages moves into.
QWidget* placeholder(QWidget* parent, const char* name)
{
    QWidget* place = column(parent);
    place->setObjectName(QString::fromLatin1(name));
    // Without margins of its own the place leaves the control that moves in lined up with its
    // neighbours, and takes no space for a frame while it is empty.
    place->layout()->setContentsMargins(0, 0, 0, 0);
    parent->layout()->addWidget(place);
    return place;
}

} // namespace

// The order matters here: the datasets and the lists of diseases and sports come first because the
// page builders read them, the builders create the places that the shared controls then move into,
// and the tabs follow once their panels exist.
TFRAME_Rezept_REHA_FUNKTION_2011::TFRAME_Rezept_REHA_FUNKTION_2011(QWidget* AOwner, int Kind)
    : TFRAME_Rezept_REHA_Base(AOwner, Kind)
{
    setObjectName(QStringLiteral("FRAME_Rezept_REHA_FUNKTION_2011"));
    isOnChangeHerzgruppe = false;

    ClientDataSet_REHA_Sonderfaelle.Name = QStringLiteral("ClientDataSet_REHA_Sonderfaelle");
    // AppendRecord in Fill_REHA_Sonderfaelle passes its values by position, so the order of these
    // three definitions has to match it: tick, running number, name.
    ClientDataSet_REHA_Sonderfaelle.FieldDefs().Add(QStringLiteral("SEL"), ftInteger);
    ClientDataSet_REHA_Sonderfaelle.FieldDefs().Add(QStringLiteral("lfdNr"), ftInteger);
    ClientDataSet_REHA_Sonderfaelle.FieldDefs().Add(QStringLiteral("Krankheit"), ftString, 100);
    DataSource_REHA_Sonderfaelle.SetDataSet(&ClientDataSet_REHA_Sonderfaelle);
    TClientDataSet& dsig = ClientDataSet_Einverstaentniserklaerung_DSig;
    dsig.Name = QStringLiteral("ClientDataSet_Einverstaentniserklaerung_DSig");
    // Load_DSigEinverstaendnis appends its row by position, so a new field belongs at the end or
    // its AppendRecord calls have to change along with it.
    dsig.FieldDefs().Add(QStringLiteral("Erteilt"), ftInteger);
    dsig.FieldDefs().Add(QStringLiteral("GueltigAb"), ftDate);
    dsig.FieldDefs().Add(QStringLiteral("GueltigBis"), ftDate);
    dsig.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftString, 20);
    dsig.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    // The consent is edited in a dataset apart from the prescription query, so it has to report
    // its own changes to the page.
    dsig.AfterEdit = [this](TDataSet&) { SetDataChanged(); };
    DataSource_Einverstaentniserklaerung_DSig.SetDataSet(&dsig);

    // A value computed for display, with no column of its own: CalcKindFields sets it to 1 or 0
    // and the participation box on the approval page shows it.
    ADOQuery_Rezept()->AddCalcField(QStringLiteral("Calc_Cbx_Erstteilnahme"), ftInteger);

    // Each page fills just the lists of its own kind and leaves the other two empty, so code that
    // uses them has to ask isRehasport() first. They must be filled before buildEmpfRehasport,
    // which takes the height of its grid from the number of diseases.
    if (isRehasport()) {
        REHA_Sportarten_CheckBoxen = reha::RehaSportartCheckBoxen();
        REHA_Sonderfaelle_CheckBoxen = reha::RehaSonderfaelle();
    } else {
        FKT_Sportarten_CheckBoxen = reha::FktSportartCheckBoxen();
        FKT_Sonderfaelle_CheckBoxen = reha::FktSonderfaelleCheckBoxen();
    }

    extendBasisdaten();
    // The panels are created for both kinds so that the members are never null. A panel of the
    // other kind gets neither content nor a tab.
    OstraDevPCPanel_Empf_Rehasport = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Empf_Rehasport->setObjectName(QStringLiteral("OstraDevPCPanel_Empf_Rehasport"));
    OstraDevPCPanel_Empf_FkT = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Empf_FkT->setObjectName(QStringLiteral("OstraDevPCPanel_Empf_FkT"));
    OstraDevPCPanel_Herzsport = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Herzsport->setObjectName(QStringLiteral("OstraDevPCPanel_Herzsport"));
    OstraDevPCPanel_Kostenuebernahme = OstraDevPanelControl_Rezept_Default->NewPanel();
    OstraDevPCPanel_Kostenuebernahme->setObjectName(QStringLiteral("OstraDevPCPanel_Kostenuebernahme"));
    // Each layout installs itself on its panel. The calls further down go through
    // layout()->addWidget and would meet a null pointer without it.
    for (TOstraDevPCPanel* p : {OstraDevPCPanel_Empf_Rehasport, OstraDevPCPanel_Empf_FkT,
                                OstraDevPCPanel_Herzsport, OstraDevPCPanel_Kostenuebernahme})
        new QVBoxLayout(p);

    // The weekly-sessions group and the free recommended number are shared by the recommendation
    // pages: they start on the recommendation page of the kind and move onto the shown one.
    GroupBox_Empf_Einheiten = new QGroupBox(this);
    GroupBox_Empf_Einheiten->setObjectName(QStringLiteral("GroupBox_Empf_Einheiten"));
    auto* weekly = new QGridLayout(GroupBox_Empf_Einheiten);
    DBComboBox_Rehasport_EmpfAnzWo = new TDBComboBox(GroupBox_Empf_Einheiten);
    DBComboBox_Rehasport_EmpfAnzWo->setObjectName(QStringLiteral("DBComboBox_Rehasport_EmpfAnzWo"));
    DBComboBox_Rehasport_EmpfAnzWo->SetItems(
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    DBComboBox_Rehasport_EmpfAnzWo->SetDataSource(&DataSource_Rezept);
    DBComboBox_Rehasport_EmpfAnzWo->SetDataField(QStringLiteral("EmpfAnzProWoche"));
    // Choosing a number refreshes the hint at once, without waiting for the record to be saved.
    DBComboBox_Rehasport_EmpfAnzWo->OnChange = [this](QObject*) { Update_BegruendungHinweis(); };
    auto* weeklyLabel = new QLabel(QStringLiteral("Anzahl pro Woche:"), GroupBox_Empf_Einheiten);
    weeklyLabel->setBuddy(DBComboBox_Rehasport_EmpfAnzWo);
    weekly->addWidget(weeklyLabel, 0, 0);
    weekly->addWidget(DBComboBox_Rehasport_EmpfAnzWo, 0, 1, Qt::AlignLeft);
    Label_Begruendung_Hinweis =
        new QLabel(QStringLiteral("bei 3 Übungsveranstaltungen muss eine ärztliche Begründung vorliegen"),
                   GroupBox_Empf_Einheiten);
    Label_Begruendung_Hinweis->setObjectName(QStringLiteral("Label_Begruendung_Hinweis"));
    // The hint stays visible in grey and is only enabled by Update_BegruendungHinweis when 3
    // sessions a week are shown.
    Label_Begruendung_Hinweis->setEnabled(false);
    weekly->addWidget(Label_Begruendung_Hinweis, 1, 1);
    addEdit(weekly, 2, GroupBox_Empf_Einheiten, &DataSource_Rezept, "DBEdit_BegruendungDurchfuehrungProWoche",
            QStringLiteral("Begründung:"), "BegruendungDurchfuehrungProWoche");
    weekly->setColumnStretch(1, 1);
    // The edit at the left edge, its label beside it.
    Panel_AnzEmpfohlen = new QWidget(this);
    Panel_AnzEmpfohlen->setObjectName(QStringLiteral("Panel_AnzEmpfohlen"));
    auto* anzEmpfohlen = new QHBoxLayout(Panel_AnzEmpfohlen);
    anzEmpfohlen->setContentsMargins(0, 0, 0, 0);
    DBEdit_Rehasport_Einheiten_Empfohlen = new TDBEdit(Panel_AnzEmpfohlen);
    DBEdit_Rehasport_Einheiten_Empfohlen->setObjectName(
        QStringLiteral("DBEdit_Rehasport_Einheiten_Empfohlen"));
    DBEdit_Rehasport_Einheiten_Empfohlen->SetDataSource(&DataSource_Rezept);
    DBEdit_Rehasport_Einheiten_Empfohlen->SetDataField(QStringLiteral("AnzEmpfohlen"));
    anzEmpfohlen->addWidget(DBEdit_Rehasport_Einheiten_Empfohlen, 1);
    auto* anzEmpfohlenLabel = new QLabel(
        QStringLiteral("Übungseinheiten bei Abweichung von oben genannten Richtwerten"), Panel_AnzEmpfohlen);
    anzEmpfohlenLabel->setBuddy(DBEdit_Rehasport_Einheiten_Empfohlen);
    anzEmpfohlen->addWidget(anzEmpfohlenLabel, 2);
    // Typing a number of units of one's own turns the recommendation into the free one. When the
    // change comes from SetUebungseinheitenEmpfohlen, which sets the number back to 0, it must be
    // ignored, or the box just ticked would lose its code to the free one.
    DBEdit_Rehasport_Einheiten_Empfohlen->OnChange = [this](QObject*) {
        if (isOnClickCbxEmpfUEReha || !editing())
            return;
        // While this flag is up, a box click caused by the new code returns at the top of
        // SetUebungseinheitenEmpfohlen. The two flags thus cover the two directions between the
        // boxes and the number.
        isOnChangeDBEditEmpfUEReha = true;
        // Lowers the flag on every way out, also when a field refuses its value with an exception.
        // A flag left standing would make the boxes ignore all later clicks.
        struct Clear
        {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{isOnChangeDBEditEmpfUEReha};
        ADOQuery_Rezept()
            ->FieldByName(QStringLiteral("UebungseinheitenEmpfohlen"))
            .SetAsInteger(reha::EmpfehlungFreieAnzahl);
        postPending();
    };

    if (isRehasport())
        OstraDevPCPanel_Empf_Rehasport->layout()->addWidget(buildEmpfRehasport());
    else
        OstraDevPCPanel_Empf_FkT->layout()->addWidget(buildEmpfFkt());
    if (isRehasport())
        OstraDevPCPanel_Herzsport->layout()->addWidget(buildHerzsport());
    OstraDevPCPanel_Kostenuebernahme->layout()->addWidget(buildKostenuebernahme());
    extendVerwaltung();
    // The shared controls can move only now, because the places they go to are created by the
    // builders above. For Rehasport they start on the first recommendation page, and
    // PlaceEmpfEinheiten moves them when the tab changes.
    if (isRehasport()) {
        Panel_Empf_Einheiten_Reha->layout()->addWidget(GroupBox_Empf_Einheiten);
        Panel_Rehasport_Einheiten_Empfohlen->layout()->addWidget(Panel_AnzEmpfohlen);
    } else {
        Panel_Empf_Einheiten_Fkt->layout()->addWidget(GroupBox_Empf_Einheiten);
        // The Funktionstraining page has no place for a free number of units. The panel is still a
        // child of the frame itself, so it would show up at the frame's corner if it were not
        // hidden.
        Panel_AnzEmpfohlen->hide();
    }

    // The form's tabs; each kind drops the recommendation pages of the other.
    QTabBar* tabs = TabSet_Rezept_Default;
    // Removing and adding tabs changes the current index. With the signals blocked no handler runs
    // while the tabs and TabPanels do not match yet.
    tabs->blockSignals(true);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    TabPanels.clear();
    tabs->addTab(QStringLiteral("Basisdaten"));
    // TabPanels runs parallel to the tabs, so each addTab needs its panel at the same position.
    // The positions differ between the kinds: "Verwaltung" is index 5 for Rehasport and 4 for
    // Funktionstraining, which is why code should look a page up by its panel.
    TabPanels << OstraDevPCPanel_Verordnung_Basisdaten;
    if (isRehasport()) {
        tabs->addTab(QStringLiteral("Empfohlener Rehasport"));
        tabs->addTab(QStringLiteral("Empfohlener Herzsport"));
        TabPanels << OstraDevPCPanel_Empf_Rehasport << OstraDevPCPanel_Herzsport;
    } else {
        tabs->addTab(QStringLiteral("Empfohlenes Funktionstraining"));
        TabPanels << OstraDevPCPanel_Empf_FkT;
    }
    tabs->addTab(QStringLiteral("Kostenübernahme"));
    tabs->addTab(QStringLiteral("Rezeptverlauf"));
    tabs->addTab(QStringLiteral("Verwaltung"));
    TabPanels << OstraDevPCPanel_Kostenuebernahme << OstraDevPCPanel_Rezeptverlauf
              << OstraDevPCPanel_Rezept_Verwaltung;
    tabs->setCurrentIndex(0);
    tabs->blockSignals(false);
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { TabSet_Rezept_DefaultChange(index); });

    Label_VerordnungsArt_Reha_Fkt->setText(isRehasport() ? QStringLiteral("für Rehabilitationssport")
                                                         : QStringLiteral("für Funktionstraining"));
    ApplyRezeptColors();
    // Tab 0 has no place for the weekly group on a Rehasport page, so there this call only sets
    // the title. For Funktionstraining it puts the group on its single recommendation page, where
    // it then stays.
    PlaceEmpfEinheiten(0);
    // The rows must exist before a record is opened: Load_REHA_Sonderfaelle_Auswahl only sets
    // ticks in them and gives up when the list is not active.
    if (isRehasport())
        Fill_REHA_Sonderfaelle();
    // Until a record is loaded the diagnosis edits are locked. Load_Rezept then decides anew by
    // their content.
    CheckBox_Diagnose_Ziele_Aktive->setChecked(false);
    Apply_DiagnoseZieleAktiv();
    ScrollPanelContents(OstraDevPanelControl_Rezept_Default);
}

// The child controls are deleted by the QWidget base after this destructor has run and the members
// of this class are gone. Their ties to the data, and the hooks that would call back, are
// therefore cut first.
TFRAME_Rezept_REHA_FUNKTION_2011::~TFRAME_Rezept_REHA_FUNKTION_2011()
{
    DetachDataControls(this);
    TADOQuery& q = *ADOQuery_Rezept();
    for (const char* name : {"Anzahl", "Erstteilnahme"})
        if (TField* f = q.FindField(QString::fromLatin1(name))) {
            f->OnChange = nullptr;
            f->OnGetText = nullptr;
            f->OnSetText = nullptr;
        }
    // This hook holds a pointer to the page, so it must not outlive it; an edit arriving during
    // destruction would otherwise call into an object already half taken down.
    ClientDataSet_Einverstaentniserklaerung_DSig.AfterEdit = nullptr;
}

// --- building ---

void TFRAME_Rezept_REHA_FUNKTION_2011::extendBasisdaten()
{
    // Adds the diagnosis part of the form to the panel that the base has already built, and
    // creates the label, the box and the edits that the constructor goes on to use. It therefore
    // has to run before them.
    QWidget* panel = OstraDevPCPanel_Verordnung_Basisdaten;
    auto* page = new QWidget(panel);
    auto* layout = new QVBoxLayout(page);
    auto* info =
        new QLabel(QStringLiteral("Rehabilitationssport/Funktionstraining werden von den Krankenkassen "
                                  "insbesondere mit dem Ziel der Hilfe zur Selbsthilfe zur Verfügung "
                                  "gestellt."),
                   page);
    info->setWordWrap(true);
    layout->addWidget(info);
    // Stays empty here; the constructor writes the kind of prescription into it at its end.
    Label_VerordnungsArt_Reha_Fkt = new QLabel(page);
    Label_VerordnungsArt_Reha_Fkt->setObjectName(QStringLiteral("Label_VerordnungsArt_Reha_Fkt"));
    layout->addWidget(Label_VerordnungsArt_Reha_Fkt);
    CheckBox_Diagnose_Ziele_Aktive =
        new QCheckBox(QStringLiteral("Diagnose(n) - Schädigung - Therapieziele aktiv anzeigen"), page);
    CheckBox_Diagnose_Ziele_Aktive->setObjectName(QStringLiteral("CheckBox_Diagnose_Ziele_Aktive"));
    // Bound to clicked, which Qt sends for the user and not for setChecked. Code that sets the box
    // itself has to call Apply_DiagnoseZieleAktiv afterwards, as the constructor and
    // Init_DiagnoseZieleAktiv do.
    connect(CheckBox_Diagnose_Ziele_Aktive, &QCheckBox::clicked, this,
            [this] { Apply_DiagnoseZieleAktiv(); });
    layout->addWidget(CheckBox_Diagnose_Ziele_Aktive);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // These three edits are collected so that Apply_DiagnoseZieleAktiv can lock and release them
    // together. The secondary diagnosis and the ICD codes below are not in the list and stay open
    // whatever the box says.
    DiagnoseEdits
        << addEdit(
               grid, 0, page, &DataSource_Rezept, "DBEdit_Diagnose1",
               QStringLiteral("verordnungsrelevante Diagnose(n), gegebenenfalls relevante Nebendiagnose(n)"),
               "Diagnose1")
        << addEdit(grid, 1, page, &DataSource_Rezept, "DBEdit_Diagnose2",
                   QStringLiteral("Schädigung der Körperfunktionen und Körperstrukturen"), "Diagnose2")
        << addEdit(grid, 2, page, &DataSource_Rezept, "DBEdit_Diagnose3",
                   QStringLiteral("Ziel des Rehabilitationssports/Funktionstrainings"), "Diagnose3");
    addEdit(grid, 3, page, &DataSource_Rezept, "DBEdit_Nebendiagnose", QStringLiteral("Nebendiagnose"),
            "Nebendiagnose");
    auto* icd = group(page, QStringLiteral(" ICD-10-GM "), "GroupBox_ICD10");
    auto* icdGrid = new QGridLayout;
    static_cast<QVBoxLayout*>(icd->layout())->addLayout(icdGrid);
    addEdit(icdGrid, 0, icd, &DataSource_Rezept, "DBEdit_ICD10_HD", QStringLiteral("ICD-10-GM Hauptdiagnose"),
            "ICD10_HD");
    addEdit(icdGrid, 1, icd, &DataSource_Rezept, "DBEdit_ICD10_ND", QStringLiteral("ICD-10-GM Nebendiagnose"),
            "ICD10_ND");
    addBox(icd, &DataSource_Rezept, "DBCheckBox_eThB",
           QStringLiteral("erhöhter Teilhabebedarf für schwerstbehinderte Menschen"), "eThB",
           QStringLiteral("1"));
    layout->addWidget(icd);
    // Below the insurer and customer panel of the base.
    auto* base = static_cast<QVBoxLayout*>(panel->layout());
    base->addWidget(page);
}

// Stacks the kinds of sport, the recommended units with the list of diseases, the places for the
// shared controls and the reason for a follow-up. REHA_Sportarten_CheckBoxen must be filled before
// the call.
QWidget* TFRAME_Rezept_REHA_FUNKTION_2011::buildEmpfRehasport()
{
    QWidget* page = column(OstraDevPCPanel_Empf_Rehasport);
    TDataSource* s = &DataSource_Rezept;
    const QStringList captions = {
        QStringLiteral("Gymnastik (auch im Wasser)"),
        QStringLiteral("Schwimmen"),
        QStringLiteral("Ausdauer- und Kraftausdauerübungen"),
        QStringLiteral("Bewegungsspiele"),
        QStringLiteral("Sonstige"),
        QStringLiteral(
            "Übungen zur Stärkung des Selbstbewusstseins behinderter oder von Behinderung bedrohter Frauen "
            "und Mädchen")};
    addRehaSportarten(page, s, REHA_Sportarten_CheckBoxen, captions);

    auto* empf = group(page, QStringLiteral(" Empfohlene Übungseinheiten "), "GroupBox_Reha_Empfehlung");
    // All boxes with this handler share the field UebungseinheitenEmpfohlen and differ in the code
    // they stand for, so the field can hold one choice at a time. Ticking 120 units in 36 months
    // stores 3, and the 50-unit box, which waits for 1, no longer matches.
    const auto recommend = [this](TDBCheckBox* box) {
        box->OnClick = [this](QObject* sender) { SetUebungseinheitenEmpfohlen(sender); };
    };
    recommend(addBox(empf, s, "DBCheckBox_Rehasport_50_UE",
                     QStringLiteral("50 Übungseinheiten in 18 Monaten (Richtwerte)"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("1")));
    recommend(addBox(empf, s, "DBCheckBox_Rehasport_120_UE",
                     QStringLiteral("120 Übungseinheiten in 36 Monaten (Richtwerte)"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("3")));
    recommend(addBox(empf, s, "DBCheckBox_Rehasport_120_UE_Krankheiten",
                     QStringLiteral("120 Übungseinheiten in 36 Monaten (Richtwerte) nur bei"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("2")));
    // The diseases belong to the box above, code 2. The grid works on its own dataset; its ticks
    // reach the prescription as a bitmask through onSonderfaelleCellClick.
    auto* grid = new TOstraDevDbGrid(empf);
    OstraDevDbGrid_Rehasport_fuer_Krankheiten = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Rehasport_fuer_Krankheiten"));
    // Read-only, because a tick is not typed: the click handler switches it and writes the mask in
    // the same step.
    grid->Columns().Add(QStringLiteral("SEL"), QStringLiteral("X"), 24)->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Krankheit"), QStringLiteral("Krankheit"), 300)->SetAutoWidth(true);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_REHA_Sonderfaelle);
    // All diseases in view: the ticked ones lead, the others need no scrolling to be found.
    grid->setMinimumHeight(grid->TitleRowHeight() +
                           grid->DefaultRowHeight() * int(REHA_Sonderfaelle_CheckBoxen.size()) + 6);
    grid->OnCellsClick = [this](TOstraDevDbGrid*) { CallGuarded([this] { onSonderfaelleCellClick(); }); };
    empf->layout()->addWidget(grid);
    recommend(addBox(
        empf, s, "DBCheckBox_Rehasport_28_UE",
        QStringLiteral("28 Übungseinheiten (Richtwert) zur Stärkung des Selbstbewusstseins behinderter "
                       "oder von Behinderung bedrohter Frauen und Mädchen"),
        "UebungseinheitenEmpfohlen", QStringLiteral("7")));
    // An empty place that takes the free number while this page is shown. The heart page has a
    // counterpart, and the single control moves between the two.
    Panel_Rehasport_Einheiten_Empfohlen = placeholder(empf, "Panel_Rehasport_Einheiten_Empfohlen");
    page->layout()->addWidget(empf);
    Panel_Empf_Einheiten_Reha = placeholder(page, "Panel_Empf_Einheiten_Reha");
    addFolgeBegruendung(page, s, "Panel_Rehasport_Begruendung_Folgeverordnung");
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// Built for Rehasport only. Its boxes write to the same field as those of the Rehasport page, so a
// choice here replaces one made there; the codes 4, 5, 8 and 9 must stay distinct from the 1, 2, 3
// and 7 used on that page.
QWidget* TFRAME_Rezept_REHA_FUNKTION_2011::buildHerzsport()
{
    QWidget* page = column(OstraDevPCPanel_Herzsport);
    TDataSource* s = &DataSource_Rezept;
    auto* empf = group(page, QStringLiteral(" Empfohlener Herzsport "), "GroupBox_Herzsport_Empfehlung");
    const auto recommend = [this](TDBCheckBox* box) {
        box->OnClick = [this](QObject* sender) { SetUebungseinheitenEmpfohlen(sender); };
    };
    recommend(addBox(empf, s, "DBCheckBox_Herzsport_90_UE",
                     QStringLiteral("90 Übungseinheiten in 24 Monaten (Richtwerte) als Erstverordnung"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("4")));
    recommend(addBox(empf, s, "DBCheckBox_Herzsport_120_UE",
                     QStringLiteral("120 Übungseinheiten in 24 Monaten (Richtwerte) in Kinderherzgruppen"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("5")));
    recommend(addBox(empf, s, "DBCheckBox_Herzsport_45_UE_Folge",
                     QStringLiteral("45 Übungseinheiten in 12 Monaten als weitere Verordnung, nur bei einer "
                                    "Belastbarkeit unter 1,4 Watt/kg"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("8")));
    recommend(addBox(empf, s, "DBCheckBox_Herzsport_45_UE",
                     QStringLiteral("45 Übungseinheiten in 12 Monaten (Richtwerte)"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("9")));
    Panel_Herzsport_Einheiten_Empfohlen = placeholder(empf, "Panel_Herzsport_Einheiten_Empfohlen");
    page->layout()->addWidget(empf);
    Panel_Empf_Einheiten_Herzsport = placeholder(page, "Panel_Empf_Einheiten_Herzsport");
    auto* teilnahme = group(page, QStringLiteral(" Teilnahme in "), "GroupBox_Herzgruppe");
    // Both boxes share Herzgruppenart with the values 1 and 2. Unticking the chosen one stores 0,
    // meaning no group is chosen; SetHerzgruppenart takes care of that.
    for (auto [name, caption, value] : {std::tuple{"DBCheckBox_HG", "Herzgruppe", "1"},
                                        std::tuple{"DBCheckBox_HGI", "Herzinsuffizienzgruppe", "2"}}) {
        TDBCheckBox* box = addBox(teilnahme, s, name, QString::fromUtf8(caption), "Herzgruppenart",
                                  QString::fromLatin1(value));
        box->OnClick = [this](QObject* sender) { SetHerzgruppenart(sender); };
    }
    page->layout()->addWidget(teilnahme);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// The codes reuse numbers of the Rehasport page with another meaning: 1 is 12 months here but 50
// units there, 3 is 24 months here but 120 units there. A stored code can be read only together
// with the kind of the prescription.
QWidget* TFRAME_Rezept_REHA_FUNKTION_2011::buildEmpfFkt()
{
    QWidget* page = column(OstraDevPCPanel_Empf_FkT);
    TDataSource* s = &DataSource_Rezept;
    addFktSportarten(page, s);
    auto* empf = group(page, QStringLiteral(" Empfohlene Dauer "), "GroupBox_Fkt_Empfehlung");
    const auto recommend = [this](TDBCheckBox* box) {
        box->OnClick = [this](QObject* sender) { SetUebungseinheitenEmpfohlen(sender); };
    };
    recommend(addBox(empf, s, "DBCheckBox_Fkt_12_Monate", QStringLiteral("12 Monate (Richtwert)"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("1")));
    recommend(addBox(empf, s, "DBCheckBox_Fkt_24_Monate", QStringLiteral("24 Monate (Richtwert)"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("3")));
    recommend(addBox(empf, s, "DBCheckBox_Fkt_24_Monate_Krankheit",
                     QStringLiteral("24 Monate nur bei folgenden chronischen Erkrankungen"),
                     "UebungseinheitenEmpfohlen", QStringLiteral("2")));
    // The diseases are separate boxes on this page, tied to the mask by BindSportartCheckBoxes,
    // whereas Rehasport shows its own as rows of a grid.
    addFktSonderfaelle(empf, s);
    page->layout()->addWidget(empf);
    Panel_Empf_Einheiten_Fkt = placeholder(page, "Panel_Empf_Einheiten_Fkt");
    addFolgeBegruendung(page, s, "Panel_FKT_Begruendung_Folgeverordnung");
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// Holds the first participation, the insurer's approval for the page's own kind and the period it
// covers. Just one of the two approval groups is built, so the edit of the other kind is never set
// here.
QWidget* TFRAME_Rezept_REHA_FUNKTION_2011::buildKostenuebernahme()
{
    QWidget* page = column(OstraDevPCPanel_Kostenuebernahme);
    TDataSource* s = &DataSource_Rezept;
    auto* erst = new QWidget(page);
    auto* erstLayout = new QHBoxLayout(erst);
    DBCheckBox_Erstteilnahme = new TDBCheckBox(
        QStringLiteral("Ich nehme am Rehabilitationssport / Funktionstraining teil seit"), erst);
    DBCheckBox_Erstteilnahme->setObjectName(QStringLiteral("DBCheckBox_Erstteilnahme"));
    DBCheckBox_Erstteilnahme->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Erstteilnahme->SetValueUnchecked(QStringLiteral("0"));
    // The box mirrors whether a date exists and has no column to write to. A left click goes to
    // eventFilter instead, where it removes the date.
    DBCheckBox_Erstteilnahme->SetReadOnly(true);
    DBCheckBox_Erstteilnahme->SetDataSource(s);
    DBCheckBox_Erstteilnahme->SetDataField(QStringLiteral("Calc_Cbx_Erstteilnahme"));
    DBCheckBox_Erstteilnahme->installEventFilter(this);
    erstLayout->addWidget(DBCheckBox_Erstteilnahme);
    auto* picker = new TErstteilnahmePicker(erst);
    // Routes each way of emptying the picker to clearErstteilnahme, so the question to the user
    // and the write to the record are found in one place.
    picker->OnClear = [this](bool Confirm) { return clearErstteilnahme(Confirm); };
    DBEdit_Erstteilnahme = picker;
    DBEdit_Erstteilnahme->setObjectName(QStringLiteral("DBEdit_Erstteilnahme"));
    DBEdit_Erstteilnahme->SetFormat(reha::ErstteilnahmeFormat());
    DBEdit_Erstteilnahme->SetDataSource(s);
    DBEdit_Erstteilnahme->SetDataField(QStringLiteral("Erstteilnahme"));
    erstLayout->addWidget(DBEdit_Erstteilnahme);
    erstLayout->addStretch(1);
    page->layout()->addWidget(erst);

    // The approval has a numbering of its own in EinheitenUndLaufzeit and must not be mixed up
    // with the recommendation: 90 units in 24 months are 3 here but 4 on the heart page, and 45
    // units in 12 months are 6 here but 8 or 9 there.
    const auto approval = [this](TDBCheckBox* box) {
        box->OnClick = [this](QObject* sender) { SetKostenuebernahme(sender); };
    };
    if (isRehasport()) {
        auto* g = group(page, QStringLiteral(" Rehabilitationssport "), "GroupBox_KUE_Rehasport");
        g->setMinimumWidth(353);
        approval(addBox(g, s, "DBCheckBox_KUE_Rehasport_50_18",
                        QStringLiteral("50 Übungseinheiten / 18 Monate"), "EinheitenUndLaufzeit",
                        QStringLiteral("1")));
        approval(addBox(g, s, "DBCheckBox_KUE_Rehasport_120_36",
                        QStringLiteral("120 Übungseinheiten / 36 Monate"), "EinheitenUndLaufzeit",
                        QStringLiteral("2")));
        approval(addBox(g, s, "DBCheckBox_KUE_Rehasport_90_24",
                        QStringLiteral("90 Übungseinheiten / 24 Monate (Herzgruppen)"),
                        "EinheitenUndLaufzeit", QStringLiteral("3")));
        approval(addBox(g, s, "DBCheckBox_KUE_Rehasport_120_24",
                        QStringLiteral("120 Übungseinheiten / 24 Monate (Kinderherzgruppen)"),
                        "EinheitenUndLaufzeit", QStringLiteral("4")));
        approval(addBox(g, s, "DBCheckBox_KUE_Rehasport_45_12",
                        QStringLiteral("45 Übungseinheiten / 12 Monate (Herzgruppen)"),
                        "EinheitenUndLaufzeit", QStringLiteral("6")));
        auto* free = new QGridLayout;
        static_cast<QVBoxLayout*>(g->layout())->addLayout(free);
        DBEdit_KUE_Rehasport_Freie_Anzahl = addEdit(free, 0, g, s, "DBEdit_KUE_Rehasport_Freie_Anzahl",
                                                    QStringLiteral("Übungseinheiten:"), "Anzahl");
        // Passes the edit itself as the sender. SetKostenuebernahme finds that it is no check box
        // and derives the code from the number typed.
        DBEdit_KUE_Rehasport_Freie_Anzahl->OnChange = [this](QObject* sender) {
            SetKostenuebernahme(sender);
        };
        page->layout()->addWidget(g);
    } else {
        auto* g = group(page, QStringLiteral(" Funktionstraining "), "GroupBox_KUE_FKT");
        g->setMinimumWidth(353);
        approval(addBox(g, s, "DBCheckBox_KUE_FKT_12_Mo", QStringLiteral("12 Monaten"),
                        "EinheitenUndLaufzeit", QStringLiteral("1")));
        approval(addBox(g, s, "DBCheckBox_KUE_FKT_24_Mo", QStringLiteral("24 Monaten"),
                        "EinheitenUndLaufzeit", QStringLiteral("2")));
        auto* months = new QGridLayout;
        static_cast<QVBoxLayout*>(g->layout())->addLayout(months);
        DBEdit_KUE_FKT_AnzMo =
            addEdit(months, 0, g, s, "DBEdit_KUE_FKT_AnzMo", QStringLiteral("Monate:"), "AnzGenMon_Fkt");
        // Uses the same handler as the boxes, but for Funktionstraining an edit as sender leaves
        // the approval code as it is; the handler then only looks at the end of the period.
        DBEdit_KUE_FKT_AnzMo->OnChange = [this](QObject* sender) { SetKostenuebernahme(sender); };
        for (int n = 1; n <= 3; ++n) {
            // The byte array behind constData() is a temporary that lives until this statement
            // ends. That is long enough for the call, but the name must not be kept as a bare
            // pointer.
            TDBCheckBox* box =
                addBox(g, s, QStringLiteral("DBCheckBox_KUE_FKT_AnzWo_%1").arg(n).toLatin1().constData(),
                       QStringLiteral("%1 mal").arg(n), "DurchfuehrungProWoche", QString::number(n));
            box->OnClick = [this](QObject* sender) { SetDurchfuehrungProWoche(sender); };
        }
        page->layout()->addWidget(g);
    }
    auto* period = new QGroupBox(QStringLiteral(" Zeitraum der Kostenübernahme "), page);
    period->setObjectName(QStringLiteral("GroupBox_KUE_Zeitraum"));
    auto* grid = new QGridLayout(period);
    // The start and the end are also written by code: SetKostenuebernahme proposes the end from
    // the approval, and Check_DataComplete takes the approval date for a missing start.
    addPicker(grid, 0, 0, period, s, "OstraDevDbDateTimePicker_GueltigAb", QStringLiteral("vom"),
              "GueltigAb");
    addPicker(grid, 0, 2, period, s, "OstraDevDbDateTimePicker_GueltigBis", QStringLiteral("längstens bis"),
              "GueltigBis");
    addPicker(grid, 1, 0, period, s, "OstraDevDbDateTimePicker_Genehmigungsdatum", QStringLiteral("Datum"),
              "Genehmigungsdatum");
    grid->addWidget(new QLabel(QStringLiteral("GKZ:"), period), 1, 2);
    auto* gkz = new TDBEdit(period);
    gkz->setObjectName(QStringLiteral("DBEdit_GKZ"));
    gkz->SetDataSource(s);
    gkz->SetDataField(QStringLiteral("GKZ"));
    grid->addWidget(gkz, 1, 3);
    page->layout()->addWidget(period);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

void TFRAME_Rezept_REHA_FUNKTION_2011::extendVerwaltung()
{
    QWidget* panel = OstraDevPCPanel_Rezept_Verwaltung;
    auto* page = column(panel);
    GroupBox_DSig =
        new QGroupBox(QStringLiteral("Einverständniserklärung zur elektronischen Unterschrift"), page);
    GroupBox_DSig->setObjectName(QStringLiteral("GroupBox_DSig"));
    auto* grid = new QGridLayout(GroupBox_DSig);
    // These controls edit the consent's own one-row dataset and not the prescription, so their
    // values reach the database through Save_DSigEinverstaendnis.
    TDataSource* c = &DataSource_Einverstaentniserklaerung_DSig;
    DBCheckBox_DSig_Erteilt = new TDBCheckBox(QStringLiteral("wurde erteilt"), GroupBox_DSig);
    DBCheckBox_DSig_Erteilt->setObjectName(QStringLiteral("DBCheckBox_DSig_Erteilt"));
    DBCheckBox_DSig_Erteilt->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_DSig_Erteilt->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_DSig_Erteilt->SetDataSource(c);
    DBCheckBox_DSig_Erteilt->SetDataField(QStringLiteral("Erteilt"));
    grid->addWidget(DBCheckBox_DSig_Erteilt, 0, 0);
    addPicker(grid, 1, 0, GroupBox_DSig, c, "OstraDevDbDateTimePicker_DSig_GueltigAb", QString(),
              "GueltigAb");
    addPicker(grid, 1, 2, GroupBox_DSig, c, "OstraDevDbDateTimePicker_DSig_GueltigBis", QStringLiteral("bis"),
              "GueltigBis");
    BitBtn_DSig_Einverstaendnis_Drucken =
        new QPushButton(QStringLiteral("Einverständniserklärung drucken"), GroupBox_DSig);
    BitBtn_DSig_Einverstaendnis_Drucken->setObjectName(QStringLiteral("BitBtn_DSig_Einverstaendnis_Drucken"));
    connect(BitBtn_DSig_Einverstaendnis_Drucken, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { printEinverstaendnis(); }); });
    grid->addWidget(BitBtn_DSig_Einverstaendnis_Drucken, 2, 0, 1, 4);
    page->layout()->addWidget(GroupBox_DSig);
    // Locked until Load_DSigEinverstaendnis finds a signature certificate loaded; without one
    // there is no dataset open for these controls to edit.
    setConsentEnabled(false);

    // buildLeistung hands its grid back through lg. It has to run before addPicker, which places
    // the date of the break-off in row 2 of that grid.
    QGridLayout* lg = nullptr;
    QGroupBox* leistung = buildLeistung(page, lg);
    OstraDevDbDateTimePicker_AbgebrochenAm =
        addPicker(lg, 2, 0, leistung, &DataSource_Rezept, "OstraDevDbDateTimePicker_AbgebrochenAm",
                  QStringLiteral("Behandlungsabbruch am:"), "AbgebrochenAm");
    page->layout()->addWidget(leistung);
    panel->layout()->addWidget(page);
    // Closing the calendar while the field is still empty enters the present moment, so opening
    // and closing it is enough to record a break-off today. A date already stored is left alone.
    OstraDevDbDateTimePicker_AbgebrochenAm->OnCloseUp = [this](TOstraDevDbDateTimePicker* picker) {
        TADOQuery& q = *ADOQuery_Rezept();
        if (q.Active() && !q.IsEmpty() && q.FieldByName(QStringLiteral("AbgebrochenAm")).IsNull())
            picker->SetDateTime(OstraHelper->OstraDateTimeNow());
    };
}

// --- loading and saving ---

bool TFRAME_Rezept_REHA_FUNKTION_2011::Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID,
                                                   int RezeptArt, const QString& Rezept_ID)
{
    // The record has to be loaded first because Init_DiagnoseZieleAktiv looks at its diagnoses.
    // When none was found the second call does nothing on an empty query, and the result of the
    // base is passed on unchanged.
    const bool found = TFRAME_Rezept_DEFAULT::Load_Rezept(Kunden_ID, Standort_ID, RezeptArt, Rezept_ID);
    Init_DiagnoseZieleAktiv();
    return found;
}

// Sets the display value of the participation box: 1 when a first participation is stored, 0 when
// it is empty or the query lacks the column. Nothing else should write this field.
void TFRAME_Rezept_REHA_FUNKTION_2011::CalcKindFields(TDataSet& DataSet)
{
    const TField* erst = DataSet.FindField(QStringLiteral("Erstteilnahme"));
    DataSet.FieldByName(QStringLiteral("Calc_Cbx_Erstteilnahme"))
        .SetAsInteger(erst && !erst->IsNull() ? 1 : 0);
}

void TFRAME_Rezept_REHA_FUNKTION_2011::AfterOpenKind()
{
    // The rules below sit on the fields and not on the controls, so they hold for each way a value
    // can arrive: typed, chosen in the calendar or set by code. A query without one of the columns
    // simply goes without that rule.
    TADOQuery& q = *ADOQuery_Rezept();
    if (TField* f = q.FindField(QStringLiteral("Anzahl")))
        f->OnGetText = [](TField& field, QString& text, bool) {
            // Hides the number of units as long as nothing is approved. A count of 50 proposed by
            // a recommendation stays in the field but shows as an empty edit while the code is 0,
            // and appears once an approval is chosen.
            if (intOf(*field.DataSet(), "EinheitenUndLaufzeit") == 0)
                text.clear();
        };
    if (TField* f = q.FindField(QStringLiteral("Erstteilnahme")))
        // A day chosen in the calendar or the moment of Ctrl+Insert stand for their month.
        f->OnChange = [](TField& field) {
            if (field.IsNull())
                return;
            // 17 March 2015 becomes 1 March 2015. Writing only a date that differs also ends the
            // matter when the write runs this hook again: the second time both sides are equal.
            const TDateTime month = reha::ErstteilnahmeMonat(field.AsDateTime());
            if (month != field.AsDateTime())
                field.SetAsDateTime(month);
        };
    if (TField* f = q.FindField(QStringLiteral("AnzEmpfohlen")))
        f->OnValidate = [](TField& field) {
            // An exception during validation refuses the value, so the field keeps the one it had.
            // An empty field passes, and so does the maximum itself.
            if (!field.IsNull() && field.AsInteger() > reha::MaxAnzEmpfohlen)
                throw EDatabaseError(
                    QStringLiteral("Es sind höchstens %1 empfohlene Übungseinheiten möglich!")
                        .arg(reha::MaxAnzEmpfohlen));
        };
    if (TField* f = q.FindField(QStringLiteral("AnzGenMon_Fkt")))
        f->OnValidate = [](TField& field) {
            if (!field.IsNull() && field.AsInteger() > reha::MaxAnzGenMonFkt)
                throw EDatabaseError(QStringLiteral("Es sind höchstens %1 genehmigte Monate möglich!")
                                         .arg(reha::MaxAnzGenMonFkt));
        };
    // Comes after the hooks, with the record open: the ticks are read from its mask, and the
    // consent is looked up by its Rezept_ID and StandortID.
    Load_REHA_Sonderfaelle_Auswahl();
    Load_DSigEinverstaendnis();
    BindSportartCheckBoxes();
}

// Cancelling restores the fields of the query, but the ticks are rows of a separate dataset that
// knows nothing of it. They are read again from the restored mask.
void TFRAME_Rezept_REHA_FUNKTION_2011::AfterCancelKind()
{
    Load_REHA_Sonderfaelle_Auswahl();
}

void TFRAME_Rezept_REHA_FUNKTION_2011::Reload_RezeptSubdata()
{
    // Rebuilding the list creates rows without ticks, so the selection has to be read from the
    // record again afterwards. Funktionstraining keeps its diseases in boxes and has nothing to
    // rebuild.
    TFRAME_Rezept_DEFAULT::Reload_RezeptSubdata();
    if (!isRehasport())
        return;
    // Keeps the grid from following the list while it is closed, created and filled row by row.
    ClientDataSet_REHA_Sonderfaelle.DisableControls();
    const bool rows = Fill_REHA_Sonderfaelle();
    ClientDataSet_REHA_Sonderfaelle.EnableControls();
    if (rows)
        Load_REHA_Sonderfaelle_Auswahl();
}

// The consent is written after the base has done its part. Its changes stay marked as open until
// AfterSave_RezeptSubdata.
void TFRAME_Rezept_REHA_FUNKTION_2011::Save_RezeptSubdata()
{
    TFRAME_Rezept_DEFAULT::Save_RezeptSubdata();
    Save_DSigEinverstaendnis();
}

// The change log is cleared in this later step and not right after the write. If the save fails in
// between, ChangeCount stays above 0 and the consent is written again at the next attempt.
void TFRAME_Rezept_REHA_FUNKTION_2011::AfterSave_RezeptSubdata()
{
    TFRAME_Rezept_DEFAULT::AfterSave_RezeptSubdata();
    // The consent written is no change any more.
    ClientDataSet_Einverstaentniserklaerung_DSig.MergeChangeLog();
}

// The consent needs two questions: DataSetEditing finds an edit that has not been posted yet,
// ChangeCount the posted ones not yet saved. The prescription itself is judged by the base.
bool TFRAME_Rezept_REHA_FUNKTION_2011::HasPendingChanges()
{
    const TClientDataSet& consent = ClientDataSet_Einverstaentniserklaerung_DSig;
    return TFRAME_Rezept_DEFAULT::HasPendingChanges() || DataSetEditing(consent) || consent.ChangeCount() > 0;
}

// Adds the consent to the datasets of the base. The list of diseases is left out on purpose of its
// design: its ticks are a view of the field Sonderfaelle, which belongs to the prescription query.
QList<TDataSet*> TFRAME_Rezept_REHA_FUNKTION_2011::PageDataSets()
{
    return TFRAME_Rezept_DEFAULT::PageDataSets() << &ClientDataSet_Einverstaentniserklaerung_DSig;
}

// --- rules on the controls ---

void TFRAME_Rezept_REHA_FUNKTION_2011::SetUebungseinheitenEmpfohlen(QObject* Sender)
{
    // Set while a typed free number writes its own code. Going on here would treat that write as a
    // click on a box.
    if (isOnChangeDBEditEmpfUEReha)
        return;
    isOnClickCbxEmpfUEReha = true;
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{isOnClickCbxEmpfUEReha};
    // Handling pending messages can run other handlers, so the flag is raised before it, and
    // whether the record is being edited is asked after it.
    ProcessPendingMessages();
    if (!editing())
        return;
    TDataSet& q = *ADOQuery_Rezept();
    // A ticked box writes its own code. An unticked one writes nothing here; what the field holds
    // then is found out below, after postPending.
    if (auto* box = dynamic_cast<TDBCheckBox*>(Sender); box && box->Checked())
        q.FieldByName(QStringLiteral("UebungseinheitenEmpfohlen")).SetAsString(box->ValueChecked());
    postPending();
    // Read back from the field so that an unticked box is covered too. Ticking the 50-unit box
    // gives 1, which resets the free number to 0, and may propose a count. An empty result of
    // AnzahlNachEmpfehlung leaves the count alone.
    const int code = intOf(q, "UebungseinheitenEmpfohlen");
    // The column holds no NULL: a cleared number is 0.
    if (code != reha::EmpfehlungFreieAnzahl)
        q.FieldByName(QStringLiteral("AnzEmpfohlen")).SetAsInteger(0);
    // The insurer's approval fixes the count; a recommendation only proposes one until then.
    if (const std::optional<int> anzahl =
            reha::AnzahlNachEmpfehlung(code, intOf(q, "AnzEmpfohlen"), intOf(q, "EinheitenUndLaufzeit")))
        q.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(*anzahl);
    postPending();
}

// Serves the approval boxes and the two number edits, telling them apart by the type of the
// sender. It derives the approval code and, where none is stored, the end of the period.
void TFRAME_Rezept_REHA_FUNKTION_2011::SetKostenuebernahme(QObject* Sender)
{
    // Writing the code changes the other boxes and can change the edits, whose handlers lead back
    // here; the flag ends such a second call at once. A missing sender or a record not in edit
    // changes nothing.
    if (isOnClickCbxKUNReha || !Sender || !editing())
        return;
    isOnClickCbxKUNReha = true;
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{isOnClickCbxKUNReha};
    TDataSet& q = *ADOQuery_Rezept();
    TField& code = q.FieldByName(QStringLiteral("EinheitenUndLaufzeit"));
    if (auto* box = dynamic_cast<TDBCheckBox*>(Sender)) {
        // Ticking 120 units in 36 months stores 2, and unticking it stores 0, which means no
        // approval.
        code.SetAsInteger(box->Checked() ? box->ValueChecked().toInt() : 0);
    } else {
        // The typed number has to reach its field before it is read. For Rehasport a count above 0
        // then becomes the free approval, while an emptied edit or 0 takes the approval back.
        postPending();
        if (isRehasport())
            code.SetAsInteger(intOf(q, "Anzahl") > 0 ? reha::GenehmigungFrei : 0);
    }
    // An end the user or the insurer already set stays.
    TField& bis = q.FieldByName(QStringLiteral("GueltigBis"));
    // OldValue is the end as it stood before this edit, not the one now in the field. Proposals
    // can therefore follow the choice: ticking 50 units in 18 months sets an end, and changing to
    // 120 in 36 months replaces it. An end from an earlier save is kept.
    if (bis.OldValue().isNull() || !bis.OldValue().isValid()) {
        // Counts from the date of issue. When no end can be derived, the result is a null date and
        // the field is left as it is.
        const TDateTime end = reha::GueltigBisAusGenehmigung(
            Rezept_RezeptType, code.AsInteger(),
            FieldAsDateTimeOrNaN(q.FindField(QStringLiteral("Ausstellungsdatum"))));
        if (!IsNullDate(end))
            bis.SetAsDateTime(end);
    }
}

// Writes the number of the ticked box, 1 to 3. An unticked box is passed over here, so that the
// box losing its tick in a change from 1 to 2 cannot overwrite the new number.
void TFRAME_Rezept_REHA_FUNKTION_2011::SetDurchfuehrungProWoche(QObject* Sender)
{
    auto* box = dynamic_cast<TDBCheckBox*>(Sender);
    if (box && box->Checked() && editing())
        ADOQuery_Rezept()
            ->FieldByName(QStringLiteral("DurchfuehrungProWoche"))
            .SetAsInteger(box->ValueChecked().toInt());
}

void TFRAME_Rezept_REHA_FUNKTION_2011::SetHerzgruppenart(QObject* Sender)
{
    // Writing the group changes the other box, and its click would come back here as unticked and
    // store 0 over the value just chosen. The flag stops that.
    if (isOnChangeHerzgruppe)
        return;
    isOnChangeHerzgruppe = true;
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{isOnChangeHerzgruppe};
    auto* box = dynamic_cast<TDBCheckBox*>(Sender);
    if (!box || !editing())
        return;
    ADOQuery_Rezept()
        ->FieldByName(QStringLiteral("Herzgruppenart"))
        .SetAsInteger(box->Checked() ? box->ValueChecked().toInt() : 0);
    postPending();
}

// Several ticks share one number as bits, so these boxes cannot follow a column by themselves and
// are set from the record here. Funktionstraining has a second mask for its diseases; the
// Rehasport page shows that field in the grid instead.
void TFRAME_Rezept_REHA_FUNKTION_2011::BindSportartCheckBoxes()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active())
        return;
    if (isRehasport()) {
        BindBitmaskCheckBoxes(this, intOf(q, "Sportart"), 1, REHA_Sportarten_CheckBoxen);
    } else {
        BindBitmaskCheckBoxes(this, intOf(q, "Sportart"), 1, FKT_Sportarten_CheckBoxen);
        BindBitmaskCheckBoxes(this, intOf(q, "Sonderfaelle"), 1, FKT_Sonderfaelle_CheckBoxen);
    }
    Update_BegruendungHinweis();
}

// Creates the list of diseases anew, with lfdNr counting from 0 and the tick left null, which
// counts as not ticked. It returns whether there are rows, so that the caller knows if there is
// anything to tick.
bool TFRAME_Rezept_REHA_FUNKTION_2011::Fill_REHA_Sonderfaelle()
{
    TClientDataSet& list = ClientDataSet_REHA_Sonderfaelle;
    list.Close();
    // The sorting is taken off while rows are added and put back at the end, so the records go in
    // in the order of the list.
    list.SetIndexFieldNames(QString());
    list.CreateDataSet();
    for (int n = 0; n < REHA_Sonderfaelle_CheckBoxen.size(); ++n)
        list.AppendRecord({QVariant(), n, REHA_Sonderfaelle_CheckBoxen[n]});
    list.First();
    // Ticked diseases come first, and within each part the names run backwards through the
    // alphabet.
    list.SetIndexFieldNames(QStringLiteral("SEL DESC;Krankheit DESC"));
    list.First();
    return !list.IsEmpty();
}

void TFRAME_Rezept_REHA_FUNKTION_2011::Load_REHA_Sonderfaelle_Auswahl()
{
    TClientDataSet& list = ClientDataSet_REHA_Sonderfaelle;
    TADOQuery& q = *ADOQuery_Rezept();
    // The ticks need rows to go into and a record to come from. The list itself is filled by
    // Fill_REHA_Sonderfaelle, which has to run first.
    if (!isRehasport() || !list.Active() || !q.Active() || q.IsEmpty())
        return;
    m_sonderfaelleLoading = true;
    // The list is sorted by the tick itself, so setting one would move its row in the middle of
    // the pass. The sorting is therefore off until the ticks are set.
    list.SetIndexFieldNames(QString());
    BitmaskToGridRows(list.FindField(QStringLiteral("SEL")), q.FindField(QStringLiteral("Sonderfaelle")));
    list.SetIndexFieldNames(QStringLiteral("SEL DESC;Krankheit DESC"));
    list.First();
    m_sonderfaelleLoading = false;
}

void TFRAME_Rezept_REHA_FUNKTION_2011::onSonderfaelleCellClick()
{
    TClientDataSet& list = ClientDataSet_REHA_Sonderfaelle;
    TADOQuery& q = *ADOQuery_Rezept();
    if (!list.Active() || list.IsEmpty() || !q.Active() || q.IsEmpty())
        return;
    TField& sel = list.FieldByName(QStringLiteral("SEL"));
    // Only a click in the tick column switches the disease. Clicking its name selects the row and
    // leaves the tick as it is.
    const TOstraDevColumn* clicked = OstraDevDbGrid_Rehasport_fuer_Krankheiten->SelectedColumn();
    if (clicked && clicked->FieldName() == QLatin1String("SEL")) {
        // A row never ticked holds null and is read as 0, so its first click gives 1 and the next
        // one 0. Any other value is left untouched.
        const int value = sel.IsNull() ? 0 : sel.AsInteger();
        if (value == 0 || value == 1) {
            list.Edit();
            sel.SetAsInteger(value == 0 ? 1 : 0);
            list.Post();
        }
    }
    // The field can be written only in edit mode, and a click in the grid does not start it, since
    // the grid belongs to another dataset.
    if (!DataSetEditing(q))
        q.Edit();
    // The mask is formed again from the rows rather than by changing one bit, so it agrees with
    // the ticks on the screen.
    GridRowsToBitmask(&sel, q.FindField(QStringLiteral("Sonderfaelle")));
}

// Goes by the text shown in the box, which is already the new choice when OnChange runs. Text that
// is no number, such as an empty box, leaves the hint as it was.
void TFRAME_Rezept_REHA_FUNKTION_2011::Update_BegruendungHinweis()
{
    bool ok = false;
    const int shown = DBComboBox_Rehasport_EmpfAnzWo->currentText().toInt(&ok);
    if (ok)
        Label_Begruendung_Hinweis->setEnabled(shown == 3);
}

// Moves the single weekly group, and for Rehasport the free number as well, onto the
// recommendation page shown. One set of controls is enough this way, and both pages cannot
// disagree.
void TFRAME_Rezept_REHA_FUNKTION_2011::PlaceEmpfEinheiten(int Tab)
{
    QWidget* target = nullptr;
    if (isRehasport()) {
        GroupBox_Empf_Einheiten->setTitle(
            QStringLiteral(" Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport "));
        target = Tab == 1 ? Panel_Empf_Einheiten_Reha : Tab == 2 ? Panel_Empf_Einheiten_Herzsport : nullptr;
    } else {
        GroupBox_Empf_Einheiten->setTitle(
            QStringLiteral(" Empf. Anzahl wöchentl. Übungsveranstaltungen für Funktionstraining "));
        target = Panel_Empf_Einheiten_Fkt;
    }
    // For a Rehasport tab other than 1 and 2 there is no place, and the controls stay on the page
    // they were on last.
    if (!target)
        return;
    // Qt hides a widget when its parent changes, so the show() after the move is needed; without
    // it the group would vanish at the first change of tabs.
    GroupBox_Empf_Einheiten->setParent(target);
    target->layout()->addWidget(GroupBox_Empf_Einheiten);
    GroupBox_Empf_Einheiten->show();
    if (!isRehasport())
        return;
    // Tab can only be 1 or 2 at this point, since the other values have left above without a
    // target.
    QWidget* edit = Tab == 1 ? Panel_Rehasport_Einheiten_Empfohlen : Panel_Herzsport_Einheiten_Empfohlen;
    Panel_AnzEmpfohlen->setParent(edit);
    edit->layout()->addWidget(Panel_AnzEmpfohlen);
    Panel_AnzEmpfohlen->show();
}

void TFRAME_Rezept_REHA_FUNKTION_2011::TabSet_Rezept_DefaultChange(int Index)
{
    // Asks for the kind as well, because index 2 is the approval page for Funktionstraining, and
    // its group never has to move.
    if (isRehasport() && (Index == 1 || Index == 2))
        PlaceEmpfEinheiten(Index);
    // Compared by panel because the index of this page depends on the kind. The billing history is
    // asked for when its page is opened and not when the record is loaded.
    if (Index >= 0 && Index < TabPanels.size() && TabPanels[Index] == OstraDevPCPanel_Rezept_Verwaltung)
        ShowAbrechnungsVerlauf(true);
}

// --- diagnoses ---

void TFRAME_Rezept_REHA_FUNKTION_2011::Init_DiagnoseZieleAktiv()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    // The edits are opened only when all three diagnoses are empty. One filled text, say just
    // Diagnose2, is enough to lock them until the user ticks the box.
    bool allEmpty = true;
    for (const char* name : {"Diagnose1", "Diagnose2", "Diagnose3"})
        if (const TField* f = q.FindField(QString::fromLatin1(name)); f && !f->AsString().isEmpty())
            allEmpty = false;
    CheckBox_Diagnose_Ziele_Aktive->setChecked(allEmpty);
    // setChecked does not send clicked, so the edits have to be adjusted by hand here.
    Apply_DiagnoseZieleAktiv();
}

// Locks or opens the edits without touching their texts. The diagnoses stay stored and readable
// when the box is off.
void TFRAME_Rezept_REHA_FUNKTION_2011::Apply_DiagnoseZieleAktiv()
{
    const bool on = CheckBox_Diagnose_Ziele_Aktive->isChecked();
    for (TDBEdit* edit : DiagnoseEdits)
        edit->setEnabled(on);
    QPalette p = CheckBox_Diagnose_Ziele_Aktive->palette();
    // The box itself has to stay enabled to be ticked again. It only borrows the disabled text
    // colour to show that the edits below are locked.
    p.setColor(QPalette::WindowText,
               on ? QColor(Qt::black) : p.color(QPalette::Disabled, QPalette::WindowText));
    CheckBox_Diagnose_Ziele_Aktive->setPalette(p);
}

// --- first participation ---

bool TFRAME_Rezept_REHA_FUNKTION_2011::eventFilter(QObject* watched, QEvent* event)
{
    // Catches the left button before the box sees it. Returning true keeps the box from switching
    // by itself, as its tick has to follow the date and not the mouse.
    if (watched == DBCheckBox_Erstteilnahme && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        CallGuarded([this] { erstteilnahmeMouseDown(); });
        return true;
    }
    return TFRAME_Rezept_DEFAULT::eventFilter(watched, event);
}

// A click can only take the date away, and does so without asking. On an empty field it does
// nothing: a participation begins with a date entered in the picker, after which the tick appears
// by itself.
void TFRAME_Rezept_REHA_FUNKTION_2011::erstteilnahmeMouseDown()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty() || q.FieldByName(QStringLiteral("Erstteilnahme")).IsNull())
        return;
    if (!DataSetEditing(q))
        q.Edit();
    q.FieldByName(QStringLiteral("Erstteilnahme")).Clear();
}

// Empties the date for the picker. True means that the field is empty afterwards, including when
// it was so before; false means that there is no record or that the user kept the date.
bool TFRAME_Rezept_REHA_FUNKTION_2011::clearErstteilnahme(bool Confirm)
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return false;
    if (q.FieldByName(QStringLiteral("Erstteilnahme")).IsNull())
        return true;
    // The question comes before the record is put into edit mode, so a refusal leaves no trace of
    // a change.
    if (Confirm &&
        MessageDlg(QStringLiteral("Datum der Erstteilnahme löschen?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    if (!DataSetEditing(q))
        q.Edit();
    q.FieldByName(QStringLiteral("Erstteilnahme")).Clear();
    postPending();
    return true;
}

// --- check before saving ---

bool TFRAME_Rezept_REHA_FUNKTION_2011::Check_DataComplete()
{
    // Each way out returns true: on this page missing values lead to a warning and do not stop the
    // save. A record that is not being edited is not checked at all.
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty() || !DataSetEditing(q))
        return true;
    // The value typed last may still sit in its control; it has to be in its field before the
    // fields are judged.
    postPending();
    QStringList lines;
    TField& code = q.FieldByName(QStringLiteral("EinheitenUndLaufzeit"));
    const QVariant oldCode = code.OldValue();
    // Reports an approval taken away in this edit, for example a stored code 2 that is now 0. A
    // prescription never approved has an old code of 0 or null and passes without a message.
    if (oldCode.isValid() && !oldCode.isNull() && oldCode.toInt() > 0 && code.AsInteger() == 0) {
        ShowAndFocusControl(OstraDevPCPanel_Kostenuebernahme, this);
        lines << QStringLiteral("Kostenübernahme - Anzahl Übungseinheiten / Zeitraum muss angegeben werden!");
    }
    TField& ab = q.FieldByName(QStringLiteral("GueltigAb"));
    TField& bis = q.FieldByName(QStringLiteral("GueltigBis"));
    const TField& genehmigt = q.FieldByName(QStringLiteral("Genehmigungsdatum"));
    // A missing start takes the date of the approval. This has to come before the check of the
    // period and the count of units below, which both use the start.
    if (!genehmigt.IsNull() && ab.IsNull())
        ab.SetValue(genehmigt.Value());
    // Either end missing is enough for the warning, but only once something is approved.
    if (code.AsInteger() > 0 && (ab.IsNull() || bis.IsNull()))
        lines << QStringLiteral("Zeitraum der Kostenübernahme muss angegeben werden!");
    if (!isRehasport()) {
        // With no approved number of sessions a week the recommended one is taken. The warning
        // comes only when that is 0 too, which is why the field is read a second time.
        TField& proWoche = q.FieldByName(QStringLiteral("DurchfuehrungProWoche"));
        if (intOf(q, "DurchfuehrungProWoche") == 0)
            proWoche.SetAsInteger(intOf(q, "EmpfAnzProWoche"));
        if (intOf(q, "DurchfuehrungProWoche") == 0)
            lines << QStringLiteral("Anzahl wöchentl. Übungsveranstaltungen muss angegeben werden!");
        // For Funktionstraining the count follows from the approval, the sessions a week and the
        // period, so both defaults above must be in place. A result of 0 or less leaves the stored
        // count alone.
        const int anzahl = reha::FktAnzahlAusWochen(code.AsInteger(), intOf(q, "DurchfuehrungProWoche"),
                                                    FieldAsDateTimeOrNaN(&ab), FieldAsDateTimeOrNaN(&bis));
        if (anzahl > 0)
            q.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(anzahl);
    }
    // The messages are gathered and shown in one window, after the derived values have been
    // written.
    if (!lines.isEmpty())
        MessageDlg(lines.join(QStringLiteral("\n\r")), mtWarning, mbOK);
    return true;
}

// --- consent to electronic signatures ---

void TFRAME_Rezept_REHA_FUNKTION_2011::setConsentEnabled(bool Enabled)
{
    // Disabling the group locks its boxes, pickers and the print button together.
    GroupBox_DSig->setEnabled(Enabled);
}

void TFRAME_Rezept_REHA_FUNKTION_2011::Load_DSigEinverstaendnis()
{
    TClientDataSet& consent = ClientDataSet_Einverstaentniserklaerung_DSig;
    const bool certificate = FORM_HF && FORM_HF->DSigZertifikatLoaded;
    TADOQuery& q = *ADOQuery_Rezept();
    // Closed at once, so that nothing of the record shown before remains. Without a certificate it
    // stays closed, and Save_DSigEinverstaendnis then leaves the table alone.
    consent.Close();
    if (certificate && q.Active() && !q.IsEmpty()) {
        consent.CreateDataSet();
        const QString id = q.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        const int standort = q.FieldByName(QStringLiteral("StandortID")).AsInteger();
        TADOQuery read(DMConnection());
        read.LockType = ltReadOnly;
        read.SQL = QStringList{QStringLiteral("SELECT"),
                               QStringLiteral("Rezept_ID"),
                               QStringLiteral(",Standort_ID"),
                               QStringLiteral(",gueltigAb"),
                               QStringLiteral(",gueltigBis"),
                               QStringLiteral("FROM tab_rezepte_dsig"),
                               QStringLiteral("WHERE 1"),
                               QStringLiteral("AND Rezept_ID = ") + sqlfString(id, true),
                               QStringLiteral("AND Standort_ID = ") + QString::number(standort)};
        read.Open();
        // One row per prescription and site is expected. With more of them none is chosen: the
        // dataset stays empty, and an empty one is not written back on saving.
        if (read.RecordCount() > 1) {
            MessageDlg(QStringLiteral("Fehler beim Laden der Signaturdaten - zuviele Zeilen!"), mtError,
                       mbOK);
            return;
        }
        // No stored row means that no consent was given. A row with Erteilt 0 is still created, so
        // that the box has a record in which it can be ticked.
        if (read.IsEmpty()) {
            consent.AppendRecord({0, QVariant(), QVariant(), id, standort});
        } else if (!read.FieldByName(QStringLiteral("gueltigAb")).IsNull()) {
            consent.AppendRecord({1, read.FieldByName(QStringLiteral("gueltigAb")).Value(),
                                  read.FieldByName(QStringLiteral("gueltigBis")).Value(), id, standort});
        }
        // The row just appended counts as a change of the dataset. Without this step
        // HasPendingChanges would report unsaved input for a record the user has merely opened.
        consent.MergeChangeLog();
    }
    setConsentEnabled(certificate);
}

void TFRAME_Rezept_REHA_FUNKTION_2011::Save_DSigEinverstaendnis()
{
    TClientDataSet& consent = ClientDataSet_Einverstaentniserklaerung_DSig;
    // Closed or empty means that there was nothing to edit, and the stored consent must then not
    // be touched.
    if (!consent.Active() || consent.IsEmpty())
        return;
    // An edit still open is posted first; only then does ChangeCount include it.
    if (DataSetEditing(consent)) {
        consent.Post();
    }
    if (consent.ChangeCount() == 0)
        return;
    TField& ab = consent.FieldByName(QStringLiteral("GueltigAb"));
    const TField& bis = consent.FieldByName(QStringLiteral("GueltigBis"));
    const QString id = consent.FieldByName(QStringLiteral("Rezept_ID")).AsString();
    const QString standort = QString::number(consent.FieldByName(QStringLiteral("Standort_ID")).AsInteger());
    QStringList sql;
    if (consent.FieldByName(QStringLiteral("Erteilt")).AsInteger() == 1) {
        // A consent needs a start. It takes that of the prescription's approval and, when this is
        // empty too, today's date. The value is posted to the dataset, so the page shows what is
        // stored.
        if (ab.IsNull()) {
            const TField* rezeptAb = ADOQuery_Rezept()->FindField(QStringLiteral("GueltigAb"));
            consent.Edit();
            ab.SetAsDateTime(rezeptAb && !rezeptAb->IsNull() ? rezeptAb->AsDateTime()
                                                             : OstraHelper->OstraDateToday());
            consent.Post();
        }
        // REPLACE puts a whole new row in the place of one with the same key. An end the user has
        // removed is therefore gone from the table as well, because the column left out does not
        // keep its old value.
        sql << QStringLiteral("REPLACE INTO tab_rezepte_dsig") << QStringLiteral("(")
            << QStringLiteral("Rezept_ID") << QStringLiteral(",Standort_ID");
        if (!ab.IsNull())
            sql << QStringLiteral(",gueltigAb");
        if (!bis.IsNull())
            sql << QStringLiteral(",gueltigBis");
        sql << QStringLiteral(")") << QStringLiteral("VALUES") << QStringLiteral("(") << sqlfString(id, true)
            << QStringLiteral(",") + standort;
        // The conditions here have to repeat those of the column list in the same order. With a
        // start but no end, three columns meet three values: prescription, site and start.
        if (!ab.IsNull())
            sql << QStringLiteral(",") + sqlfDate(true, ab.AsDateTime());
        if (!bis.IsNull())
            sql << QStringLiteral(",") + sqlfDate(true, bis.AsDateTime());
        sql << QStringLiteral(")");
    } else {
        // A withdrawn consent is stored by having no row, which is just how
        // Load_DSigEinverstaendnis reads it. Deleting where nothing was stored does no harm.
        sql << QStringLiteral("DELETE FROM tab_rezepte_dsig") << QStringLiteral("WHERE 1")
            << QStringLiteral("AND Rezept_ID = ") + sqlfString(id, true)
            << QStringLiteral("AND Standort_ID = ") + standort;
    }
    ExecSQLAffected(sql.join(QLatin1Char('\n')));
}

void TFRAME_Rezept_REHA_FUNKTION_2011::printEinverstaendnis()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty() || !DM)
        return;
    // The certificate is fetched again for the address in use before printing, since that same
    // address goes onto the declaration below.
    if (FORM_HF)
        FORM_HF->GetDSigZertifikat(FORM_HF->DSigZertifikatLEAdress);
    // Takes the text as it is displayed, so dates appear in the form the page uses. A column the
    // query lacks gives an empty text instead of an error.
    const auto text = [&q](const char* name) {
        const TField* f = q.FindField(QString::fromLatin1(name));
        return f ? f->DisplayText() : QString();
    };
    // The dates come from the period of the prescription and not from the consent group, so the
    // declaration can be printed before a consent has been entered.
    DM->DSigEinverstaendniserklaerungDrucken(text("Nachname"), text("Vorname"), text("VersichertenNr"),
                                             intOf(q, "RezeptArtID"), text("GueltigAb"), text("GueltigBis"),
                                             DBEdit2 ? DBEdit2->text() : QString(), text("IK"),
                                             FORM_HF ? FORM_HF->DSigZertifikatLEAdress : QString());
}

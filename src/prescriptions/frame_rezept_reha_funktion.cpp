/*
 * Runs the prescription page of the older Rehasport and Funktionstraining form. The constructor
 * builds the panels of both kinds and gives tabs to those of its own kind. Opening the record
 * installs field handlers that keep approval, unit count and end date consistent; clicks and
 * pickers write to the record, and showState derives the unbound boxes from its dates. The
 * heart-group findings live in a separate in-memory dataset, loaded when their tab is first shown
 * and written back as one text with the prescription's subdata. Before a save, Check_DataComplete
 * gathers the values, lets the rules judge them and reports the result.
 */
#include "prescriptions/frame_rezept_reha_funktion.h"

#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/panels/tabbedpanels.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "prescriptions/form_dlg_vo_freie_anzahl.h"
#include "prescriptions/herzgruppenangaben.h"
#include "prescriptions/rehaaltpruefung.h"
#include "prescriptions/reharegeln.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

using namespace rehaui;

namespace {

// The order matters: Load_HZA appends its values by position and Save_HZA pairs the names by index
// with the members of the findings. A new number has to be added in all three places.
const char* const HzaZahlen[] = {"EFR", "MBL", "MPL", "MHG", "DB1", "DB2"};

// The fields this page handles beyond those of the shared base.
const char* const PageFields[] = {"DurchfuehrungProWoche", "GueltigBis", "istLaengstensBis", "Anzahl"};

// Gives a date that callers test with IsNullDate, so an empty field needs no test of its own.
TDateTime dateOf(const TDataSet& ds, const char* name)
{
    return FieldAsDateTimeOrNaN(ds.FindField(QString::fromLatin1(name)));
}

// A field that is not found reads as empty text, which callers treat like an empty value.
QString textOf(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// The date as it was before the current edit. An invalid old value means that none is known, and
// the current value is taken; a null one means that the field was empty. The time of day is
// dropped, so the result compares as a plain day.
TDateTime storedDate(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    if (!f)
        return NullDate;
    const QVariant old = f->OldValue();
    if (!old.isValid())
        return FieldAsDateTimeOrNaN(f);
    if (old.isNull())
        return NullDate;
    const QDateTime dt = old.toDateTime();
    return dt.isValid() ? EncodeDate(dt.date().year(), dt.date().month(), dt.date().day()) : NullDate;
}

// Returns the value label, which stays empty until showState or GetAnzahlTNVO writes to it. The
// minimum width keeps room for the number before then.
QLabel* counter(QGridLayout* grid, int row, QWidget* parent, const QString& caption, const char* name)
{
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(40);
    grid->addWidget(label, row, 1);
    return label;
}

} // namespace

TFRAME_Rezept_REHA_FUNKTION::TFRAME_Rezept_REHA_FUNKTION(QWidget* AOwner, int Kind)
    : TFRAME_Rezept_REHA_Base(AOwner, Kind)
{
    setObjectName(QStringLiteral("FRAME_Rezept_REHA_FUNKTION"));
    PositionsOrderByNr = false;
    // All four lists, whatever the kind: the boxes of both kinds are built.
    SportartenCheckBoxenListe = reha::RehaSportartCheckBoxen();
    // Gives the names DBCheckBox_Reha_Sonderfall_0 to _16. The number in the name is the bit in
    // Sonderfaelle.
    for (int n = 0; n < 17; ++n)
        SonderfaelleCheckBoxenListe << QStringLiteral("DBCheckBox_Reha_Sonderfall_%1").arg(n);
    FktSportartenCheckBoxenListe = reha::FktSportartCheckBoxen();
    FktSonderfaelleCheckBoxenListe = reha::FktSonderfaelleCheckBoxen();

    TADOQuery& q = *ADOQuery_Rezept();
    // CalcKindFields writes both fields by name, so they have to exist before the first row is
    // calculated.
    q.AddCalcField(QStringLiteral("Teilnahme_Laeuft"), ftInteger);
    q.AddCalcField(QStringLiteral("istAbgebrochenAm"), ftInteger);
    m_baseDataChange = DataSource_Rezept.OnDataChange;
    // Any change of the record or its row refreshes the unbound boxes and the approved count. The
    // handler is set before the controls are built, which is why showState tests for them.
    DataSource_Rezept.OnDataChange = [this](TDataSource& source, TField* field) {
        if (m_baseDataChange)
            m_baseDataChange(source, field);
        showState();
    };

    // Date, six numbers, two texts: Load_HZA fills its row by position and depends on this order
    // of the definitions.
    TClientDataSet& hza = ClientDataSet_HZA;
    hza.Name = QStringLiteral("ClientDataSet_HZA");
    hza.FieldDefs().Add(QStringLiteral("BFD"), ftDate);
    for (const char* name : HzaZahlen)
        hza.FieldDefs().Add(QString::fromLatin1(name), ftFloat);
    hza.FieldDefs().Add(QStringLiteral("ABR"), ftString, 256);
    hza.FieldDefs().Add(QStringLiteral("MED"), ftString, 256);
    // Cancelling the edit of the findings drops the typed values, so nothing is left for Save_HZA
    // to write.
    hza.AfterCancel = [this](TDataSet&) { IsHZAChanged = false; };
    DataSource_HZA.SetDataSet(&hza);

    extendBasisdaten();
    const auto panel = [this](const char* name) {
        TOstraDevPCPanel* p = OstraDevPanelControl_Rezept_Default->NewPanel();
        p->setObjectName(QString::fromLatin1(name));
        new QVBoxLayout(p);
        return p;
    };
    OstraDevPCPanel_Verordnungsangaben = panel("OstraDevPCPanel_Verordnungsangaben");
    OstraDevPCPanel_Empf_Rehasport = panel("OstraDevPCPanel_Empf_Rehasport");
    OstraDevPCPanel_Empf_FkT = panel("OstraDevPCPanel_Empf_FkT");
    OstraDevPCPanel_Koronarsport = panel("OstraDevPCPanel_Koronarsport");
    OstraDevPCPanel_Kostenuebernahme = panel("OstraDevPCPanel_Kostenuebernahme");
    OstraDevPCPanel_Verordnungsangaben->layout()->addWidget(buildVerordnungsangaben());
    OstraDevPCPanel_Empf_Rehasport->layout()->addWidget(buildEmpfRehasport());
    OstraDevPCPanel_Empf_FkT->layout()->addWidget(buildEmpfFkt());
    OstraDevPCPanel_Koronarsport->layout()->addWidget(buildKoronarsport());
    OstraDevPCPanel_Kostenuebernahme->layout()->addWidget(buildKostenuebernahme());
    extendVerwaltung();

    // Only the approval of the kind is offered; Funktionstraining has no free number.
    Panel_KUE_Fkt->setVisible(!isRehasport());
    // Both approval groups write EinheitenUndLaufzeit with codes of their own meaning. Hiding and
    // disabling the group of the other kind keeps its codes out of this record.
    Panel_KUE_Fkt->setEnabled(!isRehasport());
    Panel_KUE_Rehasport->setVisible(isRehasport());
    Panel_KUE_Rehasport->setEnabled(isRehasport());
    Panel_Freie_Anzahl->setVisible(isRehasport());
    // Comes after the panels are built, because the tab list stores their pointers.
    setTabs();
    Label_VerordnungsArt_Reha_Fkt->setText(isRehasport() ? QStringLiteral("für Rehabilitationssport")
                                                         : QStringLiteral("für Funktionstraining"));
    // Colours and scrolling are applied last, when the controls of the page are in place.
    ApplyRezeptColors();
    ScrollPanelContents(OstraDevPanelControl_Rezept_Default);
}

// The handlers capture this, so they are taken off before the page's members go. Detaching the
// controls comes first, while the data sources still exist. EinheitenUndLaufzeit is missing from
// PageFields because the base destructor clears its handler.
TFRAME_Rezept_REHA_FUNKTION::~TFRAME_Rezept_REHA_FUNKTION()
{
    DetachDataControls(this);
    DataSource_Rezept.OnDataChange = nullptr;
    TADOQuery& q = *ADOQuery_Rezept();
    for (const char* name : PageFields)
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->OnChange = nullptr;
    ClientDataSet_HZA.AfterCancel = nullptr;
    for (int i = 0; i < ClientDataSet_HZA.FieldCount(); ++i)
        ClientDataSet_HZA.Fields(i).OnChange = nullptr;
}

// --- building ---

void TFRAME_Rezept_REHA_FUNKTION::setTabs()
{
    // Tab i shows TabPanels[i], so both lists are emptied and filled together. The signals are
    // blocked meanwhile, since removing and adding tabs changes the current index while the two
    // lists do not match.
    QTabBar* tabs = TabSet_Rezept_Default;
    tabs->blockSignals(true);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    TabPanels.clear();
    const auto add = [this, tabs](const QString& caption, TOstraDevPCPanel* p) {
        tabs->addTab(caption);
        TabPanels << p;
    };
    add(QStringLiteral("Basisdaten"), OstraDevPCPanel_Verordnung_Basisdaten);
    add(QStringLiteral("Verordnungsangaben"), OstraDevPCPanel_Verordnungsangaben);
    // The panels of the other kind exist but get no tab, so the user cannot reach them.
    if (isRehasport()) {
        add(QStringLiteral("Empf. Rehasport"), OstraDevPCPanel_Empf_Rehasport);
        add(QStringLiteral("Koronarsport"), OstraDevPCPanel_Koronarsport);
    } else {
        add(QStringLiteral("Empf. Funktionstraining"), OstraDevPCPanel_Empf_FkT);
    }
    add(QStringLiteral("Kostenübernahme"), OstraDevPCPanel_Kostenuebernahme);
    add(QStringLiteral("Rezeptverlauf"), OstraDevPCPanel_Rezeptverlauf);
    add(QStringLiteral("Verwaltung"), OstraDevPCPanel_Rezept_Verwaltung);
    tabs->setCurrentIndex(0);
    tabs->blockSignals(false);
    // Connected after the first tab has been chosen, so building the page does not count as
    // showing a panel and loads nothing.
    connect(tabs, &QTabBar::currentChanged, this, [this] { CallGuarded([this] { panelShown(); }); });
}

// Boxes made here with the same field and different values act as one choice: a tick writes the
// box's value, and the others no longer match the field. Their unchecked value is "0", meaning no
// choice.
TDBCheckBox* TFRAME_Rezept_REHA_FUNKTION::clickBox(QWidget* parent, const char* name, const QString& caption,
                                                   const char* field, int value)
{
    TDBCheckBox* box = addBox(parent, &DataSource_Rezept, name, caption, field, QString::number(value));
    box->OnClick = [this](QObject* sender) { DBCheckBox_Click(sender); };
    return box;
}

void TFRAME_Rezept_REHA_FUNKTION::extendBasisdaten()
{
    QWidget* panel = OstraDevPCPanel_Verordnung_Basisdaten;
    auto* page = column(panel);
    Label_VerordnungsArt_Reha_Fkt = new QLabel(page);
    Label_VerordnungsArt_Reha_Fkt->setObjectName(QStringLiteral("Label_VerordnungsArt_Reha_Fkt"));
    page->layout()->addWidget(Label_VerordnungsArt_Reha_Fkt);
    auto* teilnahme = new QGroupBox(QStringLiteral(" Teilnahme "), page);
    teilnahme->setObjectName(QStringLiteral("GroupBox_Teilnahme"));
    auto* grid = new QGridLayout(teilnahme);
    // These boxes are not bound to a field. Their tick follows from the two dates, so the event
    // filter takes over the user's clicks and showState sets the tick.
    const auto box = [this, teilnahme, grid](const char* name, const QString& caption, int row) {
        auto* b = new QCheckBox(caption, teilnahme);
        b->setObjectName(QString::fromLatin1(name));
        b->installEventFilter(this);
        grid->addWidget(b, row, 0);
        return b;
    };
    const auto picker = [this, teilnahme, grid](const char* name, const char* field, int row) {
        auto* p = new TOstraDevDbDateTimePicker(teilnahme);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->SetDataSource(&DataSource_Rezept);
        p->SetDataField(QString::fromLatin1(field));
        // The handler makes sure the record is in edit mode and updates the ticks, which depend on
        // whether the dates are filled.
        p->OnChange = [this](TOstraDevDbDateTimePicker* sender) { pickerChanged(sender); };
        grid->addWidget(p, row, 1);
        return p;
    };
    DBCheckBox_Bereits_Teilnahme =
        box("DBCheckBox_Bereits_Teilnahme",
            QStringLiteral("Ich nehme am Rehabilitationssport/ Funktionstraining bereits teil seit"), 0);
    OstraDevDbDateTimePicker_Bereits_Teilnahme_Seit =
        picker("OstraDevDbDateTimePicker_Bereits_Teilnahme_Seit", "Erstteilnahme", 0);
    DBCheckBox_Voraussichtlich_Beginn = box(
        "DBCheckBox_Voraussichtlich_Beginn",
        QStringLiteral("Ich beginne mit Rehablilitatationssport/ Funktionstraining voraussichtlich am"), 1);
    OstraDevDbDateTimePicker_Voraussichtlich_Beginn =
        picker("OstraDevDbDateTimePicker_Voraussichtlich_Beginn", "GeplanteErstteilnahme", 1);
    page->layout()->addWidget(teilnahme);
    panel->layout()->addWidget(page);
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::buildVerordnungsangaben()
{
    QWidget* page = column(OstraDevPCPanel_Verordnungsangaben);
    TDataSource* s = &DataSource_Rezept;
    auto* diagnosen = new QWidget(page);
    auto* grid = new QGridLayout(diagnosen);
    addEdit(grid, 0, diagnosen, s, "DBEdit_Diagnose1",
            QStringLiteral("Diagnose(n), gegebenenfalls relevante Nebendiagnose(n)"), "Diagnose1");
    addEdit(grid, 1, diagnosen, s, "DBEdit_Diagnose2",
            QStringLiteral("Schädigung der Körperfunktionen und Körperstrukturen/Beeinträchtigung der "
                           "Aktivität und Teilhabe"),
            "Diagnose2");
    addEdit(grid, 2, diagnosen, s, "DBEdit_Diagnose3",
            QStringLiteral("Ziel des Rehabilitationssports/Funktionstrainings"), "Diagnose3");
    page->layout()->addWidget(diagnosen);
    auto* woche = group(page, QStringLiteral(" Empfohlene Anzahl wöchentlicher Übungsveranstaltungen "),
                        "GroupBox_Empf_ProWoche");
    // The three boxes share EmpfAnzProWoche, so one of 1, 2 and 3 is stored. The reason below has
    // its own field and is not cleared when the number changes.
    clickBox(woche, "DBCheckBox_1DPW", QStringLiteral("1mal"), "EmpfAnzProWoche", 1);
    clickBox(woche, "DBCheckBox_2DPW", QStringLiteral("2mal"), "EmpfAnzProWoche", 2);
    clickBox(woche, "DBCheckBox_3DPW", QStringLiteral("3mal, Begründung"), "EmpfAnzProWoche", 3);
    auto* reason = new QGridLayout;
    static_cast<QVBoxLayout*>(woche->layout())->addLayout(reason);
    addEdit(reason, 0, woche, s, "DBEdit_BegruendungDurchfuehrungProWoche", QStringLiteral("Begründung:"),
            "BegruendungDurchfuehrungProWoche");
    page->layout()->addWidget(woche);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::buildEmpfRehasport()
{
    QWidget* page = column(OstraDevPCPanel_Empf_Rehasport);
    TDataSource* s = &DataSource_Rezept;
    // The order is the bit order of Sportart: "Gymnastik" is 1, "Sonstige" as the fifth entry is
    // 16 and the last one 32. focusControl also relies on "Sonstige" having index 4.
    const QStringList captions = {
        QStringLiteral("Gymnastik"),
        QStringLiteral("Schwimmen"),
        QStringLiteral("Leichtathletik"),
        QStringLiteral("Bewegungsspiele"),
        QStringLiteral("Sonstige"),
        QStringLiteral("Übungen zur Stärkung des Selbstbewusstseins behinderter oder von "
                       "der Behinderung bedrohter Frauen und Mädchen erforderlich")};
    addRehaSportarten(page, s, SportartenCheckBoxenListe, captions);

    auto* empf = group(page, QStringLiteral(" Empfohlene Übungseinheiten "), "GroupBox_Reha_Empfehlung");
    // The codes follow the stored values, not the order on the page: 1, 3, 2. The Koronarsport tab
    // uses 4 to 6 in the same field, so a choice there replaces one made here.
    clickBox(empf, "DBCheckBox_50_UE_Regelfall",
             QStringLiteral("50 Übungseinheiten in 18 Monaten (Regelfall)"), "UebungseinheitenEmpfohlen", 1);
    clickBox(empf, "DBCheckBox_120UE_36Mon", QStringLiteral("120 Übungseinheiten in 36 Monaten"),
             "UebungseinheitenEmpfohlen", 3);
    clickBox(empf, "DBCheckBox_Laengere_Leistungsdauer",
             QStringLiteral("120 Übungseinheiten in 36 Monaten nur bei"), "UebungseinheitenEmpfohlen", 2);
    // The diseases 0 to 16 of the special-case list, two columns.
    auto* diseases = new QWidget(empf);
    auto* grid = new QGridLayout(diseases);
    // Takes a copy of the shared list and changes three captions to this form's wording. Position
    // n is bit n of Sonderfaelle, so entries may be reworded but not moved.
    QStringList names = reha::RehaSonderfaelle().mid(0, 17);
    names[1] = QStringLiteral("Blindheit, in den letzten 12 Monaten vor Antragsstellung erworben");
    names[4] = QStringLiteral("Epilepsie, therapieresistent");
    names[6] = QStringLiteral("Infantile Zerebralparese");
    // Nine rows per column put diseases 0 to 8 on the left and 9 to 16 on the right.
    addBitBoxes(diseases, s, SonderfaelleCheckBoxenListe, names, "Sonderfaelle", grid, 9);
    empf->layout()->addWidget(diseases);
    page->layout()->addWidget(empf);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::buildEmpfFkt()
{
    QWidget* page = column(OstraDevPCPanel_Empf_FkT);
    TDataSource* s = &DataSource_Rezept;
    addFktSportarten(page, s);
    auto* empf = group(page, QStringLiteral(" Funktionstraining notwendig für "), "GroupBox_Fkt_Empfehlung");
    // Uses the same field as the Rehasport recommendation, but the codes 1 to 3 stand for other
    // periods here. A stored code can therefore be read only together with the kind.
    clickBox(empf, "DBCheckBox_12Mon_Regelfall", QStringLiteral("12 Monate (Regelfall)"),
             "UebungseinheitenEmpfohlen", 1);
    clickBox(empf, "DBCheckBox_24Monate", QStringLiteral("24 Monate"), "UebungseinheitenEmpfohlen", 3);
    clickBox(empf, "DBCheckBox_Fkt_24Monate24",
             QStringLiteral("24 Monate nur bei folgenden chronischen Erkrankungen"),
             "UebungseinheitenEmpfohlen", 2);
    addFktSonderfaelle(empf, s);
    page->layout()->addWidget(empf);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::buildKoronarsport()
{
    QWidget* page = column(OstraDevPCPanel_Koronarsport);
    auto* empf = group(page, QStringLiteral(" Empfohlener Koronarsport "), "GroupBox_Koronar_Empfehlung");
    // Codes 4 to 6 continue those of the "Empf. Rehasport" tab, so the two tabs together hold a
    // single recommendation.
    clickBox(empf, "DBCheckBox_90UE_30Mon", QStringLiteral("90 Übungseinheiten in 30 Monaten"),
             "UebungseinheitenEmpfohlen", 4);
    clickBox(empf, "DBCheckBox_120UE_24Mon",
             QStringLiteral("120 Übungseinheiten in 24 Monaten (Kinderherzgruppen)"),
             "UebungseinheitenEmpfohlen", 5);
    clickBox(empf, "DBCheckBox_Koronar_Laengere_Leistungsdauer",
             QStringLiteral("90 Übungseinheiten in 30 Monaten (längere Leistungsdauer bei geistiger oder "
                            "psychischer Erkrankung)"),
             "UebungseinheitenEmpfohlen", 6);
    page->layout()->addWidget(empf);

    auto* befund = new QGroupBox(QStringLiteral(" Befunde "), page);
    befund->setObjectName(QStringLiteral("GroupBox_HZA"));
    auto* grid = new QGridLayout(befund);
    // The findings are bound to their own dataset, not to the prescription, and show nothing until
    // Load_HZA has filled it.
    TDataSource* h = &DataSource_HZA;
    addPicker(grid, 0, 0, befund, h, "OstraDevDbDateTimePicker_HZA_BFD",
              QStringLiteral("Befund vom (Nachweis nicht älter als 6 Monate)"), "BFD");
    const struct
    {
        const char* name;
        const char* caption;
        const char* field;
    } edits[] = {
        {"DBEdit_HZA_EFR", "Ejektionsfraktion in %", "EFR"},
        {"DBEdit_HZA_MBL", "maximale Belastung bei standardisierter Fahrradergometrie in Watt", "MBL"},
        {"DBEdit_HZA_MPL", "max. Puls/min", "MPL"},
        {"DBEdit_HZA_MHG", "max. mmHg", "MHG"},
        {"DBEdit_HZA_DB1", "Dauerbelastbarkeit (maximale Belastung abzüglich 30 von 100) in W/kg", "DB1"},
        {"DBEdit_HZA_DB2", "symptomlimitierte Dauerbelastbarkeit in W/kg", "DB2"},
        {"DBEdit_HZA_ABR", "Gründe für den Abbruch der Fahrradergometrie", "ABR"},
        {"DBEdit_HZA_MED", "Angaben zur Medikation", "MED"}};
    // Row 0 holds the date of the findings.
    int row = 1;
    for (const auto& e : edits) {
        TDBEdit* edit = addEdit(grid, row++, befund, h, e.name, QString::fromUtf8(e.caption), e.field);
        // The two free texts end up inside the one stored text of the findings, so their length is
        // limited while typing.
        if (QLatin1String(e.field) == QLatin1String("ABR") || QLatin1String(e.field) == QLatin1String("MED"))
            edit->SetMaxLength(reha::HerzgruppenTextLaenge);
    }
    page->layout()->addWidget(befund);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::buildKostenuebernahme()
{
    QWidget* page = column(OstraDevPCPanel_Kostenuebernahme);
    TDataSource* s = &DataSource_Rezept;
    Panel_KUE_Rehasport =
        group(page, QStringLiteral(" Kostenübernahme Rehabilitationssport "), "Panel_KUE_Rehasport");
    clickBox(Panel_KUE_Rehasport, "DBCheckBox_50UE_Kostenuebernahme",
             QStringLiteral("für 50 Übungseinheiten / 18 Monate"), "EinheitenUndLaufzeit", 1);
    clickBox(Panel_KUE_Rehasport, "DBCheckBox_120UE_36Mon_Kostenuebernahme",
             QStringLiteral("für 120 Übungseinheiten / 36 Monate"), "EinheitenUndLaufzeit", 2);
    clickBox(Panel_KUE_Rehasport, "DBCheckBox_Herzgruppen_Kostenuebernahme",
             QStringLiteral("für 90 Übungseinheiten / 30 Monate (Herzgruppen) "), "EinheitenUndLaufzeit", 3);
    clickBox(Panel_KUE_Rehasport, "DBCheckBox_120UE_30Mon",
             QStringLiteral("für 120 Übungseinheiten / 36 Monate (Kinderherzgruppen)"),
             "EinheitenUndLaufzeit", 4);
    page->layout()->addWidget(Panel_KUE_Rehasport);

    Panel_KUE_Fkt = group(page, QStringLiteral(" Kostenübernahme Funktionstraining "), "Panel_KUE_Fkt");
    clickBox(Panel_KUE_Fkt, "DBCheckBox_Fkt_12Mon_Kostenuebernahme", QStringLiteral("12 Monaten"),
             "EinheitenUndLaufzeit", 1);
    clickBox(Panel_KUE_Fkt, "DBCheckBox_Fkt_24Mon_Kostenuebernahme", QStringLiteral("24 Monaten"),
             "EinheitenUndLaufzeit", 2);
    // Builds the boxes for one to three sessions a week. The Latin-1 copy of the name is a
    // temporary that lives until the call has ended, long enough for clickBox to use it.
    for (int n = 1; n <= 3; ++n)
        clickBox(Panel_KUE_Fkt,
                 QStringLiteral("DBCheckBox_%1DPW_Kostenuebernahme").arg(n).toLatin1().constData(),
                 QStringLiteral("%1mal").arg(n), "DurchfuehrungProWoche", n);
    page->layout()->addWidget(Panel_KUE_Fkt);

    auto* period = new QGroupBox(QStringLiteral(" Genehmigung "), page);
    period->setObjectName(QStringLiteral("GroupBox_Genehmigungszeitraum"));
    auto* grid = new QGridLayout(period);
    OstraDevDbDateTimePicker_Genehmigung_Krankenkasse =
        addPicker(grid, 0, 0, period, s, "OstraDevDbDateTimePicker_Genehmigung_Krankenkasse",
                  QStringLiteral("Genehmigung der Krankenkasse vom:"), "GueltigAb");
    DBCheckBox_Laengstens_Bis_Kostenuebernahme =
        addBox(period, s, "DBCheckBox_Laengstens_Bis_Kostenuebernahme", QStringLiteral("längstens bis"),
               "istLaengstensBis", QStringLiteral("1"));
    // Replaces the plain click handler, because ticking this box also proposes an end date.
    DBCheckBox_Laengstens_Bis_Kostenuebernahme->OnClick = [this](QObject* sender) {
        DBCheckBox_Laengstens_Bis_KostenuebernahmeClick(sender);
    };
    // The group's layout is this grid, so addBox has already put the box into the next free cell.
    // Adding it again with a cell moves it to row 1, beside its date.
    grid->addWidget(DBCheckBox_Laengstens_Bis_Kostenuebernahme, 1, 0);
    OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme = new TOstraDevDbDateTimePicker(period);
    OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme"));
    OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme->SetFormat(QStringLiteral("dd.MM.yyyy"));
    OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme->SetDataSource(s);
    OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme->SetDataField(QStringLiteral("GueltigBis"));
    grid->addWidget(OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme, 1, 1);
    // The free number lines up under the approval date.
    Panel_Freie_Anzahl = new QWidget(period);
    Panel_Freie_Anzahl->setObjectName(QStringLiteral("Panel_Freie_Anzahl"));
    new QVBoxLayout(Panel_Freie_Anzahl);
    Panel_Freie_Anzahl->layout()->setContentsMargins(0, 0, 0, 0);
    // The free number is one more code of EinheitenUndLaufzeit, so it excludes the fixed
    // approvals. It sits in a panel of its own, which is hidden as a whole for Funktionstraining.
    DBCheckBox_Freie_Anzahl = clickBox(Panel_Freie_Anzahl, "DBCheckBox_Freie_Anzahl",
                                       QStringLiteral("abweichende Anzahl Übungseinheiten"),
                                       "EinheitenUndLaufzeit", reha::GenehmigungFrei);
    grid->addWidget(Panel_Freie_Anzahl, 2, 0, 1, 2);
    for (TOstraDevDbDateTimePicker* p : {OstraDevDbDateTimePicker_Genehmigung_Krankenkasse,
                                         OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme})
        p->OnChange = [this](TOstraDevDbDateTimePicker* sender) { pickerChanged(sender); };
    page->layout()->addWidget(period);

    auto* counters = new QGroupBox(QStringLiteral(" Teilnahmen "), page);
    counters->setObjectName(QStringLiteral("GroupBox_Teilnahmen"));
    auto* cg = new QGridLayout(counters);
    Label_Anzahl_Genehmigt =
        counter(cg, 0, counters, QStringLiteral("genehmigte Verordnungsmenge:"), "Label_Anzahl_Genehmigt");
    Label_Anzahl_TN =
        counter(cg, 1, counters, QStringLiteral("Anzahl bisheriger Teilnahmen:"), "Label_Anzahl_TN");
    Label_Anzahl_Rest =
        counter(cg, 2, counters, QStringLiteral("verbleibene Teilnahmen:"), "Label_Anzahl_Rest");
    page->layout()->addWidget(counters);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// Adds the break-off controls below the category and the position. The box itself is not bound;
// the date AbgebrochenAm decides whether it is ticked.
void TFRAME_Rezept_REHA_FUNKTION::extendVerwaltung()
{
    QWidget* panel = OstraDevPCPanel_Rezept_Verwaltung;
    auto* page = column(panel);
    QGridLayout* grid = nullptr;
    QGroupBox* leistung = buildLeistung(page, grid);
    CheckBox_istAbgebrochenAm = new QCheckBox(QStringLiteral("Behandlungs-abbruch"), leistung);
    CheckBox_istAbgebrochenAm->setObjectName(QStringLiteral("CheckBox_istAbgebrochenAm"));
    // Uses clicked and not toggled: showState calls setChecked, which emits toggled but not
    // clicked. With toggled, showing a record would run the click handler and could write to it.
    connect(CheckBox_istAbgebrochenAm, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { CheckBox_istAbgebrochenAmClick(); }); });
    grid->addWidget(CheckBox_istAbgebrochenAm, 2, 0);
    OstraDevDbDateTimePicker_AbgebrochenAm = new TOstraDevDbDateTimePicker(leistung);
    OstraDevDbDateTimePicker_AbgebrochenAm->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_AbgebrochenAm"));
    OstraDevDbDateTimePicker_AbgebrochenAm->SetFormat(QStringLiteral("dd.MM.yyyy"));
    OstraDevDbDateTimePicker_AbgebrochenAm->SetDataSource(&DataSource_Rezept);
    OstraDevDbDateTimePicker_AbgebrochenAm->SetDataField(QStringLiteral("AbgebrochenAm"));
    OstraDevDbDateTimePicker_AbgebrochenAm->OnChange = [this](TOstraDevDbDateTimePicker* sender) {
        pickerChanged(sender);
    };
    grid->addWidget(OstraDevDbDateTimePicker_AbgebrochenAm, 2, 1);
    page->layout()->addWidget(leistung);
    panel->layout()->addWidget(page);
}

// --- record ---

void TFRAME_Rezept_REHA_FUNKTION::SetDefaultRezeptData()
{
    TFRAME_Rezept_REHA_Base::SetDefaultRezeptData();
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    if (!DataSetEditing(q))
        q.Edit();
    // Runs after the base has set its defaults, so this count stands: 50 units for Rehasport, 52
    // for Funktionstraining. The record is posted at once.
    q.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(isRehasport() ? 50 : 52);
    q.Post();
}

void TFRAME_Rezept_REHA_FUNKTION::AfterOpenKind()
{
    TADOQuery& q = *ADOQuery_Rezept();
    // The base has just set its own handler on this field, so each opening wraps a fresh one and
    // the wrappers do not pile up.
    if (TField* f = q.FindField(QStringLiteral("EinheitenUndLaufzeit"))) {
        // The code before a click, which a cancelled free number puts back.
        std::function<void(TField&)> shared = f->OnChange;
        f->OnChange = [this, shared](TField& field) {
            // Keeps the last two codes. After a change from 1 to 2, m_previousCode is 1 and m_code
            // is 2. Both are up to date before the shared handler writes the unit count.
            m_previousCode = m_code;
            m_code = field.AsInteger();
            if (shared)
                shared(field);
        };
    }
    // The counterpart of the shared approval handler: there a new approval sets the count, here a
    // new weekly number does. It applies to Funktionstraining with an approval chosen; if no count
    // follows, Anzahl stays as it is.
    if (TField* f = q.FindField(QStringLiteral("DurchfuehrungProWoche")))
        f->OnChange = [this](TField& field) {
            TDataSet& ds = *field.DataSet();
            const TField& code = ds.FieldByName(QStringLiteral("EinheitenUndLaufzeit"));
            if (isRehasport() || code.IsNull())
                return;
            if (const std::optional<int> anzahl = reha::AnzahlAusGenehmigung(
                    reha::KindFunktionstraining, code.AsInteger(), field.AsInteger()))
                ds.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(*anzahl);
        };
    if (TField* f = q.FindField(QStringLiteral("GueltigBis")))
        f->OnChange = [this](TField& field) {
            // Only an end that is taken away unticks the box; the quiet uncheck posts the
            // controls' values, which write this field again.
            const bool hadEnd = std::exchange(m_hatGueltigBis, !field.IsNull());
            // Nothing to do while the date and the box are already being matched, when no end was
            // there before, when one is there now, or when the box is already unticked.
            if (m_tying || !hadEnd || !field.IsNull() || intOf(*field.DataSet(), "istLaengstensBis") == 0)
                return;
            // Set for the time of the quiet uncheck, which comes back to this handler. The local
            // object resets the flag on every way out, also on an exception.
            m_tying = true;
            struct Done
            {
                bool& flag;
                ~Done() { flag = false; }
            } done{m_tying};
            UncheckDBCheckBoxQuiet(DBCheckBox_Laengstens_Bis_Kostenuebernahme);
        };
    // Unticking "längstens bis" takes the end date away. That runs the GueltigBis handler, which
    // finds istLaengstensBis already 0 and stops, so the two do not call each other in a circle.
    if (TField* f = q.FindField(QStringLiteral("istLaengstensBis")))
        f->OnChange = [](TField& field) {
            if (field.AsInteger() != 1)
                field.DataSet()->FieldByName(QStringLiteral("GueltigBis")).Clear();
        };
    // Both start with the loaded code, so a free number cancelled right after opening falls back
    // to what the record held.
    m_code = m_previousCode = intOf(q, "EinheitenUndLaufzeit");
    m_hatGueltigBis = !IsNullDate(dateOf(q, "GueltigBis"));
    BindSportartCheckBoxes();
    // The findings in memory belong to the record shown before. They are dropped here and read
    // again when the Koronarsport tab is next shown.
    IsHZALoaded = false;
    IsHZAChanged = false;
    ClientDataSet_HZA.Close();
    GetAnzahlTNVO();
    showState();
}

// The remembered codes and the end-date flag followed the cancelled edit, so they are read again
// from the restored record before the count and the boxes are refreshed.
void TFRAME_Rezept_REHA_FUNKTION::AfterCancelKind()
{
    m_code = m_previousCode = intOf(*ADOQuery_Rezept(), "EinheitenUndLaufzeit");
    m_hatGueltigBis = !IsNullDate(dateOf(*ADOQuery_Rezept(), "GueltigBis"));
    GetAnzahlTNVO();
    showState();
}

// Turns dates into 0 or 1. Either start date is enough for Teilnahme_Laeuft, including a planned
// one.
void TFRAME_Rezept_REHA_FUNKTION::CalcKindFields(TDataSet& DataSet)
{
    const bool erst = !IsNullDate(dateOf(DataSet, "Erstteilnahme"));
    const bool geplant = !IsNullDate(dateOf(DataSet, "GeplanteErstteilnahme"));
    DataSet.FieldByName(QStringLiteral("Teilnahme_Laeuft")).SetAsInteger(erst || geplant ? 1 : 0);
    DataSet.FieldByName(QStringLiteral("istAbgebrochenAm"))
        .SetAsInteger(IsNullDate(dateOf(DataSet, "AbgebrochenAm")) ? 0 : 1);
}

void TFRAME_Rezept_REHA_FUNKTION::showState()
{
    // Can be called while the page is still being built. The break-off box comes in the last
    // building step, so once it exists the other controls used here do too.
    if (!Label_Anzahl_Genehmigt || !CheckBox_istAbgebrochenAm)
        return;
    TADOQuery& q = *ADOQuery_Rezept();
    const bool row = q.Active() && !q.IsEmpty();
    const bool erst = row && !IsNullDate(dateOf(q, "Erstteilnahme"));
    // The actual start wins: with both dates filled only "bereits" is ticked, so the two boxes are
    // never ticked together.
    const bool geplant = row && !erst && !IsNullDate(dateOf(q, "GeplanteErstteilnahme"));
    DBCheckBox_Bereits_Teilnahme->setChecked(erst);
    DBCheckBox_Voraussichtlich_Beginn->setChecked(geplant);
    // A date can be edited only while its box is ticked. The user ticks the box first, which
    // enters today, and then corrects the date.
    OstraDevDbDateTimePicker_Bereits_Teilnahme_Seit->setEnabled(erst && !IsKorrigiert());
    OstraDevDbDateTimePicker_Voraussichtlich_Beginn->setEnabled(geplant && !IsKorrigiert());
    CheckBox_istAbgebrochenAm->setChecked(row && !IsNullDate(dateOf(q, "AbgebrochenAm")));
    // Without a record the label is empty; a record without a count shows 0.
    Label_Anzahl_Genehmigt->setText(row ? QString::number(intOf(q, "Anzahl")) : QString());
}

void TFRAME_Rezept_REHA_FUNKTION::ApplyKorrigiertState(bool Korrigiert)
{
    TFRAME_Rezept_REHA_Base::ApplyKorrigiertState(Korrigiert);
    // The two start pickers depend on IsKorrigiert() as well as on their dates, so they are set
    // again after the base has applied the state.
    showState();
}

void TFRAME_Rezept_REHA_FUNKTION::BindSportartCheckBoxes()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active())
        return;
    // The boxes of both kinds exist and use the same two fields, so only the lists of the current
    // kind are bound to the bits.
    if (isRehasport()) {
        BindBitmaskCheckBoxes(this, intOf(q, "Sportart"), 1, SportartenCheckBoxenListe);
        BindBitmaskCheckBoxes(this, intOf(q, "Sonderfaelle"), 1, SonderfaelleCheckBoxenListe);
    } else {
        BindBitmaskCheckBoxes(this, intOf(q, "Sportart"), 1, FktSportartenCheckBoxenListe);
        BindBitmaskCheckBoxes(this, intOf(q, "Sonderfaelle"), 1, FktSonderfaelleCheckBoxenListe);
    }
}

// Shows how many visits have been made and how many remain of the approved count: 50 approved and
// 12 made leave 38. More visits than approved give a negative rest. On false the labels keep their
// former text.
bool TFRAME_Rezept_REHA_FUNKTION::GetAnzahlTNVO()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return false;
    const QString id = textOf(q, "Rezept_ID");
    const int standort = intOf(q, "StandortID");
    // Without an id and a location there is no key to count visits by.
    if (id.isEmpty() || standort == 0)
        return false;
    TADOQuery count(DMConnection());
    count.LockType = ltReadOnly;
    count.SQL = QStringList{VisitCountSQL(id, standort)};
    try {
        count.Open();
    } catch (const EDatabaseError&) {
        // A failed count is passed over without a message, because this runs after many clicks and
        // serves the display alone.
        return false;
    }
    const int tn = intOf(count, "TN");
    Label_Anzahl_TN->setText(QString::number(tn));
    Label_Anzahl_Rest->setText(QString::number(intOf(q, "Anzahl") - tn));
    return true;
}

// --- page switching ---

void TFRAME_Rezept_REHA_FUNKTION::panelShown()
{
    const int active = OstraDevPanelControl_Rezept_Default->ActiveIndex();
    const auto shown = [active](TOstraDevPCPanel* p) { return p && p->PanelIndex() == active; };
    // The findings are read from the database the first time their tab is shown for a record.
    // Later visits to the tab keep what has been typed.
    if (shown(OstraDevPCPanel_Koronarsport) && !IsHZALoaded)
        Load_HZA();
    // Visits may have been added on another tab since the last count, so it is taken again.
    if (isRehasport() && shown(OstraDevPCPanel_Kostenuebernahme))
        GetAnzahlTNVO();
    if (shown(OstraDevPCPanel_Rezept_Verwaltung))
        ShowAbrechnungsVerlauf(true);
}

// --- clicks ---

void TFRAME_Rezept_REHA_FUNKTION::DBCheckBox_Click(QObject* Sender)
{
    // Outside edit mode a click must not write to the record.
    if (!editing())
        return;
    auto* box = dynamic_cast<TDBCheckBox*>(Sender);
    // The free number needs its dialog; another ticked box makes sure that its code is in the
    // field. A code that is already there is not written again, so the field's handlers do not run
    // for an unchanged value.
    if (box && box == DBCheckBox_Freie_Anzahl && box->Checked())
        freieAnzahl();
    else if (box && box->Checked() && box->Field() && box->Field()->AsString() != box->ValueText(true))
        box->Field()->SetAsString(box->ValueText(true));
    // The click may have changed Anzahl through the field handlers, and the rest depends on it.
    GetAnzahlTNVO();
}

void TFRAME_Rezept_REHA_FUNKTION::freieAnzahl()
{
    TADOQuery& q = *ADOQuery_Rezept();
    TField& code = q.FieldByName(QStringLiteral("EinheitenUndLaufzeit"));
    TField& anzahl = q.FieldByName(QStringLiteral("Anzahl"));
    // Finds the approval before the click, whether or not the control has already written the new
    // code. With 1 chosen before: if the field has changed, m_code is the free code and
    // m_previousCode is 1; if not, m_code itself is still 1.
    const int previous = m_code == reha::GenehmigungFrei ? m_previousCode : m_code;
    if (code.AsInteger() != reha::GenehmigungFrei)
        code.SetAsInteger(reha::GenehmigungFrei);
    TFORM_DLG_VO_FREIE_ANZAHL dialog(this);
    // The dialog starts with the present count and is told the visits made and billed. If these
    // cannot be read both are 0, and the dialog still opens.
    dialog.VO_Menge = anzahl.AsInteger();
    dialog.OstraSoftEdit_VM->setText(QString::number(dialog.VO_Menge));
    TADOQuery counts(DMConnection());
    counts.LockType = ltReadOnly;
    counts.SQL = QStringList{VisitCountBilledSQL(textOf(q, "Rezept_ID"), intOf(q, "StandortID"))};
    try {
        counts.Open();
        dialog.Anz_TN = intOf(counts, "TN");
        dialog.Anz_AR = intOf(counts, "TNAR");
    } catch (const EDatabaseError&) {
        dialog.Anz_TN = dialog.Anz_AR = 0;
    }
    // On acceptance the entered number becomes the count, and the free code written above stays.
    if (dialog.exec() == QDialog::Accepted) {
        anzahl.SetAsInteger(dialog.VO_Menge);
        return;
    }
    // The approval before the click comes back with the count it had.
    const int count = anzahl.AsInteger();
    // Writing the code runs the shared handler, which may set Anzahl from the approval. The count
    // is therefore taken before this line and written back after it.
    code.SetAsInteger(previous);
    anzahl.SetAsInteger(count);
}

void TFRAME_Rezept_REHA_FUNKTION::DBCheckBox_Laengstens_Bis_KostenuebernahmeClick(QObject* Sender)
{
    DBCheckBox_Click(Sender);
    TADOQuery& q = *ADOQuery_Rezept();
    // Unticking is handled by the istLaengstensBis handler, so only a ticked box goes on from
    // here.
    if (!q.Active() || q.IsEmpty() || !DBCheckBox_Laengstens_Bis_Kostenuebernahme->Checked())
        return;
    TField& bis = q.FieldByName(QStringLiteral("GueltigBis"));
    // An end date that is already entered is kept; the computed one is only a proposal for an
    // empty field.
    if (!bis.IsNull())
        return;
    // The end follows from the kind, the approval and the date of issue by the rules of the older
    // form. If none can be derived, the field stays empty and the box stays ticked.
    const TDateTime end = reha::GueltigBisAusGenehmigung(Rezept_RezeptType, intOf(q, "EinheitenUndLaufzeit"),
                                                         dateOf(q, "Ausstellungsdatum"), reha::FormularAlt);
    if (IsNullDate(end))
        return;
    if (!DataSetEditing(q))
        q.Edit();
    bis.SetAsDateTime(end);
}

void TFRAME_Rezept_REHA_FUNKTION::pickerChanged(TOstraDevDbDateTimePicker* Picker)
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    if (!DataSetEditing(q))
        q.Edit();
    // An end date typed in ticks its box, the reverse of the box proposing a date. Without
    // m_tying, the quiet check could set off the same step again through the picker.
    if (Picker == OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme && !m_tying &&
        !q.FieldByName(QStringLiteral("GueltigBis")).IsNull() && intOf(q, "istLaengstensBis") != 1) {
        m_tying = true;
        struct Done
        {
            // Clears the flag when the block ends, also when the quiet check throws. Left set, it
            // would switch off the coupling of box and date for good.
            bool& flag;
            ~Done() { flag = false; }
        } done{m_tying};
        CheckDBCheckBoxQuiet(DBCheckBox_Laengstens_Bis_Kostenuebernahme);
    }
    // An emptied date has to untick its box and lock its picker.
    showState();
}

bool TFRAME_Rezept_REHA_FUNKTION::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBCheckBox_Bereits_Teilnahme || watched == DBCheckBox_Voraussichtlich_Beginn) {
        // Qt sends a double click in place of the second press, so both count as a press.
        const bool mouse =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        const bool space = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (mouse || space) {
            // The work is done on pressing the space bar. Its release is only swallowed, because a
            // Qt button would otherwise toggle on it.
            if (event->type() != QEvent::KeyRelease)
                CallGuarded([this, watched] { DBCheckBox_TeilnahmeClick(watched); });
            // The box does not see the event and cannot toggle itself; its tick comes from the
            // dates through showState.
            return true;
        }
        // The press was taken from the box, so it must not get the release either.
        if (event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    return TFRAME_Rezept_REHA_Base::eventFilter(watched, event);
}

// Fills the date of the clicked box with today and clears the other, so one start date remains.
// Clicking a ticked box does not untick it but enters today again; emptying its date is what
// unticks it.
void TFRAME_Rezept_REHA_FUNKTION::DBCheckBox_TeilnahmeClick(QObject* Sender)
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    if (!DataSetEditing(q))
        q.Edit();
    const bool geplant = Sender == DBCheckBox_Voraussichtlich_Beginn;
    q.FieldByName(geplant ? QStringLiteral("Erstteilnahme") : QStringLiteral("GeplanteErstteilnahme"))
        .Clear();
    q.FieldByName(geplant ? QStringLiteral("GeplanteErstteilnahme") : QStringLiteral("Erstteilnahme"))
        .SetAsDateTime(OstraHelper->OstraDateToday());
    showState();
}

void TFRAME_Rezept_REHA_FUNKTION::CheckBox_istAbgebrochenAmClick()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty()) {
        // The check box has already toggled by itself, so showState puts it back when there is no
        // record to change.
        showState();
        return;
    }
    if (!DataSetEditing(q))
        q.Edit();
    // Unticking clears the break-off date. Ticking enters today if the date is empty and keeps one
    // that is already there.
    TField& field = q.FieldByName(QStringLiteral("AbgebrochenAm"));
    if (!CheckBox_istAbgebrochenAm->isChecked())
        field.Clear();
    else if (field.IsNull())
        field.SetAsDateTime(OstraHelper->OstraDateToday());
    showState();
}

// --- heart-group findings ---

void TFRAME_Rezept_REHA_FUNKTION::Load_HZA()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    // Reads the text straight from the table, not from the open record, so a reload after saving
    // or cancelling shows what is stored.
    TADOQuery read(DMConnection());
    read.LockType = ltReadOnly;
    read.SQL =
        QStringList{QStringLiteral("select HerzgruppenZusatzAngaben"), QStringLiteral("from tab_rezepte"),
                    QStringLiteral("where StandortID = ") + QString::number(intOf(q, "StandortID")),
                    QStringLiteral("and Rezept_ID = ") + sqlfString(textOf(q, "Rezept_ID"), true)};
    read.Open();
    const reha::THerzgruppenAngaben angaben =
        reha::HerzgruppenAngabenAusText(textOf(read, "HerzgruppenZusatzAngaben"));
    TClientDataSet& hza = ClientDataSet_HZA;
    // Filling the row changes its fields, and the flag keeps that from counting as an edit by the
    // user. The local object clears it again even if the filling fails.
    m_hzaLoading = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_hzaLoading};
    // Closing and creating anew leaves an empty dataset, so a reload replaces the single row and
    // does not add a second one. The field handlers are set after this, on every load.
    hza.Close();
    hza.CreateDataSet();
    for (const char* name : HzaZahlen) {
        TField& f = hza.FieldByName(QString::fromLatin1(name));
        // 0 is "not given" and shows empty; an emptied edit stores 0 again.
        f.OnGetText = [](TField& field, QString& text, bool) {
            // Shows up to four decimals and no padding: 75 stays "75" and 1.25 keeps its two
            // places.
            text = field.IsNull() || field.AsFloat() == 0
                       ? QString()
                       : FormatFloat(QStringLiteral("0.####"), field.AsFloat());
        };
        f.OnSetText = [](TField& field, const QString& text) {
            field.SetAsFloat(text.trimmed().isEmpty() ? 0.0 : StrToFloat(text.trimmed()));
        };
    }
    for (int i = 0; i < hza.FieldCount(); ++i)
        hza.Fields(i).OnChange = [this](TField&) {
            // The first change marks the findings and reports it to the page; further ones return
            // here, as nothing new is to be reported until the next load.
            if (m_hzaLoading || IsHZAChanged)
                return;
            IsHZAChanged = true;
            SetDataChanged();
        };
    // The values stand in the order of the field definitions: date, the six numbers, then the two
    // texts. An empty date or text is stored as null.
    hza.AppendRecord({IsNullDate(angaben.BFD) ? QVariant() : QVariant(ToQDateTime(angaben.BFD).date()),
                      angaben.EFR, angaben.MBL, angaben.MPL, angaben.MHG, angaben.DB1, angaben.DB2,
                      angaben.ABR.isEmpty() ? QVariant() : QVariant(angaben.ABR),
                      angaben.MED.isEmpty() ? QVariant() : QVariant(angaben.MED)});
    // Makes the loaded row the starting point of the dataset, so it does not stand in the change
    // log as an inserted one.
    hza.MergeChangeLog();
    IsHZALoaded = true;
    IsHZAChanged = false;
}

void TFRAME_Rezept_REHA_FUNKTION::Save_HZA()
{
    TClientDataSet& hza = ClientDataSet_HZA;
    // Findings that were not loaded or not changed are not written, so the stored text stays as it
    // is.
    if (!IsHZAChanged || !hza.Active() || hza.IsEmpty())
        return;
    // Posts the row, so that the values being edited are part of what is read below.
    if (DataSetEditing(hza))
        hza.Post();
    reha::THerzgruppenAngaben angaben;
    angaben.BFD = dateOf(hza, "BFD");
    // Same order as HzaZahlen: entry 0 takes EFR, entry 5 takes DB2. The loop count has to match
    // both arrays.
    double* numbers[] = {&angaben.EFR, &angaben.MBL, &angaben.MPL, &angaben.MHG, &angaben.DB1, &angaben.DB2};
    for (int i = 0; i < 6; ++i) {
        const TField& f = hza.FieldByName(QString::fromLatin1(HzaZahlen[i]));
        *numbers[i] = f.IsNull() ? 0.0 : f.AsFloat();
    }
    angaben.ABR = textOf(hza, "ABR");
    angaben.MED = textOf(hza, "MED");
    TADOQuery& q = *ADOQuery_Rezept();
    // Writes the whole text anew with its own statement, past the prescription query. IsHZAChanged
    // stays set, since AfterSave_RezeptSubdata uses it to see that a reload is due.
    ExecSQLAffected(
        SqlLinesText({QStringLiteral("update tab_rezepte set"),
                      QStringLiteral("HerzgruppenZusatzAngaben = ") +
                          sqlfString(reha::HerzgruppenAngabenText(angaben), true),
                      QStringLiteral("where StandortID = ") + QString::number(intOf(q, "StandortID")),
                      QStringLiteral("and Rezept_ID = ") + sqlfString(textOf(q, "Rezept_ID"), true)}));
}

void TFRAME_Rezept_REHA_FUNKTION::Save_RezeptSubdata()
{
    TFRAME_Rezept_REHA_Base::Save_RezeptSubdata();
    // Follows the base's subdata. An error in the update leaves IsHZAChanged set, so the findings
    // still count as unsaved.
    Save_HZA();
}

void TFRAME_Rezept_REHA_FUNKTION::AfterSave_RezeptSubdata()
{
    TFRAME_Rezept_REHA_Base::AfterSave_RezeptSubdata();
    // Written findings are read back, which also marks them unchanged.
    if (IsHZAChanged)
        Load_HZA();
}

void TFRAME_Rezept_REHA_FUNKTION::Cancel_Rezept()
{
    TFRAME_Rezept_REHA_Base::Cancel_Rezept();
    // Reading again from the table discards typed findings. If they were not loaded there is
    // nothing to discard.
    if (IsHZALoaded)
        Load_HZA();
}

bool TFRAME_Rezept_REHA_FUNKTION::HasPendingChanges()
{
    // A findings row in edit mode counts as pending even before a field has changed.
    return TFRAME_Rezept_REHA_Base::HasPendingChanges() || IsHZAChanged || DataSetEditing(ClientDataSet_HZA);
}

QList<TDataSet*> TFRAME_Rezept_REHA_FUNKTION::PageDataSets()
{
    return TFRAME_Rezept_REHA_Base::PageDataSets() << &ClientDataSet_HZA;
}

// --- check before saving ---

TDateTime TFRAME_Rezept_REHA_FUNKTION::letzterBesuch()
{
    TADOQuery& q = *ADOQuery_Rezept();
    TADOQuery read(DMConnection());
    read.LockType = ltReadOnly;
    // 126 covers the bits 1 to 6 of Leistung, so a visit with only bit 0 is left out: 1 gives 0,
    // while 2 and 5 give a result other than 0. Without a matching visit MAX is null and the
    // result is a null date.
    read.SQL = QStringList{QStringLiteral("SELECT"),
                           QStringLiteral(" DATE(MIN(Datum)) mind"),
                           QStringLiteral(",DATE(MAX(Datum)) maxd"),
                           QStringLiteral(",SUM(Leistung>>1&1) Z1"),
                           QStringLiteral("FROM"),
                           QStringLiteral(" tab_besuchsverlauf"),
                           QStringLiteral("WHERE"),
                           QStringLiteral(" StandortID = ") + QString::number(intOf(q, "StandortID")),
                           QStringLiteral(" AND"),
                           QStringLiteral(" Leistung & 126"),
                           QStringLiteral(" AND"),
                           QStringLiteral(" RKV_ID = ") + sqlfString(textOf(q, "Rezept_ID"), true)};
    try {
        read.Open();
        return dateOf(read, "maxd");
    } catch (const EDatabaseError& e) {
        // The user learns of the failed query, and the check goes on without a last visit.
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return NullDate;
    }
}

QWidget* TFRAME_Rezept_REHA_FUNKTION::focusControl(int Befund) const
{
    const auto named = [this](const QString& name) -> QWidget* { return findChild<QWidget*>(name); };
    // Maps the number of a finding to the control where it can be put right. Several findings may
    // share one control, as 10 to 12 do for the approval date. An unlisted number gives null, and
    // the focus stays where it is.
    switch (Befund) {
    case 14:
        return named(QStringLiteral("DBCheckBox_12Mon_Regelfall"));
    case 0:
        return DBCheckBox_Bereits_Teilnahme;
    case 1:
        return DBCheckBox_Voraussichtlich_Beginn;
    case 2:
        return named(QStringLiteral("DBEdit_BegruendungDurchfuehrungProWoche"));
    case 6:
        return named(SportartenCheckBoxenListe.value(4));
    case 5:
        return named(QStringLiteral("DBEdit_SonstigerEmpfohlenerRehasport"));
    case 3:
        return named(FktSportartenCheckBoxenListe.value(0));
    case 4:
        return named(SportartenCheckBoxenListe.value(0));
    case 7:
        // Both kinds store special cases in the same field, but each has its own boxes, and those
        // of the other kind lie on a panel without a tab.
        return named(isRehasport() ? SonderfaelleCheckBoxenListe.value(0)
                                   : FktSonderfaelleCheckBoxenListe.value(0));
    case 8:
        return named(QStringLiteral("DBCheckBox_Laengere_Leistungsdauer"));
    case 9:
        return named(QStringLiteral("DBCheckBox_Fkt_24Monate24"));
    case 13:
        return named(isRehasport() ? QStringLiteral("DBCheckBox_50_UE_Regelfall")
                                   : QStringLiteral("DBCheckBox_12Mon_Regelfall"));
    case 10:
    case 11:
    case 12:
        return OstraDevDbDateTimePicker_Genehmigung_Krankenkasse;
    case 17:
    case 18:
        return OstraDevDbDateTimePicker_Laengstens_Bis_Kostenuebernahme;
    case 19:
        return CheckBox_istAbgebrochenAm;
    default:
        return nullptr;
    }
}

// The result says whether the record may be saved. A record that is closed, empty or not being
// edited has nothing to check and passes.
bool TFRAME_Rezept_REHA_FUNKTION::Check_DataComplete()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty() || !DataSetEditing(q))
        return true;
    // A value still in the focused control has to reach the record first, or the check would judge
    // the old one.
    postPending();
    reha::TAltPruefWerte w;
    w.Kind = Rezept_RezeptType;
    // The time of day is cut off, so comparisons with the entered dates work on whole days.
    w.Heute = DateOf(OstraHelper->OstraDateTimeNow());
    w.Sonderfaelle = intOf(q, "Sonderfaelle");
    w.Sportart = intOf(q, "Sportart");
    w.GueltigAb = dateOf(q, "GueltigAb");
    w.GueltigBis = dateOf(q, "GueltigBis");
    w.GeplanteErstteilnahme = dateOf(q, "GeplanteErstteilnahme");
    // The stored date goes along with the current one, so the rules can compare the two.
    w.GeplanteErstteilnahmeGespeichert = storedDate(q, "GeplanteErstteilnahme");
    w.Erstteilnahme = dateOf(q, "Erstteilnahme");
    w.EmpfAnzProWoche = intOf(q, "EmpfAnzProWoche");
    w.UebungseinheitenEmpfohlen = intOf(q, "UebungseinheitenEmpfohlen");
    w.EinheitenUndLaufzeit = intOf(q, "EinheitenUndLaufzeit");
    w.DurchfuehrungProWoche = intOf(q, "DurchfuehrungProWoche");
    w.BegruendungDurchfuehrungProWoche = textOf(q, "BegruendungDurchfuehrungProWoche");
    w.SonstigerEmpfohlenerRehasport = textOf(q, "SonstigerEmpfohlenerRehasport");
    w.istLaengstensBis = intOf(q, "istLaengstensBis") == 1;
    w.AbgebrochenAm = dateOf(q, "AbgebrochenAm");
    // The last visit is read only for a broken-off prescription, which spares the query otherwise.
    if (!IsNullDate(w.AbgebrochenAm))
        w.LetzterBesuch = letzterBesuch();
    const reha::TAltPruefung pruefung = reha::PruefeAltesFormular(w);
    // A finding does not have to stop the save: if saving is still allowed the text appears as a
    // warning, otherwise as an error.
    if (const QString text = pruefung.Meldung(); !text.isEmpty())
        MessageDlg(text, pruefung.Speichern() ? mtWarning : mtError, mbOK);
    // The control may lie on another tab, so it is brought into view as well as focused. This
    // happens for warnings too.
    if (QWidget* control = focusControl(pruefung.Fokus))
        ShowAndFocusControl(control, this);
    postPending();
    return pruefung.Speichern();
}

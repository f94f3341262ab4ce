/*
 * Shows one location's courses for a day or week, both as boxes in a scheduler and as a list, and
 * shows the participants of the selected course below. Filters, calendar, period choice and
 * scheduler events all end in LoadKurstermine, which queries the courses, rebuilds the boxes and
 * then loads participants through kursterminRowChanged. The list's current row is the shared
 * selection: a clicked box moves it, and participants, buttons and dialogs read from it. Two flags
 * stop handlers from triggering each other: OnLoadKurstermine during a load,
 * ChangeEventFromScheduler while calendar and period follow the scheduler. The lookup queries must
 * be open before courses load.
 */
#include "checkin/courses/frame_kursuebersicht.h"

#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurseinrichtung.h"
#include "checkin/courses/kurswidgets.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/hintlabel.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/scheduler/ostradevscheduler.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Used both to register the class and to attach its hooks, so the two registrations have to share
// this exact text.
const QString FrameClass = QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl");

// Creates a query on the shared connection without opening it; it stays inactive until SQL is
// assigned and Open is called.
std::unique_ptr<TADOQuery> readOnlyQuery(const char* name)
{
    auto q = std::make_unique<TADOQuery>(DMConnection());
    q->Name = QString::fromLatin1(name);
    q->LockType = ltReadOnly;
    return q;
}

// Replaces the whole statement and runs it. A failure in Open reaches the caller, and the query is
// already closed by then, so its former rows are gone.
void openSQL(TADOQuery& Query, const QStringList& Lines)
{
    Query.Close();
    Query.SQL.Assign(Lines);
    Query.Open();
}

// Fills a drop-down from a list: the first column is the key, the second the text.
void fillCombo(QComboBox* Box, TADOQuery& List)
{
    // Clearing the box and adding the first entry both move its current index; blocked signals
    // keep handlers from taking that for a user's choice. The list has to be open, and it stays
    // open because lookups and the assignment dialog use it later.
    const QSignalBlocker block(Box);
    Box->clear();
    for (List.First(); !List.Eof(); List.Next())
        Box->addItem(List.Fields(1).AsString(), List.Fields(0).Value());
}

// Prefers the time OstraHelper supplies and falls back to the local clock when there is no helper
// or it throws, so building the planner does not fail for want of the time.
TDateTime serverNow()
{
    try {
        return OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
    } catch (const Exception&) {
        return Now();
    }
}

// The integer before the first "|", or of the whole text; 0 when it is no number.
int vreOf(const QString& VRE_ET)
{
    // "12|abc" gives 12 and " 7 " gives 7, while an empty text or "x|3" gives 0, since toInt
    // reports failure and only the part before the first bar counts.
    bool ok = false;
    const int value = VRE_ET.section(QLatin1Char('|'), 0, 0).trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The order matters: the queries come first because the grids bind to their data sources, and the
// actions come before buildSide because it makes buttons out of them. Nothing is queried here;
// AfterConstruction does the first load.
TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::TFRAME_KURSUEBERSICHT_OSTRADEVCtrl(QWidget* parent)
    : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Kursplanung"));
    ToolBar_Buttons->hide();
    ADOQuery_Standorte_LookUp = readOnlyQuery("ADOQuery_Standorte_LookUp");
    ADOQuery_Kursorte_LookUp = readOnlyQuery("ADOQuery_Kursorte_LookUp");
    ADOQuery_Kursleiter_LookUp = readOnlyQuery("ADOQuery_Kursleiter_LookUp");
    ADOQuery_Kurstermine = readOnlyQuery("ADOQuery_Kurstermine");
    ADOQuery_Kursteilnehmer = readOnlyQuery("ADOQuery_Kursteilnehmer");

    TADOQuery& termine = *ADOQuery_Kurstermine;
    // Calculated fields hold what the statement does not return in display form. They are declared
    // before the query is first opened, and OnCalcFields fills them row by row.
    termine.AddCalcField(QStringLiteral("Uhrzeit"), ftString, 5);
    termine.AddCalcField(QStringLiteral("AFP"), ftInteger);
    termine.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    termine.AddCalcField(QStringLiteral("Kursleiter_Display"), ftString, 50);
    termine.AddCalcField(QStringLiteral("Kursort_Display"), ftString, 45);
    // Only the displayed text is padded: 3 shows as "03", while the field keeps the integer 3 for
    // the comparison that colours the cell.
    termine.FieldByName(QStringLiteral("AFP")).OnGetText = [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : FormatFloat(QStringLiteral("00"), f.AsInteger());
    };
    // Runs for a row whenever its calculated fields are needed, so it only reads the row and the
    // two lookup queries and never moves the list itself.
    termine.OnCalcFields = [this](TDataSet& ds) {
        const TField& beginn = ds.FieldByName(QStringLiteral("Beginn"));
        ds.FieldByName(QStringLiteral("Uhrzeit"))
            .SetAsString(FormatDateTime(QStringLiteral("hh:nn"), beginn.AsDateTime()));
        ds.FieldByName(QStringLiteral("Tag"))
            .SetAsString(FormatDateTime(QStringLiteral("ddd"), beginn.AsDateTime()));
        // With MaxTeilnehmer 12 and AnzTN 9 the result is 3; a full course gives 0, and 13
        // participants give -1.
        ds.FieldByName(QStringLiteral("AFP"))
            .SetAsInteger(ds.FieldByName(QStringLiteral("MaxTeilnehmer")).AsInteger() -
                          ds.FieldByName(QStringLiteral("AnzTN")).AsInteger());
        const QString leiter = ds.FieldByName(QStringLiteral("Kursleiter_ID")).AsString();
        QString leiterName;
        // The leader lookup also contains a placeholder row whose key is ten blanks. Skipping
        // blank IDs keeps its "auswählen" text out of the course list, and the Active check covers
        // the time in which the lookup is being reopened.
        if (!leiter.trimmed().isEmpty() && ADOQuery_Kursleiter_LookUp->Active())
            leiterName = ADOQuery_Kursleiter_LookUp
                             ->Lookup(QStringLiteral("Kursleiter_ID"), leiter, QStringLiteral("Kursleiter"))
                             .toString();
        ds.FieldByName(QStringLiteral("Kursleiter_Display")).SetAsString(leiterName);
        const TField& ort = ds.FieldByName(QStringLiteral("Kursort_ID"));
        QString ortName;
        // Key 0 belongs to the placeholder row of LoadKursorte, so a course with place 0 or NULL
        // gets an empty name rather than the placeholder's text.
        if (!ort.IsNull() && ort.AsInteger() != 0 && ADOQuery_Kursorte_LookUp->Active())
            ortName =
                ADOQuery_Kursorte_LookUp
                    ->Lookup(QStringLiteral("Kursort_ID"), ort.AsInteger(), QStringLiteral("Bezeichnung"))
                    .toString();
        ds.FieldByName(QStringLiteral("Kursort_Display")).SetAsString(ortName);
    };
    // LoadKurstermine walks through the whole result. Without this check, 40 courses would cause
    // up to 40 participant queries; the load calls kursterminRowChanged once itself when it is
    // done.
    termine.AfterScroll = [this](TDataSet&) {
        if (!OnLoadKurstermine)
            kursterminRowChanged();
    };

    TADOQuery& teilnehmer = *ADOQuery_Kursteilnehmer;
    teilnehmer.AddCalcField(QStringLiteral("VRE"), ftInteger);
    teilnehmer.AddCalcField(QStringLiteral("Erstteilnahme"), ftString, 15);
    // Splits VRE_ET at its first bar: "4|abc" gives VRE 4 and Erstteilnahme "abc". Without a bar,
    // Erstteilnahme stays empty and the whole text is tried as the number.
    teilnehmer.OnCalcFields = [](TDataSet& ds) {
        const QString text = ds.FieldByName(QStringLiteral("VRE_ET")).AsString();
        ds.FieldByName(QStringLiteral("VRE")).SetAsInteger(vreOf(text));
        ds.FieldByName(QStringLiteral("Erstteilnahme"))
            .SetAsString(text.contains(QLatin1Char('|')) ? text.section(QLatin1Char('|'), 1) : QString());
    };
    teilnehmer.AfterScroll = [this](TDataSet&) { updateTeilnehmerLabels(); };
    DataSource_Kurstermine.SetDataSet(&termine);
    DataSource_Kursteilnehmer.SetDataSet(&teilnehmer);

    // Builds an action owned by the frame. The object name matters beyond lookup, because
    // buildSide derives the button names from it.
    const auto action = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption.trimmed());
        connect(a, &QAction::triggered, this, [run] { CallGuarded(run); });
        return a;
    };
    Action_Neuer_Kurs = action("Action_Neuer_Kurs", QStringLiteral("Neuen Kurs anlegen"),
                               [this] { OpenKursEditor(nullptr); });
    Action_Edit_Kursteilnehmer =
        action("Action_Edit_Kursteilnehmer", QStringLiteral("Zuordnung der Kursteilnehmer "),
               [this] { Action_Edit_KursteilnehmerExecute(); });
    Action_ChangePlanerStyle = action("Action_ChangePlanerStyle", QStringLiteral("Planerstyle einstellen"),
                                      [this] { Action_ChangePlanerStyleExecute(); });
    PopupMenu_Frame_Context->addAction(Action_ChangePlanerStyle);
    // The text is set anew each time the menu opens and names the style a click would switch to,
    // not the current one. On the "Kursliste" tab the scheduler is hidden, so the entry is
    // disabled.
    connect(PopupMenu_Frame_Context, &QMenu::aboutToShow, this, [this] {
        Action_ChangePlanerStyle->setEnabled(OstraDevScheduler_Kursplan->isEnabled() &&
                                             OstraDevScheduler_Kursplan->isVisible());
        Action_ChangePlanerStyle->setText(OstraDevScheduler_Kursplan->SchedulerType() == stCalendar
                                              ? QStringLiteral("Planerstyle einstellen")
                                              : QStringLiteral("Kalenderstyle einstellen"));
    });
    OstraDevPCPanel_Default->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevPCPanel_Default, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu_Frame_Context->popup(OstraDevPCPanel_Default->mapToGlobal(pos));
    });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    PageLayout()->addLayout(body, 1);
    auto* center = new QVBoxLayout;
    body->addLayout(center, 1);
    buildCenter(OstraDevPCPanel_Default, center);
    auto* side = new QWidget(OstraDevPCPanel_Default);
    side->setObjectName(QStringLiteral("Panel_Filter"));
    buildSide(side);
    body->addWidget(side);
    // Disabled only after buildSide has linked the button to the action, so the button follows
    // through the action's changed signal. A loaded course enables it later.
    Action_Edit_Kursteilnehmer->setEnabled(false);
}

// The members, among them the queries and data sources, are destroyed before QWidget deletes the
// child widgets. The callbacks are cleared first because a scheduler, calendar or panel that still
// fired one would reach into destroyed members.
TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::~TFRAME_KURSUEBERSICHT_OSTRADEVCtrl()
{
    // Makes syncFromScheduler return at once if a scheduler event still arrives while the handlers
    // are being taken off.
    m_destroying = true;
    ADOQuery_Kurstermine->AfterScroll = nullptr;
    ADOQuery_Kursteilnehmer->AfterScroll = nullptr;
    OstraDevScheduler_Kursplan->OnChangeViewMode = nullptr;
    OstraDevScheduler_Kursplan->OnChangeSchedulerType = nullptr;
    OstraDevScheduler_Kursplan->DaysBarClickChange = nullptr;
    OstraDevScheduler_Kursplan->OnSelectTerminID = nullptr;
    OstraDevMonthCalendar_Kurse->OnChange = nullptr;
    OstraDevChevronPanel_Kursteilnehmer->OnExpand = nullptr;
    OstraDevChevronPanel_Kursteilnehmer->OnCollapse = nullptr;
    // The grids are child widgets and live longer than the data sources they are bound to, so the
    // binding has to be undone while both still exist.
    DetachDataControls(this);
}

// Builds the two course views and the participant panel below them. Both views draw on
// ADOQuery_Kurstermine: the grid is bound to it, the scheduler gets copies of its rows.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::buildCenter(QWidget* parent, QVBoxLayout* layout)
{
    TabSet_Ansicht = new QTabBar(parent);
    TabSet_Ansicht->setObjectName(QStringLiteral("TabSet_Ansicht"));
    TabSet_Ansicht->addTab(QStringLiteral("Planer"));
    TabSet_Ansicht->addTab(QStringLiteral("Kursliste"));
    layout->addWidget(TabSet_Ansicht);
    Pages_Ansicht = new QStackedWidget(parent);
    Pages_Ansicht->setObjectName(QStringLiteral("Pages_Ansicht"));
    // The tab index is used directly as the page index, so the pages must be added in the order of
    // the tabs: 0 is the scheduler, 1 the list.
    connect(TabSet_Ansicht, &QTabBar::currentChanged, Pages_Ansicht, &QStackedWidget::setCurrentIndex);

    auto* s = new TOstraDevScheduler(Pages_Ansicht);
    OstraDevScheduler_Kursplan = s;
    s->setObjectName(QStringLiteral("OstraDevScheduler_Kursplan"));
    s->SetShowTitle(false);
    s->SetShowPopupMenu(false);
    s->AutoFocused = false;
    s->HintVisible = true;
    s->setMinimumSize(300, 200);
    // A null box means a new course in OpenKursEditor, so a double click on a free spot starts
    // one, while a double click on a box opens that course.
    s->OnDataFromDblClick = [this](QObject*) { CallGuarded([this] { OpenKursEditor(nullptr); }); };
    s->OnTerminDblClick = [this](TOstraDevSchedulerItem* box) {
        CallGuarded([this, box] { OpenKursEditor(box); });
    };
    // Selecting a box only moves the list's row; AfterScroll then updates the participants and the
    // action. That way both views share one selection.
    s->OnSelectTerminID = [this](TOstraDevSchedulerItem* box) {
        // The cast works on the address, so item data of another type gives null and is ignored
        // instead of throwing.
        const auto* data = dynamic_cast<const TOstraDevKursTerminData*>(&box->TerminData());
        if (!data || !ADOQuery_Kurstermine->Active())
            return;
        // One series can appear several times in a week, so the series ID alone would find just
        // its first date; SeriePos picks the right one. Termin_ID holds the Serien_ID, as
        // LoadKurstermine stores it.
        ADOQuery_Kurstermine->Locate(
            QStringLiteral("Standort_ID;Kurs_ID;Serien_ID;SeriePos"),
            QVariantList{data->FStandort_ID, data->FKurs_ID, data->Termin_ID, data->SeriePos});
    };
    s->OnChangeViewMode = [this](QObject*) {
        // A click on the days bar has been handled already.
        if (m_daysBarClicked) {
            m_daysBarClicked = false;
            return;
        }
        CallGuarded([this] { syncFromScheduler(); });
    };
    s->OnChangeSchedulerType = [this](QObject*) { CallGuarded([this] { syncFromScheduler(); }); };
    s->DaysBarClickChange = [this](QObject*) {
        // Marks the next view mode event as already dealt with, so that one click on the days bar
        // loads the courses once rather than twice.
        m_daysBarClicked = true;
        CallGuarded([this] { syncFromScheduler(); });
    };
    Pages_Ansicht->addWidget(s);

    auto* grid = new TOstraDevDbGrid(Pages_Ansicht);
    OstraDevDbGrid_Kursliste = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Kursliste"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 40);
    grid->Columns().Add(QStringLiteral("Uhrzeit"), QStringLiteral("Uhrzeit"), 56);
    TOstraDevColumn* name =
        grid->Columns().Add(QStringLiteral("Bezeichnung"), QStringLiteral("Kursbezeichnung"), 220);
    name->SetAutoWidth(true);
    name->SetTextEllipsis(true);
    grid->Columns().Add(QStringLiteral("AFP"), QStringLiteral("AFP"), 40);
    // Name, place and leader share the list's width at the main window's first size: a long one
    // ends in an ellipsis with the whole value as the cell's hint.
    grid->Columns()
        .Add(QStringLiteral("Kursort_Display"), QStringLiteral("Kursort"), 120)
        ->SetTextEllipsis(true);
    grid->Columns()
        .Add(QStringLiteral("Kursleiter_Display"), QStringLiteral("Kursleiter"), 130)
        ->SetTextEllipsis(true);
    grid->SetFitColumnsToWidth(true);
    // AFP reaches the limit 0 when AnzTN equals MaxTeilnehmer, for example 10 of 10.
    DrawRedAtMost(grid, QStringLiteral("AFP"), 0);
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] {
            // The null check is essential: passing null on to OpenKursEditor would start a new
            // course instead of opening the one in the row.
            if (TOstraDevSchedulerItem* box = BoxOfRow())
                OpenKursEditor(box);
        });
    };
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Kurstermine);
    Pages_Ansicht->addWidget(grid);
    layout->addWidget(Pages_Ansicht, 1);

    auto* panel = new TOstraDevChevronPanel(parent);
    OstraDevChevronPanel_Kursteilnehmer = panel;
    panel->setObjectName(QStringLiteral("OstraDevChevronPanel_Kursteilnehmer"));
    panel->SetCaption(QStringLiteral("Teilnehmer"));
    panel->SetExpandHeight(220);
    auto* inner = new QVBoxLayout(panel);
    auto* teilnehmer = new TOstraDevDbGrid(panel);
    OstraDevDbGrid_Kursteilnehmer = teilnehmer;
    teilnehmer->setObjectName(QStringLiteral("OstraDevDbGrid_Kursteilnehmer"));
    teilnehmer->SetOptions(teilnehmer->Options() | dgRowSelect);
    teilnehmer->SetReadOnly(true);
    // This column has no field; it numbers the rows by their position in the grid, so the numbers
    // change with the row order and identify nobody.
    TOstraDevColumn* nr = teilnehmer->Columns().Add();
    nr->SetDrawStyle(cdsIndex);
    nr->SetTitleCaption(QStringLiteral("Nr."));
    nr->SetWidth(30);
    // A double name and a remark of a sentence end in an ellipsis rather than push the columns
    // after them out of the panel.
    teilnehmer->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 170)->SetTextEllipsis(true);
    teilnehmer->Columns().Add(QStringLiteral("Bereich"), QStringLiteral("Bereich"), 80);
    teilnehmer->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    teilnehmer->Columns().Add(QStringLiteral("VO_gueltigBis"), QStringLiteral("Gültig bis"), 80);
    TOstraDevColumn* remarks =
        teilnehmer->Columns().Add(QStringLiteral("Bemerkungen"), QStringLiteral("Bemerkungen"), 200);
    remarks->SetAutoWidth(true);
    remarks->SetTextEllipsis(true);
    TOstraDevColumn* bz = teilnehmer->Columns().Add(QStringLiteral("BZ"), QStringLiteral("BZ"), 30);
    bz->SetDrawStyle(cdsCheckBox);
    bz->SetValueChecked(QStringLiteral("1"));
    bz->SetValueUnchecked(QStringLiteral("0"));
    DrawRedAtMost(teilnehmer, QStringLiteral("VRE"), 5);
    teilnehmer->OnCellsDblClick = [this](TOstraDevDbGrid*) { CallGuarded([this] { teilnehmerOpen(); }); };
    teilnehmer->SetFitColumnsToWidth(true);
    // Routes the grid's key presses through eventFilter, where Enter does the same as a double
    // click.
    teilnehmer->installEventFilter(this);
    teilnehmer->DoLoaded();
    teilnehmer->SetDataSource(&DataSource_Kursteilnehmer);
    inner->addWidget(teilnehmer, 1);
    auto* labels = new QHBoxLayout;
    Label_Erstteilnahme = new QLabel(QStringLiteral("Erstteilnahme: "), panel);
    Label_Erstteilnahme->setObjectName(QStringLiteral("Label_Erstteilnahme"));
    Label_Kontakt = new QLabel(QStringLiteral("Kontakt: "), panel);
    Label_Kontakt->setObjectName(QStringLiteral("Label_Kontakt"));
    labels->addWidget(Label_Erstteilnahme);
    labels->addWidget(Label_Kontakt, 1);
    inner->addLayout(labels);
    // Participants are queried only while the panel is open. Expanding loads them for the current
    // row, and collapsing closes the query, which CanPrint has to allow for.
    panel->OnExpand = [this](QObject*) { CallGuarded([this] { ShowKursteilnehmer(true); }); };
    panel->OnCollapse = [this](QObject*) { ADOQuery_Kursteilnehmer->Close(); };
    panel->DoLoaded();
    layout->addWidget(panel);
}

// Builds the calendar, period choice, filters and buttons. The actions must exist already, since
// the buttons copy their text, name and enabled state.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::buildSide(QWidget* side)
{
    side->setFixedWidth(200);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(2, 2, 2, 2);
    OstraDevMonthCalendar_Kurse = new TOstraDevMonthCalendar(side);
    OstraDevMonthCalendar_Kurse->setObjectName(QStringLiteral("OstraDevMonthCalendar_Kurse"));
    OstraDevMonthCalendar_Kurse->setFixedSize(OstraDevMonthCalendar_Kurse->size());
    OstraDevMonthCalendar_Kurse->OnChange = [this](QObject*) {
        // When syncFromScheduler moves the calendar, this check ends the chain; otherwise the
        // scheduler would be set again and the courses would be loaded a second time.
        if (ChangeEventFromScheduler)
            return;
        CallGuarded([this] {
            // The scheduler moves to the new day before the load, so the boxes are added to the
            // period that is then on view.
            OstraDevScheduler_Kursplan->SetSchedulerDate(DateOf(OstraDevMonthCalendar_Kurse->CalDate()));
            LoadKurstermine();
        });
    };
    layout->addWidget(OstraDevMonthCalendar_Kurse);

    const auto combo = [side](const char* name) {
        auto* box = new QComboBox(side);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    auto* view = new QGroupBox(QStringLiteral(" Zeitraum "), side);
    view->setObjectName(QStringLiteral("GroupBox_Zeitraum"));
    auto* viewLayout = new QVBoxLayout(view);
    ComboBox_Zeitraum = combo("ComboBox_Zeitraum");
    // The order is fixed: SetZeitraum uses the entry's index to pick the view mode, and
    // syncFromScheduler maps the mode back to the same 0, 1 or 2.
    ComboBox_Zeitraum->addItems({QStringLiteral("Tagesansicht"), QStringLiteral("Woche Mo. - Fr."),
                                 QStringLiteral("Komplette Woche")});
    // Chosen before the signal is connected, so this starting value causes no load. It matches the
    // smCompleteWeek that AfterConstruction gives the scheduler.
    ComboBox_Zeitraum->setCurrentIndex(2);
    connect(ComboBox_Zeitraum, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!ChangeEventFromScheduler)
            CallGuarded([this, index] { SetZeitraum(index); });
    });
    viewLayout->addWidget(ComboBox_Zeitraum);
    layout->addWidget(view);

    auto* filter = new QGroupBox(QStringLiteral(" Filter "), side);
    filter->setObjectName(QStringLiteral("GroupBox_Filter"));
    auto* filterLayout = new QVBoxLayout(filter);
    filterLayout->addWidget(new QLabel(QStringLiteral("Standort:"), filter));
    ComboBox_Standort = combo("ComboBox_Standort");
    filterLayout->addWidget(ComboBox_Standort);
    filterLayout->addWidget(new QLabel(QStringLiteral("Kursort:"), filter));
    ComboBox_Kursort = combo("ComboBox_Kursort");
    filterLayout->addWidget(ComboBox_Kursort);
    filterLayout->addWidget(new QLabel(QStringLiteral("Kursleiter:"), filter));
    ComboBox_Kursleiter = combo("ComboBox_Kursleiter");
    filterLayout->addWidget(ComboBox_Kursleiter);
    for (QComboBox* box : {ComboBox_Standort, ComboBox_Kursort, ComboBox_Kursleiter}) {
        box->setParent(filter);
        box->setMinimumWidth(150);
    }
    Label_Hinweis = new QLabel(filter);
    Label_Hinweis->setObjectName(QStringLiteral("Label_Hinweis"));
    MakeHintLabel(Label_Hinweis);
    filterLayout->addWidget(Label_Hinweis);
    // Qt emits activated only for a choice made by the user, so refilling the boxes from code
    // starts no load. The places belong to the location and are fetched again before the courses,
    // whose filter reads the new place selection.
    connect(ComboBox_Standort, &QComboBox::activated, this, [this] {
        CallGuarded([this] {
            LoadKursorte();
            LoadKursleiter();
            LoadKurstermine();
        });
    });
    for (QComboBox* box : {ComboBox_Kursort, ComboBox_Kursleiter})
        connect(box, &QComboBox::activated, this, [this] { CallGuarded([this] { LoadKurstermine(); }); });
    layout->addWidget(filter);

    for (QAction* a : {Action_Neuer_Kurs, Action_Edit_Kursteilnehmer}) {
        auto* b = new QPushButton(a->text().trimmed(), side);
        // Cuts the seven characters of "Action_", so Action_Neuer_Kurs gets the button
        // Button_Neuer_Kurs. An action added to this loop needs the same prefix.
        b->setObjectName(QStringLiteral("Button_") + a->objectName().mid(7));
        b->setEnabled(a->isEnabled());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // Buttons do not follow an action's state by themselves; this link greys out the button
        // whenever the load or a row change disables the action.
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        layout->addWidget(b);
    }
    layout->addStretch();
}

// Fills the filters and sets period and date with loading held back, then loads once. Without the
// flag, the view mode and date changes could each run the course query on half-prepared filters.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::AfterConstruction();
    OnLoadKurstermine = true;
    LoadStandorte();
    LoadKursorte();
    LoadKursleiter();
    OstraDevScheduler_Kursplan->SetViewMode(smCompleteWeek);
    // Keeps the calendar's handler from running during the preset; the scheduler gets its date
    // directly below.
    ChangeEventFromScheduler = true;
    OstraDevMonthCalendar_Kurse->SetCalDate(DateOf(serverNow()));
    ChangeEventFromScheduler = false;
    OstraDevScheduler_Kursplan->SetSchedulerDate(DateOf(serverNow()));
    OnLoadKurstermine = false;
    LoadKurstermine();
}

// Keys are compared as text, so an integer 3 matches a 3 that the database delivered as another
// type. If no entry matches, the first one is chosen; an empty box gets -1. Signals are blocked,
// so callers have to reload the courses themselves.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::setComboKey(QComboBox* Box, const QVariant& Key)
{
    const QSignalBlocker block(Box);
    for (int i = 0; i < Box->count(); ++i)
        if (Box->itemData(i).toString() == Key.toString()) {
            Box->setCurrentIndex(i);
            return;
        }
    Box->setCurrentIndex(Box->count() > 0 ? 0 : -1);
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::LoadStandorte()
{
    openSQL(*ADOQuery_Standorte_LookUp, {QStringLiteral("SELECT * FROM ("),
                                         QStringLiteral("SELECT Standort_ID,Bezeichnung FROM tab_standorte"),
                                         QStringLiteral(") Standorte")});
    fillCombo(ComboBox_Standort, *ADOQuery_Standorte_LookUp);
    setComboKey(ComboBox_Standort, ActiveStandortOr1());
}

// With no location in the box, the fallback keeps the course and place queries working with a
// usable ID.
int TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::ChosenStandortID() const
{
    return ComboBox_Standort->currentIndex() < 0 ? ActiveStandortOr1()
                                                 : ComboBox_Standort->currentData().toInt();
}

// Offers the places of the chosen location behind a placeholder row. Key 0 means no place filter,
// and LoadKurstermine tests for exactly that value.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::LoadKursorte()
{
    QStringList sql{
        QStringLiteral("SELECT * FROM ("),
        QStringLiteral("SELECT CAST(0 AS SIGNED) Kursort_ID, \"-- Kursort auswählen --\" Bezeichnung")};
    // Without a valid location only the placeholder remains, so the query is still open as
    // LoadKurstermine requires. Both halves of the UNION cast the ID, which keeps the key column
    // at one type.
    if (ChosenStandortID() > 0)
        sql << QStringLiteral("UNION")
            << QStringLiteral("SELECT CAST(Kursort_ID AS SIGNED) Kursort_ID, Bezeichnung FROM tab_kursorte")
            << QStringLiteral("WHERE 1")
            << QStringLiteral("AND Standort_ID =") + QString::number(ChosenStandortID());
    sql << QStringLiteral(") Kursorte");
    openSQL(*ADOQuery_Kursorte_LookUp, sql);
    fillCombo(ComboBox_Kursort, *ADOQuery_Kursorte_LookUp);
    // The former choice belonged to another location's list, so the filter goes back to "no
    // place". ExtRefreshExecute restores the choice afterwards when the location has not changed.
    setComboKey(ComboBox_Kursort, 0);
    updateHinweis();
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::updateHinweis()
{
    // Each choice holds its "-- ... auswählen --" row and nothing else when nothing is set up.
    QStringList fehlt;
    // Called after each of the two lookups is loaded. On the first pass the leader query is not
    // open yet, and the Active check keeps it from being reported as empty.
    if (ADOQuery_Kursorte_LookUp->Active() && ADOQuery_Kursorte_LookUp->RecordCount() <= 1)
        fehlt << KeineKursorteText();
    if (ADOQuery_Kursleiter_LookUp->Active() && ADOQuery_Kursleiter_LookUp->RecordCount() <= 1)
        fehlt << KeineKursleiterText();
    Label_Hinweis->setText(fehlt.join(QLatin1Char('\n')));
    Label_Hinweis->setVisible(!fehlt.isEmpty());
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::LoadKursleiter()
{
    // Read before the box is refilled, because afterwards the old selection is gone. Leaders do
    // not depend on the location, so the choice survives a change of location.
    const QString previous = ComboBox_Kursleiter->currentData().toString();
    openSQL(
        *ADOQuery_Kursleiter_LookUp,
        {QStringLiteral("SELECT * FROM ("),
         QStringLiteral("SELECT CAST(REPEAT(\" \",10)AS CHAR) Kursleiter_ID, \"-- Kursleiter auswählen --\" "
                        "Kursleiter"),
         QStringLiteral("UNION"),
         QStringLiteral("SELECT Mitarbeiter_ID, ") +
             NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
             QStringLiteral(" FROM tab_mitarbeiter"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND KursleiterFlag = 1"), QStringLiteral(") Kursleiter"),
         QStringLiteral("ORDER BY Kursleiter")});
    fillCombo(ComboBox_Kursleiter, *ADOQuery_Kursleiter_LookUp);
    // The fallback key is the same ten blanks the placeholder row gets from REPEAT. It is chosen
    // by key because ORDER BY decides where that row ends up in the list.
    setComboKey(ComboBox_Kursleiter, previous.isEmpty() ? QStringLiteral("          ") : previous);
    updateHinweis();
}

// Switches the period from the box or from other code: 0 is the day, 1 Monday to Friday, 2 the
// whole week. Any other index, such as the -1 of an empty selection, is ignored.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::SetZeitraum(int Index)
{
    static const TOstraDevSchedulerViewMode modes[] = {smDay, smWorkWeek, smCompleteWeek};
    if (Index < 0 || Index > 2)
        return;
    if (ComboBox_Zeitraum->currentIndex() != Index) {
        // Without the block, setting the box would call this method again through its own change
        // handler.
        const QSignalBlocker block(ComboBox_Zeitraum);
        ComboBox_Zeitraum->setCurrentIndex(Index);
    }
    if (OstraDevScheduler_Kursplan->ViewMode() != modes[Index])
        OstraDevScheduler_Kursplan->SetViewMode(modes[Index]); // the scheduler's event reloads
    else
        LoadKurstermine();
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::SetDatum(TDateTime Day)
{
    // The calendar's change handler moves the scheduler and reloads.
    OstraDevMonthCalendar_Kurse->SetCalDate(DateOf(Day));
}

// Finds the hour the planner should scroll to. Courses today at 10:00 and 17:30 and one tomorrow
// at 08:00 give 10; with none today the answer is 8; with no boxes at all it is the current hour.
// Minutes are dropped, so 09:45 gives 9.
int TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::ErsteKursstunde() const
{
    const TDateTime now = serverNow();
    const TDateTime today = DateOf(now);
    const TOstraDevTerminData* ofToday = nullptr;
    const TOstraDevTerminData* ofView = nullptr;
    // Compares times of day only, which lets courses of different days compete for the earliest
    // start in the view. A null candidate loses to the first course seen.
    const auto earlier = [](const TOstraDevTerminData& t, const TOstraDevTerminData* than) {
        return !than || TimeOf(t.Termin_Beginn) < TimeOf(than->Termin_Beginn);
    };
    for (const TOstraDevSchedulerItem* box : OstraDevScheduler_Kursplan->Termine()) {
        const TOstraDevTerminData& t = box->TerminData();
        if (earlier(t, ofView))
            ofView = &t;
        if (DateOf(t.Termin_Datum) == today && earlier(t, ofToday))
            ofToday = &t;
    }
    if (const TOstraDevTerminData* first = ofToday ? ofToday : ofView)
        return HourOf(first->Termin_Beginn);
    return HourOf(now);
}

// Brings calendar and period box in line with the scheduler and then reloads. The calendar has to
// be set first, because LoadKurstermine takes the day from it and not from the scheduler.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::syncFromScheduler()
{
    if (m_destroying)
        return;
    TOstraDevScheduler& s = *OstraDevScheduler_Kursplan;
    // Both controls would otherwise answer their change with a load of their own, in addition to
    // the one at the end.
    ChangeEventFromScheduler = true;
    OstraDevMonthCalendar_Kurse->SetCalDate(DateOf(s.SchedulerDate()));
    ComboBox_Zeitraum->setCurrentIndex(s.ViewMode() == smDay ? 0 : s.ViewMode() == smWorkWeek ? 1 : 2);
    ChangeEventFromScheduler = false;
    LoadKurstermine();
}

// Queries the courses for the current filters and period, rebuilds the boxes and restores the
// selected row. Returns true after a load and false when a lookup is closed or the query fails; a
// nested call does nothing and reports whether the list is open.
bool TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::LoadKurstermine()
{
    TADOQuery& list = *ADOQuery_Kurstermine;
    if (OnLoadKurstermine)
        return list.Active();
    OnLoadKurstermine = true;
    // Resets the flag on each way out, including an exception. If it stayed set, later calls would
    // return early and the planner would stop updating.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{OnLoadKurstermine};

    TOstraDevScheduler& s = *OstraDevScheduler_Kursplan;
    // Puts the frame into its empty state. The list is closed first, so ShowKursteilnehmer finds
    // no row and clears the participants, their caption and the labels as well.
    const auto noCourses = [&] {
        list.Close();
        s.ClearTermine();
        OstraDevPCPanel_Default->SetCaption(QStringLiteral("Keine Kurse verfügbar..."));
        Action_Edit_Kursteilnehmer->setEnabled(false);
        ShowKursteilnehmer(false);
        return false;
    };
    if (!ADOQuery_Standorte_LookUp->Active() || !ADOQuery_Kursorte_LookUp->Active() ||
        !ADOQuery_Kursleiter_LookUp->Active())
        return noCourses();

    QStringList conditions;
    // Key 0 of the placeholder adds no condition, so courses at any place are listed; the same
    // goes for the blank leader key below.
    const int ort = ComboBox_Kursort->currentData().toInt();
    if (ort != 0)
        conditions << QStringLiteral("AND ks.Kursort_ID =") + QString::number(ort);
    const QString leiter = ComboBox_Kursleiter->currentData().toString();
    if (!leiter.trimmed().isEmpty())
        conditions << QStringLiteral("AND ks.Kursleiter_ID =") + sqlfString(leiter, true);

    const TDateTime day = DateOf(OstraDevMonthCalendar_Kurse->CalDate());
    TDateTime from = day;
    TDateTime to = day;
    if (s.ViewMode() == smWorkWeek || s.ViewMode() == smCompleteWeek) {
        // For a Wednesday the range starts on that week's Monday and ends four days later on
        // Friday, or six days later on Sunday. In the day view both ends stay on the chosen day.
        from = StartOfTheWeek(day);
        to = IncDay(from, s.ViewMode() == smWorkWeek ? 4 : 6);
    }

    // Remembers the selected course date before the list is closed, since the reload would lose
    // it. A position of -1 means there was nothing to remember.
    QString kurs, serie;
    int pos = -1;
    if (list.Active() && !list.IsEmpty()) {
        kurs = list.FieldByName(QStringLiteral("Kurs_ID")).AsString();
        serie = list.FieldByName(QStringLiteral("Serien_ID")).AsString();
        pos = list.FieldByName(QStringLiteral("SeriePos")).AsInteger();
    }
    list.Close();
    list.SQL.Clear();
    list.SQL.Add(QStringLiteral("SELECT * FROM ("));
    list.SQL.Add(KursTermineSQL(QString::number(ChosenStandortID()), QString(), true, from, to, true, false,
                                conditions));
    list.SQL.Add(QStringLiteral(") Kurstermine"));
    list.SQL.Add(QStringLiteral("ORDER BY Beginn"));
    try {
        list.Open();
    } catch (const EDatabaseError&) {
        return noCourses();
    }

    // Grids and scheduler hold back their updates while the loop runs over the rows; otherwise the
    // grid would follow the cursor and the scheduler would lay out its boxes again for each
    // course.
    list.DisableControls();
    s.BeginUpdate(true);
    s.ClearTermine();
    const int rows = list.RecordCount();
    int row = 0;
    for (list.First(); !list.Eof(); list.Next()) {
        auto data = std::make_unique<TOstraDevKursTerminData>();
        data->FStandort_ID = list.FieldByName(QStringLiteral("Standort_ID")).AsInteger();
        data->FKurs_ID = list.FieldByName(QStringLiteral("Kurs_ID")).AsString();
        data->FKursleiter_ID = list.FieldByName(QStringLiteral("Kursleiter_ID")).AsString();
        data->SeriePos = list.FieldByName(QStringLiteral("SeriePos")).AsInteger();
        // The series ID serves as the box's ID. BoxOfRow and the scheduler's selection handler
        // find their partner through it together with SeriePos, so the three places must stay in
        // step.
        data->Termin_ID = list.FieldByName(QStringLiteral("Serien_ID")).AsString();
        data->Source_ID = QStringLiteral("KT");
        data->DisplayText = list.FieldByName(QStringLiteral("Bezeichnung")).AsString();
        data->Description = list.FieldByName(QStringLiteral("Beschreibung")).AsString();
        const TDateTime beginn = list.FieldByName(QStringLiteral("Beginn")).AsDateTime();
        const TDateTime ende = list.FieldByName(QStringLiteral("Ende")).AsDateTime();
        // Day and time of day are stored apart; ErsteKursstunde relies on that when it compares
        // starts across several days.
        data->Termin_Datum = DateOf(beginn);
        data->Termin_Beginn = TimeOf(beginn);
        data->Termin_Ende = TimeOf(ende);
        data->NextRemember = NullDate;
        // The second argument is true only for the last row: with three courses it is false,
        // false, true. The scheduler takes ownership of the data, so the local pointer is empty
        // after this call.
        TOstraDevSchedulerItem* box = s.AddTerminData(std::move(data), ++row == rows);
        // A box can be neither dragged nor resized, as nothing in this frame would write a changed
        // time back to the course.
        box->DragEnabled = false;
        box->SetResizeEnabled(false);
    }
    list.First();
    s.EndUpdate();
    s.UpdateTermine();
    list.EnableControls();
    // Runs while OnLoadKurstermine is still set, so returning to the old row does not load
    // participants yet; the explicit call at the end does that once for the final row.
    if (!kurs.isEmpty() && !serie.isEmpty() && pos >= 0)
        list.Locate(QStringLiteral("Kurs_ID;Serien_ID;SeriePos"), QVariantList{kurs, serie, pos});

    QString caption = QStringLiteral("Kurse - ");
    if (s.ViewMode() == smDay)
        caption += QStringLiteral("am ") + FormatDateTime(QStringLiteral("dddd"), day) +
                   QStringLiteral(", den ") + FormatDateTime(QStringLiteral("dd.mm.yyyy"), day);
    else
        caption += QStringLiteral("in der Woche vom ") +
                   FormatDateTime(QStringLiteral("dddd dd.mm.yyyy"), from) + QStringLiteral(" bis ") +
                   FormatDateTime(QStringLiteral("dddd dd.mm.yyyy"), to);
    OstraDevPCPanel_Default->SetCaption(caption);
    // The load is finished here. Clearing the flag before the participants are shown lets row
    // changes and reloads from then on work as usual.
    done.flag = false;
    kursterminRowChanged();
    return true;
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::kursterminRowChanged()
{
    const TADOQuery& list = *ADOQuery_Kurstermine;
    Action_Edit_Kursteilnehmer->setEnabled(list.Active() && !list.IsEmpty());
    ShowKursteilnehmer(true);
}

// Finds the box that belongs to the list's current row through the series ID and position. Callers
// must expect null when the list is closed or empty.
TOstraDevSchedulerItem* TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::BoxOfRow() const
{
    const TADOQuery& list = *ADOQuery_Kurstermine;
    if (!list.Active() || list.IsEmpty())
        return nullptr;
    return OstraDevScheduler_Kursplan->GetItemIndexTermin(
        list.FieldByName(QStringLiteral("Serien_ID")).AsString(),
        list.FieldByName(QStringLiteral("SeriePos")).AsInteger());
}

// Updates the panel's caption for the current course and, if the panel is open, its participants.
// With Load false the participant query is only closed. While the panel is collapsed the caption
// still follows the row, but no participant query is run.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::ShowKursteilnehmer(bool Load)
{
    TADOQuery& list = *ADOQuery_Kurstermine;
    TOstraDevChevronPanel* panel = OstraDevChevronPanel_Kursteilnehmer;
    if (!list.Active() || list.IsEmpty()) {
        panel->SetCaption(QStringLiteral("Teilnehmer"));
        ADOQuery_Kursteilnehmer->Close();
        updateTeilnehmerLabels();
        return;
    }
    const TDateTime beginn = list.FieldByName(QStringLiteral("Beginn")).AsDateTime();
    panel->SetCaption(
        QStringLiteral("Teilnehmer - am ") + FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), beginn) +
        QStringLiteral(" - ") +
        FormatDateTime(QStringLiteral("hh:nn"), list.FieldByName(QStringLiteral("Ende")).AsDateTime()) +
        QLatin1Char(' ') + list.FieldByName(QStringLiteral("Bezeichnung")).AsString());
    if (panel->Expanded())
        LoadKursteilnehmer(list.FieldByName(QStringLiteral("Standort_ID")).AsInteger(),
                           list.FieldByName(QStringLiteral("Serien_ID")).AsString(), Load, DateOf(beginn));
}

// The query is closed in either case, so participants of the previous course never stay on view.
// The date is needed along with the series because one series covers many dates.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::LoadKursteilnehmer(int Standort_ID, const QString& Serien_ID,
                                                            bool Load, TDateTime Datum)
{
    TADOQuery& teilnehmer = *ADOQuery_Kursteilnehmer;
    teilnehmer.Close();
    if (Load) {
        teilnehmer.SQL.SetText(PlanerTeilnehmerSQL(Standort_ID, Serien_ID, Datum));
        teilnehmer.Open();
        // Set after each Open, because this field comes from the result and is not one of the
        // calculated fields declared in the constructor.
        teilnehmer.FieldByName(QStringLiteral("VO_gueltigBis")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    }
    updateTeilnehmerLabels();
}

// Reads the current participant row; without one, both labels fall back to their bare prefix, so
// no details of the last participant remain.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::updateTeilnehmerLabels()
{
    const TADOQuery& t = *ADOQuery_Kursteilnehmer;
    const bool row = t.Active() && !t.IsEmpty();
    Label_Erstteilnahme->setText(
        QStringLiteral("Erstteilnahme: ") +
        (row ? t.FieldByName(QStringLiteral("Erstteilnahme")).AsString() : QString()));
    Label_Kontakt->setText(QStringLiteral("Kontakt: ") +
                           (row ? t.FieldByName(QStringLiteral("Kontakt")).AsString() : QString()));
}

// The selected column decides: on "Bemerkungen" the customer's remarks open, on another column the
// customer's own page does.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::teilnehmerOpen()
{
    TADOQuery& t = *ADOQuery_Kursteilnehmer;
    if (!t.Active() || t.IsEmpty())
        return;
    // Copied before anything else, as the reload below closes the query and moves its row. The
    // copy is then used to return to the same customer.
    const QString kunde = t.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const TField* field = OstraDevDbGrid_Kursteilnehmer->SelectedField();
    if (field && field->FieldName() == QLatin1String("Bemerkungen")) {
        ShowKundeBemerkungen(kunde, ActiveStandortOr1());
        ShowKursteilnehmer(true);
        // The reload leaves the query closed when the panel is collapsed or the course list is
        // empty, and a closed query cannot be searched.
        if (t.Active())
            t.Locate(QStringLiteral("Kunden_ID"), kunde);
        return;
    }
    if (FORM_HF)
        FORM_HF->LoadFrame_Kunde(kunde);
}

bool TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Kursteilnehmer && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CallGuarded([this] { teilnehmerOpen(); });
            // Reports the key as handled, so the grid does not act on it too. Return is the main
            // key, Enter the one on the number pad.
            return true;
        }
    }
    return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
}

// Compares with the location the user is logged in at; the message is optional so that callers can
// also ask silently.
bool TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::IsAktiverStandort(int Standort_ID, bool ShowMessage)
{
    if (Standort_ID == ActiveStandortOr1())
        return true;
    if (ShowMessage)
        MessageDlg(
            QStringLiteral("Die Neuanlage und Bearbeitung eines Kurses\r\nist nur am angemeldeten Standort "
                           "möglich!"),
            mtError, mbOK);
    return false;
}

// Opens the editor for the course of the box, or for a new course when Box is null. A new one is
// allowed only if the chosen location is the active one. The list is reloaded afterwards, even if
// the dialog was cancelled or loaded nothing.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::OpenKursEditor(TOstraDevSchedulerItem* Box)
{
    const auto* data = Box ? dynamic_cast<const TOstraDevKursTerminData*>(&Box->TerminData()) : nullptr;
    // A box with data of another type must not fall through, because null data would be taken for
    // a new course.
    if (Box && !data)
        return;
    if (!Box && !IsAktiverStandort(ChosenStandortID(), true))
        return;
    {
        TFORM_DLG_KURSTERMIN_EDIT dialog(this);
        const bool loaded = data
                                ? dialog.Load_Kurs(data->FKurs_ID, QString::number(data->FStandort_ID), false)
                                : dialog.Load_Kurs(QString(), QString::number(ChosenStandortID()), true);
        if (loaded)
            dialog.ShowModal();
    }
    // The reload deletes the boxes, and with them the data read above, so neither Box nor data may
    // be used after this point. The inner block makes sure the dialog is gone by then.
    LoadKurstermine();
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::Action_Edit_KursteilnehmerExecute()
{
    const TADOQuery& list = *ADOQuery_Kurstermine;
    if (!list.Active() || list.IsEmpty())
        return;
    // An interval of 7 goes on to the assignment, while 1 stops with the message; 0 is treated the
    // same way as 1.
    if (list.FieldByName(QStringLiteral("SerieIntervall")).AsInteger() <= 1) {
        MessageDlg(
            QStringLiteral("Teilnehmerzuweisung is bei täglich\n\rstattfindenen Kursen nicht möglich!"),
            mtInformation, mbOK);
        return;
    }
    OpenTeilnehmerZuordnung(list.FieldByName(QStringLiteral("Standort_ID")).AsInteger(),
                            list.FieldByName(QStringLiteral("Kurs_ID")).AsString(),
                            list.FieldByName(QStringLiteral("Serien_ID")).AsString(),
                            list.FieldByName(QStringLiteral("SeriePos")).AsInteger());
}

// Opens the assignment dialog for one course date. The list must stand on that course, because the
// week is taken from its current row and not from the arguments.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::OpenTeilnehmerZuordnung(int Standort_ID, const QString& Kurs_ID,
                                                                 const QString& Serien_ID, int SeriePos)
{
    bool refresh = false;
    {
        TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN dialog(this);
        // The dialog only borrows the two lookup queries; they still belong to the frame, which
        // outlives the dialog.
        dialog.SetLookupDataSets(ADOQuery_Kursorte_LookUp.get(), ADOQuery_Kursleiter_LookUp.get());
        // The dialog lists the week of the chosen course date.
        dialog.SetWoche(ADOQuery_Kurstermine->FieldByName(QStringLiteral("Beginn")).AsDateTime());
        if (dialog.Load_KursAndIntervall(Standort_ID, true, Kurs_ID, Serien_ID, SeriePos, true, false, false,
                                         true))
            dialog.ShowModal();
        // Copied while the dialog still exists, as the reload happens after it has been destroyed.
        refresh = dialog.RefreshOnClose;
    }
    // What the dialog wrote shows at once, however it was closed.
    if (refresh)
        LoadKurstermine();
}

// Only switches between the two styles; the courses are reloaded through the scheduler's
// OnChangeSchedulerType handler.
void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::Action_ChangePlanerStyleExecute()
{
    TOstraDevScheduler& s = *OstraDevScheduler_Kursplan;
    s.SetSchedulerType(s.SchedulerType() == stCalendar ? stPlaner : stCalendar);
}

bool TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::CanPrint()
{
    if (!TFRAME_DEFAULT_FORM_OstraDevCtrl::CanPrint())
        return false;
    // With the panel collapsed the participant query is closed, so the report would have no
    // participants. They are loaded here for the current course without opening the panel.
    if (!ADOQuery_Kursteilnehmer->Active() && ADOQuery_Kurstermine->Active() &&
        !ADOQuery_Kurstermine->IsEmpty()) {
        const TADOQuery& list = *ADOQuery_Kurstermine;
        LoadKursteilnehmer(list.FieldByName(QStringLiteral("Standort_ID")).AsInteger(),
                           list.FieldByName(QStringLiteral("Serien_ID")).AsString(), true,
                           DateOf(list.FieldByName(QStringLiteral("Beginn")).AsDateTime()));
    }
    // The report gets plain pointers to the frame's own queries, so it prints the rows, filters
    // and current course that are on view.
    AddReportDataSet(QStringLiteral("Kurstermine"), ADOQuery_Kurstermine.get());
    AddReportDataSet(QStringLiteral("Teilnehmer"), ADOQuery_Kursteilnehmer.get());
    return true;
}

void TFRAME_KURSUEBERSICHT_OSTRADEVCtrl::ExtRefreshExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtRefreshExecute();
    // Locations, places and leaders entered since the planner opened are known after a refresh
    // (its list, its filters, the participant assignment it opens); each filter keeps its choice
    // while it is still offered.
    const QVariant standort = ComboBox_Standort->currentData();
    const QVariant ort = ComboBox_Kursort->currentData();
    // LoadStandorte selects the active location, so the user's earlier choice is put back straight
    // away. This must happen before LoadKursorte, which fetches the places of the location
    // selected at that moment.
    LoadStandorte();
    if (standort.isValid())
        setComboKey(ComboBox_Standort, standort);
    LoadKursorte();
    // LoadKursorte has just reset the filter to its placeholder. The leader filter needs no such
    // step, since LoadKursleiter restores its choice itself.
    if (ort.isValid())
        setComboKey(ComboBox_Kursort, ort);
    LoadKursleiter();
    // A hidden planner renews only its lookups and skips the course query.
    if (isVisible())
        LoadKurstermine();
}

// ---------------------------------------------------------------------------------------------

void RegisterKursplanung()
{
    RegisterClass<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl>(FrameClass);
    TFrameClassHooks hooks;
    hooks.AfterShow = [](QWidget* frame, bool created) {
        auto* planner = dynamic_cast<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl*>(frame);
        // Scrolls only when the frame has just been created, so coming back to an open planner
        // keeps the position the user left. AfterConstruction has loaded the courses by then if
        // the frame was set up in full, and ErsteKursstunde needs their boxes.
        if (planner && created)
            planner->OstraDevScheduler_Kursplan->ScrollToHour(planner->ErsteKursstunde());
    };
    RegisterFrameClassHooks(FrameClass, hooks);
}

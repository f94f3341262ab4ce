// The course area of the customer record: the customer's course assignments and the course dates
// of a period with the customer's attendance.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/painting.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/kurszuordnungmeldung.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kundenstammdaten.h"
#include "customers/record/kurszuordnungfields.h"
#include "customers/record/kurszuordnunghook.h"
#include "platform/adoquery.h"
#include "platform/application.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Every grid of the course area is made here: read-only, with whole rows selected. The parent
// widget owns the grid, so callers keep the returned pointer without deleting it.
TOstraDevDbGrid* listGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->DoLoaded();
    grid->SetDataSource(source);
    return grid;
}

// A widening column gets an automatic width and shortens text that doesn't fit. buildKurse skips
// such columns when it adds up the fixed widths for the date grid's minimum width, so this flag
// decides on which side of that sum a column falls.
void addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width, bool centred,
               bool widening = false)
{
    TOstraDevColumn* column = grid->Columns().Add(QString::fromLatin1(field), title, width);
    column->SetReadOnly(true);
    if (centred)
        column->SetAlignment(Qt::AlignCenter);
    if (widening) {
        column->SetAutoWidth(true);
        column->SetTextEllipsis(true);
    }
}

// A field the dataset lacks reads as an empty string instead of raising an error.
// Action_Load_DLGKuzuExecute relies on this when it tries two spellings of the location field.
QString fieldText(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

} // namespace

// Builds in a fixed order: queries and data sources first, because the grids are bound to them,
// then the widgets, and the signal connections after the starting values are set. Neither query is
// opened here; the Load methods fill in the SQL and open them later.
void TFRAME_Kundenstammdaten_OstraDevCtrl::buildKurse()
{
    ADOQuery_Kunde_Kurszuordnungen = std::make_unique<TADOQuery>(DMConnection());
    TADOQuery& kuzu = *ADOQuery_Kunde_Kurszuordnungen;
    kuzu.Name = QStringLiteral("ADOQuery_Kunde_Kurszuordnungen");
    kuzu.LockType = ltReadOnly;
    kuzu.CursorType = ctOpenForwardOnly;
    kuzu.AddCalcField(QStringLiteral("GueltigBis"), ftDateTime);
    kuzu.AddCalcField(QStringLiteral("TED"), ftString, 2);
    kuzu.AddCalcField(QStringLiteral("Uhrzeit"), ftDateTime);
    kuzu.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    // GueltigBis, TED, Uhrzeit and Tag don't come from the SELECT; the shared helper computes them
    // for each record. The grid columns, the labels and drawKurszuordnung read them like ordinary
    // fields.
    kuzu.OnCalcFields = [](TDataSet& ds) { CalcKurszuordnungFields(&ds); };
    kuzu.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Uhrzeit")).DisplayFormat = QStringLiteral("HH:mm");
        for (const char* name : {"GueltigAb", "GueltigBis"})
            ds.FieldByName(QString::fromLatin1(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    // The two labels below the grid follow the current row. They are created further down, so the
    // query must not be opened before buildKurse has got that far. Without a row both texts are
    // emptied, so no dates of an earlier customer stay visible.
    kuzu.AfterScroll = [this](TDataSet& ds) {
        const bool row = ds.Active() && !ds.IsEmpty();
        Label_Kuzu_GueltigAb->setText(row ? ds.FieldByName(QStringLiteral("GueltigAb")).DisplayText()
                                          : QString());
        Label_Kuzu_GueltigBis->setText(row ? ds.FieldByName(QStringLiteral("GueltigBis")).DisplayText()
                                           : QString());
    };
    // The handler is copied, so this line must stay after the assignment of AfterScroll. On a
    // closed dataset the Active test fails first and the labels are cleared.
    kuzu.AfterClose = kuzu.AfterScroll;
    DataSource_Kunde_Kurszuordnungen.SetDataSet(&kuzu);

    ADOQuery_Kunde_Kurstermine = std::make_unique<TADOQuery>(DMConnection());
    TADOQuery& termine = *ADOQuery_Kunde_Kurstermine;
    termine.Name = QStringLiteral("ADOQuery_Kunde_Kurstermine");
    termine.LockType = ltReadOnly;
    termine.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    termine.AddCalcField(QStringLiteral("Uhrzeit"), ftDateTime);
    // TNDatum holds day and start time in one value, because Load_Kurstermine adds the start
    // minutes to the day. Weekday and time are both derived from it here; a null TNDatum gives an
    // empty weekday and NaN as the time.
    termine.OnCalcFields = [](TDataSet& ds) {
        const TField& datum = ds.FieldByName(QStringLiteral("TNDatum"));
        ds.FieldByName(QStringLiteral("Tag"))
            .SetAsString(datum.IsNull() ? QString()
                                        : FormatDateTime(QStringLiteral("ddd"), datum.AsDateTime()));
        ds.FieldByName(QStringLiteral("Uhrzeit"))
            .SetAsDateTime(datum.IsNull() ? qQNaN() : datum.AsDateTime());
    };
    // Both fields carry the same date and time, and only the formats separate them: a course on 4
    // March at 09:30 shows the day under TNDatum and 09:30 under Uhrzeit.
    termine.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("TNDatum")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        ds.FieldByName(QStringLiteral("Uhrzeit")).DisplayFormat = QStringLiteral("HH:mm");
    };
    DataSource_Kunde_Kurstermine.SetDataSet(&termine);

    auto* container = new QVBoxLayout(Panel_Container_Kunde_Kurse);
    container->setContentsMargins(0, 0, 0, 0);
    TabSet_Kunde_Kurse = new QTabBar(Panel_Container_Kunde_Kurse);
    TabSet_Kunde_Kurse->setObjectName(QStringLiteral("TabSet_Kunde_Kurse"));
    TabSet_Kunde_Kurse->addTab(QStringLiteral("Kurszuordnungen"));
    TabSet_Kunde_Kurse->addTab(QStringLiteral("Kurstermine und Kursanwesenheit"));
    OstraDevPanelControl_Kunde_Kurse = new QStackedWidget(Panel_Container_Kunde_Kurse);
    OstraDevPanelControl_Kunde_Kurse->setObjectName(QStringLiteral("OstraDevPanelControl_Kunde_Kurse"));
    container->addWidget(TabSet_Kunde_Kurse);
    container->addWidget(OstraDevPanelControl_Kunde_Kurse, 1);

    // The page is created without a parent. The stacked widget takes ownership when the page is
    // added to it further down, as it does for the second page.
    OstraDevPCPanel_Kunde_Kurse_Zuordnungen = new QWidget;
    OstraDevPCPanel_Kunde_Kurse_Zuordnungen->setObjectName(
        QStringLiteral("OstraDevPCPanel_Kunde_Kurse_Zuordnungen"));
    auto* assignments = new QVBoxLayout(OstraDevPCPanel_Kunde_Kurse_Zuordnungen);
    assignments->addWidget(
        new QLabel(QStringLiteral("Kurszuordnungen des Kunden"), OstraDevPCPanel_Kunde_Kurse_Zuordnungen));
    OstraDevDbGrid_Kunde_Kurszuordnugen =
        listGrid(OstraDevPCPanel_Kunde_Kurse_Zuordnungen, "OstraDevDbGrid_Kunde_Kurszuordnugen",
                 &DataSource_Kunde_Kurszuordnungen);
    addColumn(OstraDevDbGrid_Kunde_Kurszuordnugen, "Tag", QString(), 25, true);
    addColumn(OstraDevDbGrid_Kunde_Kurszuordnugen, "Uhrzeit", QString(), 45, true);
    addColumn(OstraDevDbGrid_Kunde_Kurszuordnugen, "Bezeichnung", QString(), 270, false, true);
    addColumn(OstraDevDbGrid_Kunde_Kurszuordnugen, "TED", QString(), 30, true);
    OstraDevDbGrid_Kunde_Kurszuordnugen->OnDrawColumnCell =
        [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* column,
               TGridDrawState state) { drawKurszuordnung(rect, dataCol, column, state); };
    OstraDevDbGrid_Kunde_Kurszuordnugen->installEventFilter(this);
    assignments->addWidget(OstraDevDbGrid_Kunde_Kurszuordnugen, 1);
    auto* period = new QHBoxLayout;
    Label_Kuzu_GueltigAb = new QLabel(OstraDevPCPanel_Kunde_Kurse_Zuordnungen);
    Label_Kuzu_GueltigAb->setObjectName(QStringLiteral("Label_Kuzu_GueltigAb"));
    Label_Kuzu_GueltigBis = new QLabel(OstraDevPCPanel_Kunde_Kurse_Zuordnungen);
    Label_Kuzu_GueltigBis->setObjectName(QStringLiteral("Label_Kuzu_GueltigBis"));
    period->addWidget(new QLabel(QStringLiteral("Teilnahme von:"), OstraDevPCPanel_Kunde_Kurse_Zuordnungen));
    period->addWidget(Label_Kuzu_GueltigAb);
    period->addWidget(new QLabel(QStringLiteral("bis:"), OstraDevPCPanel_Kunde_Kurse_Zuordnungen));
    period->addWidget(Label_Kuzu_GueltigBis);
    period->addStretch(1);
    assignments->addLayout(period);
    CheckBox_ShowKuzuAktive = new QCheckBox(QStringLiteral("nur aktive Kurszuordnungen anzeigen "),
                                            OstraDevPCPanel_Kunde_Kurse_Zuordnungen);
    CheckBox_ShowKuzuAktive->setObjectName(QStringLiteral("CheckBox_ShowKuzuAktive"));
    CheckBox_ShowKuzuAktive->setChecked(true);
    // The clicked signal is sent for the user's clicks but not for setChecked, so setting the box
    // from code doesn't reload the list.
    connect(CheckBox_ShowKuzuAktive, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { Refresh_Kurszuordnungen(); }); });
    assignments->addWidget(CheckBox_ShowKuzuAktive);

    OstraDevPCPanel_Kunde_Kurse_Termine = new QWidget;
    OstraDevPCPanel_Kunde_Kurse_Termine->setObjectName(QStringLiteral("OstraDevPCPanel_Kunde_Kurse_Termine"));
    auto* dates = new QVBoxLayout(OstraDevPCPanel_Kunde_Kurse_Termine);
    dates->addWidget(
        new QLabel(QStringLiteral("Kurstermine des Kunden"), OstraDevPCPanel_Kunde_Kurse_Termine));
    auto* range = new QHBoxLayout;
    const auto picker = [this](const char* name) {
        auto* edit = new TOstraDevDateTimeEdit(OstraDevPCPanel_Kunde_Kurse_Termine);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        return edit;
    };
    DateTimePicker_KurstermineVon = picker("DateTimePicker_KurstermineVon");
    DateTimePicker_KurstermineBis = picker("DateTimePicker_KurstermineBis");
    range->addWidget(new QLabel(QStringLiteral("in der Zeit vom:"), OstraDevPCPanel_Kunde_Kurse_Termine));
    range->addWidget(DateTimePicker_KurstermineVon);
    range->addWidget(new QLabel(QStringLiteral("bis:"), OstraDevPCPanel_Kunde_Kurse_Termine));
    range->addWidget(DateTimePicker_KurstermineBis);
    range->addStretch(1);
    dates->addLayout(range);
    OstraDevDbGrid_Kunde_Kurse_Termine =
        listGrid(OstraDevPCPanel_Kunde_Kurse_Termine, "OstraDevDbGrid_Kunde_Kurse_Termine",
                 &DataSource_Kunde_Kurstermine);
    addColumn(OstraDevDbGrid_Kunde_Kurse_Termine, "Tag", QString(), 24, false);
    addColumn(OstraDevDbGrid_Kunde_Kurse_Termine, "TNDatum", QStringLiteral("Datum"), 70, false);
    addColumn(OstraDevDbGrid_Kunde_Kurse_Termine, "Uhrzeit", QString(), 50, false);
    addColumn(OstraDevDbGrid_Kunde_Kurse_Termine, "Bezeichnung", QString(), 204, false, true);
    addColumn(OstraDevDbGrid_Kunde_Kurse_Termine, "Anwesenheit", QStringLiteral("AW"), 24, true);
    dates->addWidget(OstraDevDbGrid_Kunde_Kurse_Termine, 1);
    // The course name keeps room for about 28 characters beside the fixed columns and a scroll
    // bar; the contact area beside the courses takes the rest of the record's width.
    {
        // With the widths given above, the fixed part is 24 + 70 + 50 + 24 = 168. Bezeichnung has
        // an automatic width, so its 204 is left out and the room for 28 characters takes its
        // place.
        TOstraDevDbGrid* grid = OstraDevDbGrid_Kunde_Kurse_Termine;
        int fixed = 0;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (!grid->Columns()[i]->AutoWidth())
                fixed += grid->Columns()[i]->Width();
        grid->setMinimumWidth(fixed + 28 * grid->fontMetrics().averageCharWidth() +
                              TOstraDevDbGrid::IndicatorWidth + 2 * grid->frameWidth() +
                              grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid));
    }

    // The order of the pages must match the order of the tabs, assignments at 0 and dates at 1,
    // because TabSet_Kunde_KurseChange and the panel change work with these bare indexes.
    OstraDevPanelControl_Kunde_Kurse->addWidget(OstraDevPCPanel_Kunde_Kurse_Zuordnungen);
    OstraDevPanelControl_Kunde_Kurse->addWidget(OstraDevPCPanel_Kunde_Kurse_Termine);
    // Tab and page are set before the signal is connected, so building the frame doesn't start a
    // load.
    TabSet_Kunde_Kurse->setCurrentIndex(0);
    OstraDevPanelControl_Kunde_Kurse->setCurrentIndex(0);
    connect(TabSet_Kunde_Kurse, &QTabBar::currentChanged, this,
            [this](int index) { CallGuarded([this, index] { TabSet_Kunde_KurseChange(index); }); });

    // The week of the server's date.
    TDateTime today = Date();
    // Without a connection, or when asking the server fails, the value of Date() set above stays
    // in place. The exception is swallowed because a missing server date only affects the preset
    // period and must not stop the frame from being built.
    try {
        if (OstraHelper && DMConnection() && DMConnection()->Connected())
            today = OstraHelper->OstraDateToday();
    } catch (...) {
    }
    // Both dates are set before dateChanged is connected. Otherwise each call could run
    // Refresh_Kurstermine in the middle of the construction.
    DateTimePicker_KurstermineVon->setDate(ToQDate(StartOfTheWeek(today)));
    DateTimePicker_KurstermineBis->setDate(ToQDate(EndOfTheWeek(today)));
    // Each picker reloads by itself, so moving both ends of the period runs the query twice.
    for (TOstraDevDateTimeEdit* edit : {DateTimePicker_KurstermineVon, DateTimePicker_KurstermineBis})
        connect(edit, &QDateTimeEdit::dateChanged, this,
                [this] { CallGuarded([this] { Refresh_Kurstermine(false); }); });

    // The sender is a single shared instance, while this frame can come and go. Passing the frame
    // as the context object makes Qt drop the connection when the frame is destroyed. The inner
    // lambda holds the arguments by reference, so it has to run before the slot returns.
    connect(&TKurszuordnungMeldung::Instance(), &TKurszuordnungMeldung::Geaendert, this,
            [this](int StandortID, const QStringList& Kunden_IDs) {
                CallGuarded([&] { KurszuordnungenGeschrieben(StandortID, Kunden_IDs); });
            });

    Action_Load_DLGKuzu = newAction("Action_Load_DLGKuzu", QStringLiteral("Kurszuordnung vornehmen"),
                                    &TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Load_DLGKuzuExecute);
    Action_Delete_Kuzu = newAction("Action_Delete_Kuzu", QStringLiteral("Kurszuordnung löschen"),
                                   &TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Delete_KuzuExecute);
}

// The frame owns the action. The member pointer is captured by value because the action is
// triggered long after this call has returned, and it runs through CallGuarded like the other
// slots of this area.
QAction* TFRAME_Kundenstammdaten_OstraDevCtrl::newAction(const char* Name, const QString& Caption,
                                                         void (TFRAME_Kundenstammdaten_OstraDevCtrl::*Run)())
{
    auto* a = new QAction(Caption, this);
    a->setObjectName(QString::fromLatin1(Name));
    connect(a, &QAction::triggered, this, [this, Run] { CallGuarded([this, Run] { (this->*Run)(); }); });
    return a;
}

// Index 1 shows the dates, and any other value, including the -1 of a tab bar without a current
// tab, falls back to the assignments. The follow-up runs only if the page really changed, which
// avoids a needless query.
void TFRAME_Kundenstammdaten_OstraDevCtrl::TabSet_Kunde_KurseChange(int Index)
{
    const int before = OstraDevPanelControl_Kunde_Kurse->currentIndex();
    OstraDevPanelControl_Kunde_Kurse->setCurrentIndex(Index == 1 ? 1 : 0);
    if (OstraDevPanelControl_Kunde_Kurse->currentIndex() != before)
        OstraDevPanelControl_Kunde_KursePanelChange();
}

// The course dates are loaded when their page comes to the front, so the costly query isn't run
// for users who only look at the assignments. Coming back to the page loads them again.
void TFRAME_Kundenstammdaten_OstraDevCtrl::OstraDevPanelControl_Kunde_KursePanelChange()
{
    if (OstraDevPanelControl_Kunde_Kurse->currentIndex() == 1)
        Refresh_Kurstermine(false);
}

// The common assignment SQL is wrapped in an outer SELECT so that the filter and the sort order
// can use its result columns. Today carries the server's date with each row; drawKurszuordnung
// compares the end dates against it.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Kurszuordnungen(const QString& Kunden_ID,
                                                                const QString& Standort_ID)
{
    TADOQuery& q = *ADOQuery_Kunde_Kurszuordnungen;
    QStringList lines = {QStringLiteral("SELECT *, CURDATE() Today FROM ("),
                         KursZuordnungenSQL(Kunden_ID, Standort_ID, true), QStringLiteral(") Kuzu")};
    // GueltigBis is calculated in the client, so the SQL tests the four end dates it can see. A
    // null end means open-ended, and an end of today still counts as active. One expired date is
    // enough to hide the row: with KuzuEnde yesterday it disappears even if the other three are
    // null. WHERE 1 lets every condition start with AND.
    if (CheckBox_ShowKuzuAktive->isChecked())
        lines << QStringLiteral("WHERE 1")
              << QStringLiteral("AND (Kursende IS NULL OR Kursende >= CURDATE())")
              << QStringLiteral("AND (KuzuEnde IS NULL OR KuzuEnde >= CURDATE())")
              << QStringLiteral("AND (KSEnde IS NULL OR KSEnde >= CURDATE())")
              << QStringLiteral("AND (VOEnde IS NULL OR VOEnde >= CURDATE())");
    // Sorts by weekday with Monday first. DAYOFWEEK gives Sunday 1 to Saturday 7, so Monday
    // becomes 0 and Saturday 5; Sunday becomes -1, which the mask turns into 7 and so puts last.
    // The weekday is that of GueltigAb, and the start time orders the rows within a day.
    lines << QStringLiteral("ORDER BY (DAYOFWEEK(GueltigAb)-2)&7 ASC, Zeit_Start ASC");
    SetQueryLines(q, lines);
    q.Open();
    return q.Active();
}

// Customer and location come from the current master record. For a new customer or without a
// master row nothing is loaded, and the assignment query stays as it was.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Refresh_Kurszuordnungen()
{
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (FIsNewCustomer || !master.Active() || master.IsEmpty())
        return;
    Load_Kurszuordnungen(master.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                         master.FieldByName(QStringLiteral("StandortID")).AsString());
}

// The message goes to every open customer record, so each one checks whether it is meant. Both the
// location and the customer number must match; a number found in the list for another location is
// ignored.
void TFRAME_Kundenstammdaten_OstraDevCtrl::KurszuordnungenGeschrieben(int StandortID,
                                                                      const QStringList& Kunden_IDs)
{
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (FIsNewCustomer || !master.Active() || master.IsEmpty() ||
        master.FieldByName(QStringLiteral("StandortID")).AsInteger() != StandortID ||
        !Kunden_IDs.contains(master.FieldByName(QStringLiteral("Kunden_ID")).AsString()))
        return;
    Refresh_Kurszuordnungen();
    // Dates that were never loaded are left alone, since opening their page loads them anyway.
    if (ADOQuery_Kunde_Kurstermine->Active())
        Refresh_Kurstermine(false);
}

// The inner SELECT lists the course dates from prescriptions and contracts, and the outer one adds
// the attendance mark to each. The result goes into the shared date query, whose grid then shows
// it.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Kurstermine(const QString& Kunden_ID,
                                                            const QString& Standort_ID, TDateTime Von,
                                                            TDateTime Bis)
{
    TADOQuery& q = *ADOQuery_Kunde_Kurstermine;
    // The mark comes from the visit with the same prescription or contract, location, date and
    // start time. No such visit gives "-". A visit whose details are missing or belong to another
    // series gives "?". Otherwise Leistung decides: 1 is K, 128 is E, 129 is U. Other values give
    // A if bits 1 and 128 are clear and one of the bits between is set: 4 gives A, while 0 and 130
    // give "?".
    QStringList lines = {
        QStringLiteral("SELECT Rezept_ID, TNDatum, Bezeichnung"), QStringLiteral(",CAST(IFNULL("),
        QStringLiteral("("), QStringLiteral("SELECT IF(d.Serien_ID=ReVt.SerID"),
        QStringLiteral(",CASE Leistung WHEN 1 THEN \"K\" WHEN 128 THEN \"E\" WHEN 129 THEN \"U\" ELSE IF( "
                       "(Leistung&129=0) AND (Leistung&126),\"A\",\"?\") END"),
        QStringLiteral(",\"?\")"), QStringLiteral("FROM tab_besuchsverlauf v"),
        QStringLiteral("LEFT JOIN tab_besuchsverlauf_details d ON v.Verlauf_ID=d.Verlauf_ID AND "
                       "v.StandortID=d.Standort_ID"),
        // The course row's own id and location: unqualified they would bind to the details row.
        QStringLiteral(
            "WHERE v.RKV_ID=ReVt.Rezept_ID AND v.StandortID=ReVt.Standort_ID AND v.Datum=ReVt.TNDatum"),
        QStringLiteral("LIMIT 1"), QStringLiteral(")"), QStringLiteral(",\"-\") AS CHAR) Anwesenheit"),
        QStringLiteral("FROM (")};
    // Each day of the period on which one of the customer's intervals takes place, by the one
    // course rule (rhythm, validity, cancelled dates), within the prescription's or contract's
    // and the assignment's validity.
    bool first = true;
    // Both tables are read with the same SQL and must therefore share the column names used in it,
    // Rezept_ID among them. The join with tab_lookup_date turns an assignment into one row per
    // day, so a day absent from that table can't appear.
    for (const char* table : {"tab_rezepte", "tab_vertraege"}) {
        if (!first)
            lines << QStringLiteral("UNION ALL");
        first = false;
        // The later start and the earlier end win: a prescription from 1 March with an assignment
        // from 15 March yields dates from 15 March on. GREATEST and LEAST return null as soon as
        // one argument is null, so open limits are replaced by far-off dates. Zeit_Start counts
        // minutes from midnight: 570 gives 09:30.
        lines << QStringLiteral("SELECT kuzu.Serien_ID SerID,kuzu.Standort_ID,Rezept_ID,"
                                "DATE_ADD(AK.Datum, INTERVAL ks.Zeit_Start MINUTE) TNDatum,ku.Bezeichnung")
              << QStringLiteral("FROM ") + QString::fromLatin1(table) + QStringLiteral(" r")
              << QStringLiteral("INNER JOIN tab_kurse_zuordnungen kuzu ON (kuzu.RKV_ID=r.Rezept_ID AND "
                                "kuzu.Standort_ID=r.StandortID)")
              << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Serien_ID,Standort_ID)")
              << QStringLiteral("INNER JOIN tab_kurse ku ON(ku.Kurs_ID = ks.Kurs_ID AND ku.Standort_ID = "
                                "ks.Standort_ID)")
              << QStringLiteral("INNER JOIN tab_lookup_date AK ON")
              << QStringLiteral("(AK.Datum BETWEEN ") + sqlfDayRange(true, Von, Bis) + QLatin1Char(')')
              << QStringLiteral("AND AK.Datum BETWEEN GREATEST(IFNULL(r.GueltigAb,\"1900-01-01\"),"
                                "kuzu.GueltigAb) AND LEAST(IFNULL(r.GueltigBis,\"2999-12-31\"),"
                                "IFNULL(kuzu.GueltigBis,\"2999-12-31\"))")
              << QStringLiteral("AND ") + KursFindetStattSQL(QStringLiteral("ks"), QStringLiteral("ku"),
                                                             QStringLiteral("AK.Datum"), false)
              << QStringLiteral("WHERE 1")
              << QStringLiteral("AND r.Kunden_ID =") + sqlfString(Kunden_ID, true)
              << QStringLiteral("AND r.StandortID = ") + QString::number(Standort_ID.toInt());
    }
    lines << QStringLiteral(") ReVt");
    SetQueryLines(q, lines);
    q.Open();
    // The rows are ordered after opening, as the SQL has no ORDER BY. TNDatum includes the time,
    // so courses of one day appear by start time, and the name only decides between courses that
    // start together.
    if (q.Active())
        q.SetSort(QStringLiteral("TNDatum;Bezeichnung"));
    return q.Active();
}

// The period is read from the two pickers at the moment of the call. The flag has no effect.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Refresh_Kurstermine(bool Flag)
{
    Q_UNUSED(Flag);
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (FIsNewCustomer || !master.Active() || master.IsEmpty())
        return;
    Load_Kurstermine(master.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                     master.FieldByName(QStringLiteral("StandortID")).AsString(),
                     FromQDate(DateTimePicker_KurstermineVon->date()),
                     FromQDate(DateTimePicker_KurstermineBis->date()));
}

// The font colour must be set before the default drawing at the end, which paints the cell with
// it. Rows without an end date keep the colour the grid has already chosen.
void TFRAME_Kundenstammdaten_OstraDevCtrl::drawKurszuordnung(const QRect& Rect, int DataCol,
                                                             TOstraDevColumn* Column, TGridDrawState State)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Kunde_Kurszuordnugen;
    const QVariant bis = grid->DrawFieldValue(QStringLiteral("GueltigBis"));
    if (bis.isValid() && !bis.isNull()) {
        // The whole part of a date value is the day, so cutting off the fraction compares days
        // without their times.
        const int end = int(VariantToDateTime(bis));
        const int start = int(VariantToDateTime(grid->DrawFieldValue(QStringLiteral("GueltigAb"))));
        const QVariant today = grid->DrawFieldValue(QStringLiteral("Today"));
        // The server's date from the query comes first, so that colours and the active filter
        // agree even if the workstation's clock is wrong. Date() only steps in when the column has
        // no value.
        const int server = today.isValid() && !today.isNull() ? int(VariantToDateTime(today)) : int(Date());
        // The one-day case is tested first, so such an assignment stays green even after its day
        // has passed. Otherwise an end before today is greyed, while an end of today is still
        // drawn black.
        if (end == start)
            grid->Canvas().FontColor = TColor(0x008000);
        else if (end < server)
            grid->Canvas().FontColor = MixColors(clWindowText, clBtnFace);
        else
            grid->Canvas().FontColor = clBlack;
    }
    grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// Location, prescription or contract, series and start date together select the row. The start
// date is needed because the same series can be assigned again from another day. Kunden_ID takes
// no part in the delete; it only serves to reload the list.
void TFRAME_Kundenstammdaten_OstraDevCtrl::DeleteKurszuordnung(const QString& Kunden_ID,
                                                               const QString& RKV_ID, TDateTime GueltigAb,
                                                               const QString& Serien_ID,
                                                               const QString& Standort_ID)
{
    // The location goes into the SQL as a number, so text that isn't numeric becomes 0; the two
    // other ids are passed as quoted strings.
    const QString sql =
        SqlLinesText({QStringLiteral("DELETE FROM tab_kurse_zuordnungen"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND Standort_ID =") + QString::number(Standort_ID.toInt()),
                      QStringLiteral("AND RKV_ID =") + sqlfString(RKV_ID, true),
                      QStringLiteral("AND Serien_ID =") + sqlfString(Serien_ID, true),
                      QStringLiteral("AND GueltigAb =") + sqlfDate(true, GueltigAb)});
    try {
        InteractiveSave(DMConnection(), KundendatenGesperrtText(), [&] { execute(sql); });
    } catch (...) {
        // The list is reloaded after a failure too, because the row may have been changed or
        // removed elsewhere. Rethrowing then hands the original error on to the caller.
        Load_Kurszuordnungen(Kunden_ID, Standort_ID);
        throw;
    }
    Load_Kurszuordnungen(Kunden_ID, Standort_ID);
}

// All values are taken from the current row as copies before DeleteKurszuordnung runs. That
// matters because the reload at its end replaces the very dataset they come from.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Delete_KuzuExecute()
{
    TDataSet& q = *ADOQuery_Kunde_Kurszuordnungen;
    if (!q.Active() || q.IsEmpty())
        return;
    // Administrators and users with the delete right for course assignments count as entitled.
    // Without a logged-in user the expression is false and the rights are never dereferenced.
    const TOstraBenutzerClass* user = LoggedInUser();
    if (!ConfirmDelete(4, user && (user->IstAdmin() || user->Loeschrechte.Kurszuordnungen)))
        return;
    DeleteKurszuordnung(fieldText(q, "Kunden_ID"), fieldText(q, "RKV_ID"),
                        q.FieldByName(QStringLiteral("GueltigAb")).AsDateTime(), fieldText(q, "Serien_ID"),
                        fieldText(q, "Standort_ID"));
}

// Prescriptions and contracts can both receive a course, and the keyboard focus decides which list
// is meant. If neither grid has it the result is null, and Action_Load_DLGKuzuExecute then does
// nothing.
TOstraDevDbGrid* TFRAME_Kundenstammdaten_OstraDevCtrl::KurszuordnungQuelle() const
{
    for (TOstraDevDbGrid* grid : {OstraDevDbGrid_Rezepte_Aktuell, OstraDevDbGrid_Vertraege_Aktuell})
        if (grid && grid->hasFocus())
            return grid;
    return nullptr;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Load_DLGKuzuExecute()
{
    TOstraDevDbGrid* grid = KurszuordnungQuelle();
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The location field may be spelled either way in the source dataset. A missing or empty
    // Standort_ID leads to StandortID; the other fields are read under the same names for both
    // grids.
    QString standort = fieldText(*ds, "Standort_ID");
    if (standort.isEmpty())
        standort = fieldText(*ds, "StandortID");
    Show_Kurszuweisung(fieldText(*ds, "Rezept_ID"), fieldText(*ds, "Kunden_ID"), standort,
                       fieldText(*ds, "RezeptArtID"));
}

// The dialog function takes RezeptArtID before Standort_ID, the reverse of this method's own
// parameters. All of them are strings, so the compiler wouldn't notice a mix-up.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Show_Kurszuweisung(const QString& Rezept_ID,
                                                              const QString& Kunden_ID,
                                                              const QString& Standort_ID,
                                                              const QString& RezeptArtID)
{
    // The list shows what the dialog wrote.
    if (ShowKurszuweisung(this, Rezept_ID, Kunden_ID, RezeptArtID, Standort_ID))
        Refresh_Kurszuordnungen();
}

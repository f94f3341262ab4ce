/*
 * Assigns a prescription or contract of one customer to course intervals: the upper grid shows a
 * week's course dates, the lower one the customer's assignments. Load_Kurszuweisung checks the
 * record and fills both. The lower grid reads a read-only query, while the pickers below it edit
 * an in-memory copy of the same rows, which followList keeps on the same position.
 * NeueKurszuordnung appends to that copy, and Speichern sends its changed rows to the database one
 * after another and then reloads both lists. While the copy holds an open or unsaved change,
 * IsEditing is true and UpdateControls locks the list, so the selection cannot leave the row being
 * edited.
 */
#include "checkin/courses/form_dlg_kurszuweisung.h"

#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurswidgets.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/kurszuordnungmeldung.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kurszuordnungfields.h"
#include "platform/application.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Covers just the open record. A row that is posted to the copy but not yet stored counts as
// browsing here, so IsEditing also asks for the change count.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

// Callers compare assignments by day, so values coming from a query or the edit copy pass through
// here before they are compared or stored.
TDateTime dayOf(const QVariant& value)
{
    return KursTag(value);
}

QString text(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QLatin1String(name)).AsString();
}

// Both grids share this setup. The selection stays visible without focus, because the user goes on
// to a button or a date picker that acts on the selected row. The first column has no field and
// draws the row's number.
TOstraDevDbGrid* listGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetOptions(grid->Options() | dgRowSelect | dgAlwaysShowSelection);
    grid->SetReadOnly(true);
    grid->SetDataSource(source);
    TOstraDevColumn* nr = grid->Columns().Add();
    nr->SetDrawStyle(cdsIndex);
    nr->SetTitleCaption(QStringLiteral("Nr."));
    nr->SetWidth(34);
    return grid;
}

// The fields of an assignment row that the list reads and the edit copy keeps.
const char* const KuzuFelder[] = {"Standort_ID", "RKV_ID",   "Serien_ID", "Bezeichnung", "Kurstag",
                                  "GueltigAb",   "Kursende", "KSEnde",    "KuzuEnde",    "VOEnde"};

// The list query and the edit copy get the same calculated fields and the same calculation. That
// gives a row still being edited an effective end, GueltigBis, which updateBisColor compares with
// the typed one.
void addKuzuCalcFields(TDataSet& ds)
{
    ds.AddCalcField(QStringLiteral("GueltigBis"), ftDateTime);
    ds.AddCalcField(QStringLiteral("TED"), ftString, 2);
    ds.AddCalcField(QStringLiteral("Uhrzeit"), ftDateTime);
    ds.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    ds.OnCalcFields = [](TDataSet& d) { CalcKurszuordnungFields(&d); };
}

// Needs existing fields, so the list calls it after opening and the copy after CreateDataSet.
// Uhrzeit is a date-time field of which the format shows the time of day.
void setKuzuFormats(TDataSet& ds)
{
    ds.FieldByName(QStringLiteral("Uhrzeit")).DisplayFormat = QStringLiteral("HH:mm");
    for (const char* name : {"GueltigAb", "GueltigBis", "KuzuEnde"})
        ds.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
}

} // namespace

// A null AConnection makes the queries use the data module's connection, while m_conn stays null
// and conn() looks the connection up again at each call. The widgets are built after the datasets
// and data sources they bind to.
TFORM_DLG_KURSZUWEISUNG::TFORM_DLG_KURSZUWEISUNG(QWidget* AOwner, TConnection* AConnection)
    : QDialog(AOwner), ADOQuery_Kursintervalle(AConnection ? AConnection : DMConnection()),
      ADOQuery_Kurszuordnungen(AConnection ? AConnection : DMConnection()), m_conn(AConnection)
{
    setObjectName(QStringLiteral("FORM_DLG_KURSZUWEISUNG"));
    setWindowTitle(QStringLiteral("Kurszuordnung(en)"));
    setModal(true);

    TADOQuery& dates = ADOQuery_Kursintervalle;
    dates.Name = QStringLiteral("ADOQuery_Kursintervalle");
    dates.LockType = ltReadOnly;
    dates.AddCalcField(QStringLiteral("AFP"), ftInteger);
    dates.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    dates.AddCalcField(QStringLiteral("Uhrzeit"), ftDateTime);
    // AFP is the number of free places: 12 allowed and 9 taken gives 3, 12 and 12 gives 0, and an
    // overbooked date goes negative. Uhrzeit takes the whole Beginn value and leaves it to the
    // display format to cut the day off. An empty Beginn gives an empty weekday instead of
    // formatting a null date.
    dates.OnCalcFields = [](TDataSet& ds) {
        const TField& beginn = ds.FieldByName(QStringLiteral("Beginn"));
        ds.FieldByName(QStringLiteral("Uhrzeit")).SetValue(beginn.Value());
        ds.FieldByName(QStringLiteral("Tag"))
            .SetAsString(beginn.IsNull() ? QString()
                                         : FormatDateTime(QStringLiteral("ddd"), beginn.AsDateTime()));
        ds.FieldByName(QStringLiteral("AFP"))
            .SetAsInteger(ds.FieldByName(QStringLiteral("MaxTeilnehmer")).AsInteger() -
                          ds.FieldByName(QStringLiteral("AnzTN")).AsInteger());
    };
    dates.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Uhrzeit")).DisplayFormat = QStringLiteral("HH:mm");
        for (const char* name : {"GueltigAb", "GueltigBis"})
            ds.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    DataSource_Kursintervalle.SetDataSet(&dates);

    TADOQuery& list = ADOQuery_Kurszuordnungen;
    list.Name = QStringLiteral("ADOQuery_Kurszuordnungen");
    // The list is read-only because changes go through the edit copy and are written by
    // SpeichereKurszuweisung, not through this query.
    list.LockType = ltReadOnly;
    addKuzuCalcFields(list);
    list.AfterOpen = [](TDataSet& ds) { setKuzuFormats(ds); };
    // Moving in the list takes the edit copy along, so the pickers below show the selected
    // assignment.
    list.AfterScroll = [this](TDataSet&) { followList(); };
    DataSource_Kurszuordnungen.SetDataSet(&list);

    TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    copy.Name = QStringLiteral("ClientDataSet_Kurszuordnungen");
    // The order of these fields must equal the order of KuzuFelder, since fillEditCopy appends its
    // values by position. A field added or moved here has to be added or moved there too.
    TFieldDefs& defs = copy.FieldDefs();
    defs.Add(QStringLiteral("Standort_ID"), ftInteger);
    defs.Add(QStringLiteral("RKV_ID"), ftString, 10);
    defs.Add(QStringLiteral("Serien_ID"), ftString, 10);
    defs.Add(QStringLiteral("Bezeichnung"), ftString, 100);
    defs.Add(QStringLiteral("Kurstag"), ftDateTime);
    defs.Add(QStringLiteral("GueltigAb"), ftDateTime);
    defs.Add(QStringLiteral("Kursende"), ftDateTime);
    defs.Add(QStringLiteral("KSEnde"), ftDateTime);
    defs.Add(QStringLiteral("KuzuEnde"), ftDateTime);
    defs.Add(QStringLiteral("VOEnde"), ftDateTime);
    addKuzuCalcFields(copy);
    DataSource_KurszuordnungEdit.SetDataSet(&copy);
    // The state change catches the moment an edit begins or ends, the data change catches typed
    // values and moves to another row. Both are needed to keep the buttons, the list lock and the
    // colour of the end date current.
    DataSource_KurszuordnungEdit.OnStateChange = [this](TDataSource&) { UpdateControls(); };
    DataSource_KurszuordnungEdit.OnDataChange = [this](TDataSource&, TField*) {
        updateBisColor();
        UpdateControls();
    };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    buildKurstermine(top);
    layout->addWidget(top, 1);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* zuordnungen = new QWidget;
    buildKurszuordnungen(zuordnungen);
    PageControl->addTab(zuordnungen, QStringLiteral("Kurszuordnungen"));
    auto* termine = new QWidget;
    auto* termineLayout = new QVBoxLayout(termine);
    termineLayout->addWidget(
        new QLabel(QStringLiteral("Ansicht der Kurstermine  noch nicht verfügbar!"), termine));
    termineLayout->addStretch();
    PageControl->addTab(termine, QStringLiteral("Kurstermine"));
    PageControl->setCurrentIndex(0);
    layout->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Uebernehmen = AddDialogButton(this, buttons, "Button_Uebernehmen", QStringLiteral("Übernehmen"),
                                         QStringLiteral("Kurszuordnung speichern"));
    Button_Schliessen = AddDialogButton(this, buttons, "Button_Schliessen", QStringLiteral("Schließen"),
                                        QStringLiteral("Speichern und schließen"));
    Button_Abbrechen = AddDialogButton(this, buttons, "Button_Abbrechen", QStringLiteral("Abbrechen"),
                                       QStringLiteral("Schließen ohne zu speichern"));
    layout->addLayout(buttons);
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Speichern(); }); });
    // Closes only after a successful save. A refused save leaves the dialog open with the change
    // still in the edit copy.
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            if (Speichern())
                done(mrOk);
        });
    });
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });

    LoadChildren(this);
    // The helper's idea of today comes first; the system date is the fallback when no helper
    // exists.
    const TDateTime today = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    DateTimePicker_Woche->SetDateTime(today);
    UpdateControls();
    // Fits the smallest screen with its frame.
    resize(900, 700);
}

// Qt deletes the child widgets in the base class destructor, after this class's datasets and data
// sources are gone. The callbacks are therefore cleared and the controls detached first, or they
// would reach destroyed members.
TFORM_DLG_KURSZUWEISUNG::~TFORM_DLG_KURSZUWEISUNG()
{
    ADOQuery_Kurszuordnungen.AfterScroll = nullptr;
    DataSource_KurszuordnungEdit.OnStateChange = nullptr;
    DataSource_KurszuordnungEdit.OnDataChange = nullptr;
    DateTimePicker_Woche->OnChange = nullptr;
    DetachDataControls(this);
}

// Resolves the connection at each call and throws when there is none, so callers can use the
// reference without a check of their own.
TConnection& TFORM_DLG_KURSZUWEISUNG::conn() const
{
    TConnection* c = m_conn ? m_conn : DMConnection();
    if (!c)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
    return *c;
}

// Builds the upper half: the week picker, the search box, the grid of course dates and the button
// that assigns the selected one.
void TFORM_DLG_KURSZUWEISUNG::buildKurstermine(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new QLabel(QStringLiteral("Kursdurchführungen in der ausgewählter Kalenderwoche"), parent));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Kalenderwoche:"), parent));
    DateTimePicker_Woche = new TOstraDevDbDateTimePicker(parent);
    DateTimePicker_Woche->setObjectName(QStringLiteral("DateTimePicker_Woche"));
    DateTimePicker_Woche->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker_Woche->setMinimumWidth(130);
    SetPickerWeekFormat(DateTimePicker_Woche);
    // IsFirstLoad mutes the picker while code sets the date or loads the dialog; otherwise the
    // query would run twice for one change.
    DateTimePicker_Woche->OnChange = [this](TOstraDevDbDateTimePicker*) {
        if (!IsFirstLoad)
            CallGuarded([this] { LoadKursintervalle(); });
    };
    row->addWidget(DateTimePicker_Woche);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("Suchen:"), parent));
    Edit_Suche = new QLineEdit(parent);
    Edit_Suche->setObjectName(QStringLiteral("Edit_Suche"));
    // Searching filters the rows already loaded and runs no new query. The filter text is set
    // before filtering is switched on, and filtering is switched off before the text is cleared,
    // so an outdated or empty expression is not applied. UpdateControls follows because the filter
    // can change the current row.
    connect(Edit_Suche, &QLineEdit::textChanged, this, [this](const QString& value) {
        TADOQuery& dates = ADOQuery_Kursintervalle;
        const QString search = value.trimmed();
        if (search.isEmpty()) {
            dates.SetFiltered(false);
            dates.SetFilter(QString());
        } else {
            dates.SetFilter(LikeDataSetFilter(true, QStringLiteral("Bezeichnung"), search));
            dates.SetFiltered(true);
        }
        UpdateControls();
    });
    row->addWidget(Edit_Suche, 1);
    layout->addLayout(row);

    auto* grid = listGrid(parent, "OstraDevDbGrid_Kursintervalle", &DataSource_Kursintervalle);
    OstraDevDbGrid_Kursintervalle = grid;
    grid->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 40);
    grid->Columns().Add(QStringLiteral("Uhrzeit"), QStringLiteral("Uhrzeit"), 60);
    grid->Columns()
        .Add(QStringLiteral("Bezeichnung"), QStringLiteral("Kursbezeichnung"), 260)
        ->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("AFP"), QStringLiteral("Freie Plätze"), 90);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Von"), 90);
    grid->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Bis"), 90);
    // A full course date is only shown, never refused.
    DrawRedAtMost(grid, QStringLiteral("AFP"), 0);
    grid->setMinimumHeight(160);
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    Button_NeueKurszuordnung =
        AddDialogButton(parent, buttons, "Button_NeueKurszuordnung", QStringLiteral("Neue Kurszuordnung"),
                        QStringLiteral("Den ausgewählten Kurs zuordnen"));
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(Button_NeueKurszuordnung, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { NeueKurszuordnung(); }); });
}

// Builds the tab with the customer's assignments and, below the grid, the two pickers that edit
// the selected one. The grid is bound to the query, the pickers to the edit copy.
void TFORM_DLG_KURSZUWEISUNG::buildKurszuordnungen(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->addWidget(new QLabel(QStringLiteral("Kurszuordnungen des Kunden"), parent));
    auto* grid = listGrid(parent, "OstraDevDbGrid_Kurszuordnungen", &DataSource_Kurszuordnungen);
    OstraDevDbGrid_Kurszuordnungen = grid;
    grid->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 40);
    grid->Columns().Add(QStringLiteral("Uhrzeit"), QStringLiteral("Uhrzeit"), 60);
    grid->Columns()
        .Add(QStringLiteral("Bezeichnung"), QStringLiteral("Kursbezeichnung"), 260)
        ->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Von"), 90);
    grid->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Bis"), 90);
    TOstraDevColumn* ted = grid->Columns().Add(QStringLiteral("TED"), QStringLiteral("TED"), 44);
    ted->Description = QStringLiteral("Ende der Teilnahme (VO = Verordnungsende, KI = Ende Kurszuweisung, "
                                      "KU = Ende Kurs, TN = tatsächliche Zuweisung)");
    grid->SetTitleOptions(grid->TitleOptions() | dgTitleDescHints);
    // The assignments of this prescription or contract stand out from the customer's others.
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        // The record id is read for the row being painted, not for the dataset's current row. With
        // an empty FRezept_ID nothing is emphasised. The font must be set before the default
        // drawing below, which paints the text.
        if (column && !FRezept_ID.isEmpty() &&
            (column->FieldName() == QLatin1String("Tag") || column->FieldName() == QLatin1String("Uhrzeit") ||
             column->FieldName() == QLatin1String("Bezeichnung")) &&
            sender->DrawFieldValue(QStringLiteral("RKV_ID")).toString() == FRezept_ID)
            sender->Canvas().Font.setBold(true);
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    // eventFilter picks Ctrl+Delete out of this grid's key presses.
    grid->installEventFilter(this);
    grid->setMinimumHeight(140);
    layout->addWidget(grid, 1);

    CheckBox_Vergangenheit =
        new QCheckBox(QStringLiteral("auch Zuordnungen aus der Vergangenheit anzeigen"), parent);
    CheckBox_Vergangenheit->setObjectName(QStringLiteral("CheckBox_Vergangenheit"));
    // The clicked signal comes from the user and not from setChecked, so setting the box in code
    // does not reload the list.
    connect(CheckBox_Vergangenheit, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { LoadKurszuordnungen(); }); });
    layout->addWidget(CheckBox_Vergangenheit);

    GroupBox_Details = new QGroupBox(QStringLiteral("- Detailinformationen zur Kurszuordnung - "), parent);
    GroupBox_Details->setObjectName(QStringLiteral("GroupBox_Details"));
    auto* details = new QHBoxLayout(GroupBox_Details);
    const auto picker = [this](const char* name, const char* field) {
        auto* p = new TOstraDevDbDateTimePicker(GroupBox_Details);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->SetDataSource(&DataSource_KurszuordnungEdit);
        p->SetDataField(QString::fromLatin1(field));
        p->setMinimumWidth(130);
        return p;
    };
    // The start day may not be empty because it is part of what identifies an assignment:
    // locating, changing and deleting a row go by prescription or contract, interval and start
    // day.
    DBDateTimePicker_TeilnahmeAb = picker("DBDateTimePicker_TeilnahmeAb", "GueltigAb");
    DBDateTimePicker_TeilnahmeAb->NullAllowed = false;
    DBDateTimePicker_TeilnahmeAb->NullNotAllowedMsg =
        QStringLiteral("Das Datum \"Teilnahme ab\" darf nicht leer sein!");
    // Bound to KuzuEnde, the end entered for this assignment, which may stay empty. The end that
    // takes effect is the calculated GueltigBis and can be earlier.
    DBDateTimePicker_TeilnahmeBis = picker("DBDateTimePicker_TeilnahmeBis", "KuzuEnde");
    DBDateTimePicker_TeilnahmeBis->setAutoFillBackground(true);
    details->addWidget(new QLabel(QStringLiteral("Teilnahme ab:"), GroupBox_Details));
    details->addWidget(DBDateTimePicker_TeilnahmeAb);
    details->addSpacing(12);
    details->addWidget(new QLabel(QStringLiteral("bis:"), GroupBox_Details));
    details->addWidget(DBDateTimePicker_TeilnahmeBis);
    details->addStretch();
    GroupBox_Details->setVisible(false);
    layout->addWidget(GroupBox_Details);
}

// Returns the chosen day without its time, not the Monday of its week; LoadKursintervalle works
// out the Monday.
TDateTime TFORM_DLG_KURSZUWEISUNG::Woche() const
{
    return DateOf(DateTimePicker_Woche->DateTime());
}

// Sets the day with the picker's handler muted and then loads once. The former value of
// IsFirstLoad is put back rather than false, so a call during a running load leaves the loading to
// that load.
void TFORM_DLG_KURSZUWEISUNG::SetWoche(TDateTime Day)
{
    const bool loading = IsFirstLoad;
    IsFirstLoad = true;
    DateTimePicker_Woche->SetDateTime(DateOf(Day));
    IsFirstLoad = loading;
    if (!IsFirstLoad)
        LoadKursintervalle();
}

// Finds the prescription or contract of this customer at this location and loads both lists for
// it. False means a location that is not a number, an empty ARV_ID or no matching record. Members
// are assigned after these checks, so a false return leaves the dialog's earlier content
// untouched.
bool TFORM_DLG_KURSZUWEISUNG::Load_Kurszuweisung(const QString& ARV_ID, const QString& AKunden_ID,
                                                 const QString& ARezeptArt_ID, const QString& AStandort_ID)
{
    bool numeric = false;
    const int standort = AStandort_ID.trimmed().toInt(&numeric);
    if (!numeric || ARV_ID.trimmed().isEmpty())
        return false;
    // Text that is not a number becomes 0 and, like other kinds outside 1, 2, 3 and 5, leads to
    // the contract table. Kind 2 reads tab_rezepte, for example, and kind 5 tab_rezepte_pt.
    const int art = ARezeptArt_ID.trimmed().toInt();
    const QString table = art == 1 || art == 2   ? QStringLiteral("tab_rezepte")
                          : art == 3 || art == 5 ? QStringLiteral("tab_rezepte_pt")
                                                 : QStringLiteral("tab_vertraege");
    // Physiotherapy and occupational therapy prescriptions end with their units, not a date.
    const QString ende = table == QLatin1String("tab_rezepte_pt") ? QStringLiteral("CAST(NULL AS DATE)")
                                                                  : QStringLiteral("r.GueltigBis");
    // The columns are read by position below: index 3 is the customer's name for the title and
    // index 4 the end date. The customer is joined with a LEFT JOIN, so a record without its
    // customer row is still found.
    const TSqlRows header = conn().Select(
        QStringLiteral("SELECT r.Rezept_ID, r.StandortID, k.Kunden_ID, CONCAT_WS(' ', k.Name_2, k.Name_1) "
                       "Kunde, ") +
        ende + QStringLiteral(" VOEnde FROM ") + table +
        QStringLiteral(" r LEFT JOIN tab_kunden k USING(Kunden_ID,StandortID) WHERE r.Rezept_ID = ") +
        sqlfString(ARV_ID, true) + QStringLiteral(" AND r.Kunden_ID = ") + sqlfString(AKunden_ID, true) +
        QStringLiteral(" AND r.StandortID = ") + QString::number(standort));
    if (header.Rows.isEmpty())
        return false;
    FRezept_ID = ARV_ID;
    FKunden_ID = AKunden_ID;
    FStandort_ID = standort;
    FVOEnde = header.Rows.first().at(4);
    setWindowTitle(QStringLiteral("Kurszuordnung(en) - ") + header.Rows.first().at(3).toString());
    // Keeps the week picker from starting a load of its own while both lists are being filled.
    IsFirstLoad = true;
    LoadKursintervalle();
    LoadKurszuordnungen();
    IsFirstLoad = false;
    UpdateControls();
    return true;
}

// Escape or closing the window counts as mrCancel too. That result does not mean nothing was
// stored, because Übernehmen saves while the dialog stays open.
int TFORM_DLG_KURSZUWEISUNG::ShowModal()
{
    return exec() == mrOk ? mrOk : mrCancel;
}

// Reloads the course dates of the chosen week. Does nothing until a location is set, so the picker
// can be given its first date in the constructor without a query.
void TFORM_DLG_KURSZUWEISUNG::LoadKursintervalle()
{
    if (FStandort_ID <= 0)
        return;
    TADOQuery& dates = ADOQuery_Kursintervalle;
    // The selected interval is remembered by its id because the query is closed and its rows may
    // change. If the interval is missing from the new week, the selection is not restored.
    const QString serie = dates.Active() && !dates.IsEmpty() ? text(dates, "Serien_ID") : QString();
    // The range runs from Monday to Monday plus 6 days: a Wednesday in the picker gives the Monday
    // two days before it and the Sunday four days after it.
    const TDateTime monday = StartOfTheWeek(Woche());
    // The week's course dates without daily intervals; validity shown is the interval's, else the
    // course's, and today's for a single date.
    QStringList sql;
    // Both outer joins match the location as well as the id. They are LEFT JOINs so that a course
    // date stays listed when it has no interval row, as with a single date whose SerieIntervall is
    // 0.
    sql << QStringLiteral("SELECT t.Standort_ID, t.Kurs_ID, t.Serien_ID, t.Bezeichnung, t.Beschreibung,")
        << QStringLiteral("t.MaxTeilnehmer, t.AnzTN, t.Kursleiter_ID, t.Beginn, t.Ende, t.SeriePos,")
        << QStringLiteral(
               "IF(t.SerieIntervall = 0, CURDATE(), IFNULL(ks.GueltigAb, ku.GueltigAb)) GueltigAb,")
        << QStringLiteral(
               "IF(t.SerieIntervall = 0, CURDATE(), IFNULL(ks.GueltigBis, ku.GueltigBis)) GueltigBis")
        << QStringLiteral("FROM (")
        << KursTermineSQL(QString::number(FStandort_ID), QString(), false, monday, IncDay(monday, 6), true,
                          false)
        << QStringLiteral(") t")
        << QStringLiteral(
               "LEFT JOIN tab_kurs_serien ks ON t.SerieIntervall <> 0 AND ks.Serien_ID = t.Serien_ID "
               "AND ks.Standort_ID = t.Standort_ID")
        << QStringLiteral(
               "LEFT JOIN tab_kurse ku ON ku.Kurs_ID = t.Kurs_ID AND ku.Standort_ID = t.Standort_ID")
        << QStringLiteral("ORDER BY Beginn ASC, Bezeichnung ASC");
    dates.DisableControls();
    dates.Close();
    dates.SQL.SetText(sql.join(QLatin1Char('\n')));
    dates.Open();
    if (!serie.isEmpty())
        dates.Locate(QStringLiteral("Serien_ID"), serie);
    dates.EnableControls();
    UpdateControls();
}

// Reloads the customer's assignments and rebuilds the edit copy from them. The order matters: the
// query first, then the copy, and only then the copy's position.
void TFORM_DLG_KURSZUWEISUNG::LoadKurszuordnungen()
{
    if (FStandort_ID <= 0)
        return;
    TADOQuery& list = ADOQuery_Kurszuordnungen;
    // Opening the query scrolls it and calls followList while the copy still holds the former
    // rows, whose positions no longer match. The flag holds followList back until the copy has
    // been refilled.
    m_following = true;
    list.DisableControls();
    list.Close();
    list.SQL.SetText(
        KursZuordnungenSQL(FKunden_ID, QString::number(FStandort_ID), CheckBox_Vergangenheit->isChecked()) +
        QStringLiteral("\nORDER BY Kurstag, GueltigAb"));
    list.Open();
    list.EnableControls();
    m_following = false;
    fillEditCopy();
    followList();
}

// Rebuilds the copy from the list row by row. The rows are read by index, so the list's own cursor
// stays where it is.
void TFORM_DLG_KURSZUWEISUNG::fillEditCopy()
{
    TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    const TADOQuery& list = ADOQuery_Kurszuordnungen;
    copy.DisableControls();
    copy.CreateDataSet();
    setKuzuFormats(copy);
    for (int row = 0; row < list.RecordCount(); ++row) {
        QVariantList values;
        for (const char* name : KuzuFelder)
            values << list.RowValue(row, list.FieldByName(QLatin1String(name)));
        copy.AppendRecord(values);
    }
    // Appending logged the loaded rows as insertions. Merging the log makes them the unchanged
    // baseline; without it IsEditing would be true right after loading and Speichern would send
    // the whole list as new assignments.
    copy.MergeChangeLog();
    copy.EnableControls();
}

// Puts the copy on the list's row by record number, which works because both hold the same rows in
// the same order. It stops while a reload is running or the copy has an open or unsaved change: a
// new row exists only in the copy, and moving away would take the pickers off the row being
// edited.
void TFORM_DLG_KURSZUWEISUNG::followList()
{
    TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    const TADOQuery& list = ADOQuery_Kurszuordnungen;
    if (m_following || !copy.Active() || editing(copy) || copy.ChangeCount() > 0)
        return;
    // The copy holds the list's rows in the list's order.
    if (list.Active() && !list.IsEmpty() && list.RecNo() <= copy.RecordCount())
        copy.SetRecNo(list.RecNo());
    UpdateControls();
}

// Finds an assignment by record id, interval and start day, since its position may differ after a
// reload. Rows count from 0 but record numbers from 1, so row 4 becomes record 5. Setting the
// record number scrolls the list, which brings the edit copy along. Without a match the selection
// stays as it is.
void TFORM_DLG_KURSZUWEISUNG::locateAssignment(const QString& RKV_ID, const QString& Serien_ID,
                                               TDateTime GueltigAb)
{
    TADOQuery& list = ADOQuery_Kurszuordnungen;
    const TField& rkv = list.FieldByName(QStringLiteral("RKV_ID"));
    const TField& serie = list.FieldByName(QStringLiteral("Serien_ID"));
    const TField& ab = list.FieldByName(QStringLiteral("GueltigAb"));
    for (int row = 0; row < list.RecordCount(); ++row)
        if (list.RowValue(row, rkv).toString() == RKV_ID &&
            list.RowValue(row, serie).toString() == Serien_ID &&
            dayOf(list.RowValue(row, ab)) == DateOf(GueltigAb)) {
            list.SetRecNo(row + 1);
            return;
        }
}

// Hands the listed assignments to the conflict check, with the effective end GueltigBis and not
// the typed KuzuEnde. Which past assignments take part depends on CheckBox_Vergangenheit, because
// that box shapes the list query. An unopened list gives an empty result.
QList<TKurszuordnungListe> TFORM_DLG_KURSZUWEISUNG::listedAssignments() const
{
    QList<TKurszuordnungListe> out;
    const TADOQuery& list = ADOQuery_Kurszuordnungen;
    if (!list.Active())
        return out;
    for (int row = 0; row < list.RecordCount(); ++row)
        out << TKurszuordnungListe{
            list.RowValue(row, list.FieldByName(QStringLiteral("RKV_ID"))).toString(),
            list.RowValue(row, list.FieldByName(QStringLiteral("Serien_ID"))).toString(),
            dayOf(list.RowValue(row, list.FieldByName(QStringLiteral("GueltigAb")))),
            dayOf(list.RowValue(row, list.FieldByName(QStringLiteral("GueltigBis"))))};
    return out;
}

// Prepares an assignment of the current prescription or contract to the selected course date.
// Conflicts are checked before anything is appended, so a refusal leaves the copy unchanged. The
// new row stays in insert state for the user to adjust; the database sees it when Speichern runs.
void TFORM_DLG_KURSZUWEISUNG::NeueKurszuordnung()
{
    TADOQuery& dates = ADOQuery_Kursintervalle;
    if (!dates.Active() || dates.IsEmpty()) {
        MessageDlg(QStringLiteral("Keine Kurse für Zuweisung verfügbar!"), mtError, mbOK);
        return;
    }
    const int standort = dates.FieldByName(QStringLiteral("Standort_ID")).AsInteger();
    const QString serie = text(dates, "Serien_ID");
    const TDateTime beginn = dates.FieldByName(QStringLiteral("Beginn")).AsDateTime();
    const QStringList konflikte =
        KurszuweisungKonflikte(conn(), listedAssignments(), standort, FRezept_ID, serie, beginn);
    if (!konflikte.isEmpty()) {
        MessageDlg(MessageListLines(konflikte).join(QLatin1Char('\n')), mtError, mbOK);
        return;
    }
    TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    if (!copy.Active())
        fillEditCopy();
    copy.Append();
    copy.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort);
    copy.FieldByName(QStringLiteral("RKV_ID")).SetAsString(FRezept_ID);
    copy.FieldByName(QStringLiteral("Serien_ID")).SetAsString(serie);
    copy.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(text(dates, "Bezeichnung"));
    // Kurstag keeps the time of the course date, while GueltigAb below takes its day alone: a date
    // starting on the 5th at 17:30 gives a participation from the 5th. KuzuEnde stays empty,
    // meaning no end of its own.
    copy.FieldByName(QStringLiteral("Kurstag")).SetAsDateTime(beginn);
    copy.FieldByName(QStringLiteral("VOEnde")).SetValue(FVOEnde);
    copy.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(DateOf(beginn));
    GroupBox_Details->setVisible(true);
    UpdateControls();
    DBDateTimePicker_TeilnahmeAb->setFocus();
}

// True for a record in edit or insert state and also for one already posted to the copy but not
// stored, as during a save. Both have to block a change of row, a new assignment and a deletion.
bool TFORM_DLG_KURSZUWEISUNG::IsEditing() const
{
    const TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    return copy.Active() && (editing(copy) || copy.ChangeCount() > 0);
}

// Stores the changed rows of the copy and reloads both lists. True also when there was nothing to
// save. False leaves the unsaved change in the copy, which is put back into edit state so the user
// can correct it or try again.
bool TFORM_DLG_KURSZUWEISUNG::Speichern()
{
    TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    if (!copy.Active())
        return true;
    if (editing(copy)) {
        // Takes over what is still being typed in a picker before the record is posted; otherwise
        // the last entry could be missing from the save.
        copy.UpdateRecord();
        copy.Post();
    }
    if (copy.ChangeCount() == 0)
        return true;
    QList<TKurszuweisungAenderung> changes;
    // The changes are gathered before the first one is written. Controls are disabled during the
    // walk so the pickers do not run through the rows, and the bookmark brings the copy back to
    // the user's row, which the Edit calls below rely on.
    const TBookmark here = copy.GetBookmark();
    copy.DisableControls();
    for (copy.First(); !copy.Eof(); copy.Next()) {
        const TUpdateStatus status = copy.UpdateStatus();
        if (status != usInserted && status != usModified)
            continue;
        TKurszuweisungAenderung a;
        a.StandortID = copy.FieldByName(QStringLiteral("Standort_ID")).AsInteger();
        a.RKV_ID = text(copy, "RKV_ID");
        a.Serien_ID = text(copy, "Serien_ID");
        const TField& ab = copy.FieldByName(QStringLiteral("GueltigAb"));
        a.GueltigAb = dayOf(ab.Value());
        a.GueltigBis = dayOf(copy.FieldByName(QStringLiteral("KuzuEnde")).Value());
        // The former start day finds the stored row when the user moved the start: from the 1st to
        // the 8th, AltAb is the 1st and GueltigAb the 8th. An inserted row has no former day, so
        // AltAb keeps its default.
        if (status == usModified)
            a.AltAb = dayOf(ab.OldValue());
        changes << a;
    }
    if (here && copy.BookmarkValid(here))
        copy.GotoBookmark(here);
    copy.EnableControls();

    // Open customer records show what was stored, also when a later change is refused.
    QStringList saved;
    // Called on each way out of the loop and once after it. On a refusal it runs before the
    // message or the return to editing, so other windows do not wait for the user's answer.
    const auto melde = [&] {
        if (!saved.isEmpty())
            MeldeKurszuordnungen(conn(), FStandort_ID, saved);
    };
    for (const TKurszuweisungAenderung& a : changes) {
        // An empty end is allowed and means no end of its own. Equal days pass as a participation
        // of one day; from the 5th to the 4th is refused.
        if (!IsNullDate(a.GueltigBis) && a.GueltigBis < a.GueltigAb) {
            melde();
            MessageDlg(QStringLiteral("Das Datum \"bis\" liegt vor dem Datum \"Teilnahme ab\"."), mtError,
                       mbOK);
            copy.Edit();
            return false;
        }
        // Two outcomes are kept apart: InteractiveSave tells whether the write went through, this
        // flag whether the period was free of an overlap. It starts as false for each change, so a
        // result from the previous one cannot carry over.
        bool ohneUeberschneidung = false;
        if (!InteractiveSave(conn(), KursGesperrtText(),
                             [&] { ohneUeberschneidung = SpeichereKurszuweisung(conn(), a); })) {
            melde();
            copy.Edit();
            return false;
        }
        if (!ohneUeberschneidung) {
            melde();
            // Another assignment of this prescription or contract to the interval covers the
            // period, perhaps stored meanwhile by another workstation.
            MessageDlg(KurszuweisungKonfliktText(), mtError, mbOK);
            copy.Edit();
            return false;
        }
        saved << a.RKV_ID;
    }
    melde();
    // Marks the changes as settled as soon as they are stored. If a reload below throws, the copy
    // does not offer them for saving a second time.
    copy.MergeChangeLog();
    // Taken from the gathered list because the reload replaces the copy's rows. It carries the new
    // start day, which is the one the reloaded row has.
    const TKurszuweisungAenderung last = changes.isEmpty() ? TKurszuweisungAenderung() : changes.last();
    LoadKurszuordnungen();
    if (!last.RKV_ID.isEmpty())
        locateAssignment(last.RKV_ID, last.Serien_ID, last.GueltigAb);
    // The upper list is read again as well, since its participant counts and free places depend on
    // the assignments.
    LoadKursintervalle();
    UpdateControls();
    return true;
}

// Deletes the selected assignment after a confirmation. Works on the stored list, so it does
// nothing while a change is pending. The key values are read before the write, and both lists are
// reloaded whatever the answer or outcome was.
void TFORM_DLG_KURSZUWEISUNG::LoescheKurszuordnung()
{
    TADOQuery& list = ADOQuery_Kurszuordnungen;
    if (!list.Active() || list.IsEmpty() || IsEditing())
        return;
    if (MessageDlg(QStringLiteral("Kurszuordnung löschen?"), mtConfirmation, mbYes | mbNo) == mrYes) {
        const int standort = list.FieldByName(QStringLiteral("Standort_ID")).AsInteger();
        const QString rkv = text(list, "RKV_ID");
        const QString serie = text(list, "Serien_ID");
        const TDateTime ab = dayOf(list.FieldByName(QStringLiteral("GueltigAb")).Value());
        if (InteractiveSave(conn(), KursGesperrtText(),
                            [&] { LoescheKurszuweisung(conn(), standort, rkv, serie, ab); }))
            MeldeKurszuordnungen(conn(), standort, {rkv});
    }
    LoadKurszuordnungen();
    LoadKursintervalle();
}

// Ctrl+Delete in the assignment grid deletes the selected row. Returning true keeps the key from
// the grid itself; other keys and a plain Delete pass through.
bool TFORM_DLG_KURSZUWEISUNG::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Kurszuordnungen && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            CallGuarded([this] { LoescheKurszuordnung(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Colours the end date red when the effective end is earlier than the entered one, for example
// when the user typed the 30th but GueltigBis comes out as the 15th. A missing date on either side
// gives the normal colour.
void TFORM_DLG_KURSZUWEISUNG::updateBisColor()
{
    const TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    bool red = false;
    if (copy.Active() && !copy.IsEmpty()) {
        const TDateTime effective = dayOf(copy.FieldByName(QStringLiteral("GueltigBis")).Value());
        const TDateTime own = dayOf(copy.FieldByName(QStringLiteral("KuzuEnde")).Value());
        // The participation ends earlier than typed.
        red = !IsNullDate(effective) && !IsNullDate(own) && effective < own;
    }
    // The normal colour comes from the application's palette, because the picker's own palette may
    // still hold the red of the previous row.
    QPalette palette = DBDateTimePicker_TeilnahmeBis->palette();
    palette.setColor(QPalette::Base, red ? ToQColor(clRed) : QApplication::palette().color(QPalette::Base));
    DBDateTimePicker_TeilnahmeBis->setPalette(palette);
}

// Derives the state of the controls from IsEditing, and is called after loads, row moves and
// edits. Data events can arrive while the constructor is still building; Button_Uebernehmen is
// created after the other controls used here, so its existence shows that they exist too.
void TFORM_DLG_KURSZUWEISUNG::UpdateControls()
{
    if (!Button_Uebernehmen)
        return;
    const bool edit = IsEditing();
    OstraDevDbGrid_Kurszuordnungen->setEnabled(!edit);
    CheckBox_Vergangenheit->setEnabled(!edit);
    Button_NeueKurszuordnung->setEnabled(!edit);
    Button_Uebernehmen->setEnabled(edit);
    const TClientDataSet& copy = ClientDataSet_Kurszuordnungen;
    // The details also appear without an edit, as soon as there is an assignment to show; changing
    // a date there is what starts the edit.
    GroupBox_Details->setVisible(edit || (copy.Active() && !copy.IsEmpty()));
}

/*
 * Shows customer remarks as the staff's task list in a read-only grid. A refresh runs
 * CurrentFilter, which gathers the user, the main window's controls and the search row into one
 * filter; AufgabenSQL turns that into a statement, and LoadAufgaben opens it and returns to the
 * task that was current before. The search button, the Enter key, another search field and the
 * closing of the remarks dialog all trigger the same ExtRefresh action. A task is named by the
 * four values of KeyFields, which serve both for finding a row again and for opening its remarks
 * or its customer. The grid gets its data source in AfterConstruction, not in the constructor.
 */
#include "customers/overview/frame_ma_aufgaben.h"

#include "components/painting.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/form_hf.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/application.h"
#include "platform/textcut.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {

// The order is fixed: taskKey collects its values in it, and the callers pick them by position, 1
// for the entry date, 2 for the customer, 3 for the location.
const QStringList KeyFields = {QStringLiteral("Erfasser_ID"), QStringLiteral("Erfass_Datum"),
                               QStringLiteral("Kunden_ID"), QStringLiteral("Standort_ID")};

// The position of a text is the Zeitraum number that AufgabenSQL switches on, so a new text in the
// middle would shift the meaning of those after it.
const QStringList Zeitraeume = {
    QStringLiteral("am ausgewählten Tag"),      QStringLiteral("am heutigen Tag"),
    QStringLiteral("in den nächsten 7 Tagen"),  QStringLiteral("in den nächsten 14 Tagen"),
    QStringLiteral("in den nächsten 31 Tagen"), QStringLiteral("ohne zeitliche Beschränkung")};

TConnection* connection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

} // namespace

// Collects the statement as lines. "WHERE 1" lets each condition be appended with its own leading
// AND, whichever of them apply.
QString AufgabenSQL(const TAufgabenFilter& Filter)
{
    QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral(" k.Kunden_ID"),
        QStringLiteral(",bm.Standort_ID"),
        QStringLiteral(",CAST(bm.Erfasser_ID AS SIGNED) Erfasser_ID"),
        QStringLiteral(",bm.Erfass_Datum"),
        QStringLiteral(",bm.Faellig AS Datum"),
        QStringLiteral(",k.Anrede_ID"),
        QStringLiteral(",") + NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
            QStringLiteral(" Kunde"),
        QStringLiteral(",k.Strasse"),
        QStringLiteral(",k.Ort_ID"),
        QStringLiteral(",k.Geburtsdatum"),
        QStringLiteral(",k.istAktiv"),
        QStringLiteral(",bm.Bemerkung"),
        QStringLiteral(",bm.Notizen"),
        QStringLiteral(",CAST(bm.Erledigt AS SIGNED) Erledigt"),
        QStringLiteral("FROM tab_kunden_bemerkungen bm"),
        QStringLiteral("INNER JOIN tab_kunden k ON (k.Kunden_ID = bm.Kunden_ID AND k.StandortID = "
                       "bm.Standort_ID)"),
        QStringLiteral("WHERE 1")};
    // Only location numbers go into the statement; "-1" alone is the mark of a user without any.
    QStringList standorte;
    // Parsing the id and writing the number back keeps foreign text out of the statement: "3", " 7
    // ", "x" and "-1" become IN (3,7).
    for (const QString& id : Filter.AllowedStandortIDs) {
        bool ok = false;
        const int value = id.trimmed().toInt(&ok);
        if (ok && value >= 0)
            standorte << QString::number(value);
    }
    // An empty IN () would be a syntax error. "AND 0" keeps the statement valid and the list opens
    // without rows.
    if (standorte.isEmpty())
        lines << QStringLiteral("AND 0");
    else
        lines << QStringLiteral("AND bm.Standort_ID IN (") + standorte.join(QLatin1Char(',')) +
                     QLatin1Char(')');
    // The kept values 0 and 2 are those with the lowest bit clear, the same bit by which drawCell
    // recognises a done task.
    if (!Filter.Erledigte)
        lines << QStringLiteral(" AND bm.Erledigt IN (0,2)");
    const QString text = Filter.Suchtext.trimmed();
    if (!text.isEmpty()) {
        // The outer percent signs are added after the typed text is escaped, so they stay
        // wildcards and the text is found anywhere in the column.
        const QString like = QStringLiteral(" LIKE ") +
                             sqlfString(QLatin1Char('%') + LikeTextEscaped(text) + QLatin1Char('%'), true);
        // The brackets hold the OR parts together. AND binds more tightly than OR, so without them
        // a hit on a name would get past the location condition above. A field text that is
        // neither of the two compared here searches the remark.
        if (Filter.Suchfeld == QLatin1String("in allen Feldern"))
            lines << QStringLiteral("AND (Bemerkung") + like + QStringLiteral(" OR k.Name_1") + like +
                         QStringLiteral(" OR k.Name_2") + like + QLatin1Char(')');
        else if (Filter.Suchfeld == QLatin1String("Kunde"))
            lines << QStringLiteral("AND (k.Name_1") + like + QStringLiteral(" OR k.Name_2") + like +
                         QLatin1Char(')');
        else
            lines << QStringLiteral("AND (Bemerkung") + like + QLatin1Char(')');
    }
    // Without a time limit there is no date condition at all, so tasks without a due date are
    // listed too and Ueberfaellige has no effect. In the other cases BETWEEN drops rows whose
    // Faellig is null.
    if (Filter.Zeitraum != 5) {
        TDateTime start = Filter.Heute;
        TDateTime end = Filter.Heute;
        // Both ends of the range count. With Heute on 10 March, Zeitraum 2 asks for 10 to 17
        // March. Number 1 and any unknown number keep start and end on Heute.
        switch (Filter.Zeitraum) {
        case 0:
            start = end = Filter.Kalendertag;
            break;
        case 2:
            end = Filter.Heute + 7;
            break;
        case 3:
            end = Filter.Heute + 14;
            break;
        case 4:
            end = Filter.Heute + 31;
            break;
        default:
            break;
        }
        // Only the lower bound moves, back to the zero date; the upper bound of the chosen range
        // stays, also when that is the calendar day.
        if (Filter.Ueberfaellige)
            start = 0;
        lines << QStringLiteral("AND (bm.Faellig BETWEEN ") + sqlfDate(true, start) +
                     QStringLiteral(" AND ") + sqlfDate(true, end) + QLatin1Char(')');
    }
    // Zustaendig_ID can hold a group as well as a user, so the group flag must be checked too;
    // otherwise a group with the user's number would match.
    if (Filter.NurEigene)
        lines << QStringLiteral("AND (bm.Zustaendig_istGruppe = 0 AND Zustaendig_ID = ") +
                     QString::number(Filter.BenutzerID) + QLatin1Char(')');
    return SqlLinesText(lines);
}

// Builds the query, the search row, the grid and the context menu and connects them. No data is
// loaded here, and the grid is still without its data source at the end.
TFRAME_MA_Aufgaben::TFRAME_MA_Aufgaben(QWidget* parent)
    : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent), ADOQuery_Aufgaben_MA(connection())
{
    SetFrameTitle(QStringLiteral("Aufgabenverwaltung"));
    TADOQuery& q = ADOQuery_Aufgaben_MA;
    q.Name = QStringLiteral("ADOQuery_Aufgaben_MA");
    q.LockType = ltReadOnly;
    // The statement delivers only ids for these texts; the shared lookup queries resolve them. Ort
    // and PLZ both come from the same Ort_ID.
    if (DM_GlobalLookup) {
        q.AddLookupField(QStringLiteral("Anrede"), ftString, 6, QStringLiteral("Anrede_ID"),
                         &DM_GlobalLookup->ADOQuery_Anreden, QStringLiteral("Anrede_ID"),
                         QStringLiteral("Anrede"));
        q.AddLookupField(QStringLiteral("Standort"), ftString, 50, QStringLiteral("Standort_ID"),
                         &DM_GlobalLookup->ADOQuery_BenutzerStandorte, QStringLiteral("Standort_ID"),
                         QStringLiteral("BezeichnungKurz"));
        q.AddLookupField(QStringLiteral("Ort"), ftString, 50, QStringLiteral("Ort_ID"),
                         &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("Ort"));
        q.AddLookupField(QStringLiteral("PLZ"), ftString, 11, QStringLiteral("Ort_ID"),
                         &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("PLZ"));
    }
    // Set in AfterOpen because LoadAufgaben closes and reopens the query on every refresh.
    q.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Datum")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    DataSource_Aufgaben_MA.SetDataSet(&q);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Suchen nach:"), this));
    Edit_Suchen = new QLineEdit(this);
    Edit_Suchen->setObjectName(QStringLiteral("Edit_Suchen"));
    SetMaxCharacters(Edit_Suchen, 100);
    Edit_Suchen->installEventFilter(this);
    search->addWidget(Edit_Suchen, 1);
    SpeedButton_Suchen = new QToolButton(this);
    SpeedButton_Suchen->setObjectName(QStringLiteral("SpeedButton_Suchen"));
    SpeedButton_Suchen->setText(QStringLiteral("Suchen"));
    connect(SpeedButton_Suchen, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ExtRefresh->trigger(); }); });
    search->addWidget(SpeedButton_Suchen);
    search->addWidget(new QLabel(QStringLiteral("in Feld:"), this));
    ComboBox_Aufgaben_MA_Suchen_in_Feld = new QComboBox(this);
    ComboBox_Aufgaben_MA_Suchen_in_Feld->setObjectName(QStringLiteral("ComboBox_Aufgaben_MA_Suchen_in_Feld"));
    search->addWidget(ComboBox_Aufgaben_MA_Suchen_in_Feld);
    PageLayout()->addLayout(search);

    OstraDevDbGrid_Masterdata = new TOstraDevDbGrid(this);
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->SortByTitleClick = true;
    grid->SetSortLayout(slSymbolOnly);
    TOstraDevDbGridExportOptions exportOptions;
    exportOptions.ExportDialogTitle = QStringLiteral("Aufgaben exportieren");
    exportOptions.ExportFileFormats = efCSV;
    grid->SetExportOptions(exportOptions);
    grid->SetTopLeftMenuEnabled(true);
    // The order matters for the two index accesses below: 0 is Datum, 3 is Bemerkung. Kunde is
    // composed in the statement, while Anrede and Standort are lookup fields of the query.
    for (auto [field, width] :
         {std::pair{"Datum", 80}, {"Anrede", 50}, {"Kunde", 200}, {"Bemerkung", 300}, {"Standort", 90}}) {
        TOstraDevColumn* column = grid->Columns().Add(QString::fromLatin1(field), QString(), width);
        column->SetReadOnly(true);
    }
    grid->Columns()[0]->SetAlignment(Qt::AlignCenter);
    grid->Columns()[3]->SetAutoWidth(true);
    grid->DoLoaded();
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                    TGridDrawState state) { drawCell(rect, dataCol, column, state); };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { OstraDevDbGrid_MasterdataCellsDblClick(); });
    };
    grid->OnGridSortChange = [this](TOstraDevDbGrid*) { OstraDevDbGrid_MasterdataGridSortChange(); };
    PageLayout()->addWidget(grid, 1);

    Action_Load_KundeBemerkung = new QAction(QStringLiteral("Bemerkungen zum Kunden"), this);
    Action_Load_KundeBemerkung->setObjectName(QStringLiteral("Action_Load_KundeBemerkung"));
    connect(Action_Load_KundeBemerkung, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Load_KundeBemerkungExecute(); }); });
    Action_Load_SelectedKunde = new QAction(QStringLiteral("Kundendaten anzeigen"), this);
    Action_Load_SelectedKunde->setObjectName(QStringLiteral("Action_Load_SelectedKunde"));
    connect(Action_Load_SelectedKunde, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Load_SelectedKundeExecute(); }); });
    PopupMenu_Frame_Context->addAction(Action_Load_KundeBemerkung);
    PopupMenu_Frame_Context->addAction(Action_Load_SelectedKunde);
    connect(PopupMenu_Frame_Context, &QMenu::aboutToShow, this,
            [this] { CallGuarded([this] { PopupMenu_Frame_ContextPopup(); }); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu_Frame_Context->popup(grid->mapToGlobal(pos)); });
    // The enabled state doubles as a lock: FillComboBoxSuchfelder disables the box while it clears
    // and fills it, so those index changes start no refresh.
    connect(ComboBox_Aufgaben_MA_Suchen_in_Feld, &QComboBox::currentIndexChanged, this, [this] {
        if (ComboBox_Aufgaben_MA_Suchen_in_Feld->isEnabled())
            CallGuarded([this] { ExtRefresh->trigger(); });
    });

    // Tasks are only read here.
    ToolBar_Buttons->hide();
    FillComboBoxSuchfelder();
}

// The query and the data source are members and are destroyed before the base class deletes its
// child widgets. The grid is such a child and must let go of the data source first, or it would
// keep a pointer to a destroyed object.
TFRAME_MA_Aufgaben::~TFRAME_MA_Aufgaben()
{
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    DataSource_Aufgaben_MA.SetDataSet(nullptr);
}

// Completes the frame: the calendar goes to today, the grid is bound to the data, and the boxes
// are filled. The calendar and the period box belong to the main window, so a new frame resets a
// choice made there earlier.
void TFRAME_MA_Aufgaben::AfterConstruction()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::AfterConstruction();
    if (FORM_HF && OstraHelper)
        FORM_HF->MonthCalendar_Aufgaben_MA->setSelectedDate(ToQDate(OstraHelper->OstraDateToday()));
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Aufgaben_MA);
    FillComboBoxSuchfelder();
    FillComboBoxZeitraeume();
}

// The texts must match those AufgabenSQL compares with. Index 1, "Bemerkung", is chosen while the
// box is still disabled, so the choice triggers no refresh.
void TFRAME_MA_Aufgaben::FillComboBoxSuchfelder()
{
    QComboBox* box = ComboBox_Aufgaben_MA_Suchen_in_Feld;
    box->setEnabled(false);
    box->clear();
    box->addItems({QStringLiteral("Kunde"), QStringLiteral("Bemerkung"), QStringLiteral("in allen Feldern")});
    box->setCurrentIndex(1);
    box->setEnabled(box->count() > 0);
}

// Fills the main window's box from the same list in which CurrentFilter looks up the chosen text.
// Index 1 preselects today.
void TFRAME_MA_Aufgaben::FillComboBoxZeitraeume()
{
    if (!FORM_HF)
        return;
    QComboBox* box = FORM_HF->ComboBox_Aufgaben_MA_Zeitraum;
    box->setEnabled(false);
    box->clear();
    box->addItems(Zeitraeume);
    box->setCurrentIndex(1);
    box->setEnabled(box->count() > 0);
}

// m_showing ends a nested call at once, should switching the pages below lead back into OnShow.
void TFRAME_MA_Aufgaben::OnShow()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::OnShow();
    if (!FORM_HF || m_showing)
        return;
    // The task list and its filters belong together: the workplace page comes to the front.
    m_showing = true;
    CallGuarded([] {
        if (FORM_HF->OstraDevPanelControl_TreeViews->ActiveIndex() != 1)
            FORM_HF->OstraDevPanelControl_TreeViews->SetActiveIndex(1);
        // The button and the panel are set separately, so both have to be changed for the checked
        // button to match the visible page.
        if (FORM_HF->OstraDevPanelControl_Arbeitsplatz->ActiveIndex() != 0) {
            FORM_HF->ButtonGroup_Arbeitsplatz->button(0)->setChecked(true);
            FORM_HF->OstraDevPanelControl_Arbeitsplatz->SetActiveIndex(0);
        }
    });
    m_showing = false;
}

void TFRAME_MA_Aufgaben::ExtRefreshExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtRefreshExecute();
    LoadAufgaben();
}

// Starts from defaults and overwrites what is available. Without a logged-in user the location
// list stays empty, which gives an empty task list; without the main window the filter asks for
// today's open tasks.
TAufgabenFilter TFRAME_MA_Aufgaben::CurrentFilter() const
{
    TAufgabenFilter filter;
    if (const TOstraBenutzerClass* user = LoggedInUser()) {
        filter.AllowedStandortIDs = user->AllowedStandortIDs();
        filter.BenutzerID = user->BenutzerID();
    }
    filter.Heute = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    filter.Kalendertag = filter.Heute;
    if (FORM_HF) {
        filter.Erledigte = FORM_HF->CheckBox_Erledigte_Abrufen->isChecked();
        filter.Ueberfaellige = FORM_HF->CheckBox_ueberfaellige->isChecked();
        filter.NurEigene = FORM_HF->CheckBox_nur_eigene_Aufgaben->isChecked();
        // The period is found by its text, not by the box's index. A text that is not in the list,
        // such as that of an empty box, gives -1 and falls back to 1, today.
        const int index = Zeitraeume.indexOf(FORM_HF->ComboBox_Aufgaben_MA_Zeitraum->currentText());
        filter.Zeitraum = index < 0 ? 1 : index;
        filter.Kalendertag = FromQDate(FORM_HF->MonthCalendar_Aufgaben_MA->selectedDate());
    }
    filter.Suchtext = Edit_Suchen->text();
    filter.Suchfeld = ComboBox_Aufgaben_MA_Suchen_in_Feld->currentText();
    return filter;
}

bool TFRAME_MA_Aufgaben::hasTask() const
{
    return ADOQuery_Aufgaben_MA.Active() && !ADOQuery_Aufgaben_MA.IsEmpty();
}

// Reads the current row, so callers check hasTask first.
QVariantList TFRAME_MA_Aufgaben::taskKey() const
{
    QVariantList key;
    for (const QString& name : KeyFields)
        key << ADOQuery_Aufgaben_MA.FieldByName(name).Value();
    return key;
}

// Remembers the current task, reopens the query with the present filter and looks for that task
// again. The key must be read before Close, because afterwards there is no row to read it from.
bool TFRAME_MA_Aufgaben::LoadAufgaben()
{
    TADOQuery& q = ADOQuery_Aufgaben_MA;
    QVariantList remembered;
    if (hasTask())
        remembered = taskKey();
    const TAufgabenFilter filter = CurrentFilter();
    q.Close();
    q.SetCommandText(AufgabenSQL(filter));
    q.Open();
    // The size check fails when no task was current before. A key without an entry date or with a
    // location number of 0 or less is not searched for either.
    if (q.Active() && remembered.size() == KeyFields.size() && !remembered[1].isNull() &&
        remembered[3].toInt() > 0)
        LocateByFields(&q, KeyFields, remembered);
    return q.Active();
}

// Opens the remarks of the task's customer, positioned on the task itself. The key is copied
// beforehand, as the refresh reopens the query. The list is reloaded whatever the dialog returns,
// since remarks may have been changed in it, and the task is then looked up by the copied key.
void TFRAME_MA_Aufgaben::Action_Load_KundeBemerkungExecute()
{
    if (!hasTask())
        return;
    const QVariantList key = taskKey();
    {
        TForm_Kunde_Bemerkungen form(this);
        form.LoadKundeBemerkungen(key[2].toString(), key[3].toInt());
        LocateByFields(form.ADOQuery_Bemerkungen.get(), KeyFields, key);
        form.exec();
        ExtRefresh->trigger();
        if (hasTask())
            LocateByFields(&ADOQuery_Aufgaben_MA, KeyFields, key);
    }
}

void TFRAME_MA_Aufgaben::Action_Load_SelectedKundeExecute()
{
    if (!hasTask() || !FORM_HF)
        return;
    const QVariantList key = taskKey();
    FORM_HF->LoadFrame_Kunde(key[2].toString(), key[3].toInt(), QString());
}

// Runs each time the menu is about to open, so the entries follow the present list. The actions
// still check hasTask themselves, because a double click reaches them without the menu.
void TFRAME_MA_Aufgaben::PopupMenu_Frame_ContextPopup()
{
    Action_Load_KundeBemerkung->setEnabled(hasTask());
    Action_Load_SelectedKunde->setEnabled(hasTask());
}

void TFRAME_MA_Aufgaben::OstraDevDbGrid_MasterdataCellsDblClick()
{
    if (IsCtrlDown())
        Action_Load_SelectedKundeExecute();
    else
        Action_Load_KundeBemerkungExecute();
}

// Sorts the open result instead of loading it again; the statement itself has no ORDER BY.
void TFRAME_MA_Aufgaben::OstraDevDbGrid_MasterdataGridSortChange()
{
    if (ADOQuery_Aufgaben_MA.Active())
        ADOQuery_Aufgaben_MA.SetSort(OstraDevDbGrid_Masterdata->SortText());
}

// Runs for each cell, so the whole row of a done task is toned down. Only the lowest bit counts: 1
// and 3 are done, 0 and 2 are not. The font colour must be set before the default drawing, which
// uses it.
void TFRAME_MA_Aufgaben::drawCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                  TGridDrawState State)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    // A done task stays readable but steps back; the list has no column of its own for it.
    if (grid->DrawFieldValue(QStringLiteral("Erledigt")).toInt() & 1)
        grid->Canvas().FontColor = MixColors(grid->Canvas().FontColor, grid->Canvas().BrushColor);
    grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// Enter in the search edit, on the main keys or the number pad, refreshes the list. Returning true
// consumes the key, so the edit does not process it as well; all other events go to the base
// class.
bool TFRAME_MA_Aufgaben::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Suchen && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CallGuarded([this] { ExtRefresh->trigger(); });
            return true;
        }
    }
    return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
}

/*
 * Lets the user pick week, location and course, lists the matching course dates, and records for
 * each participant of the chosen date whether he attended. Control runs downward: LoadKursAuswahl
 * fills the course box, selectCourse or the box itself leads to LoadKurstermine, and that ends in
 * LoadTeilnehmer, which fills an editable list in memory. Status changes stay in that list until
 * Speichern hands the rows to the database or Verwerfen drops them. Two flags steer the events:
 * IsOnTNLoad silences the dataset handlers while a load moves cursors, and FDataChanged locks the
 * selection controls while edits are pending.
 */
#include "checkin/attendance/frame_kursanwesenheit.h"

#include "checkin/attendance/form_dlg_diabetikerkurs.h"
#include "checkin/attendance/kursanwesenheitdb.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ids of the two special entries of the course box. With KeyAuswahl no course is chosen and
// LoadKurstermine loads nothing; with KeyAlle the dates of all courses are requested.
// FilterKursAuswahl keeps both entries whatever the filter text is.
const QString KeyAuswahl = QStringLiteral("##########");
const QString KeyAlle = QStringLiteral("0000000000");

QString s(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name)).AsString();
}
int i(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name)).AsInteger();
}

} // namespace

// Builds the whole frame in code: dataset events first, then the actions, then the widgets that
// use them. No participants or courses are read here; AfterConstruction and OnShow do the loading.
TFRAME_Kursanwesenheit::TFRAME_Kursanwesenheit(QWidget* parent) : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Kursanwesenheit"));
    ClientDataSet_Kursanwesenheit.Name = QStringLiteral("ClientDataSet_Kursanwesenheit");
    ADOQuery_Kurstermine_KW = std::make_unique<TADOQuery>(DMConnection());
    TADOQuery& termine = *ADOQuery_Kurstermine_KW;
    termine.Name = QStringLiteral("ADOQuery_Kurstermine_KW");
    termine.LockType = ltReadOnly;
    // The three calculated fields are derived from Beginn and sized for their formats: "dd.mm.yy"
    // needs 8 characters, "hh:nn" needs 5. In the time format nn stands for the minutes, so a
    // start at five past nine shows as 09:05.
    termine.AddCalcField(QStringLiteral("Tag"), ftString, 3);
    termine.AddCalcField(QStringLiteral("Datum"), ftString, 8);
    termine.AddCalcField(QStringLiteral("Uhrzeit"), ftString, 5);
    termine.OnCalcFields = [](TDataSet& ds) {
        const TDateTime beginn = ds.FieldByName(QStringLiteral("Beginn")).AsDateTime();
        ds.FieldByName(QStringLiteral("Tag")).SetAsString(FormatDateTime(QStringLiteral("ddd"), beginn));
        ds.FieldByName(QStringLiteral("Datum"))
            .SetAsString(FormatDateTime(QStringLiteral("dd.mm.yy"), beginn));
        ds.FieldByName(QStringLiteral("Uhrzeit"))
            .SetAsString(FormatDateTime(QStringLiteral("hh:nn"), beginn));
    };
    // Moving to another course date reloads the participants. LoadKurstermine sets IsOnTNLoad
    // while it opens the query and searches its row, so those cursor moves do not each start a
    // load.
    termine.AfterScroll = [this](TDataSet&) {
        if (!m_destroying && !IsOnTNLoad)
            CallGuarded([this] { LoadTeilnehmer(); });
    };
    DataSource_Kurstermine.SetDataSet(&termine);
    DataSource_Kursanwesenheit.SetDataSet(&ClientDataSet_Kursanwesenheit);
    // Derives the pending state from the list itself: a change already posted or a row still in
    // edit mode counts. Events raised during a load are ignored, because filling the list is not
    // an edit by the user.
    const auto changed = [this] {
        if (m_destroying || IsOnTNLoad)
            return;
        const TClientDataSet& list = ClientDataSet_Kursanwesenheit;
        setDataChanged(list.Active() && (list.ChangeCount() > 0 || DataSetEditing(list)));
    };
    DataSource_Kursanwesenheit.OnStateChange = [changed](TDataSource&) { changed(); };
    DataSource_Kursanwesenheit.OnDataChange = [changed](TDataSource&, TField*) { changed(); };

    // Each action runs its work through CallGuarded, so menu entries, toolbar buttons and the
    // double click share one path for exceptions.
    const auto action = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] { CallGuarded(run); });
        return a;
    };
    Action_A = action("Action_A", QStringLiteral("A - Teilnehmer war anwesend"),
                      [this] { SetStatus(LeistungAnwesend); });
    Action_K = action("Action_K", QStringLiteral("K - entschuldigt wegen Krankheit"),
                      [this] { SetStatus(LeistungKrank); });
    Action_E = action("Action_E", QStringLiteral("E - hat sich entschuldigt gemeldet"),
                      [this] { SetStatus(LeistungEntschuldigt); });
    Action_U = action("Action_U", QStringLiteral("U - unentschuldigte Abwesenheit"),
                      [this] { SetStatus(LeistungUnentschuldigt); });
    // The negative value is no status of its own. SetStatus turns it into a value per row,
    // depending on whether the row already has a stored visit.
    Action_Reset = action("Action_Reset", QStringLiteral("Status zurücksetzen"), [this] { SetStatus(-1); });
    Action_Zuordnen = action("Action_Zuordnen", QStringLiteral("Anwesenheit als Kursteilnahme zuordnen"),
                             [this] { SetStatus(LeistungAnwesend); });
    Action_Speichern = action("Action_Speichern", QStringLiteral("Speichern"), [this] { Speichern(); });
    Action_Speichern->setToolTip(QStringLiteral("Änderungen übernehmen"));
    Action_Verwerfen =
        action("Action_Verwerfen", QStringLiteral("Änderungen verwerfen"), [this] { Verwerfen(); });
    Action_KundenOeffnen =
        action("Action_KundenOeffnen", QStringLiteral("Kunden öffnen"), [this] { KundenOeffnen(); });
    Action_Diabetes = action("Action_Diabetes", QStringLiteral("Diabetesgruppe - Messungen verwalten"),
                             [this] { DiabetesMessungen(); });

    // Top: week, location, course and the filter of the pick list.
    auto* top = new QHBoxLayout;
    const auto label = [this, top](const QString& text) {
        top->addWidget(new QLabel(text, OstraDevPCPanel_Default));
    };
    label(QStringLiteral("Kurstermine in:"));
    DateTimePicker_KW = new TOstraDevDbDateTimePicker(OstraDevPCPanel_Default);
    DateTimePicker_KW->setObjectName(QStringLiteral("DateTimePicker_KW"));
    DateTimePicker_KW->DoLoaded();
    SetPickerWeekFormat(DateTimePicker_KW);
    DateTimePicker_KW->setMinimumWidth(110);
    // A new week can offer other courses, so the course list is rebuilt, not just the dates.
    DateTimePicker_KW->OnCloseUp = [this](TOstraDevDbDateTimePicker*) {
        CallGuarded([this] { LoadKursAuswahl(); });
    };
    top->addWidget(DateTimePicker_KW);
    label(QStringLiteral("Standort:"));
    ComboBox_Standort = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_Standort->setObjectName(QStringLiteral("ComboBox_Standort"));
    ComboBox_Standort->setMinimumWidth(120);
    // QComboBox emits activated only for a choice made by the user, so filling the box or setting
    // its index in code does not start a reload.
    connect(ComboBox_Standort, &QComboBox::activated, this,
            [this] { CallGuarded([this] { LoadKursAuswahl(); }); });
    top->addWidget(ComboBox_Standort);
    top->addStretch(1);
    PageLayout()->addLayout(top);
    // The course and its filter on a row of their own, so both keep their width at the main
    // window's first size.
    auto* courseRow = new QHBoxLayout;
    courseRow->addWidget(new QLabel(QStringLiteral("Kurs:"), OstraDevPCPanel_Default));
    ComboBox_Kurs = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_Kurs->setObjectName(QStringLiteral("ComboBox_Kurs"));
    ComboBox_Kurs->setMinimumWidth(260);
    connect(ComboBox_Kurs, &QComboBox::activated, this, [this] {
        CallGuarded([this] {
            // A typed filter would keep hiding courses although all of them were asked for, so it
            // is emptied first and the box is rebuilt without it. KeyAlle is then selected again,
            // since the rebuild replaces the entries.
            if (chosenKurs() == KeyAlle && !Edit_Kursfilter->text().isEmpty()) {
                Edit_Kursfilter->clear();
                const QSignalBlocker block(ComboBox_Kurs);
                FilterKursAuswahl();
                selectCourse(KeyAlle);
            }
            LoadKurstermine();
        });
    });
    courseRow->addWidget(ComboBox_Kurs, 1);
    Edit_Kursfilter = new QLineEdit(OstraDevPCPanel_Default);
    Edit_Kursfilter->setObjectName(QStringLiteral("Edit_Kursfilter"));
    Edit_Kursfilter->setPlaceholderText(QStringLiteral("optionalen Kursfilter eingeben"));
    Edit_Kursfilter->setMinimumWidth(200);
    // A filter text takes effect on Return only, because applying it selects a course and loads
    // its dates, which would be too much for each typed letter. Emptying the field takes effect at
    // once through the handler below.
    connect(Edit_Kursfilter, &QLineEdit::returnPressed, this,
            [this] { CallGuarded([this] { FilterKursAuswahl(); }); });
    connect(Edit_Kursfilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            CallGuarded([this] { FilterKursAuswahl(); });
    });
    courseRow->addWidget(Edit_Kursfilter);
    PageLayout()->addLayout(courseRow);

    auto* split = new QSplitter(Qt::Vertical, OstraDevPCPanel_Default);
    split->setObjectName(QStringLiteral("Splitter_Kursanwesenheit"));
    // Common setup of both grids: read-only, with a running number as the first column. Values
    // change through the dataset in ToggleSel and SetStatus, not through typing into a cell.
    const auto grid = [split](const char* name) {
        auto* g = new TOstraDevDbGrid(split);
        g->setObjectName(QString::fromLatin1(name));
        g->SetReadOnly(true);
        TOstraDevColumn* nr = g->Columns().Add();
        nr->SetDrawStyle(cdsIndex);
        nr->SetTitleCaption(QStringLiteral("Nr."));
        nr->SetWidth(34);
        return g;
    };
    OstraDevDbGrid_Kurstermine = grid("OstraDevDbGrid_Kurstermine");
    OstraDevDbGrid_Kurstermine->SetOptions(OstraDevDbGrid_Kurstermine->Options() | dgRowSelect);
    OstraDevDbGrid_Kurstermine->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 40);
    OstraDevDbGrid_Kurstermine->Columns().Add(QStringLiteral("Datum"), QStringLiteral("Datum"), 70);
    OstraDevDbGrid_Kurstermine->Columns().Add(QStringLiteral("Uhrzeit"), QStringLiteral("Uhrzeit"), 56);
    OstraDevDbGrid_Kurstermine->Columns()
        .Add(QStringLiteral("Bezeichnung"), QStringLiteral("Bezeichnung"), 250)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Kurstermine->DoLoaded();
    OstraDevDbGrid_Kurstermine->SetDataSource(&DataSource_Kurstermine);

    TOstraDevDbGrid* t = OstraDevDbGrid_Teilnehmer = grid("OstraDevDbGrid_Teilnehmer");
    TOstraDevColumn* x = t->Columns().Add(QStringLiteral("SEL"), QStringLiteral("X"), 24);
    // The checkbox compares the field's text with these two strings, which match the integers 1
    // and 0 that ToggleSel writes.
    x->SetDrawStyle(cdsCheckBox);
    x->SetValueChecked(QStringLiteral("1"));
    x->SetValueUnchecked(QStringLiteral("0"));
    t->Columns().Add(QStringLiteral("VOGueltigBis"), QStringLiteral("VO Gültig bis"), 90);
    t->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 200);
    t->Columns().Add(QStringLiteral("AW"), QStringLiteral("AW"), 36);
    t->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    t->Columns().Add(QStringLiteral("BM"), QStringLiteral("Bemerkung"), 250)->SetAutoWidth(true);
    // The grid is read-only, so a click on the checkbox column has to change the value in code.
    t->OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (g->SelectedField() && g->SelectedField()->FieldName() == QLatin1String("SEL"))
            CallGuarded([this] { ToggleSel(); });
    };
    // A double click opens the customer, except on the checkbox column, where clicks are meant for
    // ticking.
    t->OnCellsDblClick = [this](TOstraDevDbGrid* g) {
        if (!g->SelectedField() || g->SelectedField()->FieldName() != QLatin1String("SEL"))
            Action_KundenOeffnen->trigger();
    };
    t->OnDrawColumnCell = [](TOstraDevDbGrid* sender, const QRect& rect, int dataCol, TOstraDevColumn* column,
                             TGridDrawState state) {
        const QString field = column ? column->FieldName() : QString();
        // White on red marks a date before today. A date ending yesterday is marked, one ending
        // today is not, since both sides are compared by day. Rows without a date keep the normal
        // colours.
        if (field == QLatin1String("VOGueltigBis")) {
            const QVariant bis = sender->DrawFieldValue(field);
            if (bis.isValid() && !bis.isNull() &&
                CompareDate(VariantToDateTime(bis), DateOf(AnwesenheitJetzt())) < 0) {
                sender->Canvas().BrushColor = clRed;
                sender->Canvas().FontColor = clWhite;
            }
        } else if (field == QLatin1String("VRE")) {
            // Two cases give red text, chosen by the prefix of RKV_ID: "RR" with VRE of 5 or less,
            // or "FR" with VM equal to -1. So an "RR" row turns red at 5 and stays normal at 6; an
            // empty VRE converts to 0 and is red as well.
            const QString rkv = sender->DrawFieldValue(QStringLiteral("RKV_ID")).toString();
            if ((rkv.startsWith(QLatin1String("RR")) && sender->DrawFieldValue(field).toInt() <= 5) ||
                (rkv.startsWith(QLatin1String("FR")) &&
                 sender->DrawFieldValue(QStringLiteral("VM")).toInt() == -1))
                sender->Canvas().FontColor = clRed;
        }
        // The colours must be set on the canvas before this call, because it does the actual
        // painting of the cell.
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    t->DoLoaded();
    t->SetDataSource(&DataSource_Kursanwesenheit);
    split->addWidget(OstraDevDbGrid_Kurstermine);
    split->addWidget(t);
    split->setStretchFactor(1, 2);
    PageLayout()->addWidget(split, 1);

    // Bottom: the status menu, save, discard and the customer record.
    ToolButton_New->hide();
    ToolButton_Delete->hide();
    // Has to happen before the status button is inserted below. After that insertion constFirst()
    // would return the status button, and the wrong entry would be hidden.
    ToolBar_Buttons->actions().constFirst()->setVisible(false);
    PopupMenu_Status = new QMenu(this);
    PopupMenu_Status->setObjectName(QStringLiteral("PopupMenu_Status"));
    PopupMenu_Status->addActions({Action_A, Action_K, Action_E, Action_U});
    PopupMenu_Status->addSeparator();
    QMenu* erweitert = PopupMenu_Status->addMenu(QStringLiteral("Erweiterte Bearbeitung"));
    erweitert->addActions({Action_Reset, Action_Zuordnen});
    // Enabling is worked out when the menu opens, so the ticks need not be tracked on every click.
    connect(PopupMenu_Status, &QMenu::aboutToShow, this, [this] { UpdateStatusActions(); });
    ToolButton_Status = new QToolButton(ToolBar_Buttons);
    ToolButton_Status->setObjectName(QStringLiteral("ToolButton_Status"));
    ToolButton_Status->setText(QStringLiteral("Anwesenheitsstatus bearbeiten"));
    ToolButton_Status->setMenu(PopupMenu_Status);
    ToolButton_Status->setPopupMode(QToolButton::InstantPopup);
    // Inserting before the current first entry puts the status button at the front of the toolbar.
    ToolBar_Buttons->insertWidget(ToolBar_Buttons->actions().constFirst(), ToolButton_Status);
    // The buttons trigger the actions instead of calling the methods. A disabled QAction ignores
    // trigger(), so the state set in setDataChanged holds for both.
    connect(ToolButton_Save, &QToolButton::clicked, Action_Speichern, &QAction::trigger);
    connect(ToolButton_Cancel, &QToolButton::clicked, Action_Verwerfen, &QAction::trigger);
    ToolButton_Save->setToolTip(Action_Speichern->toolTip());
    ToolButton_Cancel->setToolTip(Action_Verwerfen->text());
    auto* open = new QToolButton(ToolBar_Buttons);
    open->setObjectName(QStringLiteral("ToolButton_KundenOeffnen"));
    open->setDefaultAction(Action_KundenOeffnen);
    ToolBar_Buttons->addWidget(open);
    PopupMenu_Frame_Context->addActions({Action_KundenOeffnen, Action_Diabetes});
    OstraDevPCPanel_Default->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevPCPanel_Default, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu_Frame_Context->popup(OstraDevPCPanel_Default->mapToGlobal(pos));
    });
    // The grid needs its own connection although it shows the same menu: the position arrives in
    // the coordinates of the widget that was clicked and must be mapped from that widget.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t, &QWidget::customContextMenuRequested, this,
            [this, t](const QPoint& pos) { PopupMenu_Frame_Context->popup(t->mapToGlobal(pos)); });
    // Starts with nothing to save. As m_kurse is still empty, this also leaves the course box
    // disabled until courses are loaded.
    setDataChanged(false);
}

// Cuts the connections between data and widgets before either goes away. The members are destroyed
// right after this body, while the child widgets live on until the base class destructor deletes
// them, so the grids must have let go of the data sources by then.
TFRAME_Kursanwesenheit::~TFRAME_Kursanwesenheit()
{
    // Set first, so a handler still fired by the steps below returns without loading or touching
    // controls.
    m_destroying = true;
    ADOQuery_Kurstermine_KW->AfterScroll = nullptr;
    DataSource_Kursanwesenheit.OnStateChange = nullptr;
    DataSource_Kursanwesenheit.OnDataChange = nullptr;
    DateTimePicker_KW->OnCloseUp = nullptr;
    DetachDataControls(this);
}

// Fills the location box and a first course list. While IsOnLoad is true, ChosenStandortID answers
// with the active location and LoadKursAuswahl starts from the placeholder, so no dates are loaded
// yet.
void TFRAME_Kursanwesenheit::AfterConstruction()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::AfterConstruction();
    IsOnLoad = true;
    DateTimePicker_KW->SetDateTime(DateOf(AnwesenheitJetzt()));
    const QSignalBlocker block(ComboBox_Standort);
    ComboBox_Standort->clear();
    // The user's locations come from the shared lookup dataset when it is open; otherwise the
    // locations are read from tab_standorte.
    TDataSet* standorte = DM_GlobalLookup ? &DM_GlobalLookup->ADOQuery_BenutzerStandorte : nullptr;
    if (standorte && standorte->Active()) {
        for (standorte->First(); !standorte->Eof(); standorte->Next())
            ComboBox_Standort->addItem(s(*standorte, "BezeichnungKurz"), i(*standorte, "Standort_ID"));
        // The dataset is shared, so its cursor is put back to the first row instead of being left
        // at the end.
        standorte->First();
    } else {
        for (const QVariantList& row :
             AnwesenheitVerbindung()
                 .Select(QStringLiteral("SELECT Standort_ID, BezeichnungKurz FROM tab_standorte ORDER BY "
                                        "Standort_ID"))
                 .Rows)
            ComboBox_Standort->addItem(row.at(1).toString(), row.at(0).toInt());
    }
    // findData returns -1 when the active location is not in the list; max turns that into the
    // first entry.
    ComboBox_Standort->setCurrentIndex(std::max(0, ComboBox_Standort->findData(ActiveStandortOr1())));
    LoadKursAuswahl();
}

void TFRAME_Kursanwesenheit::OnShow()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::OnShow();
    if (!IsOnLoad)
        return;
    // Cleared before the load, because from here on ChosenStandortID and chosenKurs must answer
    // from the boxes. It also makes this part run only at the first show after construction, even
    // when the load fails.
    IsOnLoad = false;
    CallGuarded([this] {
        LoadKursAuswahl();
        LoadKurstermine();
    });
}

// Location used in the queries: the one chosen in the box, or the active one while the frame is
// loading or the box has no selection.
int TFRAME_Kursanwesenheit::ChosenStandortID() const
{
    if (IsOnLoad || ComboBox_Standort->currentIndex() < 0)
        return ActiveStandortOr1();
    return ComboBox_Standort->currentData().toInt();
}

// A box without a selection counts as the placeholder, so callers need no separate check for an
// empty box.
QString TFRAME_Kursanwesenheit::chosenKurs() const
{
    return ComboBox_Kurs->currentIndex() < 0 ? KeyAuswahl : ComboBox_Kurs->currentData().toString();
}

// Selects a course by id and loads its dates. If the id is not in the box, the placeholder is
// selected and nothing is loaded or closed, so a caller that may end there has to close the old
// dates itself, as LoadKursAuswahl and FilterKursAuswahl do.
void TFRAME_Kursanwesenheit::selectCourse(const QString& Kurs_ID)
{
    const QSignalBlocker block(ComboBox_Kurs);
    const int index = ComboBox_Kurs->findData(Kurs_ID);
    ComboBox_Kurs->setCurrentIndex(index >= 0 ? index : std::max(0, ComboBox_Kurs->findData(KeyAuswahl)));
    if (index >= 0 && Kurs_ID != KeyAuswahl)
        LoadKurstermine();
}

// Rebuilds the courses for the chosen week and location and tries to return to the course selected
// before. Both datasets are closed first, so dates of the old week or location do not stay on
// screen beside the new courses.
void TFRAME_Kursanwesenheit::LoadKursAuswahl()
{
    // Must be read before the box is refilled, since FilterKursAuswahl clears it.
    const QString previous = IsOnLoad ? KeyAuswahl : chosenKurs();
    ADOQuery_Kurstermine_KW->Close();
    ClientDataSet_Kursanwesenheit.Close();
    setDataChanged(false);
    m_kurse.clear();
    const int standort = ChosenStandortID();
    const QString sql = QStringLiteral("SELECT Kurs_ID, Bezeichnung FROM (") +
                        KursAuswahlSQL(QString::number(standort), true, true, DateTimePicker_KW->DateTime(),
                                       false, true, false) +
                        QStringLiteral(") Kurse ORDER BY Bezeichnung ASC");
    for (const QVariantList& row : AnwesenheitVerbindung().Select(sql).Rows)
        m_kurse << qMakePair(row.at(0).toString(), row.at(1).toString());
    FilterKursAuswahl();
    // Two rows are reckoned for the special entries, so only a third means there is a real course.
    // With 2 rows the box is disabled and the placeholder selected; with 3 the box can be used.
    ComboBox_Kurs->setEnabled(m_kurse.size() > 2 && !FDataChanged);
    selectCourse(m_kurse.size() > 2 ? previous : KeyAuswahl);
    updateTitle();
}

// Rebuilds the box from m_kurse without asking the database. The match ignores case and may be
// anywhere in the name. With the courses "Aqua", "Reha A" and "Reha B", the text "reha" keeps the
// last two and selects "Reha B", the last match.
void TFRAME_Kursanwesenheit::FilterKursAuswahl()
{
    const QString text = Edit_Kursfilter->text().trimmed();
    const QString previous = chosenKurs();
    QString last;
    {
        const QSignalBlocker block(ComboBox_Kurs);
        ComboBox_Kurs->clear();
        for (const auto& kurs : m_kurse) {
            const bool special = kurs.first == KeyAuswahl || kurs.first == KeyAlle;
            if (!special && !text.isEmpty() && !kurs.second.contains(text, Qt::CaseInsensitive))
                continue;
            ComboBox_Kurs->addItem(kurs.second, kurs.first);
            if (!special)
                last = kurs.first;
        }
    }
    // Without a filter the former choice is only selected again, not reloaded, because the dates
    // on screen still belong to it. If it is gone from the list, the first entry is taken.
    if (text.isEmpty()) {
        const QSignalBlocker block(ComboBox_Kurs);
        const int index = ComboBox_Kurs->findData(previous);
        ComboBox_Kurs->setCurrentIndex(std::max(0, index));
        return;
    }
    if (!last.isEmpty()) {
        selectCourse(last);
        return;
    }
    // No course matches: the dates and participants shown belong to a course that is no longer in
    // the box, so both are closed.
    ADOQuery_Kurstermine_KW->Close();
    ClientDataSet_Kursanwesenheit.Close();
    selectCourse(KeyAuswahl);
    updateTitle();
}

void TFRAME_Kursanwesenheit::updateTitle()
{
    const QString kurs = chosenKurs();
    QString title = QStringLiteral("Kursanwesenheit");
    if (kurs != KeyAuswahl && kurs != KeyAlle)
        title += QStringLiteral(" - ") + ComboBox_Kurs->currentText();
    SetFrameTitle(title);
}

// Loads the dates of the chosen course in the week of the picker, goes back to the date worked on
// before if it can, and then loads the participants. With the placeholder or location 0 both lists
// simply stay closed.
void TFRAME_Kursanwesenheit::LoadKurstermine()
{
    TADOQuery& termine = *ADOQuery_Kurstermine_KW;
    termine.Close();
    ClientDataSet_Kursanwesenheit.Close();
    setDataChanged(false);
    updateTitle();
    const QString kurs = chosenKurs();
    const int standort = ChosenStandortID();
    if (kurs == KeyAuswahl || standort == 0)
        return;
    // The picker may hold any day of the week. From a Thursday this goes back three days to the
    // Monday, and adding 6 days gives the Sunday of the same week.
    const TDateTime montag = StartOfTheWeek(DateTimePicker_KW->DateTime());
    termine.SQL.Clear();
    termine.SQL.Add(QStringLiteral("SELECT * FROM ("));
    termine.SQL.Add(KursTermineSQL(QString::number(standort), kurs, false, montag, IncDay(montag, 6),
                                   kurs == KeyAlle, false));
    termine.SQL.Add(QStringLiteral(") Kurstermine ORDER BY Beginn ASC, Bezeichnung ASC"));
    // Open and Locate move the cursor, and AfterScroll would load participants for each move. With
    // the flag set, only the call at the end loads them, for the row finally reached.
    IsOnTNLoad = true;
    try {
        termine.Open();
        // The date chosen before, else the same interval in the week now shown.
        if (!m_serie.isEmpty() &&
            !termine.Locate(QStringLiteral("Serien_ID;Beginn"),
                            QVariantList{m_serie, DateTimeToVariant(m_beginn)}) &&
            !termine.Locate(QStringLiteral("Serien_ID"), m_serie))
            termine.First();
    } catch (...) {
        // The flag must be reset on failure too; left set, it would keep scrolling from loading
        // participants and edits from being noticed.
        IsOnTNLoad = false;
        throw;
    }
    IsOnTNLoad = false;
    LoadTeilnehmer();
}

// Refills the participant list for the current course date. Unsaved changes in the list are lost
// here, so callers run it only when none are pending or after a save.
void TFRAME_Kursanwesenheit::LoadTeilnehmer()
{
    TADOQuery& termine = *ADOQuery_Kurstermine_KW;
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    IsOnTNLoad = true;
    try {
        list.Close();
        if (termine.Active() && !termine.IsEmpty()) {
            // Remembers series and start time for the next Locate in LoadKurstermine. Nothing is
            // stored when there is no date, so paging through a week without dates keeps the
            // earlier position.
            m_serie = s(termine, "Serien_ID");
            m_beginn = termine.FieldByName(QStringLiteral("Beginn")).AsDateTime();
        }
        if (termine.Active() && !termine.IsEmpty())
            LadeKursanwesenheit(AnwesenheitVerbindung(), list, i(termine, "Standort_ID"),
                                s(termine, "Serien_ID"),
                                termine.FieldByName(QStringLiteral("Beginn")).AsDateTime());
        // Without a course date the list stays closed, so the field settings are applied only when
        // it was opened.
        if (list.Active())
            list.FieldByName(QStringLiteral("VOGueltigBis")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        // Replaces only the displayed text: rows whose RKV_ID starts with "FR" show FKT, others
        // the number itself.
        if (list.Active())
            list.FieldByName(QStringLiteral("VRE")).OnGetText = [](TField& f, QString& text, bool) {
                text = f.DataSet()
                               ->FieldByName(QStringLiteral("RKV_ID"))
                               .AsString()
                               .startsWith(QLatin1String("FR"))
                           ? QStringLiteral("FKT")
                           : f.AsString();
            };
    } catch (...) {
        IsOnTNLoad = false;
        throw;
    }
    IsOnTNLoad = false;
    // The handlers were silent during the load, so the state is set here by hand, after the flag
    // is cleared.
    setDataChanged(false);
}

// Switches the frame between browsing and pending changes. While changes are pending, week,
// location, filter, course and course dates are locked, because each of them can reload the list
// and lose the edits. Save and discard are enabled in just that state.
void TFRAME_Kursanwesenheit::setDataChanged(bool Changed)
{
    FDataChanged = Changed;
    SetControlsDisabled(Changed,
                        {DateTimePicker_KW, ComboBox_Standort, OstraDevDbGrid_Kurstermine, Edit_Kursfilter});
    // Handled apart from the other controls, since the course box also stays disabled when there
    // is no real course to choose.
    ComboBox_Kurs->setEnabled(!Changed && m_kurse.size() > 2);
    Action_Speichern->setEnabled(Changed && !IsOnTNLoad);
    Action_Verwerfen->setEnabled(Changed && !IsOnTNLoad);
    ToolButton_Save->setEnabled(Action_Speichern->isEnabled());
    ToolButton_Cancel->setEnabled(Action_Verwerfen->isEnabled());
}

// Counts the ticked rows through RowValue, which reads by row index. The current row stays where
// it is and no scroll event is raised; a closed list counts as 0.
int TFRAME_Kursanwesenheit::TickedCount() const
{
    const TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (!list.Active())
        return 0;
    const TField& sel = list.FieldByName(QStringLiteral("SEL"));
    int sum = 0;
    for (int row = 0; row < list.RecordCount(); ++row)
        sum += list.RowValue(row, sel).toInt() == 1 ? 1 : 0;
    return sum;
}

void TFRAME_Kursanwesenheit::UpdateStatusActions()
{
    const int ticked = TickedCount();
    for (QAction* a : {Action_A, Action_K, Action_U, Action_Reset, Action_Zuordnen})
        a->setEnabled(ticked >= 1);
    // Being excused asks for a reason, so it is offered for exactly one ticked row. With three
    // ticked rows the other actions are enabled and this one is not.
    Action_E->setEnabled(ticked == 1);
}

// Flips the tick of the current row. A row locked by billing is refused with the reason and keeps
// its tick state.
void TFRAME_Kursanwesenheit::ToggleSel()
{
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (!list.Active() || list.IsEmpty())
        return;
    const QString sperre = AbrechnungsSperreText(i(list, "noCIO"), i(list, "istAR"));
    if (!sperre.isEmpty()) {
        MessageDlg(s(list, "Kunde") + QStringLiteral(": ") + sperre, mtInformation, mbOK);
        return;
    }
    list.Edit();
    list.FieldByName(QStringLiteral("SEL")).SetAsInteger(i(list, "SEL") == 1 ? 0 : 1);
    list.Post();
}

// Inverts the ticks through InvertCheckField without asking for the billing lock as ToggleSel
// does. SetStatus therefore tests the lock again for each row.
void TFRAME_Kursanwesenheit::ExtSelectAllExecute()
{
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (list.Active() && !list.IsEmpty())
        InvertCheckField(&list, &list.FieldByName(QStringLiteral("SEL")));
}

// Gives every ticked row the new status and removes its tick, in the list only; Speichern writes
// it later. Locked rows lose their tick too but keep their status, and their names are gathered
// for one message at the end. A negative value means reset and needs a confirmation first.
void TFRAME_Kursanwesenheit::SetStatus(int Leistung)
{
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (!list.Active() || TickedCount() == 0)
        return;
    if (Leistung < 0 &&
        MessageDlg(QStringLiteral("Durch das Zurücksetzen des Anwesenheitsstatus\r\n   wird auch der "
                                  "Besuchsverlaufseintrag aus\r\n der Verordnung oder dem Vertrag gelöscht!"),
                   mtWarning, mbOK | mbAbort) != mrOk)
        return;
    QStringList abgerechnet, bereitgestellt;
    const TBookmark current = list.GetBookmark();
    // The loop walks through the whole list, so the grid is kept from following each step. The
    // bookmark brings the user back to his row.
    list.DisableControls();
    for (list.First(); !list.Eof(); list.Next()) {
        if (i(list, "SEL") != 1)
            continue;
        const QString kunde = s(list, "Kunde");
        int neu = Leistung;
        QString bemerkung = s(list, "Bemerkung");
        // noCIO is tested first when naming the reason, so a row with both marks is reported once,
        // as provided for billing.
        if (i(list, "noCIO") >= 1 || i(list, "istAR") >= 1) {
            (i(list, "noCIO") >= 1 ? bereitgestellt : abgerechnet) << kunde;
        } else {
            // A reset depends on what is stored. Without a Verlauf_ID there is no visit to remove
            // and the row just goes back to LeistungOhneBesuch; with one it is marked
            // LeistungLoeschen.
            if (Leistung < 0)
                neu = s(list, "Verlauf_ID").isEmpty() ? LeistungOhneBesuch : LeistungLoeschen;
            // Cancelling the input ends the loop before the row enters edit mode. This row and the
            // later ones stay ticked and unchanged, while rows already handled keep their new
            // status.
            if (Leistung == LeistungEntschuldigt &&
                !InputQuery(QStringLiteral("Grund der Entschuldigung"),
                            QStringLiteral("Entschuldigt weil..."), bemerkung))
                break;
            list.Edit();
            list.FieldByName(QStringLiteral("Leistung")).SetAsInteger(neu);
            list.FieldByName(QStringLiteral("Bemerkung")).SetAsString(bemerkung);
        }
        // Rows that got a status are already in edit mode; locked rows are not and need it just to
        // clear the tick.
        if (list.State() != dsEdit)
            list.Edit();
        list.FieldByName(QStringLiteral("SEL")).SetAsInteger(0);
        list.Post();
    }
    // Reached after a cancelled input as well, so the controls disabled above are enabled again in
    // that case too.
    if (list.BookmarkValid(current))
        list.GotoBookmark(current);
    list.EnableControls();

    // Builds one message from up to two parts, billed visits first. A single name goes into the
    // sentence; several follow as a tabbed list.
    QString text;
    if (abgerechnet.size() == 1)
        text += QStringLiteral("Der Besuch von ") + abgerechnet.first() +
                QStringLiteral(" ist bereits abgerechnet und darf nicht verändert werden!\r\n\r\n");
    else if (abgerechnet.size() > 1) {
        text +=
            QStringLiteral("Die Besuche der folgenden Teilnehmer sind bereits abgerechnet und dürfen nicht "
                           "verändert werden!\r\n");
        for (const QString& name : MessageListLines(abgerechnet))
            text += QLatin1Char('\t') + name + QStringLiteral("\r\n");
    }
    if (bereitgestellt.size() == 1)
        text += QStringLiteral("\r\nDie Verordnung von ") + bereitgestellt.first() +
                QStringLiteral(
                    " ist korrigiert und bereitgestellt zur Abrechnung und darf nicht verändert werden!");
    else if (bereitgestellt.size() > 1) {
        text +=
            QStringLiteral("Die Verordnungen der folgenden Teilnehmer sind korrigiert und bereitgestellt zur "
                           "Abrechnung und dürfen nicht verändert werden!\r\n");
        for (const QString& name : MessageListLines(bereitgestellt))
            text += QLatin1Char('\t') + name + QStringLiteral("\r\n");
    }
    // trimmed() removes the line breaks that the parts carry at their start or end, so a message
    // of one part has no blank lines around it.
    if (!text.isEmpty())
        MessageDlg(text.trimmed(), mtInformation, mbOK);
}

// Writes the attendance of the current course date. Open ticks block it, since they mean a status
// was about to be given. All rows are handed over, changed or not, each with its original status
// and remark beside the present ones.
void TFRAME_Kursanwesenheit::Speichern()
{
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    TADOQuery& termine = *ADOQuery_Kurstermine_KW;
    if (!list.Active() || !termine.Active() || termine.IsEmpty())
        return;
    // Ends an edit still open in the current row, so the rows read below contain it.
    list.CheckBrowseMode();
    if (TickedCount() > 0) {
        MessageDlg(
            QStringLiteral("Vor dem Speichern muss der aktuelle Vorgang\r\nabgeschlossen oder die Auswahl "
                           "entfernt werden!"),
            mtInformation, mbOK);
        return;
    }
    QList<TAnwesenheitZeile> zeilen;
    for (int row = 0; row < list.RecordCount(); ++row) {
        // Reads by row index instead of moving the cursor, so the current row is still the user's
        // when its ids are taken below.
        const auto v = [&](const char* name) {
            return list.RowValue(row, list.FieldByName(QString::fromLatin1(name)));
        };
        TAnwesenheitZeile z;
        z.RKV_ID = v("RKV_ID").toString();
        z.Kunde = v("Kunde").toString();
        z.Verlauf_ID = v("Verlauf_ID").toString();
        z.Leistung = v("Leistung").toInt();
        z.Bemerkung = v("Bemerkung").toString();
        z.LeistungOrg = v("LeistungOrg").toInt();
        z.BemerkungOrg = v("BemerkungOrg").toString();
        zeilen << z;
    }
    // Taken before the save, because LoadTeilnehmer closes the list and the row has to be found
    // again afterwards.
    const QString kunde = list.IsEmpty() ? QString() : s(list, "Kunden_ID");
    const QString rkv = list.IsEmpty() ? QString() : s(list, "RKV_ID");
    // Visits always go with their signatures: a signature of a deleted visit would confirm nothing.
    // Refused for now, the list keeps every change for a later save.
    int written = 0;
    TConnection& connection = AnwesenheitVerbindung();
    if (!InteractiveSave(connection, KursanwesenheitGesperrtText(), [&] {
            written = SpeichereKursanwesenheit(connection, i(termine, "Standort_ID"), s(termine, "Serien_ID"),
                                               termine.FieldByName(QStringLiteral("Beginn")).AsDateTime(),
                                               zeilen, true);
        }))
        return;
    // Nothing had to be written, for example after ticking and unticking a row. Merging the change
    // log makes the present values the base, so ChangeCount no longer reports them as pending, and
    // a reload is not needed.
    if (written == 0) {
        list.MergeChangeLog();
        setDataChanged(false);
        return;
    }
    // After a write the list is read again, so it shows what is now stored instead of the edited
    // copy.
    LoadTeilnehmer();
    if (!kunde.isEmpty())
        list.Locate(QStringLiteral("Kunden_ID;RKV_ID"), QVariantList{kunde, rkv});
}

// Takes back everything since the last load or merge without asking the database. Cancel must come
// first: it ends an open edit, which is not in the change log that CancelUpdates then undoes.
void TFRAME_Kursanwesenheit::Verwerfen()
{
    TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (list.Active()) {
        list.Cancel();
        list.CancelUpdates();
    }
    setDataChanged(false);
}

// Opens the customer of the current row, but only if the row belongs to the location the user is
// logged in at. With Ctrl held and an open prescription its id is passed along; otherwise an empty
// id is passed.
void TFRAME_Kursanwesenheit::KundenOeffnen()
{
    const TClientDataSet& list = ClientDataSet_Kursanwesenheit;
    if (!list.Active() || list.IsEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie zuerst einen Kurstermin und einen Teilnehmer aus."),
                   mtInformation, mbOK);
        return;
    }
    const int standort = i(list, "Standort_ID");
    if (standort != ActiveStandortOr1()) {
        MessageDlg(QStringLiteral("Laden von Kundendaten nur am angemeldeten Standort möglich!"),
                   mtInformation, mbOK);
        return;
    }
    if (!FORM_HF)
        return;
    const QString rkv = s(list, "RKV_ID");
    // The Ctrl key is tested first, so a plain double click does not run the check of the
    // prescription.
    const bool aufLeistung = IsCtrlDown() && IsRezeptOpen(AnwesenheitVerbindung(), rkv, standort, true);
    FORM_HF->LoadFrame_Kunde(s(list, "Kunden_ID"), standort, aufLeistung ? rkv : QString());
}

// Opens the measurements dialog for the current course date. The table is checked before the
// selection, so on a database without it the user gets that error even when no date is chosen.
void TFRAME_Kursanwesenheit::DiabetesMessungen()
{
    TADOQuery& termine = *ADOQuery_Kurstermine_KW;
    // The table list is read at login; a frame opened without one asks the server.
    const QString table = QStringLiteral("tab_besuchsverlauf_diabwerte");
    const bool exists =
        DM && DM->TablenameList()
            ? DM->TableExists(table)
            : AnwesenheitVerbindung()
                      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
                                   sqlfString(table, true))
                      .toInt() > 0;
    if (!exists)
        throw Exception(QStringLiteral("Tabelle tab_besuchsverlauf_diabwerte existiert nicht!"));
    if (!termine.Active() || termine.IsEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie zuerst einen Kurs und einen Kurstermin aus."),
                   mtInformation, mbOK);
        return;
    }
    TFORM_DLG_DIABETIKERKURS dialog(this);
    // The dialog gets the key of the course date, not the participant list, and loads its own
    // rows. It is shown only if that load succeeds, and it is destroyed when this method ends.
    if (dialog.LoadDiabetesgruppe(termine.FieldByName(QStringLiteral("Beginn")).AsDateTime(),
                                  i(termine, "Standort_ID"), s(termine, "Serien_ID"),
                                  s(termine, "Bezeichnung")))
        dialog.ShowModal();
}

// Offers both datasets to the reports once the base class allows printing. The frame keeps
// ownership; get() passes a plain pointer.
bool TFRAME_Kursanwesenheit::CanPrint()
{
    if (!TFRAME_DEFAULT_FORM_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("Kurstermine"), ADOQuery_Kurstermine_KW.get());
    AddReportDataSet(QStringLiteral("Teilnehmer"), &ClientDataSet_Kursanwesenheit);
    return true;
}

void TFRAME_Kursanwesenheit::ExtRefreshExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtRefreshExecute();
    // LoadKurstermine closes the participant list, so a refresh is skipped while changes are
    // pending; a hidden frame is not reloaded either.
    if (!FDataChanged && isVisible())
        LoadKurstermine();
}

// Registers both classes under their names, so this must run before either is requested by name.
void RegisterKursanwesenheit()
{
    RegisterClass<TFRAME_Kursanwesenheit>(QStringLiteral("TFRAME_Kursanwesenheit"));
    RegisterClass<TFORM_DLG_DIABETIKERKURS>(QStringLiteral("TFORM_DLG_DIABETIKERKURS"));
}

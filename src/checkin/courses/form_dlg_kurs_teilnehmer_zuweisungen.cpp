/*
 * Modal dialog that assigns customers to the dates of a course within one week. The chosen week
 * and course fill an in-memory table of dates, and the current date decides which participants are
 * loaded into a client data set. Additions and period changes wait in that data set and removals
 * in m_entfernt, until SaveTeilnehmer collects them into one set of changes and writes it. While
 * DataChanged is set, week, course and date are locked, so pending edits stay with the date they
 * were made for. IsOnload and IsOnLocateKursIntervall keep handlers quiet while the code itself
 * moves pickers and tables.
 */
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"

#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurswidgets.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/hintlabel.h"
#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/kurszuordnungmeldung.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row being inserted counts as well as one being edited: both hold values that are not yet
// posted.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

// Cuts the time of day off; a null field becomes NullDate, which the change records use for an
// open date.
TDateTime dayOf(const TField& f)
{
    return f.IsNull() ? NullDate : DateOf(f.AsDateTime());
}

// Compares by calendar day only, so 08:00 and 14:30 of one day are the same. Null is settled
// first: two empty dates are equal, while an empty and a set one differ, which is how a newly
// entered or emptied end of a period is noticed as a change.
bool sameDay(const QVariant& a, const QVariant& b)
{
    const TDateTime x = VariantToDateTime(a);
    const TDateTime y = VariantToDateTime(b);
    if (IsNullDate(x) || IsNullDate(y))
        return IsNullDate(x) == IsNullDate(y);
    return SameDate(x, y);
}

// The query is closed before its text is replaced and is left closed. Opening is up to the caller,
// or for the participants to the client data set that reads through the provider.
void setSQL(TADOQuery& Query, const QString& SQL)
{
    Query.Close();
    Query.SQL.SetText(SQL);
}

// The grids made here select whole rows and take no input; editing a participant's period goes
// through the date pickers instead. The caller adds the columns.
TOstraDevDbGrid* listGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->SetDataSource(source);
    // The lists fit their halves of the dialog: names, courses, places and leaders give way.
    grid->SetFitColumnsToWidth(true);
    return grid;
}

} // namespace

// The handler runs before the base class opens the list, so entries it refills are the ones the
// user gets to see.
void TKursComboBox::showPopup()
{
    if (OnDropDown)
        CallGuarded(OnDropDown);
    QComboBox::showPopup();
}

// Builds the data side first (queries, fields, handlers, data sources) and then the widgets that
// bind to it. Apart from the starting week nothing is loaded here: Load_KursAndIntervall has to be
// called with a location to fill the lists.
TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN(QWidget* AOwner,
                                                                             TConnection* AConnection)
    : QDialog(AOwner), m_conn(AConnection)
{
    setObjectName(QStringLiteral("FORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN"));
    setWindowTitle(QStringLiteral("Kursverwaltung - Teilnehmerzuordnung"));
    setModal(true);

    // Without a connection from the caller the dialog uses the shared one of the data module; the
    // queries below are all created on it.
    TConnection* c = m_conn ? m_conn : DMConnection();
    const auto readOnly = [c](const char* name) {
        auto q = std::make_unique<TADOQuery>(c);
        q->Name = QString::fromLatin1(name);
        q->LockType = ltReadOnly;
        return q;
    };
    ADOQuery_Kurse = readOnly("ADOQuery_Kurse");
    ADOQuery_Kursteilnehmer = readOnly("ADOQuery_Kursteilnehmer");
    ADOQuery_Kurs_Kunden = readOnly("ADOQuery_Kurs_Kunden");
    ADOQuery_Kunde_Leistungen = readOnly("ADOQuery_Kunde_Leistungen");
    ADOQuery_Kursorte = readOnly("ADOQuery_Kursorte");
    ADOQuery_Kursleiter = readOnly("ADOQuery_Kursleiter");
    // Lets the search field find a customer regardless of upper and lower case, as it works by a
    // filter on this query.
    ADOQuery_Kurs_Kunden->SetFilterOptions(TFilterOption::CaseInsensitive);

    // This table has no SQL behind it; LoadKursintervalle creates it from these definitions and
    // appends its rows by position. A field added, removed or moved here must be changed in the
    // same place in the AppendRecord call there.
    TMemTable& dates = ADOQuery_Kursintervalle;
    dates.Name = QStringLiteral("ADOQuery_Kursintervalle");
    TFieldDefs& defs = dates.FieldDefs();
    defs.Add(QStringLiteral("Standort_ID"), ftInteger);
    defs.Add(QStringLiteral("Kurs_ID"), ftString, 10);
    defs.Add(QStringLiteral("Serien_ID"), ftString, 10);
    defs.Add(QStringLiteral("Kursleiter_ID"), ftString, 10);
    defs.Add(QStringLiteral("Kursort_ID"), ftInteger);
    defs.Add(QStringLiteral("SerieIntervall"), ftInteger);
    defs.Add(QStringLiteral("SeriePos"), ftInteger);
    defs.Add(QStringLiteral("AnzTN"), ftInteger);
    defs.Add(QStringLiteral("MaxTeilnehmer"), ftInteger);
    defs.Add(QStringLiteral("Beginn"), ftDateTime);
    defs.Add(QStringLiteral("Ende"), ftDateTime);
    defs.Add(QStringLiteral("Bezeichnung"), ftString, 100);
    defs.Add(QStringLiteral("Beschreibung"), ftString, 255);
    // Stays null after loading. recomputeFreiePlaetze writes it for the current date once
    // participants are added or removed, and it then takes precedence over the loaded count.
    defs.Add(QStringLiteral("TmpAFP"), ftInteger);
    dates.AddCalcField(QStringLiteral("Tag"), ftString, 2);
    dates.AddCalcField(QStringLiteral("AFP"), ftInteger);
    dates.AddCalcField(QStringLiteral("Kursort_Display"), ftString, 45);
    dates.AddCalcField(QStringLiteral("Kursleiter_Display"), ftString, 100);
    dates.AddCalcField(QStringLiteral("DisplayWoche"), ftString, 200);
    // The two lookup fields also serve as the place where the lookup data set and its key are
    // kept: the calculated display fields read both from here, and SetLookupDataSets exchanges the
    // data set here.
    dates.AddLookupField(QStringLiteral("Kursort"), ftString, 45, QStringLiteral("Kursort_ID"),
                         ADOQuery_Kursorte.get(), QStringLiteral("Kursort_ID"),
                         QStringLiteral("Bezeichnung"));
    dates.AddLookupField(QStringLiteral("Kursleiter"), ftString, 100, QStringLiteral("Kursleiter_ID"),
                         ADOQuery_Kursleiter.get(), QStringLiteral("Kursleiter_ID"),
                         QStringLiteral("Kursleiter"));
    // Runs for each row of dates and derives what the grid shows: weekday, free places, place,
    // leader and the text of the week.
    dates.OnCalcFields = [this](TDataSet& ds) {
        const TField& beginn = ds.FieldByName(QStringLiteral("Beginn"));
        QString tag = QStringLiteral("--");
        // A daily series belongs to no single weekday and keeps "--". Other rows take the first
        // two letters of the day's name, so "Montag" becomes "Mo".
        if (!beginn.IsNull() && ds.FieldByName(QStringLiteral("SerieIntervall")).AsInteger() != kiTaeglich)
            tag = FormatDateTime(QStringLiteral("dddd"), beginn.AsDateTime()).left(2);
        ds.FieldByName(QStringLiteral("Tag")).SetAsString(tag);
        const TField& tmp = ds.FieldByName(QStringLiteral("TmpAFP"));
        // Without a value in TmpAFP the free places come from the loaded numbers: 12 places and 9
        // participants give 3. An overbooked date gives a negative number, 10 places and 11
        // participants -1.
        ds.FieldByName(QStringLiteral("AFP"))
            .SetAsInteger(!tmp.IsNull() ? tmp.AsInteger()
                                        : ds.FieldByName(QStringLiteral("MaxTeilnehmer")).AsInteger() -
                                              ds.FieldByName(QStringLiteral("AnzTN")).AsInteger());
        // Gives an empty text when the key is null, blank or "0", or when the lookup data set is
        // absent or closed, so that a date without place or leader shows an empty cell instead of
        // starting a search.
        const auto lookedUp = [&ds](const char* key, const char* lookupName, const char* result) {
            const TField& k = ds.FieldByName(QLatin1String(key));
            const TField& lookup = ds.FieldByName(QLatin1String(lookupName));
            if (k.IsNull() || k.AsString().trimmed().isEmpty() || k.AsString() == QLatin1String("0") ||
                !lookup.LookupDataSet || !lookup.LookupDataSet->Active())
                return QString();
            return lookup.LookupDataSet->Lookup(lookup.LookupKeyFields, k.Value(), QLatin1String(result))
                .toString();
        };
        ds.FieldByName(QStringLiteral("Kursort_Display"))
            .SetAsString(lookedUp("Kursort_ID", "Kursort", "Bezeichnung"));
        ds.FieldByName(QStringLiteral("Kursleiter_Display"))
            .SetAsString(lookedUp("Kursleiter_ID", "Kursleiter", "Kursleiter"));
        // The span runs from Monday to the sixth day after it: with a Wednesday picked, from two
        // days before to the Sunday four days after. It is the same in each row, and
        // LoadKursintervalle reads it from the current one for the label.
        const TDateTime monday = StartOfTheWeek(Woche());
        ds.FieldByName(QStringLiteral("DisplayWoche"))
            .SetAsString(QStringLiteral("vom ") + FormatDateTime(QStringLiteral("dddd dd.mm.yyyy"), monday) +
                         QStringLiteral(" bis ") +
                         FormatDateTime(QStringLiteral("dddd dd.mm.yyyy"), IncDay(monday, 6)));
    };
    // Moving to another date loads its participants. This is skipped while code positions the
    // table, which would load lists nobody asked for, and while changes are pending, because
    // reloading closes the client data set and would lose them.
    dates.AfterScroll = [this](TDataSet&) {
        if (!IsOnLocateKursIntervall && !DataChanged)
            CallGuarded([this] { LoadKursteilnehmer(); });
    };

    // The query feeds the provider and the provider the client data set, where edits are kept with
    // the old values beside the new ones. SaveTeilnehmer relies on that: it reads each row's
    // update status and old values to find out what to write.
    DataSetProvider_Kursteilnehmer.Name = QStringLiteral("DataSetProvider_Kursteilnehmer");
    DataSetProvider_Kursteilnehmer.DataSet = ADOQuery_Kursteilnehmer.get();
    ClientDataSet_Kursteilnehmer.Name = QStringLiteral("ClientDataSet_Kursteilnehmer");
    ClientDataSet_Kursteilnehmer.SetProvider(&DataSetProvider_Kursteilnehmer);
    // Another participant may have another service, so the label below the grid and the buttons
    // are brought up to date with the row.
    ClientDataSet_Kursteilnehmer.AfterScroll = [this](TDataSet&) { UpdateControls(); };

    ADOQuery_Kunde_Leistungen->AddCalcField(QStringLiteral("Leistung"), ftString, 50);
    // A contract is shown by the name of its model, any other service by the name of its
    // prescription kind.
    ADOQuery_Kunde_Leistungen->OnCalcFields = [](TDataSet& ds) {
        const int kind = ds.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
        const QString name = kind == KategorieVertrag
                                 ? ds.FieldByName(QStringLiteral("Vertragsmodell")).AsString()
                                 : TDM_GlobalLookup::GetRezeptArtByID(kind);
        ds.FieldByName(QStringLiteral("Leistung")).SetAsString(name);
    };

    DataSource_Kursintervalle.SetDataSet(&ADOQuery_Kursintervalle);
    DataSource_Kursteilnehmer.SetDataSet(&ClientDataSet_Kursteilnehmer);
    DataSource_Kurs_Kunden.SetDataSet(ADOQuery_Kurs_Kunden.get());
    DataSource_Kunde_Leistungen.SetDataSet(ADOQuery_Kunde_Leistungen.get());
    // Changing a date in a picker puts the data set into edit state. The change is noted at that
    // moment and not at the post, so week, course and date are already locked while the user is
    // still typing.
    DataSource_Kursteilnehmer.OnStateChange = [this](TDataSource& source) {
        if (editing(*source.DataSet()))
            setDataChanged(true);
        UpdateControls();
    };
    // Adding needs a current service, so the Add button has to follow this list as it is opened,
    // closed or moved.
    DataSource_Kunde_Leistungen.OnDataChange = [this](TDataSource&, TField*) { UpdateControls(); };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    buildKurse(top);
    layout->addWidget(top, 1);
    auto* bottom = new QHBoxLayout;
    auto* kunden = new QWidget(this);
    buildKunden(kunden);
    bottom->addWidget(kunden, 2);
    auto* teilnehmer = new QWidget(this);
    buildTeilnehmer(teilnehmer);
    bottom->addWidget(teilnehmer, 3);
    layout->addLayout(bottom, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& caption, const QString& hint) {
        return AddDialogButton(this, buttons, name, caption, hint);
    };
    // The buttons come after both halves of the dialog. UpdateControls returns as long as this
    // pointer is null, so handlers that fire while the halves are being built do not reach for
    // widgets that do not exist yet.
    Button_Uebernehmen =
        button("Button_Uebernehmen", QStringLiteral("Übernehmen"), QStringLiteral("Kursdaten Speichern"));
    Button_Verwerfen =
        button("Button_Verwerfen", QStringLiteral("Verwerfen"), QStringLiteral("Änderungen verwerfen"));
    Button_Schliessen = button("Button_Schliessen", QStringLiteral("Schließen"), QString());
    Button_Abbrechen = button("Button_Abbrechen", QStringLiteral("Abbrechen"), QString());
    layout->addLayout(buttons);
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SaveTeilnehmer(); }); });
    connect(Button_Verwerfen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { DiscardTeilnehmer(); }); });
    // Closing this way asks about pending changes first, and the dialog stays open when closeQuery
    // refuses, for instance after a save that failed.
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            if (closeQuery())
                done(mrOk);
        });
    });
    // Cancel goes straight to done: pending changes are dropped without a question.
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });

    LoadChildren(this);
    // The application's own day is preferred; the system date stands in when the helper object
    // does not exist.
    const TDateTime today = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    DateTimePicker_Woche->SetDateTime(today);
    // Cleared after the picker has received its date, so that from here on a change of the picker
    // counts as the user's.
    IsOnload = false;
    UpdateControls();
    // Fits the smallest screen with its frame.
    resize(1000, 700);
}

// The data sets and sources are members and go before the base class deletes the child widgets.
// The handlers listed here use both, so they are cut first, and the controls are then detached
// from the sources so that none keeps a pointer to a destroyed one.
TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::~TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN()
{
    ADOQuery_Kursintervalle.AfterScroll = nullptr;
    ClientDataSet_Kursteilnehmer.AfterScroll = nullptr;
    DataSource_Kursteilnehmer.OnStateChange = nullptr;
    DataSource_Kunde_Leistungen.OnDataChange = nullptr;
    DateTimePicker_Woche->OnChange = nullptr;
    DetachDataControls(this);
}

// Asks the course query for its connection instead of using m_conn, which may be null when the
// shared connection was taken. Callers get a reference and need no check of their own, since a
// missing connection ends in an exception.
TConnection& TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::conn() const
{
    TConnection* c = ADOQuery_Kurse->Connection();
    if (!c)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
    return *c;
}

// Builds the upper part: week picker with its arrows, course list, week label and the grid of
// dates.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::buildKurse(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Woche:"), parent));
    DateTimePicker_Woche = new TOstraDevDbDateTimePicker(parent);
    DateTimePicker_Woche->setObjectName(QStringLiteral("DateTimePicker_Woche"));
    DateTimePicker_Woche->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker_Woche->setMinimumWidth(120);
    SetPickerWeekFormat(DateTimePicker_Woche);
    // SetWoche sets this picker itself, with IsOnload raised. Without the check that would call
    // SetWoche again from within.
    DateTimePicker_Woche->OnChange = [this](TOstraDevDbDateTimePicker*) {
        if (!IsOnload)
            CallGuarded([this] { SetWoche(Woche()); });
    };
    row->addWidget(DateTimePicker_Woche);
    const auto arrow = [parent, row](const char* name, Qt::ArrowType type, const QString& hint) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(type);
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    UpDown_WocheZurueck = arrow("UpDown_WocheZurueck", Qt::DownArrow, QStringLiteral("Eine Woche zurück"));
    UpDown_WocheVor = arrow("UpDown_WocheVor", Qt::UpArrow, QStringLiteral("Eine Woche vor"));
    // Both arrows step seven days from the day picked, so the weekday is kept; SetWoche does the
    // loading.
    connect(UpDown_WocheVor, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { SetWoche(IncDay(Woche(), 7)); }); });
    connect(UpDown_WocheZurueck, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { SetWoche(IncDay(Woche(), -7)); }); });
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Kurs:"), parent));
    ComboBox_Kurs = new TKursComboBox(parent);
    ComboBox_Kurs->setObjectName(QStringLiteral("ComboBox_Kurs"));
    ComboBox_Kurs->setMinimumWidth(260);
    // Opening the list offers every course of the location, also to a dialog opened for one.
    ComboBox_Kurs->OnDropDown = [this] { LoadKurse(false); };
    // Qt emits activated for a choice by the user and not when code changes the index, so
    // refilling or preselecting the list does not load dates. The choice has to reach m_kursID
    // first, because LoadKursintervalle reads the course from there.
    connect(ComboBox_Kurs, &QComboBox::activated, this, [this] {
        CallGuarded([this] {
            m_kursID = selectedKurs();
            LoadKursintervalle();
        });
    });
    row->addWidget(ComboBox_Kurs, 1);
    layout->addLayout(row);
    Label_Woche = new QLabel(parent);
    Label_Woche->setObjectName(QStringLiteral("Label_Woche"));
    layout->addWidget(Label_Woche);

    auto* grid = listGrid(parent, "OstraDevDbGrid_Kursintervalle", &DataSource_Kursintervalle);
    OstraDevDbGrid_Kursintervalle = grid;
    grid->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 32);
    grid->Columns().Add(QStringLiteral("Beginn"), QStringLiteral("Beginn"), 60);
    grid->Columns().Add(QStringLiteral("Ende"), QStringLiteral("Ende"), 52);
    TOstraDevColumn* bezeichnung =
        grid->Columns().Add(QStringLiteral("Bezeichnung"), QStringLiteral("Kursbezeichnung"), 220);
    bezeichnung->SetAutoWidth(true);
    bezeichnung->SetTextEllipsis(true);
    grid->Columns().Add(QStringLiteral("AFP"), QStringLiteral("Freie Plätze"), 80);
    grid->Columns()
        .Add(QStringLiteral("Kursort_Display"), QStringLiteral("Kursort"), 140)
        ->SetTextEllipsis(true);
    grid->Columns()
        .Add(QStringLiteral("Kursleiter_Display"), QStringLiteral("Kursleiter"), 160)
        ->SetTextEllipsis(true);
    // The limit 0 covers full dates as well as overbooked ones, whose number of free places is
    // negative.
    DrawRedAtMost(grid, QStringLiteral("AFP"), 0);
    grid->setMinimumHeight(120);
    layout->addWidget(grid, 1);
}

// Builds the left half, a chain of three steps: the category loads its customers, the search
// narrows them down, and the current customer loads the services that can be assigned.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::buildKunden(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label above its list, which is as wide as its longest entry ("--- Kundenkategorie
    // auswählen ---", a category and its count): beside it both left the participants too little.
    layout->addWidget(new QLabel(QStringLiteral("Kundenkategorie:"), parent));
    ComboBox_Kategorie = new QComboBox(parent);
    ComboBox_Kategorie->setObjectName(QStringLiteral("ComboBox_Kategorie"));
    ComboBox_Kategorie->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Index -1, a list without a selection, has no category to load. The entry's data holds the
    // category id, and 0 for the first entry, which stands for no choice.
    connect(ComboBox_Kategorie, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!IsOnload && index >= 0)
            CallGuarded([this, index] { LoadKategorieKunden(ComboBox_Kategorie->itemData(index).toInt()); });
    });
    layout->addWidget(ComboBox_Kategorie);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Suchen:"), parent));
    Edit_Suche = new QLineEdit(parent);
    Edit_Suche->setObjectName(QStringLiteral("Edit_Suche"));
    // The search filters the customers already loaded and sends no new query for them. An empty
    // field switches the filter off altogether. The services are reloaded explicitly, because the
    // filter can leave another customer, or none, as the current one.
    connect(Edit_Suche, &QLineEdit::textChanged, this, [this](const QString& text) {
        TADOQuery& kunden = *ADOQuery_Kurs_Kunden;
        if (text.isEmpty()) {
            kunden.SetFiltered(false);
            kunden.SetFilter(QString());
        } else {
            kunden.SetFilter(LikeDataSetFilter(true, QStringLiteral("Kunde"), text));
            kunden.SetFiltered(true);
        }
        CallGuarded([this] { LoadKundeLeistungen(); });
    });
    search->addWidget(Edit_Suche, 1);
    layout->addLayout(search);
    Label_KategorieHinweis = new QLabel(parent);
    Label_KategorieHinweis->setObjectName(QStringLiteral("Label_KategorieHinweis"));
    MakeHintLabel(Label_KategorieHinweis);
    layout->addWidget(Label_KategorieHinweis);
    OstraDevDbGrid_Kunden = listGrid(parent, "OstraDevDbGrid_Kunden", &DataSource_Kurs_Kunden);
    TOstraDevColumn* kunde =
        OstraDevDbGrid_Kunden->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 220);
    kunde->SetAutoWidth(true);
    kunde->SetTextEllipsis(true);
    layout->addWidget(OstraDevDbGrid_Kunden, 2);
    // Each move to another customer replaces the services below, so the Add button works with a
    // service of the customer shown.
    ADOQuery_Kurs_Kunden->AfterScroll = [this](TDataSet&) { CallGuarded([this] { LoadKundeLeistungen(); }); };
    OstraDevDbGrid_Leistungen = listGrid(parent, "OstraDevDbGrid_Leistungen", &DataSource_Kunde_Leistungen);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("Rezept_ID"), QStringLiteral("Nummer"), 90);
    TOstraDevColumn* leistung =
        OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("Leistung"), QStringLiteral("Leistung"), 160);
    leistung->SetAutoWidth(true);
    leistung->SetTextEllipsis(true);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    layout->addWidget(OstraDevDbGrid_Leistungen, 1);
}

// Builds the right half: the buttons that move customers in and out, the participants, and the
// period of the current participant.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::buildTeilnehmer(QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    Button_Hinzufuegen = new QPushButton(QStringLiteral("Hinzufügen >>"), parent);
    Button_Hinzufuegen->setObjectName(QStringLiteral("Button_Hinzufuegen"));
    Button_Hinzufuegen->setToolTip(QStringLiteral("Kursteilnehmer hinzufügen"));
    // Push buttons in a Qt dialog are auto-default otherwise, and Enter in one of the fields could
    // then add or remove a participant.
    Button_Hinzufuegen->setAutoDefault(false);
    Button_Entfernen = new QPushButton(QStringLiteral("<< Entfernen"), parent);
    Button_Entfernen->setObjectName(QStringLiteral("Button_Entfernen"));
    Button_Entfernen->setToolTip(QStringLiteral("Kursteilnehmer aus Kurs entfernen"));
    Button_Entfernen->setAutoDefault(false);
    middle->addWidget(Button_Hinzufuegen);
    middle->addWidget(Button_Entfernen);
    middle->addStretch();
    layout->addLayout(middle);
    connect(Button_Hinzufuegen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { AddTeilnehmer(); }); });
    connect(Button_Entfernen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { RemoveTeilnehmer(); }); });

    auto* right = new QVBoxLayout;
    auto* grid = listGrid(parent, "OstraDevDbGrid_Kursteilnehmer", &DataSource_Kursteilnehmer);
    OstraDevDbGrid_Kursteilnehmer = grid;
    // This column has no field; its draw style numbers the rows.
    TOstraDevColumn* nr = grid->Columns().Add();
    nr->SetDrawStyle(cdsIndex);
    nr->SetTitleCaption(QStringLiteral("Nr."));
    nr->SetWidth(30);
    TOstraDevColumn* teilnehmer = grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 180);
    teilnehmer->SetAutoWidth(true);
    teilnehmer->SetTextEllipsis(true);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Teilnahme ab"), 90);
    grid->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Teilnahme bis"), 90);
    grid->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    // The customer's contacts joined with " oder ": a long list ends in an ellipsis.
    grid->Columns().Add(QStringLiteral("Kontakt"), QStringLiteral("Kontakt"), 140)->SetTextEllipsis(true);
    // Room for the fixed columns and a readable name beside them.
    grid->setMinimumWidth(540);
    right->addWidget(grid, 1);
    auto* period = new QGridLayout;
    // The pickers are bound to the current participant through the data source, so changing a date
    // edits that row directly and raises DataChanged through the source's state handler.
    const auto picker = [this, parent](const char* name, const char* field) {
        auto* p = new TOstraDevDbDateTimePicker(parent);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->SetDataSource(&DataSource_Kursteilnehmer);
        p->SetDataField(QString::fromLatin1(field));
        p->setMinimumWidth(120);
        return p;
    };
    DBDateTimePicker_TeilnahmeAb = picker("DBDateTimePicker_TeilnahmeAb", "GueltigAb");
    // The start date must stay filled: together with the service's id it tells SaveTeilnehmer and
    // RemoveTeilnehmer which stored assignment is meant.
    DBDateTimePicker_TeilnahmeAb->NullAllowed = false;
    DBDateTimePicker_TeilnahmeAb->NullNotAllowedMsg =
        QStringLiteral("Das Datum \"Teilnahme ab\" darf nicht leer sein!");
    DBDateTimePicker_TeilnahmeBis = picker("DBDateTimePicker_TeilnahmeBis", "GueltigBis");
    period->addWidget(new QLabel(QStringLiteral("Teilnahme ab:"), parent), 0, 0);
    period->addWidget(DBDateTimePicker_TeilnahmeAb, 0, 1);
    period->addWidget(new QLabel(QStringLiteral("Teilnahme bis:"), parent), 0, 2);
    period->addWidget(DBDateTimePicker_TeilnahmeBis, 0, 3);
    period->addWidget(new QLabel(QStringLiteral("Leistung:"), parent), 1, 0);
    Label_Leistung = new QLabel(parent);
    Label_Leistung->setObjectName(QStringLiteral("Label_Leistung"));
    period->addWidget(Label_Leistung, 1, 1, 1, 3);
    // An empty fifth column takes the spare width, so labels and pickers stay together on the
    // left.
    period->setColumnStretch(4, 1);
    right->addLayout(period);
    layout->addLayout(right, 1);
}

// Lets a caller share its own lists of places and leaders; a null argument leaves the present list
// in use. Only the pointer is stored, so the data sets must outlive their use here. They must also
// be open and carry the key and name fields given in the constructor, otherwise the place and
// leader columns stay empty.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::SetLookupDataSets(TDataSet* Kursorte, TDataSet* Kursleiter)
{
    if (Kursorte)
        ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Kursort")).LookupDataSet = Kursorte;
    if (Kursleiter)
        ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Kursleiter")).LookupDataSet = Kursleiter;
}

// The day picked, without its time, and not the Monday of its week; callers that need the whole
// week apply StartOfTheWeek to it.
TDateTime TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::Woche() const
{
    return DateOf(DateTimePicker_Woche->DateTime());
}

// Moves the dialog to the week of the given day. The picker's handler is held off while the date
// is set, and IsOnload then gets back its former value instead of false, so a call made during
// loading does not end the loading state early.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::SetWoche(TDateTime Day)
{
    const bool loading = IsOnload;
    IsOnload = true;
    DateTimePicker_Woche->SetDateTime(DateOf(Day));
    IsOnload = loading;
    // Before a location is known, or while Load_KursAndIntervall is still at work, just the date
    // is taken over and no query is sent.
    if (m_standortID <= 0 || IsOnload)
        return;
    // The course list follows the week; a dialog showing one course keeps showing that one.
    LoadKurse(ComboBox_Kurs->count() == 1);
    // Works with m_kursID, which refilling the course list leaves as it was, so the same course is
    // shown in the new week.
    LoadKursintervalle();
}

// Fills the dialog for a location and, if one is given, for a course. LoadOnlyIntervalle keeps a
// course list that is already open, LoadOnlyKurse stops before the dates, and LocateIntervall
// moves to the series given in AIntervall_ID. The result tells whether the course list and, where
// requested, the dates are open; it does not tell whether the series was found.
bool TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::Load_KursAndIntervall(int AStandort_ID, bool LoadOnlyOneKurs,
                                                                  const QString& AKurs_ID,
                                                                  const QString& AIntervall_ID, int ASeriePos,
                                                                  bool RefKdLei, bool LoadOnlyIntervalle,
                                                                  bool LoadOnlyKurse, bool LocateIntervall)
{
    Q_UNUSED(ASeriePos);
    m_standortID = AStandort_ID;
    IsOnload = true;
    // This branch also loads the customer categories, not just the lists of places and leaders.
    if (RefKdLei) {
        // The dialog's own place and leader lists, unless the caller handed in its own.
        TADOQuery& orte = *ADOQuery_Kursorte;
        orte.Close();
        orte.SQL.Clear();
        orte.SQL.Add(
            QStringLiteral("SELECT CAST(Kursort_ID AS SIGNED) Kursort_ID, Bezeichnung FROM tab_kursorte "
                           "WHERE Standort_ID = ") +
            QString::number(m_standortID));
        orte.Open();
        TADOQuery& leiter = *ADOQuery_Kursleiter;
        leiter.Close();
        leiter.SQL.Clear();
        leiter.SQL.Add(QStringLiteral("SELECT Mitarbeiter_ID Kursleiter_ID, ") +
                       NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                       QStringLiteral(" Kursleiter FROM tab_mitarbeiter WHERE KursleiterFlag = 1"));
        leiter.Open();
        LoadKundenKategorien();
    }
    bool ok = true;
    // The course list is loaded again unless it is open and the caller wants the dates alone.
    // Limiting it to one course needs an id; with an empty one the whole location is listed.
    if (!(ADOQuery_Kurse->Active() && LoadOnlyIntervalle)) {
        m_kursID = AKurs_ID;
        LoadKurse(LoadOnlyOneKurs && !AKurs_ID.isEmpty());
        ok = ADOQuery_Kurse->Active();
    }
    if (!LoadOnlyKurse && !AKurs_ID.isEmpty()) {
        m_kursID = AKurs_ID;
        selectKurs(AKurs_ID);
        // With the flag raised LoadKursintervalle leaves the participants alone, since the right
        // row is found only by the Locate after it. The participants are loaded once the table
        // stands on that row.
        IsOnLocateKursIntervall = LocateIntervall;
        LoadKursintervalle();
        IsOnLocateKursIntervall = false;
        ok = ok && ADOQuery_Kursintervalle.Active();
        if (LocateIntervall && ADOQuery_Kursintervalle.Active()) {
            IsOnLocateKursIntervall = true;
            ADOQuery_Kursintervalle.Locate(QStringLiteral("Serien_ID"), AIntervall_ID);
            IsOnLocateKursIntervall = false;
        }
        LoadKursteilnehmer();
    }
    // From here on changes of the picker and the category count as the user's again.
    IsOnload = false;
    UpdateControls();
    return ok;
}

// Refills the course list for the location, or with just the course in m_kursID, and selects that
// course again. Without a location the list is left untouched.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKurse(bool OnlyOne)
{
    if (m_standortID <= 0)
        return;
    TADOQuery& kurse = *ADOQuery_Kurse;
    kurse.Close();
    kurse.SQL.Clear();
    kurse.SQL.Add(QStringLiteral(
        "SELECT CAST(Standort_ID AS SIGNED) Standort_ID,Kurs_ID,k.Bezeichnung FROM tab_kurse k"));
    // The join leaves out courses without a series. A course with three series yields three rows
    // here, which the GROUP BY below folds back into one entry.
    kurse.SQL.Add(QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Kurs_ID,Standort_ID)"));
    // A condition that is always true, so that each of the following lines can begin with AND
    // whether or not the course is limited.
    kurse.SQL.Add(QStringLiteral("WHERE 1"));
    kurse.SQL.Add(QStringLiteral("AND k.Standort_ID =") + QString::number(m_standortID));
    if (OnlyOne && !m_kursID.isEmpty())
        kurse.SQL.Add(QStringLiteral("AND k.Kurs_ID =") + sqlfString(m_kursID, true));
    kurse.SQL.Add(QStringLiteral("GROUP BY Kurs_ID"));
    kurse.SQL.Add(QStringLiteral("ORDER BY k.Bezeichnung, k.GueltigAb, k.GueltigBis "));
    kurse.Open();
    // Clearing and filling change the current index several times; signals stay blocked until the
    // former course is selected again.
    const QSignalBlocker block(ComboBox_Kurs);
    ComboBox_Kurs->clear();
    for (kurse.First(); !kurse.Eof(); kurse.Next())
        ComboBox_Kurs->addItem(kurse.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
                               kurse.FieldByName(QStringLiteral("Kurs_ID")).AsString());
    selectKurs(m_kursID);
}

// An empty text stands for no selection, and LoadKursintervalle then shows no dates.
QString TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::selectedKurs() const
{
    return ComboBox_Kurs->currentIndex() < 0 ? QString() : ComboBox_Kurs->currentData().toString();
}

// Signals are blocked, so selecting here loads nothing. A course that is not in the list gives
// index -1 and leaves the box without a selection.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::selectKurs(const QString& Kurs_ID)
{
    const QSignalBlocker block(ComboBox_Kurs);
    ComboBox_Kurs->setCurrentIndex(ComboBox_Kurs->findData(Kurs_ID));
}

// Builds the dates of the selected week anew and, unless a caller is still looking for a row,
// loads the participants of the date it ends on. Participants are closed on the way, so pending
// edits must have been saved or discarded before.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKursintervalle()
{
    TMemTable& dates = ADOQuery_Kursintervalle;
    // The series is remembered before the table is recreated, so that a reload or a change of week
    // returns to the same series if it has a date there.
    const QString serie = dates.Active() && !dates.IsEmpty()
                              ? dates.FieldByName(QStringLiteral("Serien_ID")).AsString()
                              : QString();
    ClientDataSet_Kursteilnehmer.Close();
    // The flag may already have been raised by Load_KursAndIntervall. Its former value is put back
    // at the end and also decides whether participants are loaded here.
    const bool locating = IsOnLocateKursIntervall;
    IsOnLocateKursIntervall = true;
    dates.DisableControls();
    dates.CreateDataSet();
    // A row is one day of the week: its dates show their times.
    for (const char* name : {"Beginn", "Ende"})
        dates.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("HH:mm");
    const TDateTime monday = StartOfTheWeek(Woche());
    // Without a course the table stays open but empty. The values follow the order of the field
    // definitions in the constructor; the last one, TmpAFP, stays null so that the free places
    // come from the database counts.
    if (!m_kursID.isEmpty())
        for (const TKursTerminZeile& z :
             LadeKursTermine(conn(), m_standortID, m_kursID, monday, IncDay(monday, 6), false))
            dates.AppendRecord({z.Standort_ID, z.Kurs_ID, z.Serien_ID, z.Kursleiter_ID, z.Kursort_ID,
                                z.SerieIntervall, z.SeriePos, z.AnzTN, z.MaxTeilnehmer, z.Beginn, z.Ende,
                                z.Bezeichnung, z.Beschreibung, QVariant()});
    dates.First();
    if (!serie.isEmpty())
        dates.Locate(QStringLiteral("Serien_ID"), serie);
    dates.EnableControls();
    IsOnLocateKursIntervall = locating;
    // The call fills the year too, because a week around New Year can belong to the year before or
    // after its days. Both values have to be there before the label text is put together.
    int week = 0;
    int year = 0;
    week = WeekOfTheYear(monday, year);
    // With no dates there is no row to read DisplayWoche from, and the label shows just the week
    // number and year.
    Label_Woche->setText(
        QStringLiteral("KW: %1 %2  ").arg(week).arg(year) +
        (dates.IsEmpty() ? QString() : dates.FieldByName(QStringLiteral("DisplayWoche")).AsString()));
    // A caller that raised the flag picks its row first and then loads the participants itself.
    if (!locating)
        LoadKursteilnehmer();
    UpdateControls();
}

// The day of the current date row without its time, or NullDate when there is none. AddTeilnehmer
// uses it as the start of a new participation.
TDateTime TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::selectedDatum() const
{
    const TMemTable& dates = ADOQuery_Kursintervalle;
    if (!dates.Active() || dates.IsEmpty())
        return NullDate;
    return dayOf(dates.FieldByName(QStringLiteral("Beginn")));
}

// Loads the participants of the current date. The client data set is closed first and loses any
// edits it holds, so this must not run while changes are pending.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKursteilnehmer()
{
    TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    list.Close();
    const TDateTime day = selectedDatum();
    // Without a date the list stays closed, and UpdateControls takes a closed list as the sign
    // that nobody can be added.
    if (IsNullDate(day)) {
        UpdateControls();
        return;
    }
    const QString serie = ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Serien_ID")).AsString();
    // Only the text of the source query is set; opening the client data set fetches the rows
    // through the provider.
    setSQL(*ADOQuery_Kursteilnehmer, KursTeilnehmerSQL(m_standortID, serie, day));
    list.Open();
    list.SetIndexFieldNames(QStringLiteral("Kunde"));
    for (const char* name : {"GueltigAb", "GueltigBis"})
        list.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    list.FieldByName(QStringLiteral("GueltigAb")).SetDisplayLabel(QStringLiteral("Teilnahme ab"));
    list.FieldByName(QStringLiteral("GueltigBis")).SetDisplayLabel(QStringLiteral("Teilnahme bis"));
    list.First();
    UpdateControls();
}

// Fills the categories with id, name and number of customers, shown for example as "Name (12)".
// The first entry carries the id 0 and is a prompt, not a category.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKundenKategorien()
{
    const QSignalBlocker block(ComboBox_Kategorie);
    ComboBox_Kategorie->clear();
    const TSqlRows rows = conn().Select(KundenKategorienSQL(m_standortID));
    ComboBox_Kategorie->addItem(rows.Rows.isEmpty() ? QStringLiteral("--- Keine Daten vorhanden ---")
                                                    : QStringLiteral("--- Kundenkategorie auswählen ---"),
                                0);
    for (const QVariantList& row : rows.Rows)
        ComboBox_Kategorie->addItem(row.at(1).toString() + QStringLiteral(" (") + row.at(2).toString() +
                                        QLatin1Char(')'),
                                    row.at(0).toInt());
    // Signals are blocked, so the selection does not trigger loading; the call after it empties
    // the customers and sets the hint.
    ComboBox_Kategorie->setCurrentIndex(0);
    LoadKategorieKunden(0);
}

// Loads the customers of a category; 0 leaves the list closed and explains why the search finds
// nobody. The services are closed first because they belong to a customer of the old list.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKategorieKunden(int Kategorie)
{
    TADOQuery& kunden = *ADOQuery_Kurs_Kunden;
    ADOQuery_Kunde_Leistungen->Close();
    kunden.Close();
    if (Kategorie > 0) {
        setSQL(kunden, KategorieKundenSQL(Kategorie, m_standortID));
        kunden.Open();
    }
    // The search looks only among the customers of the category chosen.
    QString hinweis;
    // The first entry is the prompt, so more than one entry means there are categories to choose
    // from. With the prompt alone, the hint says that the location has no customer to offer.
    if (Kategorie <= 0)
        hinweis =
            ComboBox_Kategorie->count() > 1
                ? QStringLiteral("„Suchen:“ findet nur Kunden der gewählten Kundenkategorie. Wählen Sie "
                                 "zuerst oben eine Kundenkategorie.")
                : QStringLiteral("Kein aktiver Kunde dieses Standorts hat eine offene Verordnung oder "
                                 "einen offenen Vertrag, daher findet „Suchen:“ niemanden.");
    Label_KategorieHinweis->setText(hinweis);
    // A category that was chosen needs no hint, and the hidden label gives its room to the lists.
    Label_KategorieHinweis->setVisible(!hinweis.isEmpty());
    LoadKundeLeistungen();
}

// Loads the services of the current customer. The old ones are closed in any case, so with no
// customer left the grid is empty and the Add button is off, and a service of the previous
// customer cannot be assigned.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::LoadKundeLeistungen()
{
    TADOQuery& kunden = *ADOQuery_Kurs_Kunden;
    TADOQuery& leistungen = *ADOQuery_Kunde_Leistungen;
    leistungen.Close();
    if (kunden.Active() && !kunden.IsEmpty()) {
        // The customer row carries the kind of service its category stands for, and the query for
        // the services is chosen by it.
        const int kind = kunden.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
        setSQL(leistungen, KundeLeistungenSQL(kind, m_standortID,
                                              kunden.FieldByName(QStringLiteral("Kunden_ID")).AsString()));
        leistungen.Open();
    }
    UpdateControls();
}

// Sets the flag and at once locks or frees the controls that depend on it.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::setDataChanged(bool Value)
{
    DataChanged = Value;
    UpdateControls();
}

// Shows the free places of the current date with the unsaved changes counted in: with 12 places
// and 9 participants, adding one makes the list 10 long and leaves 2. The value lives in the
// memory table until the dates are loaded again.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::recomputeFreiePlaetze()
{
    TMemTable& dates = ADOQuery_Kursintervalle;
    if (!dates.Active() || dates.IsEmpty())
        return;
    // Editing and posting a row of the dates must not be taken for a move to another date, which
    // would reload the participants.
    const bool locating = IsOnLocateKursIntervall;
    IsOnLocateKursIntervall = true;
    dates.Edit();
    dates.FieldByName(QStringLiteral("TmpAFP"))
        .SetAsInteger(dates.FieldByName(QStringLiteral("MaxTeilnehmer")).AsInteger() -
                      ClientDataSet_Kursteilnehmer.RecordCount());
    dates.Post();
    IsOnLocateKursIntervall = locating;
}

// Assigns the current customer with the current service to the selected date, in memory until it
// is saved. Nothing happens unless there are a customer, a service, an open participant list and a
// date.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::AddTeilnehmer()
{
    TADOQuery& kunden = *ADOQuery_Kurs_Kunden;
    TADOQuery& leistungen = *ADOQuery_Kunde_Leistungen;
    TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    const TDateTime day = selectedDatum();
    if (!kunden.Active() || kunden.IsEmpty() || !leistungen.Active() || leistungen.IsEmpty() ||
        !list.Active() || IsNullDate(day))
        return;
    // An open change to another participant's period is finished first, before the search and the
    // new row move the cursor away from it.
    if (editing(list))
        list.Post();
    const QString kunde = kunden.FieldByName(QStringLiteral("Kunde")).AsString();
    const QString kundenID = kunden.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const int standort = kunden.FieldByName(QStringLiteral("StandortID")).AsInteger();
    // Customer and location decide here, not the service: someone who already takes part through a
    // prescription cannot be added again through a contract.
    if (list.Locate(QStringLiteral("Kunden_ID;Standort_ID"), QVariantList{kundenID, standort})) {
        MessageDlg(kunde + QStringLiteral(" ist dieser Kursdurchführung bereits zugewiesen"), mtInformation,
                   mbOK);
        return;
    }
    // The row gets the update status usInserted, by which SaveTeilnehmer knows it as new and
    // RemoveTeilnehmer knows that the database has nothing to delete.
    list.Append();
    list.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort);
    list.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(kundenID);
    // The id of the service links the participation to its prescription or contract;
    // UpdateControls reads the kind of service from its first letters.
    list.FieldByName(QStringLiteral("RKV_ID"))
        .SetAsString(leistungen.FieldByName(QStringLiteral("Rezept_ID")).AsString());
    list.FieldByName(QStringLiteral("Serien_ID"))
        .SetAsString(ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Serien_ID")).AsString());
    // Participation starts on the day of the selected date. The end is not set and stays open
    // until the user enters one.
    list.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(day);
    list.FieldByName(QStringLiteral("Kunde")).SetAsString(kunde);
    // Copied as a raw value, so that a null stays null and does not turn into 0 or an empty text.
    list.FieldByName(QStringLiteral("VRE")).SetValue(leistungen.FieldByName(QStringLiteral("VRE")).Value());
    list.FieldByName(QStringLiteral("Vertragsmodell"))
        .SetValue(leistungen.FieldByName(QStringLiteral("Vertragsmodell")).Value());
    list.FieldByName(QStringLiteral("Bereich")).SetAsString(QStringLiteral("R"));
    list.FieldByName(QStringLiteral("BZ")).SetAsInteger(0);
    list.Post();
    // The list is sorted by name again and the new customer looked up afterwards, so the period
    // pickers work on the row just added.
    list.SetIndexFieldNames(QStringLiteral("Kunde"));
    list.Locate(QStringLiteral("Kunden_ID"), kundenID);
    setDataChanged(true);
    // Full dates are only shown, never refused.
    recomputeFreiePlaetze();
}

// Takes the current participant out of the list after a confirmation. The database is not touched
// before saving.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::RemoveTeilnehmer()
{
    TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    if (!list.Active() || list.IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Soll der Teilnehmer aus dem Kurs entfernt werden?"), mtConfirmation,
                   mbYes | mbNo) != mrYes)
        return;
    // An open edit of a row about to be deleted is thrown away, not posted.
    if (editing(list))
        list.Cancel();
    // A row added in this session was not stored yet and simply disappears. A stored one must be
    // remembered in m_entfernt before the Delete, as its values are read from the current row.
    if (list.UpdateStatus() != usInserted) {
        // The assignment shown, found by the start it was loaded with.
        const TField& ab = list.FieldByName(QStringLiteral("GueltigAb"));
        // The stored assignment still has the start it was loaded with. If the user moved the
        // start from the 1st to the 8th and then removes the participant, the record to delete is
        // the one of the 1st. The current value is used only when there is no old one.
        const QVariant loaded = ab.OldValue();
        m_entfernt << TKursTeilnehmerEntfernt{
            list.FieldByName(QStringLiteral("RKV_ID")).AsString(),
            VarIsAssigned(loaded) && !loaded.isNull() ? DateOf(VariantToDateTime(loaded)) : dayOf(ab)};
    }
    list.Delete();
    setDataChanged(true);
    recomputeFreiePlaetze();
}

// Counts removals, an edit still open and posted changes. It looks at the data itself and not at
// DataChanged, which only serves to lock the navigation and reloading.
bool TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::HasChanges() const
{
    const TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    return !m_entfernt.isEmpty() || (list.Active() && (editing(list) || list.ChangeCount() > 0));
}

// Collects the removed, new and changed participations and writes them in one go. True means there
// is nothing left to save, which includes having had no changes; false means the write did not
// happen or found duplicates, and the edits are then kept for another try.
bool TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::SaveTeilnehmer()
{
    TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    if (list.Active() && editing(list)) {
        // Brings what stands in the controls into the record first. An edit that changed nothing
        // is cancelled, since posting it could make the row look modified.
        list.UpdateRecord();
        if (!DataSetHasChanges(&list) && editing(list))
            list.Cancel();
        else if (editing(list))
            list.Post();
    }
    TKursTeilnehmerAenderungen changes;
    changes.StandortID = m_standortID;
    // Without a current date there is no series to save to; the empty id leads to the message
    // below instead of a write.
    changes.Serien_ID = ADOQuery_Kursintervalle.Active() && !ADOQuery_Kursintervalle.IsEmpty()
                            ? ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Serien_ID")).AsString()
                            : QString();
    changes.Entfernt = m_entfernt;
    if (list.Active()) {
        // The loop walks through the whole list, so the user's row is remembered and the controls
        // are held still meanwhile.
        const TBookmark here = list.GetBookmark();
        list.DisableControls();
        for (list.First(); !list.Eof(); list.Next()) {
            const TField& ab = list.FieldByName(QStringLiteral("GueltigAb"));
            const TField& bis = list.FieldByName(QStringLiteral("GueltigBis"));
            if (list.UpdateStatus() == usInserted) {
                changes.Neu << TKursTeilnehmerNeu{list.FieldByName(QStringLiteral("RKV_ID")).AsString(),
                                                  list.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                                  list.FieldByName(QStringLiteral("Kunde")).AsString(),
                                                  dayOf(ab), dayOf(bis)};
            } else if (list.UpdateStatus() == usModified) {
                // AltAb is the start as loaded and identifies the stored assignment, even if the
                // start itself was changed. The two flags tell which end of the period differs:
                // entering an end where there was none sets only BisGeaendert. A row whose dates
                // were put back to their old values is left out.
                TKursTeilnehmerGeaendert g;
                g.RKV_ID = list.FieldByName(QStringLiteral("RKV_ID")).AsString();
                g.AltAb = DateOf(VariantToDateTime(ab.OldValue()));
                g.AbGeaendert = !sameDay(ab.OldValue(), ab.Value());
                g.GueltigAb = dayOf(ab);
                g.BisGeaendert = !sameDay(bis.OldValue(), bis.Value());
                g.GueltigBis = dayOf(bis);
                if (g.AbGeaendert || g.BisGeaendert)
                    changes.Geaendert << g;
            }
        }
        if (here && list.BookmarkValid(here))
            list.GotoBookmark(here);
        list.EnableControls();
    }
    // Nothing to write: leftover edits are dropped, the controls are freed and a message gives the
    // reason. It returns true so that closing the dialog is not held up.
    if (changes.IsEmpty() || changes.Serien_ID.isEmpty()) {
        list.CancelUpdates();
        m_entfernt.clear();
        setDataChanged(false);
        MessageDlg(changes.Serien_ID.isEmpty()
                       ? QStringLiteral("Es wurde nichts gespeichert: Es ist kein Kurstermin ausgewählt.")
                       : QStringLiteral("Es wurde nichts gespeichert: An den Teilnehmern dieses Kurstermins "
                                        "wurde nichts geändert."),
                   mtInformation, mbOK);
        return true;
    }
    QStringList doppelt;
    bool ohneDoppelte = false;
    // Two outcomes have to be told apart: InteractiveSave returns false when the write did not go
    // through, while ohneDoppelte is the answer of the write itself. In the first case the method
    // leaves with list and m_entfernt unchanged.
    if (!InteractiveSave(conn(), KursGesperrtText(),
                         [&] { ohneDoppelte = SpeichereKursTeilnehmer(conn(), changes, doppelt); }))
        return false;
    // The check in AddTeilnehmer sees only the loaded list. Here the write reports customers it
    // found assigned already; they are named to the user, and the changes stay pending so that
    // they can be corrected.
    if (!ohneDoppelte) {
        QStringList lines;
        for (const QString& name : doppelt)
            lines << name + QStringLiteral(" ist dieser Kursdurchführung bereits zugewiesen");
        MessageDlg(MessageListLines(lines).join(QLatin1Char('\n')), mtInformation, mbOK);
        return false;
    }
    // Removed, new and changed participations all affect what a service is assigned to, so the ids
    // of all three groups are reported, and only after the write has succeeded.
    QStringList rkv;
    for (const TKursTeilnehmerEntfernt& e : changes.Entfernt)
        rkv << e.RKV_ID;
    for (const TKursTeilnehmerNeu& n : changes.Neu)
        rkv << n.RKV_ID;
    for (const TKursTeilnehmerGeaendert& g : changes.Geaendert)
        rkv << g.RKV_ID;
    MeldeKurszuordnungen(conn(), changes.StandortID, rkv);
    // Set only after a successful write, so closing the dialog without one does not raise it.
    RefreshOnClose = true;
    m_entfernt.clear();
    // The written rows become the new base of the list, so HasChanges no longer counts them. This
    // and clearing m_entfernt come before the reload, which starts from a state without pending
    // changes.
    list.MergeChangeLog();
    DataChanged = false;
    // What the database holds now: the free places read back, the participants as stored.
    LoadKursintervalle();
    UpdateControls();
    return true;
}

// Drops all pending changes without asking. The open edit is ended first, then the posted ones are
// undone; loading the dates again brings back the participants and the free places from the
// database.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::DiscardTeilnehmer()
{
    TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    if (list.Active()) {
        list.Cancel();
        list.CancelUpdates();
    }
    m_entfernt.clear();
    DataChanged = false;
    LoadKursintervalle();
}

// Brings buttons, period pickers, navigation and the service label in line with the data. It is
// called from many handlers, also with data sets closed, so each state is tested before a field is
// read.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::UpdateControls()
{
    if (!Button_Uebernehmen)
        return;
    const TClientDataSet& list = ClientDataSet_Kursteilnehmer;
    const TADOQuery& leistungen = *ADOQuery_Kunde_Leistungen;
    // The open participant list stands for a selected date, as LoadKursteilnehmer leaves it closed
    // without one.
    Button_Hinzufuegen->setEnabled(leistungen.Active() && !leistungen.IsEmpty() && list.Active());
    const bool teilnehmer = list.Active() && !list.IsEmpty();
    Button_Entfernen->setEnabled(teilnehmer);
    // A period belongs to a participant: without one the fields take no input, which would make
    // a row of nobody.
    DBDateTimePicker_TeilnahmeAb->setEnabled(teilnehmer);
    DBDateTimePicker_TeilnahmeBis->setEnabled(teilnehmer);
    const bool changes = HasChanges();
    Button_Uebernehmen->setEnabled(changes);
    Button_Verwerfen->setEnabled(changes);
    // Moving to another week, course or date would reload the participants and lose the pending
    // edits, so these stay locked until saving or discarding clears DataChanged.
    for (QWidget* w :
         std::initializer_list<QWidget*>{OstraDevDbGrid_Kursintervalle, ComboBox_Kurs, DateTimePicker_Woche,
                                         UpDown_WocheVor, UpDown_WocheZurueck})
        w->setEnabled(!DataChanged);
    QString leistung;
    if (list.Active() && !list.IsEmpty()) {
        const QString id = list.FieldByName(QStringLiteral("RKV_ID")).AsString();
        // The first two letters of the id tell the kind of service: a contract shows the name of
        // its model, the two kinds of prescription a fixed text. With another prefix the label
        // stays empty.
        if (id.startsWith(QLatin1String("VG")))
            leistung = list.FieldByName(QStringLiteral("Vertragsmodell")).AsString();
        else if (id.startsWith(QLatin1String("RR")))
            leistung = QStringLiteral("VO Rehasport");
        else if (id.startsWith(QLatin1String("FR")))
            leistung = QStringLiteral("VO Funktionstraining");
    }
    Label_Leistung->setText(leistung);
}

// Returns whether the dialog may close. Answering No closes it and gives up the changes; answering
// Yes closes it only if saving worked and nothing is pending afterwards.
bool TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::closeQuery()
{
    if (!HasChanges())
        return true;
    if (MessageDlg(QStringLiteral("Änderungen speichern?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return true;
    return SaveTeilnehmer() && !HasChanges();
}

// Any result other than mrOk reaches the caller as mrCancel.
int TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::ShowModal()
{
    return exec() == mrOk ? mrOk : mrCancel;
}

// The flag is raised before the base class runs, because ending the dialog can bring a close
// event, and closeEvent would otherwise ask about the changes a second time.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::done(int result)
{
    m_closing = true;
    QDialog::done(result);
}

// Handles closing by the window's frame, which does not pass through the buttons and so has to ask
// here.
void TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        // Starts as false, so the dialog stays open if closeQuery ends without giving an answer.
        bool close = false;
        CallGuarded([this, &close] { close = closeQuery(); });
        if (!close) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

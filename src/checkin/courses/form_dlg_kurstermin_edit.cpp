/*
 * Edits one course and the list of its intervals in a modal dialog and writes both in one
 * transaction. Load_Kurs opens the course row, the look-up lists and the intervals; data-aware
 * controls then change local copies, while data source events keep the buttons and the details
 * panel in step. SaveKurs flushes the editors, posts the open interval, checks the dates and calls
 * writeAll, which makes missing ids, builds the SQL, runs it and reloads. IsOnloadData quiets
 * handlers during loading, and m_reservedIntervals holds the ids of new intervals until they are
 * written or the dialog ends.
 */
#include "checkin/courses/form_dlg_kurstermin_edit.h"

#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurseinrichtung.h"
#include "checkin/courses/kursserie.h"
#include "checkin/courses/kurswidgets.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/hintlabel.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/transaction.h"
#include "prescriptions/aerzte.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The table names serve twice: in the INSERT and UPDATE statements of writeAll and as the key
// under which new ids are made and their reservations are deleted.
const QString TabKurse = QStringLiteral("tab_kurse");
const QString TabKursSerien = QStringLiteral("tab_kurs_serien");

// True while the current record holds input that is not posted yet. The course row stays in such a
// state until the save, so for the course this is also the test for changes.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

QString q(const QString& text)
{
    return sqlfString(text, true);
}

// Cuts the time off so that dates compare by day. A null field becomes NullDate, which checkDates
// reads as an open end.
TDateTime dayOf(const TField& f)
{
    return f.IsNull() ? NullDate : DateOf(f.AsDateTime());
}

// The minimum width is the caption's own size hint, so a narrow dialog cannot cut the text.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setMinimumWidth(l->sizeHint().width());
    return l;
}

} // namespace

TFORM_DLG_KURSTERMIN_EDIT::TFORM_DLG_KURSTERMIN_EDIT(QWidget* AOwner, TConnection* AConnection)
    : QDialog(AOwner), m_conn(AConnection)
{
    setObjectName(QStringLiteral("FORM_DLG_KURSTERMIN_EDIT"));
    setWindowTitle(QStringLiteral("Kurs und Kursintervalle bearbeiten"));
    setModal(true);

    TConnection* c = m_conn ? m_conn : DMConnection();
    ADOQuery_Kurs = std::make_unique<TADOQuery>(c);
    ADOQuery_Kurs->Name = QStringLiteral("ADOQuery_Kurs");
    // Posting only changes the local copy; the save writes the row itself.
    ADOQuery_Kurs->LockType = ltBatchOptimistic;
    // This query just fetches the intervals. It can be read-only because changes collect in the
    // change log of ClientDataSet_KursSerien, from which writeAll builds its statements.
    ADOQuery_KursSerien = std::make_unique<TADOQuery>(c);
    ADOQuery_KursSerien->Name = QStringLiteral("ADOQuery_KursSerien");
    ADOQuery_KursSerien->LockType = ltReadOnly;
    ADOQuery_Kursorte = std::make_unique<TADOQuery>(c);
    ADOQuery_Kursorte->LockType = ltReadOnly;
    ADOQuery_Kursleiter = std::make_unique<TADOQuery>(c);
    ADOQuery_Kursleiter->LockType = ltReadOnly;
    ADOQuery_Aerzte = std::make_unique<TADOQuery>(c);
    ADOQuery_Aerzte->LockType = ltReadOnly;

    DataSetProvider_KursSerien.Name = QStringLiteral("DataSetProvider_KursSerien");
    DataSetProvider_KursSerien.DataSet = ADOQuery_KursSerien.get();
    ClientDataSet_KursSerien.Name = QStringLiteral("ClientDataSet_KursSerien");
    ClientDataSet_KursSerien.SetProvider(&DataSetProvider_KursSerien);
    // The calculated field and the three look-up fields live in the client dataset alone. writeAll
    // collects fields of kind fkData, so these stay out of the INSERT and UPDATE statements.
    ClientDataSet_KursSerien.AddCalcField(QStringLiteral("Tag"), ftString, 2);
    ClientDataSet_KursSerien.AddLookupField(QStringLiteral("Intervall"), ftString, 15,
                                            QStringLiteral("SerieIntervall"), &ClientDataSet_Intervall,
                                            QStringLiteral("ID"), QStringLiteral("Intervall"));
    ClientDataSet_KursSerien.AddLookupField(QStringLiteral("Kursort"), ftString, 45,
                                            QStringLiteral("Kursort_ID"), ADOQuery_Kursorte.get(),
                                            QStringLiteral("Kursort_ID"), QStringLiteral("Kursort"));
    ClientDataSet_KursSerien.AddLookupField(QStringLiteral("Kursleiter"), ftString, 512,
                                            QStringLiteral("Kursleiter_ID"), ADOQuery_Kursleiter.get(),
                                            QStringLiteral("Kursleiter_ID"), QStringLiteral("Kursleiter"));
    // Shows the weekday on which an interval falls, taken from its first day: with German day
    // names a start on a Monday gives "Montag", cut to "Mo". A daily interval has no single
    // weekday and shows "--", as does one without a start date.
    ClientDataSet_KursSerien.OnCalcFields = [](TDataSet& ds) {
        const TField& ab = ds.FieldByName(QStringLiteral("GueltigAb"));
        QString tag = QStringLiteral("--");
        if (!ab.IsNull() && ds.FieldByName(QStringLiteral("SerieIntervall")).AsInteger() != kiTaeglich)
            tag = FormatDateTime(QStringLiteral("dddd"), ab.AsDateTime()).left(2);
        ds.FieldByName(QStringLiteral("Tag")).SetAsString(tag);
    };
    ClientDataSet_KursSerien.OnNewRecord = [this](TDataSet& ds) { newIntervall(ds); };
    // The table keeps times as minutes since midnight, while the editors work on the DATETIME
    // columns Beginn and Ende. Each post carries the edited time back, so 08:45 becomes 525 in
    // Zeit_Start or Zeit_Ende; an empty time leaves the minutes as they are.
    ClientDataSet_KursSerien.BeforePost = [](TDataSet& ds) {
        for (const auto& [from, to] : {std::pair{"Beginn", "Zeit_Start"}, std::pair{"Ende", "Zeit_Ende"}}) {
            const TField& time = ds.FieldByName(QLatin1String(from));
            if (!time.IsNull())
                ds.FieldByName(QLatin1String(to)).SetAsInteger(KursMinuten(time.AsDateTime()));
        }
    };

    ClientDataSet_Intervall.Name = QStringLiteral("ClientDataSet_Intervall");
    ClientDataSet_Intervall.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ClientDataSet_Intervall.FieldDefs().Add(QStringLiteral("Intervall"), ftString, 25);

    DataSource_Kurs.SetDataSet(ADOQuery_Kurs.get());
    DataSource_KursSerien.SetDataSet(&ClientDataSet_KursSerien);
    DataSource_Intervall.SetDataSet(&ClientDataSet_Intervall);
    DataSource_Kursorte.SetDataSet(ADOQuery_Kursorte.get());
    DataSource_Kursleiter.SetDataSet(ADOQuery_Kursleiter.get());
    DataSource_Aerzte.SetDataSet(ADOQuery_Aerzte.get());
    DataSource_Kurs.OnStateChange = [this](TDataSource&) { UpdateButtons(); };
    // Reacts to a change of the KoronarFlag field itself; a notification without a field is
    // ignored. While loading, the handler stays quiet and Load_Kurs or reload calls syncArzt once
    // at the end.
    DataSource_Kurs.OnDataChange = [this](TDataSource&, TField* field) {
        if (field && field->FieldName().compare(QLatin1String("KoronarFlag"), Qt::CaseInsensitive) == 0 &&
            !IsOnloadData)
            syncArzt();
    };
    // Starting to edit an interval, for instance by typing into one of its controls, opens the
    // details panel through this event and enables the save button.
    DataSource_KursSerien.OnStateChange = [this](TDataSource&) {
        intervallState();
        UpdateButtons();
    };

    auto* layout = new QVBoxLayout(this);
    buildKurs(this);
    buildIntervalle(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& caption, const QString& hint) {
        return AddDialogButton(this, buttons, name, caption, hint);
    };
    Button_Uebernehmen =
        button("Button_Uebernehmen", QStringLiteral("Übernehmen"), QStringLiteral("Speichern"));
    Button_Schliessen =
        button("Button_Schliessen", QStringLiteral("Schließen"), QStringLiteral("Speichern und schließen"));
    Button_Abbrechen = button("Button_Abbrechen", QStringLiteral("Abbrechen"),
                              QStringLiteral("Schließen ohne zu speichern"));
    // The boxes are found by the object names that buildKurs and buildIntervalle give them.
    // Renaming one there without changing it here would make findChild return null.
    layout->addWidget(findChild<QGroupBox*>(QStringLiteral("GroupBox_Kurs")));
    layout->addWidget(findChild<QGroupBox*>(QStringLiteral("GroupBox_Intervalle")), 1);
    layout->addLayout(buttons);

    // Saves without a question and leaves the dialog open, showing the reloaded rows.
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SaveKurs(false); }); });
    // SaveKurs(true) also returns true when the user answers the question with no, so the dialog
    // closes after a save and after a declined one. It stays open when a check or the write fails.
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            if (SaveKurs(true))
                done(mrCancel);
        });
    });
    // Ends the dialog without a question. Pending changes exist just in the local copies and go
    // with them; ids already made for intervals are given back in done.
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(Button_NeuerIntervall, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { NeuerKursintervall(); }); });

    LoadChildren(this);
    OstraDevChevronPanel_Details->Collapse();
    // Nothing is loaded yet; UpdateButtons sets both buttons again at the end of Load_Kurs.
    Button_Uebernehmen->setEnabled(false);
    Button_NeuerIntervall->setEnabled(false);
    resize(820, 680);
}

// Gives back ids that are still reserved, also when the dialog is destroyed without passing
// through done. After done released them the list is empty and the call does nothing. An exception
// must not leave a destructor, hence the empty catch.
TFORM_DLG_KURSTERMIN_EDIT::~TFORM_DLG_KURSTERMIN_EDIT()
{
    try {
        releaseReservations();
    } catch (...) {
    }
    // The handlers use widgets and datasets of this dialog, so they are taken off before teardown
    // can trigger them. The child widgets are deleted by the QWidget base class after this class's
    // members are gone, so the controls are detached from the data sources first.
    DataSource_Kurs.OnStateChange = nullptr;
    DataSource_Kurs.OnDataChange = nullptr;
    DataSource_KursSerien.OnStateChange = nullptr;
    DetachDataControls(this);
}

// Takes the connection from the course query, so a save uses the one the dialog was opened with,
// be it the caller's or the data module's. Without one it throws, so callers can use the reference
// unchecked.
TConnection& TFORM_DLG_KURSTERMIN_EDIT::conn() const
{
    TConnection* c = ADOQuery_Kurs->Connection();
    if (!c)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
    return *c;
}

// Builds the upper box. The local helpers bind a control to DataSource_Kurs by field name, so
// typing puts the course row into edit state and thereby enables the save button.
void TFORM_DLG_KURSTERMIN_EDIT::buildKurs(QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral(" Kurs "), parent);
    box->setObjectName(QStringLiteral("GroupBox_Kurs"));
    auto* grid = new QGridLayout(box);
    const auto edit = [this, box](const char* name, const char* field) {
        auto* e = new TDBEdit(box);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Kurs);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    };
    const auto picker = [this](QWidget* parent, const char* name, TDataSource* source, const char* field,
                               const QString& format) {
        auto* p = new TOstraDevDbDateTimePicker(parent);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(format);
        p->SetDataSource(source);
        p->SetDataField(QString::fromLatin1(field));
        // The length of the format tells dates from times: "dd.MM.yyyy" has 10 characters and gets
        // 120 pixels, while "HH:mm" has 5 and would get 80.
        p->setMinimumWidth(format.size() > 6 ? 120 : 80);
        return p;
    };
    const auto check = [this, box](const char* name, const QString& caption, const char* field) {
        auto* c = new TDBCheckBox(caption, box);
        c->setObjectName(QString::fromLatin1(name));
        // The flags are stored as numbers. These two texts must match what Load_Kurs sets for a
        // new course (1 and 0) and what syncArzt compares with.
        c->SetValueChecked(QStringLiteral("1"));
        c->SetValueUnchecked(QStringLiteral("0"));
        c->SetDataSource(&DataSource_Kurs);
        c->SetDataField(QString::fromLatin1(field));
        return c;
    };

    DBEdit_Bezeichnung = edit("DBEdit_Bezeichnung", "Bezeichnung");
    DBMemo_Beschreibung = new TDBMemo(box);
    DBMemo_Beschreibung->setObjectName(QStringLiteral("DBMemo_Beschreibung"));
    DBMemo_Beschreibung->SetDataSource(&DataSource_Kurs);
    DBMemo_Beschreibung->SetDataField(QStringLiteral("Beschreibung"));
    DBMemo_Beschreibung->setFixedHeight(48);
    DBDateTimePicker_GueltigAb = picker(box, "DBDateTimePicker_GueltigAb", &DataSource_Kurs, "GueltigAb",
                                        QStringLiteral("dd.MM.yyyy"));
    DBDateTimePicker_GueltigBis = picker(box, "DBDateTimePicker_GueltigBis", &DataSource_Kurs, "GueltigBis",
                                         QStringLiteral("dd.MM.yyyy"));
    DBCheckBox_istAktiv = check("DBCheckBox_istAktiv", QStringLiteral("ist aktiv"), "istAktiv");
    DBEdit_MaxTeilnehmer = edit("DBEdit_MaxTeilnehmer", "MaxTeilnehmer");
    // As wide as the widest number the field takes, with the edit's frame and margins.
    DBEdit_MaxTeilnehmer->setFixedWidth(
        DBEdit_MaxTeilnehmer->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 16);
    UpDown_Up = new QToolButton(box);
    UpDown_Up->setObjectName(QStringLiteral("UpDown_Up"));
    UpDown_Up->setArrowType(Qt::UpArrow);
    UpDown_Down = new QToolButton(box);
    UpDown_Down->setObjectName(QStringLiteral("UpDown_Down"));
    UpDown_Down->setArrowType(Qt::DownArrow);
    // The arrows change the field and not the text of the edit, so the edit follows through its
    // data binding.
    connect(UpDown_Up, &QToolButton::clicked, this, [this] { CallGuarded([this] { stepTeilnehmer(1); }); });
    connect(UpDown_Down, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { stepTeilnehmer(-1); }); });
    DBCheckBox_KoronarFlag =
        check("DBCheckBox_KoronarFlag", QStringLiteral("Arzt erforderlich"), "KoronarFlag");
    // Chooses the doctor from the list opened by loadAerzte and stores the key in KursArzt_ID.
    // syncArzt enables it while the check box above is set.
    DBLookupComboBox_Arzt = new TDBLookupComboBox(box);
    DBLookupComboBox_Arzt->setObjectName(QStringLiteral("DBLookupComboBox_Arzt"));
    DBLookupComboBox_Arzt->SetListSource(&DataSource_Aerzte);
    DBLookupComboBox_Arzt->SetKeyField(QStringLiteral("Arzt_ID"));
    DBLookupComboBox_Arzt->SetListField(QStringLiteral("Arzt"));
    DBLookupComboBox_Arzt->SetDataSource(&DataSource_Kurs);
    DBLookupComboBox_Arzt->SetDataField(QStringLiteral("KursArzt_ID"));
    DBLookupComboBox_Arzt->setMinimumWidth(220);
    DBCheckBox_zertKurs = check("DBCheckBox_zertKurs", QStringLiteral("ist zertifiziert"), "zertKurs");
    DBEdit_zertAngNr = edit("DBEdit_zertAngNr", "zertAngNr");
    DBEdit_zertAngebot = edit("DBEdit_zertAngebot", "zertAngebot");

    grid->addWidget(label(QStringLiteral("Kursbezeichnung:"), box), 0, 0);
    grid->addWidget(DBEdit_Bezeichnung, 0, 1, 1, 5);
    grid->addWidget(label(QStringLiteral("Beschreibung:"), box), 1, 0, Qt::AlignTop);
    grid->addWidget(DBMemo_Beschreibung, 1, 1, 1, 5);
    grid->addWidget(label(QStringLiteral("Kurs ist aktiv vom:"), box), 2, 0);
    grid->addWidget(DBDateTimePicker_GueltigAb, 2, 1);
    grid->addWidget(label(QStringLiteral("bis:"), box), 2, 2, Qt::AlignRight);
    grid->addWidget(DBDateTimePicker_GueltigBis, 2, 3);
    grid->addWidget(DBCheckBox_istAktiv, 2, 4);
    grid->addWidget(label(QStringLiteral("max. Teilnehmeranzahl:"), box), 3, 0);
    auto* count = new QHBoxLayout;
    count->setSpacing(1);
    count->addWidget(DBEdit_MaxTeilnehmer);
    count->addWidget(UpDown_Up);
    count->addWidget(UpDown_Down);
    count->addStretch();
    grid->addLayout(count, 3, 1);
    grid->addWidget(DBCheckBox_KoronarFlag, 4, 0);
    grid->addWidget(DBLookupComboBox_Arzt, 4, 1, 1, 3);
    grid->addWidget(DBCheckBox_zertKurs, 5, 0);
    grid->addWidget(label(QStringLiteral("Angebotsnummer:"), box), 5, 1);
    grid->addWidget(DBEdit_zertAngNr, 5, 2, 1, 2);
    grid->addWidget(label(QStringLiteral("Angebotsbezeichnung:"), box), 6, 1);
    grid->addWidget(DBEdit_zertAngebot, 6, 2, 1, 4);
    grid->setColumnStretch(5, 1);
}

// Builds the lower box: a read-only list and, below it, a panel with the editors. Both hang on
// DataSource_KursSerien, so the editors show and change the row selected in the list.
void TFORM_DLG_KURSTERMIN_EDIT::buildIntervalle(QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral(" Kursintervalle "), parent);
    box->setObjectName(QStringLiteral("GroupBox_Intervalle"));
    auto* layout = new QVBoxLayout(box);
    auto* grid = new TOstraDevDbGrid(box);
    OstraDevDbGrid_KursSerien = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_KursSerien"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Vom"), 80);
    grid->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Bis"), 80);
    grid->Columns().Add(QStringLiteral("Tag"), QStringLiteral("Tag"), 32);
    grid->Columns().Add(QStringLiteral("Beginn"), QStringLiteral("Beginn"), 52);
    grid->Columns().Add(QStringLiteral("Ende"), QStringLiteral("Ende"), 52);
    grid->Columns().Add(QStringLiteral("Intervall"), QStringLiteral("Intervall"), 100);
    TOstraDevColumn* kursort = grid->Columns().Add(QStringLiteral("Kursort"), QStringLiteral("Kursort"), 140);
    kursort->SetAutoWidth(true);
    kursort->SetTextEllipsis(true);
    grid->Columns()
        .Add(QStringLiteral("Kursleiter"), QStringLiteral("Kursleiter"), 160)
        ->SetTextEllipsis(true);
    // The list fits the dialog: place and leader give way, a cut one shown whole as a hint.
    grid->SetFitColumnsToWidth(true);
    grid->SetDataSource(&DataSource_KursSerien);
    grid->setMinimumHeight(110);
    layout->addWidget(grid, 1);

    auto* row = new QHBoxLayout;
    Button_NeuerIntervall = new QPushButton(QStringLiteral("Neuer Kursintervall"), box);
    Button_NeuerIntervall->setObjectName(QStringLiteral("Button_NeuerIntervall"));
    // In a dialog a QPushButton is auto-default and takes Enter as a click while it has the focus.
    // Switched off, Enter reaches keyPressEvent and moves on to the next control.
    Button_NeuerIntervall->setAutoDefault(false);
    row->addWidget(Button_NeuerIntervall);
    row->addStretch();
    layout->addLayout(row);
    Label_Hinweis = new QLabel(box);
    Label_Hinweis->setObjectName(QStringLiteral("Label_Hinweis"));
    MakeHintLabel(Label_Hinweis);
    layout->addWidget(Label_Hinweis);

    auto* panel = new TOstraDevChevronPanel(box);
    OstraDevChevronPanel_Details = panel;
    panel->setObjectName(QStringLiteral("OstraDevChevronPanel_Details"));
    panel->SetCaption(QStringLiteral("Details - Kursintervall"));
    panel->SetExpandHeight(130);
    // The panel itself can hold the focus; intervallState puts it there when an interval is edited
    // from outside the panel.
    panel->setFocusPolicy(Qt::StrongFocus);
    auto* details = new QGridLayout(panel);
    const auto picker = [this, panel](const char* name, const char* field, const QString& format) {
        auto* p = new TOstraDevDbDateTimePicker(panel);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(format);
        p->SetDataSource(&DataSource_KursSerien);
        p->SetDataField(QString::fromLatin1(field));
        p->setMinimumWidth(format.size() > 6 ? 120 : 80);
        return p;
    };
    const auto lookup = [this, panel](const char* name, const char* field, TDataSource* list, const char* key,
                                      const char* shown) {
        auto* c = new TDBLookupComboBox(panel);
        c->setObjectName(QString::fromLatin1(name));
        c->SetListSource(list);
        c->SetKeyField(QString::fromLatin1(key));
        c->SetListField(QString::fromLatin1(shown));
        c->SetDataSource(&DataSource_KursSerien);
        c->SetDataField(QString::fromLatin1(field));
        // Del empties the field, which is the way to take a place or a leader off an interval
        // again. The interval kind shares this helper, but it is among the required fields of
        // postIntervall.
        c->NullValueKey = Qt::Key_Delete;
        c->setMinimumWidth(160);
        return c;
    };
    DBDateTimePicker_IntervallAb =
        picker("DBDateTimePicker_IntervallAb", "GueltigAb", QStringLiteral("dd.MM.yyyy"));
    DBDateTimePicker_IntervallBis =
        picker("DBDateTimePicker_IntervallBis", "GueltigBis", QStringLiteral("dd.MM.yyyy"));
    DBDateTimePicker_Beginn = picker("DBDateTimePicker_Beginn", "Beginn", QStringLiteral("HH:mm"));
    DBDateTimePicker_Ende = picker("DBDateTimePicker_Ende", "Ende", QStringLiteral("HH:mm"));
    DBLookupComboBox_Intervall =
        lookup("DBLookupComboBox_Intervall", "SerieIntervall", &DataSource_Intervall, "ID", "Intervall");
    DBLookupComboBox_Kursort =
        lookup("DBLookupComboBox_Kursort", "Kursort_ID", &DataSource_Kursorte, "Kursort_ID", "Kursort");
    DBLookupComboBox_Kursleiter = lookup("DBLookupComboBox_Kursleiter", "Kursleiter_ID",
                                         &DataSource_Kursleiter, "Kursleiter_ID", "Kursleiter");
    details->addWidget(label(QStringLiteral("Gültig vom:"), panel), 0, 0);
    details->addWidget(DBDateTimePicker_IntervallAb, 0, 1);
    details->addWidget(label(QStringLiteral("Gültig bis:"), panel), 0, 2);
    details->addWidget(DBDateTimePicker_IntervallBis, 0, 3);
    details->addWidget(label(QStringLiteral("Beginn"), panel), 1, 0);
    details->addWidget(DBDateTimePicker_Beginn, 1, 1);
    details->addWidget(label(QStringLiteral("Ende"), panel), 1, 2);
    details->addWidget(DBDateTimePicker_Ende, 1, 3);
    details->addWidget(label(QStringLiteral("Intervall"), panel), 2, 0);
    details->addWidget(DBLookupComboBox_Intervall, 2, 1);
    details->addWidget(label(QStringLiteral("Kursort"), panel), 2, 2);
    details->addWidget(DBLookupComboBox_Kursort, 2, 3);
    details->addWidget(label(QStringLiteral("Kursleiter"), panel), 3, 2);
    details->addWidget(DBLookupComboBox_Kursleiter, 3, 3);
    details->setColumnStretch(4, 1);
    layout->addWidget(panel);
}

// Gives the location the intervals belong to. The course row decides; while it is empty, or a new
// course has no Standort_ID yet, the location given to Load_Kurs applies. writeAll sets the field
// for a new course before it asks here.
int TFORM_DLG_KURSTERMIN_EDIT::kursStandort() const
{
    if (ADOQuery_Kurs->Active() && !ADOQuery_Kurs->IsEmpty()) {
        const TField& f = ADOQuery_Kurs->FieldByName(QStringLiteral("Standort_ID"));
        if (!f.IsNull() && f.AsInteger() > 0)
            return f.AsInteger();
    }
    return m_standortID;
}

// Loads an existing course or prepares a new one with a first interval. The order matters: the
// location is set first because the place list is filtered by it, and the intervals come after the
// lists their look-up fields read. Returns false if the course does not exist.
bool TFORM_DLG_KURSTERMIN_EDIT::Load_Kurs(const QString& AKurs_ID, const QString& AStandort_ID,
                                          bool IsNewKurs)
{
    // Keeps the handlers from moving the focus or clearing the doctor while rows are still being
    // opened and filled.
    IsOnloadData = true;
    // A new course without a given location takes the active one. Otherwise the text is converted,
    // and one that is not a number becomes 0.
    m_standortID = IsNewKurs && AStandort_ID.trimmed().isEmpty() ? ActiveStandortOr1() : AStandort_ID.toInt();
    TADOQuery& kurs = *ADOQuery_Kurs;
    kurs.Close();
    kurs.SQL.Clear();
    kurs.SQL.Add(QStringLiteral("SELECT * FROM tab_kurse"));
    // WHERE 0 returns no row but all the columns, so a new course can be appended to a dataset
    // with the right fields.
    kurs.SQL.Add(IsNewKurs ? QStringLiteral("WHERE 0") : QStringLiteral("WHERE 1"));
    if (!IsNewKurs) {
        kurs.SQL.Add(QStringLiteral("AND Kurs_ID = ") + q(AKurs_ID));
        kurs.SQL.Add(QStringLiteral("AND Standort_ID = ") + QString::number(m_standortID));
    }
    kurs.Open();
    // A course that is gone cannot be edited.
    if (!IsNewKurs && kurs.IsEmpty())
        return false;
    kurs.FieldByName(QStringLiteral("Bezeichnung")).SetDisplayLabel(QStringLiteral("Kursbezeichnung"));
    kurs.FieldByName(QStringLiteral("GueltigAb")).SetDisplayLabel(QStringLiteral("Kurs ist aktiv vom"));

    openLookups();
    // For a new course this already appends an interval. The course query is still empty at that
    // point, so newIntervall gets its location from m_standortID.
    if (!Load_KursSerien(AKurs_ID, QString::number(m_standortID), IsNewKurs))
        return false;
    loadAerzte();

    // Append leaves the row in insert state. HasChanges is therefore true from the start for a new
    // course, and the id stays open until writeAll makes it.
    if (IsNewKurs) {
        kurs.Append();
        kurs.FieldByName(QStringLiteral("istAktiv")).SetAsInteger(1);
        kurs.FieldByName(QStringLiteral("MaxTeilnehmer")).SetAsInteger(15);
        kurs.FieldByName(QStringLiteral("KoronarFlag")).SetAsInteger(0);
        kurs.FieldByName(QStringLiteral("zertKurs")).SetAsInteger(0);
        kurs.FieldByName(QStringLiteral("KursArzt_ID")).Clear();
        DBEdit_Bezeichnung->setFocus();
    }
    // The change handler was quiet during loading, so the doctor's control is matched to the flag
    // here.
    syncArzt();
    IsOnloadData = false;
    UpdateButtons();
    return kurs.Active();
}

// Fills the lists behind the look-up fields and combo boxes. m_standortID must be set before,
// since it selects the places.
void TFORM_DLG_KURSTERMIN_EDIT::openLookups()
{
    TMemTable& list = ClientDataSet_Intervall;
    list.CreateDataSet();
    // The numbers are the values stored in SerieIntervall; the look-up field Intervall turns them
    // into these captions, so 2 is shown as "wöchentlich".
    list.AppendRecord({1, QStringLiteral("täglich")});
    list.AppendRecord({2, QStringLiteral("wöchentlich")});
    list.AppendRecord({3, QStringLiteral("2 wöchentlich")});
    list.AppendRecord({4, QStringLiteral("4 wöchentlich")});

    TADOQuery& orte = *ADOQuery_Kursorte;
    orte.Close();
    orte.SQL.Clear();
    orte.SQL.Add(QStringLiteral("SELECT CAST(Kursort_ID AS SIGNED) Kursort_ID, Bezeichnung AS Kursort, "
                                "Standort_ID FROM tab_kursorte"));
    orte.SQL.Add(QStringLiteral("WHERE 1"));
    // Places are limited to the course's location. The leaders below are not: each employee with
    // KursleiterFlag = 1 is offered.
    orte.SQL.Add(QStringLiteral("AND Standort_ID =") + sqlfString(QString::number(m_standortID), true));
    orte.SQL.Add(QStringLiteral("ORDER BY Kursort"));
    orte.Open();

    TADOQuery& leiter = *ADOQuery_Kursleiter;
    leiter.Close();
    leiter.SQL.Clear();
    leiter.SQL.Add(QStringLiteral("SELECT Mitarbeiter_ID AS Kursleiter_ID, CAST(") +
                   NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                   QStringLiteral(" AS CHAR) AS Kursleiter FROM tab_mitarbeiter"));
    leiter.SQL.Add(QStringLiteral("WHERE 1"));
    leiter.SQL.Add(QStringLiteral("AND KursleiterFlag = 1"));
    leiter.SQL.Add(QStringLiteral("ORDER BY Kursleiter"));
    leiter.Open();
    updateHinweis();
}

// Tells the user when there is no place or no leader to choose from; with both lacking the hint
// has two lines. A list that is not open counts as unknown, not as empty, and adds nothing.
void TFORM_DLG_KURSTERMIN_EDIT::updateHinweis()
{
    QStringList fehlt;
    if (ADOQuery_Kursorte->Active() && ADOQuery_Kursorte->IsEmpty())
        fehlt << KeineKursorteText();
    if (ADOQuery_Kursleiter->Active() && ADOQuery_Kursleiter->IsEmpty())
        fehlt << KeineKursleiterText();
    Label_Hinweis->setText(fehlt.join(QLatin1Char('\n')));
    Label_Hinweis->setVisible(!fehlt.isEmpty());
}

// Lists the doctors with Koronarsport = 1. The first part of the UNION adds a prompt as a row of
// its own, and the outer SELECT lets one ORDER BY sort both parts, where the leading hyphens put
// the prompt before names that begin with a letter.
void TFORM_DLG_KURSTERMIN_EDIT::loadAerzte()
{
    TADOQuery& aerzte = *ADOQuery_Aerzte;
    aerzte.Close();
    aerzte.SQL.Clear();
    aerzte.SQL.Add(QStringLiteral("SELECT * FROM ("));
    aerzte.SQL.Add(QStringLiteral("SELECT CAST(\"\" AS CHAR(10)) Arzt_ID, CAST(\"--- Arzt auswählen ---\" AS "
                                  "CHAR(100)) Arzt"));
    aerzte.SQL.Add(QStringLiteral("UNION"));
    aerzte.SQL.Add(QStringLiteral("SELECT Arzt_ID, ") + ArztNameSQL(QStringLiteral("tab_aerzte")) +
                   QStringLiteral(" Arzt FROM tab_aerzte"));
    aerzte.SQL.Add(QStringLiteral("WHERE 1"));
    aerzte.SQL.Add(QStringLiteral("AND Koronarsport = 1"));
    aerzte.SQL.Add(QStringLiteral(") Aerzte ORDER BY Arzt"));
    aerzte.Open();
}

// Opens the intervals of a course into the client dataset, dropping whatever its change log held.
// Both Load_Kurs and reload use it, so labels and display formats are set again after each
// opening.
bool TFORM_DLG_KURSTERMIN_EDIT::Load_KursSerien(const QString& AKurs_ID, const QString& AStandort_ID,
                                                bool IsNewKurs)
{
    TADOQuery& serien = *ADOQuery_KursSerien;
    ClientDataSet_KursSerien.Close();
    serien.Close();
    serien.SQL.Clear();
    serien.SQL.Add(QStringLiteral("SELECT * FROM ("));
    serien.SQL.Add(QStringLiteral("SELECT kus.*"));
    // Turns the stored minutes into a time the pickers can edit: 525 becomes today at 08:45. The
    // day is just a carrier; the display format shows hours and minutes, and BeforePost takes the
    // minutes from the time again.
    serien.SQL.Add(QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Start,CURDATE()) AS DATETIME) Beginn"));
    serien.SQL.Add(QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Ende,CURDATE()) AS DATETIME) Ende"));
    serien.SQL.Add(QStringLiteral("FROM tab_kurs_serien kus"));
    serien.SQL.Add(IsNewKurs ? QStringLiteral("WHERE 0") : QStringLiteral("WHERE 1"));
    if (!IsNewKurs) {
        serien.SQL.Add(QStringLiteral("AND Kurs_ID = ") + q(AKurs_ID));
        serien.SQL.Add(QStringLiteral("AND Standort_ID = ") + QString::number(AStandort_ID.toInt()));
    }
    serien.SQL.Add(QStringLiteral("ORDER BY GueltigAb, Zeit_Start"));
    serien.SQL.Add(QStringLiteral(") KursSerien"));
    // Opening the client dataset fetches the rows through its provider, which is why the query
    // above is prepared but not opened here.
    ClientDataSet_KursSerien.Open();
    TClientDataSet& cds = ClientDataSet_KursSerien;
    cds.FieldByName(QStringLiteral("GueltigAb")).SetDisplayLabel(QStringLiteral("Kursintervall gültig ab"));
    cds.FieldByName(QStringLiteral("Beginn")).SetDisplayLabel(QStringLiteral("Kursbeginn"));
    cds.FieldByName(QStringLiteral("Ende")).SetDisplayLabel(QStringLiteral("Kursende"));
    cds.FieldByName(QStringLiteral("SerieIntervall")).SetDisplayLabel(QStringLiteral("Kursintervall"));
    for (const char* name : {"GueltigAb", "GueltigBis"})
        cds.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    for (const char* name : {"Beginn", "Ende"})
        cds.FieldByName(QLatin1String(name)).DisplayFormat = QStringLiteral("HH:mm");
    // A course needs at least one interval, so a new one starts with a row in insert state.
    // newIntervall fills it through OnNewRecord.
    if (IsNewKurs)
        cds.Append();
    return cds.Active();
}

// Presets an appended interval: weekly, at the course's location, without leader. GueltigAb is not
// preset, so the user has to enter it before postIntervall accepts the row, and the ids follow at
// posting and saving.
void TFORM_DLG_KURSTERMIN_EDIT::newIntervall(TDataSet& ds)
{
    const TDateTime today = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    ds.FieldByName(QStringLiteral("Wochentage")).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("SerieIntervall")).SetAsInteger(kiWoechentlich);
    ds.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(kursStandort());
    // The times are given in minutes: 8 * 60 is 480, or 08:00, and 45 more make 525, or 08:45.
    ds.FieldByName(QStringLiteral("Beginn")).SetAsDateTime(today + KursZeit(8 * 60));
    ds.FieldByName(QStringLiteral("Ende")).SetAsDateTime(today + KursZeit(8 * 60 + 45));
    for (const char* name : {"Beschreibung", "Bezeichnung", "Kursarzt_ID", "Kursleiter_ID"})
        ds.FieldByName(QLatin1String(name)).Clear();
}

// Keeps the doctor in step with KoronarFlag: with the flag at 1 one can be chosen, otherwise the
// control is disabled and the doctor cleared.
void TFORM_DLG_KURSTERMIN_EDIT::syncArzt()
{
    TADOQuery& kurs = *ADOQuery_Kurs;
    if (!kurs.Active())
        return;
    const bool needed = kurs.FieldByName(QStringLiteral("KoronarFlag")).AsInteger() == 1;
    DBLookupComboBox_Arzt->setEnabled(needed);
    TField& arzt = kurs.FieldByName(QStringLiteral("KursArzt_ID"));
    // Clears the doctor just while the course is being edited. A stored doctor on a course that is
    // merely shown is left alone, so loading does not count as a change.
    if (!needed && editing(kurs) && !arzt.IsNull())
        arzt.Clear();
}

void TFORM_DLG_KURSTERMIN_EDIT::stepTeilnehmer(int Delta)
{
    TADOQuery& kurs = *ADOQuery_Kurs;
    if (IsOnloadData || !kurs.Active() || kurs.IsEmpty())
        return;
    // A field can be set only in edit or insert state, so the first click on an arrow starts the
    // edit. From 15 one step up gives 16 and one down 14.
    if (!editing(kurs))
        kurs.Edit();
    TField& max = kurs.FieldByName(QStringLiteral("MaxTeilnehmer"));
    max.SetAsInteger(max.AsInteger() + Delta);
}

// Brings the editors into view once an interval is edited or appended. It runs from the state
// event and again from NeuerKursintervall; a repeat finds the panel open and changes nothing more
// than the focus.
void TFORM_DLG_KURSTERMIN_EDIT::intervallState()
{
    TClientDataSet& cds = ClientDataSet_KursSerien;
    if (!editing(cds))
        return;
    TOstraDevChevronPanel* panel = OstraDevChevronPanel_Details;
    if (!panel->Expanded())
        panel->Expand();
    // The panel is opened during loading too, but the focus stays where it is, so that Load_Kurs
    // can place it on the name of a new course.
    if (IsOnloadData)
        return;
    QWidget* focus = QApplication::focusWidget();
    // A new interval of an existing course starts at its first date. In other cases the focus
    // moves to the panel unless it is already inside, so typing that started the edit is not
    // interrupted.
    if (cds.State() == dsInsert && ADOQuery_Kurs->State() != dsInsert)
        DBDateTimePicker_IntervallAb->setFocus();
    else if (!focus || !panel->isAncestorOf(focus))
        panel->setFocus();
}

void TFORM_DLG_KURSTERMIN_EDIT::UpdateButtons()
{
    // The data source handlers are set before the buttons are created, so an early event may find
    // none.
    if (!Button_Uebernehmen)
        return;
    const TClientDataSet& cds = ClientDataSet_KursSerien;
    Button_Uebernehmen->setEnabled(HasChanges());
    Button_NeuerIntervall->setEnabled(cds.Active() && !editing(cds));
}

// The course counts as changed by its state alone, because it is not posted before the save.
// Intervals count while one is being edited and also when posted changes wait in the change log.
bool TFORM_DLG_KURSTERMIN_EDIT::HasChanges() const
{
    const TClientDataSet& cds = ClientDataSet_KursSerien;
    return (ADOQuery_Kurs->Active() && editing(*ADOQuery_Kurs)) ||
           (cds.Active() && (editing(cds) || cds.ChangeCount() > 0));
}

// Appends one interval at a time: while another is being edited the call does nothing, the same
// condition under which UpdateButtons disables the button.
void TFORM_DLG_KURSTERMIN_EDIT::NeuerKursintervall()
{
    TClientDataSet& cds = ClientDataSet_KursSerien;
    if (!cds.Active() || editing(cds))
        return;
    cds.Append();
    intervallState();
    UpdateButtons();
}

// Moves the open interval into the change log. With nothing to post it returns true, so a save can
// go on; if a required field is missing it returns false and leaves the row open for correction.
bool TFORM_DLG_KURSTERMIN_EDIT::postIntervall()
{
    TClientDataSet& cds = ClientDataSet_KursSerien;
    if (!cds.Active())
        return false;
    if (!editing(cds))
        return true;
    if (!CheckRequiredFields(&cds, {QStringLiteral("GueltigAb"), QStringLiteral("Beginn"),
                                    QStringLiteral("Ende"), QStringLiteral("SerieIntervall")}))
        return false;
    // A new interval gets its id when the save writes it.
    if (cds.State() == dsInsert) {
        // The id of a new course is not made yet at this point. writeAll later finds that the
        // row's Kurs_ID differs from the course's and fills it in.
        cds.FieldByName(QStringLiteral("Kurs_ID"))
            .SetAsString(ADOQuery_Kurs->FieldByName(QStringLiteral("Kurs_ID")).AsString());
        cds.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(kursStandort());
    }
    cds.Post();
    return true;
}

// Collects the date errors of the course and its intervals and shows them in one message. It walks
// through the dataset, so the open interval has to be posted before. A missing date counts as
// open, and an end on the first day itself passes.
bool TFORM_DLG_KURSTERMIN_EDIT::checkDates()
{
    QStringList lines;
    const TADOQuery& kurs = *ADOQuery_Kurs;
    const TDateTime kursAb = dayOf(kurs.FieldByName(QStringLiteral("GueltigAb")));
    const TDateTime kursBis = dayOf(kurs.FieldByName(QStringLiteral("GueltigBis")));
    if (!IsNullDate(kursAb) && !IsNullDate(kursBis) && kursBis < kursAb)
        lines << QStringLiteral("Das Kursende muss hinter dem Kursbeginn liegen");

    TClientDataSet& cds = ClientDataSet_KursSerien;
    const TBookmark here = cds.GetBookmark();
    // Nothing is being edited now, so the controls can be switched off while the rows are read,
    // which keeps the list from following the walk.
    cds.DisableControls();
    int n = 0;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        // Counts the rows in the order of the list, starting with 1. If the second row runs from
        // 10.03. to 09.03., the message names "Intervall 2".
        ++n;
        const TDateTime ab = dayOf(cds.FieldByName(QStringLiteral("GueltigAb")));
        const TDateTime bis = dayOf(cds.FieldByName(QStringLiteral("GueltigBis")));
        if (!IsNullDate(ab) && !IsNullDate(bis) && bis < ab)
            lines << QStringLiteral("Intervall ") + QString::number(n) +
                         QStringLiteral(" Gültig Bis muss größer Gültig von sein");
    }
    if (here && cds.BookmarkValid(here))
        cds.GotoBookmark(here);
    cds.EnableControls();
    if (lines.isEmpty())
        return true;
    MessageDlg(QStringLiteral("Nachfolgende Angaben sind fehlerhaft!\n\n") +
                   MessageListLines(lines).join(QLatin1Char('\n')),
               mtError, mbOK);
    return false;
}

// The way into a save for both buttons and the window's close box. With Fragen set it asks first
// if there are changes. True means the caller may close: saved, or declined by the user; false
// means the dialog must stay.
bool TFORM_DLG_KURSTERMIN_EDIT::SaveKurs(bool Fragen)
{
    TADOQuery& kurs = *ADOQuery_Kurs;
    TClientDataSet& cds = ClientDataSet_KursSerien;
    // Takes over what an editor still shows but has not yet written into its field. Without this
    // the value typed last would be missing from the question, the checks and the statements.
    if (kurs.Active() && editing(kurs))
        kurs.UpdateRecord();
    if (cds.Active() && editing(cds))
        cds.UpdateRecord();
    if (Fragen && HasChanges() &&
        MessageDlg(QStringLiteral("Änderungen Speichern?"), mtConfirmation, mbYes | mbNo) == mrNo)
        return true;
    // Reached when no course is open, so there is nothing to write to.
    if (!kurs.Active())
        return false;

    bool kursBearbeitet = editing(kurs);
    if (kursBearbeitet) {
        TField& arzt = kurs.FieldByName(QStringLiteral("KursArzt_ID"));
        if (arzt.AsString() == QLatin1String("#"))
            arzt.Clear();
        if (!CheckRequiredFields(&kurs, {QStringLiteral("Bezeichnung"), QStringLiteral("GueltigAb")}))
            return false;
        // An interval still in insert state counts, because postIntervall posts it further down.
        // The check applies when the course row itself is being edited, which includes each new
        // course.
        if (!(cds.Active() && (cds.RecordCount() > 0 || cds.State() == dsInsert))) {
            MessageDlg(QStringLiteral("Es muss mindestens ein Intervall erstellt werden!"), mtError, mbOK);
            return false;
        }
        // A course opened for editing but left as it was: only its intervals are saved.
        kursBearbeitet = DataSetHasChanges(&kurs);
    }
    // Updates the buttons on each way out from here, be it a refused check, an exception or a
    // finished save.
    const auto buttons = qScopeGuard([this] { UpdateButtons(); });
    // The order is needed: posting comes first because checkDates moves through the rows, and
    // nothing is written unless both steps succeed.
    return postIntervall() && checkDates() && writeAll(kursBearbeitet);
}

// Writes the course, if MitKurs is set, and the changed intervals. The statements are collected
// first and then run together. Afterwards the change log is merged and the rows are read again, so
// the dialog goes on from the stored state. Returns false if the save was refused; changes and
// interval ids then stay for the next try.
bool TFORM_DLG_KURSTERMIN_EDIT::writeAll(bool MitKurs)
{
    TADOQuery& kurs = *ADOQuery_Kurs;
    TClientDataSet& cds = ClientDataSet_KursSerien;
    const bool neuerKurs = MitKurs && kurs.State() == dsInsert;
    const auto helper = []() -> TOstraHelperClass& {
        if (!OstraHelper)
            throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
        return *OstraHelper;
    };
    const int user = LoggedInUserID();
    const int neuerStandort = ActiveStandortOr1();
    // A new course's id is given back at the end of every save: written, or made anew by the next.
    QString reservedKurs;
    const auto releaseKurs = qScopeGuard([&] {
        if (reservedKurs.isEmpty())
            return;
        // Insert state here means that the course was not written. Its id is taken out again so
        // that the next save makes a new one; after a successful save reload has left that state
        // and the id stays.
        if (kurs.Active() && kurs.State() == dsInsert)
            kurs.FieldByName(QStringLiteral("Kurs_ID")).Clear();
        // This runs as a scope guard, possibly while another exception is under way. A second one
        // leaving it would end the program.
        try {
            OstraHelper->OstraDeleteSperrtabellenEintrag(TabKurse, reservedKurs, user, neuerStandort, false);
        } catch (...) {
        }
    });
    // Collects the columns that belong to the table. Beginn and Ende come from the query's
    // expressions and are no columns; their values travel in Zeit_Start and Zeit_Ende.
    QStringList fields;
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const TField& f = cds.Fields(i);
        if (f.FieldKind() == fkData && f.FieldName() != QLatin1String("Beginn") &&
            f.FieldName() != QLatin1String("Ende"))
            fields << f.FieldName();
    }
    QString current;
    QStringList written;
    QString kursID;
    int standort = 0;

    // Refused for now, the dialog keeps every change for a later save. The ids of a new course and
    // of new intervals are made within the save's bound, so the wait for their turn counts against
    // the save's time; a second try keeps them.
    const bool saved = InteractiveSave(conn(), KursGesperrtText(), [&] {
        // The body may run more than once within a save. The id is made in the first run, and
        // later runs keep it.
        if (neuerKurs && reservedKurs.isEmpty()) {
            reservedKurs =
                helper().OstraMakeNewID(TabKurse, QStringLiteral("KL"), user, false, neuerStandort);
            kurs.FieldByName(QStringLiteral("Kurs_ID")).SetAsString(reservedKurs);
            kurs.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(neuerStandort);
        }
        kursID = kurs.FieldByName(QStringLiteral("Kurs_ID")).AsString();
        standort = kursStandort();
        QStringList statements;
        if (MitKurs) {
            const QStringList kursFields = kurs.FieldNames();
            QString kursSQL;
            if (kurs.State() == dsInsert) {
                kursSQL = BuildInsertSQL(TabKurse, &kurs, kursFields);
            } else {
                kursSQL = BuildUpdateSQL(TabKurse, &kurs, kursFields);
                // An empty text means that no column differs. The WHERE part is then left off too,
                // since on its own it would be no statement.
                if (!IsBlankText(kursSQL))
                    kursSQL += BuildKeyWhereSQL(2, &kurs) + QStringLiteral("AND Kurs_ID =") + q(kursID);
            }
            if (!IsBlankText(kursSQL))
                statements << kursSQL;
        }
        // Starts afresh for each run, as the statements do, so that a repeated try does not list
        // an id twice.
        written.clear();
        const TBookmark here = cds.IsEmpty() ? TBookmark() : cds.GetBookmark();
        // New intervals take their ids, and intervals added before a new course had its id take
        // that, each shown as it is posted: a data-aware editor writes what it shows into the
        // record posted, so with the controls disabled it would write the current interval's
        // values into another one. A new interval's id counts at the course's location, also when
        // another one is active.
        for (cds.First(); !cds.Eof(); cds.Next()) {
            if (cds.UpdateStatus() != usInserted)
                continue;
            // A row that already has its own id and the course's id is complete, for instance on a
            // second try, and is skipped. Otherwise it is edited again, which keeps its id and
            // fills in just what is missing.
            const bool ohneID = cds.FieldByName(QStringLiteral("Serien_ID")).AsString().isEmpty();
            if (!ohneID && cds.FieldByName(QStringLiteral("Kurs_ID")).AsString() == kursID)
                continue;
            cds.Edit();
            if (ohneID) {
                const QString id =
                    helper().OstraMakeNewID(TabKursSerien, QStringLiteral("TM"), user, false, standort);
                // Noted right after it is made, together with its location, so that it can be
                // given back even if a later step throws.
                m_reservedIntervals << qMakePair(id, standort);
                cds.FieldByName(QStringLiteral("Serien_ID")).SetAsString(id);
            }
            cds.FieldByName(QStringLiteral("Kurs_ID")).SetAsString(kursID);
            cds.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort);
            cds.Post();
        }
        // From here on the rows are just read, so the controls can be off; the guard switches them
        // on again even if building a statement throws.
        cds.DisableControls();
        const auto enable = qScopeGuard([&] { cds.EnableControls(); });
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const TUpdateStatus status = cds.UpdateStatus();
            if (status == usInserted) {
                statements << BuildInsertSQL(TabKursSerien, &cds, fields);
                written << cds.FieldByName(QStringLiteral("Serien_ID")).AsString();
            } else if (status == usModified) {
                // A modified interval is found by key, course and own id. If no column differs the
                // text is empty and no statement is added.
                const QString update = BuildUpdateSQL(TabKursSerien, &cds, fields);
                if (!IsBlankText(update))
                    statements << update + BuildKeyWhereSQL(2, &cds) + QStringLiteral("AND Kurs_ID =") +
                                      q(cds.FieldByName(QStringLiteral("Kurs_ID")).AsString()) +
                                      QStringLiteral("\r\nAND Serien_ID =") +
                                      q(cds.FieldByName(QStringLiteral("Serien_ID")).AsString());
            }
        }
        // Returns to the row the user was on and remembers its id for the search after the reload.
        // The ids were given out above, so this works for a new interval as well.
        if (here && cds.BookmarkValid(here)) {
            cds.GotoBookmark(here);
            current = cds.FieldByName(QStringLiteral("Serien_ID")).AsString();
        }
        // All statements lie between the start of the transaction and its commit. If one throws,
        // the commit is not reached, so a course is not committed without its intervals.
        TTransaction transaction(conn());
        for (const QString& sql : statements)
            conn().ExecSQL(sql);
        transaction.Commit();
    });
    if (!saved)
        return false;

    // Written: the dialog now shows what the database holds.
    cds.MergeChangeLog();
    // Once a row is stored its reservation is no longer needed. Ids that were reserved but not
    // written stay in the list until done or the destructor releases them. Running backwards keeps
    // the remaining indexes right after a removal.
    for (int i = int(m_reservedIntervals.size()) - 1; i >= 0; --i) {
        const auto& [id, at] = m_reservedIntervals.at(i);
        if (!written.contains(id))
            continue;
        OstraHelper->OstraDeleteSperrtabellenEintrag(TabKursSerien, id, user, at, false);
        m_reservedIntervals.removeAt(i);
    }
    // The course row was written by SQL and is still in edit or insert state. Cancelling leaves
    // that state, also for a course opened for editing but not changed, and reload then fetches
    // the stored row.
    if (editing(kurs))
        kurs.Cancel();
    reload(kursID, standort);
    // The reload has replaced the rows, so the earlier bookmark no longer serves; the interval is
    // found again by its id.
    if (!current.isEmpty())
        cds.Locate(QStringLiteral("Serien_ID"), current);
    return true;
}

// Reads course and intervals again after a save. The look-up lists stay open as they are. The
// previous loading flag is restored at the end rather than just cleared, so a call from within a
// loading step would not end it early.
void TFORM_DLG_KURSTERMIN_EDIT::reload(const QString& Kurs_ID, int Standort)
{
    const bool loading = IsOnloadData;
    IsOnloadData = true;
    TADOQuery& kurs = *ADOQuery_Kurs;
    kurs.Close();
    kurs.SQL.Clear();
    kurs.SQL.Add(QStringLiteral("SELECT * FROM tab_kurse"));
    kurs.SQL.Add(QStringLiteral("WHERE 1"));
    kurs.SQL.Add(QStringLiteral("AND Kurs_ID = ") + q(Kurs_ID));
    kurs.SQL.Add(QStringLiteral("AND Standort_ID = ") + QString::number(Standort));
    kurs.Open();
    m_standortID = Standort;
    Load_KursSerien(Kurs_ID, QString::number(Standort), false);
    syncArzt();
    IsOnloadData = loading;
}

// Gives back the interval ids that were made but not written, each at the location it was made
// for. An entry leaves the list before the call, so if that throws, a later call goes on with the
// rest and does not repeat it.
void TFORM_DLG_KURSTERMIN_EDIT::releaseReservations()
{
    if (!OstraHelper)
        return;
    while (!m_reservedIntervals.isEmpty()) {
        const auto [id, at] = m_reservedIntervals.takeLast();
        OstraHelper->OstraDeleteSperrtabellenEintrag(TabKursSerien, id, LoggedInUserID(), at, false);
    }
}

// The result is mrCancel however the dialog ended, so a caller cannot tell from it whether
// something was saved.
int TFORM_DLG_KURSTERMIN_EDIT::ShowModal()
{
    exec();
    return mrCancel;
}

// Common end of the dialog. m_closing is set first so that a close event arriving from here on
// does not ask about saving again. An error while giving back ids is reported, but the dialog
// still closes.
void TFORM_DLG_KURSTERMIN_EDIT::done(int result)
{
    m_closing = true;
    try {
        releaseReservations();
    } catch (...) {
        HandleCurrentException();
    }
    QDialog::done(result);
}

void TFORM_DLG_KURSTERMIN_EDIT::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ProcessPendingMessages();
    setWindowTitle(QStringLiteral("Kurs und Kursintervalle bearbeiten"));
}

// Closing the window by its frame acts like the button that saves and closes: it asks, and it
// stays open if the save fails. The flag starts as false, so a save that ends in an exception also
// keeps the dialog open.
void TFORM_DLG_KURSTERMIN_EDIT::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        bool saved = false;
        CallGuarded([this, &saved] { saved = SaveKurs(true); });
        if (!saved) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

// Enter moves to the next control, as Tab does, instead of pressing a default button. With Ctrl
// held the key goes to QDialog like the others.
void TFORM_DLG_KURSTERMIN_EDIT::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

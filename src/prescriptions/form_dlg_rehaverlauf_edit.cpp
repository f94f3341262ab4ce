/*
 * Edits the visits of one prescription in two datasets kept in step. ADOQueryBesuchsverlauf is the
 * list in the grid and changes in memory only; ClientDataSetBesuchsverlaufEdit is the working copy
 * behind the entry fields, whose pending changes are written. Posting the copy checks the date and
 * mirrors the row into the list, while a deletion starts in the list and is repeated in the copy.
 * SaveBesuchsverlauf applies the changes through the provider's handler, and a successful
 * ButtonSaveClick reloads both. m_quiet mutes the list's handlers while code moves it, and
 * m_insertOn holds the mode. Prepare has to run before the dialog is shown.
 */
#include "prescriptions/form_dlg_rehaverlauf_edit.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/besuchsverlauf.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

// A visit's key in the dialog until the database gives it its number.
const QLatin1String OwnKeyPrefix("##");
// Tells a visit not yet written from a stored one; the star in the list and the skipping of
// needless deletes rest on it.
bool isOwnKey(const QString& id)
{
    return id.startsWith(OwnKeyPrefix);
}

// Raises a counter for the length of a scope, also when an exception leaves it. A counter, unlike
// a flag, can be nested: LoadBesuchsverlauf raises m_quiet to 1, RenumberRows inside it to 2, and
// on return it is 1 again and the list still muted.
struct Quiet
{
    explicit Quiet(int& counter) : c(counter) { ++c; }
    ~Quiet() { --c; }
    int& c;
};

} // namespace

// setupData comes first because build binds the controls to its sources. Its handlers use widgets,
// which works because no dataset is opened before Prepare.
TFORM_DLG_REHAVERLAUF_EDIT::TFORM_DLG_REHAVERLAUF_EDIT(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FORM_DLG_REHAVERLAUF_EDIT"));
    setWindowTitle(QStringLiteral("Teilnahmen nachtragen"));
    setupData();
    build();
}

// The handlers cleared here lead back into the dialog and its widgets. They are removed before the
// datasets are destroyed, so that closing them cannot call into a half-destroyed object.
TFORM_DLG_REHAVERLAUF_EDIT::~TFORM_DLG_REHAVERLAUF_EDIT()
{
    DetachDataControls(this);
    TADOQuery& q = *ADOQueryBesuchsverlauf;
    q.BeforeScroll = nullptr;
    q.AfterScroll = nullptr;
    q.BeforeDelete = nullptr;
    q.AfterDelete = nullptr;
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    w.BeforeInsert = nullptr;
    w.AfterInsert = nullptr;
    w.BeforePost = nullptr;
    w.AfterPost = nullptr;
    w.OnNewRecord = nullptr;
    w.AfterOpen = nullptr;
    DataSetProvider_Besuchsverlauf.BeforeUpdateRecord = nullptr;
}

void TFORM_DLG_REHAVERLAUF_EDIT::setupData()
{
    ADOQueryBesuchsverlauf = std::make_unique<TADOQuery>(DMConnection());
    TADOQuery& q = *ADOQueryBesuchsverlauf;
    q.Name = QStringLiteral("ADOQueryBesuchsverlauf");
    // The grid's rows follow the working copy in memory only; the working copy is written.
    q.LockType = ltBatchOptimistic;
    q.AddCalcField(QStringLiteral("LFN"), ftString, 5);
    q.AddCalcField(QStringLiteral("WT"), ftString, 2);
    q.AddCalcField(QStringLiteral("KW"), ftInteger);
    q.OnCalcFields = [this](TDataSet& ds) { ADOQueryBesuchsverlaufCalcFields(ds); };
    // Rows are appended to the list with only some of their columns filled; with Required left on,
    // posting such a row could be refused for a column the user never sees.
    q.AfterOpen = [](TDataSet& ds) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            ds.Fields(i).Required = false;
        if (TField* f = ds.FindField(QStringLiteral("DateOfDatum"))) {
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
            f->SetDisplayLabel(QStringLiteral("Datum"));
        }
        if (TField* f = ds.FindField(QStringLiteral("Datum")))
            f->SetDisplayLabel(QStringLiteral("DatumZeit"));
    };
    // The scroll and delete handlers of the list act only on moves of the user. Code that walks or
    // changes the list raises m_quiet first.
    q.BeforeScroll = [this](TDataSet&) {
        if (!m_quiet)
            ADOQueryBesuchsverlaufBeforeScroll();
    };
    q.AfterScroll = [this](TDataSet&) {
        if (!m_quiet)
            ADOQueryBesuchsverlaufAfterScroll();
    };
    q.BeforeDelete = [this](TDataSet& ds) {
        if (!m_quiet)
            ADOQueryBesuchsverlaufBeforeDelete(ds);
    };
    q.AfterDelete = [this](TDataSet&) {
        if (!m_quiet)
            ADOQueryBesuchsverlaufAfterDelete();
    };
    DataSourceBesuchsverlauf.SetDataSet(&q);

    DataSetProvider_Besuchsverlauf.Name = QStringLiteral("DataSetProvider_Besuchsverlauf");
    // The working copy is loaded from the list's rows rather than by a second SELECT, so both
    // start from the same data and share Verlauf_ID as their key.
    DataSetProvider_Besuchsverlauf.DataSet = &q;
    DataSetProvider_Besuchsverlauf.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                               TUpdateKind kind, bool& applied) {
        DataSetProviderBesuchsverlaufBeforeUpdateRecord(delta, kind, applied);
    };
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    w.Name = QStringLiteral("ClientDataSetBesuchsverlaufEdit");
    w.SetProvider(&DataSetProvider_Besuchsverlauf);
    w.AfterOpen = [](TDataSet& ds) { PrepareVisitFields(ds, "DateOfDatum"); };
    // A new line passes these in the order BeforeInsert, OnNewRecord, AfterInsert, then BeforePost
    // and AfterPost. Each may rely on the ones before it: AfterInsert finds the key already set.
    w.BeforeInsert = [this](TDataSet&) { ClientDataSetBesuchsverlaufEditBeforeInsert(); };
    w.AfterInsert = [this](TDataSet&) { ClientDataSetBesuchsverlaufEditAfterInsert(); };
    w.BeforePost = [this](TDataSet& ds) { ClientDataSetBesuchsverlaufEditBeforePost(ds); };
    w.AfterPost = [this](TDataSet&) { ClientDataSetBesuchsverlaufEditAfterPost(); };
    w.OnNewRecord = [this](TDataSet& ds) { ClientDataSetBesuchsverlaufEditNewRecord(ds); };
    DataSourceBesuchsverlaufEdit.SetDataSet(&w);
}

void TFORM_DLG_REHAVERLAUF_EDIT::build()
{
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    SpeedButtonEdit = new QToolButton(this);
    SpeedButtonEdit->setObjectName(QStringLiteral("SpeedButtonEdit"));
    SpeedButtonEdit->setText(QStringLiteral("&Bearbeiten"));
    SpeedButtonEdit->setCheckable(true);
    SpeedButtonEdit->setChecked(true);
    SpeedButtonInsert = new QToolButton(this);
    SpeedButtonInsert->setObjectName(QStringLiteral("SpeedButtonInsert"));
    SpeedButtonInsert->setText(QStringLiteral("&Hinzufügen"));
    SpeedButtonInsert->setCheckable(true);
    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    modes->addButton(SpeedButtonEdit);
    modes->addButton(SpeedButtonInsert);
    // The handlers may leave through Abort(), which throws, and Qt does not support exceptions
    // passing through its signal delivery; hence CallGuarded round them.
    connect(SpeedButtonEdit, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { SpeedButtonEditClick(); }); });
    connect(SpeedButtonInsert, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { SpeedButtonInsertClick(); }); });
    top->addWidget(SpeedButtonEdit);
    top->addWidget(SpeedButtonInsert);
    top->addStretch(1);
    LabelItemCount = new QLabel(QStringLiteral("Teilnahmen: 0"), this);
    LabelItemCount->setObjectName(QStringLiteral("LabelItemCount"));
    top->addWidget(LabelItemCount);
    layout->addLayout(top);

    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGridBesuchsverlauf = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGridBesuchsverlauf"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("LFN"), QStringLiteral("Nr."), 40);
    grid->Columns().Add(QStringLiteral("DateOfDatum"), QStringLiteral("Datum"), 80);
    grid->Columns().Add(QStringLiteral("Bemerkung"), QStringLiteral("Bemerkung"), 220)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("WT"), QStringLiteral("Tag"), 36);
    grid->Columns().Add(QStringLiteral("KW"), QStringLiteral("KW"), 36);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* g, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        // DrawFieldValue is asked for the row being painted, which need not be the current one.
        // The last argument is true for days up to and including FARB, the ones that can no longer
        // be changed, and false for a row without a date.
        const TDateTime day = VariantToDateTime(g->DrawFieldValue(QStringLiteral("DateOfDatum")));
        PaintVisitRow(g->Canvas(), day, !IsNullDate(day) && CompareDate(day, FARB) <= 0);
        g->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    grid->DoLoaded();
    grid->SetDataSource(&DataSourceBesuchsverlauf);
    grid->setMinimumSize(420, 240);
    layout->addWidget(grid, 1);

    auto* fields = new QFormLayout;
    DBEditDatum = new TOstraDevDbDateTimePicker(this);
    DBEditDatum->setObjectName(QStringLiteral("DBEditDatum"));
    DBEditDatum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DBEditDatum->SetDataSource(&DataSourceBesuchsverlaufEdit);
    DBEditDatum->SetDataField(QStringLiteral("DateOfDatum"));
    DBEditDatum->DoLoaded();
    DBEditBemerkung = new TDBEdit(this);
    DBEditBemerkung->setObjectName(QStringLiteral("DBEditBemerkung"));
    DBEditBemerkung->SetDataSource(&DataSourceBesuchsverlaufEdit);
    DBEditBemerkung->SetDataField(QStringLiteral("Bemerkung"));
    // Changes count only while the working copy is being edited. A change signalled while it is
    // merely browsed does not enable the save button.
    const auto changed = [this] {
        if (DataSetEditing(ClientDataSetBesuchsverlaufEdit))
            ButtonSave->setEnabled(true);
    };
    DBEditDatum->OnChange = [changed](TOstraDevDbDateTimePicker*) { changed(); };
    DBEditBemerkung->OnChange = [changed](QObject*) { changed(); };
    fields->addRow(QStringLiteral("Datum:"), DBEditDatum);
    fields->addRow(QStringLiteral("Bemerkung:"), DBEditBemerkung);
    layout->addLayout(fields);

    auto* options = new QGroupBox(this);
    options->setObjectName(QStringLiteral("GroupBoxOptionen"));
    auto* optionsLayout = new QVBoxLayout(options);
    const auto box = [this, options, optionsLayout](QCheckBox*& b, const char* name, const QString& caption) {
        b = new QCheckBox(caption, options);
        b->setObjectName(QString::fromLatin1(name));
        optionsLayout->addWidget(b);
    };
    box(CheckBoxDPW, "CheckBoxDPW", QStringLiteral("Anzahl pro Woche überwachen"));
    box(CheckBoxIPD, "CheckBoxIPD", QStringLiteral("Nur ein Eintrag pro Tag"));
    box(CheckBoxEVA, "CheckBoxEVA", QStringLiteral("Einträge vor Ausstellungsdatum"));
    box(CheckBoxEIF, "CheckBoxEIF", QStringLiteral("Keine Einträge im Voraus"));
    // clicked is sent for the user's clicks but not for setChecked(), so the reset in Prepare and
    // the one in the handler do not bring up the question again.
    connect(CheckBoxEVA, &QCheckBox::clicked, this, [this] { CallGuarded([this] { CheckBoxEVAClick(); }); });
    layout->addWidget(options);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ButtonSave = new QPushButton(QStringLiteral("Über&nehmen"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setAutoDefault(false);
    ButtonSave->setEnabled(false);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { CallGuarded([this] { ButtonSaveClick(); }); });
    ButtonClose = new QPushButton(QStringLiteral("&Schließen"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setAutoDefault(false);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { CallGuarded([this] { reject(); }); });
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonClose);
    layout->addLayout(bottom);

    // The form sees every key first.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // No row is loaded yet; from Prepare on, ADOQueryBesuchsverlaufAfterScroll decides this for
    // the current row.
    setEditFieldsEnabled(false);
}

void TFORM_DLG_REHAVERLAUF_EDIT::Prepare(const QString& ARezept_ID, int AStandort_ID, int AAnzahl,
                                         TDateTime AARBis, TDateTime AKorrBereit, int ADPW, bool ACheckDPW,
                                         TDateTime AAusstellung, bool ACheckIPD, bool ACheckEIF)
{
    // These values are stored before LoadBesuchsverlauf, which filters by FRID and FSID and
    // compares the rows with FARB.
    FRID = ARezept_ID;
    FSID = AStandort_ID;
    FCNT = AAnzahl;
    FDPW = ADPW;
    // No date becomes 0, which lies before every real visit. The comparisons day <= FARB then need
    // no null test of their own.
    FARB = IsNullDate(AARBis) ? 0 : DateOf(AARBis);
    FKBB = AKorrBereit;
    FAusstell = AAusstellung;
    CheckBoxDPW->setChecked(ACheckDPW);
    CheckBoxIPD->setChecked(ACheckIPD);
    CheckBoxEIF->setChecked(ACheckEIF);
    // Visits before the issue date have to be allowed afresh each time the dialog is prepared,
    // whereas the other boxes start as the caller asks.
    CheckBoxEVA->setChecked(false);
    LoadBesuchsverlauf();
    if (DM) {
        std::unique_ptr<TADOQuery> q = DM->CreateStatusQuery();
        q->SQL.Add(QStringLiteral("SELECT FormVersion,DurchfuehrungProWoche,GueltigAb,GueltigBis"));
        q->SQL.Add(QStringLiteral("FROM tab_rezepte r"));
        q->SQL.Add(QStringLiteral("WHERE Rezept_ID=") + sqlfString(FRID, true));
        q->SQL.Add(QStringLiteral("AND StandortID=") + QString::number(FSID));
        q->Open();
        if (!q->IsEmpty())
            FFormVersion = RowNumber(*q, "FormVersion");
        // Funktionstraining is approved as units per week over a period: that many may be entered.
        if (FRID.startsWith(QLatin1String("FR")) && !q->IsEmpty()) {
            // The count is units per week times whole weeks. With 2 per week and ends 180 days
            // apart, 180 / 7 = 25.7 is cut to 25 and FCNT becomes 50. fabs makes the order of the
            // two dates irrelevant.
            const TDateTime ab = RowDate(*q, "GueltigAb");
            const TDateTime bis = RowDate(*q, "GueltigBis");
            // Without both ends of the period the approved count given stands.
            if (!IsNullDate(ab) && !IsNullDate(bis))
                FCNT = q->FieldByName(QStringLiteral("DurchfuehrungProWoche")).AsInteger() *
                       int(std::floor(std::fabs(bis - ab) / 7));
        }
        q->Close();
    }
}

bool TFORM_DLG_REHAVERLAUF_EDIT::InsertMode() const
{
    // The flag rather than the button's check mark, which Qt has already switched when the click
    // handler runs. SpeedButtonInsertClick needs the old mode to see whether adding is just
    // starting.
    return m_insertOn;
}

// --- loading and numbering ---

void TFORM_DLG_REHAVERLAUF_EDIT::LoadBesuchsverlauf()
{
    // Reads the list anew and builds the working copy from it, dropping pending changes. The copy
    // is closed first and opened only after the list is sorted and numbered, so it takes over the
    // finished rows. The muted handlers are made up for by the single call at the end, which puts
    // the copy on the last visit.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    TADOQuery& q = *ADOQueryBesuchsverlauf;
    w.Close();
    ButtonSave->setEnabled(false);
    {
        const Quiet quiet(m_quiet);
        q.Close();
        // RecNo is selected as a constant 0 to give each row a column that RenumberRows can fill.
        // The condition on Leistung also lets new visits through after saving: they are stored
        // with 2, and 2 & 0x7e is 2, hence not zero.
        q.SQL = QStringList{QStringLiteral("select * from("),
                            QStringLiteral("SELECT"),
                            QStringLiteral(" 0 RecNo"),
                            QStringLiteral(",tab_besuchsverlauf.*"),
                            QStringLiteral(",DATE(tab_besuchsverlauf.Datum) DateOfDatum"),
                            QStringLiteral("FROM"),
                            QStringLiteral(" tab_besuchsverlauf"),
                            QStringLiteral("WHERE"),
                            QStringLiteral(" RKV_ID = ") + sqlfString(FRID, true),
                            QStringLiteral(" AND"),
                            QStringLiteral(" StandortID = ") + QString::number(FSID),
                            QStringLiteral(" AND"),
                            QStringLiteral(" (Leistung&0x7e)"),
                            QStringLiteral(") ADOQuery_Besuchsverlauf")};
        q.Open();
        q.SetSort(QStringLiteral("Datum ASC"));
        RenumberRows();
        q.First();
        w.Open();
        q.Last();
    }
    ADOQueryBesuchsverlaufAfterScroll();
}

// Numbers the rows from 1 in the list's present order and shows the total. Since the list changes
// only in memory, the numbers leave no change to be written. It must be muted, because each Next
// would otherwise post the working copy and move it along.
void TFORM_DLG_REHAVERLAUF_EDIT::RenumberRows()
{
    TADOQuery& q = *ADOQueryBesuchsverlauf;
    if (!q.Active())
        return;
    const Quiet quiet(m_quiet);
    // The row is remembered by its key, because walking the list loses the position. If the key is
    // empty or gone, the list ends on its last row.
    const QString current = q.IsEmpty() ? QString() : RowText(q, "Verlauf_ID");
    q.DisableControls();
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        q.Edit();
        q.FieldByName(QStringLiteral("RecNo")).SetAsInteger(++n);
        q.Post();
    }
    if (current.isEmpty() || !q.Locate(QStringLiteral("Verlauf_ID"), current))
        q.Last();
    q.EnableControls();
    LabelItemCount->setText(QStringLiteral("Teilnahmen: %1").arg(q.RecordCount()));
}

void TFORM_DLG_REHAVERLAUF_EDIT::ADOQueryBesuchsverlaufCalcFields(TDataSet& DataSet)
{
    // A visit not stored yet has no id of the database, only the dialog's own key.
    const QString id = RowText(DataSet, "Verlauf_ID");
    const bool stored = !id.isEmpty() && !isOwnKey(id);
    // Visit 3 shows as "3 " once stored and as "*3 " while it has only the dialog's own key.
    DataSet.FieldByName(QStringLiteral("LFN"))
        .SetAsString((stored ? QString() : QStringLiteral("*")) + RowText(DataSet, "RecNo") +
                     QLatin1Char(' '));
    const TDateTime day = RowDate(DataSet, "DateOfDatum");
    // Without a date there is neither a weekday nor a calendar week, so both stay unset.
    if (IsNullDate(day))
        return;
    DataSet.FieldByName(QStringLiteral("WT")).SetAsString(VisitDayName(day));
    DataSet.FieldByName(QStringLiteral("KW")).SetAsInteger(WeekOfTheYear(day));
}

// The current row may be changed only if its day lies after FARB: with FARB on 30 June, a visit of
// 30 June is locked and one of 1 July is open. An empty list or a missing date counts as locked.
// Both the entry fields and deleting depend on this.
bool TFORM_DLG_REHAVERLAUF_EDIT::IsEditableRow()
{
    const TADOQuery& q = *ADOQueryBesuchsverlauf;
    if (!q.Active() || q.IsEmpty())
        return false;
    const TDateTime day = RowDate(q, "DateOfDatum");
    return !IsNullDate(day) && CompareDate(day, FARB) > 0;
}

void TFORM_DLG_REHAVERLAUF_EDIT::setEditFieldsEnabled(bool Enabled)
{
    DBEditDatum->setEnabled(Enabled);
    DBEditBemerkung->setEnabled(Enabled);
}

// The current row is tried first, so the usual case does not move the list. Otherwise Locate moves
// it, and callers must have muted it.
bool TFORM_DLG_REHAVERLAUF_EDIT::locateQueryRow(const QString& Verlauf_ID)
{
    TADOQuery& q = *ADOQueryBesuchsverlauf;
    if (!q.IsEmpty() && RowText(q, "Verlauf_ID") == Verlauf_ID)
        return true;
    return q.Locate(QStringLiteral("Verlauf_ID"), Verlauf_ID);
}

// --- following the list ---

void TFORM_DLG_REHAVERLAUF_EDIT::ADOQueryBesuchsverlaufBeforeScroll()
{
    // Leaving a row posts what was typed for it. If the checks refuse the entry, the Abort() from
    // BeforePost passes through here and stops the move, so the user stays on the row at fault.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    if (w.Active() && DataSetEditing(w))
        w.Post();
}

// Puts the working copy on the list's new row and opens or locks the fields for it. In insert mode
// the fields belong to the new line and stay open. It is also called directly wherever the list
// was moved while muted.
void TFORM_DLG_REHAVERLAUF_EDIT::ADOQueryBesuchsverlaufAfterScroll()
{
    SyncEditRecord();
    if (!InsertMode())
        setEditFieldsEnabled(IsEditableRow());
}

// Skipped while the copy is being edited, since moving it would end the entry in the fields.
void TFORM_DLG_REHAVERLAUF_EDIT::SyncEditRecord()
{
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    const TADOQuery& q = *ADOQueryBesuchsverlauf;
    if (!w.Active() || DataSetEditing(w) || !q.Active() || q.IsEmpty())
        return;
    w.Locate(QStringLiteral("Verlauf_ID"), RowText(q, "Verlauf_ID"));
}

// --- modes ---

void TFORM_DLG_REHAVERLAUF_EDIT::SpeedButtonEditClick()
{
    // Returns to edit mode: a changed visit is posted, whereas a new line is given up. A refused
    // post throws, and nothing below runs.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    if (w.State() == dsEdit)
        w.Post();
    else if (w.State() == dsInsert)
        w.Cancel();
    m_insertOn = false;
    SpeedButtonEdit->setChecked(true);
    SyncEditRecord();
    w.Cancel();
    // A line given up (Escape after a refused save put it back) leaves nothing to apply but the
    // changes already in the list.
    ButtonSave->setEnabled(w.Active() && w.ChangeCount() > 0);
    // Enabled before it gets the focus, because Qt gives none to a disabled widget; insert mode
    // had switched the grid off.
    OstraDevDbGridBesuchsverlauf->setEnabled(true);
    OstraDevDbGridBesuchsverlauf->setFocus();
    setEditFieldsEnabled(IsEditableRow());
}

void TFORM_DLG_REHAVERLAUF_EDIT::SpeedButtonInsertClick()
{
    // Starts insert mode and also opens each further line, after Enter and after a save. A line
    // still open is cancelled, so callers that want to keep it must post it first.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    if (w.State() == dsEdit)
        w.Post();
    else if (w.State() == dsInsert)
        w.Cancel();
    if (!m_insertOn) {
        SpeedButtonInsert->setChecked(true);
        const Quiet quiet(m_quiet);
        ADOQueryBesuchsverlauf->Last();
    }
    // Set before Append, because BeforeInsert aborts without it. The fields are enabled first as
    // well, since AfterInsert puts the focus into the date.
    m_insertOn = true;
    OstraDevDbGridBesuchsverlauf->setEnabled(false);
    setEditFieldsEnabled(true);
    // The copy holds stored and pending visits alike, so both count towards the limit. With FCNT
    // 50, a line opens at 49 rows; at 50 the message appears and the dialog goes back to edit
    // mode.
    if (w.RecordCount() < FCNT) {
        w.Append();
    } else {
        MessageDlg(QStringLiteral("Die verordnete Anzahl Teilnahmen wurde erreicht"), mtInformation, mbOK);
        SpeedButtonEditClick();
    }
}

// --- the working copy ---

void TFORM_DLG_REHAVERLAUF_EDIT::ClientDataSetBesuchsverlaufEditBeforeInsert()
{
    // Keeps a bound control or a stray Append from starting a row in edit mode.
    if (!m_insertOn)
        Abort();
}

// Gives a new line its key and the fields the user does not see. The sequence tells apart lines
// made within the same tick: tick 1000 plus sequence 1 is 1001, which yields "##000003e9".
void TFORM_DLG_REHAVERLAUF_EDIT::ClientDataSetBesuchsverlaufEditNewRecord(TDataSet& DataSet)
{
    static quint32 sequence = 0;
    const quint32 key = quint32(GetTickCountValue()) + ++sequence;
    DataSet.FieldByName(QStringLiteral("Verlauf_ID"))
        .SetAsString(OwnKeyPrefix + QString::asprintf("%8.8x", key));
    DataSet.FieldByName(QStringLiteral("RKV_ID")).SetAsString(FRID);
    DataSet.FieldByName(QStringLiteral("StandortID")).SetAsInteger(FSID);
    DataSet.FieldByName(QStringLiteral("Leistung")).SetAsInteger(2);
}

void TFORM_DLG_REHAVERLAUF_EDIT::ClientDataSetBesuchsverlaufEditAfterInsert()
{
    DBEditDatum->setFocus();
}

// Checks an entry and then mirrors it into the list. A refusal shows its reason, returns to the
// date and aborts, so the row stays in the fields. The mirroring happens before the copy itself is
// posted; numbering waits for AfterPost.
void TFORM_DLG_REHAVERLAUF_EDIT::ClientDataSetBesuchsverlaufEditBeforePost(TDataSet& DataSet)
{
    const bool inserting = DataSet.State() == dsInsert;
    const QString id = RowText(DataSet, "Verlauf_ID");
    const TDateTime day = RowDate(DataSet, "DateOfDatum");
    if (IsNullDate(day) || DateOf(day) == 0) {
        MessageDlg(QStringLiteral("Bitte ein Datum angeben"), mtError, mbOK);
        DBEditDatum->setFocus();
        Abort();
    }
    // The visit keeps its time of day; a new one starts at midnight.
    const TDateTime old =
        inserting ? NullDate : VariantToDateTime(DataSet.FieldByName(QStringLiteral("Datum")).OldValue());
    // DateOf and TimeOf split a value into day and time: a visit of 5 March, 14:30, moved to 7
    // March becomes 7 March, 14:30.
    const TDateTime datum = DateOf(day) + (IsNullDate(old) ? 0 : TimeOf(old));
    if (!CheckDatum(id, datum)) {
        MessageDlg(QStringLiteral("Datum ungültig: ") + FMSG, mtError, mbOK);
        DBEditDatum->setFocus();
        Abort();
    }
    DataSet.FieldByName(QStringLiteral("Datum")).SetAsDateTime(datum);
    // The entry posted by a save reaches the list only as the database has it, once written.
    if (m_saving)
        return;

    TADOQuery& q = *ADOQueryBesuchsverlauf;
    // The copy is still in its editing state here. Unmuted, a move of the list would run
    // BeforeScroll and post the same row a second time from within its own post.
    const Quiet quiet(m_quiet);
    const QVariant bemerkung = DataSet.FieldByName(QStringLiteral("Bemerkung")).Value();
    if (inserting) {
        q.Append();
        q.FieldByName(QStringLiteral("Verlauf_ID")).SetAsString(id);
        q.FieldByName(QStringLiteral("RKV_ID")).SetAsString(FRID);
        q.FieldByName(QStringLiteral("StandortID")).SetAsInteger(FSID);
        q.FieldByName(QStringLiteral("Leistung")).SetAsInteger(2);
        // Only a placeholder until RenumberRows, called from AfterPost, gives the row its number.
        q.FieldByName(QStringLiteral("RecNo")).SetAsInteger(0);
    } else {
        if (!locateQueryRow(id))
            return;
        q.Edit();
    }
    q.FieldByName(QStringLiteral("Datum")).SetAsDateTime(datum);
    q.FieldByName(QStringLiteral("DateOfDatum")).SetAsDateTime(DateOf(datum));
    q.FieldByName(QStringLiteral("Bemerkung")).SetValue(bemerkung);
    q.Post();
}

void TFORM_DLG_REHAVERLAUF_EDIT::ClientDataSetBesuchsverlaufEditAfterPost()
{
    ButtonSave->setEnabled(true);
    RenumberRows();
}

// Tests the rules one after another; the first one broken puts its reason into FMSG and ends the
// check. The limits from billing and correction include their last day, while the issue date
// itself is allowed. AVerlauf_ID names the visit being checked, so that it is not compared with
// its own old state.
bool TFORM_DLG_REHAVERLAUF_EDIT::CheckDatum(const QString& AVerlauf_ID, TDateTime ADate)
{
    const TDateTime day = DateOf(ADate);
    const auto fail = [this](const QString& reason) {
        FMSG = reason;
        return false;
    };
    if (CompareDate(day, FARB) <= 0)
        return fail(QStringLiteral("Zeitraum ist bereits abgerechnet"));
    // FKBB is stored as given, so both a null date and 0 have to mean that there is no such limit.
    if (!IsNullDate(FKBB) && FKBB != 0 && CompareDate(day, FKBB) <= 0)
        return fail(QStringLiteral("Zeitraum ist bereits korrigiert und zur AR bereitgestellt"));
    if (!CheckBoxEVA->isChecked() && !IsNullDate(FAusstell) && CompareDate(day, FAusstell) < 0)
        return fail(QStringLiteral("Einträge vor dem Ausstellungsdatum nicht erlaubt"));
    // "In advance" is judged by the server's day, which every workstation shares.
    if (CheckBoxEIF->isChecked() && OstraHelper && CompareDate(day, OstraHelper->OstraDateToday()) > 0)
        return fail(QStringLiteral("Einträge im Voraus sind nicht erlaubt"));
    // The other visits, read in place: the list keeps its position.
    const TADOQuery& q = *ADOQueryBesuchsverlauf;
    if (q.Active()) {
        const TField& id = q.FieldByName(QStringLiteral("Verlauf_ID"));
        const TField& date = q.FieldByName(QStringLiteral("DateOfDatum"));
        const TVisitWeek week = VisitWeek(day);
        // The checked visit itself is the first of its week. With FDPW 2, one other visit in that
        // week raises the count to 2 and passes; a second raises it to 3 and is refused.
        int count = 1;
        for (int row = 0; row < q.RecordCount(); ++row) {
            if (q.RowValue(row, id).toString() == AVerlauf_ID)
                continue;
            const TDateTime other = VariantToDateTime(q.RowValue(row, date));
            if (CheckBoxIPD->isChecked() && SameDate(other, day))
                return fail(QStringLiteral("Nur ein Eintrag pro Tag erlaubt"));
            // The order of the conditions matters: ++count may run only for a visit of the same
            // week.
            if (CheckBoxDPW->isChecked() && VisitWeek(other) == week && ++count > FDPW)
                return fail(
                    QStringLiteral("Anzahl Teilnahmen pro Woche überschritten\r\n") +
                    AnzahlProWocheText(FRID.startsWith(QLatin1String("FR")) ? 2 : 1, FDPW, FFormVersion));
        }
    }
    FMSG.clear();
    return true;
}

void TFORM_DLG_REHAVERLAUF_EDIT::CheckBoxEVAClick()
{
    if (CheckBoxEVA->isChecked() && MessageDlg(QStringLiteral("Einträge vor dem Ausstellungsdatum elauben?"),
                                               mtWarning, mbOKCancel) != mrOk)
        CheckBoxEVA->setChecked(false);
}

// --- deleting ---

void TFORM_DLG_REHAVERLAUF_EDIT::ADOQueryBesuchsverlaufBeforeDelete(TDataSet& DataSet)
{
    // Ends an open entry first, then asks for permission and confirmation. Abort() at any step
    // cancels the deletion before anything is removed. Only an administrator may delete, and only
    // a row that IsEditableRow leaves open.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    if (w.State() == dsInsert)
        w.Cancel();
    else if (w.State() == dsEdit)
        w.Post();
    const TOstraBenutzerClass* user = LoggedInUser();
    if (!IsEditableRow() || !user || !user->IstAdmin())
        Abort();
    if (MessageDlg(QStringLiteral("Eintrag löschen?"), mtConfirmation, mbYesNo) != mrYes)
        Abort();
    // Kept for AfterDelete, when the row is gone and can no longer be asked for its key.
    m_deletedID = RowText(DataSet, "Verlauf_ID");
}

void TFORM_DLG_REHAVERLAUF_EDIT::ADOQueryBesuchsverlaufAfterDelete()
{
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    // The deletion is repeated in the working copy, because only the copy's changes are written.
    if (w.Active() && w.Locate(QStringLiteral("Verlauf_ID"), m_deletedID))
        w.Delete();
    m_deletedID.clear();
    ButtonSave->setEnabled(true);
    RenumberRows();
    // The list now stands on another row, so the copy has to follow. After the last visit is
    // deleted, this also locks the fields.
    ADOQueryBesuchsverlaufAfterScroll();
}

// --- applying ---

void TFORM_DLG_REHAVERLAUF_EDIT::ButtonSaveClick()
{
    // Saves, reloads and carries on in the same mode. After a failure Abort() skips the reload,
    // which would throw away the pending changes. The reload also replaces the dialog's own keys
    // with those of the database.
    const bool insertMode = m_insertOn;
    if (!SaveBesuchsverlauf())
        Abort();
    LoadBesuchsverlauf();
    ButtonSave->setEnabled(false);
    if (insertMode)
        SpeedButtonInsertClick();
    else
        SpeedButtonEditClick();
}

// Writes the pending changes and returns whether that succeeded. A failure does not leave as an
// exception: it is shown where it carries a message, the entry is put back into the fields, and
// the result is false. Callers can thus simply keep the dialog open.
bool TFORM_DLG_REHAVERLAUF_EDIT::SaveBesuchsverlauf()
{
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    // The entry in the fields, posted for the write only: a refused write puts it back.
    std::optional<TEntry> entry;
    try {
        if (DataSetEditing(w)) {
            // Brings the typed text from the controls into the record before it is copied to
            // entry; otherwise a failed save would restore older values.
            w.UpdateRecord();
            entry = TEntry{w.State() == dsInsert, false, RowText(w, "Verlauf_ID"),
                           w.FieldByName(QStringLiteral("DateOfDatum")).Value(),
                           w.FieldByName(QStringLiteral("Bemerkung")).Value()};
            // A new line left empty is no visit.
            if (entry->Inserting && IsNullDate(RowDate(w, "DateOfDatum")) &&
                RowText(w, "Bemerkung").trimmed().isEmpty()) {
                w.Cancel();
            } else {
                // Tells BeforePost to check the entry but not to mirror it into the list.
                const Quiet saving(m_saving);
                w.Post();
                entry->Posted = true;
            }
        }
        if (!ApplyVisitChanges(w, FWrite, m_failures)) {
            restoreEntry(entry);
            return false;
        }
        // Stays set for the rest of the dialog, so closing reports a change even if later ones are
        // dropped.
        FCNG = true;
        return true;
    } catch (const EAbort&) {
        restoreEntry(entry);
        return false;
    } catch (const ELockRefused& e) {
        restoreEntry(entry);
        ShowLockRefusal(e);
        return false;
    } catch (const std::exception& e) {
        restoreEntry(entry);
        ShowException(e);
        return false;
    }
}

// Undoes the post that SaveBesuchsverlauf made only for writing. What to do depends on how far the
// entry got: still in the fields, dropped as an empty line, posted as a change or posted as a new
// visit.
void TFORM_DLG_REHAVERLAUF_EDIT::restoreEntry(const std::optional<TEntry>& Entry)
{
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    // Refused by its own checks, the entry is still in the fields.
    if (!Entry || !w.Active() || DataSetEditing(w))
        return;
    if (!Entry->Posted) {
        // The empty line that adding waits on, which the save dropped.
        if (Entry->Inserting && m_insertOn)
            w.Append();
        return;
    }
    if (!w.Locate(QStringLiteral("Verlauf_ID"), Entry->ID))
        return;
    if (!Entry->Inserting) {
        // The change stays pending, in the fields, until it is posted to the list or written.
        w.Edit();
        return;
    }
    // A new visit goes back to being typed: out of the changes, into a new line.
    w.Delete();
    // Append runs the new-record handler again, so the line gets a fresh key. Only date and remark
    // have to be put back.
    w.Append();
    w.FieldByName(QStringLiteral("DateOfDatum")).SetValue(Entry->Datum);
    w.FieldByName(QStringLiteral("Bemerkung")).SetValue(Entry->Bemerkung);
}

void TFORM_DLG_REHAVERLAUF_EDIT::DataSetProviderBesuchsverlaufBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                                 TUpdateKind UpdateKind,
                                                                                 bool& Applied)
{
    // Set for each change, so the provider never writes anything itself; WriteVisitChange does
    // that. Its failures come back as text and are collected in m_failures instead of being
    // thrown.
    Applied = true;
    // A visit added and taken out again before applying never reached the database.
    const QVariant id = DeltaDS.FieldByName(QStringLiteral("Verlauf_ID")).OldValue();
    if (UpdateKind == ukDelete && isOwnKey(id.toString()))
        return;
    const QString failure = WriteVisitChange(DeltaDS, UpdateKind, FRID, FSID, 2);
    if (!failure.isEmpty())
        m_failures << failure;
}

// --- keys and closing ---

bool TFORM_DLG_REHAVERLAUF_EDIT::FormKeyDown(int Key)
{
    // Handles the keys of the whole dialog; true means the key is used up and goes no further.
    TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // If the post is refused, its Abort() leaves the block before the next line is opened, so
        // the entry stays. If it is accepted, insert mode goes straight on to a new line.
        CallGuarded([this, &w] {
            if (DataSetEditing(w))
                w.Post();
            if (m_insertOn)
                SpeedButtonInsertClick();
        });
        return true;
    case Qt::Key_Escape:
        // Escape works in two steps: the first ends the entry and returns to edit mode, and the
        // next, with nothing being edited, closes the dialog.
        CallGuarded([this, &w] {
            if (DataSetEditing(w))
                SpeedButtonEditClick();
            else
                reject();
        });
        return true;
    case Qt::Key_Insert:
        if (!m_insertOn)
            CallGuarded([this] { SpeedButtonInsertClick(); });
        return true;
    default:
        return false;
    }
}

// Receives the keys of the child widgets before they do. Widgets whose window is not this dialog,
// such as popups, keep their keys.
bool TFORM_DLG_REHAVERLAUF_EDIT::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so Enter on the number pad counts as a plain key.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Escape while a date is being typed gives the typing up, as in every date field; the
        // dialog's Escape would post the half-typed date.
        if (key->key() == Qt::Key_Escape && watched == DBEditDatum && DBEditDatum->EntryActive())
            return QDialog::eventFilter(watched, event);
        if (plain && FormKeyDown(key->key()))
            return true;
        // Ctrl+Delete acts only in the grid. The delete handler then decides whether the row may
        // go.
        if (watched == OstraDevDbGridBesuchsverlauf && key->key() == Qt::Key_Delete &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            CallGuarded([this] {
                if (ADOQueryBesuchsverlauf->Active() && !ADOQueryBesuchsverlauf->IsEmpty())
                    ADOQueryBesuchsverlauf->Delete();
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The event filter is installed on the children, not on the dialog itself. Keys that arrive here
// get the same treatment, ahead of QDialog's own handling of Escape and Enter.
void TFORM_DLG_REHAVERLAUF_EDIT::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && FormKeyDown(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// Input can wait in several places: in a half-typed date, in the open record or among the pending
// changes. An open line alone does not count; it has to be Modified.
bool TFORM_DLG_REHAVERLAUF_EDIT::HasUnstoredInput() const
{
    const TClientDataSet& w = ClientDataSetBesuchsverlaufEdit;
    return ButtonSave->isEnabled() || DBEditDatum->EntryActive() ||
           (w.Active() && (w.ChangeCount() > 0 || (DataSetEditing(w) && w.Modified())));
}

// Yes lets the dialog close only if saving worked. No drops the changes, which exist only in
// memory. Any other answer keeps it open.
bool TFORM_DLG_REHAVERLAUF_EDIT::FormCloseQuery()
{
    if (!HasUnstoredInput())
        return true;
    switch (MessageDlg(QStringLiteral("Änderungen übernehmen?"), mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        return SaveBesuchsverlauf();
    case mrNo:
        return true;
    default:
        return false;
    }
}

// The result tells whether anything was saved while the dialog was open, not how it was closed.
// m_closing lets a close event raised during done() pass without asking again.
void TFORM_DLG_REHAVERLAUF_EDIT::closeDialog()
{
    m_closing = true;
    QDialog::done(FCNG ? mrOk : mrCancel);
    m_closing = false;
}

// The close button, Escape and the window frame all end up here, so the question about unsaved
// input is asked in one place.
void TFORM_DLG_REHAVERLAUF_EDIT::reject()
{
    if (FormCloseQuery())
        closeDialog();
}

void TFORM_DLG_REHAVERLAUF_EDIT::closeEvent(QCloseEvent* event)
{
    if (m_closing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused first and the question asked afterwards; if the user agrees,
    // closeDialog closes the window itself.
    event->ignore();
    CallGuarded([this] { reject(); });
}

// --- the entry point of the visit history ---

bool EditRehaVerlauf(const QString& ARezept_ID, int AStandort_ID, int AAnzahl, TDateTime AARBis,
                     TDateTime AKorrBereit, int ADPW, bool ACheckDPW, TDateTime AAusstellung, bool ACheckIPD,
                     bool ACheckEIF, TVisitWrite AWrite)
{
    // Runs the dialog from start to finish and returns true if at least one save succeeded. An
    // error while loading is shown and counts as no change, so the caller does not have to handle
    // it.
    try {
        TFORM_DLG_REHAVERLAUF_EDIT dialog(QApplication::activeWindow());
        // Handed over before the dialog runs, because SaveBesuchsverlauf passes it on with each
        // save.
        dialog.FWrite = std::move(AWrite);
        dialog.Prepare(ARezept_ID, AStandort_ID, AAnzahl, AARBis, AKorrBereit, ADPW, ACheckDPW, AAusstellung,
                       ACheckIPD, ACheckEIF);
        return dialog.exec() == mrOk;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

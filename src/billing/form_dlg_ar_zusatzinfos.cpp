/*
 * Builds and runs the modal editor for billing texts on top of two queries over one table:
 * ADOQuery_Liste fills the read-only grid, ADOQuery_Info holds the single row bound to the editor
 * controls. Scrolling the list makes loadInfo() fetch that row, and each state change of the row
 * makes updateControls() lock or unlock the controls. Saving and deleting run through
 * InteractiveSave and then reload the list, which in turn refreshes the editor. A text's scope
 * sits in RK_ID and GlobaleInfo, which the two scope check boxes and beforePost() keep consistent.
 * The constructor opens no query, so LoadInfoTexteByVo() has to run before the dialog is shown.
 */
#include "billing/form_dlg_ar_zusatzinfos.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Serves the SELECT statements and also names the table when an id is reserved and released, so
// both reservation calls must keep using this same constant.
const QString kTabelle = QStringLiteral("tab_rezepte_ar_zusatzinfos");

} // namespace

// The customer id is trimmed, so an id of blanks counts as no customer: the list query then leaves
// the customer out and CheckBox_Kunde stays disabled.
TForm_DLG_AR_Zusatzinfos::TForm_DLG_AR_Zusatzinfos(QWidget* AOwner, const QString& ARezept_ID,
                                                   int AStandort_ID, const QString& AKunden_ID,
                                                   const QString& AKunde)
    : QDialog(AOwner), ADOQuery_Liste(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Info(std::make_unique<TADOQuery>(DMConnection())), FRezept_ID(ARezept_ID),
      FStandort_ID(AStandort_ID), FKunden_ID(AKunden_ID.trimmed()), FKunde(AKunde)
{
    setObjectName(QStringLiteral("Form_DLG_AR_Zusatzinfos"));
    setWindowTitle(QStringLiteral(
        "Zusatzinformationen für die Abrechnung der Verordnung bzw. des Rezeptes an den Kostenträger"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ADOQuery_Liste->Name = QStringLiteral("ADOQuery_Liste");
    ADOQuery_Liste->LockType = ltReadOnly;
    ADOQuery_Liste->AfterOpen = [](TDataSet& ds) {
        for (const char* name : {"GueltigAb", "GueltigBis"})
            ds.FieldByName(QString::fromLatin1(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    // The editor follows the list cursor through this handler; a pending edit is protected by the
    // check at the top of loadInfo().
    ADOQuery_Liste->AfterScroll = [this](TDataSet&) { loadInfo(); };
    ADOQuery_Info->Name = QStringLiteral("ADOQuery_Info");
    ADOQuery_Info->AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Zusatzinfo")).SetDisplayLabel(QStringLiteral("Zusatzinfo"));
        ds.FieldByName(QStringLiteral("GueltigAb")).SetDisplayLabel(QStringLiteral("Aufdruck Ab"));
    };
    // Runs as part of q.Post() in SaveZusatzinfo(), the last point at which the key and the scope
    // of the row can still be set.
    ADOQuery_Info->BeforePost = [this](TDataSet&) { beforePost(); };
    DataSource_Liste.SetDataSet(ADOQuery_Liste.get());
    DataSource_Info.SetDataSet(ADOQuery_Info.get());
    // updateControls() dereferences buttons and editors that are still null here, so ADOQuery_Info
    // must not be opened or edited before the widgets below are built.
    DataSource_Info.OnStateChange = [this](TDataSource&) { updateControls(); };

    auto* layout = new QVBoxLayout(this);
    CheckBox_NurAktuelle =
        new QCheckBox(QStringLiteral("Nur aktuelle und zukünftige Infotexte anzeigen"), this);
    CheckBox_NurAktuelle->setObjectName(QStringLiteral("CheckBox_NurAktuelle"));
    // Set before the toggled signal is connected further down, so construction does not trigger a
    // load.
    CheckBox_NurAktuelle->setChecked(true);
    layout->addWidget(CheckBox_NurAktuelle);

    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Infotexte = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Infotexte"));
    grid->Columns().Add(QStringLiteral("Zusatzinfo"), QStringLiteral("Zusatzinfo"), 420)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Aufdruck Ab"), 96);
    grid->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Aufdruck Bis"), 96);
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->installEventFilter(this);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Liste);
    grid->setMinimumSize(640, 180);
    layout->addWidget(grid, 1);

    auto* editor = new QGridLayout;
    editor->addWidget(new QLabel(QStringLiteral("Zusatzinfo:"), this), 0, 0, Qt::AlignTop);
    DBMemo_Zusatzinfo = new TDBMemo(this);
    DBMemo_Zusatzinfo->setObjectName(QStringLiteral("DBMemo_Zusatzinfo"));
    DBMemo_Zusatzinfo->SetDataSource(&DataSource_Info);
    DBMemo_Zusatzinfo->SetDataField(QStringLiteral("Zusatzinfo"));
    DBMemo_Zusatzinfo->setMinimumHeight(90);
    editor->addWidget(DBMemo_Zusatzinfo, 0, 1, 1, 4);
    const auto picker = [this](const char* name, const char* field) {
        auto* p = new TOstraDevDbDateTimePicker(this);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->SetDataSource(&DataSource_Info);
        p->SetDataField(QString::fromLatin1(field));
        p->DoLoaded();
        p->setMinimumWidth(130);
        return p;
    };
    DBDateTimePicker_GueltigAb = picker("DBDateTimePicker_GueltigAb", "GueltigAb");
    // The start date is required by SaveZusatzinfo(). The end date may stay null, which the list
    // filter treats as valid without end.
    DBDateTimePicker_GueltigAb->NullAllowed = false;
    DBDateTimePicker_GueltigBis = picker("DBDateTimePicker_GueltigBis", "GueltigBis");
    editor->addWidget(new QLabel(QStringLiteral("Aufdruck Ab:"), this), 1, 0);
    editor->addWidget(DBDateTimePicker_GueltigAb, 1, 1);
    editor->addWidget(new QLabel(QStringLiteral("Aufdruck Bis:"), this), 1, 2);
    editor->addWidget(DBDateTimePicker_GueltigBis, 1, 3);
    editor->setColumnStretch(4, 1);
    // A plain check box, because no column holds its state: showKundeBox() derives it from RK_ID
    // and kundeClicked() writes RK_ID back.
    CheckBox_Kunde = new QCheckBox(
        QStringLiteral("Infotext gilt für ALLE Verordnungen des Kunden die im o. g. Zeitraum aktiv waren"),
        this);
    CheckBox_Kunde->setObjectName(QStringLiteral("CheckBox_Kunde"));
    editor->addWidget(CheckBox_Kunde, 2, 1, 1, 4);
    DBCheckBox_Global = new TDBCheckBox(QStringLiteral("Globaler Infotext - gilt für ALLE Verordnungen des "
                                                       "Standortes die im o. g. Zeitraum aktiv waren"),
                                        this);
    DBCheckBox_Global->setObjectName(QStringLiteral("DBCheckBox_Global"));
    // These match the 0 and 1 that the code writes to GlobaleInfo and compares in the list query.
    DBCheckBox_Global->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Global->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Global->SetDataSource(&DataSource_Info);
    DBCheckBox_Global->SetDataField(QStringLiteral("GlobaleInfo"));
    DBCheckBox_Global->installEventFilter(this);
    editor->addWidget(DBCheckBox_Global, 3, 1, 1, 4);
    layout->addLayout(editor);

    auto* buttons = new QHBoxLayout;
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter in an input control
        // could then press one of them.
        b->setAutoDefault(false);
        return b;
    };
    Button_Neu = button("Button_Neu", QStringLiteral("Neue Zusatzinfo "));
    Button_Uebernehmen = button("Button_Uebernehmen", QStringLiteral("Übernehmen"));
    Button_Schliessen = button("Button_Schliessen", QStringLiteral("Schließen"));
    Button_Abbrechen = button("Button_Abbrechen", QStringLiteral("Abbrechen"));
    buttons->addWidget(Button_Neu);
    buttons->addWidget(Button_Uebernehmen);
    buttons->addStretch(1);
    buttons->addWidget(Button_Schliessen);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);

    connect(CheckBox_NurAktuelle, &QCheckBox::toggled, this,
            [this] { CallGuarded([this] { LoadInfoTexteByVo(); }); });
    // Uses clicked and not toggled: setChecked() does not emit clicked, so updating the box for a
    // newly loaded row never puts that row into edit mode.
    connect(CheckBox_Kunde, &QCheckBox::clicked, this,
            [this](bool checked) { CallGuarded([this, checked] { kundeClicked(checked); }); });
    connect(Button_Neu, &QPushButton::clicked, this, [this] { CallGuarded([this] { NeueZusatzinfo(); }); });
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SaveZusatzinfo(); }); });
    connect(Button_Schliessen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { schliessen(); }); });
    // Drops pending input without a question. It ends with done(), since reject() is overridden
    // here and would ask whether to save.
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            if (ADOQuery_Info->Active() && Editing())
                ADOQuery_Info->Cancel();
        });
        done(mrAbort);
    });
    resize(760, 520);
    updateControls();
}

TForm_DLG_AR_Zusatzinfos::~TForm_DLG_AR_Zusatzinfos()
{
    // The handlers capture this and reach into widgets and members, so they are cut off before
    // teardown starts.
    ADOQuery_Liste->AfterScroll = nullptr;
    ADOQuery_Info->BeforePost = nullptr;
    DataSource_Info.OnStateChange = nullptr;
    // The grid is a child widget, deleted by the base class destructor only after the member
    // DataSource_Liste is gone, so it must let go of it here.
    OstraDevDbGrid_Infotexte->SetDataSource(nullptr);
    // An exception leaving a destructor would terminate the program.
    try {
        releaseNewInfoID();
    } catch (...) {
        // The session's end frees its reservations as well.
    }
}

bool TForm_DLG_AR_Zusatzinfos::Editing() const
{
    return ADOQuery_Info->Active() && DataSetEditing(*ADOQuery_Info);
}

// Selects by location and then by any of three scopes; the parentheses keep the OR terms from
// escaping the location condition. For location 3, prescription R1 and customer KN7 the filter is
// Standort_ID = 3 AND (RK_ID = R1 OR RK_ID = KN7 OR GlobaleInfo = 1). Global rows need their own
// term because beforePost() clears their RK_ID. The optional date condition looks only at the end,
// so texts that start in the future stay listed.
bool TForm_DLG_AR_Zusatzinfos::LoadInfoTexteByVo()
{
    QStringList sql{
        QStringLiteral("SELECT Info_ID, Zusatzinfo, GueltigAb, GueltigBis, Standort_ID, RK_ID, GlobaleInfo"),
        QStringLiteral("FROM ") + kTabelle,
        QStringLiteral("WHERE Standort_ID = ") + QString::number(FStandort_ID),
        QStringLiteral("AND (RK_ID = ") + sqlfString(FRezept_ID, true)};
    if (!FKunden_ID.isEmpty())
        sql << QStringLiteral(" OR RK_ID = ") + sqlfString(FKunden_ID, true);
    sql << QStringLiteral(" OR GlobaleInfo = 1)");
    // A text's last day is shown all that day.
    if (CheckBox_NurAktuelle->isChecked())
        sql << QStringLiteral("AND (GueltigBis IS NULL OR GueltigBis >= CURDATE())");
    // Info_ID breaks ties, so texts with the same start keep a stable order.
    sql << QStringLiteral("ORDER BY GueltigAb, Info_ID");
    SetQueryLines(*ADOQuery_Liste, sql);
    ADOQuery_Liste->Open();
    // Called explicitly so that the editor is also reset when the list comes back empty, without
    // relying on a scroll event.
    loadInfo();
    return ADOQuery_Liste->Active();
}

// Fetches the list's current row again as an editable record, identified by Info_ID together with
// Standort_ID. While an edit is pending it does nothing, otherwise a list reload would discard the
// input. With an empty list the query is opened all the same, so that the editor has an active
// dataset to which NeueZusatzinfo() can append.
void TForm_DLG_AR_Zusatzinfos::loadInfo()
{
    if (Editing())
        return;
    TADOQuery& list = *ADOQuery_Liste;
    const bool onRow = list.Active() && !list.IsEmpty();
    const QString id = onRow ? list.FieldByName(QStringLiteral("Info_ID")).AsString() : QString();
    const int standort = onRow ? list.FieldByName(QStringLiteral("Standort_ID")).AsInteger() : FStandort_ID;
    SetQueryLines(
        *ADOQuery_Info,
        {QStringLiteral("SELECT Info_ID, Standort_ID, RK_ID, Zusatzinfo, GueltigAb, GueltigBis, GlobaleInfo"),
         QStringLiteral("FROM ") + kTabelle, QStringLiteral("WHERE Info_ID = ") + sqlfString(id, true),
         QStringLiteral("AND Standort_ID = ") + QString::number(standort)});
    ADOQuery_Info->Open();
    showKundeBox();
    updateControls();
}

// Starts an insert in the editor query, scoped to the prescription by default. Info_ID stays unset
// until beforePost(), so an insert that is cancelled before saving has reserved no id.
void TForm_DLG_AR_Zusatzinfos::NeueZusatzinfo()
{
    if (Editing()) {
        MessageDlg(QStringLiteral("Daten müssen erst gespeichert werden!"), mtWarning, mbOK);
        return;
    }
    TADOQuery& q = *ADOQuery_Info;
    if (!q.Active())
        loadInfo();
    q.Append();
    q.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(FStandort_ID);
    q.FieldByName(QStringLiteral("RK_ID")).SetAsString(FRezept_ID);
    q.FieldByName(QStringLiteral("GlobaleInfo")).SetAsInteger(0);
    // Preset because the start is a required field and its picker accepts no null.
    q.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(OstraHelper->OstraDateTimeNow());
    showKundeBox();
    updateControls();
    DBMemo_Zusatzinfo->setFocus();
}

// Completes the row just before it is written. RK_ID becomes null for a global text and the
// prescription's id when the customer box is clear; with the box ticked it keeps its value.
// Example: a global text is loaded with RK_ID null and the customer box clear; once the global box
// is unticked, saving assigns it to the prescription this dialog was opened for.
void TForm_DLG_AR_Zusatzinfos::beforePost()
{
    TADOQuery& q = *ADOQuery_Info;
    if (q.State() == dsInsert) {
        // FNewInfoID can remember only one reservation, so one still recorded is released before
        // it is overwritten.
        releaseNewInfoID();
        FNewInfoID = OstraHelper->OstraMakeNewID(kTabelle, QStringLiteral("ZI"), LoggedInUserID(), false,
                                                 FStandort_ID);
        q.FieldByName(QStringLiteral("Info_ID")).SetAsString(FNewInfoID);
    }
    TField& rk = q.FieldByName(QStringLiteral("RK_ID"));
    if (q.FieldByName(QStringLiteral("GlobaleInfo")).AsBoolean())
        rk.Clear();
    else if (!CheckBox_Kunde->isChecked())
        rk.SetAsString(FRezept_ID);
}

// May be called repeatedly: with no id recorded it returns at once, which lets the save paths and
// the destructor call it without checking.
void TForm_DLG_AR_Zusatzinfos::releaseNewInfoID()
{
    if (FNewInfoID.isEmpty() || !OstraHelper)
        return;
    const QString id = FNewInfoID;
    // Cleared before the call, so a release that throws is not attempted again by the destructor.
    FNewInfoID.clear();
    OstraHelper->OstraDeleteSperrtabellenEintrag(kTabelle, id, LoggedInUserID(), FStandort_ID, true);
}

bool TForm_DLG_AR_Zusatzinfos::SaveZusatzinfo()
{
    TADOQuery& q = *ADOQuery_Info;
    if (!q.Active())
        return true;
    // Lets the bound controls hand over input they still hold, so it must precede the Editing()
    // check and the required-field check.
    q.UpdateRecord();
    if (!Editing())
        return true;
    // Returning false leaves the row in edit mode, and schliessen() then keeps the dialog open.
    if (!CheckRequiredFields(&q, {QStringLiteral("Zusatzinfo"), QStringLiteral("GueltigAb")}))
        return false;
    // A reservation never outlives the save, whether the row was written or not.
    bool written = false;
    try {
        // Post() triggers beforePost(), which reserves the id of a new row; that is why each way
        // out of this block has to release it.
        written = InteractiveSave(connection(), ZusatzinfoGesperrtText(), [&] { q.Post(); });
    } catch (...) {
        releaseNewInfoID();
        throw;
    }
    if (!written) {
        // Refused: the text stays in the editor for a later save.
        releaseNewInfoID();
        return false;
    }
    // Read before the reload, which reopens ADOQuery_Info on whichever row the list then stands
    // on.
    const QString id = q.FieldByName(QStringLiteral("Info_ID")).AsString();
    releaseNewInfoID();
    LoadInfoTexteByVo();
    // Returns the cursor to the saved text. It can be absent, for instance when its end was set to
    // yesterday while only current texts are listed, so the result is not treated as an error.
    ADOQuery_Liste->Locate(QStringLiteral("Info_ID"), id);
    showKundeBox();
    return true;
}

// Deletes the row held by the editor query, not through the read-only list. A pending edit or an
// empty editor makes it return without asking.
void TForm_DLG_AR_Zusatzinfos::DeleteZusatzinfo()
{
    TADOQuery& q = *ADOQuery_Info;
    if (Editing() || !q.Active() || q.IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Aktuellen Eintrag löschen?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    // A refused deletion skips the reload, so list and editor stay on the row.
    if (!InteractiveSave(connection(), ZusatzinfoGesperrtText(), [&] { q.Delete(); }))
        return;
    LoadInfoTexteByVo();
}

// Throws when the query has no connection, so callers can use the reference unchecked. In
// SaveZusatzinfo() the call lies inside the try block, so the reservation is released then too.
TConnection& TForm_DLG_AR_Zusatzinfos::connection() const
{
    TConnection* c = ADOQuery_Info->Connection();
    if (!c)
        throw Exception(QStringLiteral("Keine Datenbankverbindung"));
    return *c;
}

QString ZusatzinfoGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Zusatzinformation wird"));
}

// Ticks the box when RK_ID starts with KN, compared case-sensitively: KN12 ticks it, while null or
// an id with another prefix clears it. A row being inserted counts as present even if the dataset
// still reports itself empty.
void TForm_DLG_AR_Zusatzinfos::showKundeBox()
{
    const TADOQuery& q = *ADOQuery_Info;
    const bool hasRow = q.Active() && (!q.IsEmpty() || q.State() == dsInsert);
    const bool kunde =
        hasRow && q.FieldByName(QStringLiteral("RK_ID")).AsString().startsWith(QLatin1String("KN"));
    const QSignalBlocker block(CheckBox_Kunde);
    CheckBox_Kunde->setChecked(kunde);
}

// Switches the row between customer and prescription, starting an edit if none is running.
// updateControls() enables the box only with a customer id, so a click cannot write an empty one.
void TForm_DLG_AR_Zusatzinfos::kundeClicked(bool Checked)
{
    TADOQuery& q = *ADOQuery_Info;
    if (!q.Active() || (q.IsEmpty() && q.State() != dsInsert))
        return;
    if (!Editing())
        q.Edit();
    q.FieldByName(QStringLiteral("RK_ID")).SetAsString(Checked ? FKunden_ID : FRezept_ID);
    // The two wider scopes exclude each other; if GlobaleInfo stayed set, beforePost() would clear
    // the RK_ID just written.
    q.FieldByName(QStringLiteral("GlobaleInfo")).SetAsInteger(0);
}

// The counterpart of kundeClicked(): ticking the global box clears the customer box. Unticking it
// does not restore the customer box, so a customer text switched to global and back is saved for
// the prescription alone.
void TForm_DLG_AR_Zusatzinfos::globalReleased()
{
    if (DBCheckBox_Global->Checked()) {
        const QSignalBlocker block(CheckBox_Kunde);
        CheckBox_Kunde->setChecked(false);
    }
}

// Disabling the grid and the filter box during an edit keeps the list on the row being edited.
// Closing and cancelling are left alone here, so both remain possible during an edit.
void TForm_DLG_AR_Zusatzinfos::updateControls()
{
    const bool editing = Editing();
    const TADOQuery& q = *ADOQuery_Info;
    const bool hasRow = q.Active() && (!q.IsEmpty() || q.State() == dsInsert);
    Button_Uebernehmen->setEnabled(editing);
    Button_Neu->setEnabled(!editing);
    OstraDevDbGrid_Infotexte->setEnabled(!editing);
    CheckBox_NurAktuelle->setEnabled(!editing);
    for (QWidget* w : std::initializer_list<QWidget*>{DBMemo_Zusatzinfo, DBDateTimePicker_GueltigAb,
                                                      DBDateTimePicker_GueltigBis, DBCheckBox_Global})
        w->setEnabled(hasRow);
    CheckBox_Kunde->setEnabled(hasRow && !FKunden_ID.isEmpty());
}

// Yes saves and closes only if the save succeeds, No discards and closes, and any other answer
// leaves the dialog open with the edit intact.
void TForm_DLG_AR_Zusatzinfos::schliessen()
{
    TADOQuery& q = *ADOQuery_Info;
    if (q.Active())
        q.UpdateRecord();
    if (Editing()) {
        const TModalResult answer =
            MessageDlg(QStringLiteral("Änderungen speichern?"), mtConfirmation, mbYes | mbNo | mbAbort);
        if (answer != mrYes && answer != mrNo)
            return;
        if (answer == mrYes) {
            if (!SaveZusatzinfo())
                return;
        } else {
            q.Cancel();
        }
    }
    // Must be done() and not reject(), because reject() leads back into this method.
    done(mrOk);
}

// When schliessen() returns without done(), the dialog stays visible and Qt ignores the close
// request.
void TForm_DLG_AR_Zusatzinfos::reject()
{
    // Escape and the window's close button ask as "Schließen" does, so nothing typed is lost.
    CallGuarded([this] { schliessen(); });
}

bool TForm_DLG_AR_Zusatzinfos::eventFilter(QObject* watched, QEvent* event)
{
    // Other modifiers may be held along with Ctrl. Returning true consumes the key, so the grid
    // does not act on it as well.
    if (watched == OstraDevDbGrid_Infotexte && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            CallGuarded([this] { DeleteZusatzinfo(); });
            return true;
        }
    }
    // Any key release arrives here, not just Space, which does no harm because globalReleased()
    // only looks at the resulting state. The event itself is passed on so the box can still
    // process it.
    if (watched == DBCheckBox_Global &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease))
        // The box changes its state while it handles the release: look at it afterwards.
        QMetaObject::invokeMethod(
            this, [this] { globalReleased(); }, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void ShowARZusatzinfosDialog(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID,
                             const QString& AKunden_ID, const QString& AKunde)
{
    // Lives on the stack, so it is destroyed on return even though it has a parent. Loading
    // happens here outside CallGuarded, so an exception from it reaches the caller.
    TForm_DLG_AR_Zusatzinfos dialog(AOwner, ARezept_ID, AStandort_ID, AKunden_ID, AKunde);
    if (dialog.LoadInfoTexteByVo())
        dialog.ShowModal();
}

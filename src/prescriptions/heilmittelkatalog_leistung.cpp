/*
 * Shows the table tab_hmk_vorlage as a searchable list and edits one row of it in a dialog. Every
 * reload of the list goes through HMK_LeistungenSuche, which combines the chosen group filter with
 * a search text. The dialog edits a client copy of the row: a read-only query feeds a provider,
 * the provider feeds the client dataset, and the controls are bound to that. Saving posts the row
 * and applies it, whereupon the provider's hook checks it and writes it with its own SQL. The hook
 * reports back to HMK_Leistung_Save through m_newID and m_writeError, so both are cleared before
 * each save.
 */
#include "prescriptions/heilmittelkatalog_leistung.h"
#include "prescriptions/heilmittelkatalog_ui.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/heilmittelkatalog.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Key for making new ids and for removing lock entries. The SQL statements below spell the table
// name out themselves, so a change here does not reach them.
const QString kTabelle = QStringLiteral("tab_hmk_vorlage");

// Name of the column that holds one group's flag, counted from 1: kField(2) is "K2". These columns
// exist just as aliases in the dialog's SELECT; the table stores all the flags in the one number
// Leistungserbringer.
QString kField(int k)
{
    return QStringLiteral("K") + QString::number(k);
}

} // namespace

// --- list ---

TFRAME_Heilmittelkatalog_LKListe::TFRAME_Heilmittelkatalog_LKListe(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_HMK_Leistungen_Vorlage(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Heilmittelkatalog - Leistungsübersicht [ Alle Bereiche ]"));
    TADOQuery& q = *ADOQuery_HMK_Leistungen_Vorlage;
    q.Name = QStringLiteral("ADOQuery_HMK_Leistungen_Vorlage");
    // The list never writes; changes are made in the dialog, after which the list is read again.
    q.LockType = ltReadOnly;
    // This field is not part of the SELECT but is filled for each row from Leistungsbezeichnung.
    // The grid column is bound to it, so the stored text stays as it is. It is added here because
    // the first search opens the query later, in AfterConstruction.
    q.AddCalcField(QStringLiteral("LBZ_Komplett"), ftString, 255);
    q.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("LBZ_Komplett"))
            .SetAsString(HMKEinzeilig(ds.FieldByName(QStringLiteral("Leistungsbezeichnung")).AsString()));
    };
    DataSource_HMK_Leistungen_Vorlage.SetDataSet(&q);

    auto* filters = new QHBoxLayout;
    ComboBox_Leistungsbereiche = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_Leistungsbereiche->setObjectName(QStringLiteral("ComboBox_Leistungsbereiche"));
    ComboBox_Leistungsbereiche->addItems(HMKGruppenFilter());
    ComboBox_Leistungsbereiche->setCurrentIndex(0);
    ComboBox_Leistungsbereiche->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_Leistungsbereiche->setMinimumContentsLength(40);
    filters->addWidget(ComboBox_Leistungsbereiche);
    filters->addStretch();
    ListLayout()->addLayout(filters);
    // The signal activated comes from a choice by the user, not from setCurrentIndex, so setting
    // the filter in code starts no search. The text in the search field stays in force when the
    // group changes.
    connect(ComboBox_Leistungsbereiche, &QComboBox::activated, this,
            [this] { CallGuarded([this] { HMK_LeistungenSuche(Edit_Suchen->text()); }); });

    ToolButton_Neu_Leistung = new QToolButton(ToolBar_Buttons);
    ToolButton_Neu_Leistung->setObjectName(QStringLiteral("ToolButton_Neu_Leistung"));
    ToolButton_Neu_Leistung->setText(QStringLiteral("Neue Leistung"));
    ToolButton_Neu_Leistung->setToolTip(QStringLiteral("Neue Leistung in Heilmittelkatalog eintragen"));
    ToolBar_Buttons->addWidget(ToolButton_Neu_Leistung);
    ToolButton_Edit_Leistung = new QToolButton(ToolBar_Buttons);
    ToolButton_Edit_Leistung->setObjectName(QStringLiteral("ToolButton_Edit_Leistung"));
    ToolButton_Edit_Leistung->setText(QStringLiteral("Leistung bearbeiten"));
    ToolBar_Buttons->addWidget(ToolButton_Edit_Leistung);
    connect(ToolButton_Neu_Leistung, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_Neu_LeistungClick(); }); });
    connect(ToolButton_Edit_Leistung, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_Edit_LeistungClick(); }); });

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns()
        .Add(QStringLiteral("Positionsnummer"), QStringLiteral("Pos-Nr."), 70)
        ->SetAlignment(Qt::AlignRight);
    // The list fits its frame: the name of the service takes what the number leaves, ending in "…"
    // and showing whole on a hover.
    TOstraDevColumn* name =
        grid->Columns().Add(QStringLiteral("LBZ_Komplett"), QStringLiteral("Leistungsbezeichnung"), 600);
    name->SetTextEllipsis(true);
    name->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    // A double click takes the same path as the edit button, including its test for an empty list.
    grid->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) { ToolButton_Edit_LeistungClick(); };
    grid->SetDataSource(&DataSource_HMK_Leistungen_Vorlage);
}

TFRAME_Heilmittelkatalog_LKListe::~TFRAME_Heilmittelkatalog_LKListe()
{
    // The grid belongs to the base frame and is destroyed after this class's own members. Without
    // this line it would still point at a data source that is already gone.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    ADOQuery_HMK_Leistungen_Vorlage->OnCalcFields = nullptr;
}

void TFRAME_Heilmittelkatalog_LKListe::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    // The first search runs here and not in the constructor: empty search text and filter index 0.
    HMK_LeistungenSuche(QString());
}

// Reads the list again. The query is closed before its text changes, and the sort is set on the
// opened result. First comes after the sort so that the cursor stands on the first row in sorted
// order; the row that was current before the reload is therefore not kept.
void TFRAME_Heilmittelkatalog_LKListe::HMK_LeistungenSuche(const QString& FSuchbegriff)
{
    TADOQuery& q = *ADOQuery_HMK_Leistungen_Vorlage;
    q.Close();
    q.SetCommandText(HMK_LeistungenSuchSQL(ComboBox_Leistungsbereiche->currentIndex(), FSuchbegriff));
    q.Open();
    q.SetSort(QStringLiteral("Positionsnummer ASC"));
    q.First();
    RefreshAbfragemenge(&q, 0);
}

void TFRAME_Heilmittelkatalog_LKListe::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    HMK_LeistungenSuche(Edit_Suchen->text());
}

void TFRAME_Heilmittelkatalog_LKListe::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    HMK_LeistungenSuche(Edit_Suchen->text());
}

// The four navigation actions hand this class's own query to NavigateQuery and differ just in the
// number: 0 first, 1 prior, 2 next, 3 last.
void TFRAME_Heilmittelkatalog_LKListe::Action_MasterData_FirstExecute()
{
    NavigateQuery(ADOQuery_HMK_Leistungen_Vorlage.get(), 0);
}

void TFRAME_Heilmittelkatalog_LKListe::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_HMK_Leistungen_Vorlage.get(), 1);
}

void TFRAME_Heilmittelkatalog_LKListe::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_HMK_Leistungen_Vorlage.get(), 2);
}

void TFRAME_Heilmittelkatalog_LKListe::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_HMK_Leistungen_Vorlage.get(), 3);
}

void TFRAME_Heilmittelkatalog_LKListe::ToolButton_Edit_LeistungClick()
{
    TADOQuery& q = *ADOQuery_HMK_Leistungen_Vorlage;
    // Without a current row there is no HML_ID to open, and without the main window nothing can
    // show the dialog; in both cases the click does nothing.
    if (!q.Active() || q.IsEmpty() || !FORM_HF)
        return;
    FORM_HF->LoadForm_HMK_Edit_Leistung(q.FieldByName(QStringLiteral("HML_ID")).AsString());
    // The list shows what the dialog stored.
    HMK_LeistungenSuche(Edit_Suchen->text());
}

void TFRAME_Heilmittelkatalog_LKListe::ToolButton_Neu_LeistungClick()
{
    if (!FORM_HF)
        return;
    // A new service is opened through the main window's action, not by a direct call. If the
    // window has no action of that name, the click has no effect.
    if (QAction* action = FORM_HF->WindowAction(QStringLiteral("Action_Show_Form_HMK_New")))
        action->trigger();
}

void TFRAME_Heilmittelkatalog_LKListe::resizeEvent(QResizeEvent* event)
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::resizeEvent(event);
    ComboBox_Leistungsbereiche->update();
    Edit_Suchen->update();
    OstraDevDbGrid_Masterdata->update();
}

// --- dialog ---

TForm_Heilmittelkatalog_Edit_Leistung::TForm_Heilmittelkatalog_Edit_Leistung(QWidget* parent)
    : QDialog(parent), ADOQuery_HML_Edit(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("Form_Heilmittelkatalog_Edit_Leistung"));
    setWindowTitle(QStringLiteral("HMK Basiskatalog - Leistung bearbeiten"));
    ADOQuery_HML_Edit->Name = QStringLiteral("ADOQuery_HML_Edit");
    // The query just reads. Writing is done by the provider's hook, which builds its own INSERT or
    // UPDATE, because the columns K1, K2 and so on do not exist in the table.
    ADOQuery_HML_Edit->LockType = ltReadOnly;
    DataSetProvider_HML_Edit.Name = QStringLiteral("DataSetProvider_HML_Edit");
    DataSetProvider_HML_Edit.DataSet = ADOQuery_HML_Edit.get();
    DataSetProvider_HML_Edit.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                         TUpdateKind kind, bool& applied) {
        DataSetProvider_HML_EditBeforeUpdateRecord(delta, kind, applied);
    };
    ClientDataSet_HML_Edit.Name = QStringLiteral("ClientDataSet_HML_Edit");
    ClientDataSet_HML_Edit.SetProvider(&DataSetProvider_HML_Edit);
    ClientDataSet_HML_Edit.OnNewRecord = [](TDataSet& ds) {
        // A new row starts with 0 in every flag instead of NULL, so that each check box has one of
        // its two defined values from the start.
        for (int k = 1; k <= HMKGruppenAnzahl; ++k)
            ds.FieldByName(kField(k)).SetAsInteger(0);
    };
    // A name of blanks is no name: the required field refuses it.
    ClientDataSet_HML_Edit.BeforePost = [](TDataSet& ds) {
        TField& name = ds.FieldByName(QStringLiteral("Leistungsbezeichnung"));
        if (!name.IsNull() && name.AsString().trimmed().isEmpty())
            name.Clear();
    };
    DataSource_HML_Edit.SetDataSet(&ClientDataSet_HML_Edit);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Positionsnummer:"), this), 0, 0);
    DBEdit_Positionsnummer = new TDBEdit(this);
    DBEdit_Positionsnummer->setObjectName(QStringLiteral("DBEdit_Positionsnummer"));
    DBEdit_Positionsnummer->SetDataSource(&DataSource_HML_Edit);
    DBEdit_Positionsnummer->SetDataField(QStringLiteral("Positionsnummer"));
    DBEdit_Positionsnummer->SetMaxLength(4);
    // Digits only; editing keys pass as usual.
    DBEdit_Positionsnummer->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,4}")), DBEdit_Positionsnummer));
    DBEdit_Positionsnummer->setMaximumWidth(80);
    top->addWidget(DBEdit_Positionsnummer, 0, 1, Qt::AlignLeft);
    top->addWidget(new QLabel(QStringLiteral("Leistungsbezeichnung:"), this), 1, 0, Qt::AlignTop);
    DBMemo_Leistungsbezeichnung = new TDBMemo(this);
    DBMemo_Leistungsbezeichnung->setObjectName(QStringLiteral("DBMemo_Leistungsbezeichnung"));
    DBMemo_Leistungsbezeichnung->SetDataSource(&DataSource_HML_Edit);
    DBMemo_Leistungsbezeichnung->SetDataField(QStringLiteral("Leistungsbezeichnung"));
    DBMemo_Leistungsbezeichnung->MaxLength = 255;
    DBMemo_Leistungsbezeichnung->setMinimumHeight(70);
    top->addWidget(DBMemo_Leistungsbezeichnung, 1, 1);
    layout->addLayout(top);

    auto* groups = new QGroupBox(QStringLiteral(" Leistungserbringer "), this);
    groups->setObjectName(QStringLiteral("GroupBox_Leistungserbringer"));
    auto* groupsLayout = new QVBoxLayout(groups);
    // The groups count from 1, the array from 0: the box for K1 is stored in DBCheckBox_K[0].
    for (int k = 1; k <= HMKGruppenAnzahl; ++k) {
        auto* box = new TDBCheckBox(HMKGruppeCheckBoxCaption(k), groups);
        box->setObjectName(QStringLiteral("DBCheckBox_") + kField(k));
        // These texts must match what the SELECT yields for a flag, since (x>>k)&1 is either 1 or
        // 0.
        box->SetValueChecked(QStringLiteral("1"));
        box->SetValueUnchecked(QStringLiteral("0"));
        box->SetDataSource(&DataSource_HML_Edit);
        box->SetDataField(kField(k));
        groupsLayout->addWidget(box);
        DBCheckBox_K[size_t(k - 1)] = box;
    }
    layout->addWidget(groups);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        return HMKDialogButton(this, buttons, name, caption);
    };
    BitBtn_Speichern = button("BitBtn_Speichern", QStringLiteral("&Speichern"));
    BitBtn_Neu = button("BitBtn_Neu", QStringLiteral("&Neue Leistung"));
    buttons->addStretch();
    BitBtn_OK = button("BitBtn_OK", QStringLiteral("OK"));
    BitBtn_OK->setDefault(true);
    BitBtn_Abbrechen = button("BitBtn_Abbrechen", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons);
    connect(BitBtn_Speichern, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { HMK_Leistung_Save(); }); });
    connect(BitBtn_Neu, &QPushButton::clicked, this, [this] { CallGuarded([this] { HMK_Leistung_Neu(); }); });
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { BitBtn_OKClick(); }); });
    // Cancel goes straight to reject without asking; what was typed but not saved is dropped.
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_Heilmittelkatalog_Edit_Leistung::~TForm_Heilmittelkatalog_Edit_Leistung()
{
    // The hooks are taken off before the members are destroyed, so that no dataset calls back into
    // a dialog that is being torn down. The provider's hook holds this.
    ClientDataSet_HML_Edit.OnNewRecord = nullptr;
    ClientDataSet_HML_Edit.BeforePost = nullptr;
    DataSetProvider_HML_Edit.BeforeUpdateRecord = nullptr;
}

// True while the row is being edited or inserted. After a Post it is false even if the change has
// not been written yet, which is why HMK_Leistung_Save also looks at ChangeCount.
bool TForm_Heilmittelkatalog_Edit_Leistung::pending() const
{
    const TDataSetState state = ClientDataSet_HML_Edit.State();
    return state == dsEdit || state == dsInsert;
}

// Loads one row, or an empty result with a new row appended. Returns false when the pending row
// stays in the dialog, because the user aborted or the save was refused; nothing is loaded then.
bool TForm_Heilmittelkatalog_Edit_Leistung::HMK_Leistung_Load(const QString& HML_ID, bool IsNewLeistung)
{
    TClientDataSet& cds = ClientDataSet_HML_Edit;
    // Brings text still held in a control into the record before the state is tested; otherwise
    // the last entry could be missed.
    if (cds.Active())
        cds.UpdateRecord();
    if (pending()) {
        switch (MessageDlg(QStringLiteral("Änderungen Speichern?"), mtConfirmation, mbYes | mbNo | mbAbort)) {
        case mrYes:
            // A refused save keeps the row in the dialog.
            if (!HMK_Leistung_Save())
                return false;
            break;
        case mrNo:
            // Cancel drops the row being edited, CancelUpdates the posted changes that were not
            // applied.
            cds.Cancel();
            cds.CancelUpdates();
            break;
        default:
            return false;
        }
    }
    TADOQuery& q = *ADOQuery_HML_Edit;
    // The SQL is built just while the query is closed. To load another id, close the query and the
    // client dataset first, as HMK_Leistung_Save does; with an open query HML_ID has no effect.
    if (!q.Active()) {
        QStringList sql{QStringLiteral("SELECT HML_ID,Leistungsbezeichnung,Positionsnummer,")};
        // Splits the stored number into one column per group. Bit k belongs to group k and bit 0
        // is not read: the value 2 gives (2>>1)&1 = 1 for K1 and (2>>2)&1 = 0 for K2. The last
        // column has no comma because FROM follows.
        for (int k = 1; k <= HMKGruppenAnzahl; ++k)
            sql << QStringLiteral("(Leistungserbringer>>") + QString::number(k) + QStringLiteral(")&1 AS ") +
                       kField(k) + (k < HMKGruppenAnzahl ? QStringLiteral(",") : QString());
        sql << QStringLiteral("FROM tab_hmk_vorlage");
        // LIMIT 0,0 returns the columns without any row; the new row then comes from Append alone.
        if (IsNewLeistung)
            sql << QStringLiteral("LIMIT 0,0");
        else
            sql << QStringLiteral("WHERE HML_ID =") + sqlfSingleQuoted(HML_ID, true);
        q.SetCommandText(SqlLinesText(sql));
        q.Open();
    }
    if (cds.Active())
        cds.Refresh();
    else
        cds.Open();
    // A new row has no id until the provider's hook makes one, so Post must accept it without. The
    // position number may pass Post empty too; the check in the hook comes afterwards.
    for (const char* name : {"HML_ID", "Positionsnummer"})
        cds.FieldByName(QString::fromLatin1(name)).Required = false;
    cds.FieldByName(QStringLiteral("Leistungsbezeichnung")).Required = true;
    if (IsNewLeistung) {
        // From here the row is in insert state, so pending() is true before anything is typed, and
        // starting another new service asks about saving first.
        cds.Append();
        DBEdit_Positionsnummer->setFocus();
    }
    return true;
}

bool TForm_Heilmittelkatalog_Edit_Leistung::HMK_Leistung_Neu()
{
    // The id is not used for a new row; the second argument decides.
    return HMK_Leistung_Load(QStringLiteral("0"), true);
}

// Returns true when nothing is left to store, false when the row was refused and stays in the
// dialog. A database error noted by the hook is thrown as an exception instead.
bool TForm_Heilmittelkatalog_Edit_Leistung::HMK_Leistung_Save()
{
    TClientDataSet& cds = ClientDataSet_HML_Edit;
    if (!cds.Active())
        return true;
    cds.UpdateRecord();
    // Nothing is being edited, but an earlier change may still be waiting unwritten; that does not
    // count as saved.
    if (!pending())
        return cds.ChangeCount() == 0;
    // Post checks the required name and throws if it is missing, so nothing is sent to the
    // database in that case.
    cds.Post();
    m_newID.clear();
    m_writeError.clear();
    int errors = 0;
    if (!InteractiveSave(ADOQuery_HML_Edit->Connection(), HeilmittelkatalogGesperrtText(), [&] {
            m_writeError.clear();
            // With -1 the number of errors does not stop the run; the result is how many records
            // failed.
            errors = cds.ApplyUpdates(-1);
        })) {
        // Refused: the row goes back into editing with what was typed.
        m_writeError.clear();
        // Post has ended the edit state. Without Edit the next save would stop at the ChangeCount
        // test and never try to write again.
        cds.Edit();
        return false;
    }
    if (!m_writeError.isEmpty()) {
        // The text is copied and the member cleared before the throw, so that the next save does
        // not find an old error.
        const QString message = m_writeError;
        m_writeError.clear();
        throw EDatabaseError(message);
    }
    if (errors > 0) {
        // Refused: the row goes back into editing with what was typed.
        cds.Edit();
        return false;
    }
    if (!m_newID.isEmpty()) {
        // The dialog goes on with the stored row, so that a further change updates it.
        TADOQuery& q = *ADOQuery_HML_Edit;
        // Both datasets must be closed, as the query still holds the SELECT with LIMIT 0,0 of the
        // new row. Only a closed query makes HMK_Leistung_Load build the one with WHERE and the
        // new id.
        q.Close();
        cds.Close();
        HMK_Leistung_Load(m_newID, false);
    }
    return true;
}

void TForm_Heilmittelkatalog_Edit_Leistung::BitBtn_OKClick()
{
    // The dialog closes after a successful save alone; a refusal or an exception leaves it open
    // with the row.
    if (HMK_Leistung_Save())
        done(mrOk);
}

// Called by the provider for a changed record during ApplyUpdates. It checks the row, writes it
// and sets Applied, which tells the provider not to produce a statement of its own. Leaving by an
// exception marks the record as failed.
void TForm_Heilmittelkatalog_Edit_Leistung::DataSetProvider_HML_EditBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                                       TUpdateKind UpdateKind,
                                                                                       bool& Applied)
{
    // A deletion is reported as done without touching the table.
    if (UpdateKind == ukDelete) {
        Applied = true;
        return;
    }
    const bool neu = UpdateKind == ukInsert;
    bool gruppen[HMKGruppenAnzahl] = {};
    bool gruppenGeaendert = false;
    // Collects all the flags, not just the changed ones, because they are stored as one number:
    // ticking a single box rewrites the whole value. A NULL flag counts as not ticked. A valid
    // NewValue marks a flag that was changed.
    for (int k = 1; k <= HMKGruppenAnzahl; ++k) {
        const TField& f = DeltaDS.FieldByName(kField(k));
        gruppen[k - 1] = !f.IsNull() && f.AsInteger() != 0;
        gruppenGeaendert = gruppenGeaendert || f.NewValue().isValid();
    }
    THMKLeistung leistung;
    leistung.HML_ID = neu ? QString() : DeltaDS.FieldByName(QStringLiteral("HML_ID")).AsString();
    leistung.Positionsnummer = DeltaDS.FieldByName(QStringLiteral("Positionsnummer")).AsString();
    leistung.Leistungsbezeichnung = DeltaDS.FieldByName(QStringLiteral("Leistungsbezeichnung")).AsString();
    leistung.Leistungserbringer = HMKLeistungserbringerMaske(gruppen);
    TConnection& connection = *ADOQuery_HML_Edit->Connection();
    // The check comes before an id is made, so a refused new row uses none up.
    const QString fehler = HMKLeistungFehler(connection, leistung);
    if (!fehler.isEmpty()) {
        MessageDlg(fehler, mtError, mbOK);
        // Abort ends the hook with a silent exception. The user has already seen the message, and
        // m_writeError stays empty, so HMK_Leistung_Save returns false without reporting it twice.
        Abort();
    }

    const int user = LoggedInUserID();
    QString id = leistung.HML_ID;
    QStringList sql;
    if (neu) {
        if (!OstraHelper)
            throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
        // The INSERT needs the id, so it is made first. The lock entry under this table and id is
        // removed below whether the write succeeds or fails.
        id = OstraHelper->OstraMakeNewID(kTabelle, QStringLiteral("HM"), user, true);
        sql << QStringLiteral("INSERT INTO tab_hmk_vorlage")
            << QStringLiteral("(HML_ID,Positionsnummer,Leistungsbezeichnung,Leistungserbringer)")
            << QStringLiteral("VALUES (") + sqlfSingleQuoted(id, true) + QLatin1Char(',') +
                   sqlfSingleQuoted(leistung.Positionsnummer, true) + QLatin1Char(',') +
                   sqlfSingleQuoted(leistung.Leistungsbezeichnung, true) + QLatin1Char(',') +
                   QString::number(leistung.Leistungserbringer) + QLatin1Char(')');
    } else {
        QStringList set;
        for (const char* name : {"Positionsnummer", "Leistungsbezeichnung"}) {
            const TField& f = DeltaDS.FieldByName(QString::fromLatin1(name));
            const QVariant neuerWert = f.NewValue();
            // A column goes into SET when the delta holds a new, non-null value that differs from
            // the old one. If just the number changed from 1201 to 1202, the list is
            // Positionsnummer='1202' and the name is left alone.
            if (neuerWert.isValid() && !neuerWert.isNull() && neuerWert != f.OldValue())
                set << QString::fromLatin1(name) + QLatin1Char('=') +
                           sqlfSingleQuoted(neuerWert.toString(), true);
        }
        if (gruppenGeaendert)
            set << QStringLiteral("Leistungserbringer = ") + QString::number(leistung.Leistungserbringer);
        // SET with an empty list would be invalid SQL. Without changes no statement is built,
        // ExecSQL is skipped and the record still counts as applied.
        if (!set.isEmpty())
            sql << QStringLiteral("UPDATE tab_hmk_vorlage") << QStringLiteral("SET")
                << set.join(QLatin1Char(',')) << QStringLiteral("WHERE 1=1") << QStringLiteral("AND")
                << QStringLiteral("HML_ID =") + sqlfSingleQuoted(id, true);
    }
    try {
        if (!sql.isEmpty())
            connection.ExecSQL(SqlLinesText(sql));
    } catch (const EDatabaseError& e) {
        // The error count returned by ApplyUpdates carries no text, so the message is kept here
        // for HMK_Leistung_Save to throw. The exception goes on after the lock entry is removed,
        // so Applied is not set.
        m_writeError = e.Message();
        if (OstraHelper)
            OstraHelper->OstraDeleteSperrtabellenEintrag(kTabelle, id, user, true);
        throw;
    }
    if (OstraHelper)
        OstraHelper->OstraDeleteSperrtabellenEintrag(kTabelle, id, user, true);
    // Set just after the INSERT went through; a filled m_newID makes HMK_Leistung_Save load the
    // stored row.
    if (neu)
        m_newID = id;
    Applied = true;
}

void RegisterHeilmittelkatalogLeistungen()
{
    RegisterClass<TFRAME_Heilmittelkatalog_LKListe>(QStringLiteral("TFRAME_Heilmittelkatalog_LKListe"));
    RegisterClass<TForm_Heilmittelkatalog_Edit_Leistung>(
        QStringLiteral("TForm_Heilmittelkatalog_Edit_Leistung"));
    RegisterModuleDialog(QStringLiteral("TForm_Heilmittelkatalog_Edit_Leistung"),
                         [](TFORM_HF& Window, const QStringList& Args) {
                             // The first argument is the id; a missing one becomes "0", which
                             // stands for a new service.
                             const QString id = Args.value(0, QStringLiteral("0"));
                             TForm_Heilmittelkatalog_Edit_Leistung dialog(&Window);
                             const bool loaded = id == QLatin1String("0")
                                                     ? dialog.HMK_Leistung_Neu()
                                                     : dialog.HMK_Leistung_Load(id, false);
                             // When loading returns false the dialog is not shown and the caller
                             // gets mrCancel, as if the user had cancelled.
                             return loaded ? dialog.ShowModal() : int(mrCancel);
                         });
}

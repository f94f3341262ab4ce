/*
 * Takes the data of one new prescription and inserts it. AddNewRezept opens an empty result for
 * its columns, appends one row to the in-memory ClientDataSet_Rezept_Neu and fills in customer and
 * location; the bound controls supply date, doctor and kind. BitBtn_AnlegenClick checks and posts
 * the row and applies it, which leads through the provider to
 * DataSetProvider_Rezept_NeuBeforeUpdateRecord, where the INSERT is built and run. Only a
 * successful insert sets FNewRezeptID and accepts the dialog. AddNewRezept has to run before
 * ShowModal, which preselects the kind in the appended row.
 */
#include "prescriptions/form_dlg_new_rezept.h"

#include "components/ostradevdbctrls.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dbcombobox.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/aerzte.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// One slot shared by all instances. It is tested before each call, because calling an empty
// std::function throws.
std::function<void(const QString&)> TFORM_DLG_NEW_REZEPT::OnStatement;

TFORM_DLG_NEW_REZEPT::TFORM_DLG_NEW_REZEPT(QWidget* parent)
    : QDialog(parent), ADOQuery_Rezept_Neu(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Rezept_Neu_Aerzte(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FORM_DLG_NEW_REZEPT"));
    setWindowTitle(QStringLiteral("Neues Rezept anlegen"));
    ADOQuery_Rezept_Neu->Name = QStringLiteral("ADOQuery_Rezept_Neu");
    ADOQuery_Rezept_Neu->LockType = ltReadOnly;
    ADOQuery_Rezept_Neu_Aerzte->Name = QStringLiteral("ADOQuery_Rezept_Neu_Aerzte");
    ADOQuery_Rezept_Neu_Aerzte->LockType = ltReadOnly;
    DataSetProvider_Rezept_Neu.Name = QStringLiteral("DataSetProvider_Rezept_Neu");
    // The chain is query, provider, client dataset, data source: the query lends only its columns,
    // and the client dataset holds the row being typed. The query can therefore stay read-only.
    DataSetProvider_Rezept_Neu.DataSet = ADOQuery_Rezept_Neu.get();
    DataSetProvider_Rezept_Neu.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                           TUpdateKind kind, bool& applied) {
        DataSetProvider_Rezept_NeuBeforeUpdateRecord(delta, kind, applied);
    };
    ClientDataSet_Rezept_Neu.Name = QStringLiteral("ClientDataSet_Rezept_Neu");
    ClientDataSet_Rezept_Neu.SetProvider(&DataSetProvider_Rezept_Neu);
    DataSource_Rezept_Neu.SetDataSet(&ClientDataSet_Rezept_Neu);
    DataSource_Rezept_Neu_Aerzte.SetDataSet(ADOQuery_Rezept_Neu_Aerzte.get());

    auto* root = new QVBoxLayout(this);
    auto* customer = new QGroupBox(QStringLiteral(" Kundendaten / Kompakt "), this);
    customer->setObjectName(QStringLiteral("GroupBox_Kunde"));
    auto* customerForm = new QFormLayout(customer);
    Label_Person = new QLabel(customer);
    Label_Person->setObjectName(QStringLiteral("Label_Person"));
    Label_Anschrift = new QLabel(customer);
    Label_Anschrift->setObjectName(QStringLiteral("Label_Anschrift"));
    customerForm->addRow(QStringLiteral("Person:"), Label_Person);
    customerForm->addRow(QStringLiteral("Anschrift:"), Label_Anschrift);
    root->addWidget(customer);

    auto* data = new QGroupBox(QStringLiteral(" Angaben auf der Verordnung "), this);
    data->setObjectName(QStringLiteral("GroupBox_Verordnung"));
    auto* dataForm = new QFormLayout(data);
    // The issue date decides the form version: it is typed by the rule of every date field.
    DBEdit_Datum = new TOstraDevDbDateTimePicker(data);
    DBEdit_Datum->setObjectName(QStringLiteral("DBEdit_Datum"));
    DBEdit_Datum->setToolTip(QStringLiteral("Ausstellungsdatum der Verordnung durch den Arzt"));
    DBEdit_Datum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DBEdit_Datum->SetDataSource(&DataSource_Rezept_Neu);
    DBEdit_Datum->SetDataField(QStringLiteral("Ausstellungsdatum"));
    DBEdit_Datum->DoLoaded();
    DBLookupComboBox_Arzt = new TDBLookupComboBox(data);
    DBLookupComboBox_Arzt->setObjectName(QStringLiteral("DBLookupComboBox_Arzt"));
    DBLookupComboBox_Arzt->setToolTip(QStringLiteral("Ausstellender Arzt der Verordnung"));
    // Two sources meet here: the doctors' query supplies the choices, and the chosen Arzt_ID goes
    // into the field of the same name in the new row. The user sees the Arzt column.
    DBLookupComboBox_Arzt->SetListSource(&DataSource_Rezept_Neu_Aerzte);
    DBLookupComboBox_Arzt->SetKeyField(QStringLiteral("Arzt_ID"));
    DBLookupComboBox_Arzt->SetListField(QStringLiteral("Arzt"));
    DBLookupComboBox_Arzt->SetDataSource(&DataSource_Rezept_Neu);
    DBLookupComboBox_Arzt->SetDataField(QStringLiteral("Arzt_ID"));
    DBLookupComboBox_Arzt->setMinimumWidth(260);
    dataForm->addRow(QStringLiteral("Ausstellungsdatum:"), DBEdit_Datum);
    dataForm->addRow(QStringLiteral("Arzt:"), DBLookupComboBox_Arzt);
    root->addWidget(data);

    DBRadioGroup_RezeptArt = new TDBRadioGroup(QStringLiteral(" Verordnung / Rezeptart "), this);
    DBRadioGroup_RezeptArt->setObjectName(QStringLiteral("DBRadioGroup_RezeptArt"));
    DBRadioGroup_RezeptArt->SetItems(
        {QStringLiteral("&Rehabilitationssport"), QStringLiteral("&Funktionstraining")});
    // Values match the items by position: the first button stores 1, the second 2. The insert
    // later derives the id prefix from this number.
    DBRadioGroup_RezeptArt->SetValues({QStringLiteral("1"), QStringLiteral("2")});
    DBRadioGroup_RezeptArt->SetDataSource(&DataSource_Rezept_Neu);
    DBRadioGroup_RezeptArt->SetDataField(QStringLiteral("RezeptArtID"));
    root->addWidget(DBRadioGroup_RezeptArt);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn_Anlegen = new QPushButton(QStringLiteral("Rezept an&legen"), this);
    BitBtn_Anlegen->setObjectName(QStringLiteral("BitBtn_Anlegen"));
    BitBtn_Anlegen->setDefault(true);
    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    BitBtn_Abort->setAutoDefault(false);
    buttons->addWidget(BitBtn_Anlegen);
    buttons->addWidget(BitBtn_Abort);
    root->addLayout(buttons);
    connect(BitBtn_Anlegen, &QPushButton::clicked, this, [this] { BitBtn_AnlegenClick(); });
    connect(BitBtn_Abort, &QPushButton::clicked, this, &QDialog::reject);
}

// The controls are child widgets and outlive the datasets and sources, which are members. They
// have to let go of them before the members are destroyed.
TFORM_DLG_NEW_REZEPT::~TFORM_DLG_NEW_REZEPT()
{
    DetachDataControls(this);
}

void TFORM_DLG_NEW_REZEPT::SetKunde(const QString& Person, const QString& Anschrift)
{
    Label_Person->setText(Person);
    Label_Anschrift->setText(Anschrift);
}

// Starts a fresh prescription. The old id is cleared first, so a dialog used again cannot report
// the previous insert as its own. The datasets are closed and reopened each time, which also drops
// a row left over from an earlier attempt and reads the doctors anew.
void TFORM_DLG_NEW_REZEPT::AddNewRezept(const QString& FKunden_ID, const QString& FStandort_ID)
{
    FNewRezeptID.clear();
    TADOQuery& shape = *ADOQuery_Rezept_Neu;
    shape.Close();
    // LIMIT 0 returns the columns without a row: enough to give the client dataset its fields,
    // with no existing prescription loaded.
    shape.SQL = QStringList{QStringLiteral("SELECT"),
                            QStringLiteral("Rezept_ID"),
                            QStringLiteral(",Kunden_ID"),
                            QStringLiteral(",StandortID"),
                            QStringLiteral(",RezeptArtID"),
                            QStringLiteral(",Arzt_ID"),
                            QStringLiteral(",Ausstellungsdatum"),
                            QStringLiteral(",FormVersion"),
                            QStringLiteral("FROM tab_rezepte"),
                            QStringLiteral("LIMIT 0")};
    shape.Open();
    Load_NeuAerzte();

    TClientDataSet& row = ClientDataSet_Rezept_Neu;
    row.Close();
    row.Open();
    TField& datum = row.FieldByName(QStringLiteral("Ausstellungsdatum"));
    // Check_NewRezeptData finds the mandatory data by these Required flags and names them to the
    // user by their display labels. A further mandatory field needs both here.
    datum.Required = true;
    datum.SetDisplayLabel(QStringLiteral("Ausstellungsdatum"));
    datum.DisplayFormat = QStringLiteral("dd.MM.yyyy");
    TField& art = row.FieldByName(QStringLiteral("RezeptArtID"));
    art.Required = true;
    art.SetDisplayLabel(QStringLiteral("Rezeptart"));
    TField& arzt = row.FieldByName(QStringLiteral("Arzt_ID"));
    arzt.Required = true;
    arzt.SetDisplayLabel(QStringLiteral("Arzt"));
    row.Append();
    // Customer and location have no control in the dialog and come from the caller. A location
    // text that is no number becomes 0, since toInt() returns 0 on failure.
    row.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(FKunden_ID);
    row.FieldByName(QStringLiteral("StandortID")).SetAsInteger(FStandort_ID.trimmed().toInt());
}

// Index 0 stands for value 1, Rehabilitationssport. The group is bound to RezeptArtID, so
// AddNewRezept must have appended the row before the choice is set here.
int TFORM_DLG_NEW_REZEPT::ShowModal()
{
    DBRadioGroup_RezeptArt->SetItemIndex(0);
    if (QRadioButton* first = DBRadioGroup_RezeptArt->Button(0))
        first->setFocus();
    return exec();
}

// The sort uses the alias Arzt, the same text the combo box shows, so the list is ordered as the
// user reads it.
void TFORM_DLG_NEW_REZEPT::Load_NeuAerzte()
{
    TADOQuery& q = *ADOQuery_Rezept_Neu_Aerzte;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT a.Arzt_ID,") + ArztNameSQL(QStringLiteral("a")) +
                            QStringLiteral(" Arzt"),
                        QStringLiteral("FROM tab_aerzte a"), QStringLiteral("ORDER BY Arzt")};
    q.Open();
}

// int() cuts the time of day off both dates, so only the day counts: 30 June 2011, 18:00, gives 1,
// and 1 July 2011, 00:00, already gives 2.
int TFORM_DLG_NEW_REZEPT::GetFormVersion(TDateTime Ausstellungsdatum)
{
    return int(Ausstellungsdatum) >= int(EncodeDate(2011, 7, 1)) ? 2 : 1;
}

// The number is a default only when it is unambiguous. No active entry, or two of them, gives 0,
// and the insert then leaves the IK_lfd column out instead of picking one. WHERE 1 lets each
// condition line begin with AND.
int TFORM_DLG_NEW_REZEPT::GetDefaultIK_lfd(int RezeptArtID, int Standort_ID)
{
    TADOQuery q(DMConnection());
    q.LockType = ltReadOnly;
    q.SQL = QStringList{QStringLiteral("SELECT"),
                        QStringLiteral("IK_lfd"),
                        QStringLiteral("FROM tab_iknummern"),
                        QStringLiteral("WHERE 1"),
                        QStringLiteral("AND istAktiv = 1"),
                        QStringLiteral("AND RezeptArtID = ") + QString::number(RezeptArtID),
                        QStringLiteral("AND Standort_ID = ") + QString::number(Standort_ID)};
    q.Open();
    return q.RecordCount() == 1 ? q.FieldByName(QStringLiteral("IK_lfd")).AsInteger() : 0;
}

// Works like GetDefaultIK_lfd: a doctor with no practice site or with several gives an empty text,
// and the insert then omits BSNR.
QString TFORM_DLG_NEW_REZEPT::GetDefaultBSNR(const QString& Arzt_ID)
{
    TADOQuery q(DMConnection());
    q.LockType = ltReadOnly;
    q.SQL =
        QStringList{QStringLiteral("SELECT"), QStringLiteral("BSNR"), QStringLiteral("FROM tab_aerzte_bts"),
                    QStringLiteral("WHERE 1"), QStringLiteral("AND Arzt_ID = ") + sqlfString(Arzt_ID, true)};
    q.Open();
    return q.RecordCount() == 1 ? q.FieldByName(QStringLiteral("BSNR")).AsString() : QString();
}

// Gathers all complaints before showing one message, so the user sees everything missing at once.
// UpdateRecord comes first because it brings what is still being typed in the controls into the
// row; without it a date just entered could count as missing. A closed row gives false without a
// message.
bool TFORM_DLG_NEW_REZEPT::Check_NewRezeptData()
{
    TClientDataSet& row = ClientDataSet_Rezept_Neu;
    if (!row.Active())
        return false;
    row.UpdateRecord();
    // An empty doctor box on a new installation: the user learns where doctors are entered.
    const TADOQuery& aerzte = *ADOQuery_Rezept_Neu_Aerzte;
    // Tested for Active first: a doctors' query that is not open says nothing about whether
    // doctors exist.
    const bool keineAerzte = aerzte.Active() && aerzte.IsEmpty();
    QStringList missing;
    for (int i = 0; i < row.FieldCount(); ++i) {
        const TField& f = row.Fields(i);
        if (!f.Required || !f.IsNull())
            continue;
        if (keineAerzte && f.FieldName() == QLatin1String("Arzt_ID"))
            missing << f.DisplayLabel() + KeinArztHinweis();
        else
            missing << f.DisplayLabel();
    }
    const TField& datum = row.FieldByName(QStringLiteral("Ausstellungsdatum"));
    // Whole days are compared, so today passes at any hour and tomorrow is refused. An empty date
    // is skipped here, since the loop above has already listed it.
    if (!datum.IsNull() && int(datum.AsDateTime()) > int(OstraHelper->OstraDateToday()))
        missing << QStringLiteral("Das Datum darf nicht in der Zukunft liegen");
    if (missing.isEmpty())
        return true;
    MessageDlg(QStringLiteral("Ergänzen Sie die Angaben für:\n\r\n\r") + missing.join(QStringLiteral("\n\r")),
               mtError, mbOK);
    return false;
}

QString TFORM_DLG_NEW_REZEPT::KeinArztHinweis()
{
    return QStringLiteral(" (noch kein Arzt vorhanden, neue Ärzte werden unter „Ärzte“ → „Neuen Arzt "
                          "erfassen“ angelegt)");
}

// Goes from check to post to apply. There is no accept() here: the dialog is closed by the update
// handler, and only after its INSERT went through, so a failure leaves the dialog open with the
// data still in it.
void TFORM_DLG_NEW_REZEPT::BitBtn_AnlegenClick()
{
    if (!Check_NewRezeptData())
        return;
    TClientDataSet& row = ClientDataSet_Rezept_Neu;
    const int kind = row.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    // The radio group offers only 1 and 2; a row of kind 3 or 5 is stopped here before it is
    // posted. Abort() throws, so nothing below runs.
    if (kind == 3 || kind == 5) {
        MessageDlg(QStringLiteral("Anlage von PT oder Ergo Rezepten zur Zeit nicht möglich"), mtError, mbOK);
        Abort();
    }
    // After a failed attempt the row is already posted and merely pending, so Post is called only
    // if it is still, or again, being edited.
    if (row.State() == dsInsert || row.State() == dsEdit)
        row.Post();
    // A row whose insert failed, or was refused, stays pending: the next click tries it again.
    int failed = 0;
    // -1 sets no limit on errors, so ApplyUpdates reports them by its count. The error list is
    // shown only when InteractiveSave came back with true and a row failed all the same.
    if (row.ChangeCount() > 0 &&
        InteractiveSave(DMConnection(), VerordnungGesperrtText(), [&] { failed = row.ApplyUpdates(-1); }) &&
        failed > 0)
        MessageDlg(row.ApplyErrors().join(QStringLiteral("\n\r")), mtError, mbOK);
}

// Replaces the provider's own writing for inserts; other kinds of change return with Applied
// untouched. A new id is reserved first, then the defaults are looked up and the statement is put
// together. The reservation is released on both ways out, after a failure and after a success.
void TFORM_DLG_NEW_REZEPT::DataSetProvider_Rezept_NeuBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                        TUpdateKind UpdateKind, bool& Applied)
{
    if (UpdateKind != ukInsert)
        return;
    const auto value = [&DeltaDS](const char* name) -> const TField& {
        return DeltaDS.FieldByName(QString::fromLatin1(name));
    };
    const int kind = value("RezeptArtID").AsInteger();
    const QString table = QStringLiteral("tab_rezepte");
    // Kind 1 gets ids beginning with RR, otherwise FR. The visit dialog recognises
    // Funktionstraining by this FR.
    const QString prefix = kind == 1 ? QStringLiteral("RR") : QStringLiteral("FR");
    const int standort = value("StandortID").AsInteger();
    const QString id = OstraHelper->OstraMakeNewID(table, prefix, LoggedInUserID(), false);
    try {
        const QString erfasst = sqlfDateTime(true, OstraHelper->OstraDateTimeNow());
        const TDateTime ausgestellt = value("Ausstellungsdatum").AsDateTime();
        const int formVersion = GetFormVersion(ausgestellt);
        const int ik = GetDefaultIK_lfd(kind, standort);
        const QString arzt = value("Arzt_ID").AsString();
        const QString bsnr = GetDefaultBSNR(arzt);
        // Columns and values are two separate lists matched by position only. A column added here
        // needs its value at the same place behind VALUES.
        QStringList sql = {QStringLiteral("INSERT INTO ") + table,
                           QStringLiteral("("),
                           QStringLiteral("Rezept_ID,"),
                           QStringLiteral("StandortID,"),
                           QStringLiteral("RezeptArtID,"),
                           QStringLiteral("Kunden_ID"),
                           QStringLiteral(",Arzt_ID"),
                           QStringLiteral(",Erfassungdatum"),
                           QStringLiteral(",Ausstellungsdatum")};
        // The three optional columns are added under the same conditions, in the same order, as
        // their values further down. Changing one side alone would shift the values or leave their
        // numbers unequal.
        if (formVersion > 0)
            sql << QStringLiteral(",FormVersion");
        if (ik > 0)
            sql << QStringLiteral(",IK_lfd");
        if (!bsnr.isEmpty())
            sql << QStringLiteral(",BSNR");
        sql << QStringLiteral(") VALUES (") << sqlfSingleQuoted(id, true) + QLatin1Char(',')
            << QString::number(standort) + QLatin1Char(',') << QString::number(kind) + QLatin1Char(',')
            << sqlfSingleQuoted(value("Kunden_ID").AsString(), true)
            << QStringLiteral(",") + sqlfString(arzt, true) << QStringLiteral(",") + erfasst
            << QStringLiteral(",") + sqlfDate(true, ausgestellt);
        if (formVersion > 0)
            sql << QStringLiteral(",") + QString::number(formVersion);
        if (ik > 0)
            sql << QStringLiteral(",") + QString::number(ik);
        if (!bsnr.isEmpty())
            sql << QStringLiteral(",") + sqlfString(bsnr, true);
        sql << QStringLiteral(")");
        const QString statement = sql.join(QLatin1Char('\n'));
        // Called before the statement runs, so a statement that then fails is reported too.
        if (OnStatement)
            OnStatement(statement);
        TADOCommand command(DMConnection());
        command.CommandText = statement;
        command.Execute();
    } catch (...) {
        // The reserved id goes back; the insert's own error is what the user is told.
        try {
            OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, LoggedInUserID(), true);
        } catch (...) {
        }
        // Rethrown so that the failure reaches ApplyUpdates and the row stays pending.
        throw;
    }
    // Reached only after Execute succeeded. Applied tells the provider that the row is written;
    // otherwise it would go on to write the row itself.
    FNewRezeptID = id;
    Applied = true;
    OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, LoggedInUserID(), true);
    accept();
}

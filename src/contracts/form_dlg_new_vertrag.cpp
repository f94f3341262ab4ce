/*
 * Creates a customer's contract from a contract model. The dialog collects provider, model, date
 * and employee in a one-row memory table bound to its controls, and CreateVertragFromModell then
 * writes the contract with copies of the model's services and costs in one transaction.
 * AddNewVertrag has to succeed before the dialog is shown, because it connects the queries and
 * opens the row. A change of provider reloads the model list and drops the chosen model. The
 * dialog ends with mrOk only after the contract is stored; a failed attempt leaves it open with
 * the entries intact.
 */
#include "contracts/form_dlg_new_vertrag.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/vertragscontrols.h"
#include "contracts/vertragsregeln.h"
#include "contracts/vertragsschreiben.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dbcombobox.h"
#include "platform/transaction.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Key of the placeholder row in the provider and employee lists. AddNewVertrag spells the same
// word inside its SQL, so both places have to change together.
const QString Auswahl = QStringLiteral("Auswahl");
const QString fDienstleister_ID = QStringLiteral("Dienstleister_ID");
const QString fErfass_ID = QStringLiteral("Erfass_ID");
const QString fVM_ID = QStringLiteral("VM_ID");
const QString fSEL = QStringLiteral("SEL");

// An empty key and the placeholder's key both count as nothing chosen.
bool chosen(const QString& key)
{
    return !key.isEmpty() && key != Auswahl;
}

// Goes through the text form of the value, so numbers such as the running service number can be
// passed as they are.
QString quoted(const QVariant& value)
{
    return sqlfSingleQuoted(value.toString(), true);
}

// The contract, its services and costs under Id.
void writeContract(TConnection& c, const QString& id, const TNeuerVertrag& v, const QVariantList& model)
{
    const QString standort = QString::number(v.Standort_ID);
    // The model's values are picked by position: 0 BK_ID_Dienstleister, 1 ZahlungsIntervall, 2
    // ZahlungsArt, 3 Abrechnung_Am, 4 Modellname. That is the column order of the SELECT in
    // CreateVertragFromModell, and a change there has to be followed here. A NULL in one of the
    // three numbers is written as 0.
    c.ExecSQL(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,VM_ID,Modellname,"
                             "Vertragsabschluss,Dienstleister_ID,Erfass_ID,bearb_datum,BK_ID_Dienstleister,"
                             "ZahlungsIntervall,ZahlungsArt,Abrechnung_Am) VALUES(") +
              sqlfString(id, true) + QLatin1Char(',') + standort + QLatin1Char(',') +
              sqlfString(v.Kunden_ID, true) + QLatin1Char(',') + sqlfString(v.VM_ID, true) +
              QLatin1Char(',') + sqlfStringOrNull(model.value(4).toString()) + QLatin1Char(',') +
              sqlfDate(true, DateOf(v.Vertragsabschluss)) + QLatin1Char(',') +
              sqlfString(v.Dienstleister_ID, true) + QLatin1Char(',') + sqlfStringOrNull(v.Erfass_ID) +
              QStringLiteral(",NOW(),") + sqlfStringOrNull(model.value(0).toString()) + QLatin1Char(',') +
              QString::number(model.value(1).toInt()) + QLatin1Char(',') +
              QString::number(model.value(2).toInt()) + QLatin1Char(',') +
              QString::number(model.value(3).toInt()) + QLatin1Char(')'));

    // Read over the same connection as the inserts, and so inside the caller's transaction. The
    // sort order matters because the running number below is given out in it.
    const TSqlRows services = c.Select(
        QStringLiteral("SELECT Dienstleistung_ID,DPZ,DPZ_Art,Wochentage FROM tab_vm_dienstleistungen WHERE 1 "
                       "AND VM_ID = ") +
        sqlfString(v.VM_ID, true) + QStringLiteral(" ORDER BY Dienstleistung_ID"));
    // A model without services is allowed; an INSERT with nothing after VALUES would be a syntax
    // error.
    if (!services.Rows.isEmpty()) {
        QStringList values;
        // Leistung_ID counts from 1 within the contract: three services get 1, 2 and 3, whatever
        // their Dienstleistung_ID is.
        int slot = 0;
        for (const QVariantList& s : services.Rows)
            values << QStringLiteral("(") + quoted(id) + QLatin1Char(',') + quoted(standort) +
                          QLatin1Char(',') + quoted(s.value(0)) + QLatin1Char(',') + quoted(++slot) +
                          QLatin1Char(',') + quoted(s.value(1)) + QLatin1Char(',') + quoted(s.value(2)) +
                          QLatin1Char(',') + quoted(s.value(3)) + QStringLiteral(",'2')");
        c.ExecSQL(
            QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID,Standort_ID,Dienstleistung_ID,"
                           "Leistung_ID,DPZ,DPZ_Art,Wochentage,Typ) VALUES") +
            values.join(QLatin1Char(',')));
    }

    const TSqlRows costs = c.Select(
        QStringLiteral("SELECT Kosten_LFN,Kosten_Betrag,Kosten_Intervall,Kosten_Bezeichnung,Kosten_Grund "
                       "FROM tab_vertragsmodelle_kosten WHERE VM_ID=") +
        sqlfString(v.VM_ID, true) + QStringLiteral(" ORDER BY Kosten_LFN"));
    QStringList values;
    // Items keep the number they have in the model, so skipping one leaves a gap: of 1, 2 and 3
    // with a blank 2, the contract gets 1 and 3.
    for (const QVariantList& k : costs.Rows)
        // A blank item a model kept from earlier would only be a blank row of the contract.
        if (!KostenPostenLeer(k.value(4).toInt(), k.value(3).toString(), k.value(1).toDouble()))
            values << QStringLiteral("(") + sqlfString(id, true) + QLatin1Char(',') + standort +
                          QLatin1Char(',') + QString::number(k.value(0).toInt()) + QLatin1Char(',') +
                          sqlfFloat(false, k.value(1).toDouble()) + QLatin1Char(',') +
                          QString::number(k.value(2).toInt()) + QLatin1Char(',') +
                          sqlfStringOrNull(k.value(3).toString()) + QLatin1Char(',') +
                          QString::number(k.value(4).toInt()) + QLatin1Char(')');
    // Tests the collected values and not the rows read, since every row may have been skipped as
    // blank.
    if (!values.isEmpty())
        c.ExecSQL(
            QStringLiteral("INSERT INTO tab_vertraege_kosten(Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,"
                           "Kosten_Intervall,Kosten_Bezeichnung,Kosten_Grund) VALUES") +
            values.join(QLatin1Char(',')));
}

} // namespace

// Returns the new id once the contract is committed and throws in all other cases, so a caller
// never gets an id without a contract behind it.
QString CreateVertragFromModell(TConnection& Connection, const TNeuerVertrag& Vertrag)
{
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Vertragsnummer verfügbar"));
    // Read once, before the first attempt: a missing model is reported without using up an id, and
    // later attempts reuse this row. Services and costs are read again in each attempt.
    const TSqlRows model = Connection.Select(
        QStringLiteral(
            "SELECT BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,Abrechnung_Am,Modellname FROM "
            "tab_vertragsmodelle WHERE VM_ID=") +
        sqlfString(Vertrag.VM_ID, true));
    if (model.Rows.isEmpty())
        throw Exception(QStringLiteral("Das Vertragsmodell wurde nicht gefunden."));
    const int user = LoggedInUserID();
    // The loop has no end condition of its own; it is left by the return after a commit or by an
    // exception. WriteAgainAfterClash gets the attempt number and decides whether another round
    // follows.
    for (int attempt = 1;; ++attempt) {
        // Fetched inside the loop, because after a clash the old id may belong to another writer.
        const QString id =
            OstraHelper->OstraMakeNewID(QStringLiteral("tab_vertraege"), QStringLiteral("VG"), user);
        // Removes the lock table's entry for this id. It is needed after success and after failure
        // alike, or the entry would be left behind.
        const auto release = [&] {
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_vertraege"), id, user, false);
        };
        try {
            // Lives inside the try block, so it is already destroyed when a handler below runs;
            // the handlers never work within the failed transaction.
            TTransaction transaction(Connection);
            writeContract(Connection, id, Vertrag, model.Rows.first());
            // Commit comes before release, so the id stays reserved until its contract row is
            // stored.
            transaction.Commit();
            release();
            return id;
        } catch (const EDatabaseError& e) {
            release();
            // The id or a row lock went to another writer: again, under the next free id.
            if (!WriteAgainAfterClash(Connection, e, attempt))
                throw;
        } catch (...) {
            // Errors other than database errors are not tried again, but the id's entry still has
            // to go.
            release();
            throw;
        }
        // Waits outside the try block, when this attempt's transaction object and the id's entry
        // are both gone, so the pause does not hold up other writers.
        LockConflictPause(attempt);
    }
}

// Both ends of the validity count: a model whose AktivBis is today is still offered, and one
// without AktivBis has no end. A model without AktivAb is left out, because a comparison with NULL
// is not true. SEL is not a table column but a constant 0 that gives each row an unset tick for
// the dialog.
QString AngeboteneVertragsmodelleSQL(const QString& Dienstleister_ID)
{
    return SqlLinesText({QStringLiteral("SELECT 0 SEL,vm.* FROM tab_vertragsmodelle vm"),
                         QStringLiteral("WHERE 1"),
                         QStringLiteral("AND Dienstleister_ID = ") + sqlfString(Dienstleister_ID, true),
                         QStringLiteral("AND AktivAb <= CURDATE()"),
                         QStringLiteral("AND (AktivBis IS NULL OR AktivBis >= CURDATE())"),
                         QStringLiteral("ORDER BY Modellname")});
}

TFORM_DLG_NEW_VERTRAG::TFORM_DLG_NEW_VERTRAG(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("FORM_DLG_NEW_VERTRAG"));
    setWindowTitle(QStringLiteral("Neuen Vertrag anlegen"));

    ClientDataSet_NewVertrag.Name = QStringLiteral("ClientDataSet_NewVertrag");
    TFieldDefs& defs = ClientDataSet_NewVertrag.FieldDefs();
    defs.Add(QStringLiteral("Kunden_ID"), ftString, 10);
    defs.Add(QStringLiteral("StandortID"), ftInteger);
    defs.Add(QStringLiteral("Vertragsabschluss"), ftDate);
    defs.Add(fDienstleister_ID, ftString, 10);
    defs.Add(fErfass_ID, ftString, 10);
    defs.Add(fVM_ID, ftString, 10);
    // The handler hangs on a field, so it is attached each time the table opens. From then on a
    // new provider in the row reloads the models, whether the user or the code set it.
    ClientDataSet_NewVertrag.AfterOpen = [this](TDataSet& ds) {
        ds.FieldByName(fDienstleister_ID).OnChange = [this](TField&) { LoadVertragsmodelle(); };
    };
    DataSource_NewVertrag.SetDataSet(&ClientDataSet_NewVertrag);

    for (TADOQuery* q : {&ADOQuery_Dienstleister, &ADOQuery_Mitarbeiter, &ADOQuery_Vertragsmodelle})
        q->LockType = ltReadOnly;
    ADOQuery_Dienstleister.Name = QStringLiteral("ADOQuery_Dienstleister");
    ADOQuery_Mitarbeiter.Name = QStringLiteral("ADOQuery_Mitarbeiter");
    ADOQuery_Vertragsmodelle.Name = QStringLiteral("ADOQuery_Vertragsmodelle");
    DataSource_Dienstleister.SetDataSet(&ADOQuery_Dienstleister);
    DataSource_Mitarbeiter.SetDataSet(&ADOQuery_Mitarbeiter);
    // The models pass through a provider into a client dataset. This copy in memory can take ticks
    // in SEL while the read-only query behind it is closed again.
    DataSetProvider_Vertragsmodelle.DataSet = &ADOQuery_Vertragsmodelle;
    ClientDataSet_Vertragsmodelle.Name = QStringLiteral("ClientDataSet_Vertragsmodelle");
    ClientDataSet_Vertragsmodelle.SetProvider(&DataSetProvider_Vertragsmodelle);
    // The ticks are the dialog's own.
    ClientDataSet_Vertragsmodelle.LogChanges = false;
    DataSource_Vertragsmodelle.SetDataSet(&ClientDataSet_Vertragsmodelle);

    auto* layout = new QVBoxLayout(this);
    auto* customer = new QGroupBox(QStringLiteral(" Kunde "), this);
    customer->setObjectName(QStringLiteral("GroupBox_Kunde"));
    auto* customerForm = new QFormLayout(customer);
    Label_Person = new QLabel(customer);
    Label_Person->setObjectName(QStringLiteral("Label_Person"));
    Label_Anschrift = new QLabel(customer);
    Label_Anschrift->setObjectName(QStringLiteral("Label_Anschrift"));
    customerForm->addRow(QStringLiteral("Person:"), Label_Person);
    customerForm->addRow(QStringLiteral("Anschrift:"), Label_Anschrift);
    layout->addWidget(customer);

    auto* contract = new QGroupBox(QStringLiteral(" Vertrag "), this);
    contract->setObjectName(QStringLiteral("GroupBox_Vertrag"));
    auto* form = new QFormLayout(contract);
    // Ties a combo box to two sources: the list supplies key and shown text, and the chosen key
    // goes into the given field of the entry row. The two names may differ, as with the employee,
    // whose Mitarbeiter_ID is stored in Erfass_ID.
    const auto lookup = [&](const char* name, TDataSource* list, const QString& key, const QString& shown,
                            const QString& field) {
        auto* box = new TDBLookupComboBox(contract);
        box->setObjectName(QString::fromLatin1(name));
        box->SetListSource(list);
        box->SetKeyField(key);
        box->SetListField(shown);
        box->SetDataSource(&DataSource_NewVertrag);
        box->SetDataField(field);
        box->setMinimumWidth(280);
        return box;
    };
    DBLookupComboBox_Dienstleister =
        lookup("DBLookupComboBox_Dienstleister", &DataSource_Dienstleister, fDienstleister_ID,
               QStringLiteral("Dienstleister"), fDienstleister_ID);
    form->addRow(QStringLiteral("Anbieter:"), DBLookupComboBox_Dienstleister);
    OstraDevDbGrid_Vertragsmodelle = new TOstraDevDbGrid(contract);
    OstraDevDbGrid_Vertragsmodelle->setObjectName(QStringLiteral("OstraDevDbGrid_Vertragsmodelle"));
    OstraDevDbGrid_Vertragsmodelle->SetOptions(OstraDevDbGrid_Vertragsmodelle->Options() | dgRowSelect);
    OstraDevDbGrid_Vertragsmodelle->SetReadOnly(true);
    // The box is only a picture of SEL. The column is read-only, and a click anywhere in a row
    // goes through SelectVertragsmodell, which keeps the ticks and the entry row in step.
    TOstraDevColumn* tick = OstraDevDbGrid_Vertragsmodelle->Columns().Add(fSEL, QStringLiteral("X"), 24);
    tick->SetDrawStyle(cdsCheckBox);
    tick->SetValueChecked(QStringLiteral("1"));
    tick->SetValueUnchecked(QStringLiteral("0"));
    tick->SetReadOnly(true);
    OstraDevDbGrid_Vertragsmodelle->Columns()
        .Add(QStringLiteral("Modellname"), QStringLiteral("Vertragsmodell"), 250)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Vertragsmodelle->OnCellsClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] {
            // An empty list has no current row whose VM_ID could be read.
            if (ClientDataSet_Vertragsmodelle.Active() && !ClientDataSet_Vertragsmodelle.IsEmpty())
                SelectVertragsmodell(ClientDataSet_Vertragsmodelle.FieldByName(fVM_ID).AsString());
        });
    };
    OstraDevDbGrid_Vertragsmodelle->DoLoaded();
    OstraDevDbGrid_Vertragsmodelle->SetDataSource(&DataSource_Vertragsmodelle);
    OstraDevDbGrid_Vertragsmodelle->setMinimumHeight(120);
    form->addRow(QStringLiteral("Vertragsmodell:"), OstraDevDbGrid_Vertragsmodelle);
    DBDateTimePicker_Vertragsabschluss = VertragsabschlussPicker(contract, &DataSource_NewVertrag);
    DBDateTimePicker_Vertragsabschluss->setMinimumWidth(120);
    form->addRow(QStringLiteral("Vertragsabschluss:"), DBDateTimePicker_Vertragsabschluss);
    DBLookupComboBox_Mitarbeiter =
        lookup("DBLookupComboBox_Mitarbeiter", &DataSource_Mitarbeiter, QStringLiteral("Mitarbeiter_ID"),
               QStringLiteral("Mitarbeiter"), fErfass_ID);
    form->addRow(QStringLiteral("Vermittler:"), DBLookupComboBox_Mitarbeiter);
    layout->addWidget(contract, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn_Anlegen = new QPushButton(QStringLiteral("Vertrag an&legen"), this);
    BitBtn_Anlegen->setObjectName(QStringLiteral("BitBtn_Anlegen"));
    BitBtn_Anlegen->setDefault(true);
    BitBtn_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abbrechen->setObjectName(QStringLiteral("BitBtn_Abbrechen"));
    // Otherwise the button would become the default while it has the focus; this way Enter still
    // means creating the contract.
    BitBtn_Abbrechen->setAutoDefault(false);
    buttons->addWidget(BitBtn_Anlegen);
    buttons->addWidget(BitBtn_Abbrechen);
    layout->addLayout(buttons);
    connect(BitBtn_Anlegen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_AnlegenClick(); }); });
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, [this] { done(mrAbort); });

    LoadChildren(this);
    resize(520, 440);
}

// The handlers capture this dialog. They are taken off first so that no field change during the
// teardown can call LoadVertragsmodelle on members that are already gone. The field can only be
// reached while the table is open, hence the check.
TFORM_DLG_NEW_VERTRAG::~TFORM_DLG_NEW_VERTRAG()
{
    ClientDataSet_NewVertrag.AfterOpen = nullptr;
    if (ClientDataSet_NewVertrag.Active())
        ClientDataSet_NewVertrag.FieldByName(fDienstleister_ID).OnChange = nullptr;
}

// Prepares the dialog for one customer and location: connects the queries, opens both lists and
// fills the entry row with defaults. Without a database connection it returns false and changes
// nothing.
bool TFORM_DLG_NEW_VERTRAG::AddNewVertrag(const QString& Kunden_ID, int Standort_ID)
{
    TConnection* c = DMConnection();
    if (!c)
        return false;
    m_kundenID = Kunden_ID;
    m_standortID = Standort_ID;
    m_newID.clear();
    for (TADOQuery* q : {&ADOQuery_Dienstleister, &ADOQuery_Mitarbeiter, &ADOQuery_Vertragsmodelle})
        q->SetConnection(c);
    // The column o keeps the placeholder on top: it has 0, real providers have 1, and names are
    // sorted only within the same value. The employee list is built in the same way.
    SetQueryLines(
        ADOQuery_Dienstleister,
        {QStringLiteral("SELECT Dienstleister_ID,Dienstleister FROM ("),
         QStringLiteral(
             "SELECT 0 o,\"Auswahl\" Dienstleister_ID,\"--- Anbieter auswählen ---\" Dienstleister"),
         QStringLiteral("UNION ALL"),
         QStringLiteral("SELECT 1,Dienstleister_ID,CONCAT_WS(\" \",Name_1,Name_2) FROM "
                        "tab_vertrag_dienstleister"),
         QStringLiteral(") dl ORDER BY o,Dienstleister")});
    ADOQuery_Dienstleister.Open();
    SetQueryLines(
        ADOQuery_Mitarbeiter,
        {QStringLiteral("SELECT Mitarbeiter_ID,Mitarbeiter FROM ("),
         QStringLiteral("SELECT 0 o,\"Auswahl\" Mitarbeiter_ID,\"--- Vermittler auswählen ---\" Mitarbeiter"),
         QStringLiteral("UNION ALL"),
         QStringLiteral("SELECT 1,Mitarbeiter_ID,") +
             NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
             QStringLiteral(" FROM tab_mitarbeiter"),
         QStringLiteral(") ma ORDER BY o,Mitarbeiter")});
    ADOQuery_Mitarbeiter.Open();

    TMemTable& row = ClientDataSet_NewVertrag;
    row.CreateDataSet();
    row.Append();
    row.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(Kunden_ID);
    row.FieldByName(QStringLiteral("StandortID")).SetAsInteger(Standort_ID);
    // The default is today without a time of day, from the helper's clock if there is one and from
    // this machine's otherwise.
    row.FieldByName(QStringLiteral("Vertragsabschluss"))
        .SetAsDateTime(DateOf(OstraHelper ? OstraHelper->OstraDateTimeNow() : Now()));
    const QString employee = LoggedInUser() ? LoggedInUser()->str_MitarbeiterID : QString();
    // The logged-in employee is preselected only if the list holds that id, which is why the
    // employee query had to be opened before. In all other cases the placeholder is set, so the
    // field never has a key the list does not know.
    row.FieldByName(fErfass_ID)
        .SetAsString(chosen(employee) &&
                             ADOQuery_Mitarbeiter.Locate(QStringLiteral("Mitarbeiter_ID"), employee)
                         ? employee
                         : Auswahl);
    row.FieldByName(fDienstleister_ID).SetAsString(Auswahl);
    row.Post();
    LoadVertragsmodelle();
    return row.Active();
}

void TFORM_DLG_NEW_VERTRAG::SetKunde(const QString& Person, const QString& Anschrift)
{
    Label_Person->setText(Person);
    Label_Anschrift->setText(Anschrift);
}

// Fills the model list for the provider now in the entry row. It runs from the provider field's
// change handler and at the end of AddNewVertrag, and does nothing while the row is closed or the
// query has no connection.
void TFORM_DLG_NEW_VERTRAG::LoadVertragsmodelle()
{
    TMemTable& row = ClientDataSet_NewVertrag;
    if (!row.Active() || !ADOQuery_Vertragsmodelle.Connection())
        return;
    // A model of the provider chosen before is no choice any more.
    if (!row.FieldByName(fVM_ID).IsNull()) {
        // When called from the provider's change handler the row is already being edited or
        // inserted; only a row at rest has to be switched to editing first.
        if (row.State() == dsBrowse)
            row.Edit();
        row.FieldByName(fVM_ID).Clear();
    }
    // Closed first, so that opening it fetches the rows of the new SQL text.
    ClientDataSet_Vertragsmodelle.Close();
    ADOQuery_Vertragsmodelle.SQL.SetText(
        AngeboteneVertragsmodelleSQL(row.FieldByName(fDienstleister_ID).AsString()));
    ClientDataSet_Vertragsmodelle.Open();
    // The client dataset holds its own copy of the rows by now, so the query need not stay open.
    ADOQuery_Vertragsmodelle.Close();
}

// Lets at most one model be ticked, and a second click takes the tick away. With A ticked, a click
// on B clears A, ticks B and stores B in the entry row; another click on B clears it and empties
// VM_ID.
void TFORM_DLG_NEW_VERTRAG::SelectVertragsmodell(const QString& VM_ID)
{
    TClientDataSet& models = ClientDataSet_Vertragsmodelle;
    TMemTable& row = ClientDataSet_NewVertrag;
    if (!models.Active() || !row.Active())
        return;
    // The loop moves the dataset's current row, which is also the grid's. The bookmark brings back
    // the clicked row, and the disabled controls keep the grid from following each step.
    const TBookmark current = models.GetBookmark();
    models.DisableControls();
    QString selected;
    for (models.First(); !models.Eof(); models.Next()) {
        const bool clicked = models.FieldByName(fVM_ID).AsString() == VM_ID;
        const int tick = clicked && models.FieldByName(fSEL).AsInteger() == 0 ? 1 : 0;
        // Only rows whose tick changes are edited, at most the old and the new one.
        if (models.FieldByName(fSEL).AsInteger() != tick) {
            models.Edit();
            models.FieldByName(fSEL).SetAsInteger(tick);
            models.Post();
        }
        if (tick)
            selected = VM_ID;
    }
    models.GotoBookmark(current);
    models.EnableControls();
    if (row.State() == dsBrowse)
        row.Edit();
    if (selected.isEmpty())
        row.FieldByName(fVM_ID).Clear();
    else
        row.FieldByName(fVM_ID).SetAsString(selected);
}

// Counts models whatever their validity dates, unlike the offered list. A provider whose models
// have all expired therefore has an empty list but does not get the hint about creating models.
bool TFORM_DLG_NEW_VERTRAG::KeinVertragsmodell(const QString& Dienstleister_ID)
{
    // With a provider chosen, its own models count: those of another provider cannot be chosen.
    return ContractConnection()
               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertragsmodelle") +
                            (chosen(Dienstleister_ID) ? QStringLiteral(" WHERE Dienstleister_ID = ") +
                                                            sqlfString(Dienstleister_ID, true)
                                                      : QString()))
               .toInt() == 0;
}

// Starts with a blank and a bracket because it is appended directly to the word "Vertragsmodell"
// in the list of missing entries.
QString TFORM_DLG_NEW_VERTRAG::KeinVertragsmodellHinweis()
{
    return QStringLiteral(" (noch kein Vertragsmodell vorhanden, neue Vertragsmodelle werden unter "
                          "„Verwaltung“ → „Verträge“ → „Vertragsmodelle“ mit „Neues Vertragsmodell "
                          "anlegen“ angelegt)");
}

// Checks the entries, creates the contract and closes the dialog. Provider and model are required
// and are reported together in one message; the employee may be left open.
void TFORM_DLG_NEW_VERTRAG::BitBtn_AnlegenClick()
{
    TMemTable& row = ClientDataSet_NewVertrag;
    if (!row.Active())
        return;
    // Brings input that is still in a control into the row, so that the checks below see what the
    // user sees.
    row.UpdateRecord();
    QStringList missing;
    const QString provider = row.FieldByName(fDienstleister_ID).AsString();
    if (!chosen(provider))
        missing << QStringLiteral("Anbieter");
    if (row.FieldByName(fVM_ID).AsString().isEmpty())
        missing << QStringLiteral("Vertragsmodell") +
                       (KeinVertragsmodell(provider) ? KeinVertragsmodellHinweis() : QString());
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Ergänzen Sie folgende Angaben!\r\n\r\n") +
                       missing.join(QStringLiteral("\r\n")),
                   mtWarning, mbOK);
        return;
    }
    // Posts the pending edit. It comes after the checks, so a refused attempt leaves the row in
    // editing.
    row.CheckBrowseMode();
    TNeuerVertrag vertrag;
    vertrag.Kunden_ID = m_kundenID;
    vertrag.Standort_ID = m_standortID;
    vertrag.VM_ID = row.FieldByName(fVM_ID).AsString();
    vertrag.Dienstleister_ID = provider;
    const QString employee = row.FieldByName(fErfass_ID).AsString();
    // The placeholder must not reach the contract as an employee id; an empty text takes its
    // place, which the insert hands to sqlfStringOrNull.
    vertrag.Erfass_ID = chosen(employee) ? employee : QString();
    vertrag.Vertragsabschluss = row.FieldByName(QStringLiteral("Vertragsabschluss")).IsNull()
                                    ? NullDate
                                    : row.FieldByName(QStringLiteral("Vertragsabschluss")).AsDateTime();
    // Both handlers return without done(), so the user can correct the entries or try again.
    // m_newID is assigned only when the call succeeds and stays empty after a failure.
    try {
        // Tries again by itself, under the interactive bound within its few tries; the dialog stays
        // open with the user's choice when another workstation holds the customer's contracts.
        m_newID = RefuseLockConflict(ContractConnection(), VertragGesperrtText(true),
                                     [&] { return CreateVertragFromModell(ContractConnection(), vertrag); });
    } catch (const ELockRefused& e) {
        ShowLockRefusal(e);
        return;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Der Vertrag konnte nicht angelegt werden.\r\n\r\n") + e.Message(), mtError,
                   mbOK);
        return;
    }
    // The only place that ends the dialog with mrOk, so this result means that m_newID holds the
    // id of a committed contract.
    done(mrOk);
}

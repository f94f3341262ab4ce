// Insurance-card data and the customer card of the customer record.
#include "components/cardreader/ostradevcardreader.h"
#include "components/melodyplayer.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "customers/record/form_dlg_kvk_edit.h"
#include "customers/record/kundenstammdaten.h"
#include "customers/record/kvkdaten.h"
#include "platform/adoquery.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/transaction.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Shared by isKVKReadOnly and writeKVKRow, so the user gets the same refusal whether the row is
// found in use before an edit begins or later, under the lock of the save.
void kvkInBillingMessage()
{
    MessageDlg(
        QStringLiteral("Diese Versichertendaten werden für einen aktuellen Abrechnungsvorgang verwendet "
                       "und dürfen nicht verändert werden.\n\r\rWenden Sie sich an einen berechtigten "
                       "Benutzer um die Sperre aufzuheben!"),
        mtWarning, mbOK);
}

// The generated INSERT and UPDATE use this name, and so do the drawing and release of a reserved
// id in reserveKVKID and releaseKVKReservation. Both sides must name the same table, or a
// reservation would not be found again.
const QString KVKTable = QStringLiteral("tab_kundendaten_kvk");

// The columns an edited card row may change.
const QStringList KVKUpdateFields = {QStringLiteral("Bearb_Datum"),
                                     QStringLiteral("Kassenname"),
                                     QStringLiteral("KK_Nummer"),
                                     QStringLiteral("VKNR"),
                                     QStringLiteral("Titel"),
                                     QStringLiteral("Familienname"),
                                     QStringLiteral("Vorname"),
                                     QStringLiteral("Namenszusatz"),
                                     QStringLiteral("Strasse"),
                                     QStringLiteral("Ortsname"),
                                     QStringLiteral("PLZ"),
                                     QStringLiteral("Geburtsdatum"),
                                     QStringLiteral("VersichertenNr"),
                                     QStringLiteral("Versichertenstatus"),
                                     QStringLiteral("Statusergaenzung"),
                                     QStringLiteral("Gueltigkeit"),
                                     QStringLiteral("WohnsitzlaenderCode"),
                                     QStringLiteral("istArchiv")};

const QString KundenkarteMelodie =
    QStringLiteral("I11,D25,57,69,57,69,57,D200,0,D25,69,57,69,57,69,D200,0,D25,57,69,57,69,57");

QString field(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name)).AsString();
}

} // namespace

// --- building ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildKVK(QWidget* page)
{
    // Card rows run from this query through DataSetProvider_Kunde_KVKDaten into
    // ClientDataSet_Kunde_KVKDaten, and the labels built below read them from there. The query
    // also keeps the archived rows, which bindKVKLookups needs for older prescriptions, while the
    // client dataset filters them out.
    TADOQuery& q = *ADOQuery_Kunde_KVKDaten;
    q.Name = QStringLiteral("ADOQuery_Kunde_KVKDaten");
    // Nothing is written through the query: writeKVKRow sends its own SQL.
    q.LockType = ltReadOnly;
    // Both datasets carry the calculated fields and share calcKVKFields. The labels read them from
    // the client dataset, the lookup fields of the prescriptions read Calc_Geburtsdatum straight
    // from this query.
    q.AddCalcField(QStringLiteral("Kassenname"), ftString, 100);
    q.AddCalcField(QStringLiteral("Calc_Geburtsdatum"), ftDate);
    q.OnCalcFields = [this](TDataSet& ds) { calcKVKFields(ds); };
    q.AfterEdit = q.AfterInsert = [this](TDataSet&) { SetDataChanged(true); };

    TClientDataSet& cds = ClientDataSet_Kunde_KVKDaten;
    cds.Name = QStringLiteral("ClientDataSet_Kunde_KVKDaten");
    // The columns are added in groups so that the calculated fields get their place between the
    // stored ones: Kassenname stands before KK_Nummer, and Calc_Geburtsdatum follows the stored
    // Geburtsdatum.
    AddKVKDataFields(cds, {QStringLiteral("KVK_ID"), QStringLiteral("StandortID"), QStringLiteral("Bearb_ID"),
                           QStringLiteral("Bearb_Datum")});
    cds.AddCalcField(QStringLiteral("Kassenname"), ftString, 100);
    AddKVKDataFields(
        cds, {QStringLiteral("KK_Nummer"), QStringLiteral("VKNR"), QStringLiteral("PatientenNr"),
              QStringLiteral("VersichertenNr"), QStringLiteral("Titel"), QStringLiteral("Familienname"),
              QStringLiteral("Vorname"), QStringLiteral("Namenszusatz"), QStringLiteral("Strasse"),
              QStringLiteral("Ortsname"), QStringLiteral("PLZ"), QStringLiteral("Geburtsdatum")});
    cds.AddCalcField(QStringLiteral("Calc_Geburtsdatum"), ftDate);
    AddKVKDataFields(cds, {QStringLiteral("Versichertenstatus"), QStringLiteral("Statusergaenzung"),
                           QStringLiteral("Gueltigkeit"), QStringLiteral("WohnsitzlaenderCode"),
                           QStringLiteral("istArchiv")});
    DataSetProvider_Kunde_KVKDaten.Name = QStringLiteral("DataSetProvider_Kunde_KVKDaten");
    DataSetProvider_Kunde_KVKDaten.DataSet = &q;
    // The rows are written by Save_KVKDaten before the changes are applied.
    DataSetProvider_Kunde_KVKDaten.BeforeUpdateRecord = [](TDataSetProvider&, TDataSet&, TDataSet&,
                                                           TUpdateKind, bool& applied) { applied = true; };
    cds.SetProvider(&DataSetProvider_Kunde_KVKDaten);
    // Shows the active card. When a card is saved as active, writeKVKRow sets istArchiv to 1 on
    // the customer's other rows, which then drop out of this view; a row saved as not active drops
    // out itself.
    cds.SetFilter(QStringLiteral("istArchiv = 0"));
    cds.SetFiltered(true);
    cds.OnCalcFields = [this](TDataSet& ds) { calcKVKFields(ds); };
    // Going into edit or insert already reports a change, before a value differs. Read_KVKCard
    // therefore compares the card first and calls Edit only if something is new.
    cds.AfterEdit = cds.AfterInsert = [this](TDataSet&) { SetDataChanged(true); };
    DataSource_Kunde_KVKDaten.SetDataSet(&cds);

    ClientDataSet_KKassen.Name = QStringLiteral("ClientDataSet_KKassen");
    DataSetProvider_KKassen.Name = QStringLiteral("DataSetProvider_KKassen");
    // Without the global lookup module the provider has no source. Load_Kasse then returns at
    // once, the insurer list stays closed and calcKVKFields leaves Kassenname unset.
    if (DM_GlobalLookup)
        DataSetProvider_KKassen.DataSet = &DM_GlobalLookup->ADOQuery_Kassen;
    ClientDataSet_KKassen.SetProvider(&DataSetProvider_KKassen);

    auto* panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("Panel_KVK_Daten"));
    (new QVBoxLayout(page))->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Makes a label bound to one column and names it after that column, so "PLZ" gives
    // DBText_KVK_PLZ.
    const auto text = [this](QWidget* parent, const char* fieldName) {
        auto* t = new TDBText(parent);
        t->setObjectName(QStringLiteral("DBText_KVK_") + QString::fromLatin1(fieldName));
        t->SetDataSource(&DataSource_Kunde_KVKDaten);
        t->SetDataField(QString::fromLatin1(fieldName));
        return t;
    };
    // Puts the caption in column 0 and the values side by side in column 1, with the free space
    // after them. The address uses this for its second line: an empty caption, then postal code
    // and place together.
    const auto row = [](QGridLayout* grid, int r, QWidget* parent, const QString& caption,
                        std::initializer_list<QWidget*> values) {
        grid->addWidget(new QLabel(caption, parent), r, 0, Qt::AlignTop);
        auto* line = new QHBoxLayout;
        for (QWidget* v : values)
            line->addWidget(v);
        line->addStretch(1);
        grid->addLayout(line, r, 1);
    };

    auto* kasse = new QGroupBox(QStringLiteral(" Kassendaten "), panel);
    kasse->setObjectName(QStringLiteral("GroupBox_KVK_Kassendaten"));
    auto* kasseGrid = new QGridLayout(kasse);
    row(kasseGrid, 0, kasse, QStringLiteral("Kassenname:"), {text(kasse, "Kassenname")});
    row(kasseGrid, 1, kasse, QStringLiteral("Kassennummer:"), {text(kasse, "KK_Nummer")});
    row(kasseGrid, 2, kasse, QStringLiteral("Vt-Knr.:"), {text(kasse, "VKNR")});
    kasseGrid->setColumnStretch(1, 1);

    auto* person = new QGroupBox(QStringLiteral(" Daten des Versicherten  "), panel);
    person->setObjectName(QStringLiteral("GroupBox_KVK_Versicherter"));
    auto* personGrid = new QGridLayout(person);
    row(personGrid, 0, person, QStringLiteral("Versicherten-Nr.:"), {text(person, "VersichertenNr")});
    row(personGrid, 1, person, QStringLiteral("Nachname:"), {text(person, "Familienname")});
    row(personGrid, 2, person, QStringLiteral("Vorname:"), {text(person, "Vorname")});
    row(personGrid, 3, person, QStringLiteral("Anschrift:"), {text(person, "Strasse")});
    row(personGrid, 4, person, QString(), {text(person, "PLZ"), text(person, "Ortsname")});
    row(personGrid, 5, person, QStringLiteral("Geburtsdatum:"), {text(person, "Calc_Geburtsdatum")});
    row(personGrid, 6, person, QStringLiteral("VS-Status:"),
        {text(person, "Versichertenstatus"), text(person, "Statusergaenzung")});
    row(personGrid, 7, person, QStringLiteral("Karte gültig bis:"), {text(person, "Gueltigkeit")});
    personGrid->setColumnStretch(1, 1);

    auto* karte = new QGroupBox(QStringLiteral(" Krankenversichertenkarte  "), panel);
    karte->setObjectName(QStringLiteral("GroupBox_KVK_Karte"));
    auto* karteLayout = new QHBoxLayout(karte);
    BitBtn_Read_KVK_Card = new QPushButton(QStringLiteral("KVK-Daten auslesen"), karte);
    BitBtn_Read_KVK_Card->setObjectName(QStringLiteral("BitBtn_Read_KVK_Card"));
    BitBtn_KVK_Daten_SetOnCustomerData = new QPushButton(QStringLiteral("KVK-Daten übernehmen"), karte);
    BitBtn_KVK_Daten_SetOnCustomerData->setObjectName(QStringLiteral("BitBtn_KVK_Daten_SetOnCustomerData"));
    BitBtn_DLG_KVK = new QPushButton(karte);
    BitBtn_DLG_KVK->setObjectName(QStringLiteral("BitBtn_DLG_KVK"));
    BitBtn_DLG_KVK->setToolTip(QStringLiteral("KVK Daten bearbeiten"));
    BitBtn_DLG_KVK->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(BitBtn_Read_KVK_Card, &QPushButton::clicked, this, [this] { BitBtn_Read_KVK_CardClick(); });
    connect(BitBtn_KVK_Daten_SetOnCustomerData, &QPushButton::clicked, this,
            [this] { BitBtn_KVK_Daten_SetOnCustomerDataClick(); });
    connect(BitBtn_DLG_KVK, &QPushButton::clicked, this, [this] { BitBtn_DLG_KVKClick(); });
    karteLayout->addWidget(BitBtn_Read_KVK_Card);
    karteLayout->addWidget(BitBtn_KVK_Daten_SetOnCustomerData);
    karteLayout->addWidget(BitBtn_DLG_KVK);
    karteLayout->addStretch(1);

    layout->addWidget(kasse);
    layout->addWidget(person);
    layout->addWidget(karte);
    layout->addStretch(1);
}

// --- loading ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_KVKDaten(const QString& Kunden_ID)
{
    // Both exits return true, also when the query stayed closed or no card was found. A caller
    // that needs a card has to look at the dataset, as HasKVKDaten does.
    TADOQuery& q = *ADOQuery_Kunde_KVKDaten;
    q.Close();
    // An existing customer without an id leaves the query closed. A new customer opens it with
    // LIMIT 0,0, which gives the columns without rows, so that Read_KVKCard can append a card.
    if (!Kunden_ID.isEmpty() || FIsNewCustomer) {
        QStringList lines = {QStringLiteral("SELECT * FROM tab_kundendaten_kvk"),
                             QStringLiteral("WHERE 1=1"),
                             QStringLiteral("AND"),
                             QStringLiteral("PatientenNr = ") + sqlfSingleQuoted(Kunden_ID, true),
                             QStringLiteral("AND"),
                             QStringLiteral("StandortID = ") + QString::number(ActiveStandortOr1())};
        if (FIsNewCustomer)
            lines << QStringLiteral("LIMIT 0,0");
        SetQueryLines(q, lines);
        q.Open();
    }
    if (!q.Active())
        return true;
    // The client dataset holds its own copy of the rows, so opening the query again is not enough:
    // a list in browse must be refreshed and a closed one opened.
    TClientDataSet& cds = ClientDataSet_Kunde_KVKDaten;
    // A card read but not yet saved stays as it is.
    if (cds.State() == dsBrowse)
        cds.Refresh();
    else if (!cds.Active())
        cds.Open();
    // The insurer is loaded if exactly one active card is shown. With none or several, the insurer
    // list stays as it was. No message is asked for here, so an unknown insurer stays silent on
    // loading.
    if (cds.State() == dsBrowse && cds.RecordCount() == 1)
        Load_Kasse(field(cds, "KK_Nummer"), false, QString());
    return true;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Reload_KVKAfterEdit()
{
    Load_KVKDaten(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Kasse(const QString& KK_Nummer, bool WithMessage,
                                                      const QString& KassenName)
{
    // Opens the insurer list with just the given number, so that calcKVKFields can look up the
    // name. An empty provider source ends the call before the list is touched.
    TClientDataSet& kassen = ClientDataSet_KKassen;
    if (!DataSetProvider_KKassen.DataSet)
        return;
    kassen.Close();
    // A quote in the number is doubled to keep it inside the string literal of the filter: 12'3
    // becomes 12''3.
    kassen.SetFilter(QStringLiteral("KassenNr = '") +
                     QString(KK_Nummer).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    kassen.SetFiltered(true);
    kassen.Open();
    if (kassen.IsEmpty()) {
        // The warning needs an insurer name as well: Read_KVKCard passes the one from the card,
        // while Load_KVKDaten passes none and asks for no message.
        if (WithMessage && ADOQuery_Kunde_KVKDaten->Active() && !KassenName.isEmpty())
            MessageDlg(QStringLiteral(
                           "Diese Kasse ist im System nicht bekannt!\n\rInformieren Sie bitte den Support!"),
                       mtWarning, mbOK);
    } else if (kassen.RecordCount() == 1 && ClientDataSet_Kunde_KVKDaten.State() == dsBrowse) {
        // The refresh makes the calculated insurer name appear, because the card row was
        // calculated before this list was open. A card in edit or insert is left out, as its
        // values are not stored yet.
        ClientDataSet_Kunde_KVKDaten.Refresh();
    }
}

// Serves the query and the client dataset alike. If KVKGeburtsdatum gets no date from the stored
// text, Calc_Geburtsdatum stays unset and no wrong day is shown. An insurer number that is not in
// the list gives an empty name.
void TFRAME_Kundenstammdaten_OstraDevCtrl::calcKVKFields(TDataSet& ds)
{
    const TDateTime birth = KVKGeburtsdatum(field(ds, "Geburtsdatum"));
    if (!IsNullDate(birth))
        ds.FieldByName(QStringLiteral("Calc_Geburtsdatum")).SetAsDateTime(birth);
    // The insurer list holds the insurer of the shown card (Load_Kasse).
    if (ClientDataSet_KKassen.Active())
        ds.FieldByName(QStringLiteral("Kassenname"))
            .SetAsString(
                ClientDataSet_KKassen
                    .Lookup(QStringLiteral("KassenNr"), field(ds, "KK_Nummer"), QStringLiteral("KK_Name"))
                    .toString());
}

// --- saving ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::writeKVKRow(TClientDataSet& ds, bool IsActiveKVK)
{
    // Writes the row in edit or insert with SQL of its own and leaves it in that state;
    // finishKVKSave posts it afterwards. False means there was nothing to write, which
    // Save_KVKDaten takes as success.
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (!master.Active() || !ds.Active() || (ds.State() != dsInsert && ds.State() != dsEdit))
        return false;
    TConnection* conn = DMConnection();
    // This has to be an exception: returning false would count as nothing to save, and the user's
    // card would be lost without notice.
    if (!conn || !OstraHelper)
        throw Exception(QStringLiteral("Keine Datenbankverbindung"));
    const QString kunde = master.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const int standort = master.FieldByName(QStringLiteral("StandortID")).AsInteger();
    const bool inserting = ds.State() == dsInsert;
    try {
        // Inside a transaction that is already open, the id is drawn further down instead. That
        // second call does nothing if this one has made a reservation.
        if (!conn->InTransaction())
            reserveKVKID(ds);
        // The result of the count below is not used. What matters is FOR UPDATE, which holds the
        // customer's row until commit or rollback, so a second save for the same customer waits
        // there.
        TTransaction transaction(*conn);
        // Card saves of one customer take turns, so that two workstations never leave two
        // active cards behind.
        conn->SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Kunden_ID = ") +
                          sqlfString(kunde, true) + QStringLiteral(" AND StandortID = ") +
                          QString::number(standort) + QStringLiteral(" FOR UPDATE"));
        ds.FieldByName(QStringLiteral("Bearb_Datum")).SetAsDateTime(OstraHelper->OstraDateTimeNow());
        // The keys come from the master record, not from the card row: for a new customer
        // Read_KVKCard has left PatientenNr empty.
        if (inserting) {
            ds.FieldByName(QStringLiteral("PatientenNr")).SetAsString(kunde);
            ds.FieldByName(QStringLiteral("StandortID")).SetAsInteger(standort);
            reserveKVKID(ds);
            ds.FieldByName(QStringLiteral("KVK_ID")).SetAsString(m_reservedKVKID);
        }
        ds.FieldByName(QStringLiteral("istArchiv")).SetAsInteger(IsActiveKVK ? 0 : 1);
        // Read after the insert branch, so that it holds the new id as well as that of an existing
        // row. The update and the archiving below both depend on it.
        const QString id = field(ds, "KVK_ID");
        // A corrected prescription in billing may have taken up the row since its edit began:
        // asked again under the lock of the prescriptions that use it.
        if (!inserting &&
            conn->SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE StandortID=") +
                              QString::number(standort) + QStringLiteral(" AND KVK_ID=") +
                              sqlfString(id, true) +
                              QStringLiteral(" AND istFertig=0 AND korrigiert=1 FOR UPDATE"))
                    .toInt() > 0) {
            // The rollback comes before the message, so that no locks are held while the dialog
            // waits for the user. Abort then leaves through the catch block below.
            transaction.Rollback();
            kvkInBillingMessage();
            Abort();
        }
        if (inserting) {
            execute(BuildInsertSQL(KVKTable, &ds, ds.FieldNames()));
        } else {
            // A column missing from KVKUpdateFields is not stored by an edit, even if its value
            // was changed. If the built text is blank, no update is sent, but the archiving below
            // still runs.
            const QString update = BuildUpdateSQL(KVKTable, &ds, KVKUpdateFields);
            if (!IsBlankText(update))
                execute(update + BuildKeyWhereSQL(4, &ds) + QStringLiteral("AND\r\nKVK_ID =") +
                        sqlfSingleQuoted(id, true));
        }
        // A row saved as not active leaves the others as they are: the customer keeps the active card.
        if (IsActiveKVK)
            execute(SqlLinesText(
                {QStringLiteral("UPDATE ") + KVKTable, QStringLiteral("SET"), QStringLiteral("istArchiv = 1"),
                 QStringLiteral("WHERE 1=1"), QStringLiteral("AND"),
                 QStringLiteral("PatientenNr =") + sqlfString(kunde, true), QStringLiteral("AND"),
                 QStringLiteral("StandortID =") + QString::number(standort), QStringLiteral("AND"),
                 QStringLiteral("KVK_ID <> ") + sqlfString(id, true)}));
        // The card and the archiving are committed together. If row A was active and row B is
        // saved as active, other workstations see either A active or B active, with no committed
        // state between.
        transaction.Commit();
    } catch (...) {
        // The next try draws a new id; the caller gives the reservation back.
        if (inserting)
            ds.FieldByName(QStringLiteral("KVK_ID")).Clear();
        // Passed on so that the caller of the write learns of the failure and Save_KVKDaten can
        // release the reserved id.
        throw;
    }
    return true;
}

// Draws one id for a row being inserted and keeps it in m_reservedKVKID. Further calls do nothing
// while that is set. The reservation has to be given back after success, refusal and error alike,
// which finishKVKSave and Save_KVKDaten do.
void TFRAME_Kundenstammdaten_OstraDevCtrl::reserveKVKID(const TClientDataSet& ds)
{
    // Drawn before a transaction reads anything, the numbering sees every row other workstations
    // have committed meanwhile.
    if (ds.Active() && ds.State() == dsInsert && m_reservedKVKID.isEmpty() && OstraHelper)
        m_reservedKVKID =
            OstraHelper->OstraMakeNewID(KVKTable, QStringLiteral("KV"), LoggedInUserID(), false);
}

// Runs after the commit, when the stored row makes the reservation needless. Post and ApplyUpdates
// only settle the client dataset: the provider's BeforeUpdateRecord reports the rows as already
// applied, so nothing is written twice.
void TFRAME_Kundenstammdaten_OstraDevCtrl::finishKVKSave(TClientDataSet& ds)
{
    releaseKVKReservation();
    ds.Post();
    // With 0 as the limit no error is tolerated; the collected messages go into one exception.
    if (ds.ApplyUpdates(0) > 0)
        throw Exception(ds.ApplyErrors().join(QLatin1Char('\n')));
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::releaseKVKReservation()
{
    if (m_reservedKVKID.isEmpty() || !OstraHelper)
        return;
    // The member is emptied before the call, so that an exception in it does not lead to a second
    // release of the same id. Calling this without a reservation is harmless.
    const QString id = std::exchange(m_reservedKVKID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(KVKTable, id, LoggedInUserID(), false);
}

// Runs writeKVKRow through InteractiveSave and sorts the outcomes: a written row is posted and
// reloaded, nothing to write counts as success, and a refusal returns false. Errors are passed on
// once the reservation is released.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_KVKDaten(TClientDataSet* ClientDS, bool IsActiveKVK)
{
    if (!ClientDS)
        return true;
    bool written = false;
    bool refused = false;
    try {
        // InteractiveSave reports only whether the save was refused, so the callback keeps the
        // result of writeKVKRow in a variable of its own.
        const auto write = [&] { written = writeKVKRow(*ClientDS, IsActiveKVK); };
        // Without a connection the write is called directly: it returns false if no card is in
        // edit and otherwise throws the connection error.
        if (TConnection* conn = DMConnection())
            refused = !InteractiveSave(*conn, KundendatenGesperrtText(), write);
        else
            write();
    } catch (...) {
        releaseKVKReservation();
        throw;
    }
    if (refused) {
        // The card stays in edit with the user's values, for a later save.
        releaseKVKReservation();
        return false;
    }
    if (!written)
        return true;
    finishKVKSave(*ClientDS);
    // Brings the query up to date too, since the prescription pages look up card rows in it and
    // not in the client dataset.
    Load_KVKDaten(GetKunden_ID());
    return true;
}

// --- checks ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::isKVKReadOnly(const QString& KVK_ID, int StID, bool doMsg)
{
    // A card row is taken while an unfinished, corrected prescription refers to it (istFertig=0
    // and korrigiert=1). This check takes no lock and serves to warn before an edit; writeKVKRow
    // asks the same again inside its transaction. Without DM the answer is false.
    if (!DM)
        return false;
    std::unique_ptr<TADOQuery> q = DM->CreateStatusQuery();
    SetQueryLines(*q, {QStringLiteral("SELECT COUNT(*) c"), QStringLiteral("FROM tab_rezepte"),
                       QStringLiteral("WHERE StandortID=") + QString::number(StID),
                       QStringLiteral("AND KVK_ID=") + sqlfString(KVK_ID, true),
                       QStringLiteral("AND istFertig=0"), QStringLiteral("AND korrigiert=1")});
    q->Open();
    const bool used = q->FieldByName(QStringLiteral("c")).AsInteger() > 0;
    if (used && doMsg)
        kvkInBillingMessage();
    return used;
}

// A blank expiry counts as valid, so a card without one is not held back. The day comes from
// OstraHelper, or from the workstation's clock if there is none.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::GetKVKGueltigToday(const QString& FKVKMonthYear)
{
    if (FKVKMonthYear.trimmed().isEmpty())
        return true;
    return KVKGueltigAm(FKVKMonthYear, OstraHelper ? OstraHelper->OstraDateTimeNow() : Now());
}

// Judges the card last read by the reader, not the stored row. An expired card is still accepted
// if the user chooses to ignore the warning; without a reader there is nothing to object to.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::IsKVKGueltig()
{
    const TOstraDevCardReader* reader = KVKReader();
    if (!reader || GetKVKGueltigToday(reader->KVK_Data.Gueltig_bis))
        return true;
    return MessageDlg(QStringLiteral("Das Gültigkeitsdatum der KV-Karte ist überschritten!"), mtError,
                      mbAbortIgnore) == mrIgnore;
}

// Loads the cards on demand if the query is still closed, so a call may replace the content of the
// card datasets. A row without an insurer number does not count as insurer data.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::HasKVKDaten()
{
    if (FIsNewCustomer || !ADOQuery_Kunde_Stammdaten->Active())
        return false;
    if (!ADOQuery_Kunde_KVKDaten->Active())
        Load_KVKDaten(GetKunden_ID());
    // The active card only: archived rows are no insurer data of today.
    const TClientDataSet& cds = ClientDataSet_Kunde_KVKDaten;
    return cds.Active() && !cds.IsEmpty() && !field(cds, "KK_Nummer").trimmed().isEmpty();
}

// False also means that no comparison was possible: no dataset, no reader, or a card without an
// insurer number. Callers should first make sure that a card was read.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::IsKVKDatenGeaendert(const TDataSet* DataSet,
                                                               const TOstraDevCardReader* Reader)
{
    if (!DataSet || !Reader || !DataSet->Active() || Reader->KVK_Data.KrankenkassenNummer.isEmpty())
        return false;
    return KVKFieldsDiffer(*DataSet, Reader->KVK_Data);
}

// The reader belongs to the main window and is null without it, so callers must check the pointer
// and must not delete it.
TOstraDevCardReader* TFRAME_Kundenstammdaten_OstraDevCtrl::KVKReader()
{
    return FORM_HF ? FORM_HF->OstraDevCTAPIReader_KVK : nullptr;
}

// --- reading a card ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::BitBtn_Read_KVK_CardClick()
{
    Read_KVKCard(GetKunden_ID());
}

// Takes the inserted card into the client dataset and leaves it in edit or insert; Save_KVKDaten
// stores it later. False means no usable card, while a locked row, unchanged data or a declined
// question ends in Abort.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Read_KVKCard(const QString& Kunden_ID)
{
    TClientDataSet& cds = ClientDataSet_Kunde_KVKDaten;
    // Checked before the card is read, because the row shown now is the one a matching card would
    // change. A row without an id has not been stored, so no prescription can refer to it.
    if (cds.Active() && !cds.IsEmpty() && !field(cds, "KVK_ID").isEmpty() &&
        isKVKReadOnly(field(cds, "KVK_ID"), cds.FieldByName(QStringLiteral("StandortID")).AsInteger(), true))
        Abort();
    TOstraDevCardReader* reader = KVKReader();
    const TOstraDevCTAPI_CardType type = reader ? reader->Read(false) : ctNone;
    if (type == ctNone) {
        MessageDlg(QStringLiteral(
                       "Kartenlesgerät nicht angeschlossen...\n\r...oder keine Karte im KVK-Kartenleser!"),
                   mtError, mbOK);
        return false;
    }
    if (type == ctQUORVEL0) {
        MessageDlg(QStringLiteral("Die Karte ist eine Quorvel-Kundenkarte!"), mtError, mbOK);
        return false;
    }
    if (type != ctKVK || !IsKVKGueltig())
        return false;
    // A reference into the reader's own data: another Read before the values are taken over would
    // change them.
    const TOstraDevCTAPI_KVK& card = reader->KVK_Data;
    // Drops a card read earlier but not saved. It has to come before Load_KVKDaten, which leaves a
    // dataset in edit or insert untouched.
    if (cds.Active())
        cds.Cancel();
    if (FIsNewCustomer) {
        Load_KVKDaten(QString());
        cds.Append();
        cds.FieldByName(QStringLiteral("PatientenNr")).Clear();
    } else {
        if (!cds.Active())
            Load_KVKDaten(Kunden_ID);
        // Insurer number and insured number must both match. If 100 and 7 are stored and the card
        // carries 100 and 8, it is another card and the user is asked whether to add it.
        const bool sameCard = !cds.IsEmpty() &&
                              card.KrankenkassenNummer.trimmed() == field(cds, "KK_Nummer").trimmed() &&
                              card.VersichertenNummer.trimmed() == field(cds, "VersichertenNr").trimmed();
        if (sameCard) {
            if (!IsKVKDatenGeaendert(&cds, reader)) {
                MessageDlg(QStringLiteral("Keine Datenaktualisierung notwendig!"), mtInformation, mbOK);
                Abort();
            }
            cds.Edit();
        } else {
            if (MessageDlg(QStringLiteral("Die Versichertennummer weicht von der \n\rbisher in der Datenbank "
                                          "Gespeicherten ab!\n\rWollen Sie die KVK-Daten hinzufügen?"),
                           mtConfirmation, mbYes | mbNo) != mrYes)
                Abort();
            // The former card stays unchanged for now. It is archived when the new one is saved as
            // active, so cancelling here loses nothing.
            cds.Append();
        }
    }
    if (cds.State() != dsInsert && cds.State() != dsEdit)
        return false;
    // The insurer first, so that the name follows the number as the other values are taken.
    TField& kk = cds.FieldByName(QStringLiteral("KK_Nummer"));
    // A number longer than the column is cut to its size: with a size of 7, nine characters keep
    // the first seven. The insurer is then searched with the cut number, as it will be stored.
    kk.SetAsString(card.KrankenkassenNummer.left(kk.Size()));
    Load_Kasse(kk.AsString(), true, card.KrankenkassenName);
    SetKVKFields(cds, card, true);
    return true;
}

// --- taking the card into the master data ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::BitBtn_KVK_Daten_SetOnCustomerDataClick()
{
    SetKVKDatenInStammdaten();
}

// The flag is up while the text is set, so a handler running during setText can tell this change
// from typing. It is lowered right after, and callers therefore set the field through this method.
void TFRAME_Kundenstammdaten_OstraDevCtrl::setPLZText(const QString& Text)
{
    m_settingPLZ = true;
    Edit_PlZ->setText(Text);
    m_settingPLZ = false;
}

// Copies the card into the customer's master record and leaves that in edit; nothing is posted
// here. True means the values were taken, even if the place is still open and the user has to pick
// it.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::SetKVKDatenInStammdaten()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    const TClientDataSet& cds = ClientDataSet_Kunde_KVKDaten;
    if (!q.Active() || !cds.Active() || field(cds, "KK_Nummer").isEmpty())
        return false;
    // A new customer's record is already being inserted and must stay so; a stored one is put into
    // edit first.
    if (!(FIsNewCustomer && q.State() == dsInsert))
        q.Edit();
    // Name_1 is the first name and Name_2 the family name, the reverse of what the numbers
    // suggest.
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(field(cds, "Vorname"));
    q.FieldByName(QStringLiteral("Name_2")).SetAsString(field(cds, "Familienname"));
    q.FieldByName(QStringLiteral("Strasse")).SetAsString(field(cds, "Strasse"));
    q.FieldByName(QStringLiteral("Namenszusatz")).SetAsString(field(cds, "Namenszusatz"));
    // The calculated date is copied as a value and not as text, so an unknown birth date stays
    // null.
    q.FieldByName(QStringLiteral("Geburtsdatum"))
        .SetValue(cds.FieldByName(QStringLiteral("Calc_Geburtsdatum")).Value());

    TField& ortID = q.FieldByName(QStringLiteral("Ort_ID"));
    const QString plz = field(cds, "PLZ").trimmed();
    if (plz.isEmpty()) {
        setPLZText(QString());
        ortID.Clear();
        return true;
    }
    // The place list is loaded for the card's code even for a new customer, whose list is closed.
    setPLZText(plz);
    Load_Orte(QString(), plz, true);
    TADOQuery& orte = *ADOQuery_Kunde_Orte;
    // The partial key lets a place name cut short on the card find its full entry: "Bad Hom"
    // matches "Bad Homburg". Capitals make no difference.
    if (orte.Active() &&
        orte.Locate(QStringLiteral("PLZ;Ort"), QVariantList{plz, field(cds, "Ortsname").trimmed()},
                    loPartialKey | loCaseInsensitive)) {
        ortID.SetAsInteger(orte.FieldByName(QStringLiteral("Ort_ID")).AsInteger());
        // The code is taken from the row that was found, so that the field and Ort_ID describe the
        // same place.
        setPLZText(orte.FieldByName(QStringLiteral("PLZ")).AsString());
        return true;
    }
    // No place of that code and name: the user picks one.
    if (orte.Active() && !orte.IsEmpty()) {
        // Offers the first place of the list as a starting point. Ort_ID is cleared all the same,
        // so the record does not keep the place of the former address.
        orte.First();
        setPLZText(orte.FieldByName(QStringLiteral("PLZ")).AsString());
    }
    ortID.Clear();
    DBLookupComboBox_Ort->setFocus();
    if (DBLookupComboBox_Ort->isVisible())
        DBLookupComboBox_Ort->showPopup();
    return true;
}

// --- the card dialog ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::BitBtn_DLG_KVKClick()
{
    if (FIsNewCustomer) {
        MessageDlg(QStringLiteral(
                       "Die Anzeige der KVK-Übersicht sowie die manuelle\n\rKVK-Datenerfassung während der "
                       "Neuanlage eines\n\rKunden ist erst nach dem Speichern möglich!"),
                   mtError, mbOK);
        return;
    }
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return;
    // The dialog reloads the card rows when it stores one; a card read here must be saved first.
    const TDataSetState state = ClientDataSet_Kunde_KVKDaten.State();
    if (state == dsInsert || state == dsEdit) {
        MessageDlg(QStringLiteral("Sie müssen die Daten erst speichern!"), mtInformation, mbOK);
        return;
    }
    // The dialog lives for this call only and is shown if Load_KVKOfKunde succeeds; otherwise
    // nothing appears here.
    TFORM_DLG_KVK_Edit dialog(this);
    dialog.setWindowTitle(QStringLiteral("KVK - [") + NameText({KundeName_2(), KundeName_1()}) +
                          QLatin1Char(']'));
    if (dialog.Load_KVKOfKunde(this)) {
        dialog.BitBtn_Close->setFocus();
        dialog.ShowModal();
    }
}

// --- the customer card ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Write_KundenkarteExecute()
{
    CheckKundeGespeichert();
    Write_Kundenkarte(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Write_Kundenkarte(const QString& Kunden_ID)
{
    if (Kunden_ID.isEmpty())
        return;
    // The reader is asked first, so that an insurance card left in it is not written to. Without a
    // reader the write counts as failed and the error message is shown.
    TOstraDevCardReader* reader = KVKReader();
    if (reader && reader->Read(false) == ctKVK) {
        if (FORM_HF && FORM_HF->Jingle)
            FORM_HF->Jingle->Play(KundenkarteMelodie);
        MessageDlg(QStringLiteral("Im Kartenlesegerät befindet sich eine KV-Karte!"), mtError, mbOK);
        return;
    }
    bool written = false;
    if (reader) {
        // Write is given just the card type, so the customer number must be in the reader's data
        // before the call.
        reader->QUORVEL_Data.PatientenNummer = Kunden_ID;
        written = reader->Write(ctQUORVEL0, QString());
    }
    if (written)
        MessageDlg(QStringLiteral("Kundenkarte wurde geschrieben."), mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("Fehler beim Schreiben der Kundenkarte!"), mtError, mbOK);
}

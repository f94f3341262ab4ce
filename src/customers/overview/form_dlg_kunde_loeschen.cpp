/*
 * Removes a customer of one location by deleting dependent records, blanking medical fields and
 * renaming the customer row, which itself stays. TKundeLoeschen holds four checks and the deletion
 * and reports through callbacks; the dialog shows the results and starts the deletion. A timer
 * runs DoChecks after the first show, and its results decide whether the delete button opens;
 * DeleteKunde then asks for a confirmation and a typed code. Loeschen repeats the checks that
 * apply under row locks in its own transaction, so the dialog's results only guide the user, and a
 * change made since then can end the deletion before anything is written.
 */
#include "customers/overview/form_dlg_kunde_loeschen.h"

#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/screenfit.h"
#include "platform/transaction.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A date-time value is cut to its day first. Null or an invalid date gives an empty string, so a
// message then simply lacks the date.
QString dateText(const QVariant& value)
{
    const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Quotes the ids through sqlfString and joins them with commas for an IN clause. An empty list
// gives an empty string, and MySQL rejects IN (), so callers must test the result before they use
// it.
QString quotedList(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << sqlfString(id, true);
    return quoted.join(QLatin1Char(','));
}

} // namespace

// --- checks and deletion ---

TKundeLoeschen::TKundeLoeschen(TConnection& Connection, int StandortID, const QString& Kunden_ID)
    : m_conn(Connection), m_sid(StandortID), m_kundenID(Kunden_ID)
{
    // Yields 0 to 9999. The source is a replaceable member, so a caller can make the name that
    // Loeschen writes predictable; with an empty source Loeschen uses 0.
    PseudonymSource = [] { return int(QRandomGenerator::global()->bounded(10000)); };
}

// Progress of the deletion; without a callback the text is dropped. DeleteKunde sets OnStatus but
// not OnProtokoll, so the checks repeated inside Loeschen add no lines to the log.
void TKundeLoeschen::status(const QString& text)
{
    if (OnStatus)
        OnStatus(text);
}

// Findings of the checks, one line for each blocking prescription or contract. DoChecks connects
// it to the log; unset, the checks still return their result.
void TKundeLoeschen::protokoll(const QString& text)
{
    if (OnProtokoll)
        OnProtokoll(text);
}

// Only the first column is read, so a query passed here must select the id first.
QStringList TKundeLoeschen::idList(const QString& sql)
{
    QStringList ids;
    for (const QVariantList& row : m_conn.Select(sql).Rows)
        ids << row.value(0).toString();
    return ids;
}

// Looks in the current database only. A statement on a table that is absent would fail, so
// optional tables are asked for here first.
bool TKundeLoeschen::tableExists(const QString& table)
{
    return m_conn
               .SelectValue(
                   QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                  "DATABASE() AND TABLE_NAME = ") +
                   sqlfString(table, true))
               .toInt() > 0;
}

// Compares the day of the last visit of each open prescription with the end of its last billed
// period. Both fall back to the same early day: without visits the first date is never later and
// the prescription passes, while a visit without any billing is later and blocks. A visit on the
// last billed day passes, because DATE cuts off the time and equal days are not "greater".
bool TKundeLoeschen::PruefeTeilnahmen()
{
    // The filter stands in HAVING, not WHERE, because LAW_Datum and LAR_Bis_Datum are computed in
    // the select list.
    const QString sql =
        QStringLiteral("SELECT r.Rezept_ID, r.Ausstellungsdatum,") +
        QStringLiteral(" IFNULL((SELECT DATE(MAX(bv.Datum)) FROM tab_besuchsverlauf bv WHERE bv.Leistung&126"
                       " AND bv.RKV_ID = r.Rezept_ID AND bv.StandortID = r.StandortID), DATE('1899-01-01'))"
                       " LAW_Datum,") +
        QStringLiteral(
            " IFNULL((SELECT MAX(ar.AR_Bis) FROM tab_rezepte_ar ar WHERE ar.Stufe IN (\"EA\",\"TA\")"
            " AND ar.Rezept_ID = r.Rezept_ID AND ar.Standort_ID = r.StandortID), DATE('1899-01-01'))"
            " LAR_Bis_Datum") +
        QStringLiteral(
            " FROM tab_rezepte r INNER JOIN tab_kunden k ON k.StandortID = r.StandortID AND k.Kunden_ID ="
            " r.Kunden_ID") +
        QStringLiteral(" WHERE r.istFertig = 0 AND r.StandortID = ") + QString::number(m_sid) +
        QStringLiteral(" AND r.Kunden_ID = ") + sqlfString(m_kundenID, true) +
        QStringLiteral(" HAVING LAW_Datum > LAR_Bis_Datum ORDER BY r.Ausstellungsdatum, r.Rezept_ID");
    const TSqlRows rows = m_conn.Select(sql);
    // The query returns blocking prescriptions only, so all of them are logged at once and an
    // empty result means passed.
    for (const QVariantList& row : rows.Rows)
        protokoll(QStringLiteral("Verordnung vom ") + dateText(row.value(1)) +
                  QStringLiteral(" enthält nicht abgerechnetet Teilnahmen."));
    return rows.Rows.isEmpty();
}

// The LEFT JOIN keeps an active contract whose model row is missing: it still blocks the deletion,
// then with an empty name in the log.
bool TKundeLoeschen::PruefeVertraege()
{
    const TSqlRows rows = m_conn.Select(
        QStringLiteral(
            "SELECT vm.Modellname FROM tab_vertraege v LEFT JOIN tab_vertragsmodelle vm ON vm.VM_ID ="
            " v.VM_ID WHERE v.istFertig = 0 AND v.StandortID = ") +
        QString::number(m_sid) + QStringLiteral(" AND v.Kunden_ID = ") + sqlfString(m_kundenID, true) +
        QStringLiteral(" ORDER BY v.Rezept_ID"));
    for (const QVariantList& row : rows.Rows)
        protokoll(QStringLiteral("Der Vertrag \"") + row.value(0).toString() +
                  QStringLiteral("\" ist noch aktiv - muss in Quorvel beendet oder gelöscht werden."));
    return rows.Rows.isEmpty();
}

// Fails a prescription whose latest billing date is less than 730 days away from today: 729 days
// block, 730 pass. The inner join leaves out prescriptions without billing rows, so they pass;
// whether visits are still unbilled is the concern of PruefeTeilnahmen.
bool TKundeLoeschen::PruefeFristVerordnungen()
{
    const TSqlRows rows = m_conn.Select(
        QStringLiteral("SELECT r.Ausstellungsdatum, CURDATE() Heute, DATE(MAX(ar.AR_Datum)) LAR_Datum,"
                       " ABS(DATEDIFF(CURDATE(), DATE(MAX(ar.AR_Datum)))) Tage"
                       " FROM tab_rezepte r INNER JOIN tab_rezepte_ar ar ON ar.Rezept_ID = r.Rezept_ID AND"
                       " ar.Standort_ID = r.StandortID"
                       " WHERE ar.Standort_ID = ") +
        QString::number(m_sid) + QStringLiteral(" AND r.Kunden_ID = ") + sqlfString(m_kundenID, true) +
        QStringLiteral(
            " AND r.Ausstellungsdatum IS NOT NULL GROUP BY r.Rezept_ID ORDER BY r.Ausstellungsdatum"));
    bool passed = true;
    for (const QVariantList& row : rows.Rows) {
        const QVariant days = row.value(3);
        // The days are null when no billing row of the group has a date. Without the null test
        // toLongLong() would give 0, which would count as billed today and block.
        if (!days.isNull() && days.isValid() && days.toLongLong() < 730) {
            protokoll(QStringLiteral("Aufbewahrungsfrist von 2 Jahren nach Abrechnung der Verordnung vom ") +
                      dateText(row.value(0)) + QStringLiteral(" nicht erfüllt."));
            // The loop goes on after a failure so that the log names each prescription concerned.
            passed = false;
        }
    }
    return passed;
}

// The same 730-day rule, measured from the latest invoice date of each contract. tab_vertraege
// keeps the contract's id in Rezept_ID, which the invoice table calls Vertrag_ID. Contracts
// without an invoice drop out in the join and do not block.
bool TKundeLoeschen::PruefeFristVertraege()
{
    const TSqlRows rows = m_conn.Select(
        QStringLiteral(
            "SELECT vm.Modellname, CURDATE() Heute, DATE(MAX(vr.RechnungsDatum)) REDatum,"
            " ABS(DATEDIFF(CURDATE(), DATE(MAX(vr.RechnungsDatum)))) Tage"
            " FROM tab_vertraege v INNER JOIN tab_vertragsmodelle vm ON vm.VM_ID = v.VM_ID"
            " INNER JOIN tab_vertraege_rechnungen vr ON vr.Vertrag_ID = v.Rezept_ID AND vr.Standort_ID ="
            " v.StandortID"
            " WHERE v.StandortID = ") +
        QString::number(m_sid) + QStringLiteral(" AND v.Kunden_ID = ") + sqlfString(m_kundenID, true) +
        QStringLiteral(" GROUP BY v.Rezept_ID ORDER BY v.Rezept_ID"));
    bool passed = true;
    for (const QVariantList& row : rows.Rows) {
        const QVariant days = row.value(3);
        if (!days.isNull() && days.isValid() && days.toLongLong() < 730) {
            protokoll(
                QStringLiteral("Aufbewahrungsfrist von 2 Jahren nach letzter Abrechnung des Vertrages \"") +
                row.value(0).toString() + QStringLiteral("\" nicht erfüllt."));
            passed = false;
        }
    }
    return passed;
}

// tab_rezepte_pt is listed only when the database has it. Loeschen takes this one list for the
// locks and for its withPT switch, so both cover the same tables.
QStringList TKundeLoeschen::verordnungsTabellen()
{
    QStringList tables{QStringLiteral("tab_rezepte")};
    if (tableExists(QStringLiteral("tab_rezepte_pt")))
        tables << QStringLiteral("tab_rezepte_pt");
    return tables << QStringLiteral("tab_vertraege");
}

// Collects the keys table by table for this customer and location. The result is a snapshot
// without locks, which checksHoldLocked later compares with a locked read.
QList<TVerordnungsSchluessel> TKundeLoeschen::verordnungen(const QStringList& tables)
{
    QList<TVerordnungsSchluessel> keys;
    for (const QString& table : tables)
        keys << VerordnungenWo(m_conn, table, QStringLiteral("Kunden_ID = ") + sqlfString(m_kundenID, true),
                               m_sid);
    return keys;
}

// True only when no prescription or contract was added since keys was read and the checks pass
// again. It has to run inside the caller's transaction, because the row locks last only until that
// ends.
bool TKundeLoeschen::checksHoldLocked(const QStringList& tables, const QList<TVerordnungsSchluessel>& keys,
                                      bool ignoreRetention)
{
    // The checks the user saw may be minutes old: another workstation may have checked in a
    // visit, billed or added a contract since. Their rows (and the gaps for new ones) are locked
    // first, so what the checks read now stays true until the deletion commits.
    const QString kunde = QStringLiteral(" WHERE Kunden_ID = ") + sqlfString(m_kundenID, true) +
                          QStringLiteral(" AND StandortID = ") + QString::number(m_sid);
    m_conn.Select(QStringLiteral("SELECT Kunden_ID FROM tab_kunden") + kunde + QStringLiteral(" FOR UPDATE"));
    // The prescriptions and contracts with their billing rows and visits, as one set in the order
    // of every writer of them.
    LockVerordnungen(m_conn, keys, TRezeptSperre::Besuche);
    // Read again with the gaps locked: one added since they were listed (a contract saved at
    // another workstation meanwhile) means the checks no longer hold.
    QSet<QString> listed;
    // The table name is part of each entry, so an id counts only within its own table, and upper
    // case on both sides makes the comparison ignore case.
    for (const TVerordnungsSchluessel& k : keys)
        listed.insert(k.Table + QLatin1Char('|') + k.RezeptID.toUpper());
    // Only additions are looked for. A listed row that has vanished meanwhile leaves nothing to
    // delete and does not stop the deletion.
    for (const QString& table : tables)
        for (const QString& id :
             idList(QStringLiteral("SELECT Rezept_ID FROM ") + table + kunde + QStringLiteral(" FOR UPDATE")))
            if (!listed.contains(table + QLatin1Char('|') + id.toUpper()))
                return false;
    if (!PruefeTeilnahmen() || !PruefeVertraege())
        return false;
    // With ignoreRetention set the two retention queries are not run at all; the two checks above
    // have no such bypass.
    return ignoreRetention || (PruefeFristVerordnungen() && PruefeFristVertraege());
}

// Returns false before the first write when the checks no longer hold; a database error passes
// through as an exception. Both ways miss the single Commit at the end. Rows that are found
// through another table's ids go before or without that table's rows, and the customer row is
// renamed last.
bool TKundeLoeschen::Loeschen(bool IgnoreRetention)
{
    const QString kunde = QStringLiteral(" AND Kunden_ID =") + sqlfString(m_kundenID, true);
    // The tables name their location column differently, StandortID or Standort_ID, so each
    // statement must append the fragment that its table knows. The fragments begin with AND, which
    // is why the id queries below start from WHERE 1.
    const QString oldLoc = QStringLiteral(" AND StandortID = ") + QString::number(m_sid);
    const QString newLoc = QStringLiteral(" AND Standort_ID = ") + QString::number(m_sid);
    const QString id = sqlfString(m_kundenID, true);
    const QStringList tables = verordnungsTabellen();
    const bool withPT = tables.contains(QStringLiteral("tab_rezepte_pt"));
    const auto exec = [this](const QString& sql) { m_conn.ExecSQL(sql); };
    // Listed before the transaction: a plain read inside it would fix the view of the checks'
    // reads before the locks are had.
    const QList<TVerordnungsSchluessel> keys = verordnungen(tables);

    TTransaction transaction(m_conn);
    if (!checksHoldLocked(tables, keys, IgnoreRetention))
        return false;

    status(QStringLiteral("Ermitteln der Verordnungen und Verträge..."));
    // The ids of both prescription tables go into one list, which later statements apply to each
    // table in turn. Contracts get a separate list because their rows are deleted, while
    // prescriptions stay as blanked rows.
    QString rezeptSql = QStringLiteral("SELECT Rezept_ID FROM tab_rezepte WHERE 1") + kunde + oldLoc;
    if (withPT)
        rezeptSql +=
            QStringLiteral(" UNION ALL SELECT Rezept_ID FROM tab_rezepte_pt WHERE 1") + kunde + oldLoc;
    const QString rezepte = quotedList(idList(rezeptSql));
    const QString vertraege =
        quotedList(idList(QStringLiteral("SELECT Rezept_ID FROM tab_vertraege WHERE 1") + kunde + oldLoc));

    status(QStringLiteral("Löschen der Kurszuordnungen..."));
    // RKV_ID can hold the id of a prescription or of a contract, so both lists are run; an empty
    // one is skipped to avoid IN ().
    for (const QString& list : {rezepte, vertraege})
        if (!list.isEmpty())
            exec(QStringLiteral("DELETE FROM tab_kurse_zuordnungen WHERE RKV_ID IN (") + list +
                 QStringLiteral(") ") + newLoc);

    status(QStringLiteral("Löschen der Vertragsdaten..."));
    if (!vertraege.isEmpty()) {
        // Costs, terms, services and invoices go before the contracts they belong to. Each head
        // carries its own id column, since tab_vertrag_leistungen says Rezept_ID where the other
        // three say Vertrag_ID. All four take Standort_ID, but tab_vertraege itself takes
        // StandortID.
        for (const char* head : {"DELETE FROM tab_vertraege_kosten WHERE Vertrag_ID IN (",
                                 "DELETE FROM tab_vertraege_laufzeit WHERE Vertrag_ID IN (",
                                 "DELETE FROM tab_vertrag_leistungen WHERE Rezept_ID IN (",
                                 "DELETE FROM tab_vertraege_rechnungen WHERE Vertrag_ID IN ("})
            exec(QString::fromLatin1(head) + vertraege + QStringLiteral(") ") + newLoc);
        exec(QStringLiteral("DELETE FROM tab_vertraege WHERE Rezept_ID IN (") + vertraege +
             QStringLiteral(") ") + oldLoc);
    }

    status(QStringLiteral("Löschen der Anamnesedaten und ärztliche Diagnosen..."));
    // Only this column is emptied; the rest of the detail row stays.
    exec(QStringLiteral("UPDATE tab_kunden_details SET Anamnese = NULL WHERE Kunden_ID = ") + id + oldLoc);
    if (!rezepte.isEmpty()) {
        exec(QStringLiteral(
                 "UPDATE tab_rezepte SET Diagnose1 = \"\", Diagnose2 = \"\", Diagnose3 = \"\" WHERE "
                 "Rezept_ID IN (") +
             rezepte + QStringLiteral(") ") + oldLoc);
        if (withPT)
            exec(QStringLiteral(
                     "UPDATE tab_rezepte_pt SET Diagnose1 = \"\", Diagnose2 = \"\", Diagnose3 = \"\" "
                     "WHERE Rezept_ID IN (") +
                 rezepte + QStringLiteral(") ") + oldLoc);
    }

    status(QStringLiteral("Verordnungen werden mit Fertigstatus versehen..."));
    if (!rezepte.isEmpty()) {
        // Applies to every listed prescription, whatever its status was. With istFertig = 2 the
        // rows no longer match the istFertig = 0 filter of PruefeTeilnahmen.
        exec(QStringLiteral("UPDATE tab_rezepte SET istFertig = 2, FertigDatum = NULL WHERE Rezept_ID IN (") +
             rezepte + QStringLiteral(") ") + oldLoc);
        if (withPT)
            exec(QStringLiteral(
                     "UPDATE tab_rezepte_pt SET istFertig = 2, FertigDatum = NULL WHERE Rezept_ID IN (") +
                 rezepte + QStringLiteral(") ") + oldLoc);
    }

    status(QStringLiteral("Löschen der elektronischen Unterschriften..."));
    if (!rezepte.isEmpty()) {
        // Signatures are stored by visit, not by prescription, so the visits that have one are
        // looked up first. The visit rows themselves stay.
        const QStringList visits = idList(
            QStringLiteral(
                "SELECT bv.Verlauf_ID FROM tab_besuchsverlauf bv INNER JOIN tab_besuchsverlauf_dsig ds ON"
                " ds.Verlauf_ID = bv.Verlauf_ID AND ds.Standort_ID = bv.StandortID WHERE RKV_ID IN (") +
            rezepte + QStringLiteral(") ") + oldLoc);
        for (const QString& visit : visits)
            exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_dsig WHERE Verlauf_ID = ") +
                 sqlfString(visit, true) + newLoc);
    }

    // The next four tables reach the customer through different columns: Kunden_ID, KAM_ID, KLM_ID
    // and PatientenNr all receive the same customer number.
    status(QStringLiteral("Löschen der Bemerkungen..."));
    exec(QStringLiteral("DELETE FROM tab_kunden_bemerkungen WHERE Kunden_ID = ") + id + newLoc);
    status(QStringLiteral("Löschen der Kontaktdaten..."));
    exec(QStringLiteral("DELETE FROM tab_kontakte WHERE KAM_ID = ") + id + oldLoc);
    status(QStringLiteral("Löschen der Bankverbindungen..."));
    exec(QStringLiteral("DELETE FROM tab_bankverbindungen WHERE KLM_ID = ") + id + newLoc);
    status(QStringLiteral("Löschen der KVK-Daten..."));
    exec(QStringLiteral("DELETE FROM tab_kundendaten_kvk WHERE PatientenNr = ") + id + oldLoc);

    status(QStringLiteral("Löschen der Dokumente..."));
    // The contents are addressed by Dokument_ID alone, so the ids must be read while the document
    // rows still exist.
    const QStringList documents = idList(
        QStringLiteral("SELECT Dokument_ID FROM tab_kunden_dokumente WHERE Kunden_ID =") + id + newLoc);
    for (const QString& document : documents) {
        exec(QStringLiteral("DELETE FROM tab_kunden_dokumente_daten WHERE Dokument_ID = ") +
             sqlfString(document, true) + newLoc);
        exec(QStringLiteral("DELETE FROM tab_kunden_dokumente WHERE Dokument_ID = ") +
             sqlfString(document, true) + newLoc);
    }

    status(QStringLiteral("Pseudonymisierung der Stammdaten..."));
    // Date and time come from one reading of the server's clock, so they fit together and do not
    // depend on the workstation's clock.
    const QDateTime now = m_conn.SelectValue(QStringLiteral("SELECT NOW() TS")).toDateTime();
    const QString where = QStringLiteral(" WHERE Kunden_ID = ") + id + oldLoc;
    // The names are replaced only when exactly one row matches.
    if (m_conn.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden") + where).toInt() == 1) {
        // With 4711 drawn, Name_2 becomes "X 4711 - Gelöscht am" plus the date and Name_1 becomes,
        // say, "um 14:05:09 Uhr". Read in that order, the two fields tell when the customer was
        // removed.
        const QString name2 =
            QStringLiteral("X ") + QString::number(PseudonymSource ? PseudonymSource() : 0) +
            QStringLiteral(" - Gelöscht am ") + now.date().toString(QStringLiteral("yyyy-MM-dd"));
        const QString name1 =
            QStringLiteral("um ") + now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" Uhr");
        exec(QStringLiteral("UPDATE tab_kunden SET Name_2 = ") + sqlfString(name2, true) +
             QStringLiteral(", Name_1 = ") + sqlfString(name1, true) +
             QStringLiteral(", Namenszusatz = NULL, Ort_ID = NULL, Strasse = NULL, istAktiv = 0") + where);
    }
    // Makes all steps permanent together and ends the locks taken by checksHoldLocked.
    transaction.Commit();
    return true;
}

// --- dialog ---

QString KundeGesperrtText()
{
    // Handed to RetryInteractiveWrite as the refusal text. Its statement that nothing was deleted
    // holds because Loeschen commits only once, at its end.
    return QStringLiteral("Der Kunde oder eine seiner Verordnungen wird gerade an einem anderen Arbeitsplatz "
                          "bearbeitet. Der Kunde wurde nicht gelöscht, bitte versuchen Sie es in einigen "
                          "Augenblicken noch einmal.");
}

std::function<int()>& TForm_DLG_Kunde_Loeschen::CodeSource()
{
    // Gives 0 to 9998. One source is shared by all dialogs, and the returned reference lets a
    // caller replace it, for instance by a fixed code.
    static std::function<int()> source = [] { return int(QRandomGenerator::global()->bounded(9999)); };
    return source;
}

int& TForm_DLG_Kunde_Loeschen::ProgressPauseMs()
{
    // Pause after each log line and each status text, shared by all dialogs and changeable through
    // the reference; 0 turns it off.
    static int pause = 250;
    return pause;
}

// A null Connection selects the program's. The dialog keeps a reference, so a connection passed in
// must outlive it.
TForm_DLG_Kunde_Loeschen::TForm_DLG_Kunde_Loeschen(QWidget* AOwner, int ASID, const QString& AKunden_ID,
                                                   TConnection* Connection)
    : QDialog(AOwner), FSID(ASID), FKunden_ID(AKunden_ID),
      m_conn(Connection ? *Connection : DM->ADOConnection)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("Form_DLG_Kunde_Loeschen"));
    setWindowTitle(QStringLiteral("Kunden - [ x ] - löschen"));
    setWindowFlag(Qt::Tool);
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral(" Angaben des zu löschenden Kunden"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* form = new QFormLayout(group);
    const auto edit = [&](const char* name, const QString& label) {
        auto* e = new QLineEdit(group);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        form->addRow(label, e);
        return e;
    };
    DBEdit_Name_2 = edit("DBEdit_Name_2", QStringLiteral("Name:"));
    DBEdit_Name_1 = edit("DBEdit_Name_1", QStringLiteral("Vorname:"));
    DBEdit_Geburtsdatum = edit("DBEdit_Geburtsdatum", QStringLiteral("Geburtsdatum:"));
    DBEdit_Anschrift = edit("DBEdit_Anschrift", QStringLiteral("Anschrift:"));
    layout->addWidget(group);

    OstraDevDbGrid1 = new QTreeWidget(this);
    OstraDevDbGrid1->setObjectName(QStringLiteral("OstraDevDbGrid1"));
    OstraDevDbGrid1->setHeaderLabels({QStringLiteral("Status"), QStringLiteral("Prüfung")});
    OstraDevDbGrid1->setRootIsDecorated(false);
    OstraDevDbGrid1->setColumnWidth(0, 48);
    OstraDevDbGrid1->setColumnWidth(1, 525);
    OstraDevDbGrid1->header()->setStretchLastSection(true);
    layout->addWidget(OstraDevDbGrid1);

    Memo_Protokoll = new QPlainTextEdit(this);
    Memo_Protokoll->setObjectName(QStringLiteral("Memo_Protokoll"));
    Memo_Protokoll->setReadOnly(true);
    Memo_Protokoll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo_Protokoll, 1);

    CheckBox_IgnoreABF =
        new QCheckBox(QStringLiteral("Aufbewahrungsfrist ignorieren (nicht empfohlen) "), this);
    CheckBox_IgnoreABF->setObjectName(QStringLiteral("CheckBox_IgnoreABF"));
    // clicked comes only from the user, not from setChecked. The whole check run is repeated
    // because the delete button depends on this box.
    connect(CheckBox_IgnoreABF, &QCheckBox::clicked, this, [this] { DoChecks(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox_IgnoreABF);
    buttons->addStretch();
    Button_Loeschen = new QPushButton(QStringLiteral("Kunden jetzt &löschen"), this);
    Button_Loeschen->setObjectName(QStringLiteral("Button_Loeschen"));
    // Stays closed until DoChecks has run and opens it.
    Button_Loeschen->setEnabled(false);
    // Together with the default on the cancel button this keeps the Enter key from starting a
    // deletion.
    Button_Loeschen->setAutoDefault(false);
    connect(Button_Loeschen, &QPushButton::clicked, this, [this] { CallGuarded([this] { DeleteKunde(); }); });
    Button_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abort->setObjectName(QStringLiteral("Button_Abort"));
    Button_Abort->setDefault(true);
    connect(Button_Abort, &QPushButton::clicked, this, [this] { reject(); });
    buttons->addWidget(Button_Loeschen);
    buttons->addWidget(Button_Abort);
    layout->addLayout(buttons);

    StatusBar_CheckStatus = new QStatusBar(this);
    StatusBar_CheckStatus->setObjectName(QStringLiteral("StatusBar_CheckStatus"));
    StatusBar_CheckStatus->setSizeGripEnabled(false);
    layout->addWidget(StatusBar_CheckStatus);
    resize(640, 520);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // Fires once, a second after the first show, so the dialog can appear before the checks begin.
    Timer->setSingleShot(true);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { CallGuarded([this] { DoChecks(); }); });
}

// Show events can come again, for example after the window was minimised; m_shown limits the setup
// to the first one. The check list has to be filled before DoChecks runs, because SetCheckStatus
// looks up its rows by id.
void TForm_DLG_Kunde_Loeschen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    InitCheckList();
    CallGuarded([this] { LoadStammdaten(); });
    Timer->start();
}

// Numbers the rows 1 to 4 in the order of the array, and DoChecks passes the same numbers to
// SetCheckStatus; reordering one side requires the other to follow. UserRole holds the number,
// UserRole + 1 the result, which starts as not passed.
void TForm_DLG_Kunde_Loeschen::InitCheckList()
{
    OstraDevDbGrid1->clear();
    const char* checks[] = {"Prüfung von Abrechnungsstatus der Teilnahmen auf Verordnung",
                            "Prüfung auf aktive Verträge / Mitgliedschaften",
                            "Prüfung der Aufbewahrungsfrist zur Rehasportabrechnung",
                            "Prüfung der Aufbewahrungsfrist von Vertragsabrechnungen"};
    int id = 1;
    for (const char* check : checks) {
        auto* item = new QTreeWidgetItem(OstraDevDbGrid1, {QString(), QString::fromUtf8(check)});
        item->setData(0, Qt::UserRole, id++);
        item->setData(0, Qt::UserRole + 1, 0);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
}

void TForm_DLG_Kunde_Loeschen::LoadStammdaten()
{
    // NULLIF turns empty parts into NULL and CONCAT_WS skips those, so a missing postcode leaves
    // no stray blank. The LEFT JOIN still finds a customer without a place.
    const TSqlRows rows = m_conn.Select(
        QStringLiteral(
            "SELECT k.Kunden_ID, k.StandortID, k.Name_1, k.Name_2, k.Geburtsdatum,"
            " CONCAT_WS(' ', NULLIF(o.PLZ,''), NULLIF(o.Ort,''), NULLIF(k.Strasse,'')) Anschrift"
            " FROM tab_kunden k LEFT JOIN tab_orte o ON o.Ort_ID = k.Ort_ID WHERE k.StandortID = ") +
        QString::number(FSID) + QStringLiteral(" AND k.Kunden_ID = ") + sqlfString(FKunden_ID, true));
    // Without a matching row the fields stay empty and the title keeps its placeholder.
    if (rows.Rows.isEmpty())
        return;
    const QVariantList& row = rows.Rows.first();
    // FNachname takes Name_1, which the form labels "Vorname", and FVorname takes Name_2, labelled
    // "Name". Messages that join FVorname and FNachname therefore put Name_2 first.
    FNachname = row.value(2).toString();
    FVorname = row.value(3).toString();
    DBEdit_Name_1->setText(FNachname);
    DBEdit_Name_2->setText(FVorname);
    DBEdit_Geburtsdatum->setText(dateText(row.value(4)));
    DBEdit_Anschrift->setText(row.value(5).toString());
    setWindowTitle(QStringLiteral("Kunde [ ") + NameText({FVorname, FNachname}) +
                   QStringLiteral(" ] löschen"));
}

void TForm_DLG_Kunde_Loeschen::AddProtokoll(const QString& Text)
{
    Memo_Protokoll->appendPlainText(Text);
    // The work runs in the dialog's own thread, so pending messages are handled here to let the
    // new line appear before the pause.
    ProcessPendingMessages();
    if (ProgressPauseMs() > 0)
        QThread::msleep(ProgressPauseMs());
}

void TForm_DLG_Kunde_Loeschen::SetStatusText(const QString& Text)
{
    StatusBar_CheckStatus->showMessage(Text);
    ProcessPendingMessages();
    if (ProgressPauseMs() > 0)
        QThread::msleep(ProgressPauseMs());
}

// Sets the stored result and the icon together, since CheckStatus reads only the stored value. A
// number that no row carries changes nothing.
void TForm_DLG_Kunde_Loeschen::SetCheckStatus(int ID, bool Passed)
{
    for (int i = 0; i < OstraDevDbGrid1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = OstraDevDbGrid1->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != ID)
            continue;
        item->setData(0, Qt::UserRole + 1, Passed ? 1 : 0);
        item->setIcon(
            0, style()->standardIcon(Passed ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    }
}

// An unknown number, or a list not yet filled, counts as not passed.
bool TForm_DLG_Kunde_Loeschen::CheckStatus(int ID) const
{
    for (int i = 0; i < OstraDevDbGrid1->topLevelItemCount(); ++i)
        if (OstraDevDbGrid1->topLevelItem(i)->data(0, Qt::UserRole).toInt() == ID)
            return OstraDevDbGrid1->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt() == 1;
    return false;
}

void TForm_DLG_Kunde_Loeschen::EnableDeleteControls(bool On)
{
    CheckBox_IgnoreABF->setEnabled(On);
    Button_Loeschen->setEnabled(On);
}

// Runs all four checks even after a failure, so list and log show everything that stands in the
// way. It shows seven status texts, which at 250 ms each take at least 1.75 seconds, plus a pause
// for each finding.
void TForm_DLG_Kunde_Loeschen::DoChecks()
{
    // The log and status calls process pending messages, so the controls are closed first; a click
    // cannot start a second run in between.
    EnableDeleteControls(false);
    Memo_Protokoll->clear();
    TKundeLoeschen checks(m_conn, FSID, FKunden_ID);
    checks.OnProtokoll = [this](const QString& text) { AddProtokoll(text); };
    SetStatusText(QStringLiteral("Initialisierung..."));
    SetStatusText(QStringLiteral("Prüfe Verordnungen auf nicht abgerechnete Teilnahmen..."));
    CheckTNAR = checks.PruefeTeilnahmen();
    SetCheckStatus(1, CheckTNAR);
    SetStatusText(QStringLiteral("Prüfung nach aktiven Verträgen oder Mitgliedschaften..."));
    CheckVTAV = checks.PruefeVertraege();
    SetCheckStatus(2, CheckVTAV);
    SetStatusText(QStringLiteral("Prüfe Aufbewahrungsfrist der Verordnungen..."));
    CheckABVO = checks.PruefeFristVerordnungen();
    SetCheckStatus(3, CheckABVO);
    SetStatusText(QStringLiteral("Prüfe Aufbewahrungsfrist der Verträge..."));
    CheckABVT = checks.PruefeFristVertraege();
    SetCheckStatus(4, CheckABVT);
    SetStatusText(QStringLiteral("Fertig..."));
    SetStatusText(QString());
    // Opens both controls, then narrows the button by the results. The check box stays usable
    // after a failed check, so the retention choice can still be changed.
    EnableDeleteControls(true);
    // Open billing and active contracts cannot be overridden; the retention period can.
    Button_Loeschen->setEnabled(CheckTNAR && CheckVTAV &&
                                ((CheckABVO && CheckABVT) || CheckBox_IgnoreABF->isChecked()));
}

void TForm_DLG_Kunde_Loeschen::DeleteKunde()
{
    if (MessageDlg(FVorname + QLatin1Char(' ') + FNachname + QStringLiteral(" wirklich löschen?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The number is not padded: 42 is asked for as "42", so the code has one to four digits.
    const QString code = QString::number(CodeSource()());
    QString typed;
    const bool entered =
        InputQuery(QStringLiteral("Sicherheitsabfrage"),
                   QStringLiteral("Geben Sie den Sicherheitscode ") + code + QStringLiteral(" ein"), typed);
    // Cancelling the input ends here with the same message as a wrong code. The texts must match
    // exactly, so "042" does not pass for 42.
    if (!entered || typed != code) {
        MessageDlg(QStringLiteral("Der eingegebene Sicherheitscode ist nicht korrekt"), mtWarning, mbOK);
        return;
    }
    EnableDeleteControls(false);
    TKundeLoeschen deletion(m_conn, FSID, FKunden_ID);
    deletion.OnStatus = [this](const QString& text) {
        // Each step goes to the log and the status bar, and both pause: at 250 ms each that is
        // half a second a step.
        AddProtokoll(text);
        SetStatusText(text);
    };
    bool deleted = false;
    try {
        // Another workstation's locks are waited for a few seconds a try; the log shows the last.
        deleted = RetryInteractiveWrite(m_conn, KundeGesperrtText(), [&] {
            Memo_Protokoll->clear();
            return deletion.Loeschen(CheckBox_IgnoreABF->isChecked());
        });
    } catch (const ELockRefused& e) {
        // A lock refusal is an expected outcome: it gets its own message and the dialog stays
        // usable for another attempt.
        SetStatusText(QString());
        EnableDeleteControls(true);
        ShowLockRefusal(e);
        return;
    } catch (...) {
        // The transaction left the customer as it was: the dialog stays open in its checked state.
        SetStatusText(QString());
        EnableDeleteControls(true);
        throw;
    }
    // False means the checks failed under the locks. Running DoChecks again brings list, log and
    // button up to date, so the user sees what changed.
    if (!deleted) {
        MessageDlg(QStringLiteral("Die Daten des Kunden haben sich seit der Prüfung geändert. Der Kunde "
                                  "wurde nicht gelöscht."),
                   mtWarning, mbOK);
        DoChecks();
        return;
    }
    SetStatusText(QStringLiteral("Fertig..."));
    SetStatusText(QString());
    EnableDeleteControls(true);
    MessageDlg(FVorname + QLatin1Char(' ') + FNachname + QStringLiteral(" erfolgreich gelöscht!"),
               mtInformation, mbOK);
    // Reports the deletion to the caller as mrOk; the cancel button ends in reject() instead.
    done(mrOk);
}

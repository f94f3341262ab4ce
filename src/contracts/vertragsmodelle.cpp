/*
 * Holds the rules the model editor applies to cost intervals, services and weekdays, and saves and
 * deletes contract models. A save runs as one unit through WriteWhole: the model row first, then
 * the change logs of services and costs, each played as deletes, updates and inserts. Conditions
 * on stored rows use the key values from before the edit. The editor keeps a cost item's period,
 * IV and IG apart while the table holds them as one code, and the two interval functions translate
 * between both forms.
 */
#include "contracts/vertragsmodelle.h"

#include "contracts/vertragsschreiben.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/clientdataset.h"
#include "platform/connection.h"

namespace {

const QString fVM_ID = QStringLiteral("VM_ID");
const QString fDienstleistung_ID = QStringLiteral("Dienstleistung_ID");
const QString fKosten_LFN = QStringLiteral("Kosten_LFN");

// Lists the stored columns of a dataset; fields of other kinds, such as calculated ones, and the
// names in leaveOut (in any letter case) stay out of the SQL built from it.
QStringList dataFieldNames(const TDataSet& ds, const QStringList& leaveOut = {})
{
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        if (f.FieldKind() == fkData && !leaveOut.contains(f.FieldName(), Qt::CaseInsensitive))
            names << f.FieldName();
    }
    return names;
}

QString oldText(const TDataSet& delta, const QString& field)
{
    // The value before the edit: the database still holds the row under it, so a condition on the
    // new value would miss a row whose key was changed.
    return delta.FieldByName(field).OldValue().toString();
}

QString modelCondition(const QString& VM_ID)
{
    return QStringLiteral(" WHERE VM_ID=") + sqlfString(VM_ID, true);
}

void writeModelRow(TConnection& c, TDataSet& modell)
{
    const QStringList columns = dataFieldNames(modell);
    if (modell.UpdateStatus() == usInserted) {
        c.ExecSQL(BuildInsertSQL(QStringLiteral("tab_vertragsmodelle"), &modell, columns));
        return;
    }
    const QString update = BuildUpdateSQL(QStringLiteral("tab_vertragsmodelle"), &modell, columns);
    if (!update.isEmpty())
        c.ExecSQL(update + QStringLiteral(" WHERE 1 AND VM_ID = ") +
                  sqlfString(modell.FieldByName(fVM_ID).OldValue().toString(), true));
}

QString serviceCondition(const TDataSet& delta)
{
    return QStringLiteral(" WHERE VM_ID = ") + sqlfString(oldText(delta, fVM_ID), true) +
           QStringLiteral(" AND Dienstleistung_ID = ") +
           QString::number(delta.FieldByName(fDienstleistung_ID).OldValue().toInt());
}

void writeServices(TConnection& c, TClientDataSet& services)
{
    if (!services.Active())
        return;
    const QString table = QStringLiteral("tab_vm_dienstleistungen");
    // These three fields are in the dataset but are not written to the table, neither by an update
    // nor by an insert.
    const QStringList written = dataFieldNames(
        services, {QStringLiteral("Bezeichnung"), QStringLiteral("UhrzeitAb"), QStringLiteral("UhrzeitBis")});
    // Deletes run before inserts, so a service removed and then added again before saving does not
    // meet its own old row.
    services.ForEachChange(ukDelete, [&](TDataSet& delta) {
        c.ExecSQL(QStringLiteral("DELETE FROM ") + table + serviceCondition(delta));
    });
    services.ForEachChange(ukModify, [&](TDataSet& delta) {
        const QString update = BuildUpdateSQL(table, &delta, written);
        if (!update.isEmpty())
            c.ExecSQL(update + serviceCondition(delta));
    });
    services.ForEachChange(ukInsert,
                           [&](TDataSet& delta) { c.ExecSQL(BuildInsertSQL(table, &delta, written)); });
}

QString costCondition(const TDataSet& delta)
{
    return QStringLiteral(" WHERE VM_ID=") + sqlfString(oldText(delta, fVM_ID), true) +
           QStringLiteral(" AND Kosten_LFN=") +
           QString::number(delta.FieldByName(fKosten_LFN).OldValue().toInt());
}

// Folds the editor's three fields into the stored code: in the dataset Kosten_Intervall holds only
// the period key, so 12 with iv 1 and ig 2 is written as 42.
int costCode(const TDataSet& row)
{
    return VMKostenIntervallCode(row.FieldByName(QStringLiteral("Kosten_Intervall")).AsInteger(),
                                 row.FieldByName(QStringLiteral("iv")).AsInteger(),
                                 row.FieldByName(QStringLiteral("ig")).AsInteger());
}

QString costText(const TDataSet& row)
{
    return sqlfStringOrNull(row.FieldByName(QStringLiteral("Kosten_Bezeichnung")).AsString().trimmed());
}

QString costAmount(const TDataSet& row)
{
    return sqlfFloat(false, row.FieldByName(QStringLiteral("Kosten_Betrag")).AsFloat());
}

void writeCosts(TConnection& c, TClientDataSet& costs, const QString& VM_ID)
{
    if (!costs.Active())
        return;
    costs.ForEachChange(ukDelete, [&](TDataSet& delta) {
        c.ExecSQL(QStringLiteral("DELETE FROM tab_vertragsmodelle_kosten") + costCondition(delta));
    });
    // The statement is spelled out because Kosten_Intervall has to be stored as the combined code
    // and not as the dataset holds it. All four columns are sent, changed or not.
    costs.ForEachChange(ukModify, [&](TDataSet& delta) {
        c.ExecSQL(QStringLiteral("UPDATE tab_vertragsmodelle_kosten SET Kosten_Grund=") +
                  QString::number(delta.FieldByName(QStringLiteral("Kosten_Grund")).AsInteger()) +
                  QStringLiteral(",Kosten_Bezeichnung=") + costText(delta) +
                  QStringLiteral(",Kosten_Betrag=") + costAmount(delta) +
                  QStringLiteral(",Kosten_Intervall=") + QString::number(costCode(delta)) +
                  costCondition(delta));
    });
    costs.ForEachChange(ukInsert, [&](TDataSet& delta) {
        // The number is read anew for each insert, after the deletes and the inserts before it:
        // with 1, 2 and 3 stored and 3 deleted, two new items get 3 and 4. The first item of a
        // model gets 1.
        const int lfn = c.SelectValue(QStringLiteral("SELECT IFNULL(MAX(Kosten_LFN),0)+1 LFN"
                                                     " FROM tab_vertragsmodelle_kosten") +
                                      modelCondition(VM_ID))
                            .toInt();
        c.ExecSQL(QStringLiteral("INSERT INTO tab_vertragsmodelle_kosten (VM_ID,Kosten_LFN,Kosten_Betrag,"
                                 "Kosten_Intervall,Kosten_Bezeichnung,Kosten_Grund) VALUES(") +
                  sqlfString(VM_ID, true) + QLatin1Char(',') + QString::number(lfn) + QLatin1Char(',') +
                  costAmount(delta) + QLatin1Char(',') + QString::number(costCode(delta)) + QLatin1Char(',') +
                  costText(delta) + QLatin1Char(',') +
                  QString::number(delta.FieldByName(QStringLiteral("Kosten_Grund")).AsInteger()) +
                  QLatin1Char(')'));
    });
}

} // namespace

int VMKostenIntervallCode(int Periode, int IV, int IG)
{
    // A one-off item drops both flags; without this test IV and IG would turn its 10 into 20, 30
    // or 40.
    if (Periode <= 10)
        return 10;
    return Periode + (IV == 1 ? 10 : 0) + (IG == 2 ? 20 : 0);
}

void VMKostenIntervallSplit(int Code, int& Periode, int& IV, int& IG)
{
    // Takes codes from 10 up. 42 gives period 12, and 42 / 10 - 1 = 3 has both bits set, so IV is
    // 1 and IG is 2; 32 leaves 2, so IV is 0 and IG is 2.
    Periode = 10 + Code % 10;
    IV = (Code / 10 - 1) & 1;
    IG = (Code / 10 - 1) & 2;
}

TVMLeistungHinzu VMLeistungHinzufuegen(const QList<int>& Zugewiesen, int Gewaehlt, bool Ersetzen,
                                       bool HatAktuelle)
{
    if (Gewaehlt <= 0)
        return vlPiep;
    const bool assigned = Zugewiesen.contains(Gewaehlt);
    if (Ersetzen) {
        if (assigned)
            return vlNichts;
        // A replacement keeps the number of services, so the limit of six is not tested here; it
        // needs a current service whose place the new one takes.
        return HatAktuelle && !Zugewiesen.isEmpty() ? vlErsetzen : vlPiep;
    }
    return !assigned && Zugewiesen.size() < MaxVMLeistungen ? vlAnfuegen : vlPiep;
}

int VMWochentage(int Maske, int Bit, bool An)
{
    if (Bit == 0)
        return An ? 255 : 0;
    if (Bit < 0 || Bit > 7)
        return Maske;
    return An ? (Maske | (1 << Bit)) : (Maske & ~(1 << Bit));
}

bool IstFlatrate(const QString& DPZ_Art)
{
    return DPZ_Art.trimmed().compare(QLatin1String("Flatrate"), Qt::CaseInsensitive) == 0;
}

int VMDPZFuerArt(const QString& DPZ_Art, int DPZ)
{
    if (IstFlatrate(DPZ_Art))
        return 0;
    return DPZ == 0 ? 1 : DPZ;
}

QString VertragsEinrichtungHinweis(TConnection& Connection)
{
    // Only the provider table is counted; the hint also names the accounts and services, but their
    // absence alone does not bring it up.
    if (Connection.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertrag_dienstleister")).toInt() > 0)
        return QString();
    return QStringLiteral(
        "Es ist noch kein Dienstleister eingerichtet. Vertragsmodelle und Verträge brauchen einen "
        "Dienstleister (Tabelle tab_vertrag_dienstleister) mit seinem Konto (Tabelle "
        "tab_bankverbindungen, Standort 1) und die Leistungen, die ein Vertrag gewährt (Tabelle "
        "tab_vertrag_dienstleistungen). Wie sie eingetragen werden, beschreibt die Einrichtungsanleitung "
        "(docs/first-setup.md).");
}

TVMVerwendung VertragsmodellVerwendung(TConnection& Connection, const QString& VM_ID)
{
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT COUNT(*) c,COUNT(DISTINCT StandortID) cStID FROM tab_vertraege WHERE VM_ID=") +
        sqlfString(VM_ID, true) + QStringLiteral(" AND istFertig<>1"));
    TVMVerwendung out;
    if (!rows.Rows.isEmpty()) {
        out.Vertraege = rows.Rows.first().value(0).toInt();
        out.Standorte = rows.Rows.first().value(1).toInt();
    }
    return out;
}

QString VertragsmodellLoeschSperre(const TVMVerwendung& Verwendung)
{
    if (Verwendung.Vertraege <= 0)
        return QString();
    QString text = QStringLiteral("Zu diesem Vertragsmodell gibt es noch ") +
                   QString::number(Verwendung.Vertraege) + QStringLiteral(" aktive Verträge");
    if (Verwendung.Standorte != 1)
        text +=
            QStringLiteral(" (an ") + QString::number(Verwendung.Standorte) + QStringLiteral(" Standorten)");
    return text + QStringLiteral(".\n\rLöschen daher nicht möglich!");
}

void DeleteVertragsmodellRows(TConnection& Connection, const QString& VM_ID)
{
    // The LEFT JOINs let a model without services or cost items be deleted too. Whether contracts
    // still use the model is not tested here; the caller has to ask first.
    Connection.ExecSQL(
        QStringLiteral("DELETE FROM tab_vertragsmodelle, tab_vertragsmodelle_kosten, "
                       "tab_vm_dienstleistungen USING tab_vertragsmodelle LEFT JOIN "
                       "tab_vertragsmodelle_kosten USING(VM_ID) LEFT JOIN tab_vm_dienstleistungen "
                       "USING(VM_ID) WHERE tab_vertragsmodelle.VM_ID=") +
        sqlfString(VM_ID, true));
}

void WriteVertragsmodell(TConnection& Connection, TDataSet& Modell, TClientDataSet& Leistungen,
                         TClientDataSet& Kosten)
{
    const QString id = Modell.FieldByName(fVM_ID).AsString();
    // The body can run again after a clash, so it changes nothing in the datasets and works out
    // the cost numbers from the database on every run.
    WriteWhole(Connection, [&] {
        writeModelRow(Connection, Modell);
        writeServices(Connection, Leistungen);
        writeCosts(Connection, Kosten, id);
    });
}

QString VertragsmodellGesperrtText()
{
    return GesperrtText(QStringLiteral("Das Vertragsmodell wird"));
}

/*
 * Builds the invoicing list of contracts and stores the changes made to it. LadeRechnungen joins
 * two sources into one list: invoices already stored, and periods that are due by the billing date
 * but exist only in memory until they are saved. A memory table can hold these rows; the filter,
 * selection and text functions work on it or on a single row. SpeichereRechnungen writes the
 * changes in one transaction after locking the contracts. A contract's invoices form a chain in
 * which each period starts after the end of the one before, and loading, cancelling and saving
 * depend on that chain staying whole.
 */
#include "contracts/vertragsrechnungen.h"

#include "contracts/betrag.h"

#include "components/sepa.h"
#include "contracts/vertraegeliste.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/clientdataset.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "platform/transaction.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

QString fs(const QString& Value)
{
    return sqlfString(Value, true);
}

// Cuts the time of day, so dates compare as whole days; a null date stays null and does not go
// through floor.
TDateTime dayOf(TDateTime Value)
{
    return IsNullDate(Value) ? NullDate : std::floor(Value);
}

// Day 0 counts as no date as well, so a zero is not taken for a real bound of a contract or
// mandate.
bool hasDate(TDateTime Value)
{
    return !IsNullDate(Value) && Value != 0;
}

QString dateText(TDateTime Value)
{
    return hasDate(Value) ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), Value) : QString();
}

// The condition on the contract's provider account: none, one of the ticked accounts, or (with
// "andere Kontoarten") any account that is none of the provider's three.
QString kontoBedingung(const TRechnungsQuelle& Q, const QString& Column)
{
    // The OR list stands in its own brackets, closed at the return, so it cannot loosen the
    // conditions joined by AND before and after it. Contracts without an account pass under every
    // setting.
    QString sql =
        QStringLiteral(" AND (") + Column + QStringLiteral(" IS NULL OR ") + Column + QStringLiteral("=''");
    for (int i = 0; i < 3; ++i)
        if (Q.KontoGewaehlt[i] && !Q.Konto[i].trimmed().isEmpty())
            sql += QStringLiteral(" OR ") + Column + QStringLiteral("=") + fs(Q.Konto[i].trimmed());
    // All three accounts are excluded here, ticked or not: with A, B and C set, only A ticked and
    // AndereKonten on, a contract on D is listed and one on B is not.
    if (Q.AndereKonten)
        sql += QStringLiteral(" OR (") + Column + QStringLiteral(" IS NOT NULL AND ") + Column +
               QStringLiteral(" NOT IN(") + fs(Q.Konto[0].trimmed()) + QLatin1Char(',') +
               fs(Q.Konto[1].trimmed()) + QLatin1Char(',') + fs(Q.Konto[2].trimmed()) + QStringLiteral("))");
    return sql + QLatin1Char(')');
}

QString standortBedingung(const TRechnungsQuelle& Q, const QString& Column)
{
    return QStringLiteral(" AND ") + BenutzerStandorteSQL(Q.AlleStandorte, Q.Standorte, Column);
}

// Refers to the alias tkd1, so each statement that uses it has to join tab_kunden under that name.
const QString kundeSQL = NameSQL({QStringLiteral("tkd1.Name_2"), QStringLiteral("tkd1.Name_1")});

QString vertragNrSQL(const QString& Standort, const QString& Vertrag)
{
    // Builds in SQL what VertragNrText builds in C++; both have to give the same number. Location
    // 107 and contract 0000012345 give 0700012345: the location's last two digits, then the last
    // eight characters of the id.
    return QStringLiteral("CONCAT(LPAD(MOD(%1,100),2,'0'),RIGHT(%2,8))").arg(Standort, Vertrag);
}

// Needs the joins bvdl for the provider's account and bvkd for the customer's. RechnungenSQL joins
// the accounts stored on the invoice, FaelligeVertraegeSQL those now set in the contract.
const QString kontenSpalten =
    QStringLiteral(",bvdl.BLZ BLZDL,bvdl.Kontonummer KTODL,bvdl.Kontoinhaber KIHDL"
                   ",bvkd.BLZ BLZKD,bvkd.Kontonummer KTOKD,bvkd.Kontoinhaber KIHKD");

// Column positions of a result by name.
QHash<QString, int> spaltenIndex(const TSqlRows& Rows)
{
    QHash<QString, int> index;
    for (int i = 0; i < Rows.Columns.size(); ++i)
        index.insert(Rows.Columns.at(i), i);
    return index;
}

// The values of one result row by column name.
class TSpalten
{
public:
    // Holds references only: the index and the row have to outlive the object, so it is made
    // inside the loop over rows that stay in place.
    TSpalten(const QHash<QString, int>& Index, const QVariantList& Row) : m_index(Index), m_row(Row) {}
    // A name the result lacks gives position -1 and from there an empty variant, which reads as an
    // empty text or 0. A misspelt column therefore raises no error here but shows up as an empty
    // value.
    QVariant v(const char* Name) const { return m_row.value(m_index.value(QLatin1String(Name), -1)); }
    QString s(const char* Name) const { return v(Name).toString(); }
    int i(const char* Name) const { return v(Name).toInt(); }
    double f(const char* Name) const { return v(Name).toDouble(); }
    TDateTime d(const char* Name) const { return dayOf(VariantToDateTime(v(Name))); }

private:
    const QHash<QString, int>& m_index;
    const QVariantList& m_row;
};

// Both list statements name these columns alike, which is what lets stored and due rows share this
// step; a column renamed in only one of them would silently stay empty there.
void fillCommon(TRechnungsZeile& z, const TSpalten& c)
{
    z.Kunden_ID = c.s("Kunden_ID");
    z.Dienstleister_ID = c.s("Dienstleister_ID");
    z.ModellName = c.s("ModellName");
    z.AnzeigeTagesliste = c.s("AnzeigeTagesliste");
    z.GueltigAb = c.d("GueltigAb");
    z.GueltigBis = c.d("GueltigBis");
    z.LastschriftErteilt = c.i("LastschriftErteilt");
    z.LastschriftVon = c.d("LastschriftVon");
    z.LastschriftBis = c.d("LastschriftBis");
    z.Abrechnung_Am = c.i("Abrechnung_Am");
    z.Kunde = c.s("Kunde");
    z.VertragNr = c.s("VertragNr");
    z.BLZDL = c.s("BLZDL");
    z.KTODL = c.s("KTODL");
    z.KIHDL = c.s("KIHDL");
    z.BLZKD = c.s("BLZKD");
    z.KTOKD = c.s("KTOKD");
    z.KIHKD = c.s("KIHKD");
}

// The separator keeps contract and location apart: without it contract 1 at location 23 and
// contract 12 at location 3 would share the key 123 and each other's cost items.
QString key(const QString& Vertrag_ID, int Standort_ID)
{
    return Vertrag_ID + QLatin1Char('\x1f') + QString::number(Standort_ID);
}

} // namespace

QString RechnungsStatusText(int Status)
{
    switch (Status) {
    case rsFaellig:
        return QStringLiteral("Fällig");
    case rsGefordert:
        return QStringLiteral("Gefordert");
    case rsGemahnt:
        return QStringLiteral("Gemahnt");
    case rsBezahlt:
        return QStringLiteral("Bezahlt");
    default:
        return QStringLiteral("---");
    }
}

QString ZahlungWieText(int ZahlungsArt)
{
    switch (ZahlungsArt) {
    case zaBarzahlung:
        return QStringLiteral("BZ");
    case zaLastschrift:
        return QStringLiteral("LS");
    case zaPerRechnung:
        return QStringLiteral("RE");
    case zaKartenzahlung:
        return QStringLiteral("KK");
    default:
        return QStringLiteral("--");
    }
}

// An unknown kind gives an empty text, which GetAbrechnungText uses to leave the part out.
QString ZahlungsArtText(int ZahlungsArt)
{
    switch (ZahlungsArt) {
    case zaBarzahlung:
        return QStringLiteral("Barzahlung");
    case zaLastschrift:
        return QStringLiteral("Lastschrift");
    case zaPerRechnung:
        return QStringLiteral("per Rechnung");
    case zaKartenzahlung:
        return QStringLiteral("Kartenzahlung");
    default:
        return QString();
    }
}

QString ZahlungsIntervallName(int Code)
{
    static const char* const names[] = {"einmalig",        "wöchentlich",   "monatlich",
                                        "vierteljährlich", "halbjährlich",  "jährlich",
                                        "Vertragsjahr",    "2 wöchentlich", "4 wöchentlich"};
    // Only the last digit names the interval, so 3, 13 and -13 are all "vierteljährlich"; 9 has no
    // name and gives an empty text.
    const int k = std::abs(Code) % 10;
    return k <= 8 ? QString::fromUtf8(names[k]) : QString();
}

QString VertragNrText(int Standort_ID, const QString& Vertrag_ID)
{
    return QStringLiteral("%1").arg(std::abs(Standort_ID) % 100, 2, 10, QLatin1Char('0')) +
           Vertrag_ID.right(8);
}

// --- the list dataset ---

const QStringList& RechnungsZeileFelder()
{
    // The order is that of the columns in CreateRechnungsListe and of the values in
    // AppendRechnungsZeile; a new field has to go to the same place in all three.
    static const QStringList names = {QStringLiteral("FSEL"),
                                      QStringLiteral("Vertrag_ID"),
                                      QStringLiteral("Standort_ID"),
                                      QStringLiteral("IntervallEnde"),
                                      QStringLiteral("ZahlungsIntervall"),
                                      QStringLiteral("ZahlungsBetrag"),
                                      QStringLiteral("ZahlungsArt"),
                                      QStringLiteral("Status"),
                                      QStringLiteral("StatusDatum"),
                                      QStringLiteral("RechnungsDatum"),
                                      QStringLiteral("BKID_Kunde"),
                                      QStringLiteral("BKID_Dienstleister"),
                                      QStringLiteral("IntervallBeginn"),
                                      QStringLiteral("EndOfLastIntervall"),
                                      QStringLiteral("Kunden_ID"),
                                      QStringLiteral("Dienstleister_ID"),
                                      QStringLiteral("ModellName"),
                                      QStringLiteral("AnzeigeTagesliste"),
                                      QStringLiteral("GueltigAb"),
                                      QStringLiteral("GueltigBis"),
                                      QStringLiteral("LastschriftErteilt"),
                                      QStringLiteral("LastschriftVon"),
                                      QStringLiteral("LastschriftBis"),
                                      QStringLiteral("Abrechnung_Am"),
                                      QStringLiteral("Kunde"),
                                      QStringLiteral("VertragNr"),
                                      QStringLiteral("BLZDL"),
                                      QStringLiteral("KTODL"),
                                      QStringLiteral("KIHDL"),
                                      QStringLiteral("BLZKD"),
                                      QStringLiteral("KTOKD"),
                                      QStringLiteral("KIHKD")};
    return names;
}

void CreateRechnungsListe(TMemTable& Table)
{
    Table.FieldDefs().Clear();
    const auto add = [&Table](const char* Name, TFieldType Type, int Size = 0) {
        Table.FieldDefs().Add(QString::fromLatin1(Name), Type, Size);
    };
    add("FSEL", ftInteger);
    add("Vertrag_ID", ftString, 10);
    add("Standort_ID", ftInteger);
    add("IntervallEnde", ftDate);
    add("ZahlungsIntervall", ftInteger);
    add("ZahlungsBetrag", ftFloat);
    add("ZahlungsArt", ftInteger);
    add("Status", ftInteger);
    add("StatusDatum", ftDate);
    add("RechnungsDatum", ftDate);
    add("BKID_Kunde", ftString, 10);
    add("BKID_Dienstleister", ftString, 10);
    add("IntervallBeginn", ftDate);
    add("EndOfLastIntervall", ftDate);
    add("Kunden_ID", ftString, 10);
    add("Dienstleister_ID", ftString, 10);
    add("ModellName", ftString, 45);
    add("AnzeigeTagesliste", ftString, 255);
    add("GueltigAb", ftDate);
    add("GueltigBis", ftDate);
    add("LastschriftErteilt", ftInteger);
    add("LastschriftVon", ftDate);
    add("LastschriftBis", ftDate);
    add("Abrechnung_Am", ftInteger);
    add("Kunde", ftString, 520);
    add("VertragNr", ftString, 10);
    add("BLZDL", ftString, 12);
    add("KTODL", ftString, 12);
    add("KIHDL", ftString, 27);
    add("BLZKD", ftString, 12);
    add("KTOKD", ftString, 12);
    add("KIHKD", ftString, 27);
    // The calculated fields are added only when missing, so the list can be created again on the
    // same table without adding them twice.
    if (!Table.FindField(QStringLiteral("StatusText")))
        Table.AddCalcField(QStringLiteral("StatusText"), ftString, 12);
    if (!Table.FindField(QStringLiteral("ZahlungWie")))
        Table.AddCalcField(QStringLiteral("ZahlungWie"), ftString, 2);
    Table.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("StatusText"))
            .SetAsString(RechnungsStatusText(ds.FieldByName(QStringLiteral("Status")).AsInteger()));
        ds.FieldByName(QStringLiteral("ZahlungWie"))
            .SetAsString(ZahlungWieText(ds.FieldByName(QStringLiteral("ZahlungsArt")).AsInteger()));
    };
    Table.CreateDataSet();
}

TRechnungsZeile RechnungsZeile(const TDataSet& DataSet)
{
    TDataSet& ds = const_cast<TDataSet&>(DataSet);
    const auto s = [&ds](const char* n) { return ds.FieldByName(QString::fromLatin1(n)).AsString(); };
    const auto i = [&ds](const char* n) { return ds.FieldByName(QString::fromLatin1(n)).AsInteger(); };
    // A null date field becomes NullDate, which AppendRechnungsZeile turns back into null, so a
    // missing date survives the way out of the table and back.
    const auto d = [&ds](const char* n) {
        const TField& f = ds.FieldByName(QString::fromLatin1(n));
        return f.IsNull() ? NullDate : f.AsDateTime();
    };
    TRechnungsZeile z;
    z.FSEL = i("FSEL");
    z.Vertrag_ID = s("Vertrag_ID");
    z.Standort_ID = i("Standort_ID");
    z.IntervallEnde = d("IntervallEnde");
    z.ZahlungsIntervall = i("ZahlungsIntervall");
    z.ZahlungsBetrag = ds.FieldByName(QStringLiteral("ZahlungsBetrag")).AsFloat();
    z.ZahlungsArt = i("ZahlungsArt");
    z.Status = i("Status");
    z.StatusDatum = d("StatusDatum");
    z.RechnungsDatum = d("RechnungsDatum");
    z.BKID_Kunde = s("BKID_Kunde");
    z.BKID_Dienstleister = s("BKID_Dienstleister");
    z.IntervallBeginn = d("IntervallBeginn");
    z.EndOfLastIntervall = d("EndOfLastIntervall");
    z.Kunden_ID = s("Kunden_ID");
    z.Dienstleister_ID = s("Dienstleister_ID");
    z.ModellName = s("ModellName");
    z.AnzeigeTagesliste = s("AnzeigeTagesliste");
    z.GueltigAb = d("GueltigAb");
    z.GueltigBis = d("GueltigBis");
    z.LastschriftErteilt = i("LastschriftErteilt");
    z.LastschriftVon = d("LastschriftVon");
    z.LastschriftBis = d("LastschriftBis");
    z.Abrechnung_Am = i("Abrechnung_Am");
    z.Kunde = s("Kunde");
    z.VertragNr = s("VertragNr");
    z.BLZDL = s("BLZDL");
    z.KTODL = s("KTODL");
    z.KIHDL = s("KIHDL");
    z.BLZKD = s("BLZKD");
    z.KTOKD = s("KTOKD");
    z.KIHKD = s("KIHKD");
    return z;
}

void AppendRechnungsZeile(TDataSet& DataSet, const TRechnungsZeile& z)
{
    const auto dv = [](TDateTime v) { return IsNullDate(v) ? QVariant() : QVariant(ToQDate(v)); };
    // Values go in by position, not by name. Many neighbours have the same type, so two swapped
    // entries would compile and fill the wrong columns.
    DataSet.AppendRecord({z.FSEL,
                          z.Vertrag_ID,
                          z.Standort_ID,
                          dv(z.IntervallEnde),
                          z.ZahlungsIntervall,
                          z.ZahlungsBetrag,
                          z.ZahlungsArt,
                          z.Status,
                          dv(z.StatusDatum),
                          dv(z.RechnungsDatum),
                          z.BKID_Kunde,
                          z.BKID_Dienstleister,
                          dv(z.IntervallBeginn),
                          dv(z.EndOfLastIntervall),
                          z.Kunden_ID,
                          z.Dienstleister_ID,
                          z.ModellName,
                          z.AnzeigeTagesliste,
                          dv(z.GueltigAb),
                          dv(z.GueltigBis),
                          z.LastschriftErteilt,
                          dv(z.LastschriftVon),
                          dv(z.LastschriftBis),
                          z.Abrechnung_Am,
                          z.Kunde,
                          z.VertragNr,
                          z.BLZDL,
                          z.KTODL,
                          z.KIHDL,
                          z.BLZKD,
                          z.KTOKD,
                          z.KIHKD});
}

// --- loading ---

QString RechnungenSQL(const TRechnungsQuelle& Q)
{
    // The period's start and the contract's latest end come from the contract's own rows, so
    // they are computed over all of them before the list's conditions pick rows. A period begins
    // the day after the invoice before it, as the invoicing billed it, but never in a break of the
    // runtime: the first day after that invoice that a runtime row begun by the period's end
    // holds. The contract row's start is only its current row's, so a first invoice written before
    // a renewal with a start of its own begins at the start of the row it was billed in.
    const QString beginnt = QStringLiteral("IFNULL(lz.VertragGueltigAb,tv1.GueltigAb)");
    // Example: runtimes 01.01. to 30.06. and from 01.09. on, the invoice before up to 30.06., this
    // one up to 30.09. The first runtime does not reach past the earlier invoice and drops out;
    // the second gives the later of 01.09. and 01.07., so the period starts on 01.09. Without a
    // fitting runtime row it is the day after the earlier invoice, and without that the contract's
    // start.
    const QString intervallBeginn =
        QStringLiteral("COALESCE((SELECT MIN(GREATEST(") + beginnt +
        QStringLiteral(",IFNULL(tvr1.VorherEnde + INTERVAL 1 DAY,") + beginnt +
        QStringLiteral(")))"
                       " FROM tab_vertraege_laufzeit lz WHERE lz.Vertrag_ID=tvr1.Vertrag_ID"
                       " AND lz.Standort_ID=tvr1.Standort_ID AND lz.Laufzeit_ID>0 AND ") +
        beginnt +
        QStringLiteral("<=tvr1.IntervallEnde AND (tvr1.VorherEnde IS NULL OR lz.VertragGueltigBis IS NULL"
                       " OR lz.VertragGueltigBis>tvr1.VorherEnde)),"
                       "tvr1.VorherEnde + INTERVAL 1 DAY,tv1.GueltigAb) IntervallBeginn,");
    // VorherEnde and EndOfLastIntervall are computed in the inner select tvr1, where only the
    // location narrows the rows. The status condition has to stay outside it: inside, LAG would
    // skip an invoice it hides and stretch the next period back over it. The location may be
    // tested inside because the windows are split by it. The conditions on tv1 also drop invoices
    // whose contract row is missing. The FSEL of this result is not used; LadeRechnungen sets its
    // own.
    return QStringLiteral(
               "SELECT * FROM ("
               "SELECT 2 FSEL,tvr1.Vertrag_ID,tvr1.Standort_ID,tvr1.IntervallEnde,tvr1.ZahlungsIntervall,"
               "tvr1.ZahlungsBetrag,tvr1.ZahlungsArt,tvr1.Status,tvr1.StatusDatum,tvr1.RechnungsDatum,"
               "tvr1.BKID_Kunde,tvr1.BKID_Dienstleister,"
               "tv1.Dienstleister_ID,tv1.Kunden_ID,tv1.LastschriftErteilt,tv1.LastschriftVon,tv1."
               "LastschriftBis,"
               "tv1.Abrechnung_Am,tv1.GueltigAb,tv1.GueltigBis,"
               "IF(IFNULL(tv1.Modellname,'')<>'',tv1.Modellname,tvm1.Modellname) ModellName,"
               "tvm1.AnzeigeTagesliste,") +
           kundeSQL + QStringLiteral(" Kunde,") +
           vertragNrSQL(QStringLiteral("tvr1.Standort_ID"), QStringLiteral("tvr1.Vertrag_ID")) +
           QStringLiteral(" VertragNr,") + intervallBeginn + QStringLiteral("tvr1.EndOfLastIntervall") +
           kontenSpalten +
           QStringLiteral(
               " FROM (SELECT r.*,"
               "LAG(r.IntervallEnde) OVER (PARTITION BY r.Vertrag_ID,r.Standort_ID ORDER BY r.IntervallEnde)"
               " VorherEnde,"
               "MAX(r.IntervallEnde) OVER (PARTITION BY r.Vertrag_ID,r.Standort_ID) EndOfLastIntervall"
               " FROM tab_vertraege_rechnungen r WHERE 1") +
           standortBedingung(Q, QStringLiteral("r.Standort_ID")) +
           QStringLiteral(
               ") tvr1"
               " LEFT JOIN tab_vertraege tv1 ON tv1.Rezept_ID=tvr1.Vertrag_ID AND "
               "tv1.StandortID=tvr1.Standort_ID"
               " LEFT JOIN tab_vertragsmodelle tvm1 ON tvm1.VM_ID=tv1.VM_ID"
               " LEFT JOIN tab_kunden tkd1 ON tkd1.Kunden_ID=tv1.Kunden_ID AND tkd1.StandortID=tv1.StandortID"
               " LEFT JOIN tab_bankverbindungen bvdl ON bvdl.BK_ID=tvr1.BKID_Dienstleister AND "
               "bvdl.Standort_ID=1"
               " LEFT JOIN tab_bankverbindungen bvkd ON bvkd.BK_ID=tvr1.BKID_Kunde"
               " AND bvkd.Standort_ID=tvr1.Standort_ID"
               " WHERE 1 AND tvr1.Status<5") +
           standortBedingung(Q, QStringLiteral("tvr1.Standort_ID")) +
           QStringLiteral(" AND tv1.Dienstleister_ID=") + fs(Q.Dienstleister_ID) +
           kontoBedingung(Q, QStringLiteral("tv1.BK_ID_Dienstleister")) +
           QStringLiteral(
               ") ADOQuery_Vertraege_Rechnungen ORDER BY IntervallEnde,Kunde,Vertrag_ID,Standort_ID");
}

QString FaelligeVertraegeSQL(const TRechnungsQuelle& Q)
{
    // Finds candidates only: contracts with an interval and a payment kind that have begun by the
    // billing date and whose latest invoice, if there is one, ends before it. With a billing date
    // of 31.03. a contract billed up to 31.03. is not among them. Whether the contract has already
    // ended and whether there is anything to pay is decided later, in FaelligerZeitraum and
    // FaelligeRechnung.
    const QString datum = sqlfDate(true, Q.Abrechnungsdatum);
    return QStringLiteral("SELECT tv1.Rezept_ID,tv1.StandortID,tv1.StandortID Standort_ID,") +
           vertragNrSQL(QStringLiteral("tv1.StandortID"), QStringLiteral("tv1.Rezept_ID")) +
           QStringLiteral(
               " VertragNr,IF(IFNULL(tv1.Modellname,'')<>'',tv1.Modellname,tvm1.Modellname) ModellName,"
               "tvm1.AnzeigeTagesliste,") +
           kundeSQL +
           QStringLiteral(" Kunde,tv1.Kunden_ID,tv1.BK_ID,tv1.Dienstleister_ID,tv1.BK_ID_Dienstleister,"
                          "tv1.ZahlungsIntervall,tv1.ZahlungsArt,tv1.LastschriftErteilt,tv1.LastschriftVon,"
                          "tv1.LastschriftBis,tv1.Abrechnung_Am,tv1.GueltigAb,tv1.GueltigBis,"
                          "vr.EndOfLastIntervall") +
           kontenSpalten +
           QStringLiteral(
               " FROM tab_vertraege tv1"
               " LEFT JOIN (SELECT Vertrag_ID,Standort_ID,MAX(IntervallEnde) EndOfLastIntervall"
               " FROM tab_vertraege_rechnungen GROUP BY Vertrag_ID,Standort_ID) vr"
               " ON vr.Vertrag_ID=tv1.Rezept_ID AND vr.Standort_ID=tv1.StandortID"
               " LEFT JOIN tab_kunden tkd1 ON tkd1.Kunden_ID=tv1.Kunden_ID AND tkd1.StandortID=tv1.StandortID"
               " LEFT JOIN tab_vertragsmodelle tvm1 ON tvm1.VM_ID=tv1.VM_ID"
               " LEFT JOIN tab_bankverbindungen bvdl ON bvdl.BK_ID=tv1.BK_ID_Dienstleister AND "
               "bvdl.Standort_ID=1"
               " LEFT JOIN tab_bankverbindungen bvkd ON bvkd.BK_ID=tv1.BK_ID AND "
               "bvkd.Standort_ID=tv1.StandortID"
               " WHERE 1") +
           standortBedingung(Q, QStringLiteral("tv1.StandortID")) +
           QStringLiteral(" AND tv1.ZahlungsIntervall<>0 AND tv1.ZahlungsArt<>0 AND tv1.GueltigAb IS NOT NULL"
                          " AND tv1.GueltigAb<=") +
           datum + QStringLiteral(" AND tv1.Dienstleister_ID=") + fs(Q.Dienstleister_ID) +
           kontoBedingung(Q, QStringLiteral("tv1.BK_ID_Dienstleister")) +
           QStringLiteral(" AND (vr.EndOfLastIntervall IS NULL OR vr.EndOfLastIntervall<") + datum +
           QStringLiteral(") ORDER BY vr.EndOfLastIntervall,Kunde,tv1.Rezept_ID,tv1.StandortID");
}

QString RechnungsKostenSQL(TDateTime Abrechnungsdatum, const QString& PaketFilter)
{
    // PaketFilter goes into the text as it is: it has to be a complete condition on the alias vk
    // and must not be empty, as empty brackets are no valid SQL. Items that have already ended
    // still come along, because the period billed can reach back to days on which they were valid;
    // items starting after the billing date are left out.
    return QStringLiteral(
               "SELECT Kosten_Intervall,Vertrag_ID,Standort_ID,Kosten_Von,Kosten_Bis,Kosten_Betrag"
               " FROM tab_vertraege_kosten vk WHERE 1 AND vk.Kosten_Intervall>0 AND vk.Kosten_Betrag>0.0"
               " AND (vk.Kosten_Von IS NULL OR vk.Kosten_Von<=") +
           sqlfDate(true, Abrechnungsdatum) + QStringLiteral(") AND (") + PaketFilter + QLatin1Char(')');
}

// False means nothing to bill for this contract; Beginn and Ende can then already hold values and
// must not be used.
bool FaelligerZeitraum(const TFaelligerVertrag& V, TDateTime Abrechnungsdatum, TDateTime& Beginn,
                       TDateTime& Ende)
{
    const TDateTime datum = dayOf(Abrechnungsdatum);
    const TDateTime ab = dayOf(V.GueltigAb);
    if (IsNullDate(ab) || IsNullDate(datum))
        return false;
    // The chain goes on the day after the latest invoice, or begins with the contract. A contract
    // whose start lies behind that day skips the gap: last invoice up to 31.03., start 15.04., so
    // the period begins on 15.04. and not on 01.04.
    Beginn = hasDate(V.EndOfLastIntervall) ? dayOf(V.EndOfLastIntervall) + 1 : ab;
    if (ab > Beginn)
        Beginn = ab;
    // A contract that ended before the next period begins has nothing left to bill. One that ends
    // within the period is still billed: Ende is not cut, but FaelligeRechnung passes GueltigBis
    // on when the amount is worked out.
    if (hasDate(V.GueltigBis) && dayOf(V.GueltigBis) < Beginn)
        return false;
    // The last digit picks the kind; 10 + k is the period key the interval functions take. Kinds 6
    // to 8 count from the contract's own start, for the others the end comes from the billing date
    // alone.
    const int k = std::abs(V.ZahlungsIntervall) % 10;
    if (k >= 6 && k <= 8) {
        // The contract's own period that holds the billing date, and never one before the
        // period's start.
        Ende = VertragsZyklus(10 + k, ab, std::max(datum, Beginn)).Ende;
    } else {
        Ende = GetIntervallEnde(10 + k, datum);
    }
    return !IsNullDate(Ende);
}

void FaelligeZahlungsArt(const TFaelligerVertrag& V, TDateTime Abrechnungsdatum, int& ZahlungsArt, int& FSEL)
{
    const TDateTime datum = dayOf(Abrechnungsdatum);
    ZahlungsArt = V.ZahlungsArt;
    // Locked is the starting point: only a debit that passes all tests below becomes selectable,
    // as the selection decides what goes into a direct-debit file.
    FSEL = selGesperrt;
    // Without a provider account every payment kind falls back to cash, and the row stays locked.
    if (V.BK_ID_Dienstleister.trimmed().isEmpty()) {
        ZahlungsArt = zaBarzahlung;
        return;
    }
    if (ZahlungsArt != zaLastschrift)
        return;
    // A debit needs the customer's account, a granted mandate and a billing date within its days,
    // both ends included; an empty date sets no limit on its side. With a mandate from 10.03. to
    // 31.03. a billing date of 31.03. is still a debit, while 01.04. becomes an invoice.
    if (V.BK_ID.trimmed().isEmpty() || !V.LastschriftErteilt ||
        (hasDate(V.LastschriftVon) && datum < dayOf(V.LastschriftVon)) ||
        (hasDate(V.LastschriftBis) && dayOf(V.LastschriftBis) < datum)) {
        ZahlungsArt = zaPerRechnung;
        return;
    }
    FSEL = selWaehlbar;
}

bool FaelligeRechnung(const TFaelligerVertrag& V, const QList<TKostenPosten>& Kosten,
                      TDateTime Abrechnungsdatum, TFaelligeRechnung& R)
{
    TDateTime beginn = NullDate, ende = NullDate;
    if (!FaelligerZeitraum(V, Abrechnungsdatum, beginn, ende))
        return false;
    const TKostenBetrag betrag = CalcKostenSumme(Kosten, beginn, ende, dayOf(V.GueltigAb),
                                                 hasDate(V.GueltigBis) ? dayOf(V.GueltigBis) : NullDate);
    // Tested in whole cents. A period without an amount is not offered for billing, and R stays as
    // it was.
    if (betrag.Cents() <= 0)
        return false;
    R.IntervallBeginn = beginn;
    R.IntervallEnde = ende;
    R.ZahlungsBetrag = betrag.Euro();
    FaelligeZahlungsArt(V, Abrechnungsdatum, R.ZahlungsArt, R.FSEL);
    return true;
}

QList<TRechnungsZeile> LadeRechnungen(TConnection& Connection, const TRechnungsQuelle& Q, bool Faellig,
                                      const std::function<void(int, int)>& Progress)
{
    QList<TRechnungsZeile> out;
    if (Q.Dienstleister_ID.isEmpty() || Q.Dienstleister_ID == QStringLiteral("##########"))
        return out;
    const TSqlRows stored = Connection.Select(RechnungenSQL(Q));
    out.reserve(stored.Rows.size());
    const QHash<QString, int> storedIndex = spaltenIndex(stored);
    for (const QVariantList& row : stored.Rows) {
        const TSpalten c(storedIndex, row);
        TRechnungsZeile z;
        // Stored invoices come in locked; SetExportSelection opens the demanded and reminded ones
        // when it is called with On.
        z.FSEL = selGesperrt;
        z.Vertrag_ID = c.s("Vertrag_ID");
        z.Standort_ID = c.i("Standort_ID");
        z.IntervallEnde = c.d("IntervallEnde");
        z.ZahlungsIntervall = c.i("ZahlungsIntervall");
        z.ZahlungsBetrag = c.f("ZahlungsBetrag");
        z.ZahlungsArt = c.i("ZahlungsArt");
        z.Status = c.i("Status");
        z.StatusDatum = c.d("StatusDatum");
        z.RechnungsDatum = c.d("RechnungsDatum");
        z.BKID_Kunde = c.s("BKID_Kunde");
        z.BKID_Dienstleister = c.s("BKID_Dienstleister");
        z.IntervallBeginn = c.d("IntervallBeginn");
        z.EndOfLastIntervall = c.d("EndOfLastIntervall");
        fillCommon(z, c);
        out << z;
    }
    if (!Faellig)
        return out;

    const TSqlRows due = Connection.Select(FaelligeVertraegeSQL(Q));
    if (due.Rows.isEmpty())
        return out;
    // Every cost item of the due contracts in one statement, by packages of at most 100 ids per
    // location, grouped once by contract.
    const QHash<QString, int> dueIndex = spaltenIndex(due);
    // Grouped by location because a contract id counts only together with its location. The ids
    // are quoted here, so the packages below can join them as they are.
    QMap<int, QStringList> ids;
    for (const QVariantList& row : due.Rows) {
        const TSpalten c(dueIndex, row);
        ids[c.i("Standort_ID")] << fs(c.s("Rezept_ID"));
    }
    // 250 contracts at one location make three packages of 100, 100 and 50 ids; all packages are
    // joined by OR into the one statement. There is at least one, since an empty result has
    // returned above, and RechnungsKostenSQL relies on that.
    QStringList pakete;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        for (qsizetype i = 0; i < it.value().size(); i += 100)
            pakete << QStringLiteral("(vk.Standort_ID=%1 AND vk.Vertrag_ID IN(%2))")
                          .arg(it.key())
                          .arg(it.value().mid(i, 100).join(QLatin1Char(',')));
    QHash<QString, QList<TKostenPosten>> kosten;
    const TSqlRows rows =
        Connection.Select(RechnungsKostenSQL(Q.Abrechnungsdatum, pakete.join(QStringLiteral(" OR "))));
    const QHash<QString, int> kostenIndex = spaltenIndex(rows);
    for (const QVariantList& row : rows.Rows) {
        const TSpalten c(kostenIndex, row);
        TKostenPosten p;
        p.Intervall = c.i("Kosten_Intervall");
        p.Betrag = c.f("Kosten_Betrag");
        p.Von = c.d("Kosten_Von");
        p.Bis = c.d("Kosten_Bis");
        kosten[key(c.s("Vertrag_ID"), c.i("Standort_ID"))] << p;
    }

    const int n = int(due.Rows.size());
    for (int i = 0; i < n; ++i) {
        // Reported before each contract, also one that is then skipped, and once more with n of n
        // at the end, so the display reaches its full value.
        if (Progress)
            Progress(i, n);
        const TSpalten c(dueIndex, due.Rows.at(i));
        TFaelligerVertrag v;
        v.Vertrag_ID = c.s("Rezept_ID");
        v.Standort_ID = c.i("Standort_ID");
        v.GueltigAb = c.d("GueltigAb");
        v.GueltigBis = c.d("GueltigBis");
        v.EndOfLastIntervall = c.d("EndOfLastIntervall");
        v.LastschriftVon = c.d("LastschriftVon");
        v.LastschriftBis = c.d("LastschriftBis");
        v.ZahlungsIntervall = c.i("ZahlungsIntervall");
        v.ZahlungsArt = c.i("ZahlungsArt");
        v.LastschriftErteilt = c.i("LastschriftErteilt") == 1;
        v.BK_ID = c.s("BK_ID").trimmed();
        v.BK_ID_Dienstleister = c.s("BK_ID_Dienstleister").trimmed();
        TFaelligeRechnung r;
        if (!FaelligeRechnung(v, kosten.value(key(v.Vertrag_ID, v.Standort_ID)), Q.Abrechnungsdatum, r))
            continue;
        // A due row is not in the database yet: it gets the status rsFaellig and the contract's
        // accounts, which InsertRechnungSQL later stores with the invoice. StatusDatum,
        // RechnungsDatum and EndOfLastIntervall are not filled, as they belong to stored invoices.
        TRechnungsZeile z;
        z.FSEL = r.FSEL;
        z.Vertrag_ID = v.Vertrag_ID;
        z.Standort_ID = v.Standort_ID;
        z.IntervallBeginn = r.IntervallBeginn;
        z.IntervallEnde = r.IntervallEnde;
        z.ZahlungsIntervall = v.ZahlungsIntervall;
        z.ZahlungsBetrag = r.ZahlungsBetrag;
        z.ZahlungsArt = r.ZahlungsArt;
        z.Status = rsFaellig;
        z.BKID_Kunde = v.BK_ID;
        z.BKID_Dienstleister = v.BK_ID_Dienstleister;
        fillCommon(z, c);
        out << z;
    }
    if (Progress)
        Progress(n, n);
    return out;
}

// --- filter, export state, selection ---

QString RechnungsFilter(const TRechnungsAnzeige& A)
{
    QString status = QStringLiteral("Status > 0 AND Status < 5");
    // Position plus one is the code compared, so the order of these flags, and of the payment
    // kinds below, must match the codes 1 to 4. A cleared flag adds an exclusion: with only
    // Bezahlt off the text gains "Status <> 4".
    const bool st[] = {A.Faellig, A.Gefordert, A.Gemahnt, A.Bezahlt};
    for (int i = 0; i < 4; ++i)
        if (!st[i])
            status += QStringLiteral(" AND Status <> %1 ").arg(i + 1);
    QString zahlung = QStringLiteral("ZahlungsArt > 0 AND ZahlungsArt < 5");
    const bool za[] = {A.Barzahlung, A.Lastschrift, A.PerRechnung, A.Kartenzahlung};
    for (int i = 0; i < 4; ++i)
        if (!za[i])
            zahlung += QStringLiteral(" AND ZahlungsArt <> %1 ").arg(i + 1);
    QString tag = QStringLiteral("Abrechnung_Am >= 0 AND Abrechnung_Am <= 31");
    // On the last day of a month the limit is 31, so that contracts billed on the 29th, 30th or
    // 31st are not lost in a shorter month: day 28 in a February of 28 days gives 31, day 15 gives
    // 15. Zahltag 0 sets no limit.
    if (A.Zahltag >= 1)
        tag += QStringLiteral(" AND Abrechnung_Am <= %1").arg(A.Zahltag >= A.MonatsTage ? 31 : A.Zahltag);
    const QString base = status + QStringLiteral(" AND ") + zahlung + QStringLiteral(" AND ") + tag;
    if (A.Suche.isEmpty())
        return base;
    QString text = A.Suche;
    // A quote in the search text is doubled, or it would end the literal: L'Or becomes L''Or.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString pattern = QStringLiteral("'*") + text + QStringLiteral("*'");
    // The base condition is repeated in both branches, so a hit by name and a hit by number are
    // both still bound to the chosen statuses, payment kinds and days.
    return QStringLiteral("(Kunde LIKE ") + pattern + QStringLiteral(" AND ") + base +
           QStringLiteral(") OR (VertragNr LIKE ") + pattern + QStringLiteral(" AND ") + base +
           QLatin1Char(')');
}

bool ExportMoeglich(const TRechnungsAnzeige& A, bool ListeLeer)
{
    // Exactly one account may be ticked, as an export file has one creditor. The list must also be
    // limited to unpaid debits, otherwise rows of other kinds would be mixed in.
    const int konten = int(A.Konto[0]) + int(A.Konto[1]) + int(A.Konto[2]);
    return !ListeLeer && (A.Faellig || A.Gefordert || A.Gemahnt) && !A.Bezahlt && A.Lastschrift &&
           !A.Barzahlung && !A.PerRechnung && !A.Kartenzahlung && konten == 1 && !A.AndereKonten;
}

namespace {

// Runs Body on every visible row and comes back to the current one.
template <typename F> void forEachRow(TDataSet& ds, F Body)
{
    if (!ds.Active() || ds.IsEmpty())
        return;
    // Body may edit and post the row it is called on but must not move the dataset. The place and
    // the controls are restored on both ways out, as an exception would otherwise leave the
    // display switched off.
    const TBookmark keep = ds.GetBookmark();
    ds.DisableControls();
    try {
        for (ds.First(); !ds.Eof(); ds.Next())
            Body();
    } catch (...) {
        ds.GotoBookmark(keep);
        ds.EnableControls();
        throw;
    }
    ds.GotoBookmark(keep);
    ds.EnableControls();
}

void setSel(TDataSet& ds, int Value)
{
    TField& f = ds.FieldByName(QStringLiteral("FSEL"));
    if (f.AsInteger() == Value)
        return;
    ds.Edit();
    f.SetAsInteger(Value);
    ds.Post();
}

int countSelected(TDataSet& ds)
{
    int n = 0;
    forEachRow(ds, [&] { n += ds.FieldByName(QStringLiteral("FSEL")).AsInteger() == selGewaehlt; });
    return n;
}

} // namespace

int SetExportSelection(TDataSet& ds, bool On)
{
    // On selects the due rows that are selectable and leaves locked ones locked; demanded and
    // reminded rows only become selectable, so collecting them takes the user's own tick. Off
    // makes selected due rows selectable again and locks the demanded and reminded ones. One
    // selectable due row, one locked due row and one reminded row give a count of 1 after On. Paid
    // rows are not touched.
    forEachRow(ds, [&] {
        const int status = ds.FieldByName(QStringLiteral("Status")).AsInteger();
        const int sel = ds.FieldByName(QStringLiteral("FSEL")).AsInteger();
        if (status == rsFaellig) {
            if (On && sel == selWaehlbar)
                setSel(ds, selGewaehlt);
            else if (!On && sel == selGewaehlt)
                setSel(ds, selWaehlbar);
        } else if (status == rsGefordert || status == rsGemahnt) {
            setSel(ds, On ? selWaehlbar : selGesperrt);
        }
    });
    return countSelected(ds);
}

int InvertExportSelection(TDataSet& ds)
{
    forEachRow(ds, [&] {
        const int sel = ds.FieldByName(QStringLiteral("FSEL")).AsInteger();
        if (sel == selWaehlbar || sel == selGewaehlt)
            setSel(ds, sel == selWaehlbar ? selGewaehlt : selWaehlbar);
    });
    return countSelected(ds);
}

bool ToggleExportSelection(TDataSet& ds, int& Delta)
{
    // Delta is the change to the caller's own count of selected rows, so the list need not be
    // walked again. It stays 0 with a false result, when the list is closed or empty or the row is
    // locked.
    Delta = 0;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    const int sel = ds.FieldByName(QStringLiteral("FSEL")).AsInteger();
    if (sel != selWaehlbar && sel != selGewaehlt)
        return false;
    setSel(ds, sel == selWaehlbar ? selGewaehlt : selWaehlbar);
    Delta = sel == selWaehlbar ? 1 : -1;
    return true;
}

double SummeBetraege(const TDataSet& DataSet)
{
    // The walk moves the cursor and puts it back, which is why the constness is cast away; for the
    // caller the dataset stands where it stood. Rows hidden by a filter are not in the sum.
    TDataSet& ds = const_cast<TDataSet&>(DataSet);
    double sum = 0;
    forEachRow(ds, [&] { sum += ds.FieldByName(QStringLiteral("ZahlungsBetrag")).AsFloat(); });
    return sum;
}

// --- texts of a row ---

QString GetVertragText(const TRechnungsZeile& z)
{
    QString s = QStringLiteral("Nr. ") + z.VertragNr + QStringLiteral(",  ") + z.ModellName +
                QStringLiteral(",  ab ") + dateText(z.GueltigAb);
    if (hasDate(z.GueltigBis))
        s += QStringLiteral(",  bis ") + dateText(z.GueltigBis);
    return s;
}

namespace {

QString ibanText(const QString& Blz, const QString& Konto)
{
    // With either part missing no IBAN can be made, and the text then ends with the name.
    if (Blz.trimmed().isEmpty() || Konto.trimmed().isEmpty())
        return QString();
    TOstraDevSepaWriter w;
    return QStringLiteral(" / IBAN: ") + w.MakeIBAN(Blz.trimmed(), Konto.trimmed());
}

} // namespace

QString GetDienstleisterText(const TRechnungsZeile& z, const QString& DienstleisterName)
{
    return DienstleisterName + ibanText(z.BLZDL, z.KTODL);
}

QString GetKundeText(const TRechnungsZeile& z)
{
    return z.Kunde + ibanText(z.BLZKD, z.KTOKD);
}

QString GetAbrechnungText(const TRechnungsZeile& z)
{
    QString s = BetragText(z.ZahlungsBetrag) + QStringLiteral(", ") + dateText(z.IntervallBeginn) +
                QStringLiteral(" - ") + dateText(z.IntervallEnde);
    if (!ZahlungsArtText(z.ZahlungsArt).isEmpty())
        s += QStringLiteral(", ") + ZahlungsArtText(z.ZahlungsArt);
    const int k = std::abs(z.ZahlungsIntervall) % 10;
    s += QStringLiteral(" (") + ZahlungsIntervallName(z.ZahlungsIntervall);
    // One-off (0) and weekly (1) intervals get no billing day. Code 12 with day 15 reads
    // "(monatlich zum 15.)".
    if (k >= 2 && k <= 8 && z.Abrechnung_Am >= 1 && z.Abrechnung_Am <= 31)
        s += QStringLiteral(" zum %1.").arg(z.Abrechnung_Am);
    s += QStringLiteral("), ") + RechnungsStatusText(z.Status);
    if (hasDate(z.StatusDatum))
        s += QStringLiteral(" seit ") + dateText(z.StatusDatum);
    return s;
}

// --- status changes ---

QList<TZahlungsArtAngebot> AngeboteneZahlungsArten(const TRechnungsZeile& z, TDateTime Abrechnungsdatum)
{
    const TDateTime datum = dayOf(Abrechnungsdatum);
    const bool dl = !z.BKID_Dienstleister.trimmed().isEmpty();
    const bool kd = !z.BKID_Kunde.trimmed().isEmpty();
    QList<TZahlungsArtAngebot> out;
    out << TZahlungsArtAngebot{QStringLiteral("Barzahlung"), zaBarzahlung};
    const bool mandat = z.LastschriftErteilt == 1 && hasDate(z.LastschriftVon) &&
                        datum >= dayOf(z.LastschriftVon) &&
                        (!hasDate(z.LastschriftBis) || datum <= dayOf(z.LastschriftBis));
    // The kind a row already has stays on offer even when its conditions no longer hold; otherwise
    // the row's own value would be missing from the choice. Cash needs no condition, debit needs
    // both accounts and the mandate, the other two only the provider's account.
    if (z.ZahlungsArt == zaLastschrift || (dl && kd && mandat))
        out << TZahlungsArtAngebot{QStringLiteral("Lastschrift"), zaLastschrift};
    if (z.ZahlungsArt == zaPerRechnung || dl)
        out << TZahlungsArtAngebot{QStringLiteral("per Rechnung"), zaPerRechnung};
    if (z.ZahlungsArt == zaKartenzahlung || dl)
        out << TZahlungsArtAngebot{QStringLiteral("Kartenzahlung"), zaKartenzahlung};
    return out;
}

bool RechnungDruckbar(int Status)
{
    // A due row is not stored yet, so there is no invoice to print.
    return Status != rsFaellig;
}

namespace {

QString welcheGedrucktText()
{
    return QStringLiteral(
        "Gedruckt werden die angezeigten Abrechnungen mit dem Status „gefordert“, „gemahnt“ oder "
        "„bezahlt“. Eine fällige Abrechnung wird zur Rechnung, sobald sie per Lastschrift exportiert "
        "oder unter „Abrechnungsstatus bearbeiten“ als gefordert, gemahnt oder bezahlt gespeichert ist.");
}

} // namespace

QString NichtGedrucktText(const QList<TRechnungsZeile>& Angezeigt)
{
    QStringList zeilen;
    for (const TRechnungsZeile& z : Angezeigt)
        if (!RechnungDruckbar(z.Status))
            zeilen << z.Kunde + QStringLiteral(", Vertr.Nr. ") + z.VertragNr + QStringLiteral(", ") +
                          dateText(z.IntervallBeginn) + QStringLiteral(" - ") + dateText(z.IntervallEnde) +
                          QStringLiteral(", ") + BetragText(z.ZahlungsBetrag);
    if (zeilen.isEmpty())
        return QString();
    return (zeilen.size() == 1
                ? QStringLiteral("Diese angezeigte Abrechnung wird nicht gedruckt, da sie erst "
                                 "fällig ist und noch keine Rechnung hat:\n")
                : QStringLiteral("Diese %1 angezeigten Abrechnungen werden nicht gedruckt, da sie "
                                 "erst fällig sind und noch keine Rechnung haben:\n")
                      .arg(zeilen.size())) +
           MessageListLines(zeilen).join(QLatin1Char('\n')) + QStringLiteral("\n\n") + welcheGedrucktText();
}

// An empty result means the print can go ahead. Five rows shown and none printable stop a print of
// the invoices, but not one of the list alone, which can show due rows as well.
QString LeererDruckText(bool Rechnungen, bool Liste, int Angezeigt, int Druckbar)
{
    const QString welche = welcheGedrucktText();
    if (Angezeigt == 0 && (Rechnungen || Liste))
        return QStringLiteral("Es werden keine Abrechnungen angezeigt, der Ausdruck bliebe leer.\n\n") +
               (Rechnungen ? welche
                           : QStringLiteral("Bitte den Dienstleister und die Abrechnungen wählen, die "
                                            "gedruckt werden sollen."));
    if (Rechnungen && Druckbar == 0)
        return QStringLiteral("Die angezeigten Abrechnungen sind erst fällig und haben noch keine "
                              "Rechnung, der Ausdruck bliebe leer.\n\n") +
               welche;
    return QString();
}

bool StornierenMoeglich(const TRechnungsZeile& z)
{
    // Only a stored invoice that is the contract's latest can be cancelled. FaelligerZeitraum goes
    // on from the latest end, so a hole left in the middle would not come up for billing again.
    return z.Status >= rsGefordert && hasDate(z.IntervallEnde) && hasDate(z.EndOfLastIntervall) &&
           dayOf(z.IntervallEnde) == dayOf(z.EndOfLastIntervall);
}

namespace {

QString schluessel(const TRechnungsZeile& z)
{
    // These three columns pick out one invoice. The text begins with AND and has to follow a
    // WHERE.
    return QStringLiteral(" AND Vertrag_ID=") + fs(z.Vertrag_ID) + QStringLiteral(" AND Standort_ID=") +
           QString::number(z.Standort_ID) + QStringLiteral(" AND IntervallEnde=") +
           sqlfDate(true, z.IntervallEnde);
}

} // namespace

QString InsertRechnungSQL(const TRechnungsZeile& z, int Status, int ZahlungsArt, TDateTime Abrechnungsdatum)
{
    // Status and ZahlungsArt are the new values; those in z are what the list showed and are not
    // used here. RechnungsDatum is set only when the invoice is stored as paid at once.
    const TDateTime datum = dayOf(Abrechnungsdatum);
    return QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,"
                          "ZahlungsIntervall,ZahlungsBetrag,ZahlungsArt,Status,StatusDatum,RechnungsDatum,"
                          "BKID_Kunde,BKID_Dienstleister) VALUES (") +
           fs(z.Vertrag_ID) + QLatin1Char(',') + QString::number(z.Standort_ID) + QLatin1Char(',') +
           sqlfDate(true, z.IntervallEnde) + QLatin1Char(',') + QString::number(z.ZahlungsIntervall) +
           QLatin1Char(',') + sqlfFloat(false, z.ZahlungsBetrag) + QLatin1Char(',') +
           QString::number(ZahlungsArt) + QLatin1Char(',') + QString::number(Status) + QLatin1Char(',') +
           sqlfDate(true, datum) + QLatin1Char(',') +
           (Status == rsBezahlt ? sqlfDate(true, datum) : QStringLiteral("NULL")) + QLatin1Char(',') +
           fs(z.BKID_Kunde.trimmed()) + QLatin1Char(',') + fs(z.BKID_Dienstleister.trimmed()) +
           QLatin1Char(')');
}

QString UpdateRechnungSQL(const TRechnungsZeile& z, int Status, int ZahlungsArt, TDateTime Abrechnungsdatum)
{
    const TDateTime datum = dayOf(Abrechnungsdatum);
    QString sql = QStringLiteral("UPDATE tab_vertraege_rechnungen SET ZahlungsArt=") +
                  QString::number(ZahlungsArt) + QStringLiteral(",Status=") + QString::number(Status) +
                  QStringLiteral(",StatusDatum=") + sqlfDate(true, datum);
    // A row that leaves the paid status keeps the RechnungsDatum it had, since the column is
    // written only for a paid one.
    if (Status == rsBezahlt)
        sql += QStringLiteral(",RechnungsDatum=") + sqlfDate(true, datum);
    // Only while the row is as the list showed it: a change made meanwhile elsewhere is not
    // overwritten unseen.
    return sql + QStringLiteral(" WHERE 1") + schluessel(z) + QStringLiteral(" AND Status=") +
           QString::number(z.Status) + QStringLiteral(" AND ZahlungsArt=") + QString::number(z.ZahlungsArt);
}

// Hits no row either when the status is no longer the one the list showed; SchreibeRechnung takes
// a count other than 1 as a change made elsewhere.
QString DeleteRechnungSQL(const TRechnungsZeile& z)
{
    // The statement checks itself that no later invoice exists, so the chain of periods stays
    // whole even when another workstation stored one after the list was loaded.
    return QStringLiteral("DELETE r FROM tab_vertraege_rechnungen r"
                          " LEFT JOIN tab_vertraege_rechnungen n ON n.Vertrag_ID=r.Vertrag_ID"
                          " AND n.Standort_ID=r.Standort_ID AND n.IntervallEnde>r.IntervallEnde"
                          " WHERE 1 AND r.Vertrag_ID=") +
           fs(z.Vertrag_ID) + QStringLiteral(" AND r.Standort_ID=") + QString::number(z.Standort_ID) +
           QStringLiteral(" AND r.IntervallEnde=") + sqlfDate(true, z.IntervallEnde) +
           QStringLiteral(" AND r.Status=") + QString::number(z.Status) +
           QStringLiteral(" AND n.Vertrag_ID IS NULL");
}

// Writes one change in one of three ways: a delete for rsStorniert, an insert for a due row, an
// update for a stored one. Each way checks the database against the list and throws
// EAbrechnungGeaendert when they disagree. The checks before an insert lock what they read with
// FOR UPDATE, which lasts only within a transaction, so the caller has to have one open.
void SchreibeRechnung(TConnection& Connection, const TRechnungsAenderung& a, TDateTime Abrechnungsdatum)
{
    const TRechnungsZeile& z = a.Zeile;
    const QString geaendert =
        QStringLiteral("Die Abrechnung des Vertrags %1 (%2) wurde inzwischen an einem anderen "
                       "Arbeitsplatz geändert. Die Liste wird neu geladen.")
            .arg(z.VertragNr.isEmpty() ? z.Vertrag_ID : z.VertragNr, z.Kunde);
    if (a.Status == rsStorniert) {
        if (Connection.ExecSQL(DeleteRechnungSQL(z)) != 1)
            throw EAbrechnungGeaendert(geaendert);
        return;
    }
    if (z.Status == rsFaellig) {
        // A period is due only after the contract's latest invoice: a row stored meanwhile that
        // ends on or after this one's start means the list is out of date.
        const QString later =
            QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_rechnungen WHERE Vertrag_ID=") +
            fs(z.Vertrag_ID) + QStringLiteral(" AND Standort_ID=") + QString::number(z.Standort_ID) +
            QStringLiteral(" AND IntervallEnde>=") + sqlfDate(true, z.IntervallBeginn) +
            QStringLiteral(" FOR UPDATE");
        // Example: for the period 01.04. to 30.04. a stored row ending on 30.04. counts, one
        // ending on 31.03. does not.
        if (Connection.SelectValue(later).toInt() != 0)
            throw EAbrechnungGeaendert(geaendert);
        // A period that follows an invoice needs that invoice still there: cancelled meanwhile,
        // its period would drop out of the chain and never be billed.
        if (hasDate(z.IntervallBeginn) && hasDate(z.GueltigAb) &&
            dayOf(z.IntervallBeginn) > dayOf(z.GueltigAb)) {
            // The same period needs the row that ends on 31.03. A period beginning at the
            // contract's start has no predecessor to look for, so the test above leaves it out;
            // that also covers a new start after a break.
            const QString before =
                QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_rechnungen WHERE Vertrag_ID=") +
                fs(z.Vertrag_ID) + QStringLiteral(" AND Standort_ID=") + QString::number(z.Standort_ID) +
                QStringLiteral(" AND IntervallEnde=") + sqlfDate(true, dayOf(z.IntervallBeginn) - 1) +
                QStringLiteral(" FOR UPDATE");
            if (Connection.SelectValue(before).toInt() != 1)
                throw EAbrechnungGeaendert(geaendert);
        }
        Connection.ExecSQL(InsertRechnungSQL(z, a.Status, a.ZahlungsArt, Abrechnungsdatum));
        return;
    }
    if (Connection.ExecSQL(UpdateRechnungSQL(z, a.Status, a.ZahlungsArt, Abrechnungsdatum)) != 1)
        throw EAbrechnungGeaendert(geaendert);
}

void SpeichereRechnungen(TConnection& Connection, const QList<TRechnungsAenderung>& Aenderungen,
                         TDateTime Abrechnungsdatum)
{
    // One transaction for all changes: Commit is reached only when each of them went through, so a
    // throw in the middle leaves the whole batch uncommitted.
    TTransaction t(Connection);
    // The contracts' rows before their invoices, as by every writer of them.
    QList<TVerordnungsSchluessel> vertraege;
    for (const TRechnungsAenderung& a : Aenderungen)
        vertraege << TVerordnungsSchluessel{QStringLiteral("tab_vertraege"), a.Zeile.Vertrag_ID,
                                            a.Zeile.Standort_ID};
    LockVerordnungen(Connection, vertraege, TRezeptSperre::Rezept);
    // List order counts when two changes meet on one contract: to cancel February and March, March
    // has to come first, as February cannot be deleted while a later invoice exists.
    for (const TRechnungsAenderung& a : Aenderungen)
        SchreibeRechnung(Connection, a, Abrechnungsdatum);
    t.Commit();
}

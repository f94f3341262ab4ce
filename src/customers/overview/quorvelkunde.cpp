/*
 * Exports one customer as a small XML document. BuildDocument reads the master data and the
 * unfinished prescriptions with two queries and writes them as attributes of nested elements;
 * ExportToFile asks for a file name and saves the result. An empty byte array is the sign that
 * there is nothing to export, and ExportToFile passes it on as false.
 */
#include "customers/overview/quorvelkunde.h"

#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/privatefile.h"

#include <QXmlStreamWriter>

namespace {

// Dates as the workstation writes them ("dd.MM.yyyy"); every other value as its text.
QString attributeText(const TField& field)
{
    // A null value still yields its attribute, with empty text, so the set of attributes written
    // from a name list does not depend on the data.
    if (field.IsNull())
        return QString();
    // The variant can hold a date with or without a time; both are reduced to the date, so 5 March
    // 2020 14:30 becomes "05.03.2020". An invalid date gives empty text.
    if (field.DataType() == ftDate || field.DataType() == ftDateTime) {
        const QVariant value = field.Value();
        const QDate date =
            value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    return field.AsString();
}

// Must follow directly on the start of an element, because QXmlStreamWriter accepts attributes
// only there. It also escapes the values. The names are both field names and attribute names.
void writeAttributes(QXmlStreamWriter& xml, const TDataSet& ds, const QStringList& names)
{
    for (const QString& name : names)
        xml.writeAttribute(name, attributeText(ds.FieldByName(name)));
}

} // namespace

// Without a connection of its own the object uses that of the data module, or none if there is no
// data module.
TQuorvelKunde::TQuorvelKunde(QObject* AOwner, TConnection* Connection)
    : QObject(AOwner), m_connection(Connection ? Connection : (DM ? &DM->ADOConnection : nullptr))
{
}

QByteArray TQuorvelKunde::BuildDocument(const QString& AKunden_ID, int AStandort_ID, QString* FileName)
{
    const QString location = QString::number(AStandort_ID);
    const QString id = sqlfString(AKunden_ID, true);

    // ATN counts the visits booked on the prescription at the same location whose Leistung has at
    // least one of the bits in 126 set (2+4+8+16+32+64).
    TADOQuery rezepte(m_connection);
    rezepte.LockType = ltReadOnly;
    rezepte.SQL = QStringList{
        QStringLiteral("SELECT"), QStringLiteral("*"),
        QStringLiteral(
            ",(SELECT COUNT(*) FROM tab_besuchsverlauf bv WHERE 1 AND Leistung&126 AND bv.RKV_ID = "
            "r.Rezept_ID AND bv.StandortID = r.StandortID) ATN"),
        QStringLiteral("FROM tab_rezepte r"),
        QStringLiteral("WHERE 1 AND StandortID = ") + location + QStringLiteral(" AND Kunden_ID = ") + id,
        QStringLiteral("AND r.istFertig = 0"),
        // Without an order the server's plan decides it, and two exports of one customer could
        // list the prescriptions differently.
        QStringLiteral("ORDER BY r.RezeptArtID, r.Rezept_ID")};

    // The bank account is the customer's active one (the account's own flag).
    TADOQuery kunde(m_connection);
    kunde.LockType = ltReadOnly;
    // The left joins keep a customer without a town, insurance card or bank account in the result,
    // with nulls in those fields. GROUP BY folds several matches, such as two active accounts,
    // into one row, so that the count check below still holds.
    kunde.SQL = QStringList{
        QStringLiteral("SELECT"),
        QStringLiteral("CASE k.Anrede_ID WHEN 1 THEN 'Herr' WHEN 2 THEN 'Frau' ELSE NULL END Anrede,"),
        QStringLiteral("k.Name_1 Vorname, k.Name_2 Nachname, k.Strasse, o.PLZ, o.Ort, k.Geburtsdatum,"),
        QStringLiteral("kvk.VersichertenNr, kvk.Versichertenstatus, kvk.Statusergaenzung, kvk.Gueltigkeit,"),
        QStringLiteral("kd.KassenNrAR Kostentraegerkennung,"),
        QStringLiteral("bvb.Kontonummer, bvb.BLZ, bvb.Kontoinhaber,"),
        QStringLiteral(
            "(SELECT Kontakt FROM tab_kontakte WHERE KAM_ID = k.Kunden_ID AND StandortID = k.StandortID "
            "AND Kontaktart_ID = 1 LIMIT 1) Telefon,"),
        QStringLiteral(
            "(SELECT Kontakt FROM tab_kontakte WHERE KAM_ID = k.Kunden_ID AND StandortID = k.StandortID "
            "AND Kontaktart_ID = 2 LIMIT 1) Mobil,"),
        QStringLiteral(
            "(SELECT Kontakt FROM tab_kontakte WHERE KAM_ID = k.Kunden_ID AND StandortID = k.StandortID "
            "AND Kontaktart_ID = 3 LIMIT 1) EMail"),
        QStringLiteral("FROM tab_kunden k"),
        QStringLiteral("LEFT JOIN tab_orte o USING (Ort_ID)"),
        QStringLiteral("LEFT JOIN tab_kundendaten_kvk kvk ON (PatientenNr = Kunden_ID AND kvk.StandortID = "
                       "k.StandortID AND kvk.istArchiv=0)"),
        QStringLiteral(
            "LEFT JOIN tab_krankenkassen_daten kd ON (kvk.KK_Nummer = kd.KassenNr AND kd.istArchiv = 0)"),
        QStringLiteral(
            "LEFT JOIN tab_bankverbindungen bvb ON (bvb.KLM_ID = k.Kunden_ID AND bvb.Standort_ID = "
            "k.StandortID AND bvb.aktive = 1)"),
        QStringLiteral("WHERE 1"),
        QStringLiteral("AND k.StandortID = ") + location,
        QStringLiteral("AND k.Kunden_ID = ") + id,
        QStringLiteral("GROUP BY k.Kunden_ID,k.StandortID")};

    rezepte.Open();
    kunde.Open();
    // No row means that the customer does not exist at this location; the document stays empty and
    // FileName is not touched.
    if (kunde.RecordCount() != 1)
        return {};

    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(false);
    xml.writeStartElement(QStringLiteral("Kunde"));
    writeAttributes(xml, kunde,
                    {QStringLiteral("Anrede"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                     QStringLiteral("Geburtsdatum"), QStringLiteral("Strasse"), QStringLiteral("PLZ"),
                     QStringLiteral("Ort")});
    // An empty element takes the attributes written next and closes itself when the following
    // element begins, so it needs no writeEndElement.
    xml.writeEmptyElement(QStringLiteral("Versichertendaten"));
    writeAttributes(xml, kunde,
                    {QStringLiteral("VersichertenNr"), QStringLiteral("Versichertenstatus"),
                     QStringLiteral("Statusergaenzung"), QStringLiteral("Gueltigkeit"),
                     QStringLiteral("Kostentraegerkennung")});
    xml.writeEmptyElement(QStringLiteral("Bankverbindung"));
    writeAttributes(xml, kunde,
                    {QStringLiteral("Kontonummer"), QStringLiteral("BLZ"), QStringLiteral("Kontoinhaber")});
    xml.writeEmptyElement(QStringLiteral("Kontaktdaten"));
    writeAttributes(xml, kunde,
                    {QStringLiteral("Telefon"), QStringLiteral("Mobil"), QStringLiteral("EMail")});
    // Without open prescriptions the Verordnungen element is left out altogether.
    if (rezepte.Active() && !rezepte.IsEmpty()) {
        xml.writeStartElement(QStringLiteral("Verordnungen"));
        for (rezepte.First(); !rezepte.Eof(); rezepte.Next()) {
            xml.writeEmptyElement(QStringLiteral("Verordnung"));
            const int art = rezepte.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
            // Kinds other than 1 and 2 get no RezeptArt attribute, though the prescription itself
            // is still written.
            if (art == 1)
                xml.writeAttribute(QStringLiteral("RezeptArt"), QStringLiteral("Rehasport"));
            else if (art == 2)
                xml.writeAttribute(QStringLiteral("RezeptArt"), QStringLiteral("Funktionstraining"));
            writeAttributes(xml, rezepte,
                            {QStringLiteral("Genehmigungsdatum"), QStringLiteral("Ausstellungsdatum"),
                             QStringLiteral("GueltigAb"), QStringLiteral("GueltigBis"),
                             QStringLiteral("Anzahl"), QStringLiteral("RehaPosNr"),
                             QStringLiteral("EmpfAnzProWoche"), QStringLiteral("ATN")});
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // The declaration is put in front by hand because the writer was never asked to start a
    // document. It names no encoding, which in XML means UTF-8, the encoding in which the writer
    // fills the byte array.
    const QByteArray data = QByteArrayLiteral("<?xml version=\"1.0\"?>") + body;
    // The suggested name is built from the customer row, for example
    // "Anna_Muster_Quorvel-Export.xml". Callers that need only the data pass null.
    if (FileName)
        *FileName = kunde.FieldByName(QStringLiteral("Vorname")).AsString() + QLatin1Char('_') +
                    kunde.FieldByName(QStringLiteral("Nachname")).AsString() +
                    QStringLiteral("_Quorvel-Export.xml");
    return data;
}

// Returns false both when there is nothing to export and when the user cancels the dialog; a
// failed write throws instead. The document is built before the dialog opens, so its name can be
// suggested there.
bool TQuorvelKunde::ExportToFile(const QString& AKunden_ID, int AStandort_ID)
{
    QString fileName;
    const QByteArray data = BuildDocument(AKunden_ID, AStandort_ID, &fileName);
    if (data.isEmpty())
        return false;
    TSaveDialog dialog;
    dialog.Filter = QStringLiteral("Quorvel Exportdatei (xml)|*.xml");
    dialog.DefaultExt = QStringLiteral("xml");
    dialog.FileName = fileName;
    if (!dialog.Execute())
        return false;
    // Health and bank data: the owner's alone, and never seen half-written under its name.
    if (!SavePrivateFile(dialog.FileName, data))
        throw Exception(QStringLiteral("Die Datei \"") + dialog.FileName +
                        QStringLiteral("\" konnte nicht geschrieben werden."));
    return true;
}

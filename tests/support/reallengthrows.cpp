/*
 * Fills a test database with one connected set of rows, so that screens can be tried with texts as
 * long as real ones. The function holds its SQL as a list of UTF-8 literals and sends them one
 * after another over the caller's connection. The rows hang together by fixed ids: a customer's
 * prescription leads to its visits, its doctor, its billing row and its course, and a visit of
 * today leads to a place in the day list. Some dates are fixed and others are counted from the
 * server's clock, so part of what the rows show depends on the day they are inserted.
 */
#include "support/reallengthrows.h"

#include "platform/connection.h"

// The ids are written out in the statements, so the rows are meant to go in once per database; a
// second call would send the same ids again. Location 1 must exist beforehand, because the UPDATE
// of tab_standorte only changes a row that is there: with none it would match nothing and, as SQL
// counts that as success, leave the address unlinked without an error. No transaction is opened
// here and no exception is caught, so a statement that throws passes its error to the caller, the
// ones after it are not sent, and those before it are not undone here.
void InsertRowsOfRealLength(TConnection& connection)
{
    // A comma ends a statement, while literals with no comma between them are joined into one, so
    // a split needs its space kept, even inside a value such as the contract's model name. An id
    // has to be changed in every statement that uses it: visit BV00000003 belongs to prescription
    // RR00000002, hence to customer KN00000002, and tab_tagesliste puts it in room U2 at locker
    // 201. Rows that must stay recent use CURDATE() or NOW(): the first prescription is released
    // at CURDATE() minus 1 day plus 14 hours, which is yesterday at 14:00.
    const char* const rows[] = {
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv, Strasse, "
        "Ort_ID) VALUES ('KN00000001', 1, 1, 'Hans', 'Großmann', 1, 'Friedrich-Ebert-Straße 123', 1), "
        "('KN00000002', 1, 2, 'Anna-Katharina', 'Müller-Lüdenscheidt', 1, "
        "'Bürgermeister-Hermann-Schmidt-Straße 112', 1)",
        // The customer's contacts, one reachable in the morning and the afternoon, one at neither time.
        "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt, Bemerkungen, "
        "istPrivat, Erreichbarkeit1von, Erreichbarkeit1bis, Erreichbarkeit2von, Erreichbarkeit2bis) "
        "VALUES "
        "('KO00000001', 1, 'KN00000001', 1, '0351 4711 0815', "
        "'Bitte nur vormittags anrufen, nachmittags pflegt er seine Mutter.', 1, '09:00', '12:30', "
        "'14:00', "
        "'18:00'), ('KO00000002', 1, 'KN00000001', 3, 'hans.grossmann@example.de', NULL, 0, NULL, NULL, "
        "NULL, NULL)",
        // The location's address, listed by the overview of the locations.
        "UPDATE tab_standorte SET Adress_ID = 'AD00000001' WHERE Standort_ID = 1",
        "INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1), ('KN00000002', "
        "1)",
        "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, IK_ID) "
        "VALUES "
        "(1, 1, 1, '123456789', 'Rehasport', 7)",
        "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
        "WertInCent) "
        "VALUES (1, '604503', '2024-01-01', 'allg. Rehasport', 1234.56, 123456)",
        // The insured persons as their cards name them, listed by billing.
        "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, VersichertenNr, "
        "Familienname, Vorname) VALUES ('KV00000001', 1, 'KN00000001', '108310400', 'A123456789', "
        "'Großmann', 'Hans'), ('KV00000002', 1, 'KN00000002', '108310400', 'B987654321', "
        "'Müller-Lüdenscheidt', 'Anna-Katharina')",
        // Both prescribed by the doctor of a long name below.
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis, Anzahl, FormVersion, IK_lfd, RehaKatNr, RehaPosNr, KVK_ID, Arzt_ID) VALUES "
        "('RR00000001', 1, 'KN00000001', 1, '2026-12-01', '2026-12-15', '2027-12-14', 50, 2, 1, 1, "
        "'604503', 'KV00000001', 'MD00000001'), "
        "('RR00000002', 1, 'KN00000002', 1, '2026-11-20', '2026-12-15', '2027-12-14', 120, 2, 1, 1, "
        "'604503', 'KV00000002', 'MD00000001')",
        // Released for billing yesterday, at a time of the day.
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, BN) VALUES "
        "('RR00000001', 1, '2999-12-31', 'bereitTA', CURDATE() - INTERVAL 1 DAY + INTERVAL 14 HOUR, 1, "
        "NULL), ('RR00000002', 1, '2026-12-31', 'TA', CURDATE() - INTERVAL 1 DAY, 1, 'BN00000001')",
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
        "('BV00000001', 1, 'RR00000001', NOW() - INTERVAL 2 DAY, 2), "
        "('BV00000002', 1, 'RR00000002', '2026-12-15 09:00:00', 2), "
        // Today's day list: both customers checked in, in a room and at a locker.
        "('BV00000003', 1, 'RR00000002', NOW(), 2), ('BV00000004', 1, 'RR00000001', NOW(), 2)",
        "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
        "('U1', 1, 'Umkleide Herren (Erdgeschoss)', 1), "
        "('U2', 1, 'Umkleide Damen im Obergeschoss (barrierefrei, mit Duschen)', 2)",
        "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES ('101', 'U1', 1), "
        "('201', 'U2', 1)",
        "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID) VALUES "
        "('BV00000003', 1, 'U2', '201'), ('BV00000004', 1, 'U1', '101')",
        // A remark of a sentence on the customer with the long name.
        "INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, Bemerkung) "
        "VALUES ('KN00000002', 1, 1, NOW(), 'Frau Müller-Lüdenscheidt braucht nach der Knie-OP einen Platz "
        "nahe der Tür und keine Übungen im Knien.')",
        "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) VALUES "
        "('DL00000001', 'Fitnessstudio Großmann', 'GmbH & Co. KG')",
        "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AnzeigeTagesliste, "
        "Dienstleister_ID) "
        "VALUES ('VM00000001', 'Fitness Flat Premium 24 Monate', '2024-01-01', 'Fit', 'DL00000001')",
        "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Modellname, "
        "Dienstleister_ID, "
        "GueltigAb, ZahlungsIntervall, ZahlungsArt, LastschriftErteilt, LastschriftVon, LastschriftBis, "
        "istFertig) VALUES ('VG00000001', 1, 'KN00000001', 'VM00000001', 'Fitness Flat Premium 24 "
        "Monate', "
        "'DL00000001', '2026-12-15', 1, 2, 1, '2026-12-15', '2028-12-14', 0)",
        "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
        "VertragGueltigAb, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2026-12-15', "
        "'2026-12-15', 1)",
        "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, "
        "ZahlungsIntervall, "
        "ZahlungsBetrag, ZahlungsArt, Status, StatusDatum, RechnungsDatum) VALUES "
        "('VG00000001', 1, CURDATE() + INTERVAL 10 DAY, 1, 1234.56, 2, 2, NOW(), NOW()), "
        "('VG00000001', 1, CURDATE() - INTERVAL 20 DAY, 1, 39.9, 2, 2, NOW(), NOW())",
        "INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, MaxTeilnehmer) VALUES "
        "('KL00000001', 1, 'Rückengymnastik Aufbaukurs', '2026-01-01', 15)",
        "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, Zeit_Start, Zeit_Ende, "
        "SerieIntervall, Kursleiter_ID) VALUES ('TM00000001', 1, 'KL00000001', '2026-12-15', 1050, 1095, 2, "
        "'MA00000001')",
        "INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb, GueltigBis) "
        "VALUES "
        "('RR00000001', 1, 'TM00000001', '2026-12-15', '2027-12-14'), "
        "('RR00000002', 1, 'TM00000001', '2026-12-15', '2027-12-14')",
        // Rows for the lists of doctors, insurers, staff, the calendar and the documents.
        "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '82467', 'Garmisch-Partenkirchen')",
        "INSERT INTO tab_aerzte (Arzt_ID, Bezeichnung, Name_1, Name_2, VertragsArztNr, Strasse, Ort_ID) "
        "VALUES "
        "('MD00000001', 'Gemeinschaftspraxis für Orthopädie', 'Maximilian', 'Schönberger-Wittkowski', "
        "'123456789', 'Friedrich-Ebert-Straße 123', 1)",
        "INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID) VALUES "
        "('AD00000001', 1, 'Friedrich-Ebert-Straße 123', 1)",
        "INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR, Adress_ID) VALUES "
        "('108310400', 'AOK Baden-Württemberg Hauptverwaltung', '108310400', 'AD00000001')",
        "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Anrede_ID, Name_1, Name_2, Position, Abteilung, "
        "Strasse, "
        "Ort_ID, Geburtsdatum, KursleiterFlag) VALUES ('MA00000001', 2, 'Annemarie', "
        "'Schönberger-Wittkowski', "
        "'Physiotherapeutin', 'Rehabilitationssport', 'Friedrich-Ebert-Straße 123', 1, '1971-12-31', 1)",
        "INSERT INTO tab_mitarbeiter_kalender (Kalender_ID, Mitarbeiter_ID, Titel, Farbe) VALUES "
        "('KA00000001', 'MA00000001', 'Rehabilitationssport Gruppen', 43367)",
        "INSERT INTO tab_termine (Termin_ID, Source_ID, Datum, Zeit_Start, Zeit_Ende) VALUES "
        "('TM00000001', 'KA', CURDATE(), 600, 660)",
        "INSERT INTO tab_kalender_termine (Termin_ID, Kalender_ID, Bezeichnung) VALUES "
        "('TM00000001', 'KA00000001', 'Teambesprechung Rehabilitationssport')",
        "INSERT INTO tab_kunden_dokumente (Dokument_ID, Standort_ID, Kunden_ID, Bezeichnung, Dateiname, "
        "DocType) "
        "VALUES ('DO00000001', 1, 'KN00000001', 'Verordnung Rehabilitationssport', "
        "'Verordnung Dezember 2026.pdf', 3)"};
    // The statements go out singly and in the order of the list. That order does not put a
    // referenced row first: customers name Ort_ID 1 and prescriptions name doctor MD00000001
    // before tab_orte and tab_aerzte receive those rows, so the set is complete only after the
    // last statement. The text is decoded as UTF-8 because the literals hold umlauts and ß, which
    // take two bytes each. The word Tür in the remark is three characters in four bytes; read as
    // Latin-1 it would become four characters, which would spoil both the spelling and the lengths
    // the rows are made for.
    for (const char* sql : rows)
        connection.ExecSQL(QString::fromUtf8(sql));
}

/*
 * Seeds a database with the master rows a billing run works on, then gives tests static helpers
 * that build prescriptions on them and read the outcome back. AddProvided writes a prescription,
 * its visits and its provision row; AddVisits and Provide do the last two alone. SignVisits
 * selects and updates rows that already exist, so it comes after them. Entry builds the strings
 * that PrepareLauf hands to a run, and Rows returns the provision rows as text to compare.
 */
#pragma once

// Provided prescriptions written as the provision leaves them: one IK of block 7 for Rehasport
// and Funktionstraining at location 1, a catalogue position with a price change on 1 March
// 2024, one insurer with a seven-digit billing IK, one doctor and one insurance card.

#include "billing/billingrun.h"
#include "platform/signaturetext.h"
#include "support/dbfixture.h"

#include <QString>
#include <QStringList>

// The keys written by SetUp recur as literals in the helpers: IK_lfd 1, catalogue position
// 1/604503, insurer 1234567, doctor MD00000001 and card KV00000001. Change one and its other uses
// must follow.
class BillingRunFixture : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Both rows carry the same IK number and IK_ID and differ in IK_lfd and RezeptArtID; the
        // helpers below use only the first.
        exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                            "Beschreibung, IK_ID) VALUES "
                            "(1,1,1,'123456789','Rehasport',7),(2,1,2,'123456789','Funktionstraining',7)"));
        // Each price is held twice, as 16.50 in Wert and 1650 in WertInCent, so an edit has to
        // change both.
        exec(QStringLiteral(
            "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
            "WertInCent) VALUES (1,'604503','2023-01-01','allg. Rehasport',15.00,1500),"
            "(1,'604503','2024-03-01','allg. Rehasport',16.50,1650)"));
        exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR) VALUES "
                            "('1234567','Kasse Süd','1234567')"));
        exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                            "('MD00000001','Dr. Weiß','987654321')"));
        AddCard(QStringLiteral("KV00000001"), QStringLiteral("Müller \"Mü\""), QStringLiteral("Jürgen"),
                QStringLiteral("01021950"), QStringLiteral("1"));
    }

    static void exec(const QString& sql) { Conn().ExecSQL(sql); }

    // Every card belongs to customer KN00000001, the same one AddProvided writes. A further card
    // needs its own KVK_ID, which is then passed to AddProvided.
    static void AddCard(const QString& KVK_ID, const QString& Name, const QString& Vorname,
                        const QString& Geburt, const QString& Status)
    {
        // One arg call takes all five values and fills the markers in a single pass, so a "%1"
        // inside a value is not taken for a marker.
        exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                            "VersichertenNr, Familienname, Vorname, Strasse, Ortsname, PLZ, Geburtsdatum, "
                            "Versichertenstatus) VALUES (%1,1,'KN00000001','1234567','A123456789',%2,%3,"
                            "'Hauptstraße 5','Köln','50667',%4,%5)")
                 .arg(Conn().Literal(KVK_ID), Conn().Literal(Name), Conn().Literal(Vorname),
                      Conn().Literal(Geburt), Conn().Literal(Status)));
    }

    // A Rehasport prescription provided on Provision with the visits given as "yyyy-mm-dd" (or
    // "yyyy-mm-dd|Leistung").
    static void AddProvided(const QString& Rezept_ID, const QStringList& Visits,
                            const QString& Provision = QStringLiteral("2024-03-31"),
                            const QString& Stufe = QStringLiteral("bereitTA"),
                            const QString& KVK_ID = QStringLiteral("KV00000001"))
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, "
                 "BSNR, KVK_ID, IK_lfd, Ausstellungsdatum, GueltigAb, GueltigBis, GKZ, RehaKatNr, "
                 "RehaPosNr) VALUES (%1,1,'KN00000001',1,'MD00000001','123456700',%2,1,'2024-01-10',"
                 "'2024-01-15','2025-07-14','GKZ-4711',1,'604503')")
                 .arg(Conn().Literal(Rezept_ID), Conn().Literal(KVK_ID)));
        AddVisits(Rezept_ID, Visits);
        Provide(Rezept_ID, Provision, Stufe);
    }

    // Provision has to be a bare yyyy-mm-dd, because midnight is appended to it.
    static void Provide(const QString& Rezept_ID, const QString& Provision,
                        const QString& Stufe = QStringLiteral("bereitTA"))
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) "
                 "VALUES (%1,1,'2999-12-31',%2,%3,1)")
                 .arg(Conn().Literal(Rezept_ID), Conn().Literal(Stufe),
                      Conn().Literal(Provision + QStringLiteral(" 00:00:00"))));
    }

    static void AddVisits(const QString& Rezept_ID, const QStringList& Visits)
    {
        // The counter lives as long as the process and does not restart with a test, so no test
        // can count on its first visit being BV00000001.
        static int next = 0;
        for (const QString& v : Visits) {
            const QStringList parts = v.split(QLatin1Char('|'));
            // Leistung goes into the statement unquoted and must be a number. "2024-03-05|3" gives
            // 2024-03-05 10:00:00 with Leistung 3; without the "|" it is 2, but a trailing "|"
            // yields an empty value, not the default.
            exec(QStringLiteral(
                     "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                     "VALUES (%1,1,%2,%3,%4)")
                     .arg(Conn().Literal(QStringLiteral("BV%1").arg(++next, 8, 10, QLatin1Char('0'))),
                          Conn().Literal(Rezept_ID),
                          Conn().Literal(parts.value(0) + QStringLiteral(" 10:00:00")),
                          parts.value(1, QStringLiteral("2"))));
        }
    }

    // A signature as the pad stores it.
    static QString SignaturText(const QString& Signer)
    {
        TSignatureData d;
        d.Signer = Signer;
        d.PadSize = QSize(400, 100);
        d.Strokes = {{QPoint(20, 80), QPoint(200, 20), QPoint(380, 80)}};
        return d.ToText();
    }

    // The first Signed visits of the prescription (all of them by default) signed by the
    // customer, and the instructor's and provider's signatures linked to its provision.
    static void SignVisits(const QString& Rezept_ID, int Signed = 1000000)
    {
        // The earliest visits are signed first: with visits on 5, 12 and 19 March, Signed = 2
        // takes the 5th and 12th. Two visits on one day share the same time, so which of them
        // falls inside the limit is open.
        exec(
            QStringLiteral(
                "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS, Erfassungszeitpunkt) "
                "SELECT Verlauf_ID, 1, %1, Datum FROM tab_besuchsverlauf WHERE RKV_ID=%2 "
                "ORDER BY Datum LIMIT %3")
                .arg(Conn().Literal(SignaturText(QStringLiteral("Jürgen Müller"))), Conn().Literal(Rezept_ID))
                .arg(Signed));
        // The two IDs are fixed, so IGNORE lets a second prescription be signed in the same test;
        // both then share these signatures.
        exec(QStringLiteral(
                 "INSERT IGNORE INTO tab_rezepte_ar_dsig (Signatur_ID, DS, Erfassungszeitpunkt) VALUES "
                 "('UL00000001',%1,'2024-03-28 17:00:00'),('LB00000001',%2,'2024-03-29 08:15:00')")
                 .arg(Conn().Literal(SignaturText(QStringLiteral("Übungsleiterin"))),
                      Conn().Literal(SignaturText(QStringLiteral("Leitung")))));
        // Reaches every provision row of the prescription, and none if Provide has not run yet.
        exec(QStringLiteral(
                 "UPDATE tab_rezepte_ar SET Signatur_ID_UEL='UL00000001', Signatur_ID_LEB='LB00000001' "
                 "WHERE Rezept_ID=%1")
                 .arg(Conn().Literal(Rezept_ID)));
    }

    // The run of the fixture's IK over Entries, billing up to 31 March 2024 at 2 April 2024 09:30:15.
    static void PrepareLauf(TAbrechnungslauf& L, const QStringList& Entries)
    {
        L.SetIK(QStringLiteral("123456789"));
        L.RezeptArtID = 1;
        L.BisDatum = EncodeDate(2024, 3, 31);
        // A fixed time instead of the clock keeps whatever the run derives from it the same on
        // each execution.
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = Entries;
    }

    // Joins the parts without separators, StID padded to three digits: "RZ00000001" with the
    // defaults gives "RZ000000010011".
    static QString Entry(const QString& Rezept_ID, int StID = 1, int AR = 1)
    {
        return Rezept_ID + QStringLiteral("%1%2").arg(StID, 3, 10, QLatin1Char('0')).arg(AR);
    }

    // Stufe, AR_Bis, BN, EP, ATN and RN of the prescription's rows, "|"-joined per row.
    static QStringList Rows(const QString& Rezept_ID)
    {
        // NULL reads as "-", which keeps an unset number apart from an empty one. Sorting by
        // AR_Bis and then Stufe makes the result independent of the order of insertion.
        QStringList out;
        const TSqlRows rows = Conn().Select(
            QStringLiteral(
                "SELECT Stufe, AR_Bis, IFNULL(BN,'-'), IFNULL(EP,'-'), IFNULL(ATN,'-'), IFNULL(RN,'-') "
                "FROM tab_rezepte_ar WHERE Rezept_ID=%1 ORDER BY AR_Bis, Stufe")
                .arg(Conn().Literal(Rezept_ID)));
        for (const QVariantList& r : rows.Rows) {
            QStringList f;
            for (const QVariant& v : r)
                f << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
};

// The contract page's rules without the page: status line, control states, the end-date chain,
// the prescription binding, cost checks and editability, and the open amount's period.
#include "contracts/vertragsregeln.h"
#include "contracttesthelpers.h"

#include <gtest/gtest.h>

namespace {

// Runs the contract rules as plain function calls, with dates, codes and flags going in and small
// result structs, texts or booleans coming back. Apart from the short start-against-end check, the
// tests keep their cases in a local table and loop over it, so a new rule case is usually one more
// row. NullDate in a row means that the date is not set. The current day is handed in as an
// argument where a rule needs it, so results do not depend on the clock. The tests share no state
// and can run in any order.
TEST(VertragsRegeln, StatusLineByStateStartRenewalAndPause)
{
    // In state 0 a missing start outweighs the renewal flag: the third row has the flag set and
    // still reads "nicht aktiviert". A pause names its last day only when one is set. The unknown
    // state 7 gives an empty text in the default colour rather than an error.
    const struct
    {
        int istFertig;
        TDateTime ab;
        bool verlaengerung;
        TDateTime pauseEnde;
        const char* text;
        TColor color;
    } cases[] = {
        {0, D(2025, 1, 1), false, NullDate, "Vertrag ist aktiv", clGreen},
        {0, D(2025, 1, 1), true, NullDate, "Vertrag ist aktiv (mit Verlängerung)", clGreen},
        {0, NullDate, true, NullDate, "Vertrag ist nicht aktiviert", clMaroon},
        {1, D(2025, 1, 1), false, NullDate, "Vertrag ist abgelaufen!", clMaroon},
        {2, D(2025, 1, 1), false, NullDate, "Vertrag pausiert", clPurple},
        {2, D(2025, 1, 1), false, D(2025, 5, 31), "Vertrag pausiert (bis 31.05.2025)", clPurple},
        {7, D(2025, 1, 1), false, NullDate, "", clWindowText},
    };
    for (const auto& c : cases) {
        const TVertragStatusAnzeige a = VertragStatusAnzeige(c.istFertig, c.ab, c.verlaengerung, c.pauseEnde);
        // The table holds UTF-8 literals, and "Verlängerung" would not match if its bytes were
        // read as Latin-1.
        EXPECT_EQ(a.Text, QString::fromUtf8(c.text)) << c.istFertig;
        EXPECT_EQ(a.Color, c.color) << c.text;
    }
}

// The rows follow three conditions. The provider is open while nothing is billed, whatever the
// state. The start can change only in state 0. The end needs state 0 and a start, because without
// a start there is nothing to end; billing alone does not lock it.
TEST(VertragsRegeln, ControlStatesFollowStatusStartAndBilling)
{
    const struct
    {
        int istFertig;
        TDateTime ab;
        TDateTime billed;
        bool anbieter, beginn, ende;
    } cases[] = {
        {0, NullDate, NullDate, true, true, false},
        {0, D(2025, 1, 1), NullDate, true, true, true},
        // Once invoiced: the provider is fixed, the start only while none is set.
        {0, D(2025, 1, 1), D(2025, 3, 31), false, false, true},
        {0, NullDate, D(2025, 3, 31), false, true, false},
        {1, D(2025, 1, 1), NullDate, true, false, false},
        {2, D(2025, 1, 1), NullDate, true, false, false},
    };
    for (const auto& c : cases) {
        const TVertragControlStates s = VertragControlStates(c.istFertig, c.ab, c.billed);
        // These rows carry no name, so the trace prints the three inputs to tell which row failed.
        SCOPED_TRACE(testing::Message() << c.istFertig << ' ' << text(c.ab).toStdString() << ' '
                                        << text(c.billed).toStdString());
        EXPECT_EQ(s.Anbieter, c.anbieter);
        EXPECT_EQ(s.Beginn, c.beginn);
        EXPECT_EQ(s.Ende, c.ende);
    }
}

TEST(VertragsRegeln, StartAfterTheEndIsRefused)
{
    EXPECT_EQ(VertragsbeginnAblehnung(D(2025, 7, 1), D(2025, 6, 30)),
              QStringLiteral("Der Vertragsbeginn kann nicht nach dem Vertragsende liegen."));
    // Start and end on the same day is a valid one-day term, so the comparison must stay strict.
    // With an open end there is nothing to compare, and any start passes.
    EXPECT_TRUE(VertragsbeginnAblehnung(D(2025, 6, 30), D(2025, 6, 30)).isEmpty());
    EXPECT_TRUE(VertragsbeginnAblehnung(D(2025, 7, 1), NullDate).isEmpty());
}

// The rule first looks for a refusal and only then asks the user. An end of 31.12.2024 lies before
// the start and also in the past, yet only the refusal appears and no question is asked. Swapping
// the two would have the user confirm an end that is then rejected.
TEST(VertragsRegeln, EndDateChain)
{
    const QString past = QStringLiteral("Das neue Vertragsende liegt in der Vergangenheit.\r\n"
                                        "Dadurch wird der Vertrag beendet!\r\n\r\n");
    const QString notice =
        QStringLiteral("Das neue Vertragsende unterschreitet die Kündigungsfrist.\r\n\r\n");
    // Fixed day from which past and notice are measured. Three months from 10 April reach 10 July:
    // 30 June falls short and brings the notice, while 10 July itself is already far enough. An
    // end on 10 April is not past either.
    const TDateTime today = D(2025, 4, 10);
    const struct
    {
        const char* name;
        TDateTime neu;
        // The end before the change, which counts again when the new one is refused or cancelled.
        TDateTime vorher;
        TDateTime billed;
        // Notice period code; the empty string means that no notice is checked.
        const char* frist;
        bool ok; // the user's answer to a notice
        QString refusal;
        // Text the callback is expected to receive; empty means that the user must not be asked at
        // all.
        QString asked;
        // The two flags do not exclude each other. Cancelling 9 April goes back to 1 April, which
        // is itself past, so the old end is restored and the contract still ends.
        bool zurueck, beenden;
    } cases[] = {
        {"yesterday, OK", D(2025, 4, 9), D(2025, 12, 31), NullDate, "", true, {}, past, false, true},
        {"yesterday, Cancel", D(2025, 4, 9), D(2025, 12, 31), NullDate, "", false, {}, past, true, false},
        {"cancelled back to a past end",
         D(2025, 4, 9),
         D(2025, 4, 1),
         NullDate,
         "",
         false,
         {},
         past,
         true,
         true},
        {"today is no past", today, NullDate, NullDate, "", true, {}, {}, false, false},
        {"before the start",
         D(2024, 12, 31),
         D(2025, 12, 31),
         NullDate,
         "",
         true,
         QStringLiteral("Das Vertragsende kann nicht vor dem Vertragsbeginn liegen."),
         {},
         true,
         false},
        {"before the billed end, after the start",
         D(2025, 6, 30),
         D(2025, 12, 31),
         D(2025, 7, 31),
         "",
         true,
         QStringLiteral("Das Vertragsende kann nicht vor dem letzten Abrechnungsdatum liegen."),
         {},
         true,
         false},
        {"on the billed end",
         D(2025, 7, 31),
         D(2025, 12, 31),
         D(2025, 7, 31),
         "",
         true,
         {},
         {},
         false,
         false},
        {"within three months' notice, OK",
         D(2025, 6, 30),
         NullDate,
         NullDate,
         "0032",
         true,
         {},
         notice,
         false,
         false},
        {"within notice, Cancel",
         D(2025, 6, 30),
         D(2025, 12, 31),
         NullDate,
         "0032",
         false,
         {},
         notice,
         true,
         false},
        {"beyond the notice", D(2025, 7, 10), NullDate, NullDate, "0032", true, {}, {}, false, false},
        {"past and within notice",
         D(2025, 4, 1),
         NullDate,
         NullDate,
         "0011",
         true,
         {},
         past + notice,
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString asked;
        const TVertragsendeFolge f =
            VertragsendeFolge(c.neu, c.vorher, D(2025, 1, 1), c.billed, today, QString::fromLatin1(c.frist),
                              [&](const QString& text) {
                                  // Overwrites instead of appending, so the row expecting both
                                  // texts passes only if the past warning and the notice arrive
                                  // together in one question, past first.
                                  asked = text;
                                  return c.ok;
                              });
        EXPECT_EQ(f.Ablehnung, c.refusal);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(f.Zurueck, c.zurueck);
        EXPECT_EQ(f.Beenden, c.beenden);
    }
}

// One stored number serves two controls: 0 is no binding, 1 is the "sofort" box, and from 2 on it
// is a day of the month plus one, so 17 shows " 16." and 32 shows " 31.". The value 1 maps to list
// key 0, which leaves the list on " ---" while the box is ticked.
TEST(VertragsRegeln, BindingValueToBoxAndList)
{
    const struct
    {
        int endetMitVO;
        bool sofort;
        int key;
        const char* shown;
    } cases[] = {
        {0, false, 0, " ---"},   {1, true, 0, " ---"},    {2, false, 2, " 01."},
        {17, false, 17, " 16."}, {32, false, 32, " 31."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BindungSofort(c.endetMitVO), c.sofort) << c.endetMitVO;
        EXPECT_EQ(BindungTagSchluessel(c.endetMitVO), c.key) << c.endetMitVO;
        EXPECT_EQ(BindungTagText(BindungTagSchluessel(c.endetMitVO)), QLatin1String(c.shown)) << c.endetMitVO;
    }
    const QStringList unchecked = BindungSofortUnchecked().split(QLatin1Char(';'));
    // The stored values run from 0 to 32, which is 33 numbers; without 1, the one that ticks the
    // box, 32 remain.
    EXPECT_EQ(unchecked.size(), 32);
    EXPECT_FALSE(unchecked.contains(QStringLiteral("1")));
    EXPECT_TRUE(unchecked.contains(QStringLiteral("0")) && unchecked.contains(QStringLiteral("32")));

    EXPECT_FALSE(HatVerordnung(QString()));
    // The key of the pick row counts as no prescription, just like an empty id.
    EXPECT_FALSE(HatVerordnung(AuswahlKey));
    EXPECT_TRUE(HatVerordnung(QStringLiteral("RR00000001")));
    EXPECT_EQ(VerordnungInfoText(VerordnungArtText(1, false), D(2025, 1, 1), D(2025, 12, 31),
                                 QStringLiteral("12 von 50")),
              QStringLiteral("Rehabilitationssport 01.01.2025 - 31.12.2025 VRE: 12 von 50"));
    // Without a prescription the text stands alone: null dates and an empty count add neither a
    // date range nor a "VRE:" part.
    EXPECT_EQ(VerordnungInfoText(VerordnungArtText(0, true), NullDate, NullDate, QString()),
              QStringLiteral("--- mit keiner Verordnung verknüpft ---"));
}

// The stored code is the period kind plus 10 for IV and 20 for IG, so 42 is kind 12 with both and
// 45 is kind 15 with both. A set IG is 2, not 1; 0 means not set, and -1 means that the kind has
// no flags, as with 10.
TEST(VertragsRegeln, CostIntervalColumnsRoundTrip)
{
    // Stored code -> period kind, IV, IG.
    const int cases[][4] = {{10, 10, -1, -1}, {12, 12, 0, 0}, {22, 12, 1, 0}, {32, 12, 0, 2},
                            {42, 12, 1, 2},   {18, 18, 0, 0}, {45, 15, 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(KostenIntervallArt(c[0]), c[1]) << c[0];
        EXPECT_EQ(KostenImVoraus(c[0]), c[2]) << c[0];
        EXPECT_EQ(KostenImGanzen(c[0]), c[3]) << c[0];
        // Puts the three parts together again and expects the code they came from. With every date
        // null, no date check can refuse the item first.
        const TKostenPruefung p =
            PruefeKostenPosten(10, NullDate, NullDate, NullDate, NullDate, c[1], c[2], c[3]);
        EXPECT_TRUE(p.Fehler.isEmpty());
        EXPECT_EQ(p.Intervall, c[0]);
    }
    int iv = -1, ig = -1;
    // The flags are changed in place. Going from a kind without flags to 12 turns -1 into 0, so
    // they can be set from then on; going from 12 to 13 keeps flags already set; going to 10 drops
    // them to -1.
    KostenFlagsNachArt(12, iv, ig);
    EXPECT_EQ(iv, 0);
    EXPECT_EQ(ig, 0);
    iv = 1, ig = 2;
    KostenFlagsNachArt(13, iv, ig);
    EXPECT_EQ(iv, 1);
    EXPECT_EQ(ig, 2);
    KostenFlagsNachArt(10, iv, ig);
    EXPECT_EQ(iv, -1);
    EXPECT_EQ(ig, -1);
}

// With billing up to 31 March, a changed or new start must be 1 April or later, while an end may
// still fall on 31 March but not on the 30th. Amounts are accepted up to and including 1000000 and
// refused below zero.
TEST(VertragsRegeln, CostChecksOfAContractBilledToEndOfMarch)
{
    const TDateTime billed = D(2025, 3, 31);
    const struct
    {
        const char* name;
        double betrag;
        // vonAlt is the start before the edit. An unchanged start passes although it lies in
        // billed time; otherwise a billed item could no longer be given an end. Null marks a new
        // item, which has no such exemption.
        TDateTime von, vonAlt, bis;
        int art;
        const char* fehler;
        // Which date has to go back to its former value. A start after the end resets both, since
        // either could be the wrong one; a bad amount or period kind resets neither.
        bool vonZurueck, bisZurueck;
        int intervall;
    } cases[] = {
        {"new item from 1 April", 10, D(2025, 4, 1), NullDate, NullDate, 12, "", false, false, 12},
        {"start moved to 31 March", 10, D(2025, 3, 31), D(2025, 4, 1), NullDate, 12,
         "Kalkulation: Beginn des Kostenzeitraums ungültig", true, false, 10},
        {"billed item keeps its start", 10, D(2025, 1, 1), D(2025, 1, 1), D(2025, 6, 30), 12, "", false,
         false, 12},
        {"end inside the billed time", 10, D(2025, 1, 1), D(2025, 1, 1), D(2025, 3, 30), 12,
         "Kalkulation: Ende des Kostenzeitraums ungültig", false, true, 10},
        {"end on the billed end", 10, D(2025, 1, 1), D(2025, 1, 1), D(2025, 3, 31), 12, "", false, false, 12},
        {"start after end", 10, D(2025, 6, 1), NullDate, D(2025, 5, 31), 12,
         "Kalkulation: Kostenzeitraum ungültig", true, true, 10},
        {"exactly a million", 1000000, D(2025, 4, 1), NullDate, NullDate, 10, "", false, false, 10},
        {"a cent more", 1000000.01, D(2025, 4, 1), NullDate, NullDate, 10,
         "Kalkulation: Kostenbetrag ungültig", false, false, 10},
        {"negative", -0.01, D(2025, 4, 1), NullDate, NullDate, 10, "Kalkulation: Kostenbetrag ungültig",
         false, false, 10},
        {"no period kind", 10, D(2025, 4, 1), NullDate, NullDate, 19,
         "Kalkulation: Kosten-Intervall ungültig", false, false, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TKostenPruefung p = PruefeKostenPosten(c.betrag, c.von, c.vonAlt, c.bis, billed, c.art, 0, 0);
        EXPECT_EQ(p.Fehler, QString::fromUtf8(c.fehler));
        EXPECT_EQ(p.VonZurueck, c.vonZurueck);
        EXPECT_EQ(p.BisZurueck, c.bisZurueck);
        // A refused item has no code worth comparing, so the last column of the rows with an error
        // text is not checked.
        if (p.Fehler.isEmpty()) {
            EXPECT_EQ(p.Intervall, c.intervall);
        }
    }
    // IV and IG on a monthly item: tens digit 4; a once-only item never carries them.
    const TKostenPruefung both = PruefeKostenPosten(5, NullDate, NullDate, NullDate, NullDate, 12, 1, 2);
    EXPECT_EQ(both.Intervall, 42);
    const TKostenPruefung once = PruefeKostenPosten(5, NullDate, NullDate, NullDate, NullDate, 10, 1, 2);
    EXPECT_EQ(once.Intervall, 10);
    EXPECT_EQ(once.ImVoraus, -1);
    EXPECT_EQ(once.ImGanzen, -1);
}

// An item starting after the billed end is fully open. One that reaches into billed time keeps
// only its end editable, and only while that end is open or not before the billed end: 31 March
// can still be moved, 28 February is final. A missing start counts as reaching back into billed
// time.
TEST(VertragsRegeln, CostEditabilityAroundTheBilledEnd)
{
    const TDateTime billed = D(2025, 3, 31);
    const struct
    {
        const char* name;
        TDateTime von, bis, billed;
        // grund is the answer for five columns at once; bis_ is the one for the end column, named
        // apart from the date bis.
        bool grund, bis_, flags;
    } cases[] = {
        {"nothing billed", D(2025, 1, 1), NullDate, NullDate, true, true, true},
        {"starts after the billed end", D(2025, 4, 1), NullDate, billed, true, true, true},
        {"billed, open end", D(2025, 1, 1), NullDate, billed, false, true, false},
        {"billed, end after", D(2025, 1, 1), D(2025, 6, 30), billed, false, true, false},
        {"billed, end on the billed end", D(2025, 1, 1), D(2025, 3, 31), billed, false, true, false},
        {"billed, ended before", D(2025, 1, 1), D(2025, 2, 28), billed, false, false, false},
        {"open start counts as billed", NullDate, NullDate, billed, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (TKostenSpalte s : {ksGrund, ksBezeichnung, ksBetrag, ksVon, ksIntervall})
            EXPECT_EQ(KostenSpalteEditierbar(s, c.von, c.bis, c.billed), c.grund) << s;
        EXPECT_EQ(KostenSpalteEditierbar(ksBis, c.von, c.bis, c.billed), c.bis_);
        // The IV and IG cells are never typed into, even on an item that is otherwise free;
        // whether they can be switched is a separate question, answered by KostenFlagsUmschaltbar.
        EXPECT_FALSE(KostenSpalteEditierbar(ksImVoraus, c.von, c.bis, c.billed));
        EXPECT_FALSE(KostenSpalteEditierbar(ksImGanzen, c.von, c.bis, c.billed));
        EXPECT_EQ(KostenFlagsUmschaltbar(c.von, c.billed), c.flags);
        EXPECT_EQ(KostenLoeschbar(c.von, c.billed), c.flags);
    }
}

// The period starts the day after the billed end, or at the contract's start if nothing is billed,
// and runs to the end of the payment interval that holds the current day. Unbilled intervals add
// up: a contract year from 10.03.2025 seen on 20.03.2026 is open until 09.03.2027. If the billed
// end is still ahead, the next interval is taken, so billed to 31 March and seen on 20 March gives
// all of April.
TEST(VertragsRegeln, OpenAmountPeriod)
{
    const struct
    {
        const char* name;
        TDateTime heute, ab, billed;
        int zahlung;
        const char* meldung;
        TDateTime von, bis;
    } cases[] = {
        {"monthly from 15 March seen on 20 March", D(2025, 3, 20), D(2025, 3, 15), NullDate, 12, "",
         D(2025, 3, 15), D(2025, 3, 31)},
        {"not activated", D(2025, 3, 20), NullDate, NullDate, 12, "Der Vertrag ist\r\nnicht aktiv", NullDate,
         NullDate},
        {"no payment interval", D(2025, 3, 20), D(2025, 3, 15), NullDate, 0,
         "Bitte eine\r\nZahlweise auswählen", NullDate, NullDate},
        {"billed to March, seen in March", D(2025, 3, 20), D(2025, 1, 1), D(2025, 3, 31), 12, "",
         D(2025, 4, 1), D(2025, 4, 30)},
        {"quarterly, billed to March, seen in May", D(2025, 5, 20), D(2025, 1, 1), D(2025, 3, 31), 13, "",
         D(2025, 4, 1), D(2025, 6, 30)},
        {"contract year", D(2026, 3, 10), D(2025, 3, 15), NullDate, 16, "", D(2025, 3, 15), D(2026, 3, 14)},
        {"contract year, second year", D(2026, 3, 20), D(2025, 3, 10), NullDate, 16, "", D(2025, 3, 10),
         D(2027, 3, 9)},
        // From Saturday 1 March: the first two-week period ends on Sunday 9 March, the next on 23 March.
        {"every two weeks", D(2025, 3, 20), D(2025, 3, 1), NullDate, 17, "", D(2025, 3, 1), D(2025, 3, 23)},
        {"every four weeks", D(2025, 3, 20), D(2025, 3, 1), NullDate, 18, "", D(2025, 3, 1), D(2025, 3, 23)},
        {"every four weeks, seen later", D(2025, 3, 24), D(2025, 3, 1), NullDate, 18, "", D(2025, 3, 1),
         D(2025, 4, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TOffeneForderungZeitraum z = OffeneForderungZeitraum(c.heute, c.ab, c.billed, c.zahlung);
        EXPECT_EQ(z.Meldung, QString::fromUtf8(c.meldung));
        // A message and an amount exclude each other; with a message both dates stay null.
        EXPECT_EQ(z.Berechnen, z.Meldung.isEmpty());
        EXPECT_EQ(text(z.Von), text(c.von));
        EXPECT_EQ(text(z.Bis), text(c.bis));
    }
    // The amount is counted in cents: 1234 at a share of 1 out of 1 reads "12,34 EUR".
    const TOffeneForderungText t =
        OffeneForderungText(D(2025, 3, 15), D(2025, 3, 31), TKostenBetrag::Anteil(1234, 1, 1));
    EXPECT_EQ(t.Ab, QStringLiteral("15.03.2025"));
    EXPECT_EQ(t.Bis, QStringLiteral("31.03.2025"));
    EXPECT_EQ(t.Betrag, QStringLiteral("12,34 EUR"));
    // An end before the start means that nothing is open, so end and amount show a dash instead of
    // a reversed period.
    const TOffeneForderungText none = OffeneForderungText(D(2025, 4, 1), D(2025, 3, 31), TKostenBetrag());
    EXPECT_EQ(none.Bis, QStringLiteral(" - "));
    EXPECT_EQ(none.Betrag, QStringLiteral(" - "));
}

} // namespace

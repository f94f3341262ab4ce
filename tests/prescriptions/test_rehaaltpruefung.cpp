// The check before saving a prescription of the older form, over the record's values.
#include "prescriptions/rehaaltpruefung.h"

#include <gtest/gtest.h>

#include <functional>

using namespace reha;

namespace {

// A fixed day, so the cases give the same result whenever they run. Whole numbers added to it are
// days, fractions are times of day.
const TDateTime Heute = EncodeDate(2025, 3, 12);

// A Rehasport prescription the check has nothing to say about.
TAltPruefWerte complete(int kind = 1)
{
    TAltPruefWerte w;
    w.Kind = kind;
    // The current moment carries a time, 0.45 of a day or 10:48. The case with an approval at 0.9,
    // which is 21:36 of the same day, still has to pass, so the check must compare days and not
    // moments.
    w.Heute = Heute + 0.45;
    w.Sportart = 1;
    w.UebungseinheitenEmpfohlen = 1;
    // Goes with GueltigAb: an approval without its date is finding 10, a date without an approval
    // is finding 15.
    w.EinheitenUndLaufzeit = 1;
    // Kind 2 needs a weekly count here, or finding 16 would turn up in each of its cases; kind 1
    // passes with 0.
    w.DurchfuehrungProWoche = kind == 2 ? 2 : 0;
    w.GueltigAb = EncodeDate(2025, 3, 1);
    w.GueltigBis = EncodeDate(2026, 9, 1);
    // Must agree with GueltigBis: the tick without a date is finding 17, the date without the tick
    // finding 18, and both block the save.
    w.istLaengstensBis = true;
    return w;
}

} // namespace

TEST(RehaAltPruefung, FindingsBlockOrHint)
{
    // Each case breaks one rule, or just misses breaking it, in an otherwise complete record, so a
    // finding in the result can only come from that change.
    const struct
    {
        const char* name;
        int kind;
        std::function<void(TAltPruefWerte&)> change;
        // The numbers of the expected findings, blocking ones and hints together. The lists are
        // compared element by element, so the order counts.
        QList<int> befunde;
        bool speichern;
        // The number of the finding whose field gets the focus. It is -1 without findings, but
        // also when finding 15 or 16 stands alone.
        int fokus;
    } cases[] = {
        {"complete Rehasport", 1, [](TAltPruefWerte&) {}, {}, true, -1},
        {"complete Funktionstraining", 2, [](TAltPruefWerte&) {}, {}, true, -1},
        {"längstens bis ticked without a date",
         1,
         [](TAltPruefWerte& w) { w.GueltigBis = NullDate; },
         {17},
         false,
         17},
        {"a date without längstens bis",
         1,
         [](TAltPruefWerte& w) { w.istLaengstensBis = false; },
         {18},
         false,
         18},
        {"approval date tomorrow", 1, [](TAltPruefWerte& w) { w.GueltigAb = Heute + 1; }, {12}, false, 12},
        {"approval date today with a time",
         1,
         [](TAltPruefWerte& w) { w.GueltigAb = Heute + 0.9; },
         {},
         true,
         -1},
        {"approval after the end, Rehasport",
         1,
         [](TAltPruefWerte& w) {
             // The end lies one day before the approval. Both days are before Heute, so finding 12
             // for a future approval cannot join in.
             w.GueltigAb = EncodeDate(2025, 3, 10);
             w.GueltigBis = EncodeDate(2025, 3, 9);
         },
         {11},
         false,
         11},
        {"approval after the end, Funktionstraining",
         2,
         [](TAltPruefWerte& w) {
             // The same dates as in the Rehasport case above, yet nothing is found: the order of
             // approval and end is checked for kind 1 only.
             w.GueltigAb = EncodeDate(2025, 3, 10);
             w.GueltigBis = EncodeDate(2025, 3, 9);
         },
         {},
         true,
         -1},
        {"3 sessions, reason of blanks",
         1,
         [](TAltPruefWerte& w) {
             // Three sessions a week call for a reason, and a text of blanks counts as none.
             w.EmpfAnzProWoche = 3;
             w.BegruendungDurchfuehrungProWoche = QStringLiteral("   ");
         },
         {2},
         false,
         2},
        {"participation already running from tomorrow",
         1,
         [](TAltPruefWerte& w) { w.Erstteilnahme = Heute + 1; },
         {0},
         false,
         0},
        {"planned start in the past, unchanged",
         1,
         [](TAltPruefWerte& w) { w.GeplanteErstteilnahme = w.GeplanteErstteilnahmeGespeichert = Heute - 10; },
         {},
         true,
         -1},
        {"planned start changed into the past",
         1,
         [](TAltPruefWerte& w) {
             // Stored is 2 March, entered is 7 March, both past. The hint comes because the value
             // changed; the case before, with equal values, stays silent.
             w.GeplanteErstteilnahmeGespeichert = Heute - 10;
             w.GeplanteErstteilnahme = Heute - 5;
         },
         {1},
         true,
         1},
        {"planned start set in the past",
         1,
         [](TAltPruefWerte& w) { w.GeplanteErstteilnahme = Heute - 1; },
         {1},
         true,
         1},
        {"break-off before the last visit",
         1,
         [](TAltPruefWerte& w) {
             // Broken off on 9 March, last visit on 11 March: a contradiction that is only hinted
             // at, so the save goes through.
             w.AbgebrochenAm = Heute - 3;
             w.LetzterBesuch = Heute - 1;
         },
         {19},
         true,
         19},
        {"break-off on the day of the last visit",
         1,
         [](TAltPruefWerte& w) {
             // The visit at 16:48 is later than the break-off at midnight, but on the same day, so
             // there is no finding.
             w.AbgebrochenAm = Heute - 1;
             w.LetzterBesuch = Heute - 1 + 0.7;
         },
         {},
         true,
         -1},
        {"no sport, Rehasport", 1, [](TAltPruefWerte& w) { w.Sportart = 0; }, {4}, true, 4},
        {"no sport, Funktionstraining", 2, [](TAltPruefWerte& w) { w.Sportart = 0; }, {3}, true, 3},
        {"other sport without name", 1, [](TAltPruefWerte& w) { w.Sportart = 16; }, {6}, true, 6},
        {"name without other sport",
         1,
         [](TAltPruefWerte& w) { w.SonstigerEmpfohlenerRehasport = QStringLiteral("Yoga"); },
         {5},
         true,
         5},
        {"longer duration without diseases",
         1,
         [](TAltPruefWerte& w) { w.UebungseinheitenEmpfohlen = 2; },
         {7},
         true,
         7},
        {"diseases without longer duration, Rehasport",
         1,
         [](TAltPruefWerte& w) { w.Sonderfaelle = 4; },
         {8},
         true,
         8},
        {"diseases without longer duration, Funktionstraining",
         2,
         [](TAltPruefWerte& w) { w.Sonderfaelle = 4; },
         {9},
         true,
         9},
        {"no recommendation, Rehasport",
         1,
         [](TAltPruefWerte& w) { w.UebungseinheitenEmpfohlen = 0; },
         {13},
         true,
         13},
        {"no recommendation, Funktionstraining",
         2,
         [](TAltPruefWerte& w) { w.UebungseinheitenEmpfohlen = 0; },
         {14},
         true,
         14},
        {"approval date without approval",
         1,
         [](TAltPruefWerte& w) { w.EinheitenUndLaufzeit = 0; },
         {15},
         true,
         -1},
        {"Funktionstraining approved without weekly sessions",
         2,
         [](TAltPruefWerte& w) { w.DurchfuehrungProWoche = 0; },
         {16},
         true,
         -1},
        {"approval without its date", 1, [](TAltPruefWerte& w) { w.GueltigAb = NullDate; }, {10}, true, 10},
        // Blocking findings alone are listed; the hints wait for the next save.
        {"blocking and hints together",
         1,
         [](TAltPruefWerte& w) {
             // Gives one blocking finding, 17, between the hints 4 and 19. Befunde still holds all
             // three, and the focus goes to 19 although 17 is what stops the save.
             w.Sportart = 0;
             w.GueltigBis = NullDate;
             w.AbgebrochenAm = Heute - 3;
             w.LetzterBesuch = Heute;
         },
         {4, 17, 19},
         false,
         19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so no change leaks into the next one.
        TAltPruefWerte w = complete(c.kind);
        c.change(w);
        const TAltPruefung p = PruefeAltesFormular(w);
        EXPECT_EQ(p.Befunde, c.befunde);
        EXPECT_EQ(p.Speichern(), c.speichern);
        EXPECT_EQ(p.Fokus, c.fokus);
        // The message has to be empty exactly when there are no findings; hints that let the save
        // through still need a text.
        EXPECT_EQ(p.Meldung().isEmpty(), c.befunde.isEmpty());
    }
}

// The message lists the blocking findings in their order, or else the hints in theirs.
TEST(RehaAltPruefung, MessagesListTheLinesInTheirOrder)
{
    // Three blocking findings, 18, 12 and 0, are set in the reverse of the order in which the
    // message must list them, plus the missing sport as a hint.
    TAltPruefWerte w = complete();
    w.istLaengstensBis = false;
    w.GueltigAb = Heute + 2;
    w.Erstteilnahme = Heute + 1;
    w.Sportart = 0;
    TAltPruefung p = PruefeAltesFormular(w);
    EXPECT_EQ(p.Meldung().toStdString(), "Das Rezept kann so nicht gespeichert werden. Folgende Angaben "
                                         "fehlen oder sind nicht korrekt:\n\r\n\r"
                                         "Bereits erfolgte Erstteilnahme in der Zukunft\n\r"
                                         "Das Genehmigungsdatum darf nicht in der Zukunft liegen\n\r"
                                         "\"ist längstens bis\" nicht angewählt");
    // The missing sport is a hint, but with blocking findings present the list of hints stays
    // empty.
    EXPECT_TRUE(p.Hinweise.isEmpty());

    // Hints only, for kind 2. The expected order is not that of the numbers: the planned start,
    // finding 1, comes last. The missing recommendation and the special case together yield a
    // single line, so six changes make five lines.
    w = complete(2);
    w.Sportart = 0;
    w.UebungseinheitenEmpfohlen = 0;
    w.Sonderfaelle = 1;
    w.GeplanteErstteilnahme = Heute - 2;
    w.GueltigAb = NullDate;
    w.DurchfuehrungProWoche = 0;
    p = PruefeAltesFormular(w);
    EXPECT_TRUE(p.Speichern());
    EXPECT_EQ(p.Meldung().toStdString(),
              "Bitte beachten folgende Angaben fehlen oder sind nicht korrekt:\n\r\n\r"
              "Empfohlene Funktionstrainingsart\n\r"
              "24 Monate nur bei (ggf., sonst Sonderfälle entfernen)\n\r"
              "Anzahl wöchentlicher Übungsveranstaltungen fehlt\n\r"
              "Genehmigungsdatum fehlt\n\r"
              "Voraussichtliche Erstteilnahme in der Vergangenheit");
    // Of the findings present, the approval-date picker comes last in the focus order.
    EXPECT_EQ(p.Fokus, 10);
}

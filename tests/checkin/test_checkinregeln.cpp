// The rules a swiped customer's entries run through, on entries built in memory.
#include "checkin/checkinout/kunde.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace CheckIn;
using Kunde = CheckIn::TKunde;

namespace {

// Wednesday, 11 March 2026.
TDateTime at(int hour, int minute, int day = 11)
{
    return EncodeDateTime(2026, 3, day, hour, minute, 0, 0);
}

// Appends an entry to the customer and returns a reference to it. The list holds pointers, so the
// reference stays valid when more entries are added, but not once the rules drop the entry. Kind 1
// is a Rehasport prescription and 0 a contract.
TRezept& entry(Kunde& k, const QString& id, int art, const QString& verordnung = QString())
{
    auto r = std::make_unique<TRezept>();
    r->strRezept_ID = id;
    r->RezeptArtID = art;
    r->Verordnung_ID = verordnung;
    r->RezeptArt = art == 1 ? QStringLiteral("Rehabilitationssport") : QStringLiteral("Vertrag");
    r->ModellName = art == 0 ? QStringLiteral("Fit") : QString();
    r->Kunde = &k;
    // Copied at once, so a test has to set checkInZeit before it calls entry().
    r->TimeStampLeistung = k.checkInZeit;
    k.RezeptListe.push_back(std::move(r));
    return *k.RezeptListe.back();
}

// A Rehasport service: 20 units, 2 a week.
TLeistung2& reha(TRezept& r, int dpz = 2, int zaehler = 0, int tndw = 0)
{
    auto l = std::make_unique<TLeistung2>();
    l->Heilmittel = QStringLiteral("Verordnung: Rehasport");
    l->DPZ = dpz;
    l->DPZ_Art = QStringLiteral("Woche");
    l->istRezept = true;
    l->Verordnungsmenge = 20;
    l->Zaehler = zaehler;
    // Kept in step with the counter: 5 used units leave 15. A test that changes one by hand has to
    // change the other.
    l->Restmenge = 20 - zaehler;
    l->TNdW = tndw;
    l->Leistung_ID = 1;
    // All weekday bits are set, so by default no day is excluded. Bits are numbered with Sunday as
    // 1, which makes Monday 1 << 2, Tuesday 1 << 3 and Wednesday 1 << 4.
    l->Wochentage = 255;
    l->GueltigAb = EncodeDate(2026, 1, 1);
    r.Leistungen2.push_back(std::move(l));
    return *r.Leistungen2.back();
}

// A contract service without a weekly count. The slot becomes its Leistung_ID, from which
// LeistungBits later forms its bit.
TLeistung2& flatrate(TRezept& r, int slot = 1)
{
    auto l = std::make_unique<TLeistung2>();
    l->Heilmittel = QStringLiteral("Geräte");
    l->DPZ_Art = QStringLiteral("Flatrate");
    l->istFlatrate = true;
    l->Leistung_ID = slot;
    r.Leistungen2.push_back(std::move(l));
    return *r.Leistungen2.back();
}

// Runs the stages in their working order: services that do not count today are taken out, those
// left get their locks, and last a contract takes in the prescription it names. Courses have to be
// read with KursItemsLesen before this.
void runRules(Kunde& k, const TCheckInParams& p = {})
{
    // The callback supplies the date for services corrected for billing. The fixed 01.03.2026
    // comes back in the text of that case.
    LeistungenFiltern(k, p, [](const QString&) { return QStringLiteral("01.03.2026"); });
    SetWarnungen(k, p);
    Vertraege_Gruppieren(k);
}

} // namespace

// A locked service stays in the list and only carries a flag, unlike the services in the next
// test, which are removed with their entry.
TEST(CheckInRules, LockReasonsAndTheirTexts)
{
    struct Case
    {
        const char* name;
        int dpz, tndw;
        int kursStart; // minutes, -1 none
        TDateTime zeit;
        bool ignoreKurszeit;
        int expected;
        const char* text;
    };
    // The pairs sit right at the limits. One visit of two is free and two of two are locked, while
    // 0 of 0 counts as an absent recommendation and not as a full week. A course at minute 600
    // starts at 10:00 and opens from 09:30 to 10:30, so 09:29 and 10:31 are locked and 09:30 is
    // not.
    const Case cases[] = {
        {"free", 2, 1, -1, at(9, 45), true, 0, ""},
        {"week full", 2, 2, -1, at(9, 45), true, wDPZ,
         "mehr Einheiten als empfohlen/genehmigt im angegebenen Zeitraum\n\r"},
        {"no weekly count", 0, 0, -1, at(9, 45), true, wOhneDPZ,
         "Anzahl empfohlener Übungsstunden pro Woche nicht angegeben (bitte Nachtragen)\n\r"},
        {"before the window", 2, 0, 600, at(9, 29), false, wUhrzeitAb, "darf erst ab 09:30 einchecken\n\r"},
        {"inside the window", 2, 0, 600, at(9, 30), false, 0, ""},
        {"after the window", 2, 0, 600, at(10, 31), false, wUhrzeitBis, "darf nur bis 10:30 einchecken\n\r"},
        {"window ignored", 2, 0, 600, at(8, 0), true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kunde k;
        k.checkInZeit = c.zeit;
        TRezept& r = entry(k, QStringLiteral("RR00000001"), 1);
        TLeistung2& l = reha(r, c.dpz, 0, c.tndw);
        TCheckInParams p;
        p.IgnoreKursZeit = c.ignoreKurszeit;
        // The item is built before the rules run, as the time lock is worked out from the course.
        // Negative starts skip it, so those cases have no course at all.
        if (c.kursStart >= 0)
            KursItemsLesen(k, r, l, QStringLiteral("%1,0,4,00000001,1,1").arg(c.kursStart), p);
        runRules(k, p);
        ASSERT_EQ(k.getAnzRezepte(), 1);
        EXPECT_EQ(l.Warnungen, c.expected);
        EXPECT_EQ(WarnungenText(r, l), QString::fromUtf8(c.text));
    }
}

// Each case spoils one property of an otherwise valid service. Some leave a reason code, some a
// line for the customer and some both, so the two are checked apart.
TEST(CheckInRules, DroppedServicesSayWhy)
{
    struct Case
    {
        const char* name;
        // Receives both the service and its entry, because the certified case has to change the
        // entry as well.
        std::function<void(TLeistung2&, TRezept&)> setup;
        TCheckInParams params;
        int grund;
        const char* line; // the line's end, empty for none
    };
    TCheckInParams zert;
    zert.ZertKursMsg = true;
    const Case cases[] = {
        {"done today", [](TLeistung2& l, TRezept&) { l.AnzHeute = 1; }, {}, GrundHeuteErledigt, ""},
        {"ill today",
         [](TLeistung2& l, TRezept&) { l.Abwesenheit = 1; },
         {},
         0,
         "Ist heute für die Leistung \"Verordnung: Rehasport\" krank gemeldet!"},
        {"starts tomorrow",
         [](TLeistung2& l, TRezept&) { l.GueltigAb = EncodeDate(2026, 3, 12); },
         {},
         GrundNochNichtGueltig,
         " mit Kostenübernahme am 12.03.2026 wurde ignoriert da noch nicht aktiv!"},
        {"ended yesterday",
         [](TLeistung2& l, TRezept&) { l.GueltigBis = EncodeDate(2026, 3, 10); },
         {},
         GrundAbgelaufen,
         " war längstens bis 10.03.2026 gültig!"},
        {"used up",
         [](TLeistung2& l, TRezept&) {
             // Both values change together, so the service looks like one whose 20 units were
             // really used.
             l.Zaehler = 20;
             l.Restmenge = 0;
         },
         {},
         0,
         " gültig vom 01.01.2026 bis k.A. aufgebraucht!"},
        {"corrected for billing",
         [](TLeistung2& l, TRezept&) { l.noCIO = 1; },
         {},
         0,
         " ist für die Abrechnung korrigiert und darf erst nach dem 01.03.2026 wieder eingecheckt werden!"},
        // A certified course on Tuesday: its service goes on Wednesday.
        {"certified course on another day",
         [](TLeistung2& l, TRezept& r) {
             // The fixed course day is what makes the weekday count. Without it the service would
             // stay, as the contract test on another weekday shows.
             r.KurstagFix = true;
             l.Wochentage = 1 << 3;
         },
         zert, 0, "Der zertifizierte Kurs  darf heute nicht besucht werden!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kunde k;
        k.checkInZeit = at(9, 45);
        TRezept& r = entry(k, QStringLiteral("RR00000001"), 1);
        // The service is passed straight on and no reference to it is kept, since the rules remove
        // it together with the entry.
        c.setup(reha(r), r);
        runRules(k, c.params);
        EXPECT_EQ(k.getAnzRezepte(), 0) << "the entry goes with its only service";
        EXPECT_EQ(k.GrundInaktiv, c.grund);
        const QStringList lines = k.InfoLines();
        if (QByteArray(c.line).isEmpty())
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('|')).toStdString();
        else {
            ASSERT_EQ(lines.size(), 1);
            // Only the end is compared, so the words that name the prescription in front of it may
            // change without breaking the case.
            EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(c.line))) << lines[0].toStdString();
        }
    }
}

TEST(CheckInRules, CertifiedCourseNoticeComesOncePerCustomerAndOnlyWhenWanted)
{
    for (bool wanted : {false, true}) {
        Kunde k;
        k.checkInZeit = at(9, 45);
        // Both entries would give the same notice. The loop makes sure that two dropped services
        // still lead to a single line, and to none when the notice is switched off.
        for (const char* id : {"RR00000001", "RR00000002"}) {
            TRezept& r = entry(k, QString::fromLatin1(id), 1);
            r.KurstagFix = true;
            reha(r).Wochentage = 1 << 3;
        }
        TCheckInParams p;
        p.ZertKursMsg = wanted;
        runRules(k, p);
        EXPECT_EQ(k.InfoLines().size(), wanted ? 1 : 0);
    }
}

// The decision has to come after runRules, because it looks at the entries and locks that are
// left. When it says yes it also selects the service.
TEST(CheckInRules, DirectCheckInOnlyForOneUnlockedEntry)
{
    // One free Rehasport entry: checked in at once, its service chosen.
    {
        Kunde k;
        k.checkInZeit = at(9, 45);
        TLeistung2& l = reha(entry(k, QStringLiteral("RR00000001"), 1));
        runRules(k);
        EXPECT_TRUE(DirektCheckInEntscheiden(k, true));
        EXPECT_TRUE(l.Selected);
    }
    // The same entry locked before its course: the selection decides.
    {
        Kunde k;
        // 09:00 is half an hour before the window of the 10:00 course opens, so the service gets
        // the lock for coming too early.
        k.checkInZeit = at(9, 0);
        TRezept& r = entry(k, QStringLiteral("RR00000001"), 1);
        TLeistung2& l = reha(r);
        TCheckInParams p;
        p.IgnoreKursZeit = false;
        KursItemsLesen(k, r, l, QStringLiteral("600,0,4,00000001,1,1"), p);
        runRules(k, p);
        EXPECT_FALSE(DirektCheckInEntscheiden(k, true));
        EXPECT_EQ(l.Warnungen, wUhrzeitAb);
    }
    // Two entries, or a visit today: never at once.
    {
        Kunde k;
        k.checkInZeit = at(9, 45);
        reha(entry(k, QStringLiteral("RR00000001"), 1));
        reha(entry(k, QStringLiteral("RR00000002"), 1));
        runRules(k);
        EXPECT_FALSE(DirektCheckInEntscheiden(k, true));
    }
    {
        Kunde k;
        k.checkInZeit = at(9, 45);
        // A visit earlier in the day is enough to refuse, even with one free entry.
        k.AnzLeistungenHeute = 1;
        reha(entry(k, QStringLiteral("RR00000001"), 1));
        runRules(k);
        EXPECT_FALSE(DirektCheckInEntscheiden(k, false));
    }
}

// Grouping works through Verordnung_ID: the contract names RR00000001, so that entry's service
// moves under the contract and brings its lock along.
TEST(CheckInRules, ContractCarriesItsPrescription)
{
    Kunde k;
    k.checkInZeit = at(9, 45);
    TRezept& rr = entry(k, QStringLiteral("RR00000001"), 1);
    reha(rr, 2, 0, 2); // the week is full
    TRezept& vg = entry(k, QStringLiteral("VG00000001"), 0, QStringLiteral("RR00000001"));
    // The reference can be used after the rules, since grouping leaves this service in its entry.
    TLeistung2& flat = flatrate(vg);
    runRules(k);
    ASSERT_EQ(k.getAnzRezepte(), 1) << "the prescription's own entry disappears";
    TRezept& r = *k.GetRezept(0);
    EXPECT_EQ(r.strRezept_ID, QStringLiteral("VG00000001"));
    EXPECT_TRUE(r.PlusVerordnung);
    ASSERT_EQ(r.getAnzLeistungen(), 2);
    EXPECT_TRUE(r.GetLeistung(0)->istFlatrate) << "the contract's services come first";
    ASSERT_NE(r.GetVerordnung(), nullptr);
    EXPECT_EQ(r.GetVerordnung()->Warnungen, wDPZ);

    // Checked in at once for the flat rate only.
    EXPECT_TRUE(DirektCheckInEntscheiden(k, true));
    // The full week locks only the prescription, so the contract still goes through and the locked
    // service stays unselected.
    EXPECT_TRUE(flat.Selected);
    EXPECT_FALSE(r.GetVerordnung()->Selected);
    // The bit is formed from the slot: Leistung_ID 1 gives 1 << 1, so 2. The prescription has
    // nothing selected and gives 0.
    EXPECT_EQ(r.LeistungBits(NurVertrag), 2);
    EXPECT_EQ(r.LeistungBits(NurVerordnung), 0);
}

// The service is for Monday but the check-in is on Wednesday. As the course day is not fixed, the
// prescription is not dropped and goes along with the flat rate, with a line that tells the
// customer so.
TEST(CheckInRules, ContractTakesItsPrescriptionAlongOnAnotherWeekday)
{
    Kunde k;
    k.checkInZeit = at(9, 45);
    TRezept& rr = entry(k, QStringLiteral("RR00000001"), 1);
    reha(rr).Wochentage = 1 << 2; // Monday only
    TRezept& vg = entry(k, QStringLiteral("VG00000001"), 0, QStringLiteral("RR00000001"));
    flatrate(vg);
    runRules(k);
    EXPECT_TRUE(DirektCheckInEntscheiden(k, true));
    TLeistung2* vo = k.GetRezept(0)->GetVerordnung();
    ASSERT_NE(vo, nullptr);
    EXPECT_TRUE(vo->Selected);
    // Set by the decision itself. The wording of coded lines depends on it, as the last test
    // shows.
    EXPECT_TRUE(k.FlatrateCheckIn);
    EXPECT_EQ(k.InfoLines(), QStringList{QStringLiteral("Heute ohne Kurs eingecheckt!")});
}

TEST(CheckInRules, CourseOfEverySecondWeekCountsOnlyInItsWeeks)
{
    // Items: start 10:00, not certified, Wednesday, series 1, valid, in its week or not.
    for (bool inWeek : {true, false}) {
        SCOPED_TRACE(inWeek ? "course week" : "off week");
        Kunde k;
        k.checkInZeit = at(9, 0);
        TRezept& r = entry(k, QStringLiteral("RR00000001"), 1);
        TLeistung2& l = reha(r);
        TCheckInParams p;
        p.IgnoreKursZeit = false;
        KursItemsLesen(k, r, l, QStringLiteral("600,0,4,00000001,1,%1").arg(inWeek ? 1 : 0), p);
        runRules(k, p);
        EXPECT_EQ(k.getAnzKurseHeute(), inWeek ? 1 : 0);
        EXPECT_EQ(l.Warnungen, inWeek ? wUhrzeitAb : 0) << "no time lock in the off week";
        // Reading the course replaces the 255 from reha() by the single bit for Wednesday, 16, in
        // both weeks.
        EXPECT_EQ(l.Wochentage, 1 << 4) << "the course's weekday stays the prescription's day";
        // The series number 00000001 from the item comes back with its prefix TM. In the off week
        // no series is found, so a visit would not be booked on the course.
        EXPECT_EQ(r.FindKursserie_IDBy(r.strRezept_ID, false),
                  inWeek ? QStringLiteral("TM00000001") : QString());
        // In the course week the service is dated to the start at 10:00 and not to the swipe at
        // 09:00. Times are fractions of a day, hence the comparison with tolerance.
        EXPECT_DOUBLE_EQ(r.TimeStampLeistung, inWeek ? at(10, 0) : at(9, 0));
    }
}

// Items are separated by a carriage return, and the second one here breaks off after four fields.
// The whole text is then rejected, the complete first item included.
TEST(CheckInRules, BrokenCourseItemsKeepTheCustomerFromTheDirectCheckIn)
{
    Kunde k;
    k.checkInZeit = at(9, 45);
    TRezept& r = entry(k, QStringLiteral("RR00000001"), 1);
    TLeistung2& l = reha(r);
    KursItemsLesen(k, r, l, QStringLiteral("600,0,4,00000001,1,1\r600,0,4,0000"), {});
    EXPECT_TRUE(k.KursFehler);
    EXPECT_EQ(k.Kursliste.size(), 0u);
    runRules(k);
    // The service itself is free at 09:45, so it is the course error alone that sends the customer
    // to the selection.
    EXPECT_FALSE(DirektCheckInEntscheiden(k, true));
}

TEST(CheckInRules, CodedLineIsWordedWhenShown)
{
    Kunde k;
    // The forms of address end with a blank because they are put directly in front of the next
    // word.
    k.Anrede = QStringLiteral("Die Kundin ");
    k.AnredePerson = QStringLiteral("sie ");
    k.AnredePersonDativ = QStringLiteral("sie ");
    k.AddInfoMsg(CheckIn::TKunde::GetCodedInfoMsg(1), msWarning);
    // This line starts like a coded one but holds no code that can be worded, so it must come out
    // as an error text and not as raw characters.
    k.AddInfoMsg(QString(QChar(7)) + QStringLiteral("abcd"), msWarning);
    TColor color = clBlack;
    // Only two lines exist, so asking for index 5 has to give an empty text and not fail.
    EXPECT_EQ(k.getInfopanelMsg(5, color), QString());
    // Wording waits until this call, because the text depends on values that may only be known
    // after the check-in decision.
    k.ReplaceCodedInfoMsgs();
    EXPECT_EQ(k.InfoLines(),
              (QStringList{
                  QStringLiteral("Die Kundin wurde heute schon eingecheckt! Bestätigen Sie bitte, dass sie "
                                 "nochmals Leistungen bekommt oder entfernen Sie sie aus der Meldungsliste!"),
                  QStringLiteral("Interner Fehler")}));

    // With the flat rate already checked in there is nothing to confirm, so the same code gives
    // only the first sentence.
    Kunde flat;
    flat.Anrede = QStringLiteral("Der Kunde ");
    flat.FlatrateCheckIn = true;
    flat.AddInfoMsg(CheckIn::TKunde::GetCodedInfoMsg(1), msWarning);
    flat.ReplaceCodedInfoMsgs();
    EXPECT_EQ(flat.InfoLines(), QStringList{QStringLiteral("Der Kunde wurde heute schon eingecheckt!")});
}

/*
 * Decides, from plain values, what a contract page may show, allow and store: status line, enabled
 * controls, a changed end date, prescription binding, cost items and the open amount. The
 * functions keep no state; answers go back as text, flags or small result structs for the caller
 * to apply. Nearly all date comparisons pass through two helpers that cut dates to whole days, one
 * of which turns a missing date into 0. For cost items, one group splits the stored interval code
 * into period kind and flags, and the check before storing puts them together again, so both sides
 * must agree on the encoding.
 */
#include "contracts/vertragsregeln.h"

#include "contracts/betrag.h"
#include "contracts/pruefevertraege.h"
#include "contracts/vertragscontrols.h"
#include "core/data/dm_globallookup.h"
#include "platform/dataset.h"
#include "platform/sysutils.h"

namespace {

// Cuts off the time of day so that two moments of one date compare as equal, and gives a missing
// date a single form, NullDate.
TDateTime day(TDateTime d)
{
    return IsDaySet(d) ? DateOf(d) : NullDate;
}

// No date counts as day 0, before every date.
TDateTime orZero(TDateTime d)
{
    // The 0 lets a missing date take part in comparisons. A cost item without a start therefore
    // counts as starting in the billed time as soon as anything is billed.
    return IsDaySet(d) ? DateOf(d) : 0;
}

QString dateText(TDateTime d)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
}

} // namespace

// --- contract row ---

TVertragStatusAnzeige VertragStatusAnzeige(int istFertig, TDateTime GueltigAb, bool MitVerlaengerung,
                                           TDateTime PauseEnde)
{
    TVertragStatusAnzeige a;
    // The start matters only for status 0 and the pause end only for status 2. Any other status
    // leaves an empty text in the default colour.
    switch (istFertig) {
    case 0:
        if (IsDaySet(GueltigAb)) {
            a.Text = QStringLiteral("Vertrag ist aktiv");
            if (MitVerlaengerung)
                a.Text += QStringLiteral(" (mit Verlängerung)");
            a.Color = clGreen;
        } else {
            a.Text = QStringLiteral("Vertrag ist nicht aktiviert");
            a.Color = clMaroon;
        }
        break;
    case 1:
        a.Text = QStringLiteral("Vertrag ist abgelaufen!");
        a.Color = clMaroon;
        break;
    case 2:
        a.Text = QStringLiteral("Vertrag pausiert");
        if (IsDaySet(PauseEnde))
            a.Text += QStringLiteral(" (bis ") + dateText(PauseEnde) + QStringLiteral(")");
        a.Color = clPurple;
        break;
    default:
        break;
    }
    return a;
}

TVertragControlStates VertragControlStates(int istFertig, TDateTime GueltigAb, TDateTime AbgerechnetBis)
{
    const bool billed = IsDaySet(AbgerechnetBis);
    const bool started = IsDaySet(GueltigAb);
    TVertragControlStates s;
    // Depends on billing alone, so the provider stays open even for an expired or paused contract
    // while nothing is billed.
    s.Anbieter = !billed;
    s.Beginn = istFertig == 0 && (!started || !billed);
    s.Ende = started && istFertig == 0;
    return s;
}

QString VertragsbeginnAblehnung(TDateTime Beginn, TDateTime Ende)
{
    // Start and end on the same day pass, and so does a pair with either date missing.
    if (IsDaySet(Beginn) && IsDaySet(Ende) && day(Beginn) > day(Ende))
        return QStringLiteral("Der Vertragsbeginn kann nicht nach dem Vertragsende liegen.");
    return QString();
}

TVertragsendeFolge
VertragsendeFolge(TDateTime Neu, TDateTime Vorher, TDateTime Beginn, TDateTime AbgerechnetBis,
                  TDateTime Heute, const QString& Kuendigungsfrist,
                  const std::function<bool(const QString&)>& Hinweis,
                  const std::function<bool(TGespeicherteLaufzeit&, TVertragsverlauf&)>& Laufzeit)
{
    TVertragsendeFolge f;
    // Removing the end is accepted without notices, and the contract is not ended by it.
    if (!IsDaySet(Neu))
        return f;
    TDateTime end = day(Neu);
    const TDateTime today = day(Heute);
    QString notice;
    if (IsDaySet(Beginn) && end < day(Beginn)) {
        // The refusal is set first and lifted only if the runtime rows yield an earlier term.
        // Without a reader, or when reading fails, it stands.
        f.Ablehnung = QStringLiteral("Das Vertragsende kann nicht vor dem Vertragsbeginn liegen.");
        TGespeicherteLaufzeit stand;
        TVertragsverlauf verlauf;
        if (Laufzeit && Laufzeit(stand, verlauf)) {
            // The start is a renewal's written as a term of its own: the rule of the contract's end
            // decides, as a final billing and the daily check would end it on that day.
            try {
                const TVertragsendeTag tag = VertragsendeTag(stand, verlauf, end);
                // With no renewal to take back the rule offers no earlier row to fall back to, so
                // the refusal stays.
                if (!tag.Zurueck.isEmpty()) {
                    f.Ablehnung.clear();
                    f.Ende = tag.Ende;
                    f.Beginn = tag.Beginn;
                    for (const TLaufzeitZeile& z : tag.Zurueck) {
                        f.LaufzeitZurueck << z.LaufzeitID;
                        notice +=
                            IsDaySet(z.GueltigAb)
                                ? QStringLiteral("Die Verlängerung ab dem %1 wird beim Speichern "
                                                 "zurückgenommen.\r\n")
                                      .arg(dateText(z.GueltigAb))
                                : QStringLiteral("Eine Verlängerung wird beim Speichern zurückgenommen.\r\n");
                        if (IsDaySet(z.PauseBeginn) || IsDaySet(z.PauseEnde))
                            notice +=
                                QStringLiteral("Die darin eingetragene Pause wird mit ihr gelöscht.\r\n");
                    }
                    // Example: a term runs to 31.12. and its renewal starts on 15.01. An end of
                    // 10.01. falls in the break, so the rule gives 31.12. and the user is told of
                    // the different day.
                    if (tag.Ende != end)
                        notice +=
                            QStringLiteral("Der Vertrag endet am %1, dem letzten Tag seiner Laufzeit vor "
                                           "der Verlängerung.\r\n")
                                .arg(dateText(tag.Ende));
                    notice += QStringLiteral("\r\n");
                    // The checks below must judge the day the contract really ends on, not the one
                    // entered.
                    end = tag.Ende;
                }
            } catch (const EVertragNichtBeendbar& e) {
                // Begun only after the end: the refusal above; a renewal invoiced: its invoices.
                if (!(end < VertragErsterTag(stand, verlauf)))
                    f.Ablehnung = e.Message();
            }
        }
    }
    // Runs after the runtime rule so that an end taken from an earlier row is checked too. An end
    // on the last billed day itself is allowed.
    if (f.Ablehnung.isEmpty() && IsDaySet(AbgerechnetBis) && end < day(AbgerechnetBis))
        f.Ablehnung = QStringLiteral("Das Vertragsende kann nicht vor dem letzten Abrechnungsdatum liegen.");
    // The runtime rule may already have filled the end, start and renewals; they are cleared so
    // that a refused change leaves nothing for the save to take back.
    if (!f.Ablehnung.isEmpty()) {
        f.Zurueck = true;
        f.Ende = NullDate;
        f.Beginn = NullDate;
        f.LaufzeitZurueck.clear();
        return f;
    }
    if (today > end)
        notice += QStringLiteral("Das neue Vertragsende liegt in der Vergangenheit.\r\n"
                                 "Dadurch wird der Vertrag beendet!\r\n"
                                 "\r\n");
    // Compares the day reached by counting the notice period from today with the new end: if that
    // gives 01.06., an end of 15.05. brings the notice. A blank period skips the check.
    if (!Kuendigungsfrist.trimmed().isEmpty() && AddLaufzeitIntervall(Kuendigungsfrist, false, today) > end)
        notice += QStringLiteral("Das neue Vertragsende unterschreitet die Kündigungsfrist.\r\n"
                                 "\r\n");
    // All notices go into one question. If there is something to tell but no Hinweis was passed,
    // that counts as Cancel.
    if (!notice.isEmpty() && !(Hinweis && Hinweis(notice))) {
        f.Zurueck = true;
        f.Ende = NullDate;
        f.Beginn = NullDate;
        f.LaufzeitZurueck.clear();
    }
    // After Cancel the previous end is judged instead, so Beenden can be true although the change
    // was taken back. An end of today does not end the contract yet.
    const TDateTime stays = f.Zurueck ? day(Vorher) : end;
    f.Beenden = IsDaySet(stays) && stays < today;
    return f;
}

QString VertragTabTitel(const QString& ModellKurz, const QString& Modellname, const QString& Vertrag_ID,
                        TDateTime GueltigAb)
{
    // Names are trimmed before the test, so one made only of blanks also falls through to the
    // next.
    QString title = ModellKurz.trimmed();
    if (title.isEmpty())
        title = Modellname.trimmed();
    if (title.isEmpty())
        title = Vertrag_ID.trimmed();
    if (IsDaySet(GueltigAb))
        title += QStringLiteral(" vom ") + dateText(GueltigAb);
    return title;
}

// --- binding to a prescription ---

bool HatVerordnung(const QString& Verordnung_ID)
{
    return !Verordnung_ID.trimmed().isEmpty() && Verordnung_ID != AuswahlKey;
}

bool BindungSofort(int EndetMitVO)
{
    return EndetMitVO == 1;
}

int BindungTagSchluessel(int EndetMitVO)
{
    // Rules 0 and 1 share key 0, so the day list shows no day while the immediate end applies.
    return EndetMitVO >= 2 ? EndetMitVO : 0;
}

QString BindungTagText(int Schluessel)
{
    // The key is one more than the day because 1 is taken by the immediate end: key 2 gives " 01."
    // and key 32 gives " 31.".
    return Schluessel == 0 ? QStringLiteral(" ---") : QString::asprintf(" %2.2d.", Schluessel - 1);
}

QString BindungSofortUnchecked()
{
    // Builds "0;2;3;...;32", leaving out 1, the checked value.
    QStringList values{QStringLiteral("0")};
    for (int v = 2; v <= 32; ++v)
        values << QString::number(v);
    return values.join(QLatin1Char(';'));
}

QString VerordnungArtText(int RezeptArtID, bool Auswahl)
{
    if (Auswahl)
        return QStringLiteral("--- mit keiner Verordnung verknüpft ---");
    switch (RezeptArtID) {
    case 1:
    case 2:
    case 3:
    case 5:
        return TDM_GlobalLookup::GetRezeptArtByID(RezeptArtID);
    default:
        return QString();
    }
}

QString VerordnungInfoText(const QString& ArtText, TDateTime GueltigAb, TDateTime GueltigBis,
                           const QString& VRE)
{
    QString info = ArtText;
    // The validity is added only when both dates are set; half a period is not shown.
    if (IsDaySet(GueltigAb) && IsDaySet(GueltigBis))
        info += QLatin1Char(' ') + dateText(GueltigAb) + QStringLiteral(" - ") + dateText(GueltigBis);
    if (!VRE.isEmpty())
        info += QStringLiteral(" VRE: ") + VRE;
    return info;
}

// --- cost items ---

int KostenIntervallArt(int Kosten_Intervall)
{
    // The units digit is the period kind and the tens digit carries the flags: 13, 23, 33 and 43
    // all give kind 13.
    return 10 + Kosten_Intervall % 10;
}

int KostenImVoraus(int Kosten_Intervall)
{
    if (Kosten_Intervall % 10 == 0)
        return -1;
    // The tens digit less one is a pair of bits, the lower one meaning in advance: 23 gives 1, 33
    // gives 2 & 1 = 0, 43 gives 3 & 1 = 1.
    return (Kosten_Intervall / 10 - 1) & 1;
}

int KostenImGanzen(int Kosten_Intervall)
{
    if (Kosten_Intervall % 10 == 0)
        return -1;
    // Takes the upper bit unshifted, so the set value is 2, not 1: 33 and 43 give 2, 13 and 23
    // give 0.
    return (Kosten_Intervall / 10 - 1) & 2;
}

bool KostenFlagsMoeglich(int IntervallArt)
{
    return IntervallArt >= 11 && IntervallArt <= 18;
}

void KostenFlagsNachArt(int IntervallArt, int& ImVoraus, int& ImGanzen)
{
    if (!KostenFlagsMoeglich(IntervallArt)) {
        ImVoraus = -1;
        ImGanzen = -1;
        return;
    }
    // Turns the -1 left by a once-only kind into a cleared flag, while a flag already set survives
    // the change of kind.
    if (ImVoraus != 1)
        ImVoraus = 0;
    if (ImGanzen != 2)
        ImGanzen = 0;
}

bool KostenSpalteEditierbar(TKostenSpalte Spalte, TDateTime Von, TDateTime Bis, TDateTime AbgerechnetBis)
{
    if (Spalte == ksImVoraus || Spalte == ksImGanzen)
        return false;
    // The start must lie strictly after the billed end: billed to 31.03., an item from 01.04. is
    // free, one from 31.03. is not.
    if (!IsDaySet(AbgerechnetBis) || orZero(Von) > day(AbgerechnetBis))
        return true;
    return Spalte == ksBis && (!IsDaySet(Bis) || day(Bis) >= day(AbgerechnetBis));
}

bool KostenFlagsUmschaltbar(TDateTime Von, TDateTime AbgerechnetBis)
{
    return !IsDaySet(AbgerechnetBis) || orZero(Von) > day(AbgerechnetBis);
}

bool KostenLoeschbar(TDateTime Von, TDateTime AbgerechnetBis)
{
    return KostenFlagsUmschaltbar(Von, AbgerechnetBis);
}

bool KostenPostenLeer(int Grund, const QString& Bezeichnung, double Betrag)
{
    return Grund == 0 && Bezeichnung.trimmed().isEmpty() && Betrag == 0;
}

QString KostenPostenLeerText()
{
    return QStringLiteral("Der Kosteneintrag ist leer und wird nicht gespeichert.\r\n\r\n"
                          "Bitte eine Kostenart, eine Bezeichnung oder einen Betrag eingeben, oder den "
                          "Eintrag mit „Eintrag löschen“ entfernen.");
}

bool KostenPostenWirdLeer(const TDataSet& DataSet)
{
    // Applies the same emptiness test to the stored values (alt) or the current ones.
    const auto leer = [&DataSet](bool alt) {
        const auto value = [&DataSet, alt](const char* name) {
            const TField& f = DataSet.FieldByName(QString::fromLatin1(name));
            return alt ? f.OldValue() : f.Value();
        };
        return KostenPostenLeer(value("Kosten_Grund").toInt(), value("Kosten_Bezeichnung").toString(),
                                value("Kosten_Betrag").toDouble());
    };
    // A new row is judged by its current values alone; the stored ones are consulted only for an
    // existing row.
    return leer(false) && (DataSet.State() == dsInsert || !leer(true));
}

TKostenPruefung PruefeKostenPosten(double Betrag, TDateTime Von, TDateTime VonAlt, TDateTime Bis,
                                   TDateTime AbgerechnetBis, int IntervallArt, int ImVoraus, int ImGanzen)
{
    TKostenPruefung p;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(Betrag >= 0 && Betrag <= 1000000)) {
        p.Fehler = QStringLiteral("Kalkulation: Kostenbetrag ungültig");
        return p;
    }
    const TDateTime billed = orZero(AbgerechnetBis);
    const TDateTime von = orZero(Von);
    const TDateTime bis = orZero(Bis);
    // Only a changed start is checked, so an item begun in the billed time can still be saved with
    // a new end. Clearing a stored start counts as moving it to day 0 and is refused once
    // something is billed.
    if (billed > 0 && von != orZero(VonAlt) && von <= billed) {
        p.Fehler = QStringLiteral("Kalkulation: Beginn des Kostenzeitraums ungültig");
        p.VonZurueck = true;
        return p;
    }
    // An end on the last billed day is accepted, and an open end passes.
    if (bis > 0 && bis < billed) {
        p.Fehler = QStringLiteral("Kalkulation: Ende des Kostenzeitraums ungültig");
        p.BisZurueck = true;
        return p;
    }
    if (von > 0 && bis > 0 && von > bis) {
        p.Fehler = QStringLiteral("Kalkulation: Kostenzeitraum ungültig");
        p.VonZurueck = true;
        p.BisZurueck = true;
        return p;
    }
    p.Intervall = IntervallArt;
    // A once-only item is stored as 10 and keeps both flags at -1.
    if (IntervallArt == 10)
        return p;
    if (!KostenFlagsMoeglich(IntervallArt)) {
        p.Fehler = QStringLiteral("Kalkulation: Kosten-Intervall ungültig");
        return p;
    }
    // Reverses the split of the code: kind 13 with both flags becomes 13 + 10 + 20 = 43.
    p.ImVoraus = ImVoraus == 1 ? 1 : 0;
    p.ImGanzen = ImGanzen == 2 ? 2 : 0;
    if (p.ImVoraus == 1)
        p.Intervall += 10;
    if (p.ImGanzen == 2)
        p.Intervall += 20;
    return p;
}

// --- the open amount ---

TOffeneForderungZeitraum OffeneForderungZeitraum(TDateTime Heute, TDateTime GueltigAb,
                                                 TDateTime AbgerechnetBis, int ZahlungsIntervall)
{
    TOffeneForderungZeitraum z;
    // Tested before the payment interval, so a contract lacking both reports the missing start.
    if (!IsDaySet(GueltigAb)) {
        z.Meldung = QStringLiteral("Der Vertrag ist\r\nnicht aktiv");
        return z;
    }
    if (ZahlungsIntervall == 0) {
        z.Meldung = QStringLiteral("Bitte eine\r\nZahlweise auswählen");
        return z;
    }
    const TDateTime ga = day(GueltigAb);
    const TDateTime billed = orZero(AbgerechnetBis);
    // The day after the billed end, but not before the contract's start: started 01.01. and billed
    // to 31.03. gives 01.04.
    const TDateTime start = ga > billed ? ga : billed + 1;
    const TDateTime today = day(Heute);
    // If billing already reaches past today, the period is looked up around the first unbilled
    // day. Otherwise today decides, and Von still goes back to include the older unbilled time.
    const TDateTime reference = start > today ? start : today;
    const int kind = ZahlungsIntervall % 10;
    // The contract's own periods are counted from its start; the others are calendar periods.
    const TDateTime end = kind >= 6 && kind <= 8 ? VertragsZyklus(ZahlungsIntervall, ga, reference).Ende
                                                 : GetIntervallEnde(ZahlungsIntervall, reference);
    z.Berechnen = true;
    z.Von = start;
    z.Bis = end;
    return z;
}

TOffeneForderungText OffeneForderungText(TDateTime Von, TDateTime Bis, const TKostenBetrag& Summe)
{
    TOffeneForderungText t;
    t.Ab = IsDaySet(Von) ? dateText(Von) : QString();
    // A start after the end means there is no open period, shown as a dash; a missing end leaves
    // the text empty.
    t.Bis = IsDaySet(Von) && IsDaySet(Bis) && day(Von) > day(Bis) ? QStringLiteral(" - ")
            : IsDaySet(Bis)                                       ? dateText(Bis)
                                                                  : QString();
    t.Betrag = Summe.Cents() == 0 ? QStringLiteral(" - ") : BetragText(Summe.Euro());
    return t;
}

/*
 * Checks the values of an older-form prescription before it is saved and turns them into numbered
 * findings. PruefeAltesFormular first marks the numbers that apply in a flag list, then derives
 * from those flags the ascending list of findings, the blocking lines, the hints and the control
 * to focus. Meldung later joins the lines into one message. The numbers tie the conditions, the
 * texts and the order lists together, so a new finding has to be entered in all of them.
 */
#include "prescriptions/rehaaltpruefung.h"

#include "prescriptions/reharegeln.h"

#include <QMap>

namespace reha {

namespace {

bool hasDate(TDateTime Value)
{
    return !IsNullDate(Value);
}

// Drops the time of day so that dates compare by calendar day: a first attendance today at 14:30
// is not later than today.
TDateTime day(TDateTime Value)
{
    return DateOf(Value);
}

// Keyed by finding number. A number without an entry would give an empty line in the message,
// because the lookups use value().
const QMap<int, QString>& befundTexte()
{
    static const QMap<int, QString> texts = {
        {0, QStringLiteral("Bereits erfolgte Erstteilnahme in der Zukunft")},
        {1, QStringLiteral("Voraussichtliche Erstteilnahme in der Vergangenheit")},
        {2, QStringLiteral("Begründung für 3 Durchführungen/Woche fehlt")},
        {3, QStringLiteral("Empfohlene Funktionstrainingsart")},
        {4, QStringLiteral("Empfohlene Rehabilitationssportart")},
        {5, QStringLiteral("Sportartangabe \"Sonstige\" fehlt")},
        {6, QStringLiteral("Bezeichnung der sonstigen Sportart fehlt")},
        {7, QStringLiteral("Sonderfälle")},
        {8, QStringLiteral("120 Übungseinheiten nur bei (ggf., sonst Sonderfälle entfernen)")},
        {9, QStringLiteral("24 Monate nur bei (ggf., sonst Sonderfälle entfernen)")},
        {10, QStringLiteral("Genehmigungsdatum fehlt")},
        {11, QStringLiteral("Das Genehmigungsdatum liegt nach dem längstens bis Datum.")},
        {12, QStringLiteral("Das Genehmigungsdatum darf nicht in der Zukunft liegen")},
        {13, QStringLiteral("Empfohlene Übungseinheiten")},
        {14, QStringLiteral("Funktionstraining notwendig für (Dauer) fehlt")},
        {15, QStringLiteral("Dauer in der Kostenübernahmeerklärung fehlt")},
        {16, QStringLiteral("Anzahl wöchentlicher Übungsveranstaltungen fehlt")},
        {17, QStringLiteral("längstens-bis-Datum fehlt")},
        {18, QStringLiteral("\"ist längstens bis\" nicht angewählt")},
        {19, QStringLiteral("Nach dem Abbruchdatum sind noch Besuche erfolgt!")}};
    return texts;
}

} // namespace

QString TAltPruefung::Meldung() const
{
    const QString br = QStringLiteral("\n\r");
    // Blocking lines win: hints are shown only when nothing stops the save.
    if (!Fehler.isEmpty())
        return QStringLiteral(
                   "Das Rezept kann so nicht gespeichert werden. Folgende Angaben fehlen oder sind "
                   "nicht korrekt:") +
               br + br + Fehler.join(br);
    if (!Hinweise.isEmpty())
        return QStringLiteral("Bitte beachten folgende Angaben fehlen oder sind nicht korrekt:") + br + br +
               Hinweise.join(br);
    return QString();
}

TAltPruefung PruefeAltesFormular(const TAltPruefWerte& w)
{
    // Any kind other than KindRehasport is checked by the Funktionstraining rules.
    const bool rehasport = w.Kind == KindRehasport;
    const TDateTime heute = day(w.Heute);
    // One flag for each number from 0 to 19; a higher number needs a longer list.
    QList<bool> found(20, false);
    const auto befund = [&found](int n, bool condition) {
        if (condition)
            found[n] = true;
    };
    // Breaking off on the day of the last visit is allowed; only a visit on a later day is a
    // finding.
    befund(19, hasDate(w.AbgebrochenAm) && hasDate(w.LetzterBesuch) &&
                   day(w.AbgebrochenAm) < day(w.LetzterBesuch));
    befund(0, hasDate(w.Erstteilnahme) && day(w.Erstteilnahme) > heute);
    // The planned start is checked only if this edit set or changed it. A stored start that has
    // passed in the meantime therefore raises no hint when the record is saved again.
    const bool geplantGeaendert = hasDate(w.GeplanteErstteilnahme) &&
                                  (!hasDate(w.GeplanteErstteilnahmeGespeichert) ||
                                   day(w.GeplanteErstteilnahmeGespeichert) != day(w.GeplanteErstteilnahme));
    befund(1, geplantGeaendert && day(w.GeplanteErstteilnahme) < heute);
    befund(2, w.EmpfAnzProWoche == 3 && w.BegruendungDurchfuehrungProWoche.trimmed().isEmpty());
    befund(rehasport ? 4 : 3, w.Sportart == 0);
    // Sportart is a bit mask and 16 is the bit for the other sport: 18 (16 + 2) has it set, 8 does
    // not.
    const bool sonstige = (w.Sportart & 16) != 0;
    const bool sonstigeName = !w.SonstigerEmpfohlenerRehasport.trimmed().isEmpty();
    // This condition and the next are mirror images, a name without the tick and a tick without
    // the name, so at most one of them applies.
    befund(5, rehasport && sonstigeName && !sonstige);
    befund(6, rehasport && sonstige && !sonstigeName);
    befund(7, w.UebungseinheitenEmpfohlen == 2 && w.Sonderfaelle == 0);
    befund(rehasport ? 8 : 9, w.Sonderfaelle != 0 && w.UebungseinheitenEmpfohlen != 2);
    befund(rehasport ? 13 : 14, w.Sonderfaelle == 0 && w.UebungseinheitenEmpfohlen == 0);
    befund(15, (w.DurchfuehrungProWoche != 0 || hasDate(w.GueltigAb)) && w.EinheitenUndLaufzeit == 0);
    befund(16, !rehasport && (w.istLaengstensBis || w.EinheitenUndLaufzeit != 0 || hasDate(w.GueltigAb)) &&
                   w.DurchfuehrungProWoche == 0);
    // Finding 18 is a date without its tick, finding 17 below a tick without its date; they
    // exclude each other.
    befund(18, hasDate(w.GueltigBis) && !w.istLaengstensBis);
    befund(11, rehasport && hasDate(w.GueltigAb) && hasDate(w.GueltigBis) &&
                   day(w.GueltigAb) > day(w.GueltigBis));
    befund(17, !hasDate(w.GueltigBis) && w.istLaengstensBis);
    befund(10, !hasDate(w.GueltigAb) && (w.DurchfuehrungProWoche != 0 || w.EinheitenUndLaufzeit != 0 ||
                                         hasDate(w.GueltigBis) || w.istLaengstensBis));
    befund(12, hasDate(w.GueltigAb) && day(w.GueltigAb) > heute);

    TAltPruefung result;
    for (int n = 0; n < found.size(); ++n)
        if (found[n])
            result.Befunde << n;
    for (int n : {0, 2, 11, 12, 17, 18})
        if (found[n])
            result.Fehler << befundTexte().value(n);
    // Hints are collected only without blocking lines, while Befunde lists all the findings either
    // way.
    if (result.Fehler.isEmpty())
        for (int n : {4, 3, 5, 6, 7, 8, 9, 13, 14, 15, 16, 10, 1, 19})
            if (found[n])
                result.Hinweise << befundTexte().value(n);
    // There is no break, so the last match in this order gets the focus: with findings 4, 10 and
    // 17 it is 17.
    for (int n : {14, 0, 1, 2, 6, 5, 3, 4, 7, 8, 9, 10, 13, 11, 12, 17, 18, 19})
        if (found[n])
            result.Fokus = n;
    return result;
}

} // namespace reha

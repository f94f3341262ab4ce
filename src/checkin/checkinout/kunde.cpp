/*
 * Decides which of a customer's services can be booked at check-in, using a tree of TKunde, its
 * TRezept entries and their TLeistung2 services. KursItemsLesen turns course data into weekdays
 * and a time window. LeistungenFiltern removes unusable services, SetWarnungen marks doubtful ones
 * with bits, and Vertraege_Gruppieren folds a prescription into the contract that refers to it.
 * DirektCheckInEntscheiden then relies on those bits and that grouping, so it has to come last.
 * The rules share Kunde.checkInZeit, which must be set first, and leave their messages for the
 * customer in InfopanelMsgs.
 */
#include "checkin/checkinout/kunde.h"

#include "core/data/functions_global.h"

#include <cmath>

namespace CheckIn {

namespace {

// Marks a message line as a code that is turned into text only when it is read.
constexpr QChar Bel(7);
constexpr int CodeEingechecktHeute = 1;
constexpr double MinutenProTag = 1440.0;

// A null date is an open limit: if either side is null the answer is false, so a missing validity
// date neither drops a service nor warns.
bool after(TDateTime a, TDateTime b)
{
    return !IsNullDate(a) && !IsNullDate(b) && a > b;
}

// Times of day compare in whole seconds: a window edge computed from minutes is exact then.
bool spaeter(TDateTime a, TDateTime b)
{
    // Multiplying by 86400 turns the day fraction into seconds. An edge of 09:45:00 and a check-in
    // at 09:45:00.4 both round to 35100, so neither is later.
    return !IsNullDate(a) && !IsNullDate(b) && std::llround(a * 86400.0) > std::llround(b * 86400.0);
}

// Uses the same layout as TLeistung2::Wochentage: day 3 gives 1 << 3 = 8. Days run from 1 to 7, so
// bit 0 stays unused.
int heuteBit(TDateTime checkInZeit)
{
    return 1 << DayOfWeek(checkInZeit);
}

// Destroys the service, so references to it end here. Later services move down by one index, which
// is why the callers loop from the back.
void dropLeistung(TRezept& r, int index)
{
    r.Leistungen2.erase(r.Leistungen2.begin() + index);
}

} // namespace

// --- TLeistung2 ---

void TLeistung2::Assign_To(TLeistung2& Destination) const
{
    // Everything is copied, including Selected and Warnungen, except noCIO: the destination keeps
    // its own value.
    const int keep = Destination.noCIO;
    Destination = *this;
    Destination.noCIO = keep;
}

// --- TRezept ---

TLeistung2* TRezept::GetLeistung(int Index) const
{
    if (Index < 0 || Index >= getAnzLeistungen())
        return nullptr;
    return Leistungen2[std::size_t(Index)].get();
}

int TRezept::getAnzLeistungenSelected() const
{
    int n = 0;
    for (const auto& l : Leistungen2)
        n += l->Selected ? 1 : 0;
    return n;
}

int TRezept::getAnzFlatrates() const
{
    int n = 0;
    for (const auto& l : Leistungen2)
        n += l->istFlatrate ? 1 : 0;
    return n;
}

// Ticks the first service whatever its warnings are; false means there is no service to tick.
bool TRezept::setLeistung1Checked()
{
    TLeistung2* l = GetErsteLeistung();
    if (!l)
        return false;
    l->Selected = true;
    return true;
}

// Finds a prescription only inside a contract that Vertraege_Gruppieren has merged. For a
// stand-alone prescription PlusVerordnung is not set by that step, and the result is null.
TLeistung2* TRezept::GetVerordnung() const
{
    if (!PlusVerordnung)
        return nullptr;
    for (const auto& l : Leistungen2)
        if (l->istRezept)
            return l.get();
    return nullptr;
}

// Counts services that have a warning, not the single bits: one service with three warnings adds
// 1.
int TRezept::getWarnungenCount(bool NurVertrag) const
{
    int n = 0;
    for (const auto& l : Leistungen2)
        if (l->Warnungen != 0 && (!NurVertrag || l->istVertrag()))
            ++n;
    return n;
}

bool TRezept::HasVerordnungWarnung(TWarnung FWarnung) const
{
    for (const auto& l : Leistungen2)
        if (l->istRezept && (l->Warnungen & FWarnung))
            return true;
    return false;
}

bool TRezept::HasVertragWarnung(TWarnung FWarnung) const
{
    for (const auto& l : Leistungen2)
        if (l->istVertrag() && (l->Warnungen & FWarnung))
            return true;
    return false;
}

// Returns the series of the first course today that belongs to ARKV_ID, or an empty string. It is
// more than a lookup: it can also change TimeStampLeistung.
QString TRezept::FindKursserie_IDBy(const QString& ARKV_ID, bool DSigAktiv)
{
    if (!Kunde)
        return QString();
    // Counts over all of the customer's courses, not just those of this prescription. With two
    // courses today, one must be ticked to be found.
    const bool einzigerKurs = Kunde->getAnzKurseHeute() == 1;
    for (const auto& k : Kunde->Kursliste) {
        if (!k->KursHeute || !(k->KursSelected || einzigerKurs) || k->RKV_ID != ARKV_ID)
            continue;
        // Keeps the date and replaces the time of day: a check-in at 10:07 for a 10:00 course is
        // stamped 10:00. With DSigAktiv the time stamp stays as it is.
        if (!DSigAktiv && !IsNullDate(k->UhrzeitAb))
            TimeStampLeistung = DateOf(TimeStampLeistung) + TimeOf(k->UhrzeitAb);
        return k->Serien_ID;
    }
    return QString();
}

// Packs the ticked services into one mask: IDs 2 and 5 give 4 + 32 = 36. Welche can limit it to
// prescription or contract services.
int TRezept::LeistungBits(int Welche) const
{
    int bits = 0;
    for (const auto& l : Leistungen2) {
        if (!l->Selected)
            continue;
        if ((Welche == NurVerordnung && !l->istRezept) || (Welche == NurVertrag && l->istRezept))
            continue;
        // IDs outside 1 to 30 are left out of the mask, which keeps the shift within a signed
        // 32-bit int.
        if (l->Leistung_ID > 0 && l->Leistung_ID < 31)
            bits |= 1 << l->Leistung_ID;
    }
    return bits;
}

// --- TKunde ---

TRezept* TKunde::GetRezept(int Index) const
{
    if (Index < 0 || Index >= getAnzRezepte())
        return nullptr;
    return RezeptListe[std::size_t(Index)].get();
}

// Destroys the entry together with its services, so pointers obtained from GetRezept or
// GetLeistung must not be used afterwards.
bool TKunde::DeleteRezept(int Index)
{
    if (Index < 0 || Index >= getAnzRezepte())
        return false;
    RezeptListe.erase(RezeptListe.begin() + Index);
    return true;
}

TRezept* TKunde::FindRezept(const QString& ID) const
{
    for (const auto& r : RezeptListe)
        if (r->strRezept_ID == ID)
            return r.get();
    return nullptr;
}

int TKunde::intStandort_ID() const
{
    bool ok = false;
    const int id = strStandort_ID.toInt(&ok);
    return ok ? id : 0;
}

int TKunde::getAnzKurseHeute() const
{
    int n = 0;
    for (const auto& k : Kursliste)
        n += k->KursHeute ? 1 : 0;
    return n;
}

// The list is created with the first message; until then InfopanelMsgs is null and readers have to
// allow for that.
void TKunde::AddInfoMsg(const QString& Msg, TMsgStatus MsgStatus)
{
    if (!InfopanelMsgs)
        InfopanelMsgs = std::make_unique<TMsgList>();
    InfopanelMsgs->AddObject(Msg, std::make_unique<TMsgProperties>(MsgStatus));
}

// Code 1 becomes the Bel character followed by "0001". RemoveCodedInfoMsg compares whole lines, so
// this format must stay identical for writing and removing.
QString TKunde::GetCodedInfoMsg(int InfoMsg)
{
    return QString(Bel) + QStringLiteral("%1").arg(InfoMsg, 4, 10, QLatin1Char('0'));
}

// Color is written only when the line has properties, so the caller must give it a starting value.
// A bad index returns an empty string.
QString TKunde::getInfopanelMsg(int Index, TColor& Color) const
{
    if (!InfopanelMsgs || Index < 0 || Index >= InfopanelMsgs->Count())
        return QString();
    if (const TMsgProperties* p = InfopanelMsgs->Objects(Index))
        Color = p->GetColor();
    const QString line = InfopanelMsgs->Strings(Index);
    if (!line.startsWith(Bel))
        return line;
    bool ok = false;
    const int code = line.mid(1).toInt(&ok);
    if (!ok)
        return QStringLiteral("Interner Fehler");
    // A number with no text assigned gives an empty line, whereas a code that is not a number
    // gives the internal error text.
    if (code != CodeEingechecktHeute)
        return QString();
    QString text = Anrede + QStringLiteral("wurde heute schon eingecheckt!");
    // A flat-rate check-in needs no confirmation, so the request to confirm or remove the customer
    // is left out.
    if (!FlatrateCheckIn)
        text += QStringLiteral(" Bestätigen Sie bitte, dass ") + AnredePerson +
                QStringLiteral("nochmals Leistungen bekommt oder entfernen Sie ") + AnredePersonDativ +
                QStringLiteral("aus der Meldungsliste!");
    return text;
}

// Builds a second list from the old one. Zeile may change the text, or return false to drop the
// line; status and yOrder are carried over.
void TKunde::umschreiben(const std::function<bool(int Index, QString& Text)>& Zeile)
{
    if (!InfopanelMsgs)
        return;
    auto out = std::make_unique<TMsgList>();
    for (int i = 0; i < InfopanelMsgs->Count(); ++i) {
        QString text = InfopanelMsgs->Strings(i);
        if (!Zeile(i, text))
            continue;
        const TMsgProperties* p = InfopanelMsgs->Objects(i);
        out->AddObject(text, p ? std::make_unique<TMsgProperties>(p->MsgStatus, p->yOrder) : nullptr);
    }
    // Swapped in only after the loop, because Zeile may read the old list by index, as
    // ReplaceCodedInfoMsgs does.
    InfopanelMsgs = std::move(out);
}

// Fixes the texts for good: they use the salutation and FlatrateCheckIn as they are now, and
// RemoveCodedInfoMsg no longer finds these lines afterwards.
void TKunde::ReplaceCodedInfoMsgs()
{
    umschreiben([this](int i, QString& text) {
        TColor color = clBlack;
        text = getInfopanelMsg(i, color);
        return true;
    });
}

void TKunde::RemoveCodedInfoMsg(int InfoMsg)
{
    const QString coded = GetCodedInfoMsg(InfoMsg);
    umschreiben([&coded](int, QString& text) { return text != coded; });
}

void TKunde::BemerkungenInsInfopanel(bool DoAlways, bool AlwaysIntoInfopanel)
{
    if (HatBemerkungen() && (DoAlways || AlwaysIntoInfopanel))
        AddInfoMsg(Bemerkungen, msStandard);
}

QString TKunde::QuoteNonEmptyStr(const QString& S)
{
    return S.isEmpty() ? QStringLiteral("k.A.") : QLatin1Char('"') + S + QLatin1Char('"');
}

// --- rules ---

void KursItemsLesen(TKunde& Kunde, TRezept& Rezept, TLeistung2& Leistung, const QString& Items,
                    const TCheckInParams& Params)
{
    // The courses replace a prescription's weekdays, while a contract keeps its own and gains the
    // course days. If no active course follows, the prescription's mask stays 0, which means no
    // weekday limit.
    if (Leistung.istRezept)
        Leistung.Wochentage = 0;
    const int heute = DayOfWeek(Kunde.checkInZeit);
    int bits = 0;
    // Items are separated by a carriage return and have six fields: start in minutes, fixed-day
    // flag, weekday, series number, active flag, and whether the course runs today. An empty
    // string still splits into one item and ends in the error branch, so callers must pass at
    // least one item.
    for (const QString& item : Items.split(QLatin1Char('\r'))) {
        const QStringList f = item.split(QLatin1Char(','));
        bool startOk = false;
        bool tagOk = false;
        const int start = f.value(0).toInt(&startOk);
        const int tag = f.value(2).toInt(&tagOk);
        if (f.size() != 6 || !startOk || !tagOk || tag < 1 || tag > 7) {
            Kunde.AddInfoMsg(QStringLiteral("Fehler: Der Teilnehmer hat zu viele aktive Kurszuordnungen\n\r"
                                            "Bitte Anpassen!"),
                             msError);
            // One unreadable item discards the whole course list, including courses added by
            // earlier calls. KursFehler then rules out a direct check-in.
            Kunde.Kursliste.clear();
            Kunde.KursFehler = true;
            break;
        }
        if (f[4] == QLatin1String("1")) {
            auto k = std::make_unique<TKursData>();
            // Minutes become a fraction of a day: 600 / 1440 is 10:00.
            k->UhrzeitAb = double(start) / MinutenProTag;
            k->Serien_ID = QStringLiteral("TM") + f[3];
            k->Kursname = QStringLiteral("<inv. Kursname>");
            k->RKV_ID = Rezept.strRezept_ID;
            k->Kurstag = tag;
            if (f[1] == QLatin1String("1"))
                Rezept.KurstagFix = true;
            // A course is today's only when it takes place today: in its weeks and not cancelled.
            if (tag == heute && f[5] == QLatin1String("1")) {
                k->KursHeute = true;
                // With several courses today the last one read wins, and the window below is built
                // around it.
                Leistung.UhrzeitAb = k->UhrzeitAb;
            }
            bits |= 1 << tag;
            Kunde.Kursliste.push_back(std::move(k));
        } else if (tag == heute && !Kunde.KursInvalidMsgDone) {
            // The flag sits on the customer, so the notice appears once however many items or
            // services lead here.
            Kunde.KursInvalidMsgDone = true;
            Kunde.AddInfoMsg(QStringLiteral("Der Teilnehmer ist einem inaktivem Kurs zugeordnet!"), msNotify);
        }
    }
    // Courses on days 2 and 4 give 4 + 16 = 20. A contract that already allows day 6 (64) ends
    // with 84.
    if (bits != 0) {
        if (Leistung.istRezept)
            Leistung.Wochentage = bits;
        else
            Leistung.Wochentage |= bits;
    }
    if (!Params.IgnoreKursZeit && !IsNullDate(Leistung.UhrzeitAb)) {
        // The end must be computed before the start is moved, as both use the course time. A 10:00
        // course with 15 minutes before and 10 after gives 09:45 to 10:10.
        Leistung.UhrzeitBis = Leistung.UhrzeitAb + double(Params.MaxMinutesNachKurs) / MinutenProTag;
        Leistung.UhrzeitAb = Leistung.UhrzeitAb - double(Params.MaxMinutesVorKurs) / MinutenProTag;
    }
}

// All checks run for a service before it is dropped, so one service can leave several messages.
// GrundInaktiv collects three of the reasons: done today, not yet valid and expired.
void LeistungenFiltern(TKunde& Kunde, const TCheckInParams& Params, const TKorrekturDatum& KorrekturDatum)
{
    Kunde.GrundInaktiv = 0;
    const TDateTime zeit = Kunde.checkInZeit;
    const TDateTime tag = DateOf(zeit);
    const auto Q = &TKunde::QuoteNonEmptyStr;
    // Both loops run backwards because services and whole entries are erased on the way.
    for (int ri = Kunde.getAnzRezepte() - 1; ri >= 0; --ri) {
        TRezept& r = *Kunde.GetRezept(ri);
        for (int li = r.getAnzLeistungen() - 1; li >= 0; --li) {
            TLeistung2& l = *r.GetLeistung(li);
            bool drop = false;
            if (l.AnzHeute > 0 && !l.istFlatrate) {
                drop = true;
                Kunde.GrundInaktiv |= GrundHeuteErledigt;
            }
            // Every non-zero value drops the service, but only 1, 128 and 129 produce a message.
            if (l.Abwesenheit != 0) {
                drop = true;
                QString art;
                if (l.Abwesenheit == 1)
                    art = QStringLiteral("krank");
                else if (l.Abwesenheit == 128)
                    art = QStringLiteral("entschuldigt");
                else if (l.Abwesenheit == 129)
                    art = QStringLiteral("unentschuldigt");
                if (!art.isEmpty())
                    Kunde.AddInfoMsg(QStringLiteral("Ist heute für die Leistung ") + Q(l.Heilmittel) +
                                         QLatin1Char(' ') + art + QStringLiteral(" gemeldet!"),
                                     msNotify);
            }
            // Any bit blocks the service; bit 1 also explains why. Without a KorrekturDatum
            // callback the date is shown as "k.A.".
            if (l.noCIO != 0) {
                drop = true;
                if (l.noCIO & 1)
                    Kunde.AddInfoMsg(
                        QStringLiteral("Die Leistung ") + Q(l.Heilmittel) +
                            QStringLiteral(" ist für die Abrechnung korrigiert und darf erst nach dem ") +
                            (KorrekturDatum ? KorrekturDatum(r.strRezept_ID) : QStringLiteral("k.A.")) +
                            QStringLiteral(" wieder eingecheckt werden!"),
                        msNotify);
            }
            // Only fixed course days remove the service. Without KurstagFix it stays, and
            // SetWarnungen marks the wrong weekday instead.
            if (l.istRezept && r.KurstagFix && l.Wochentage != 0 && !(l.Wochentage & heuteBit(zeit))) {
                drop = true;
                if (Params.ZertKursMsg && !Kunde.ZertKursMsgDone) {
                    Kunde.ZertKursMsgDone = true;
                    Kunde.AddInfoMsg(
                        QStringLiteral("Der zertifizierte Kurs  darf heute nicht besucht werden!"), msNotify);
                }
            }
            QString nochNicht, abgelaufen;
            if (l.istRezept || l.istEinheitenvertrag) {
                // 20 units with a count of 20 leave 0, so the service goes. An entry linked to a
                // prescription by Verordnung_ID is exempt. WarnOutOfUnits controls the message,
                // not the removal.
                if (l.Verordnungsmenge - l.Zaehler <= 0 && r.Verordnung_ID.isEmpty()) {
                    drop = true;
                    if (Params.WarnOutOfUnits) {
                        if (!l.istRezept)
                            Kunde.AddInfoMsg(QStringLiteral("Leistung ") + Q(l.Heilmittel) +
                                                 QStringLiteral(" des Vertrages ") + Q(r.ModellName) +
                                                 QLatin1Char(' ') + DateToStrKA(l.GueltigAb) +
                                                 QStringLiteral(" erschöpft!"),
                                             msNotify);
                        else if (r.RezeptArtID == 1 || r.RezeptArtID == 2)
                            Kunde.AddInfoMsg(QStringLiteral("Alle Einheiten der Verordnung ") +
                                                 Q(r.RezeptArt) + QStringLiteral(" gültig vom ") +
                                                 DateToStrKA(l.GueltigAb) + QStringLiteral(" bis ") +
                                                 DateToStrKA(l.GueltigBis) + QStringLiteral(" aufgebraucht!"),
                                             msNotify);
                        else if (r.RezeptArtID == 3 || r.RezeptArtID == 5)
                            Kunde.AddInfoMsg(QStringLiteral("Alle Einheiten ") + Q(l.Heilmittel) +
                                                 Q(r.RezeptArt) + QStringLiteral(" aufgebraucht!"),
                                             msNotify);
                        else
                            Kunde.AddInfoMsg(QStringLiteral("Interner Fehler: RezeptArt= ") +
                                                 QString::number(r.RezeptArtID),
                                             msError);
                    }
                }
                // Both texts are prepared here because their wording depends on the kind of
                // service; they are used only if a date check below applies.
                nochNicht = l.istRezept
                                ? QStringLiteral("Die Verordnung ") + Q(r.RezeptArt) +
                                      QStringLiteral(" mit Kostenübernahme am ") + DateToStrKA(l.GueltigAb) +
                                      QStringLiteral(" wurde ignoriert da noch nicht aktiv!")
                                : QStringLiteral("Die Vertragsleistung ") + Q(l.Heilmittel) +
                                      QStringLiteral(" wird erst am ") + DateToStrKA(l.GueltigAb) +
                                      QStringLiteral(" gültig und wurde deswegen ignoriert!");
                abgelaufen = l.istRezept
                                 ? QStringLiteral("Die Verordnung ") + Q(r.RezeptArt) +
                                       QStringLiteral("  mit Kostenübernahme am ") +
                                       DateToStrKA(l.GueltigAb) + QStringLiteral(" war längstens bis ") +
                                       DateToStrKA(l.GueltigBis) + QStringLiteral(" gültig!")
                                 : QStringLiteral("Die Vertragsleistung ") + Q(l.Heilmittel) +
                                       QStringLiteral(" war längstens bis ") + DateToStrKA(l.GueltigBis) +
                                       QStringLiteral(" gültig!");
            } else {
                nochNicht = QStringLiteral("Die Leistung ") + Q(l.Heilmittel) + QStringLiteral(" vom ") +
                            DateToStrKA(l.GueltigAb) +
                            QStringLiteral(" wurde ignoriert da noch nicht aktiv!");
                abgelaufen = QStringLiteral("Die Leistung ") + Q(l.Heilmittel) +
                             QStringLiteral(" ist seit dem ") + DateToStrKA(l.GueltigBis) +
                             QStringLiteral(" abgelaufen und wurde ignoriert!");
            }
            if (after(l.GueltigAb, zeit)) {
                drop = true;
                Kunde.GrundInaktiv |= GrundNochNichtGueltig;
                Kunde.AddInfoMsg(nochNicht, msNotify);
            }
            // Compares the day without its time, so the last day counts in full: valid until the
            // 31st at 00:00, a check-in on the 31st at 18:00 still passes.
            if (after(tag, l.GueltigBis)) {
                drop = true;
                Kunde.GrundInaktiv |= GrundAbgelaufen;
                Kunde.AddInfoMsg(abgelaufen, msNotify);
            }
            // Erasing waits until here because l refers to the service throughout the checks.
            if (drop)
                dropLeistung(r, li);
        }
        if (r.getAnzLeistungen() == 0)
            Kunde.DeleteRezept(ri);
    }
}

// Bits are only added, never cleared, so a second run on the same services keeps old warnings
// unless they are reset first.
void SetWarnungen(TKunde& Kunde, const TCheckInParams& Params)
{
    const TDateTime zeit = Kunde.checkInZeit;
    const TDateTime tag = DateOf(zeit);
    const TDateTime uhrzeit = TimeOf(zeit);
    for (const auto& r : Kunde.RezeptListe) {
        for (const auto& lp : r->Leistungen2) {
            TLeistung2& l = *lp;
            // Two allowed and two already counted gives wDPZ, since this visit would be the third.
            // A DPZ of 0 means no figure was entered and has its own bit, which does not depend on
            // WarnVisitsInWeek.
            if (l.istRezept && l.TNdW >= l.DPZ) {
                if (l.DPZ == 0)
                    l.Warnungen |= wOhneDPZ;
                else if (Params.WarnVisitsInWeek)
                    l.Warnungen |= wDPZ;
            }
            if (l.istVertrag() && !l.istFlatrate && l.Zaehler >= l.DPZ)
                l.Warnungen |= wDPZ;
            if (l.AnzHeute > 0 && !l.istFlatrate)
                l.Warnungen |= wDHeute;
            if (after(l.GueltigAb, tag))
                l.Warnungen |= wGueltigAb;
            if (after(tag, l.GueltigBis))
                l.Warnungen |= wGueltigBis;
            if (!Params.IgnoreKursZeit) {
                if (spaeter(l.UhrzeitAb, uhrzeit))
                    l.Warnungen |= wUhrzeitAb;
                if (spaeter(uhrzeit, l.UhrzeitBis))
                    l.Warnungen |= wUhrzeitBis;
            }
            // An empty mask means every weekday is allowed.
            if (l.Wochentage != 0 && !(l.Wochentage & heuteBit(zeit)) && !l.istFlatrate)
                l.Warnungen |= wWochentag;
        }
    }
}

// Moves each linked prescription's services behind the contract's own, in reverse order. If two
// contracts name the same prescription, the one later in the list gets it, because zumVertrag
// marks it as taken.
bool Vertraege_Gruppieren(TKunde& Kunde)
{
    for (int i = Kunde.getAnzRezepte() - 1; i >= 0; --i) {
        TRezept& vertrag = *Kunde.GetRezept(i);
        if (vertrag.Verordnung_ID.isEmpty())
            continue;
        TRezept* vo = Kunde.FindRezept(vertrag.Verordnung_ID);
        if (!vo || vo == &vertrag || vo->zumVertrag)
            continue;
        vertrag.PlusVerordnung = true;
        vo->zumVertrag = true;
        for (int li = vo->getAnzLeistungen() - 1; li >= 0; --li) {
            // Assign_To leaves noCIO alone, so the copy starts with the default of a new service
            // instead of the prescription's value.
            auto copy = std::make_unique<TLeistung2>();
            vo->GetLeistung(li)->Assign_To(*copy);
            vertrag.Leistungen2.push_back(std::move(copy));
            dropLeistung(*vo, li);
        }
    }
    // The emptied prescriptions go in a separate pass; deleting them above would shift the indexes
    // and invalidate the references in use.
    for (int i = Kunde.getAnzRezepte() - 1; i >= 0; --i)
        if (Kunde.GetRezept(i)->zumVertrag)
            Kunde.DeleteRezept(i);
    return true;
}

// Only sets ticks and never removes one. Of the warnings, just wDPZ holds a service back, and flat
// rates ignore even that. The last call makes sure one service is ticked even if all were held
// back.
void AlleLeistungenWaehlen(TRezept& Rezept)
{
    for (const auto& l : Rezept.Leistungen2)
        if (l->istFlatrate || !(l->Warnungen & wDPZ))
            l->Selected = true;
    Rezept.setLeistung1Checked();
}

// True means the contract and its prescription can be checked in without a choice. Besides the
// result it changes ticks, warnings and FlatrateCheckIn.
bool VertragMitVerordnungWaehlen(TKunde& Kunde)
{
    if (Kunde.getAnzRezepte() != 1)
        return false;
    TRezept& r = *Kunde.GetRezept(0);
    TLeistung2* vo = r.GetVerordnung();
    // The time window belongs to a single course, so with two or more today its warnings say
    // nothing and are cleared.
    if (Kunde.getAnzKurseHeute() >= 2) {
        if (vo)
            vo->Warnungen &= ~(wUhrzeitAb | wUhrzeitBis);
        return false;
    }
    if (!r.PlusVerordnung || r.getWarnungenCount(true) > 0)
        return false;
    if (!vo || vo->Warnungen == 0) {
        if (vo)
            vo->Selected = true;
        AlleLeistungenWaehlen(r);
        return true;
    }
    // The ticks are set before the next test, so they remain as a preselection even when the
    // answer is false.
    AlleLeistungenWaehlen(r);
    if (vo->Warnungen & (wOhneDPZ | wGueltigAb | wGueltigBis))
        return false;
    // Where the course day is not fixed, coming on another day is accepted: the warning becomes a
    // notice.
    if ((vo->Warnungen & wWochentag) && !r.KurstagFix) {
        vo->Warnungen &= ~wWochentag;
        Kunde.AddInfoMsg(QStringLiteral("Heute ohne Kurs eingecheckt!"), msNotify);
    }
    // The weekly units are used up, so the contract is checked in alone. The tick must be taken
    // back because AlleLeistungenWaehlen may have set it on the first service.
    if (vo->Warnungen & wDPZ) {
        vo->Selected = false;
        return true;
    }
    // Warnings still left here, such as the time window, do not stop the check-in; their bits stay
    // set.
    vo->Selected = true;
    Kunde.FlatrateCheckIn = true;
    return true;
}

// DirektErlaubt covers the ordinary case only: a contract with a merged prescription can yield
// true without it.
bool DirektCheckInEntscheiden(TKunde& Kunde, bool DirektErlaubt)
{
    if (Kunde.getAnzRezepte() == 0)
        return false;
    bool direkt = DirektErlaubt;
    if (Kunde.getAnzRezepte() > 1) {
        direkt = false;
    } else {
        TRezept& r = *Kunde.GetRezept(0);
        // A single warning on any service rules out the ordinary direct way; otherwise the
        // services of an unmerged entry are ticked at once.
        if (r.getWarnungenCount(false) > 0)
            direkt = false;
        else if (!r.PlusVerordnung && direkt)
            AlleLeistungenWaehlen(r);
    }
    // Must run even when direkt is already decided, since it sets ticks and clears warnings.
    // Moving the call into the expression below could skip it.
    const bool mitVerordnung = VertragMitVerordnungWaehlen(Kunde);
    // A visit already recorded today or unreadable course data overrules both ways, but ticks made
    // so far are kept.
    return (mitVerordnung || direkt) && Kunde.AnzLeistungenHeute == 0 && !Kunde.KursFehler;
}

// Texts follow a fixed order, whatever order the bits were set in; without warnings the result is
// empty.
QString WarnungenText(const TRezept& Rezept, const TLeistung2& Leistung)
{
    const QString lfcr = QStringLiteral("\n\r");
    const TWarnungen w = Leistung.Warnungen;
    QString text;
    if (w & wDPZ)
        text += QStringLiteral("mehr Einheiten als empfohlen/genehmigt im angegebenen Zeitraum") + lfcr;
    if (w & wOhneDPZ)
        text += (Rezept.RezeptArtID == 1
                     ? QStringLiteral(
                           "Anzahl empfohlener Übungsstunden pro Woche nicht angegeben (bitte Nachtragen)")
                     : QStringLiteral(
                           "keine Durchführung pro Woche in Verordnung angegeben (bitte Nachtragen)")) +
                lfcr;
    if (w & wGueltigAb)
        text += QStringLiteral("die Leistung ist erst ab ") + DateToStrKA(Leistung.GueltigAb) +
                QStringLiteral(" gültig") + lfcr;
    if (w & wGueltigBis)
        text += QStringLiteral("die Leistung war nur bis zum ") + DateToStrKA(Leistung.GueltigBis) +
                QStringLiteral(" gültig") + lfcr;
    // Shows the edge of the window, not the course time: 09:45 for a 10:00 course with 15 minutes
    // before.
    if (w & wUhrzeitAb)
        text += QStringLiteral("darf erst ab ") + TimeToStrKA(true, Leistung.UhrzeitAb) +
                QStringLiteral(" einchecken") + lfcr;
    if (w & wUhrzeitBis)
        text += QStringLiteral("darf nur bis ") + TimeToStrKA(true, Leistung.UhrzeitBis) +
                QStringLiteral(" einchecken") + lfcr;
    if (w & wDHeute)
        text += QStringLiteral("wurde heute schon durchgeführt");
    if (w & wWochentag)
        text +=
            QStringLiteral("nur am ") + WeekdayMaskToText(Leistung.Wochentage) + QStringLiteral(" erlaubt");
    return text;
}

} // namespace CheckIn

#pragma once

#include "components/infopanelmsg.h"
#include "core/mainwindow/kunde.h"
#include "platform/datetime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TConnection;

namespace CheckIn {

// Why a service may only be booked after a warning; a set of these bits.
enum TWarnung : int
{
    wGueltigAb = 1,
    wGueltigBis = 2,
    wWochentag = 4,
    wDPZ = 8,
    wOhneDPZ = 16,
    wDHeute = 32,
    wUhrzeitAb = 64,
    wUhrzeitBis = 128
};
using TWarnungen = int;

// Why services were dropped (GrundInaktiv).
inline constexpr int GrundHeuteErledigt = 2;
inline constexpr int GrundAbgelaufen = 4;
inline constexpr int GrundNochNichtGueltig = 8;

// The settings of the location's check-in that the rules read (the controller's params).
struct TCheckInParams
{
    bool IgnoreKursZeit = true;
    int MaxMinutesVorKurs = 30;
    int MaxMinutesNachKurs = 30;
    bool AlwaysIntoInfopanel = false;
    bool ZertKursMsg = false;
    bool WarnOutOfUnits = true;
    bool WarnVisitsInWeek = true;
    bool InfoVRE = false;
};

class TKunde;

// One service of an entry.
class TLeistung2
{
public:
    QString Heilmittel;
    QString DPZ_Art;
    QString DPZ_Uebrig;
    int DPZ = 0;
    int Zaehler = 0;
    int TNdW = 0;
    int Verordnungsmenge = 0;
    int Restmenge = 0;
    int Leistung_ID = 0;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    // Times of day; NaN when there is no window.
    TDateTime UhrzeitAb = NullDate;
    TDateTime UhrzeitBis = NullDate;
    // Bit n = weekday n, 1 Sunday ... 7 Saturday; 0 any day.
    int Wochentage = 0;
    bool istFlatrate = false;
    bool istRezept = false;
    bool istEinheitenvertrag = false;
    bool Selected = false;
    int AnzHeute = 0;
    int Abwesenheit = 0;
    TWarnungen Warnungen = 0;
    bool RedThis = false;
    int noCIO = 0;

    bool istVertrag() const { return !istRezept; }
    // Copies every field except noCIO.
    void Assign_To(TLeistung2& Destination) const;
};

// A course date of today's course assignments.
class TKursData
{
public:
    QString Serien_ID;
    TDateTime UhrzeitAb = NullDate;
    bool KursHeute = false;
    int Kurstag = 0;
    QString Kursname;
    QString RKV_ID;
    bool KursSelected = false;
};

// One entry: a prescription or a contract with its services.
class TRezept
{
public:
    int RezeptArtID = 0;
    QString strRezept_ID;
    QString Verordnung_ID;
    QString RezeptArt;
    QString ModellName;
    std::vector<std::unique_ptr<TLeistung2>> Leistungen2;
    bool zumVertrag = false;
    bool PlusVerordnung = false;
    bool KurstagFix = false;
    TDateTime TimeStampLeistung = NullDate;
    // Set by the customer that lists the entry.
    TKunde* Kunde = nullptr;

    int getAnzLeistungen() const { return int(Leistungen2.size()); }
    TLeistung2* GetLeistung(int Index) const;
    TLeistung2* GetErsteLeistung() const { return GetLeistung(0); }
    int getAnzLeistungenSelected() const;
    int getAnzFlatrates() const;
    bool setLeistung1Checked();
    // For a contract carrying its prescription: the first prescription service.
    TLeistung2* GetVerordnung() const;
    int getWarnungenCount(bool NurVertrag) const;
    bool HasVerordnungWarnung(TWarnung FWarnung) const;
    bool HasVertragWarnung(TWarnung FWarnung) const;
    // The series of today's chosen course of that id, or an empty text; moves the visit time to
    // the course's start unless signatures are taken.
    QString FindKursserie_IDBy(const QString& ARKV_ID, bool DSigAktiv);
    // The service bits of the selected services (all, or only those of prescriptions or contracts).
    int LeistungBits(int Welche) const;
};

inline constexpr int AlleLeistungen = 0;
inline constexpr int NurVerordnung = 1;
inline constexpr int NurVertrag = 2;

// The customer being checked in: the info panel's record with the entries and their services.
class TKunde : public ::TKunde
{
public:
    TKunde() = default;
    TKunde(const TKunde&) = delete;
    TKunde& operator=(const TKunde&) = delete;

    bool ZertKursMsgDone = false;
    bool KursInvalidMsgDone = false;
    bool hatPhysErgo = false;
    // Whether the customer has contracts or open prescriptions at the location (the status check
    // tells; unknown counts as yes).
    bool hatVertraege = true;
    bool hatRezepte = true;
    // Whether an entry of the customer at the location is assigned to a course today (the status
    // check tells; unknown counts as yes).
    bool hatKurse = true;
    // Whether an open prescription of the customer was corrected for billing (the same).
    bool hatKorrekturen = true;
    QString Anrede;
    QString AnredePerson;
    QString AnredePersonDativ;
    int Anrede_ID = 0;
    std::vector<std::unique_ptr<TRezept>> RezeptListe;
    int AnzLeistungenHeute = 0;
    int GrundInaktiv = 0;
    bool eingecheckt = false;
    bool FlatrateCheckIn = false;
    QString Bemerkungen;
    std::vector<std::unique_ptr<TKursData>> Kursliste;
    // A course item could not be read: no direct check-in, no course dates.
    bool KursFehler = false;
    // The pending notice about prescriptions with few units left.
    QString VRENotiz;
    // The server's time at the status check.
    TDateTime ServerZeit = NullDate;
    // Today's counted visits per entry id when the customer joined the check-in list.
    QHash<QString, int> HeuteBeimLaden;

    int getAnzRezepte() const { return int(RezeptListe.size()); }
    TRezept* GetRezept(int Index) const;
    bool DeleteRezept(int Index);
    TRezept* FindRezept(const QString& ID) const;
    int intStandort_ID() const;
    int getAnzKurseHeute() const;
    bool HatBemerkungen() const { return !Bemerkungen.isEmpty(); }

    void AddInfoMsg(const QString& Msg, TMsgStatus MsgStatus);
    static QString GetCodedInfoMsg(int InfoMsg);
    // The text of a line (coded lines expanded) and its colour.
    QString getInfopanelMsg(int Index, TColor& Color) const;
    void ReplaceCodedInfoMsgs();
    // Takes the line that says the customer was checked in today out again.
    void RemoveCodedInfoMsg(int InfoMsg);
    void BemerkungenInsInfopanel(bool DoAlways, bool AlwaysIntoInfopanel);
    QStringList InfoLines() const { return InfopanelMsgs ? InfopanelMsgs->Lines() : QStringList(); }

    static QString QuoteNonEmptyStr(const QString& S);

private:
    // The message lines again, each line's text changed or the line left out (false).
    void umschreiben(const std::function<bool(int Index, QString& Text)>& Zeile);
};

// --- the rules a freshly loaded customer runs through ---

// The last day of billing corrections of a prescription ("k.A." when none), for the notice of a
// corrected prescription.
using TKorrekturDatum = std::function<QString(const QString& Rezept_ID)>;

// Reads the course items of an entry's service ("start,certified,weekday,series,valid,today"
// separated by CR); the service's weekdays and time window follow its courses of today.
void KursItemsLesen(TKunde& Kunde, TRezept& Rezept, TLeistung2& Leistung, const QString& Items,
                    const TCheckInParams& Params);
// Drops what cannot be booked today, with the notices.
void LeistungenFiltern(TKunde& Kunde, const TCheckInParams& Params, const TKorrekturDatum& KorrekturDatum);
// Locks what may be booked only after a warning.
void SetWarnungen(TKunde& Kunde, const TCheckInParams& Params);
// A prescription bound to a listed contract joins the contract's entry.
bool Vertraege_Gruppieren(TKunde& Kunde);
void AlleLeistungenWaehlen(TRezept& Rezept);
bool VertragMitVerordnungWaehlen(TKunde& Kunde);
// Whether the customer is checked in at once (the services to record are selected on the first
// entry). DirektErlaubt: no visit today and at most one course date today.
bool DirektCheckInEntscheiden(TKunde& Kunde, bool DirektErlaubt);
// The lock reasons of a service as the hint of its locked box.
QString WarnungenText(const TRezept& Rezept, const TLeistung2& Leistung);

} // namespace CheckIn

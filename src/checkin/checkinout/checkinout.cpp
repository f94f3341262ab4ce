/*
 * Checks customers in and out at the active location and keeps those who still have to choose a
 * service. A card leads to CheckKunde, which reads the customer's status under a lock and then
 * refuses, checks out or loads the entitlements. A clear case is booked at once under the same
 * lock; otherwise the customer waits in KundenListe and SaveKunde books the choice later. Because
 * the lock is not held while the customer waits, SaveKunde takes it again and compares today's
 * visits with those counted at loading.
 */
#include "checkin/checkinout/checkinout.h"

#include "checkin/checkinout/frame_auswahlcheckin.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "checkin/tageslistehook.h"
#include "components/classregistry.h"
#include "components/melodyplayer.h"
#include "contracts/vertragsnutzung.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <QAction>
#include <QThread>

#include <cmath>
#include <optional>

using namespace CheckIn;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString FrameName = QStringLiteral("FRAME_AuswahlCheckIN");

// A NULL column becomes NullDate, so that the later IsNullDate tests recognise a missing date.
TDateTime dt(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? NullDate : VariantToDateTime(v);
}

// One row of a result by column name.
struct TRow
{
    // Both members are references, so a row must not outlive the result it was taken from.
    const QStringList& cols;
    const QVariantList& row;
    // A column the statement does not have yields an invalid value, which then reads as 0, empty
    // or NULL without an error. The names used here must therefore match the aliases in the SQL
    // text.
    QVariant operator[](const char* name) const { return row.value(cols.indexOf(QString::fromLatin1(name))); }
};

// Puts the prefix on a line of its own before the original message. The type of the exception is
// lost: ELockRefused and lock conflicts have to be let through before this is called, or the
// callers that wait for them no longer recognise them.
[[noreturn]] void reraise(const QString& prefix, const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    throw Exception(prefix + CRLF + (ex ? ex->Message() : QString::fromLocal8Bit(e.what())));
}

bool istRR_FR(const QString& id)
{
    const QString p = id.left(2).toUpper();
    return p == QLatin1String("RR") || p == QLatin1String("FR");
}

} // namespace

// --- the customer's lock ---

// With the customer's lock the check-in takes the turn of its location's visit ids in the same
// statement: the visits it records then need no lock statements of their own. Check-ins of one
// location so take turns from the status check on; they are a few milliseconds each.
namespace {

// The first entry keeps two workstations from checking in the same customer at the same time. The
// second is shared by all customers of the location and orders the assignment of visit ids.
QList<TSequenceLock::TSequence> checkInSequences(const QString& Kunden_ID, int Standort_ID)
{
    return {TSequenceLock::TSequence{QStringLiteral("checkin/") + Kunden_ID, Standort_ID},
            TSequenceLock::TSequence{QStringLiteral("tab_besuchsverlauf"), Standort_ID}};
}

} // namespace

struct TCheckInLock::Impl
{
    Impl(TConnection& c, const QString& k, int s) : lock(c, ConnectionDatabase(c), checkInSequences(k, s)) {}
    Impl(TConnection& c, const QString& k, int s, const QString& select, TSqlRows& rows)
        : lock(c, ConnectionDatabase(c), checkInSequences(k, s), select, rows)
    {
    }
    TSequenceLock lock;
};

TCheckInLock::TCheckInLock(TConnection& c, const QString& Kunden_ID, int Standort_ID)
    : m(std::make_unique<Impl>(c, Kunden_ID, Standort_ID))
{
}

TCheckInLock::TCheckInLock(TConnection& c, const QString& Kunden_ID, int Standort_ID, const QString& Select,
                           TSqlRows& Rows)
    : m(std::make_unique<Impl>(c, Kunden_ID, Standort_ID, Select, Rows))
{
}

// Defined here because Impl is complete only in this place. Destroying the object ends the lock it
// holds, which is why the callers release by resetting their optional.
TCheckInLock::~TCheckInLock() = default;

bool TCheckInLock::Held() const
{
    return m->lock.Held();
}

// The statement is meant to be sent along with the visit insert, which saves a round trip of its
// own. Whoever sends it must call Released() after it has run.
QString TCheckInLock::ReleaseStatement() const
{
    return m->lock.ReleaseStatement();
}

void TCheckInLock::Released()
{
    m->lock.Released();
}

// --- controller ---

TCheckInOut::TCheckInOut(QObject* AOwner) : TCheckInOutBase(AOwner) {}

TCheckInOut::~TCheckInOut()
{
    // The list is emptied without closing the selection frame.
    KundenListe.clear();
}

// Raises instead of returning null, so the methods here can use the result without a test.
TConnection& TCheckInOut::Connection() const
{
    TConnection* c = DMConnection();
    if (!c)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank!"));
    return *c;
}

// Gives 0 while there is no main window.
int TCheckInOut::AktiverStandort() const
{
    return FORM_HF ? FORM_HF->ActiveStandortID() : 0;
}

bool TCheckInOut::IsLoginStandort() const
{
    return FORM_HF && FORM_HF->OstraDevStandorte && FORM_HF->OstraDevStandorte->IsLoginStandort();
}

void TCheckInOut::PlayJingle(const QString& Melody)
{
    if (FORM_HF && FORM_HF->Jingle)
        FORM_HF->Jingle->Play(Melody);
}

void TCheckInOut::PostKundeInfo(CheckIn::TKunde& Kunde)
{
    if (FORM_HF)
        FORM_HF->ShowInfoPanelMessage_Kunde(static_cast<::TKunde&>(Kunde));
}

void TCheckInOut::PostError(const QString& Title, const QString& Msg)
{
    if (!FORM_HF)
        return;
    try {
        FORM_HF->ShowInfoPanelMessage_UserDefineMsgStatusError(Title, Msg);
    } catch (const std::exception& e) {
        reraise(QStringLiteral("IP Fehler"), e);
    }
}

bool TCheckInOut::DSigAktiv() const
{
    return FORM_HF && FORM_HF->DSigZertifikatLoaded;
}

void TCheckInOut::ResetDSData()
{
    if (FORM_HF)
        DeviceServices().ResetDSData(*FORM_HF);
}

void TCheckInOut::SetDSData(const QString& ARezept_ID, int AStandort_ID, const QString& AKunde,
                            TDateTime AZeit, int AVRE)
{
    if (FORM_HF)
        DeviceServices().SetDSData(*FORM_HF, ARezept_ID, AStandort_ID, AKunde, AZeit, AVRE);
}

void TCheckInOut::StartSignatur()
{
    // The order of the tests matters: whether a capture can start is asked only with a visit
    // pending, since that question may show its notice, and it does so once per location. The
    // dialog opens only after the initialisation has succeeded.
    if (!FORM_HF || !FORM_HF->DSData.PendingVisit() ||
        !DeviceServices().SignatureCaptureCanStart(*FORM_HF,
                                                   TDeviceServices::TSignatureNotice::OncePerLocation))
        return;
    if (DeviceServices().DSignatureInitRehaFkt(*FORM_HF))
        DeviceServices().ShowSignatureCaptureDialog(*FORM_HF);
}

TFRAME_AuswahlCheckIN* TCheckInOut::ShowAuswahlFrame(bool BringToFront)
{
    TOstraDevFrameManager* fm = FORM_HF ? FORM_HF->ActiveFrameManager() : nullptr;
    if (!fm)
        return nullptr;
    // Starts from the frame that is already open, if there is one, so a further waiting customer
    // joins the existing list. Null is returned when there is no frame manager or the frame could
    // not be shown.
    TFRAME_AuswahlCheckIN* frame = GetFRAME_AuswahlCheckIN();
    if (!fm->ShowFrame(frame, FrameName, TOstraDevFrame(TFRAME_AuswahlCheckIN::ClassNameText),
                       QStringLiteral("Checkin Meldungsliste"), {7, 6}, FORM_HF->TreeView_AktiveVorgaenge,
                       FORM_HF->Node_ActiveFrames, -1, nullptr, BringToFront))
        return nullptr;
    return frame;
}

void TCheckInOut::ShowTagesliste()
{
    // Through the main window's action, which opens the list or brings it forward and is
    // disabled for users without the right to it.
    if (FORM_HF)
        if (QAction* a = FORM_HF->WindowAction(QStringLiteral("Action_ShowHideTagesListe"));
            a && a->isEnabled())
            a->trigger();
}

TFRAME_AuswahlCheckIN* TCheckInOut::GetFRAME_AuswahlCheckIN() const
{
    if (TmpFRAME_AuswahlCheckIN)
        return TmpFRAME_AuswahlCheckIN;
    TOstraDevFrameManager* fm = FORM_HF ? FORM_HF->ActiveFrameManager() : nullptr;
    return fm ? dynamic_cast<TFRAME_AuswahlCheckIN*>(fm->FindComponent(FrameName)) : nullptr;
}

CheckIn::TCheckInParams TCheckInOut::Params() const
{
    // The settings are copied anew at each loading, so a changed setting applies from the next
    // customer on.
    TCheckInParams p;
    p.IgnoreKursZeit = paramIgnore_Kurs_CheckInZeit;
    p.MaxMinutesVorKurs = paramMaxMinutes_before_Kurs;
    p.MaxMinutesNachKurs = paramMaxMinutes_after_Kurs;
    p.AlwaysIntoInfopanel = paramAlwaysIntoInfopanel;
    p.ZertKursMsg = paramZertKursMsg;
    p.WarnOutOfUnits = paramWarnOutOfUnits;
    p.WarnVisitsInWeek = paramWarnVisitsInWeek;
    p.InfoVRE = paramInfoVRE;
    return p;
}

void TCheckInOut::playOptional(const char* Melody)
{
    if (PlayAllJingles())
        PlayJingle(QString::fromLatin1(Melody));
}

void TCheckInOut::ShowCheckInError(const QString& Msg, const char* Melody)
{
    PostError(QStringLiteral("Fehler"), Msg);
    PlayJingle(QString::fromLatin1(Melody));
}

void TCheckInOut::ShowKundeError(const QString& Kunden_ID, const QString& Msg, bool Force, const char* Melody)
{
    // The name is known only for a customer waiting in the list; for any other the number stands
    // in the title.
    const CheckIn::TKunde* k = FindKunde(Kunden_ID);
    PostError(k ? k->KundeName : Kunden_ID, Msg);
    if (Force || PlayAllJingles())
        PlayJingle(QString::fromLatin1(Melody));
}

void TCheckInOut::ShowKundeInfo(CheckIn::TKunde& Kunde, const char* Melody, bool Force)
{
    // Coded messages must be turned into text before they are posted. Until then they can still be
    // taken back by their code, as CheckKunde does with code 1.
    Kunde.ReplaceCodedInfoMsgs();
    PostKundeInfo(Kunde);
    if (Force || PlayAllJingles())
        PlayJingle(QString::fromLatin1(Melody));
}

// The pointer belongs to KundenListe and is valid only until the customer is removed from it.
CheckIn::TKunde* TCheckInOut::FindKunde(const QString& Kunden_ID) const
{
    for (const auto& k : KundenListe)
        if (k->strKunden_ID == Kunden_ID)
            return k.get();
    return nullptr;
}

// A negative value means that the server has not been asked yet; after that the answer is kept for
// the life of the controller. Statements may name tab_rezepte_pt only when this returns true,
// because they would fail on a database without the table.
bool TCheckInOut::hatPhysErgoTabelle()
{
    if (m_ptTabelle < 0)
        m_ptTabelle =
            Connection().SelectValue(
                            QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                           "TABLE_SCHEMA=DATABASE() AND TABLE_NAME=\"tab_rezepte_pt\""))
                        .toInt() > 0
                ? 1
                : 0;
    return m_ptTabelle == 1;
}

// Gives a bracketed subselect of the ids of the customer's prescriptions and contracts at the
// location, to be placed behind IN. Duplicates do no harm there; Distinct is for uses where an id
// may appear only once.
QString TCheckInOut::customersOfLocationSQL(const QString& Kunden_ID, int Standort_ID, bool Distinct) const
{
    const QString where = QStringLiteral(" WHERE Kunden_ID=") + sqlfString(Kunden_ID, true) +
                          QStringLiteral(" AND StandortID=") + QString::number(Standort_ID);
    const QString unite = Distinct ? QStringLiteral(" UNION SELECT") : QStringLiteral(" UNION ALL SELECT");
    QString sql = QStringLiteral("(SELECT Rezept_ID FROM tab_rezepte") + where + unite +
                  QStringLiteral(" Rezept_ID FROM tab_vertraege") + where;
    if (const_cast<TCheckInOut*>(this)->hatPhysErgoTabelle())
        sql += unite + QStringLiteral(" Rezept_ID FROM tab_rezepte_pt") + where;
    return sql + QStringLiteral(")");
}

namespace {

// The latest open visit of today: 0 none, 1 less than five minutes old (or still ahead), 2 older.
QString tagesStatusSQL(const QString& ids, int Standort_ID)
{
    // A visit without a day-list row counts as open, since the outer join leaves Ende NULL.
    // Leistung&126 takes the bits 2 to 64 and so leaves out the absences 1, 128 and 129. A visit
    // of 10:00 gives 1 at 10:04 and 2 from 10:05 on, because 10:05 is no longer greater than the
    // current time.
    return QStringLiteral("(SELECT IF(MAX(v.Datum) IS NULL,0,IF(MAX(v.Datum)+INTERVAL 5 MINUTE>NOW(),1,2)) "
                          "FROM tab_besuchsverlauf v LEFT JOIN tab_tagesliste t ON t.Verlauf_ID=v.Verlauf_ID "
                          "AND t.Standort_ID=v.StandortID WHERE v.StandortID=") +
           QString::number(Standort_ID) + QStringLiteral(" AND v.Datum ") + sqlfToday() +
           QStringLiteral(" AND v.Leistung&126 AND t.Ende IS NULL AND v.RKV_ID IN ") + ids +
           QStringLiteral(")");
}

} // namespace

int TCheckInOut::tagesStatus(const QString& Kunden_ID, int Standort_ID)
{
    // The day-list part of the status on its own, for SaveKunde, which needs the state afresh but
    // not the customer's other data.
    return Connection()
        .SelectValue(QStringLiteral("SELECT ") +
                     tagesStatusSQL(customersOfLocationSQL(Kunden_ID, Standort_ID), Standort_ID))
        .toInt();
}

// NaechsterBesuch adds the next visit id to the row. Only CheckKunde asks for it, because the id
// is of use only when it is read and used under the location's lock.
QString TCheckInOut::statusSQL(const CheckIn::TKunde& Kunde, bool NaechsterBesuch)
{
    const int loc = Kunde.intStandort_ID();
    const QString n = QString::number(loc);
    const QString kid = sqlfString(Kunde.strKunden_ID, true);
    // One aggregate over the customer (always one row, all NULL for an unknown customer):
    // the customer's entries, read once, each with its table, whether it is open and whether
    // it was corrected for billing; along their keys today's visits (the latest open one, for
    // the day-list state, and their number) and today's course assignments. A visit counts
    // once even when its entry's id stands in two tables. The visits are read along their
    // entry's key, never through the location's visits of the day, which grow with every
    // check-in.
    QString entries =
        QStringLiteral("SELECT Rezept_ID,1 Tabelle,istFertig=0 offen,korrigiert FROM tab_rezepte WHERE "
                       "Kunden_ID=") +
        kid + QStringLiteral(" AND StandortID=") + n +
        QStringLiteral(" UNION ALL SELECT Rezept_ID,2,1,0 FROM tab_vertraege WHERE Kunden_ID=") + kid +
        QStringLiteral(" AND StandortID=") + n;
    if (hatPhysErgoTabelle())
        entries += QStringLiteral(" UNION ALL SELECT Rezept_ID,3,istFertig=0,0 FROM tab_rezepte_pt WHERE "
                                  "Kunden_ID=") +
                   kid + QStringLiteral(" AND StandortID=") + n;
    // A closed visit becomes NULL and MAX passes over it. If all of today's visits are closed, the
    // result is NULL and TLS becomes 0.
    const QString offen = QStringLiteral("MAX(IF(t.Ende IS NULL,v.Datum,NULL))");
    // The joins multiply each other: two entries with several visits and assignments give many
    // rows. Visits and entries are therefore counted DISTINCT. hatKZ is not, and may be higher
    // than the number of assignments; it serves only as a test for more than 0.
    return QStringLiteral("SELECT NOW() ct,k.IstAktiv istAktiv,k.Anrede_ID,") +
           NameSQL(
               {QStringLiteral("k.Name_2"), QStringLiteral("k.Namenszusatz"), QStringLiteral("k.Name_1")}) +
           QStringLiteral(" Kunde,") +
           (NaechsterBesuch ? NextVisitIdSQL(loc) + QStringLiteral(" naechsterBV,") : QString()) +
           QStringLiteral("IF(DATE_FORMAT(k.Geburtsdatum,\"%m-%d\")="
                          "DATE_FORMAT(CURDATE(),\"%m-%d\"),1,0) GeBuTag,IF(") +
           offen + QStringLiteral(" IS NULL,0,IF(") + offen +
           QStringLiteral(
               "+INTERVAL 5 MINUTE>NOW(),1,2)) TLS,COUNT(DISTINCT v.Verlauf_ID) AnzLeistungen,(SELECT "
               "GROUP_CONCAT(b.Bemerkung SEPARATOR \"\\r\") FROM tab_kunden_bemerkungen b WHERE "
               "b.Kunden_ID=") +
           kid + QStringLiteral(" AND b.Standort_ID=") + n +
           QStringLiteral(
               " AND b.Erledigt=0) Bemerkungen,COUNT(DISTINCT IF(e.Tabelle=2,e.Rezept_ID,NULL)) hatVG,"
               "COUNT(DISTINCT IF(e.Tabelle=1 AND e.offen,e.Rezept_ID,NULL)) hatRZ,COUNT(DISTINCT "
               "IF(e.Tabelle=3 AND e.offen,e.Rezept_ID,NULL)) hatPE,COUNT(z.RKV_ID) hatKZ,COUNT(DISTINCT "
               "IF(e.Tabelle=1 AND e.offen AND e.korrigiert,e.Rezept_ID,NULL)) hatKR FROM tab_kunden k LEFT "
               "JOIN (") +
           entries +
           QStringLiteral(") e ON 1 LEFT JOIN tab_besuchsverlauf v FORCE INDEX(LeistungDatum) ON "
                          "v.RKV_ID=e.Rezept_ID AND v.StandortID=") +
           n + QStringLiteral(" AND v.Datum ") + sqlfToday() +
           QStringLiteral(
               " AND v.Leistung&126 LEFT JOIN tab_tagesliste t ON t.Verlauf_ID=v.Verlauf_ID AND "
               "t.Standort_ID=v.StandortID LEFT JOIN tab_kurse_zuordnungen z FORCE INDEX(PRIMARY) ON "
               "z.RKV_ID=e.Rezept_ID AND z.Standort_ID=") +
           n +
           QStringLiteral(" AND z.GueltigAb<=CURDATE() AND (z.GueltigBis IS NULL OR z.GueltigBis>=CURDATE()) "
                          "WHERE k.Kunden_ID=") +
           kid + QStringLiteral(" AND k.StandortID=") + n;
}

// For callers that do not read the status together with the lock. The row goes through the same
// evaluation as in CheckKunde.
int TCheckInOut::CheckStatus(CheckIn::TKunde& Kunde)
{
    TSqlRows rows;
    try {
        rows = Connection().Select(statusSQL(Kunde));
    } catch (const std::exception& e) {
        reraise(QStringLiteral("CheckStatus Fehler #1:"), e);
    }
    return CheckStatus(Kunde, rows);
}

// Fills the customer from the status row and decides how to go on: 1 stops with a message already
// added to the customer, 2 means the customer was checked out, and 3 means the entitlements are to
// be loaded.
int TCheckInOut::CheckStatus(CheckIn::TKunde& Kunde, const TSqlRows& rows)
{
    if (rows.Rows.isEmpty())
        throw Exception(QStringLiteral("CheckStatus Fehler #1:") + CRLF + QStringLiteral("keine Daten"));
    const TRow r{rows.Columns, rows.Rows.first()};
    const TDateTime ct = dt(r["ct"]);
    Kunde.ServerZeit = ct;
    // A time given by the caller stays; without one the server's time becomes the time of the
    // visit.
    if (IsNullDate(Kunde.checkInZeit))
        Kunde.checkInZeit = ct;
    Kunde.Bemerkungen = r["Bemerkungen"].toString();
    Kunde.Anrede_ID = r["Anrede_ID"].toInt();
    Kunde.Anrede = TDM_GlobalLookup::GetAnredeByID(Kunde.Anrede_ID, TDM_GlobalLookup::aaKunde);
    Kunde.AnredePerson = TDM_GlobalLookup::GetAnredeByID(Kunde.Anrede_ID, TDM_GlobalLookup::aaPerson);
    Kunde.AnredePersonDativ =
        TDM_GlobalLookup::GetAnredeByID(Kunde.Anrede_ID, TDM_GlobalLookup::aaPersonDativ);
    Kunde.KundeName = r["Kunde"].toString();
    Kunde.hatPhysErgo = r["hatPE"].toInt() > 0;
    Kunde.hatVertraege = r["hatVG"].toInt() > 0;
    Kunde.hatRezepte = r["hatRZ"].toInt() > 0;
    Kunde.hatKurse = r["hatKZ"].toInt() > 0;
    Kunde.hatKorrekturen = r["hatKR"].toInt() > 0;

    // The aggregate returns a row for an unknown customer too, so that case is recognised by the
    // NULL in istAktiv and not by an empty result. An empty number means that the card carries
    // none and gets its own text.
    if (r["istAktiv"].isNull()) {
        Kunde.AddInfoMsg(Kunde.strKunden_ID.isEmpty()
                             ? QStringLiteral("Die Kundenkarte ist noch unbeschrieben!")
                             : QStringLiteral("Die Kundennummer ") +
                                   CheckIn::TKunde::QuoteNonEmptyStr(Kunde.strKunden_ID) +
                                   QStringLiteral(" ist an diesem Standort nicht bekannt!"),
                         msError);
        return 1;
    }
    // Tested before the day-list state, so the card of an inactive customer neither checks in nor
    // closes an open visit.
    if (r["istAktiv"].toInt() == 0) {
        Kunde.AddInfoMsg(Kunde.Anrede + CheckIn::TKunde::QuoteNonEmptyStr(Kunde.KundeName) +
                             QStringLiteral(" ist auf inaktiv gesetzt!"),
                         msError);
        return 1;
    }
    const int tls = r["TLS"].toInt();
    // A second card reading shortly after the check-in must not check the customer out again. With
    // a visit of 9:00, a card at 9:03 only warns, while one at 9:07 goes on to the check-out
    // below.
    if (tls == 1) {
        Kunde.AddInfoMsg(Kunde.Anrede + QStringLiteral("steht bereits in der Tagesliste!"), msWarning);
        return 1;
    }
    if (tls == 2) {
        // A refused lock becomes a warning and status 1, so that CheckKunde shows it to the staff
        // like any other refusal. Other exceptions pass through.
        try {
            CheckOut(Kunde.strKunden_ID, ct);
        } catch (const ELockRefused& e) {
            Kunde.AddInfoMsg(e.Message(), msWarning);
            return 1;
        }
        return 2;
    }
    // Reached only with none of these visits open. The number decides later whether a direct
    // check-in is allowed and which text a customer without remaining services gets.
    Kunde.AnzLeistungenHeute = r["AnzLeistungen"].toInt();
    if (Kunde.AnzLeistungenHeute > 0)
        Kunde.AddInfoMsg(CheckIn::TKunde::GetCodedInfoMsg(1), msWarning);
    if (r["GeBuTag"].toInt() == 1)
        Kunde.AddInfoMsg(Kunde.Anrede + QStringLiteral("hat heute Geburtstag!"), msNotify);
    return 3;
}

void TCheckInOut::loadKataloge()
{
    if (m_katalogeGeladen)
        return;
    m_katalogeGeladen = true;
    // Read once per controller. If a position number occurs more than once, the name read first
    // stays.
    for (const QVariantList& row :
         Connection()
             .Select(
                 QStringLiteral("SELECT RehaPosNr,Bezeichnung FROM tab_hmk_rehakatalog WHERE RehaKatNr=1"))
             .Rows)
        if (!m_rehaKatalog.contains(row.value(0).toString()))
            m_rehaKatalog.insert(row.value(0).toString(), row.value(1).toString());
}

QString TCheckInOut::GetIntervallUebrig(const QString& DPZ_Art)
{
    // Keys are stored in upper case and looked up the same way, so the spelling in the contract
    // does not matter. The first two columns are taken by position, which ties this to the column
    // order of the table. An unknown kind gives an empty text.
    if (!m_intervallGeladen) {
        m_intervallGeladen = true;
        for (const QVariantList& row :
             Connection().Select(QStringLiteral("SELECT * FROM tab_intervalle_bez")).Rows)
            m_intervallBez.insert(row.value(0).toString().toUpper(), row.value(1).toString());
    }
    return m_intervallBez.value(DPZ_Art.toUpper());
}

namespace {

QString heuteSQL(const QString& column)
{
    return column + QLatin1Char(' ') + sqlfToday();
}

// Course items of today's course assignments of the entry in alias r. The last field says
// whether the course takes place today (on its rhythm and not cancelled).
QString kurszuordnungenSubSQL()
{
    // Each course becomes one item of comma-separated fields, and the items are parted by a
    // carriage return; KursItemsLesen receives this text. CONCAT_WS leaves out NULL values, so a
    // field that can be NULL would make those after it move up. With SerieIntervall 1 the weekday
    // is today's, otherwise that of the interval's first valid day. Without assignments the whole
    // value is NULL.
    return QStringLiteral(
               "(SELECT GROUP_CONCAT(CONCAT_WS(\",\",s.Zeit_Start,k.zertKurs,"
               "IF(s.SerieIntervall=1,DAYOFWEEK(CURDATE()),DAYOFWEEK(s.GueltigAb)),RIGHT(s.Serien_ID,8),"
               "IF(k.istAktiv=1 AND k.GueltigAb<=CURDATE() AND s.GueltigAb<=CURDATE() AND (k.GueltigBis IS "
               "NULL "
               "OR k.GueltigBis>=CURDATE()) AND (s.GueltigBis IS NULL OR s.GueltigBis>=CURDATE()),1,0),IF(") +
           KursFindetStattSQL(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("CURDATE()"), true) +
           QStringLiteral(
               ",1,0)) ORDER BY s.Zeit_Start SEPARATOR \"\\r\") FROM tab_kurse_zuordnungen z "
               "INNER JOIN tab_kurs_serien s ON s.Serien_ID=z.Serien_ID AND s.Standort_ID=z.Standort_ID "
               "INNER JOIN tab_kurse k ON k.Kurs_ID=s.Kurs_ID AND k.Standort_ID=s.Standort_ID "
               "WHERE z.RKV_ID=r.Rezept_ID AND z.Standort_ID=r.StandortID AND z.GueltigAb<=CURDATE() AND "
               "(z.GueltigBis IS NULL OR z.GueltigBis>=CURDATE()))");
}

QString besucheSQL(const QString& cond)
{
    // Relies on the surrounding statement calling the entry r and on the condition calling the
    // visit v.
    return QStringLiteral("(SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE v.RKV_ID=r.Rezept_ID AND "
                          "v.StandortID=r.StandortID AND ") +
           cond + QStringLiteral(")");
}

} // namespace

// Builds one statement that returns a row for each service of the customer's open entries. The
// flags leave out tables in which the status has already found nothing. When no part remains the
// text is empty, and it must then not be sent.
QString EntitlementSQL(const QString& Kunden_ID, int Standort_ID, TDateTime Heute, TEntitlementTables Tables)
{
    const QString kuzu = Tables.Kurse ? kurszuordnungenSubSQL() : QStringLiteral("NULL");
    const QString kunde = QStringLiteral(" WHERE r.Kunden_ID=") + sqlfString(Kunden_ID, true) +
                          QStringLiteral(" AND r.StandortID=") + QString::number(Standort_ID);
    const QString woche = NutzungsZeitraumSQL(QStringLiteral("Woche"), Heute, QStringLiteral("v.Datum"));
    // Joins the bits of today's absences: 129 is 128+1, so an ill entry gives 1, an excused one
    // 128, and an attended visit with 2 adds nothing.
    const QString aw = QStringLiteral("(SELECT IFNULL(BIT_OR(v.Leistung),0) FROM tab_besuchsverlauf v WHERE "
                                      "v.RKV_ID=r.Rezept_ID AND v.StandortID=r.StandortID AND ") +
                       heuteSQL(QStringLiteral("v.Datum")) + QStringLiteral(" AND v.Leistung&129)");
    QStringList parts;
    // A service is read from the earlier of the two start dates to the later of the two end dates,
    // and without end when both are NULL. For a contract from 1 March with a service from 10 March
    // the row already appears on 1 March, but carries the service's own start. Course assignments
    // are read only for Leistung_ID 1.
    if (Tables.Vertraege)
        parts << QStringLiteral(
                     "SELECT vl.Leistung_ID,0 VM,vl.DPZ,CAST(vl.DPZ_Art AS CHAR) DPZ_Art,0 RezeptArtID,"
                     "IFNULL(r.Verordnung_ID,\"\") Verordnung_ID,IF(vl.Leistung_ID=1,") +
                     kuzu + QStringLiteral(",NULL) kuzu,") + besucheSQL(heuteSQL(QStringLiteral("v.Datum"))) +
                     QStringLiteral(
                         " AnzHeute,IFNULL(NULLIF(r.Modellname,\"\"),(SELECT m.Modellname FROM "
                         "tab_vertragsmodelle m WHERE m.VM_ID=r.VM_ID)) Modellname,"
                         "IFNULL(vl.GueltigAb,r.GueltigAb) GueltigAb,IFNULL(vl.GueltigBis,r.GueltigBis) "
                         "GueltigBis,vl.Wochentage,r.Rezept_ID,") +
                     NutzungsZaehlerSQL(Heute, QStringLiteral("r.Rezept_ID"), QStringLiteral("r.StandortID"),
                                        QStringLiteral("vl.Leistung_ID"), QStringLiteral("vl.DPZ_Art")) +
                     QStringLiteral(" Z,IFNULL(dl.Bezeichnung,\"\") HM,0 TNZ,") + aw +
                     QStringLiteral(
                         " aw,0 noCIO FROM tab_vertraege r INNER JOIN tab_vertrag_leistungen vl ON "
                         "vl.Rezept_ID=r.Rezept_ID AND vl.Standort_ID=r.StandortID LEFT JOIN "
                         "tab_vertrag_dienstleistungen dl ON dl.Dienstleistung_ID=vl.Dienstleistung_ID") +
                     kunde +
                     QStringLiteral(
                         " AND vl.Typ=2 AND r.GueltigAb IS NOT NULL AND (r.istFertig=0 OR r.EndetMitVO "
                         "BETWEEN 2 AND 32) AND LEAST(IFNULL(r.GueltigAb,\"2999-01-01\"),"
                         "IFNULL(vl.GueltigAb,\"2999-01-01\"))<=CURDATE() AND ((r.GueltigBis IS NULL AND "
                         "vl.GueltigBis IS NULL) OR GREATEST(IFNULL(r.GueltigBis,\"1000-01-01\"),"
                         "IFNULL(vl.GueltigBis,\"1000-01-01\"))>=CURDATE())");
    // The columns are named in every part: the first part of the union names them, and any part
    // may be the first.
    // A prescription's visits are read once, along its key, for all four counters (today's
    // visits, all participations, this week's participations, today's absences).
    const QString heute = heuteSQL(QStringLiteral("v.Datum"));
    // Whether a prescription corrected for billing may be checked in again today; without a
    // corrected prescription of the customer the billing stages are not read.
    const QString korrektur =
        Tables.Korrekturen
            ? QStringLiteral("IF(r.korrigiert,IFNULL(CURDATE()<=(SELECT DATE(MAX(a.AR_Datum)) FROM "
                             "tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID "
                             "AND a.Stufe LIKE \"bereit%\"),0),0)")
            : QStringLiteral("0");
    // COUNT passes over NULL, so each IF counts only its own visits: with visits of 2, 2 and 1 the
    // counter Z is 2. The outer join keeps a prescription without visits, with all its counters at
    // 0. The grouping is needed because the visits are joined and not counted in subselects.
    if (Tables.Rezepte)
        parts << QStringLiteral(
                     "SELECT 1 Leistung_ID,r.Anzahl VM,CASE r.RezeptArtID WHEN 1 THEN r.EmpfAnzProWoche "
                     "WHEN 2 THEN r.DurchfuehrungProWoche ELSE 0 END DPZ,\"Woche\" DPZ_Art,"
                     "r.RezeptArtID,\"\" Verordnung_ID,") +
                     kuzu + QStringLiteral(" kuzu,COUNT(IF(") + heute +
                     QStringLiteral(
                         " AND v.Leistung&126,1,NULL)) AnzHeute,\"\" Modellname,r.GueltigAb,"
                         "r.GueltigBis,255 Wochentage,r.Rezept_ID,COUNT(IF(v.Leistung&2,1,NULL)) Z,"
                         "IFNULL(r.RehaPosNr,\"\") HM,COUNT(IF(v.Leistung&2 AND ") +
                     woche + QStringLiteral(",1,NULL)) TNZ,IFNULL(BIT_OR(IF(") + heute +
                     QStringLiteral(" AND v.Leistung&129,v.Leistung,NULL)),0) aw,") + korrektur +
                     QStringLiteral(
                         " noCIO FROM tab_rezepte r LEFT JOIN tab_besuchsverlauf v FORCE "
                         "INDEX(LeistungDatum) ON v.RKV_ID=r.Rezept_ID AND v.StandortID=r.StandortID") +
                     kunde + QStringLiteral(" AND r.istFertig=0 GROUP BY r.Rezept_ID,r.StandortID");
    if (Tables.PhysErgo) {
        // A prescription may hold two remedies, each in numbered columns, and gives one row for
        // each with a quantity above 0. The counter follows the bit of the remedy: 1<<1 is 2 for
        // the first and 1<<2 is 4 for the second. Only the first row carries the course
        // assignments, so that they are not read twice.
        for (int n = 1; n <= 2; ++n) {
            const QString s = QString::number(n);
            parts << QStringLiteral("SELECT ") + s + QStringLiteral(" Leistung_ID,r.VM") + s +
                         QStringLiteral(" VM,r.DPW") + s +
                         QStringLiteral(" DPZ,\"Woche\" DPZ_Art,r.RezeptArtID,\"\" Verordnung_ID,") +
                         (n == 1 ? kuzu : QStringLiteral("NULL")) + QStringLiteral(" kuzu,") +
                         besucheSQL(heuteSQL(QStringLiteral("v.Datum")) +
                                    QStringLiteral(" AND v.Leistung&126")) +
                         QStringLiteral(" AnzHeute,\"\" Modellname,NULL GueltigAb,NULL GueltigBis,255 "
                                        "Wochentage,r.Rezept_ID,") +
                         besucheSQL(QStringLiteral("v.Leistung&") + QString::number(1 << n)) +
                         QStringLiteral(" Z,IFNULL(r.HM") + s + QStringLiteral(",\"\") HM,") +
                         besucheSQL(QStringLiteral("v.Leistung&126 AND ") + woche) +
                         QStringLiteral(" TNZ,0 aw,0 noCIO FROM tab_rezepte_pt r") + kunde +
                         QStringLiteral(" AND r.istFertig=0 AND r.VM") + s + QStringLiteral(">0");
        }
    }
    if (parts.isEmpty())
        return QString();
    // One part is sorted as it is read; only a union needs the table of its rows first.
    if (parts.size() == 1)
        return parts.first() + QStringLiteral(" ORDER BY Rezept_ID,Leistung_ID");
    // LoadRezepte depends on this order: it opens a new entry whenever the id changes, and would
    // split an entry whose rows did not stand together.
    return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL ")) +
           QStringLiteral(") l ORDER BY Rezept_ID,Leistung_ID");
}

// Loads the entitlements into the customer, filters them and books at once when the case is clear.
// False comes back only when a direct check-in was tried and failed. True also covers an empty
// list and a list that waits for a choice, so the caller has to look at eingecheckt and the number
// of entries.
bool TCheckInOut::LoadRezepte(CheckIn::TKunde& Kunde, TCheckInLock* Sperre)
{
    loadKataloge();
    const TCheckInParams params = Params();
    const int loc = Kunde.intStandort_ID();
    // The server's time decides what counts as this week, so a wrong clock at the workstation does
    // not change the counters. The check-in time steps in only when no server time was read.
    const TDateTime heute = IsNullDate(Kunde.ServerZeit) ? Kunde.checkInZeit : Kunde.ServerZeit;
    TEntitlementTables tables;
    tables.Vertraege = Kunde.hatVertraege;
    tables.Rezepte = Kunde.hatRezepte;
    tables.PhysErgo = Kunde.hatPhysErgo && hatPhysErgoTabelle();
    tables.Kurse = Kunde.hatKurse;
    tables.Korrekturen = Kunde.hatKorrekturen;
    const QString sql = EntitlementSQL(Kunde.strKunden_ID, loc, heute, tables);
    const TSqlRows rows = sql.isEmpty() ? TSqlRows() : Connection().Select(sql);

    TRezept* rezept = nullptr;
    for (const QVariantList& row : rows.Rows) {
        const TRow f{rows.Columns, row};
        const QString id = f["Rezept_ID"].toString();
        // A changed id opens the next entry. The fields of the entry come from its first row, and
        // the following rows only add services.
        if (!rezept || rezept->strRezept_ID != id) {
            auto r = std::make_unique<TRezept>();
            r->Kunde = &Kunde;
            r->strRezept_ID = id;
            r->TimeStampLeistung = Kunde.checkInZeit;
            r->Verordnung_ID = f["Verordnung_ID"].toString();
            r->RezeptArtID = f["RezeptArtID"].toInt();
            r->ModellName = f["Modellname"].toString();
            r->RezeptArt = TDM_GlobalLookup::GetRezeptArtByID(r->RezeptArtID);
            rezept = r.get();
            Kunde.RezeptListe.push_back(std::move(r));
        }
        auto l = std::make_unique<TLeistung2>();
        const int art = rezept->RezeptArtID;
        l->Abwesenheit = f["aw"].toInt();
        const QString hm = f["HM"].toString();
        // A number found in the catalogue shows the catalogue's name. An empty one gets a fixed
        // text for kinds 1 and 2, and anything else is shown as it is. Kinds 3 and 5 get their
        // prefix further down.
        if (!hm.isEmpty() && m_rehaKatalog.contains(hm))
            l->Heilmittel = QStringLiteral("Verordnung: ") + m_rehaKatalog.value(hm);
        else if (hm.isEmpty() && art == 1)
            l->Heilmittel = QStringLiteral("Verordnung: Rehasport");
        else if (hm.isEmpty() && art == 2)
            l->Heilmittel = QStringLiteral("Verordnung: Funktionstraining");
        else
            l->Heilmittel = hm;
        l->DPZ = f["DPZ"].toInt();
        l->DPZ_Art = f["DPZ_Art"].toString();
        l->DPZ_Uebrig = GetIntervallUebrig(l->DPZ_Art);
        l->istFlatrate = l->DPZ_Art.toUpper() == QLatin1String("FLATRATE");
        l->istRezept = art == 1 || art == 2 || art == 3 || art == 5;
        l->istEinheitenvertrag = l->DPZ_Art.toUpper() == QLatin1String("EINHEITEN");
        l->Zaehler = f["Z"].toInt();
        l->AnzHeute = f["AnzHeute"].toInt();
        l->noCIO = f["noCIO"].toInt();
        if (art == 3 || art == 5)
            l->Heilmittel = QStringLiteral("Rezept: ") + l->Heilmittel;
        // A contract counted in units has its quantity in DPZ, since its row delivers 0 as VM.
        // With DPZ 10 and 7 visits, Restmenge becomes 3 and RedThis is set, as 3 is not above 5.
        l->Verordnungsmenge = l->istEinheitenvertrag ? l->DPZ : f["VM"].toInt();
        // Other contracts have no quantity to use up, so their Restmenge is not calculated and
        // must not be read as a number of units left.
        if (l->istRezept || l->istEinheitenvertrag) {
            l->Restmenge = l->Verordnungsmenge - l->Zaehler;
            l->RedThis = l->Restmenge <= 5;
        }
        l->TNdW = f["TNZ"].toInt();
        l->GueltigAb = dt(f["GueltigAb"]);
        l->GueltigBis = dt(f["GueltigBis"]);
        l->Wochentage = f["Wochentage"].toInt();
        // The note already allows for the visit about to be booked: with a Restmenge of 3 it
        // speaks of 2 open participations, and with the last unit of 0.
        if (l->istRezept && l->RedThis && l->Restmenge > 0 && params.InfoVRE)
            Kunde.VRENotiz += QStringLiteral("Die ") + l->Heilmittel + QLatin1Char(' ') +
                              DateToStrKA(l->GueltigAb) + QStringLiteral(" hat nur noch ") +
                              QString::number(l->Restmenge - 1) + QStringLiteral(" offene Teilnahmen\r");
        const QVariant kuzu = f["kuzu"];
        if (!kuzu.isNull() && !kuzu.toString().isEmpty())
            KursItemsLesen(Kunde, *rezept, *l, kuzu.toString(), params);
        l->Leistung_ID = f["Leistung_ID"].toInt();
        rezept->Leistungen2.push_back(std::move(l));
    }

    // Taken before the filter runs, since it may change the list. A customer who was already here
    // today, or who has more than one course today, is to choose and is not booked directly.
    const bool direktErlaubt = Kunde.AnzLeistungenHeute == 0 && Kunde.getAnzKurseHeute() <= 1;
    TConnection& c = Connection();
    // The filter gets the query as a function, so the date of the last billing stage is asked per
    // prescription and only where the filter calls for it.
    LeistungenFiltern(Kunde, params, [&c, loc](const QString& id) {
        return DateToStrKA(
            dt(c.SelectValue(QStringLiteral("SELECT MAX(AR_Datum) d FROM tab_rezepte_ar WHERE "
                                            "Standort_ID=") +
                             QString::number(loc) + QStringLiteral(" AND Rezept_ID=") + sqlfString(id, true) +
                             QStringLiteral(" AND Stufe LIKE \"bereit%\""))));
    });
    SetWarnungen(Kunde, params);
    // Grouping is not needed for a booking. If it fails, the check-in goes on with the list as it
    // stands and only a developer message is left.
    try {
        Vertraege_Gruppieren(Kunde);
    } catch (const std::exception&) {
        DevMessage(QStringLiteral("Fehler beim Gruppieren"));
    }
    // Nothing is left to book. CheckKunde sees the empty list and chooses the text for the
    // customer.
    if (Kunde.getAnzRezepte() == 0)
        return true;
    if (DirektCheckInEntscheiden(Kunde, direktErlaubt))
        return direktCheckIn(Kunde, Sperre);
    return true;
}

bool TCheckInOut::InsertVerlauf(CheckIn::TKunde& Kunde, CheckIn::TRezept& ARezept, QString* AVerordnungBV,
                                TCheckInLock* Sperre)
{
    // The staff wait for it at the desk: another workstation's lock on the prescription or the
    // contract refuses it within seconds (ELockRefused), with nothing written.
    return RetryInteractiveWrite(Connection(), CheckInGesperrtText(),
                                 [&] { return insertVerlauf(Kunde, ARezept, AVerordnungBV, Sperre); });
}

// May run more than once, because the caller repeats it after a lock conflict. The customer is
// therefore marked as checked in, and the signature data set, only after the visits are written.
bool TCheckInOut::insertVerlauf(CheckIn::TKunde& Kunde, CheckIn::TRezept& ARezept, QString* AVerordnungBV,
                                TCheckInLock* Sperre)
{
    const int loc = Kunde.intStandort_ID();
    const bool dsig = DSigAktiv();
    TConnection& c = Connection();
    // sperre: the lock given back with this visit, when it is written on its own.
    auto teil = [&](const QString& id, int bits, const QString& serie, TCheckInLock* sperre = nullptr) {
        // An empty record id or an empty choice would give a visit without meaning, so it is
        // reported and nothing is written.
        if (id.isEmpty() || bits == 0) {
            PostError(Kunde.KundeName,
                      QStringLiteral("Beim Speichern des BVs trat ein Fehler auf!\n\r") + Kunde.KundeName);
            return false;
        }
        try {
            TVisitInsertExtras extras;
            // The id read with the status is good for one insert and is cleared before the
            // attempt. A repetition must not use it again.
            if (sperre) {
                extras.FirstId = sperre->NaechsterBesuch;
                extras.Then = sperre->ReleaseStatement();
                sperre->NaechsterBesuch.clear();
            }
            const bool ok =
                InsertVisit(c, id, loc, bits, QString(), serie, ARezept.TimeStampLeistung, extras);
            // The lock counts as given back only when its release statement really ran behind the
            // insert. Otherwise it stays with the caller, who releases it.
            if (extras.ThenRan)
                sperre->Released();
            return ok;
        } catch (const EDatabaseError& e) {
            // Another workstation's lock is the whole write's to wait for or refuse.
            if (IsLockConflict(e))
                throw;
            reraise(QStringLiteral("InsBV Fehler:"), e);
        } catch (const std::exception& e) {
            reraise(QStringLiteral("InsBV Fehler:"), e);
        }
    };
    QString verordnung;
    if (!ARezept.PlusVerordnung) {
        // A single visit can give the location's turn back in the same round trip, so the lock is
        // handed on here. The two inserts of the other branch must both stay under it and leave it
        // to the caller.
        const int bits = ARezept.LeistungBits(AlleLeistungen);
        const QString serie = ARezept.FindKursserie_IDBy(ARezept.strRezept_ID, dsig);
        if (!teil(ARezept.strRezept_ID, bits, serie, Sperre))
            return false;
        if (istRR_FR(ARezept.strRezept_ID))
            verordnung = ARezept.strRezept_ID;
    } else {
        // The prescription's and the contract's visit stand or fall together.
        TTransaction tx(c);
        // Each side is written only when one of its services was chosen. If only the contract's
        // service is selected, the prescription gets no visit and verordnung stays empty.
        const int vBits = ARezept.LeistungBits(NurVerordnung);
        if (vBits != 0) {
            const QString serie = ARezept.FindKursserie_IDBy(ARezept.Verordnung_ID, dsig);
            if (!teil(ARezept.Verordnung_ID, vBits, serie)) {
                tx.Rollback();
                return false;
            }
            verordnung = ARezept.Verordnung_ID;
        }
        const int cBits = ARezept.LeistungBits(NurVertrag);
        if (cBits != 0) {
            const QString serie = ARezept.FindKursserie_IDBy(ARezept.strRezept_ID, dsig);
            if (!teil(ARezept.strRezept_ID, cBits, serie)) {
                tx.Rollback();
                return false;
            }
        }
        // Nothing was chosen on either side. The caller gets false and reports the failure, since
        // no message was posted here.
        if (vBits == 0 && cBits == 0) {
            tx.Rollback();
            return false;
        }
        tx.Commit();
    }
    Kunde.eingecheckt = true;
    // The signature belongs to the prescription when one was written, otherwise to the contract.
    // The units left are not known here and go in as 0; direktCheckIn sets them afterwards.
    SetDSData(verordnung.isEmpty() ? ARezept.strRezept_ID : verordnung, loc, Kunde.KundeName,
              ARezept.TimeStampLeistung, 0);
    if (AVerordnungBV)
        *AVerordnungBV = verordnung;
    return true;
}

bool TCheckInOut::direktCheckIn(CheckIn::TKunde& Kunde, TCheckInLock* Sperre)
{
    // LoadRezepte has made sure that there is at least one entry.
    TRezept& r = *Kunde.GetRezept(0);
    if (!Kunde.VRENotiz.isEmpty())
        Kunde.AddInfoMsg(Kunde.VRENotiz, msNotify);
    Kunde.BemerkungenInsInfopanel(true, paramAlwaysIntoInfopanel);
    // The panel and the melody come before the write, so the customer gets an answer without
    // waiting for the database. If the write then fails, the error melody follows.
    if (Kunde.InfopanelMsgs && Kunde.InfopanelMsgs->Count() > 0)
        ShowKundeInfo(Kunde, MelodieCheckIn, true);
    else
        playOptional(MelodieCheckIn);
    QString verordnung;
    bool eingefuegt = false;
    try {
        // Both kinds of failure return false and leave eingecheckt unset. CheckKunde then puts the
        // customer in the waiting list, where the booking can be tried again.
        eingefuegt = InsertVerlauf(Kunde, r, &verordnung, Sperre);
    } catch (const ELockRefused& e) {
        // The customer goes to the check-in list, the refusal in the customer's panel.
        Kunde.AddInfoMsg(e.Message(), msWarning);
        PlayJingle(QString::fromLatin1(MelodieDirektFehler));
        return false;
    }
    if (eingefuegt) {
        // The units left of the service that was checked in (its prescription's, when written).
        int vre = 0;
        // When the prescription was written, its own service has to supply the number: with a
        // contract service at 0 and a prescription at 12, the result is 12. Otherwise the first
        // selected service counts.
        for (const auto& l : r.Leistungen2)
            if (l->Selected && (verordnung.isEmpty() || l->istRezept)) {
                vre = l->Restmenge;
                break;
            }
        // Replaces the data set during the insert, which still carried 0 units.
        SetDSData(verordnung.isEmpty() ? r.strRezept_ID : verordnung, Kunde.intStandort_ID(), Kunde.KundeName,
                  r.TimeStampLeistung, vre);
        RefreshTagesliste(Kunde.strKunden_ID, Kunde.intStandort_ID());
        return true;
    }
    QThread::msleep(500);
    PostError(Kunde.KundeName,
              QStringLiteral("Fehler beim direkten Check-In! Der Kunde steht jetzt in der Meldungsliste!"));
    PlayJingle(QString::fromLatin1(MelodieDirektFehler));
    return false;
}

QHash<QString, int> TCheckInOut::zaehleHeute(const CheckIn::TKunde& Kunde)
{
    // A bound prescription is counted next to its contract, because a booking may write a visit
    // for either of them.
    QStringList ids;
    for (const auto& r : Kunde.RezeptListe) {
        ids << sqlfString(r->strRezept_ID, true);
        if (!r->Verordnung_ID.isEmpty())
            ids << sqlfString(r->Verordnung_ID, true);
    }
    QHash<QString, int> out;
    // Without ids the IN list would be empty, which is not valid SQL.
    if (ids.isEmpty())
        return out;
    const TSqlRows rows = Connection().Select(
        QStringLiteral("SELECT RKV_ID,COUNT(*) FROM tab_besuchsverlauf WHERE StandortID=") +
        QString::number(Kunde.intStandort_ID()) + QStringLiteral(" AND RKV_ID IN (") +
        ids.join(QLatin1Char(',')) + QStringLiteral(") AND Datum ") + sqlfToday() +
        QStringLiteral(" AND Leistung&126 GROUP BY RKV_ID"));
    // An id without visits today is missing from the result and reads as 0 when it is looked up.
    for (const QVariantList& row : rows.Rows)
        out.insert(row.value(0).toString(), row.value(1).toInt());
    return out;
}

// The entry point for a customer number. False means that the card was not processed: wrong
// location, already waiting, or still running. True means that it was dealt with, even when the
// customer was refused.
bool TCheckInOut::CheckKunde(const QString& Kundennummer, TDateTime FCheckInTime)
{
    if (!IsLoginStandort()) {
        PlayJingle(QString::fromLatin1(MelodieFehler));
        MessageDlg(QStringLiteral("Checkin nur bei geöffneten Anmeldestandort möglich!"), mtError, mbOK);
        return false;
    }
    if (CheckIn::TKunde* wartend = FindKunde(Kundennummer)) {
        ShowKundeError(Kundennummer, wartend->Anrede + QStringLiteral("steht bereits in der Meldungsliste!"),
                       true, MelodieWarnung);
        return false;
    }
    // A second card of a customer whose check-in is still running here is ignored; the running
    // one still uses the customer.
    if (m_laufend.contains(Kundennummer))
        return false;
    m_laufend.insert(Kundennummer);
    // Takes the number out of the running set on every way out, exceptions included. It is
    // declared before the customer and the lock and so ends after them: the number becomes free
    // only once the lock is gone.
    struct Ende
    {
        QSet<QString>& s;
        QString k;
        ~Ende() { s.remove(k); }
    } ende{m_laufend, Kundennummer};

    auto kunde = std::make_unique<CheckIn::TKunde>();
    kunde->checkInZeit = FCheckInTime;
    kunde->strKunden_ID = Kundennummer;
    kunde->strStandort_ID = QString::number(AktiverStandort());

    // The lock and the status statement go in one round trip; the server reads the status after
    // the lock is had.
    std::optional<TCheckInLock> lock;
    // The rows are filled while the lock is being constructed, so they have to exist before it.
    TSqlRows statusRows;
    try {
        lock.emplace(Connection(), Kundennummer, kunde->intStandort_ID(), statusSQL(*kunde, true),
                     statusRows);
    } catch (const std::exception& e) {
        reraise(QStringLiteral("CheckStatus Fehler #1:"), e);
    }
    // Read under the location's turn, the next visit id stays free until the visit is written.
    if (lock->Held())
        lock->NaechsterBesuch = statusRows.Rows.value(0)
                                    .value(int(statusRows.Columns.indexOf(QStringLiteral("naechsterBV"))))
                                    .toString();
    const int status = CheckStatus(*kunde, statusRows);
    if (status == 1) {
        // Given back before the panel is filled, so that other check-ins of the location need not
        // wait for the display. The other refusals below do the same.
        lock.reset();
        ShowKundeInfo(*kunde, MelodieWarnung, true);
        return true;
    }
    if (status == 2) {
        lock.reset();
        RefreshTagesliste(Kundennummer, kunde->intStandort_ID());
        return true;
    }
    const bool ok = LoadRezepte(*kunde, &*lock);
    // The visit is written. If its insert did not already release the lock, leaving the method
    // does.
    if (ok && kunde->eingecheckt)
        return true;
    if (kunde->getAnzRezepte() > 0) {
        // Must be counted before the lock goes. If another workstation could book in between, its
        // visit would already be part of this number and SaveKunde would not notice it.
        kunde->HeuteBeimLaden = zaehleHeute(*kunde);
        lock.reset();
        kunde->BemerkungenInsInfopanel(false, paramAlwaysIntoInfopanel);
        if (kunde->InfopanelMsgs && kunde->InfopanelMsgs->Count() > 0)
            ShowKundeInfo(*kunde, MelodieCheckIn, false);
        else
            playOptional(MelodieCheckIn);
        // The reference is taken before the pointer moves into the list. The customer itself stays
        // where it is in memory, so it remains valid.
        CheckIn::TKunde& k = *kunde;
        KundenListe.push_back(std::move(kunde));
        AddMeldungsliste(k);
        return true;
    }
    lock.reset();
    kunde->BemerkungenInsInfopanel(true, paramAlwaysIntoInfopanel);
    // The note about earlier visits today is taken back, because the text chosen below covers that
    // case.
    kunde->RemoveCodedInfoMsg(1);
    QString text;
    // Without a visit today the reason decides: a service that is done for today or not yet valid
    // exists but cannot be used now, while anything else means there is no active service. With
    // visits today the services count as used up.
    if (kunde->AnzLeistungenHeute == 0)
        text = (kunde->GrundInaktiv & (GrundHeuteErledigt | GrundNochNichtGueltig))
                   ? QStringLiteral("erhält keine Leistungen am heutigen Tag!")
                   : QStringLiteral("hat keine aktiven Leistungen!");
    else
        text = QStringLiteral("hat heute keine verfügbaren Leistungen mehr!");
    kunde->AddInfoMsg(kunde->Anrede + text, msWarning);
    ShowKundeInfo(*kunde, MelodieWarnung, true);
    return true;
}

// Finds the customer by the insured number alone and goes on with CheckKunde. The given time is
// not used: NullDate is passed on, so that the server's time applies. The result is true whether
// or not a customer was found.
bool TCheckInOut::CheckKundeKVK(const QString& VersichertenNummer, const QString& Kassennummer,
                                TDateTime FCheckInTime)
{
    Q_UNUSED(Kassennummer);
    Q_UNUSED(FCheckInTime);
    const TSqlRows rows = Connection().Select(
        QStringLiteral(
            "SELECT COUNT(*) c,PatientenNr,StandortID,Vorname,Familienname FROM tab_kundendaten_kvk "
            "WHERE istArchiv=0 AND VersichertenNr=") +
        sqlfString(VersichertenNummer, true) + QStringLiteral(" GROUP BY VersichertenNr"));
    // Grouping gives at most one row, with the number of matching records in it. The other columns
    // belong to a definite person only when that number is 1, and they are read only then.
    const int c = rows.Rows.isEmpty() ? 0 : rows.Rows.first().value(0).toInt();
    if (c == 0) {
        ShowCheckInError(QStringLiteral("Diese Versichertenkarte kann keinem Kunden\rzugeordnet werden! "
                                        "Versichertennummer=") +
                             VersichertenNummer,
                         MelodieWarnung);
    } else if (c == 1) {
        const TRow r{rows.Columns, rows.Rows.first()};
        if (r["StandortID"].toInt() == AktiverStandort())
            CheckKunde(r["PatientenNr"].toString(), NullDate);
        else
            ShowCheckInError(QStringLiteral("Der Kunde ") + r["Vorname"].toString() + QLatin1Char(' ') +
                                 r["Familienname"].toString() +
                                 QStringLiteral(" ist an diesem Standort nicht erfasst!"),
                             MelodieWarnung);
    } else {
        // A number held by several records cannot be assigned to one customer. The panel names it
        // and no check-in takes place.
        if (FORM_HF)
            FORM_HF->ShowInfoPanelMessage_MultiKVK(
                VersichertenNummer, QStringLiteral("Die Versichertennummer ") + VersichertenNummer +
                                        QStringLiteral(" existiert mehrfach!"));
        PlayJingle(QString::fromLatin1(MelodieWarnung));
    }
    return true;
}

void TCheckInOut::CardError()
{
    TDateTime jetzt = NullDate;
    if (DM)
        jetzt = DM->GetServerTime();
    // The workstation's clock is used when the server gave no time.
    if (IsNullDate(jetzt) || jetzt == 0)
        jetzt = Now();
    PostError(QStringLiteral("Ungültiger Vorgang um  ") + TimeToStr(jetzt),
              QStringLiteral("Keine gültige KV- oder Kundenkarte!"));
    PlayJingle(QString::fromLatin1(MelodieFehler));
}

void TCheckInOut::ShowMultiKVK(const QString& AVersichertenNr)
{
    QStringList lines;
    try {
        // The outer join keeps a record whose location is not in the table; it is listed without a
        // location name.
        const TSqlRows rows = Connection().Select(
            QStringLiteral("SELECT Vorname, Familienname, Bezeichnung FROM tab_kundendaten_kvk k LEFT JOIN "
                           "tab_standorte s ON k.StandortID=s.Standort_ID WHERE VersichertenNr=") +
            sqlfString(AVersichertenNr, true));
        for (const QVariantList& row : rows.Rows)
            lines << row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString() +
                         QStringLiteral("  (am Standort ") + row.value(2).toString() + QStringLiteral(")");
    } catch (const std::exception& e) {
        reraise(QStringLiteral("MultiKVK Fehler #1:"), e);
    }
    QString text;
    for (const QString& line : MessageListLines(lines))
        text += line + CRLF;
    ShowMessage(text);
}

bool TCheckInOut::CheckOut(const QString& FKunden_ID, TDateTime FCheckOutTime)
{
    // Only a malformed number gives false. A customer without an open visit is not an error and
    // gives true.
    if (FKunden_ID.size() != 10)
        return false;
    playOptional(MelodieCheckOut);
    // The day-list frame is asked first. When it handles the check-out, nothing more may be
    // written here.
    if (CheckOutImTageslistenFrame(FKunden_ID, ToQDateTime(FCheckOutTime)))
        return true;
    const int loc = AktiverStandort();
    QString vids;
    try {
        // Collects today's visits that have no end yet, whatever their Leistung. QUOTE returns the
        // ids ready for SQL, so they go into the insert unchanged. They are split at the comma
        // further down, which requires that no id contains one.
        const QVariant v = Connection().SelectValue(
            QStringLiteral(
                "SELECT GROUP_CONCAT(QUOTE(v.Verlauf_ID)) VIDs FROM tab_besuchsverlauf v LEFT JOIN "
                "tab_tagesliste t ON t.Verlauf_ID=v.Verlauf_ID AND t.Standort_ID=v.StandortID WHERE "
                "v.StandortID=") +
            QString::number(loc) + QStringLiteral(" AND v.Datum ") + sqlfToday() +
            QStringLiteral(" AND t.Ende IS NULL AND v.RKV_ID IN ") + customersOfLocationSQL(FKunden_ID, loc) +
            QStringLiteral(" GROUP BY v.StandortID"));
        vids = v.isNull() ? QString() : v.toString();
    } catch (const std::exception& e) {
        reraise(QStringLiteral("ChkOutRVIDs Fehler:"), e);
    }
    if (vids.isEmpty())
        return true;
    const QString ende =
        QLatin1Char('"') + FormatDateTime(QStringLiteral("hh:nn:ss"), FCheckOutTime) + QLatin1Char('"');
    QStringList values;
    // Builds one tuple per visit, such as ('x',3,"---","---","17:45:00"). A visit without a
    // day-list row gets one with these values, while an existing row only receives the end and
    // keeps its locker and changing room.
    for (const QString& id : vids.split(QLatin1Char(',')))
        values << QStringLiteral("(") + id + QLatin1Char(',') + QString::number(loc) +
                      QStringLiteral(",\"---\",\"---\",") + ende + QStringLiteral(")");
    try {
        RetryInteractiveWrite(Connection(), TageslisteGesperrtText(), [&] {
            Connection().ExecSQL(
                QStringLiteral("INSERT INTO tab_tagesliste "
                               "(Verlauf_ID,Standort_ID,Schrank_ID,Umkleide_ID,Ende) VALUES ") +
                values.join(QLatin1Char(',')) + QStringLiteral(" ON DUPLICATE KEY UPDATE Ende=") + ende);
        });
    } catch (const ELockRefused&) {
        // Passed on as it is, because CheckStatus catches this type to turn it into a warning.
        // With a prefix it would become an ordinary exception.
        throw;
    } catch (const std::exception& e) {
        reraise(QStringLiteral("ChkOutINS Fehler:"), e);
    }
    return true;
}

void TCheckInOut::RefreshTagesliste(const QString& AKunden_ID, int AStandort_ID)
{
    try {
        TageslisteNachladen(AKunden_ID, AStandort_ID);
    } catch (const std::exception& e) {
        reraise(QStringLiteral("RefTL Fehler:"), e);
    }
}

bool TCheckInOut::AddMeldungsliste(CheckIn::TKunde& Kunde)
{
    // The customer already stands in KundenListe when this is called. False means that no frame
    // could be shown; the customer keeps waiting in the list all the same.
    TFRAME_AuswahlCheckIN* frame = ShowAuswahlFrame(paramAlwaysToFront || forceBringToFront);
    TmpFRAME_AuswahlCheckIN = frame;
    if (!frame)
        return false;
    // The tile acts through the controller, so the frame has to know it before a customer is
    // added.
    frame->SetCheckInOut(this);
    ProcessPendingMessages();
    frame->AddKunde(Kunde);
    return true;
}

void TCheckInOut::RemoveMeldungsliste(const QString& Kunden_ID, bool CloseFrameIfEmpty)
{
    for (auto it = KundenListe.begin(); it != KundenListe.end(); ++it)
        if ((*it)->strKunden_ID == Kunden_ID) {
            // Destroys the customer. Kunden_ID may be a reference to that customer's own number,
            // so it must not be read after this line. One match is enough, since CheckKunde lets a
            // number wait only once.
            KundenListe.erase(it);
            break;
        }
    if (CloseFrameIfEmpty && KundenListe.empty())
        if (TFRAME_AuswahlCheckIN* frame = GetFRAME_AuswahlCheckIN(); frame && frame->isVisible())
            frame->Close();
}

void TCheckInOut::RemoveMeldungslisteAll(bool CloseFrameIfEmpty)
{
    KundenListe.clear();
    if (CloseFrameIfEmpty)
        if (TFRAME_AuswahlCheckIN* frame = GetFRAME_AuswahlCheckIN(); frame && frame->isVisible())
            frame->Close();
}

bool TCheckInOut::ShowBemerkungen(const QString& Kunden_ID, int Standort_ID)
{
    // The dialog comes first, so the count below reflects what was changed in it. The result tells
    // whether open remarks remain.
    if (FORM_HF)
        RunModuleDialog(QString::fromLatin1(KundenBemerkungenDialog), *FORM_HF,
                        {Kunden_ID, QStringLiteral("2")});
    return Connection()
               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen WHERE Kunden_ID=") +
                            sqlfString(Kunden_ID, true) + QStringLiteral(" AND Standort_ID=") +
                            QString::number(Standort_ID) + QStringLiteral(" AND Erledigt=0"))
               .toInt() > 0;
}

// Books the services chosen for a waiting customer. ErsterGespeichert is carried from call to
// call: only the first visit saved while it is still false sets the signature data, and the
// customers after it leave them alone.
int TCheckInOut::SaveKunde(CheckIn::TKunde& Kunde, bool& ErsterGespeichert)
{
    const int loc = Kunde.intStandort_ID();
    std::optional<TCheckInLock> lock;
    // Held across all entries of the customer and not handed to InsertVerlauf, which would
    // otherwise give it back after the first visit.
    lock.emplace(Connection(), Kunde.strKunden_ID, loc);
    // Only a fresh open visit stops the save: the customer has been checked in elsewhere in the
    // meantime. An older open visit gives 2 and does not prevent the booking.
    if (tagesStatus(Kunde.strKunden_ID, loc) == 1) {
        lock.reset();
        Kunde.AddInfoMsg(Kunde.Anrede + QStringLiteral("steht bereits in der Tagesliste!"), msWarning);
        ShowKundeInfo(Kunde, MelodieWarnung, true);
        return SaveErledigt;
    }
    // Counted once before the loop, so the visits this save writes itself do not count as foreign
    // ones. An entry with 0 visits at loading and 1 now is skipped; one with 1 both times is
    // booked.
    const QHash<QString, int> jetzt = zaehleHeute(Kunde);
    auto gebucht = [&](const QString& id) {
        return !id.isEmpty() && jetzt.value(id) > Kunde.HeuteBeimLaden.value(id);
    };
    bool gespeichert = false;
    int uebersprungen = 0;
    // The pending signature names the first visit of the whole save; every later visit insert
    // names its own, so the first one is set again once all are written.
    struct TErsterBesuch
    {
        QString Rezept_ID;
        TDateTime Zeit = 0;
    };
    std::optional<TErsterBesuch> erster;
    // Without the location's setting the pending record is never cleared: only a visit this save
    // left asks for a signature (or for the note that the setting is missing).
    const OstraDevDSData before = FORM_HF ? FORM_HF->DSData : OstraDevDSData();
    bool signatur = false;
    QStringList fehler, gesperrt;
    for (const auto& r : Kunde.RezeptListe) {
        if (r->getAnzLeistungenSelected() == 0)
            continue;
        // Booked on another workstation since the tile was built.
        if (gebucht(r->strRezept_ID) || (r->PlusVerordnung && gebucht(r->Verordnung_ID))) {
            ++uebersprungen;
            continue;
        }
        QString verordnung;
        try {
            // Each entry is a write of its own. A failure or a refusal is noted and the next entry
            // is still tried, so part of the choice may be saved.
            if (!InsertVerlauf(Kunde, *r, &verordnung)) {
                fehler << QStringLiteral("Fehler beim Speichern beim Kunden ") + Kunde.KundeName;
                continue;
            }
        } catch (const ELockRefused& e) {
            gesperrt << e.Message();
            continue;
        }
        gespeichert = true;
        if (!ErsterGespeichert) {
            ErsterGespeichert = true;
            // The signature names the prescription visit that was written, if any.
            erster = TErsterBesuch{verordnung.isEmpty() ? r->strRezept_ID : verordnung, r->TimeStampLeistung};
        }
    }
    lock.reset();
    if (erster) {
        // Old data are cleared before the first visit is set, so that nothing of an earlier visit
        // is mixed in.
        ResetDSData();
        SetDSData(erster->Rezept_ID, loc, Kunde.KundeName, erster->Zeit, 0);
        signatur = DSigAktiv() || (FORM_HF && !FORM_HF->DSData.SameVisit(before));
    }
    // The messages wait until the lock is released, because a dialog left open would otherwise
    // hold up the location's check-ins.
    for (const QString& f : fehler)
        MessageDlg(f, mtError, mbOK);
    // Told once the location's turn is given back.
    if (!gesperrt.isEmpty())
        ShowLockRefusal(ELockRefused(gesperrt.first()));
    if (signatur)
        StartSignatur();
    // Nothing was written and at least one entry had been booked elsewhere, so the customer counts
    // as done. If anything was saved, that result wins, even when other entries were skipped.
    if (!gespeichert && uebersprungen > 0) {
        Kunde.AddInfoMsg(Kunde.Anrede + QStringLiteral("hat heute keine verfügbaren Leistungen mehr!"),
                         msWarning);
        ShowKundeInfo(Kunde, MelodieWarnung, true);
        return SaveErledigt;
    }
    return gespeichert ? SaveGespeichert : SaveNichts;
}

QString CheckInGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Verordnung oder der Vertrag des Kunden wird"));
}

// --- registration ---

void RegisterCheckInOut()
{
    RegisterAuswahlCheckIN();
    // Code that knows only TCheckInOutBase creates the controller through this factory.
    SetCheckInOutFactory([](QObject* owner) -> TCheckInOutBase* { return new TCheckInOut(owner); });
}

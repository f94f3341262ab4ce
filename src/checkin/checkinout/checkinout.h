#pragma once

#include "checkin/checkinout/kunde.h"
#include "core/mainwindow/workplaceservices.h"
#include "platform/connection.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TCheckInLock;
class TConnection;
class TFRAME_AuswahlCheckIN;

// The melodies of check-in.
inline constexpr const char* MelodieFehler =
    "I11,D25,57,69,57,69,57,D200,0,D25,69,57,69,57,69,D200,0,D25,57,69,57,69,57";
inline constexpr const char* MelodieCheckIn = "I11,D75,60,64,67,D200,72";
inline constexpr const char* MelodieWarnung = "I11,D100,60,57";
inline constexpr const char* MelodieCheckOut = "I11,D75,72,67,64,D200,60,0";
inline constexpr const char* MelodieDirektFehler = "I11,D100,57,57,57,57,57";

// The workstation's check-in and check-out of customers: by customer card, insurance card or
// customer number. A customer with exactly one bookable entry is checked in at once; every other
// one waits in the check-in list with a tile in the selection frame until staff choose.
class TCheckInOut : public TCheckInOutBase
{
public:
    explicit TCheckInOut(QObject* AOwner = nullptr);
    ~TCheckInOut() override;

    bool forceBringToFront = false;
    bool forceSilentCheckIn = false;

    bool CheckKunde(const QString& Kundennummer, TDateTime FCheckInTime) override;
    bool CheckKundeKVK(const QString& VersichertenNummer, const QString& Kassennummer,
                       TDateTime FCheckInTime) override;
    void CardError() override;
    void ShowMultiKVK(const QString& AVersichertenNr) override;

    // Checks the customer's open visits of today out; held off by another workstation it raises
    // ELockRefused (TageslisteGesperrtText).
    bool CheckOut(const QString& FKunden_ID, TDateTime FCheckOutTime);

    // 1 refused or warned, 2 checked out, 3 go on.
    int CheckStatus(CheckIn::TKunde& Kunde);
    // The same on the rows of statusSQL, read already.
    int CheckStatus(CheckIn::TKunde& Kunde, const TSqlRows& rows);
    // The status statement: the customer, the entries, today's visits and the remarks; with
    // NaechsterBesuch also the location's next visit id (naechsterBV), for a status read under the
    // location's turn at visit ids.
    QString statusSQL(const CheckIn::TKunde& Kunde, bool NaechsterBesuch = false);
    // Loads the entitlements and runs the rules; checks in directly when they say so. False only
    // when a direct check-in failed. Sperre: the customer's lock, given back with the direct
    // check-in's visit (see InsertVerlauf).
    bool LoadRezepte(CheckIn::TKunde& Kunde, TCheckInLock* Sperre = nullptr);
    // Records the selected services of one entry; the prescription id whose visit was written
    // goes to AVerordnungBV (empty when none). A visit written on its own gives the lock Sperre
    // back in the same round trip, after its commit; otherwise the lock stays with the caller. An
    // interactive write: held off by another workstation it raises ELockRefused
    // (CheckInGesperrtText) with nothing written.
    bool InsertVerlauf(CheckIn::TKunde& Kunde, CheckIn::TRezept& ARezept, QString* AVerordnungBV = nullptr,
                       TCheckInLock* Sperre = nullptr);

    // The check-in list.
    int KundenCount() const { return int(KundenListe.size()); }
    CheckIn::TKunde* FindKunde(const QString& Kunden_ID) const;
    const std::vector<std::unique_ptr<CheckIn::TKunde>>& Kunden() const { return KundenListe; }
    bool AddMeldungsliste(CheckIn::TKunde& Kunde);
    void RemoveMeldungsliste(const QString& Kunden_ID, bool CloseFrameIfEmpty);
    void RemoveMeldungslisteAll(bool CloseFrameIfEmpty);

    // Records what staff ticked on a customer's tile, after checking again under the customer's
    // lock that nobody else checked the customer in meanwhile.
    static constexpr int SaveNichts = 0;      // nothing recorded, the tile stays
    static constexpr int SaveGespeichert = 1; // a visit was written
    static constexpr int SaveErledigt = 2;    // checked in elsewhere meanwhile, the tile goes
    int SaveKunde(CheckIn::TKunde& Kunde, bool& ErsterGespeichert);

    bool ShowBemerkungen(const QString& Kunden_ID, int Standort_ID);
    void RefreshTagesliste(const QString& AKunden_ID, int AStandort_ID);
    TFRAME_AuswahlCheckIN* GetFRAME_AuswahlCheckIN() const;

    void ShowCheckInError(const QString& Msg, const char* Melody);
    void ShowKundeError(const QString& Kunden_ID, const QString& Msg, bool Force, const char* Melody);
    void ShowKundeInfo(CheckIn::TKunde& Kunde, const char* Melody, bool Force);
    bool PlayAllJingles() const { return paramPlayAllJingles && !forceSilentCheckIn; }

    CheckIn::TCheckInParams Params() const;
    // The period word of a quota kind ("Woche" ...), read once.
    QString GetIntervallUebrig(const QString& DPZ_Art);

    // What the controller needs of the workstation; the main window's by default.
    virtual TConnection& Connection() const;
    virtual int AktiverStandort() const;
    virtual bool IsLoginStandort() const;
    virtual void PlayJingle(const QString& Melody);
    virtual void PostKundeInfo(CheckIn::TKunde& Kunde);
    virtual void PostError(const QString& Title, const QString& Msg);
    virtual bool DSigAktiv() const;
    virtual void ResetDSData();
    virtual void SetDSData(const QString& ARezept_ID, int AStandort_ID, const QString& AKunde,
                           TDateTime AZeit, int AVRE);
    // Starts the pad and the capture dialog for a pending signature.
    virtual void StartSignatur();
    // Shows (or creates) the selection frame of the active location.
    virtual TFRAME_AuswahlCheckIN* ShowAuswahlFrame(bool BringToFront);
    // Brings the active location's day list to the front, opening it when needed.
    virtual void ShowTagesliste();

private:
    bool insertVerlauf(CheckIn::TKunde& Kunde, CheckIn::TRezept& ARezept, QString* AVerordnungBV,
                       TCheckInLock* Sperre);
    void playOptional(const char* Melody);
    void loadKataloge();
    QString customersOfLocationSQL(const QString& Kunden_ID, int Standort_ID, bool Distinct = false) const;
    // Today's counted visits per entry id of the customer's entries.
    QHash<QString, int> zaehleHeute(const CheckIn::TKunde& Kunde);
    int tagesStatus(const QString& Kunden_ID, int Standort_ID);
    bool direktCheckIn(CheckIn::TKunde& Kunde, TCheckInLock* Sperre);
    bool hatPhysErgoTabelle();

    std::vector<std::unique_ptr<CheckIn::TKunde>> KundenListe;
    // Customers whose check-in is running right now (the controller lets messages run between
    // steps, so a second card can arrive meanwhile).
    QSet<QString> m_laufend;
    QHash<QString, QString> m_rehaKatalog;
    QHash<QString, QString> m_intervallBez;
    bool m_katalogeGeladen = false;
    bool m_intervallGeladen = false;
    int m_ptTabelle = -1;
    QPointer<TFRAME_AuswahlCheckIN> TmpFRAME_AuswahlCheckIN;
};

// The server lock of one customer's check-in at a location, held from the status check to the
// recorded visit, so that two workstations do not check one customer in twice.
class TCheckInLock
{
public:
    TCheckInLock(TConnection& c, const QString& Kunden_ID, int Standort_ID);
    // Taken in one round trip with the statement Select, which the server runs after the lock.
    TCheckInLock(TConnection& c, const QString& Kunden_ID, int Standort_ID, const QString& Select,
                 TSqlRows& Rows);
    ~TCheckInLock();
    TCheckInLock(const TCheckInLock&) = delete;
    TCheckInLock& operator=(const TCheckInLock&) = delete;
    bool Held() const;
    // The statement giving the lock back, for one round trip with a last statement; Released()
    // once it has run (see TSequenceLock).
    QString ReleaseStatement() const;
    void Released();
    // The location's next visit id as read under the lock (empty when not read or already used).
    QString NaechsterBesuch;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The tables whose entries the entitlement statement reads. A table in which the customer has no
// entry is left out: the statement is then much cheaper for the server to plan. So are the course
// items when no entry of the customer is assigned to a course today, and the billing stages when
// none of the customer's open prescriptions was corrected.
struct TEntitlementTables
{
    bool Vertraege = true;
    bool Rezepte = true;
    bool PhysErgo = false;
    bool Kurse = true;
    bool Korrekturen = true;
};

// The one statement of a customer's entitlements at a location with their counters and course
// items (Heute: the server's today); empty when no table is to be read.
QString EntitlementSQL(const QString& Kunden_ID, int Standort_ID, TDateTime Heute, TEntitlementTables Tables);

// Installs the controller and registers the selection frame.
// The refusal of a check-in's visit that another workstation held off.
QString CheckInGesperrtText();

void RegisterCheckInOut();

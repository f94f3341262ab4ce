#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TOstraDevDbGrid;

// What the prescription pages use of statutory billing. Billing sits above the prescriptions:
// it fills RezeptAbrechnungServices() at start-up. Until then the pages' billing buttons say
// that the function is not available yet and write nothing, and the checker knows only whether
// the prescription is provided for billing.

// The billing state of one prescription.
struct TArInfo
{
    bool istAktiv = false;          // the customer is active
    bool istFertig = false;         // the prescription is finished
    bool wirdAbgerechnet = false;   // a billing run has it
    bool istEndabgerechnet = false; // the final billing is done
    bool istBereitgestellt = false; // a "bereitTA" or "bereitEA" row exists
    bool istAbbruch = false;        // the training was broken off
    int Anzahl = 0;                 // approved units
    TDateTime AbgebrochenAm = NullDate;
    int AR = 0;                       // billed rows ("TA", "EA")
    int ARohneRN = 0;                 // billed rows without invoice number
    int AnzTNtotal = 0;               // attended visits
    int AnzTNneu = 0;                 // attended visits after the last partial billing
    TDateTime MaxAR_Datum = NullDate; // latest billing run without invoice number
};

// The findings a failed check leaves for the user.
class TCheckArErrors
{
public:
    virtual ~TCheckArErrors() = default;
    virtual void SetGridCaption(const QString& Caption) = 0;
    // Shows the list; true when no active finding remains or the user closes it with OK.
    virtual bool CheckErrorCountAndShow() = 0;
};

// The pre-billing checker of one prescription, owned by the page that uses it. This base is
// the checker while billing is not there: it reads only whether the prescription is provided.
class TCheckAr : public QObject
{
public:
    // Raises "Interner Fehler CheckAr: Schlüssel ungültig" for a malformed key: the id must be
    // E, F, P or R, then R, then a number above 0; the location 1 to 9999.
    TCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID);

    const QString& Rezept_ID() const { return m_rezeptID; }
    int StID() const { return m_stID; }

    // False on a database error.
    virtual bool GetArInfo(TArInfo& FARInfo);
    // "die Verordnung " (Rehasport, Funktionstraining) or "das Rezept "; UpCase: capital first letter.
    virtual QString GetCaptionLeistung(bool UpCase) const;
    virtual bool LoadVOStatus();
    virtual bool CheckVoStatus();
    // The list of findings the last check left, if any; the caller owns it.
    virtual std::unique_ptr<TCheckArErrors> TakeErrorList();
    virtual bool BereitstellenVerordnung(TDateTime AR_Datum, int IK_lfd, bool istEAR);
    virtual bool BereitstellungZuruecknehmen();
    // Ends the customer's contracts bound to the prescription on EndeDatum, or earlier where a
    // contract's runtime ended before it. The days the ended contracts end on, each once and
    // ascending; empty when none was ended. When they could not be ended, Warnung is the German
    // text that tells the user so and why, for the caller to show after its own message; after an
    // end, what the user must know of it (an earlier end, a renewal taken back with its pause), or
    // empty.
    virtual QList<TDateTime> VertragMitVOBeenden(const QString& Kunden_ID, const QString& Rezept_ID,
                                                 int Standort_ID, TDateTime EndeDatum, QString& Warnung);

private:
    QString m_rezeptID;
    int m_stID = 0;
};

// The billing history of one prescription, embedded in a page or a dialog.
class TAbrechnungVerlaufFrame
{
public:
    virtual ~TAbrechnungVerlaufFrame() = default;
    virtual QWidget* FrameWidget() = 0;
    // False when the key is refused.
    virtual bool Set_Rezept_Key(const QString& ARezept_ID, int AStID) = 0;
    virtual bool Load_AR_Verlauf() = 0;
    virtual TOstraDevDbGrid* OstraDevDbGrid_AR_Verlauf() = 0;
};

// The provision dialog ("Bereitstellung").
class TBereitstellungDialog
{
public:
    virtual ~TBereitstellungDialog() = default;
    // The billing date (DateTimePicker_AR_Datum) and the latest date allowed (FGestern).
    virtual void SetARDatum(TDateTime Value) = 0;
    virtual TDateTime ARDatum() const = 0;
    virtual void SetGestern(TDateTime Value) = 0;
    virtual TAbrechnungVerlaufFrame* GetVerlaufFrame() = 0;
    virtual int ShowModal() = 0;
    // 0 partial billing, 1 regular final billing, 2 final billing with end of treatment.
    virtual int GetArModus() const = 0;
};

struct TRezeptAbrechnungServices
{
    // The checker of one prescription; empty: the base checker.
    std::function<TCheckAr*(QObject* AOwner, const QString& ARezept_ID, int AStID)> CreateCheckAr;
    std::function<std::unique_ptr<TBereitstellungDialog>(QWidget* AOwner)> CreateBereitstellungDialog;
    // Shows the receipt number of the prescription for printing ("Belegnummer").
    std::function<void(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID)> ShowBelegnummer;
    // Shows the additional billing information of the prescription ("Zusatzinfos AR").
    std::function<void(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID,
                       const QString& AKunden_ID, const QString& AKunde)>
        ShowZusatzinfos;
    // A new billing history owned by AOwner.
    std::function<TAbrechnungVerlaufFrame*(QWidget* AOwner, const QString& ARezept_ID, int AStID)>
        CreateAbrechnungVerlauf;

    // The provision needs the checker and the dialog.
    bool BereitstellungAvailable() const { return CreateCheckAr && CreateBereitstellungDialog; }
};

TRezeptAbrechnungServices& RezeptAbrechnungServices();

// The key a checker accepts.
bool IsValidCheckArKey(const QString& ARezept_ID, int AStID);

// The checker of a prescription through the registered factory.
TCheckAr* CreateCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID);

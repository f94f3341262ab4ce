#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>

// What a change of the staff calendar writes, as a plan of steps in their order. The plans are
// made without a database; TTerminDb::Apply runs one plan in one transaction, so a change is
// written completely or not at all.

// The values of one appointment and its details.
struct TTerminWerte
{
    QString Source_ID = QStringLiteral("KA");
    QString Kalender_ID;
    TDateTime Datum = 0; // the day
    int Zeit_Start = 0;  // minutes after midnight
    int Zeit_Ende = 0;
    QString Bezeichnung;
    QString Beschreibung;
    QString Ort;
    TDateTime NextRemember = NullDate; // NaN: no reminder
};

enum class TTerminSchritt
{
    InsertTermin,        // a new appointment; its id becomes the written id
    UpdateTermin,        // Termin_ID takes Werte
    PostErsatztermin,    // the replacement of an occurrence: updated when one exists, else inserted
    SaveTerminSerie,     // the written appointment becomes the master of a series (or its row changes)
    InsertSerienSegment, // a further segment of Serien_ID with the written appointment as master
    AddSerienEx,         // the exception row of the written appointment
    CutTerminSerie,      // the series ends the day before Datum
    DeleteTerminSerie,   // the whole series
    DeleteTermin,        // one appointment with its details
    RemoveSerienTermin,  // one occurrence removed: its exception becomes a removal marker
    MoveTermin,          // a single appointment takes day, times and reminder
    MoveSerienTermin     // an occurrence or replacement moved: its replacement takes them
};

struct TTerminStep
{
    TTerminSchritt Kind = TTerminSchritt::InsertTermin;
    QString Termin_ID;
    QString Serien_ID;
    int SeriePos = 0;
    QString SerieTermin_ID;
    TTerminWerte Werte;
    int SerieIntervall = 0;
    TDateTime GueltigAb = 0;
    TDateTime GueltigBis = NullDate;
    TDateTime Datum = 0; // of a cut
};

using TTerminPlan = QList<TTerminStep>;

// The appointment as the dialog returns it, with the identity the scheduler gave it.
struct TTerminBearbeitung
{
    bool Vorhanden = false; // an existing appointment (a box), not a new one
    QString Termin_ID;
    QString Source_ID; // of the buffer when the dialog closed
    bool SerienTerminChecked = false;
    int SerieIntervall = 1;
    TDateTime GueltigBis = NullDate;
    QString Serien_ID;
    int SeriePos = 0;
    QString SerieTermin_ID;
    TTerminWerte Werte;
};

// Which of the three ways a saved dialog takes.
enum class TTerminFall
{
    Einzeltermin,      // a new appointment, or one that is no series member
    Serientermin,      // a series member, the series kept: the series question decides
    SerieAusgeschaltet // a series member whose repetition was switched off
};
TTerminFall TerminFallOf(const TTerminBearbeitung& b);

// A new or single appointment saved; with the series box ticked it becomes a series master.
TTerminPlan PlanEinzeltermin(const TTerminBearbeitung& b);
// "Diesen Termin": the occurrence gets (or keeps) its replacement.
TTerminPlan PlanDiesenTermin(const TTerminBearbeitung& b);
// "Serie ändern": the series is cut at the edited day and goes on from there with a new master
// and segment under the same series id.
TTerminPlan PlanSerieAendern(const TTerminBearbeitung& b);
// Repetition switched off: the appointment is saved as a single one, then the series of
// `Serien_ID` goes with everything that belongs to it.
TTerminPlan PlanSerieAusgeschaltet(const TTerminBearbeitung& b, const QString& Serien_ID);

// The appointment being deleted, as copied before the box went.
struct TSerieTempData
{
    QString Termin_ID;
    QString Source_ID;
    QString Serien_ID;
    int SeriePos = 0;
    QString SerieTermin_ID;
    TDateTime Termin_Datum = 0;
};
// Answers of the series question (modal results): 6 this one, 7 the series, 2 no question.
inline constexpr int SerieAntwortDiesen = 6;
inline constexpr int SerieAntwortSerie = 7;
inline constexpr int SerieAntwortKeine = 2;
TTerminPlan PlanLoeschen(const TSerieTempData& data, int antwort);

// A box dragged or stretched: its identity and its new day, times and reminder.
TTerminPlan PlanVerschieben(const QString& Termin_ID, const QString& Source_ID, const QString& Serien_ID,
                            int SeriePos, const QString& SerieTermin_ID, TDateTime Datum, int Zeit_Start,
                            int Zeit_Ende, TDateTime NextRemember);

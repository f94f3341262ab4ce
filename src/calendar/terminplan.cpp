/*
 * Turns a saved, deleted or dragged appointment into the list of write steps for it, without
 * touching a database. A saved dialog is first classed by TerminFallOf, and that class tells which
 * of the save plans fits; deleting and moving have a planner of their own. The order inside a plan
 * matters, because series and exception steps carry no id of the appointment saved before them and
 * rely on the id that step wrote.
 */
#include "calendar/terminplan.h"

namespace {

TTerminStep step(TTerminSchritt kind)
{
    TTerminStep s;
    s.Kind = kind;
    return s;
}

// Series id, position and segment master together name one occurrence, so they are copied as a
// unit.
TTerminStep seriesStep(TTerminSchritt kind, const TTerminBearbeitung& b)
{
    TTerminStep s = step(kind);
    s.Serien_ID = b.Serien_ID;
    s.SeriePos = b.SeriePos;
    s.SerieTermin_ID = b.SerieTermin_ID;
    return s;
}

} // namespace

TTerminFall TerminFallOf(const TTerminBearbeitung& b)
{
    // A new box counts as single even with the series box ticked; PlanEinzeltermin then adds the
    // series step.
    if (!b.Vorhanden || b.Source_ID != QLatin1String("ST"))
        return TTerminFall::Einzeltermin;
    return b.SerienTerminChecked ? TTerminFall::Serientermin : TTerminFall::SerieAusgeschaltet;
}

TTerminPlan PlanEinzeltermin(const TTerminBearbeitung& b)
{
    TTerminPlan plan;
    TTerminStep save =
        step(b.Termin_ID.isEmpty() ? TTerminSchritt::InsertTermin : TTerminSchritt::UpdateTermin);
    save.Termin_ID = b.Termin_ID;
    save.Werte = b.Werte;
    if (b.SerienTerminChecked)
        save.Werte.Source_ID = QStringLiteral("ST");
    // The save comes first, since the series step takes the appointment just written as its
    // master.
    plan << save;
    if (b.SerienTerminChecked) {
        // The series starts on the appointment's day.
        TTerminStep serie = step(TTerminSchritt::SaveTerminSerie);
        serie.SerieIntervall = b.SerieIntervall;
        serie.GueltigAb = save.Werte.Datum;
        serie.GueltigBis = b.GueltigBis;
        plan << serie;
    }
    return plan;
}

TTerminPlan PlanDiesenTermin(const TTerminBearbeitung& b)
{
    // The replacement must be written before its exception row, which points to the written id.
    TTerminStep post = seriesStep(TTerminSchritt::PostErsatztermin, b);
    post.Werte = b.Werte;
    post.Werte.Source_ID = QStringLiteral("ST");
    return {post, seriesStep(TTerminSchritt::AddSerienEx, b)};
}

TTerminPlan PlanSerieAendern(const TTerminBearbeitung& b)
{
    // Cutting first keeps the segments from overlapping: for an edit on 10 June the old part ends
    // on 9 June and the new one starts on the 10th.
    TTerminStep cut = step(TTerminSchritt::CutTerminSerie);
    cut.Serien_ID = b.Serien_ID;
    cut.Datum = b.Werte.Datum;
    TTerminStep master = step(TTerminSchritt::InsertTermin);
    master.Werte = b.Werte;
    master.Werte.Source_ID = QStringLiteral("ST");
    TTerminStep segment = step(TTerminSchritt::InsertSerienSegment);
    segment.Serien_ID = b.Serien_ID;
    segment.GueltigAb = b.Werte.Datum;
    segment.GueltigBis = b.GueltigBis;
    segment.SerieIntervall = b.SerieIntervall;
    return {cut, master, segment};
}

TTerminPlan PlanSerieAusgeschaltet(const TTerminBearbeitung& b, const QString& Serien_ID)
{
    TTerminStep save =
        step(b.Termin_ID.isEmpty() ? TTerminSchritt::InsertTermin : TTerminSchritt::UpdateTermin);
    save.Termin_ID = b.Termin_ID;
    save.Werte = b.Werte;
    // "KA" makes the appointment a single one again before its series is deleted.
    save.Werte.Source_ID = QStringLiteral("KA");
    TTerminStep remove = step(TTerminSchritt::DeleteTerminSerie);
    remove.Serien_ID = Serien_ID;
    return {save, remove};
}

TTerminPlan PlanLoeschen(const TSerieTempData& data, int antwort)
{
    // Without a series question, or for a source other than "ST", the single appointment goes
    // whatever the answer.
    if (antwort == SerieAntwortKeine || data.Source_ID != QLatin1String("ST")) {
        TTerminStep s = step(TTerminSchritt::DeleteTermin);
        s.Termin_ID = data.Termin_ID;
        return {s};
    }
    if (antwort == SerieAntwortDiesen) {
        TTerminStep s = step(TTerminSchritt::RemoveSerienTermin);
        s.Termin_ID = data.Termin_ID;
        s.Serien_ID = data.Serien_ID;
        s.SeriePos = data.SeriePos;
        s.SerieTermin_ID = data.SerieTermin_ID;
        return {s};
    }
    if (antwort == SerieAntwortSerie) {
        TTerminStep s = step(TTerminSchritt::CutTerminSerie);
        s.Serien_ID = data.Serien_ID;
        s.Datum = data.Termin_Datum;
        return {s};
    }
    // An unknown answer gives an empty plan, so nothing is deleted.
    return {};
}

TTerminPlan PlanVerschieben(const QString& Termin_ID, const QString& Source_ID, const QString& Serien_ID,
                            int SeriePos, const QString& SerieTermin_ID, TDateTime Datum, int Zeit_Start,
                            int Zeit_Ende, TDateTime NextRemember)
{
    // The series id alone picks the kind of move. Calendar and texts in Werte keep their defaults,
    // as a move carries only source, day, times and reminder.
    TTerminStep s = step(Serien_ID.isEmpty() ? TTerminSchritt::MoveTermin : TTerminSchritt::MoveSerienTermin);
    s.Termin_ID = Termin_ID;
    s.Serien_ID = Serien_ID;
    s.SeriePos = SeriePos;
    s.SerieTermin_ID = SerieTermin_ID;
    s.Werte.Source_ID = Source_ID;
    s.Werte.Datum = Datum;
    s.Werte.Zeit_Start = Zeit_Start;
    s.Werte.Zeit_Ende = Zeit_Ende;
    s.Werte.NextRemember = NextRemember;
    return {s};
}

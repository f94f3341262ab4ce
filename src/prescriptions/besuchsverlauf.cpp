#include "prescriptions/besuchsverlauf.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/imagelist.h"
#include "components/painting.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

QString RowText(const TDataSet& Row, const char* Field)
{
    const TField* f = Row.FindField(QString::fromLatin1(Field));
    return f ? f->AsString() : QString();
}

TDateTime RowDate(const TDataSet& Row, const char* Field)
{
    return FieldAsDateTimeOrNaN(Row.FindField(QString::fromLatin1(Field)));
}

int RowNumber(const TDataSet& Row, const char* Field)
{
    return FieldAsIntegerOr0(Row.FindField(QString::fromLatin1(Field)));
}

void PrepareVisitFields(TDataSet& List, const char* DateField)
{
    for (int i = 0; i < List.FieldCount(); ++i)
        List.Fields(i).Required = false;
    if (TField* f = List.FindField(QString::fromLatin1(DateField)))
        f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
}

TVisitWeek VisitWeek(TDateTime Day)
{
    TVisitWeek week;
    week.Week = WeekOfTheYear(Day, week.Year);
    return week;
}

QString VisitWeekText(TDateTime Day)
{
    return QString::asprintf("%2.2d", WeekOfTheYear(Day));
}

QString VisitDayName(TDateTime Day)
{
    return FormatDateTime(QStringLiteral("ddd"), Day);
}

QString AnzahlProWocheFeld(int RezeptArtID, int FormVersion)
{
    // The forms before 2011 (FormVersion 1) show the count elsewhere than the forms since.
    const bool alt = FormVersion == 1;
    switch (RezeptArtID) {
    case 1:
        return alt ? QStringLiteral("„Empfohlene Anzahl wöchentlicher Übungsveranstaltungen“ auf der Seite "
                                    "„Verordnungsangaben“")
                   : QStringLiteral("„Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen "
                                    "für Rehasport“ auf der Seite „Empfohlener Rehasport“");
    case 2:
        return alt ? QStringLiteral("„1mal“ bis „3mal“ unter „Kostenübernahme Funktionstraining“ auf der "
                                    "Seite „Kostenübernahme“")
                   : QStringLiteral("„1 mal“ bis „3 mal“ unter „Funktionstraining“ auf der Seite "
                                    "„Kostenübernahme“");
    default:
        return QStringLiteral("„pro Woche“ der Heilmittelpositionen");
    }
}

QString AnzahlProWocheText(int RezeptArtID, int AnzahlProWoche, int FormVersion)
{
    const QString feld = AnzahlProWocheFeld(RezeptArtID, FormVersion);
    if (AnzahlProWoche <= 0)
        return QStringLiteral("In der Verordnung ist keine Anzahl pro Woche angegeben: ") + feld +
               QLatin1Char('.');
    return QStringLiteral("In der Verordnung ist als Anzahl pro Woche %1 angegeben: ").arg(AnzahlProWoche) +
           feld + QLatin1Char('.');
}

namespace {

// The value a change gives a field: the new one, or the old one where the change left it.
QVariant changedValue(const TDataSet& delta, const char* name)
{
    const TField* f = delta.FindField(QString::fromLatin1(name));
    if (!f)
        return {};
    const QVariant v = f->NewValue();
    const QVariant value = VarIsAssigned(v) ? v : f->OldValue();
    return value.isNull() ? QVariant() : value;
}

// The last day of the prescription's billed periods, NaN when it was never billed. Read with
// the prescription's row and its billing rows locked, in the order every writer takes them: a
// billing run on another workstation since the list was loaded is seen, and none moves the
// period until the visit's change is committed.
TDateTime billedUpToLocked(TConnection& connection, const QString& rezeptID, int standortID)
{
    QString table = RezeptTabelle(rezeptID);
    if (table.isEmpty())
        table = QStringLiteral("tab_rezepte");
    return LockVerordnung(connection, table, rezeptID, standortID, TRezeptSperre::Abrechnung).AbgerechnetBis;
}

} // namespace

QString WriteVisitChange(const TDataSet& Delta, TUpdateKind Kind, const QString& RezeptID, int StandortID,
                         int NewLeistung)
{
    const QString id = changedValue(Delta, "Verlauf_ID").toString();
    const TDateTime datum = VariantToDateTime(changedValue(Delta, "Datum"));
    const QString bemerkung = changedValue(Delta, "Bemerkung").toString().trimmed();
    const int leistung = changedValue(Delta, "Leistung").toInt();
    TConnection* connection = DMConnection();
    // The message of a change not written, empty when it was.
    const auto write = [&]() -> QString {
        const TDateTime billed = connection ? billedUpToLocked(*connection, RezeptID, StandortID) : NullDate;
        const auto inBilledPeriod = [billed](TDateTime day) {
            return !IsNullDate(billed) && !IsNullDate(day) && DateOf(day) <= billed;
        };
        const TField* datumField = Delta.FindField(QStringLiteral("Datum"));
        const TDateTime oldDatum = datumField ? VariantToDateTime(datumField->OldValue()) : NullDate;
        if ((Kind != ukDelete && inBilledPeriod(datum)) || (Kind != ukInsert && inBilledPeriod(oldDatum))) {
            const TDateTime shown = inBilledPeriod(datum) ? datum : oldDatum;
            return QStringLiteral("Der Besuch vom ") + DateToStr(shown) +
                   QStringLiteral(" liegt in einem bereits abgerechneten Zeitraum und wurde nicht ") +
                   (Kind == ukDelete ? QStringLiteral("gelöscht.") : QStringLiteral("gespeichert."));
        }
        bool written = false;
        switch (Kind) {
        case ukInsert:
            written = InsertVisit(RezeptID, StandortID, NewLeistung >= 0 ? NewLeistung : leistung, bemerkung,
                                  QString(), datum);
            break;
        case ukModify:
            written = UpdateVisit(id, StandortID, leistung, datum, bemerkung);
            break;
        case ukDelete:
            written = DeleteVisits(id, StandortID, 0, true);
            break;
        }
        if (written)
            return {};
        const QString when = IsNullDate(datum) ? QString() : QStringLiteral(" vom ") + DateToStr(datum);
        return Kind == ukDelete
                   ? QStringLiteral("Der Besuch") + when + QStringLiteral(" konnte nicht gelöscht werden.")
                   : QStringLiteral("Der Besuch") + when +
                         QStringLiteral(" konnte nicht gespeichert werden; er wurde inzwischen gelöscht.");
    };
    try {
        if (!connection || connection->InTransaction())
            return write();
        // A change written on its own is a transaction of its own: the locks of the check hold
        // until it is written. The user waits for it at the screen.
        return RetryInteractiveWrite(*connection, VerordnungGesperrtText(), [&] {
            TTransaction transaction(*connection);
            QString failure = write();
            transaction.Commit();
            return failure;
        });
    } catch (const Exception& e) {
        // The transaction of the whole write has ended: no later change may run on its own, the
        // write is run again or refused as a whole.
        if (connection && connection->TransactionLost())
            throw;
        return e.Message();
    }
}

bool ApplyVisitChanges(TClientDataSet& List, const TVisitWrite& Write, QStringList& Failures)
{
    if (List.ChangeCount() == 0)
        return true;
    Failures.clear();
    bool written = true;
    if (!Write) {
        List.ApplyUpdates(-1);
    } else {
        TDataSetProvider* provider = List.Provider();
        if (!provider || !provider->DataSet || !provider->BeforeUpdateRecord)
            throw EDatabaseError(QStringLiteral("Datenprovider fehlt"));
        // The list keeps its changes until the write has committed: a write run again after a
        // lock conflict, or refused, still has every one of them.
        const auto apply = [&] {
            Failures.clear();
            List.ForEachChange([&](TDataSet& delta, TUpdateKind kind) {
                bool applied = false;
                provider->BeforeUpdateRecord(*provider, *provider->DataSet, delta, kind, applied);
            });
        };
        try {
            written = Write(apply);
        } catch (...) {
            Failures.clear();
            throw;
        }
        if (written)
            List.MergeChangeLog();
    }
    for (const QString& failure : std::exchange(Failures, {}))
        MessageDlg(failure, mtError, mbOK);
    return written;
}

void PaintVisitRow(TGridCanvas& Canvas, TDateTime Day, bool Billed)
{
    if (!IsNullDate(Day) && DayOfTheWeek(Day) == 7)
        Canvas.FontColor = clRed;
    if (Billed) {
        Canvas.FontColor = MixColors(Canvas.FontColor, clWhite);
        Canvas.BrushColor = MixColors(Canvas.BrushColor, clWhite);
    }
}

namespace {

QPixmap signatureMark(bool signedVisit)
{
    if (signedVisit)
        return SignatureMark(QColor(20, 120, 40));
    // The empty signature line.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    p.drawLine(QPointF(2, 13.5), QPointF(14, 13.5));
    return pixmap;
}

} // namespace

QPixmap SignatureMark(const QColor& Stroke)
{
    // A written stroke over a line: the visit carries its signature.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Stroke, 1.6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stroke;
    stroke.moveTo(2, 10);
    stroke.cubicTo(4, 3, 6, 14, 8, 7);
    stroke.cubicTo(9, 4, 11, 12, 14, 6);
    p.drawPath(stroke);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawLine(QPointF(2, 13.5), QPointF(14, 13.5));
    return pixmap;
}

TImageList* VisitSignatureImages()
{
    static TImageList* list = [] {
        auto* images = new TImageList(16, 16, QCoreApplication::instance());
        images->Add(signatureMark(false));
        images->Add(signatureMark(true));
        return images;
    }();
    return list;
}

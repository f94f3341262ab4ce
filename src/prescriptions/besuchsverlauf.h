#pragma once

#include "platform/clientdataset.h"
#include "platform/colors.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <functional>

class QColor;
class QPixmap;
class TImageList;
struct TGridCanvas;

// What the visit history of a prescription page and the two visit editors share.

// A field of the current row by name: its text, its date or date-time (NaN when empty or no date
// field), its integer (0 when empty or no integer field); a missing field reads as empty.
QString RowText(const TDataSet& Row, const char* Field);
TDateTime RowDate(const TDataSet& Row, const char* Field);
int RowNumber(const TDataSet& Row, const char* Field);

// A visit list just opened for entry: no field is required (the checks before a visit is posted
// decide what must be there), and its date field shows as "dd.MM.yyyy".
void PrepareVisitFields(TDataSet& List, const char* DateField);

// The ISO week of a day with its week-year: the weekly limits count a week that crosses New
// Year as one week (30.12.2024 lies in week 1 of 2025).
struct TVisitWeek
{
    int Week = 0;
    int Year = 0;
    bool operator==(const TVisitWeek&) const = default;
};
TVisitWeek VisitWeek(TDateTime Day);
// The week as the lists show it ("01").
QString VisitWeekText(TDateTime Day);
// The short weekday ("Mo").
QString VisitDayName(TDateTime Day);

// Where the prescription's page shows the weekly count of visits, in the screen's words, by kind
// (1 Rehasport, 2 Funktionstraining, else therapy) and form (FormVersion 1 before 2011).
QString AnzahlProWocheFeld(int RezeptArtID, int FormVersion);

// The line under a refusal for too many visits in a week: the prescription's weekly count and
// where it is entered, so that a first visit refused on an empty field says which field to fill in.
QString AnzahlProWocheText(int RezeptArtID, int AnzahlProWoche, int FormVersion);

// How a visit editor's changes reach the database when a prescription page opened it: the page
// runs the editor's write in one transaction under its checks, and gives false when it refused
// (after telling the user why). It may run the write more than once (after a lock conflict with
// another workstation). An editor without one writes on its own.
using TVisitWrite = std::function<bool(const std::function<void()>& Write)>;

// Writes the changes of a visit editor's list, through Write when the editor has one (nothing
// when there are none). The editor's update handler puts the failure of a single change into
// Failures and goes on with the next; the failures are shown once the write has ended, so that no
// message waits for a click while the prescription's row is locked. False when Write refused.
// Through Write, the list's changes count as written only once it has committed; an error of the
// whole write (its transaction lost, and not run again) goes to the caller with every change
// still in the list.
bool ApplyVisitChanges(TClientDataSet& List, const TVisitWrite& Write, QStringList& Failures);

// Writes one change of a visit list: a new visit through the core's InsertVisit (with the service
// NewLeistung, or the row's own when NewLeistung is below 0), a changed one through UpdateVisit, a
// deleted one with DeleteVisits together with its signature, since its id may go to the next
// visit. The message of a failure, empty when the change was written. Inside a transaction it
// joins it; once that transaction is lost (a deadlock), the error goes to the caller instead, as
// nothing more may be written in it. On its own, the change is a transaction of its own.
QString WriteVisitChange(const TDataSet& Delta, TUpdateKind Kind, const QString& RezeptID, int StandortID,
                         int NewLeistung);

// The look of a visit row: red on a Sunday, and font and background lightened half-way to white
// once the row lies in the billed period.
void PaintVisitRow(TGridCanvas& Canvas, TDateTime Day, bool Billed);

// The signature marks of the visit history: "-" unsigned, "1" signed.
TImageList* VisitSignatureImages();
// The mark of a signature (a written stroke over a line, 16 x 16) in the stroke's colour.
QPixmap SignatureMark(const QColor& Stroke);

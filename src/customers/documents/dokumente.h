#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TConnection;
class TDataSet;

// Customers' documents: their rows in tab_kunden_dokumente and the stored files in
// tab_kunden_dokumente_daten, shared by the customer record, the document list and the
// document dialog.

// The largest file that is stored, in bytes.
inline constexpr qint64 MaxDokumentBytes = 2048000;

// The select-list lines of a document row (alias d) that name its link: GueltigAb and GueltigBis
// of the linked prescription ("RR", "FR") or contract ("VG") at the document's location, and
// Zuordnung, "Verordnung" or "Vertrag" while the linked row exists; NULL otherwise.
QStringList DokumentZuordnungSQL();

// Gives a document list its document-type name (DocType_Display) and shows the link's dates
// without time; a date field the list does not select is left alone.
void AddDokumentListFields(TDataSet& List);
void FormatDokumentListDates(TDataSet& List);

// Deletes the stored file and the row of a document together; nothing when either fails.
void DeleteDokumentRows(TConnection& Connection, const QString& Dokument_ID, int Standort_ID);
// The refusal of a document's save, archiving or deletion that another workstation held off.
QString DokumentGesperrtText();

// Whether the database holds the document table: the login's table list when it was read,
// the server otherwise.
bool DokumentTableExists(TConnection& Connection);

// The folder below the user's cache folder that opened documents are copied to.
QString DokumentCacheFolder();
// The copy's file name: id, location and the stored file name without any folder part.
QString DokumentCacheFileName(const QString& Dokument_ID, int Standort_ID, const QString& Dateiname);
// Copies older than this are removed whenever a document is opened.
inline constexpr int DokumentCacheMaxAgeHours = 24;

// Opens a file with the desktop's handler; false when that failed.
using TDokumentOpener = std::function<bool(const QString& Path)>;
// Installs the opener (an empty one restores the desktop's) and returns the previous one.
TDokumentOpener SetDokumentOpener(TDokumentOpener Opener);

// Copies the document of the data set's current row (Dokument_ID, Standort_ID, Dateiname) from
// the database into the cache folder, read-only, and opens the copy. Problems are shown to the
// user; the result is always false.
bool OpenDokument(TDataSet* DataSet, TConnection* Connection);

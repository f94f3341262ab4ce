/*
 * Builds the SQL for a document's link, deletes documents and hands stored files to the desktop
 * for viewing. Opening runs in a fixed order: the cache folder is made and restricted, the content
 * row is read, old copies are swept, then a fresh copy is written, made read-only and passed to
 * the opener. That opener is the one piece of state kept here; SetDokumentOpener replaces it and
 * OpenDokument reads it at each call. A document is addressed by Dokument_ID and Standort_ID
 * together, in both tables and in the name of its copy.
 */
#include "customers/documents/dokumente.h"

#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/transaction.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Built on first use and empty until SetDokumentOpener fills it; OpenDokument takes an empty one
// to mean the desktop's handler.
TDokumentOpener& opener()
{
    static TDokumentOpener installed;
    return installed;
}

bool openWithDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

const QString LoadError = QStringLiteral("Dokument kann nicht geladen werden - Fehlercode: ");

// Removes the copies that have outlived their use; a copy still open elsewhere is only unlinked.
void removeOldCopies(const QDir& folder, const QString& keep)
{
    // The cast to qint64 comes before the multiplication, so a larger age cannot overflow int.
    // With 24 hours the limit lies 86400 seconds back.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-qint64(DokumentCacheMaxAgeHours) * 3600);
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The copy about to be opened is spared here because OpenDokument replaces it itself.
        if (info.fileName() == keep || info.lastModified() >= limit)
            continue;
        // Copies are left read-only by OpenDokument, and Windows refuses to delete a read-only
        // file.
        QFile::setPermissions(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(info.absoluteFilePath());
    }
}

} // namespace

void AddDokumentListFields(TDataSet& List)
{
    // Without the lookup module the list simply lacks DocType_Display; otherwise DocType is
    // matched against Doctype_ID and shown as Bezeichnung.
    if (DM_GlobalLookup)
        List.AddLookupField(QStringLiteral("DocType_Display"), ftString, 50, QStringLiteral("DocType"),
                            &DM_GlobalLookup->ClientDataSet_Doctypes, QStringLiteral("Doctype_ID"),
                            QStringLiteral("Bezeichnung"));
}

void FormatDokumentListDates(TDataSet& List)
{
    for (const char* name : {"GueltigAb", "GueltigBis"})
        if (TField* f = List.FindField(QString::fromLatin1(name)))
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
}

QStringList DokumentZuordnungSQL()
{
    // Yields the six lines of one CASE, with a leading comma so that they can follow another
    // select column. For GueltigAb the subquery selects the column itself, for Zuordnung a quoted
    // constant. A DocZuordnung of "VG12" thus gives "Vertrag" from tab_vertraege, whose key column
    // is also called Rezept_ID.
    const auto linked = [](const QString& column) {
        const QString rezept = QStringLiteral(" FROM tab_rezepte WHERE Rezept_ID = d.DocZuordnung AND "
                                              "StandortID = d.Standort_ID)");
        const QString vertrag = QStringLiteral(" FROM tab_vertraege WHERE Rezept_ID = d.DocZuordnung AND "
                                               "StandortID = d.Standort_ID)");
        const bool name = column == QLatin1String("Zuordnung");
        const QString rr = name ? QStringLiteral("\"Verordnung\"") : column;
        const QString vg = name ? QStringLiteral("\"Vertrag\"") : column;
        return QStringList{QStringLiteral(",CASE LEFT(d.DocZuordnung,2)"),
                           QStringLiteral(" WHEN \"RR\" THEN (SELECT ") + rr + rezept,
                           QStringLiteral(" WHEN \"FR\" THEN (SELECT ") + rr + rezept,
                           QStringLiteral(" WHEN \"VG\" THEN (SELECT ") + vg + vertrag,
                           QStringLiteral(" ELSE NULL"),
                           QStringLiteral("END ") + column};
    };
    return linked(QStringLiteral("GueltigAb")) + linked(QStringLiteral("GueltigBis")) +
           linked(QStringLiteral("Zuordnung"));
}

void DeleteDokumentRows(TConnection& Connection, const QString& Dokument_ID, int Standort_ID)
{
    const QString key = QStringLiteral(" WHERE Dokument_ID = ") + sqlfString(Dokument_ID, true) +
                        QStringLiteral(" AND Standort_ID = ") + QString::number(Standort_ID);
    TTransaction transaction(Connection);
    Connection.ExecSQL(QStringLiteral("DELETE FROM tab_kunden_dokumente_daten") + key);
    Connection.ExecSQL(QStringLiteral("DELETE FROM tab_kunden_dokumente") + key);
    transaction.Commit();
}

QString DokumentGesperrtText()
{
    return GesperrtText(QStringLiteral("Das Dokument wird"));
}

bool DokumentTableExists(TConnection& Connection)
{
    // The table list describes DM's own connection, so a different connection has to ask its
    // server.
    if (DM && &DM->ADOConnection == &Connection && DM->TablenameList())
        return DM->TableExists(QStringLiteral("tab_kunden_dokumente"));
    return Connection
               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                                           "\"tab_kunden_dokumente\""))
               .toInt() > 0;
}

QString DokumentCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/DMNG/Tmp");
}

QString DokumentCacheFileName(const QString& Dokument_ID, int Standort_ID, const QString& Dateiname)
{
    // A stored name may carry a folder of the workstation that added it, in either spelling;
    // only its last part is the file's name.
    QString name = Dateiname;
    // lastIndexOf gives -1 for a missing separator, so the larger value is the last one of either
    // kind.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // Document "DM17" at location 3 with "C:\Scans\a.pdf" becomes "DM17_3_a.pdf"; id and location
    // keep equal file names apart.
    QString file = Dokument_ID + QLatin1Char('_') + QString::number(Standort_ID) + QLatin1Char('_') + name;
    // Runs over the whole name, since the id has not been stripped of separators.
    for (QChar& c : file)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return file;
}

TDokumentOpener SetDokumentOpener(TDokumentOpener Opener)
{
    TDokumentOpener previous = std::move(opener());
    opener() = std::move(Opener);
    return previous;
}

bool OpenDokument(TDataSet* DataSet, TConnection* Connection)
{
    const QString folder = DokumentCacheFolder();
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        MessageDlg(QStringLiteral("Temporäres Verzeichnis kann nicht erstellt werden!"), mtError, mbOK);
        return false;
    }
    // Health documents: the copies are the user's alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No current row or no connection ends the call without a message.
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty() || !Connection)
        return false;
    const QString id = DataSet->FieldByName(QStringLiteral("Dokument_ID")).AsString();
    const int standort = DataSet->FieldByName(QStringLiteral("Standort_ID")).AsInteger();
    const QString fileName =
        DokumentCacheFileName(id, standort, DataSet->FieldByName(QStringLiteral("Dateiname")).AsString());
    TADOQuery content(Connection);
    content.LockType = ltReadOnly;
    content.SQL.Add(QStringLiteral("SELECT * FROM tab_kunden_dokumente_daten"));
    content.SQL.Add(QStringLiteral("WHERE 1"));
    content.SQL.Add(QStringLiteral("AND Standort_ID = ") + sqlfString(QString::number(standort), true));
    content.SQL.Add(QStringLiteral("AND Dokument_ID = ") + sqlfString(id, true));
    content.Open();
    // The sweep happens even when the document turns out to have no content.
    removeOldCopies(dir, fileName);
    if (content.IsEmpty() || content.FieldByName(QStringLiteral("Data")).IsNull()) {
        MessageDlg(LoadError + QLatin1Char('0'), mtError, mbOK);
        return false;
    }
    const QString path = dir.filePath(fileName);
    // The copy of an earlier opening is read-only and could not be opened for writing.
    if (QFile::exists(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content.FieldByName(QStringLiteral("Data")).Value().toByteArray());
        file.close();
    }
    ProcessPendingMessages();
    // Mixing a stored opener with a temporary makes this expression a copy, which the reference
    // keeps alive for the call.
    const TDokumentOpener& open = opener() ? opener() : TDokumentOpener(openWithDesktop);
    // The order matters: the copy must exist and be read-only before another program gets it. The
    // first step that fails skips the rest, and they share one message.
    if (!QFile::exists(path) || !QFile::setPermissions(path, QFile::ReadOwner) || !open(path))
        MessageDlg(LoadError + QLatin1Char('0'), mtError, mbOK);
    return false;
}

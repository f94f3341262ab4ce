/*
 * Carries one billing run to a centre by SFTP in steps the caller drives in order. Vorbereiten
 * logs in, takes over the customer id and creates the pending remote folder, and Uebertragen fills
 * it; then Abschliessen publishes it or Verwerfen removes it. The steps share m_pending, which is
 * set once the remote folder exists: without it Uebertragen and Abschliessen throw and Verwerfen
 * does nothing. A failed upload is only recorded in m_fehlschlag, so that FehlschlagMelden can
 * show it after the caller has undone its side.
 */
#include "billing/transfer/sftpxmltransfer.h"

#include "billing/billingrun.h"
#include "billing/transfer/sftplogin.h"
#include "billing/transfer/sftptrans.h"
#include "core/data/functions_global.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>

#include <utility>

namespace {

// Gives a folder one spelling, so that paths can be compared as text and file names appended
// directly: on Windows "C:\runs\7" and "C:/runs/7/" both become "C:/runs/7/".
QString withSlash(const QString& Folder)
{
    QString folder = QDir::fromNativeSeparators(Folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Counts only files directly in the folder; sub-folders and hidden files do not count, and a
// missing folder gives false.
bool hasFiles(const QString& Folder)
{
    return !QDir(Folder).entryList(QDir::Files).isEmpty();
}

} // namespace

TSFTPXmlTransfer::TSFTPXmlTransfer(int Code) : m_code(Code), m_centre(RechenzentrumOfXmlMethod(Code)) {}

// Defined here because the header only forward-declares TSFTPTrans, and the unique_ptr needs the
// complete type to delete it.
TSFTPXmlTransfer::~TSFTPXmlTransfer() = default;

QString TSFTPXmlTransfer::Zentrum() const
{
    return RechenzentrumKey(m_centre, m_code);
}

bool TSFTPXmlTransfer::Vorbereiten(TAbrechnungslauf& Lauf, const QString& RunFolder)
{
    // State of an earlier run is cleared before anything can fail. After an early return
    // Uebertragen therefore refuses to start and Verwerfen has nothing to remove.
    m_kundenID.clear();
    m_runFolder.clear();
    m_mitVerordnungen = false;
    m_pending = false;
    const TRechenzentrumSettings s = LoadRechenzentrumSettings(m_centre, m_code);
    m_transfer = std::make_unique<TSFTPTrans>(s.Host, s.Benutzer, s.Passwort, s.Port, s.HostKey);
    if (!ConnectWithRetry(*m_transfer, Zentrum())) {
        DevMessage(m_transfer->LastError());
        return false;
    }

    // Unreadable login data does not end the step here; the null document goes on to
    // CheckLoginData, and login.Matched alone decides.
    const std::unique_ptr<QDomDocument> loginData = m_transfer->GetLoginData();
    if (!loginData)
        DevMessage(QStringLiteral("logindata.xml: ") + m_transfer->LastError());
    const TSftpLogin login =
        CheckLoginData(loginData.get(), m_centre, Lauf.IK, Lauf.FVOUploadCount, QApplication::activeWindow());
    if (!login.Matched) {
        MessageDlg(QStringLiteral("Anmeldung war nicht erfolgreich - kontaktieren Sie bitte die ") +
                       Zentrum(),
                   mtError, mbOK);
        return false;
    }
    m_kundenID = login.Kunden_ID;
    m_mitVerordnungen = login.TransferVO;

    // These values must be set before CreateDestination, which builds the remote path from the
    // customer id and the last part of the source path.
    m_transfer->SetKunden_ID(m_kundenID);
    m_transfer->SetKunden_IK(Lauf.IK);
    m_transfer->SetSourcePath(withSlash(RunFolder));
    if (!m_transfer->CreateDestination()) {
        Lauf.Hinweis(m_transfer->LastError());
        MessageDlg(QStringLiteral("Abrechnungsordner auf dem Server konnte nicht erstellt werden!"), mtError,
                   mbOK);
        return false;
    }
    // Set only now that the remote folder exists; from here on the caller must end the run with
    // Abschliessen or Verwerfen.
    m_runFolder = withSlash(RunFolder);
    m_pending = true;
    return true;
}

// Tells the failure kept by Uebertragen: reason, note and local folder go to the run's log, then
// the message box opens. The record is emptied as it is read, so a second call says nothing.
void TSFTPXmlTransfer::FehlschlagMelden(TAbrechnungslauf& Lauf)
{
    if (m_fehlschlag.Text.isEmpty())
        return;
    const TFehlschlag f = std::exchange(m_fehlschlag, {});
    if (!f.Grund.isEmpty())
        Lauf.Hinweis(f.Grund);
    if (!f.Zusatz.isEmpty())
        Lauf.Hinweis(f.Zusatz);
    Lauf.Hinweis(QStringLiteral("Die Abrechnungsdaten bleiben im Ordner ") +
                 QDir::toNativeSeparators(m_runFolder) + QStringLiteral(" erhalten."));
    MessageDlg(f.Text, mtError, mbOK);
}

bool TSFTPXmlTransfer::Uebertragen(TAbrechnungslauf& Lauf, const QString& RunFolder,
                                   const std::function<void(const QString& Folder)>& ExportVerordnungen)
{
    const QString runFolder = withSlash(RunFolder);
    // The folder must be the one Vorbereiten was given, since the remote folder was named after
    // it. Both sides went through withSlash, so a missing final slash makes no difference.
    if (!m_transfer || !m_pending || m_runFolder != runFolder)
        throw Exception(QStringLiteral("Die Übertragung zur ") + Zentrum() +
                        QStringLiteral(" ist nicht vorbereitet."));

    m_fehlschlag = {};
    Lauf.Hinweis(QStringLiteral("Dateitransfer zur ") + Zentrum() +
                 QStringLiteral(" wird gestartet, bitte warten..."));
    // Whatever fails, the caller takes back its run, then everything the run sent (Verwerfen):
    // the centre never keeps files of a run that is not billed here. Only then is the failure
    // told. The local copies stay until the run has billed.
    const auto failed = [&](const QString& Text, const QString& Zusatz = QString()) {
        // LastError is copied at once, because the later RemoveDestination in Verwerfen is a step
        // of its own and replaces it.
        m_fehlschlag = {Text, m_transfer->LastError(), Zusatz};
        return false;
    };
    // The scanned prescriptions go before the run's own files, into the sub-folder
    // "Verordnungen" of the run folder at the centre.
    if (m_mitVerordnungen) {
        Lauf.Hinweis(QStringLiteral("Transfer der Verordnungen wird gestartet, bitte warten..."));
        const QString voName = QStringLiteral("Verordnungen");
        const QString voFolder = runFolder + voName + QLatin1Char('/');
        // The local folder is tried only after the remote one was made. If mkpath is what fails,
        // LastError holds no reason, so the note names the local folder instead.
        const bool remoteMade = m_transfer->CreateDestination(voName);
        if (!remoteMade || !QDir().mkpath(voFolder))
            return failed(
                QStringLiteral("Uplaodordner für Verordnungen auf dem Server konnte nicht erstellt werden!"),
                remoteMade ? QStringLiteral("Der Ordner ") + QDir::toNativeSeparators(voFolder) +
                                 QStringLiteral(" kann nicht angelegt werden.")
                           : QString());
        // An empty std::function would throw when called. Without an exporter, files already in
        // the folder are still sent.
        if (ExportVerordnungen)
            ExportVerordnungen(voFolder);
        // Having no scans is not a failure: the run continues with its own files, and the remote
        // sub-folder stays empty.
        if (!hasFiles(voFolder))
            Lauf.Hinweis(QStringLiteral("Keine gescannten Verordnungen zu übertragen"));
        else if (!m_transfer->UploadToServer(voName))
            return failed(QStringLiteral("Übertragung der Verordnungen ist fehlgeschlagen"));
        else
            Lauf.Hinweis(QStringLiteral("Transfer der Verordnungen erfolgreich"));
    }

    if (!m_transfer->UploadToServer())
        return failed(QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen"));
    return true;
}

// To be called once the run has billed locally. A false result means only that the remote folder
// kept its pending name; the billing stands.
bool TSFTPXmlTransfer::Abschliessen(TAbrechnungslauf& Lauf)
{
    if (!m_transfer || !m_pending)
        throw Exception(QStringLiteral("Die Übertragung zur ") + Zentrum() +
                        QStringLiteral(" ist nicht vorbereitet."));
    if (!m_transfer->PublishDestination()) {
        // The run is billed here and its files are at the centre, under a name the centre does
        // not act on: someone has to rename the folder there, or the centre never bills it.
        const QString text =
            QStringLiteral("Die Verordnungen wurden abgerechnet und an die %1 übertragen, aber der "
                           "Abrechnungsordner konnte auf dem Server nicht freigegeben werden.\r\n\r\n"
                           "Bitte lassen Sie dort den Ordner \"%2\" in \"%3\" umbenennen, sonst wird "
                           "die Abrechnung nicht bearbeitet.")
                .arg(Zentrum(), m_transfer->PendingRemoteFolder(), m_transfer->FinalRemoteFolder());
        if (!m_transfer->LastError().isEmpty())
            Lauf.Hinweis(m_transfer->LastError());
        Lauf.Hinweis(text);
        MessageDlg(text, mtWarning, mbOK);
        // Although the folder still has its pending name, it now belongs to a billed run. Clearing
        // the flag keeps a later Verwerfen from deleting those files.
        m_pending = false;
        return false;
    }
    m_pending = false;
    if (m_mitVerordnungen) {
        Lauf.Hinweis(QStringLiteral("Temporäre Dateien werden gelöscht, bitte warten..."));
        // Removes only the local copies of the scans; the rest of the run folder stays.
        DeleteDirectory(m_runFolder + QStringLiteral("Verordnungen/"));
    }
    Lauf.Hinweis(QStringLiteral("Dateitransfer zur ") + Zentrum() + QStringLiteral(" beendet..."));
    MessageDlg(QStringLiteral("Abrechnung erfolgreich übertragen!"), mtInformation, mbOK);
    return true;
}

void TSFTPXmlTransfer::Verwerfen(TAbrechnungslauf& Lauf)
{
    if (!m_transfer || !m_pending)
        return;
    // If the removal fails, m_pending stays true, so Verwerfen can be called again for the same
    // folder.
    if (m_transfer->RemoveDestination()) {
        m_pending = false;
        return;
    }
    // The folder keeps its pending name, which the centre does not act on.
    Lauf.Hinweis(QStringLiteral("Der Ordner \"%1\" konnte auf dem Server der %2 nicht entfernt werden: %3")
                     .arg(m_transfer->PendingRemoteFolder(), Zentrum(), m_transfer->LastError()));
}

// Callers must check for null, which means that the code belongs to no known centre.
std::unique_ptr<TXmlTransfer> CreateSFTPXmlTransfer(int Code)
{
    if (RechenzentrumOfXmlMethod(Code) == arUnknow)
        return nullptr;
    return std::make_unique<TSFTPXmlTransfer>(Code);
}

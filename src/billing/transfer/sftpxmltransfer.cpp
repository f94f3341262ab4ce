#include "billing/transfer/sftpxmltransfer.h"

#include "billing/billingrun.h"
#include "billing/transfer/sftplogin.h"
#include "billing/transfer/sftptrans.h"
#include "core/data/functions_global.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>

namespace {

QString withSlash(const QString& Folder)
{
    QString folder = QDir::fromNativeSeparators(Folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool hasFiles(const QString& Folder)
{
    return !QDir(Folder).entryList(QDir::Files).isEmpty();
}

} // namespace

TSFTPXmlTransfer::TSFTPXmlTransfer(int Code) : m_code(Code), m_centre(RechenzentrumOfXmlMethod(Code)) {}

TSFTPXmlTransfer::~TSFTPXmlTransfer() = default;

QString TSFTPXmlTransfer::Zentrum() const
{
    return RechenzentrumKey(m_centre, m_code);
}

bool TSFTPXmlTransfer::Vorbereiten(TAbrechnungslauf& Lauf, const QString& RunFolder)
{
    m_kundenID.clear();
    m_runFolder.clear();
    m_mitVerordnungen = false;
    const TRechenzentrumSettings s = LoadRechenzentrumSettings(m_centre, m_code);
    m_transfer = std::make_unique<TSFTPTrans>(s.Host, s.Benutzer, s.Passwort, s.Port, s.HostKey);
    if (!ConnectWithRetry(*m_transfer, Zentrum())) {
        DevMessage(m_transfer->LastError());
        return false;
    }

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

    m_transfer->SetKunden_ID(m_kundenID);
    m_transfer->SetKunden_IK(Lauf.IK);
    m_transfer->SetSourcePath(withSlash(RunFolder));
    if (!m_transfer->CreateDestination()) {
        Lauf.Hinweis(m_transfer->LastError());
        MessageDlg(QStringLiteral("Abrechnungsordner auf dem Server konnte nicht erstellt werden!"), mtError,
                   mbOK);
        return false;
    }
    m_runFolder = withSlash(RunFolder);
    return true;
}

void TSFTPXmlTransfer::fehlgeschlagen(TAbrechnungslauf& Lauf, const QString& Text, const QString& RunFolder,
                                      const QString& Zusatz)
{
    if (!m_transfer->LastError().isEmpty())
        Lauf.Hinweis(m_transfer->LastError());
    if (!Zusatz.isEmpty())
        Lauf.Hinweis(Zusatz);
    Lauf.Hinweis(QStringLiteral("Die Abrechnungsdaten bleiben im Ordner ") +
                 QDir::toNativeSeparators(RunFolder) + QStringLiteral(" erhalten."));
    MessageDlg(Text, mtError, mbOK);
}

bool TSFTPXmlTransfer::Uebertragen(TAbrechnungslauf& Lauf, const QString& RunFolder,
                                   const std::function<void(const QString& Folder)>& ExportVerordnungen)
{
    const QString runFolder = withSlash(RunFolder);
    if (!m_transfer || m_runFolder != runFolder)
        throw Exception(QStringLiteral("Die Übertragung zur ") + Zentrum() +
                        QStringLiteral(" ist nicht vorbereitet."));

    Lauf.Hinweis(QStringLiteral("Dateitransfer zur ") + Zentrum() +
                 QStringLiteral(" wird gestartet, bitte warten..."));
    m_transfer->SetKunden_ID(m_kundenID);
    m_transfer->SetSourcePath(runFolder);
    if (!m_transfer->UploadToServer()) {
        fehlgeschlagen(Lauf, QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen"), runFolder);
        return false;
    }

    if (m_mitVerordnungen) {
        Lauf.Hinweis(QStringLiteral("Transfer der Verordnungen wird gestartet, bitte warten..."));
        // The prescriptions go into a sub-folder of the run folder already at the centre.
        const QString voFolder = runFolder + QStringLiteral("Verordnungen/");
        const QString alreadySent =
            QStringLiteral("Die Abrechnungsdatei wurde bereits an die ") + Zentrum() +
            QStringLiteral(" übertragen - bitte klären Sie mit ihr, ob sie verarbeitet wird.");
        m_transfer->SetKunden_ID(m_kundenID + QLatin1Char('/') + m_transfer->RunFolderName());
        m_transfer->SetSourcePath(voFolder);
        const bool remoteMade = m_transfer->CreateDestination();
        if (!remoteMade || !QDir().mkpath(voFolder)) {
            fehlgeschlagen(
                Lauf,
                QStringLiteral("Uplaodordner für Verordnungen auf dem Server konnte nicht erstellt werden!"),
                runFolder,
                remoteMade ? QStringLiteral("Der Ordner ") + QDir::toNativeSeparators(voFolder) +
                                 QStringLiteral(" kann nicht angelegt werden.\n") + alreadySent
                           : alreadySent);
            return false;
        }
        if (ExportVerordnungen)
            ExportVerordnungen(voFolder);
        if (!hasFiles(voFolder)) {
            Lauf.Hinweis(QStringLiteral("Keine gescannten Verordnungen zu übertragen"));
        } else if (!m_transfer->UploadToServer()) {
            fehlgeschlagen(Lauf, QStringLiteral("Übertragung der Verordnungen ist fehlgeschlagen"), runFolder,
                           alreadySent);
            return false;
        } else {
            Lauf.Hinweis(QStringLiteral("Transfer der Verordnungen erfolgreich"));
        }
        Lauf.Hinweis(QStringLiteral("Temporäre Dateien werden gelöscht, bitte warten..."));
        DeleteDirectory(voFolder);
    }

    Lauf.Hinweis(QStringLiteral("Dateitransfer zur ") + Zentrum() + QStringLiteral(" beendet..."));
    MessageDlg(QStringLiteral("Abrechnung erfolgreich übertragen!"), mtInformation, mbOK);
    return true;
}

std::unique_ptr<TXmlTransfer> CreateSFTPXmlTransfer(int Code)
{
    if (RechenzentrumOfXmlMethod(Code) == arUnknow)
        return nullptr;
    return std::make_unique<TSFTPXmlTransfer>(Code);
}

/*
 * Establishes who is uploading: the user types access data into a dialog, and these are looked up
 * in the XML login data by the run's IK and then by name and password. The matched name becomes
 * the customer id, which is handed back with the choice about the scanned prescriptions. A
 * separate loop repeats the connection test until it succeeds or the user stops.
 */
#include "billing/transfer/sftplogin.h"

#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/sftptrans.h"
#include "core/data/functions_global.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QLineEdit>

namespace {

QDomElement firstZugangsdaten(const QDomDocument& document)
{
    // The XML declaration and comments are siblings of the root element, so the top-level nodes
    // are searched instead of taking the first.
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isElement() && node.nodeName() == QLatin1String("Zugangsdaten"))
            return node.toElement();
    return {};
}

} // namespace

std::optional<QString> MatchLoginData(const QDomDocument& LoginData, const QString& IK, const QString& Name,
                                      const QString& Password)
{
    const QDomElement root = firstZugangsdaten(LoginData);
    const QString name = Name.trimmed(), password = Password.trimmed();
    for (QDomElement mandant = root.firstChildElement(QStringLiteral("Mandant")); !mandant.isNull();
         mandant = mandant.nextSiblingElement(QStringLiteral("Mandant"))) {
        // The IK must match exactly, whereas name and password are trimmed. A further Mandant with
        // the same IK is still tried after a mismatch.
        if (!mandant.hasAttribute(QStringLiteral("IK")) || mandant.attribute(QStringLiteral("IK")) != IK)
            continue;
        const QDomElement account = mandant.firstChildElement();
        if (!account.isNull() && account.attribute(QStringLiteral("Name")).trimmed() == name &&
            account.attribute(QStringLiteral("Passwort")).trimmed() == password)
            return name;
        DevMessage(name + QStringLiteral(" - Zugangsdaten stimmen nicht überein"));
    }
    return std::nullopt;
}

TSftpLogin CheckLoginData(const QDomDocument* LoginData, TAbrechnungszentrum Centre, const QString& IK,
                          int VOUploadCount, QWidget* Parent)
{
    TSftpLogin result;
    if (!LoginData)
        return result;
    TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN dialog(Parent);
    dialog.Abrechnungszentrum = Centre;
    dialog.BrandRZData(Centre);
    dialog.CheckBox_TransferVO->setChecked(VOUploadCount > 0);
    if (dialog.ShowModal() != mrOk)
        return result;
    // Set even when the match below fails, so callers go by Matched first.
    result.TransferVO = dialog.CheckBox_TransferVO->isChecked();
    if (const auto id =
            MatchLoginData(*LoginData, IK, dialog.Edit_Benutzername->text(), dialog.Edit_Passwort->text())) {
        result.Matched = true;
        result.Kunden_ID = *id;
    }
    return result;
}

bool ConnectWithRetry(TSFTPTrans& Transfer, const QString& CentreName)
{
    while (!Transfer.TestConnection()) {
        // An answer other than Retry counts as giving up.
        if (MessageDlg(QStringLiteral("Keine Verbindung zum Server der ") + CentreName + QLatin1Char('!'),
                       mtError, mbAbort | mbRetry) != mrRetry) {
            ShowMessage(QStringLiteral("Abrechnungsdaten wurden nicht übertragen!"));
            return false;
        }
    }
    return true;
}

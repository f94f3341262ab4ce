/*
 * Maps an error number to its German text and reports it with a beep and an error box; setting the
 * number is what triggers the report.
 */
#include "components/scheduler/ostradevschedulermessages.h"

#include "platform/dialogs.h"

#include <QApplication>

QString TOstraDevSchedulerMessages::MessageText(int MessageID)
{
    switch (MessageID) {
    case 100:
        return QStringLiteral("Keine Verbindung zur Datenbank!");
    case 101:
        return QStringLiteral("Termine konnten nicht geladen werden!");
    case 102:
        return QStringLiteral("Der Termin konnte nicht gelöscht werden!");
    case 103:
        return QStringLiteral("Das Kalenderdatum konnte nicht zugewiesen werden!");
    case 104:
        return QStringLiteral("Termine konnten nicht gespeichert werden!");
    // The empty text is the sign for ShowSchedulerMessage to stay silent.
    default:
        return {};
    }
}

void TOstraDevSchedulerMessages::SetMessageID(int value)
{
    // No comparison with the old number: setting 101 twice reports twice.
    m_messageID = value;
    ShowSchedulerMessage(value);
}

void TOstraDevSchedulerMessages::ShowSchedulerMessage(int MessageID)
{
    const QString text = MessageText(MessageID);
    if (text.trimmed().isEmpty())
        return;
    if (Beep)
        Beep();
    else
        QApplication::beep();
    MessageDlg(text, mtError, mbOK);
}

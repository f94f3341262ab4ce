#include "components/ostradevadocommand.h"

#include "platform/exceptions.h"

QString TOstraDevADOCommandText::CommandText() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TOstraDevADOCommandText::Add(const QString& S)
{
    m_lines << S;
    if (m_owner)
        m_owner->CommandText = CommandText();
}

void TOstraDevADOCommandText::Clear()
{
    m_lines.clear();
    if (m_owner)
        m_owner->CommandText.clear();
}

int TOstraDevADOCommand::Execute()
{
    if (CommandText.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Der Befehl enthält keine SQL-Anweisung"));
    return TADOCommand::Execute();
}

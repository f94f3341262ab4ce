/*
 * Holds a statement as lines and, where there is an owner, rewrites its whole CommandText at each
 * Add, replacing any text set there directly.
 */
#include "components/ostradevadocommand.h"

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

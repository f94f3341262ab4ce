#pragma once

#include "platform/adoquery.h"

#include <QStringList>

class TOstraDevADOCommand;

// The lines of a command built in code; each Add hands the whole text to the command.
class TOstraDevADOCommandText
{
public:
    explicit TOstraDevADOCommandText(TOstraDevADOCommand* owner = nullptr) : m_owner(owner) {}
    TOstraDevADOCommandText(const TOstraDevADOCommandText&) = delete;
    TOstraDevADOCommandText& operator=(const TOstraDevADOCommandText&) = delete;

    // The lines joined with CR LF, the last one ended by CR LF as well.
    QString CommandText() const;
    int Count() const { return int(m_lines.size()); }
    void Add(const QString& S);
    // Removes the lines and empties the command, so that a reused command never runs its
    // previous statement again.
    void Clear();

private:
    TOstraDevADOCommand* m_owner;
    QStringList m_lines;
};

// A command whose statement is written line by line through SQL().Add.
class TOstraDevADOCommand : public TADOCommand
{
public:
    explicit TOstraDevADOCommand(TConnection* connection = nullptr) : TADOCommand(connection), m_sql(this) {}

    TOstraDevADOCommandText& SQL() { return m_sql; }

private:
    TOstraDevADOCommandText m_sql;
};

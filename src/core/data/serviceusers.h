#pragma once

#include <QString>
#include <QStringList>

// The two fixed user names of the supplier's service staff. They unlock entries that are
// otherwise tied to a change right (the rehab/function catalogue of the navigation, new
// catalogue entries). Compared exactly, case-sensitive.
inline const QStringList& ServiceUserNames()
{
    static const QStringList names{QStringLiteral("Kelvora"), QStringLiteral("Brandauer")};
    return names;
}

inline bool IsServiceUserName(const QString& UserName)
{
    return ServiceUserNames().contains(UserName, Qt::CaseSensitive);
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TConnection;

// Statements and rules of the user administration, apart from its frames.

// The texts of the special-rights rows, one per bit in bit order.
const QStringList& AenderrechteTexte();
const QStringList& LoeschrechteTexte();
// The check marks (0/1) of Count bits of a rights value, bit 0 first.
QList<int> RightsChecks(qint64 Value, int Count);
// The rights value of the check marks: bit i is set for every checked row i.
qint64 RightsValue(const QList<int>& Checks);

// The statement of the user list. A whole number searches the user id, any other text the user
// name, first and last name; blanks around the text are ignored. Sort is the grid's sort text.
QString UserListSQL(const QString& Suchbegriff, const QString& Sort);

// The stored form of a password: the server's MD5 of the trimmed text (the login compares the
// trimmed input the same way).
QString UserPasswordHash(TConnection& Connection, const QString& Passwort);

// An employee id is kept only at its full 10 characters; anything else becomes "0".
QString NormalisedMitarbeiterID(const QString& MitarbeiterID);

// The names of the required entries that are empty ("Zeitraum ab" for the start date).
QStringList MissingUserEntries(const QString& Vorname, const QString& Nachname, const QString& Benutzername,
                               const QString& Passwort, const QString& GueltigVon);

// True when another user (not BenutzerID; any user when New) has the user name.
bool UserNameTaken(TConnection& Connection, const QString& Benutzername, int BenutzerID, bool New);

// Replaces the user's location rows with the checked locations, in one transaction.
void SaveUserLocations(TConnection& Connection, int BenutzerID, const QList<int>& StandortIDs);

// The location list of a user: every location, SEL 1 where the user may log in (-1: new user).
QString UserLocationsSQL(int BenutzerID);

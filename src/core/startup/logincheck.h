#pragma once

#include <QString>

class TConnection;
class TOstraBenutzerClass;

// Result codes of LoginCheck.
enum TLoginResult
{
    lrOK = 0,
    lrStandortVerweigert = 2,
    lrFalscheDaten = 3,
    lrGesperrt = 4,
    lrNochNichtAktiv = 5,
    lrNichtMehrAktiv = 6,
    lrKeineBenutzergruppe = 7,
    lrGruppeNichtAmStandort = 8,
    lrNameMehrfach = 9,
};

// Decides whether the user may log in at the location; on success (0) fills the user object.
// Database errors propagate.
int LoginCheck(TConnection& Connection, TOstraBenutzerClass& User, const QString& Benutzername,
               const QString& Passwort, int StandortID);
// The same on the data module's connection for the program's logged-in user object.
int LoginCheck(const QString& Benutzername, const QString& Passwort, int StandortID);

// The message of the codes 3 to 9; other codes show nothing.
void ShowLoginError(int Code);
void ShowLocationDenied(const QString& Standort);

// The older stored form: 32 upper-case hexadecimal digits of the MD5 of the password and a fixed
// salt, in Windows-1252.
QString HashPassword(const QString& Passwort);

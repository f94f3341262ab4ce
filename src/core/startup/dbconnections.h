#pragma once

#include "platform/connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The database connections a workstation knows, kept in the settings store below
// "Software\OstraDevelop\Quorvel\DBConnections", one sub-key per connection.

inline const QString DBConnectionsKey = QStringLiteral("Software\\OstraDevelop\\Quorvel\\DBConnections");
inline const QString DriverODBC351 = QStringLiteral("MySQL ODBC 3.51 Driver");
inline const QString DriverODBC51 = QStringLiteral("MySQL ODBC 5.1 Driver");

class TDBConnectionData
{
public:
    TDBConnectionData() = default;
    TDBConnectionData(const QString& Driver, const QString& Identifier, const QString& Description,
                      const QString& Host, const QString& Port, const QString& Name, const QString& User,
                      const QString& Password, bool DefaultDB);

    // The six values as the enciphered record stores them (lines Name="value" ended by CR LF).
    QString PlainConnectionText() const;
    // Takes the six values from such a text; a missing name gives an empty value.
    void SetFromPlainConnectionText(const QString& text);

    // FConnectionData := the enciphered plain text (random nonce, empty key).
    void EncryptData();
    // The six values from FConnectionData; damaged data raises "Fehler in Entschlüsselungsfunktion".
    void DecryptData();

    QString FDriver;
    QString FIdentifier;
    QString FDescription;
    QString FHost; // a path starting with "/" is the server's local socket
    QString FPort;
    QString FDatabase;
    QString FUser;
    QString FPassword;
    bool FDefaultDB = false;
    QString FConnectionData;

    // The built-in connection to the private server of this installation: offered while the
    // store holds none, never written to it.
    bool BuiltIn = false;
};

using TDBConnectionDataArray = std::vector<std::unique_ptr<TDBConnectionData>>;

// Reads the store into DBConData, sorted by identifier regardless of case. A missing key gives
// an empty list. An entry whose enciphered record gives back nothing is left out. A read that
// fails raises its error and leaves DBConData as it was.
void ParseQuorvelRegistryKey(TDBConnectionDataArray& DBConData);

// Makes the store hold exactly the given connections (built-in ones are skipped; of two with the
// same identifier the later one wins). The new entries are written before the old ones are
// removed, so a failure half-way never loses a connection that was stored before. A failure is
// shown as "Schreiben in die Registry fehlgeschlagen:" with the error and returns false.
// An identifier that is empty or holds a backslash cannot name a sub-key and is refused before
// anything is written. Stored entries that cannot be read back are left as they are.
bool WriteDBConnections(const TDBConnectionDataArray& DBConData);
// For tests: called before each connection is written.
extern std::function<void(const TDBConnectionData&)> OnWriteDBConnectionEntry;

// The parameters of the current connection. Fields a step does not set keep their values.
struct TDBConnection
{
    QString DBDriver;
    QString Provider;
    QString ExtProp;
    QString Option;
    QString Hostname;
    QString Port;
    QString DBUsername;
    QString DBPasswd;
    QString DBName;
    QStringList Params;
};

// The one record of the running program.
TDBConnection& DBConnection();

// Fills the record from a stored connection as the login does before every connect.
void FillDBConnection(TDBConnection& Connection, const TDBConnectionData& Data);

// The session parameters for the record: a host starting with "/" is a local socket, an empty
// port the server's default.
TConnectionParams ConnectionParamsOf(const TDBConnection& Connection);

// The built-in connection to the private server, from QV_DB_SOCKET and QV_DB_NAME (database
// "quorvel" when unset); null when QV_DB_SOCKET is not set.
std::unique_ptr<TDBConnectionData> BuiltInConnection();

// Closes Target and opens it with the record's parameters; true when it is open afterwards.
// Errors of the open propagate.
bool ConnectDatabase(TConnection& Target, const TDBConnection& Connection);

// The program's connect: creates the data modules DM and DM_GlobalLookup when they are missing
// (owned by the application), binds the global values to DM's connection and opens it.
bool ConnectDatabase(const TDBConnection& Connection);

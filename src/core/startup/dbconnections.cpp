/*
 * Manages the list of database connections kept in the registry and opens the one chosen. Each
 * connection is a subkey whose login data is a single enciphered text of Name="value" lines;
 * reading deciphers it into a TDBConnectionData, writing builds it anew. For connecting,
 * FillDBConnection copies such an entry into a TDBConnection, ConnectionParamsOf turns that into
 * driver parameters, and ConnectDatabase opens them. Entries that cannot be deciphered are left
 * out when reading, and writing must not delete them.
 */
#include "core/startup/dbconnections.h"

#include "core/data/crypto.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/mainwindow/mainwindowiface.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/privateserver.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

const QString ValueDescription = QStringLiteral("DBBeschreibung");
const QString ValueDefault = QStringLiteral("DBstandard");
const QString ValueData = QStringLiteral("DBData");

// The names inside the enciphered record, in the order they are written.
const char* const PlainNames[] = {"Driver", "Host", "Port", "Database", "User", "Password"};

QString quoted(const QString& value)
{
    QString text = value;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Removes the surrounding quotes and undoubles inner ones; text without a leading quote stays.
QString dequoted(const QString& value)
{
    if (!value.startsWith(QLatin1Char('"')))
        return value;
    QString out;
    // Starts behind the opening quote. In "a""b" the doubled quote yields one quote and is skipped
    // as a pair, the next single quote ends the value, and the result is a"b. Text after the
    // closing quote is ignored.
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('"')) {
                out += c;
                ++i;
                continue;
            }
            break;
        }
        out += c;
    }
    return out;
}

// The leading backslash makes the path start at the root key. The identifier is used as the subkey
// name as it stands.
QString keyOf(const QString& identifier)
{
    return QLatin1Char('\\') + DBConnectionsKey + QLatin1Char('\\') + identifier;
}

} // namespace

TDBConnectionData::TDBConnectionData(const QString& Driver, const QString& Identifier,
                                     const QString& Description, const QString& Host, const QString& Port,
                                     const QString& Name, const QString& User, const QString& Password,
                                     bool DefaultDB)
    : FDriver(Driver), FIdentifier(Identifier), FDescription(Description), FHost(Host), FPort(Port),
      FDatabase(Name), FUser(User), FPassword(Password), FDefaultDB(DefaultDB)
{
}

QString TDBConnectionData::PlainConnectionText() const
{
    // Must follow the order of PlainNames, since the two are paired by index;
    // SetFromPlainConnectionText relies on the same order.
    const QString values[] = {FDriver, FHost, FPort, FDatabase, FUser, FPassword};
    QString text;
    for (int i = 0; i < 6; ++i)
        text += QLatin1String(PlainNames[i]) + QLatin1Char('=') + quoted(values[i]) + QStringLiteral("\r\n");
    return text;
}

void TDBConnectionData::SetFromPlainConnectionText(const QString& text)
{
    QString* targets[] = {&FDriver, &FHost, &FPort, &FDatabase, &FUser, &FPassword};
    // A name missing from the text must end up empty and not keep the value from before; readEntry
    // relies on that to notice a record that gave nothing back.
    for (QString* target : targets)
        target->clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < 6; ++i) {
        const QString name = QLatin1String(PlainNames[i]);
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Only the first equals sign separates, so Password="a=b" keeps its whole value. Names
            // match in any case, and the first matching line wins.
            if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
                *targets[i] = dequoted(line.mid(eq + 1));
                break;
            }
        }
    }
}

// FConnectionData is a snapshot: changing a field afterwards does not update it until this is
// called again.
void TDBConnectionData::EncryptData()
{
    FConnectionData = EncryptString(PlainConnectionText(), QString(), true);
}

void TDBConnectionData::DecryptData()
{
    SetFromPlainConnectionText(DecryptString(FConnectionData, QString()));
}

namespace {

// One stored connection; null when its enciphered record gives nothing back (a damaged entry):
// such an entry is neither offered nor rewritten, so what is left of it stays for a repair.
std::unique_ptr<TDBConnectionData> readEntry(const QString& name)
{
    auto data = std::make_unique<TDBConnectionData>();
    data->FIdentifier = name;
    TRegistry sub;
    // A subkey that cannot be opened yields an entry with just its name, not null, so it does not
    // count as damaged.
    if (!sub.OpenKeyReadOnly(keyOf(name)))
        return data;
    data->FDescription = sub.ReadString(ValueDescription);
    data->FDefaultDB = StrToBoolDef(sub.ReadString(ValueDefault), false);
    data->FConnectionData = sub.ReadString(ValueData);
    if (!data->FConnectionData.isEmpty()) {
        data->DecryptData();
        // Compares with the text of a fresh object, which is how a record without any recovered
        // field shows itself.
        if (data->PlainConnectionText() == TDBConnectionData().PlainConnectionText())
            return nullptr;
    } else {
        // Entries without DBData are in the older form with one plain value per field.
        // WriteDBConnections converts them by writing DBData and deleting these values.
        data->FDriver = sub.ReadString(QStringLiteral("DBProvider"));
        data->FHost = sub.ReadString(QStringLiteral("DBServer"));
        data->FPort = sub.ReadString(QStringLiteral("DBPort"));
        data->FDatabase = sub.ReadString(QStringLiteral("DBName"));
        data->FUser = sub.ReadString(QStringLiteral("DBUsername"));
        data->FPassword = sub.ReadString(QStringLiteral("DBPasswort"));
    }
    return data;
}

// An exception while reading counts as damaged too, so the clean-up in WriteDBConnections keeps an
// entry that it could not judge.
bool isDamagedEntry(const QString& name)
{
    try {
        return readEntry(name) == nullptr;
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

void ParseQuorvelRegistryKey(TDBConnectionDataArray& DBConData)
{
    // Read into a list of our own: a read that fails half-way leaves the caller's list as it was.
    TDBConnectionDataArray read;
    TRegistry reg;
    if (reg.OpenKeyReadOnly(QLatin1Char('\\') + DBConnectionsKey)) {
        const QStringList names = reg.GetKeyNames();
        for (const QString& name : names)
            if (auto data = readEntry(name))
                read.push_back(std::move(data));
    }
    // Sorted without regard to case; a stable sort leaves names that compare equal in the order
    // the registry gave them.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        return a->FIdentifier.compare(b->FIdentifier, Qt::CaseInsensitive) < 0;
    });
    // If the main key cannot be opened, the caller's list becomes empty here.
    DBConData = std::move(read);
}

// Called just before each entry is written. An exception from it ends the writing, with the
// entries before it already stored.
std::function<void(const TDBConnectionData&)> OnWriteDBConnectionEntry;

// Makes the registry match the list in three passes: check and encipher, write, then delete what
// is no longer listed. Deleting comes last so that a renamed connection exists under its new name
// before the old key goes; a failure in between leaves both and not neither.
bool WriteDBConnections(const TDBConnectionDataArray& DBConData)
{
    try {
        // Everything that can fail before the store is touched happens first.
        struct Entry
        {
            const TDBConnectionData* data;
            QString cipher;
        };
        std::vector<Entry> entries;
        QSet<QString> kept;
        for (const auto& data : DBConData) {
            if (!data || data->BuiltIn)
                continue;
            // An empty name would address the parent key itself, and a backslash would create a
            // nested key that reading the direct subkeys never finds.
            if (data->FIdentifier.trimmed().isEmpty() || data->FIdentifier.contains(QLatin1Char('\\')))
                throw ERegistryException(
                    QStringLiteral("Ungültiger Name der Verbindung: \"%1\"").arg(data->FIdentifier));
            // Enciphers a copy because the caller's list is const; its FConnectionData keeps the
            // earlier text.
            TDBConnectionData copy = *data;
            copy.EncryptData();
            // The pointer is borrowed from DBConData, which owns the object for the whole call.
            entries.push_back({data.get(), copy.FConnectionData});
            // Registry key names ignore case, so "Main" and "main" are the same key. Without
            // lower-casing, a change of case alone would make the last pass delete the entry just
            // written.
            kept.insert(data->FIdentifier.toLower());
        }
        for (const Entry& entry : entries) {
            if (OnWriteDBConnectionEntry)
                OnWriteDBConnectionEntry(*entry.data);
            TRegistry reg;
            if (!reg.OpenKey(keyOf(entry.data->FIdentifier), true))
                throw ERegistryException(QStringLiteral("Der Schlüssel %1 kann nicht angelegt werden.")
                                             .arg(entry.data->FIdentifier));
            // The data first: a half-written new entry still carries its connection.
            reg.WriteString(ValueData, entry.cipher);
            reg.WriteString(ValueDescription, entry.data->FDescription);
            reg.WriteString(ValueDefault, BoolToStr(entry.data->FDefaultDB));
            // Plain values of the older form would be out of date now.
            for (const char* old :
                 {"DBProvider", "DBServer", "DBPort", "DBName", "DBUsername", "DBPasswort"}) {
                if (reg.ValueExists(QLatin1String(old)))
                    reg.DeleteValue(QLatin1String(old));
            }
        }
        TRegistry reg;
        if (reg.OpenKey(QLatin1Char('\\') + DBConnectionsKey, true)) {
            const QStringList existing = reg.GetKeyNames();
            for (const QString& name : existing) {
                // The caller was never shown a damaged entry, so its absence from the list is no
                // wish to delete it.
                if (kept.contains(name.toLower()) || isDamagedEntry(name))
                    continue;
                if (!reg.DeleteKey(name))
                    throw ERegistryException(
                        QStringLiteral("Der Schlüssel %1 kann nicht gelöscht werden.").arg(name));
            }
        }
        return true;
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Schreiben in die Registry fehlgeschlagen:\r\n\r\n") + ExceptionMessage(e),
                   mtError, mbOK);
        return false;
    }
}

TDBConnection& DBConnection()
{
    static TDBConnection connection;
    return connection;
}

void FillDBConnection(TDBConnection& Connection, const TDBConnectionData& Data)
{
    Connection.DBDriver = Data.FDriver;
    // The two ODBC drivers differ only in the braces around the driver name. For another driver,
    // Provider, Option and ExtProp keep whatever Connection held before.
    if (Data.FDriver == DriverODBC351) {
        Connection.Provider = QStringLiteral("MSDASQL.1");
        Connection.Option = QStringLiteral("2305");
        Connection.ExtProp = QStringLiteral("DRIVER={") + Data.FDriver + QLatin1Char('}');
    } else if (Data.FDriver == DriverODBC51) {
        Connection.Provider = QStringLiteral("MSDASQL.1");
        Connection.Option = QStringLiteral("2305");
        Connection.ExtProp = QStringLiteral("DRIVER=") + Data.FDriver;
    }
    Connection.Hostname = Data.FHost;
    Connection.Port = Data.FPort;
    Connection.DBUsername = Data.FUser;
    Connection.DBPasswd = Data.FPassword;
    Connection.DBName = Data.FDatabase;
}

TConnectionParams ConnectionParamsOf(const TDBConnection& Connection)
{
    TConnectionParams params;
    const QString host = Connection.Hostname.trimmed();
    // A host that begins with a slash is the path of a local socket and leaves Host unset;
    // BuiltInConnection passes its socket through the host field this way.
    if (host.startsWith(QLatin1Char('/')))
        params.Socket = host;
    else
        params.Host = host;
    // Empty or unreadable text gives port 0.
    params.Port = Connection.Port.trimmed().toUInt();
    params.User = Connection.DBUsername;
    // A password of blanks only counts as none, as it always has.
    params.Password = Connection.DBPasswd.trimmed().isEmpty() ? QString() : Connection.DBPasswd;
    params.Database = Connection.DBName;
    return params;
}

// Exists only when QV_DB_SOCKET is set, otherwise null. The BuiltIn mark keeps WriteDBConnections
// from storing it in the registry.
std::unique_ptr<TDBConnectionData> BuiltInConnection()
{
    const QString socket = qEnvironmentVariable("QV_DB_SOCKET");
    if (socket.isEmpty())
        return nullptr;
    QString database = qEnvironmentVariable("QV_DB_NAME");
    if (database.isEmpty())
        database = QStringLiteral("quorvel");
    auto data = std::make_unique<TDBConnectionData>(
        DriverODBC51, QStringLiteral("Lokaler Server"), QStringLiteral("Privater Datenbankserver"), socket,
        QString(), database, PrivateServerUser(), QString(), true);
    data->BuiltIn = true;
    return data;
}

bool ConnectDatabase(TConnection& Target, const TDBConnection& Connection)
{
    // The old connection is given up before the new one is tried, so a failed Open does not bring
    // it back.
    Target.Close();
    Target.Open(ConnectionParamsOf(Connection));
    return Target.Connected();
}

bool ConnectDatabase(const TDBConnection& Connection)
{
    // The modules are created at the first connect and reused by later ones. DM is used below
    // without being assigned here, so constructing TDM has to set it. The application object must
    // already exist, as it becomes the parent.
    if (!DM) {
        auto* dm = new TDM(QCoreApplication::instance());
        // Also ends a login that is still running.
        dm->OnTerminateApplication = [] { RequestTermination(); };
    }
    if (!DM_GlobalLookup)
        new TDM_GlobalLookup(QCoreApplication::instance());
    // GlobalDbValues keeps working on the same connection object that is opened next, so it must
    // be set to DM's and not to a temporary one.
    GlobalDbValues().SetConnection(&DM->ADOConnection);
    return ConnectDatabase(DM->ADOConnection, Connection);
}

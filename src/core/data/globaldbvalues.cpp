/*
 * Serves named settings from a database table through a cache in memory. Reads ask the cache first
 * and query the table only on a miss; writes go to the table first and then to the cache. The
 * typed getters and setters are thin layers over GetValue and SetValue, so they share that cache
 * and the text form of each value. SetConnection has to come first, because without an open
 * connection uncached names read as empty and writes are dropped.
 */
#include "core/data/globaldbvalues.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

bool TGlobalDbValues::connected() const
{
    return m_connection && m_connection->Connected();
}

QString TGlobalDbValues::GetValue(const QString& ItemName)
{
    const QString key = ItemName.toLower();
    const auto cached = m_cache.constFind(key);
    // A hit is returned even when the connection has been closed since.
    if (cached != m_cache.constEnd())
        return *cached;
    if (!connected())
        return QString();
    const QVariant value = m_connection->SelectValue(
        QStringLiteral("SELECT value FROM systab_global_values WHERE name = ") + sqlfString(ItemName, true));
    // A name without a row is cached as empty text too, so it isn't queried again until SetValue
    // or Reset.
    const QString text = value.isNull() ? QString() : value.toString();
    m_cache.insert(key, text);
    return text;
}

// An unchanged value costs no write. Since a missing name reads as empty, storing empty text for
// it creates no row, while storing "0" does.
void TGlobalDbValues::SetValue(const QString& ItemName, const QString& ItemValue)
{
    // Without a connection nothing can be stored, and the cache only ever holds stored values.
    if (!connected() || GetValue(ItemName) == ItemValue)
        return;
    TTransaction transaction(*m_connection);
    m_connection->ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name = ") +
                          sqlfString(ItemName, true));
    m_connection->ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value) VALUES (") +
                          sqlfString(ItemName, true) + QStringLiteral(", ") + sqlfString(ItemValue, true) +
                          QLatin1Char(')'));
    transaction.Commit();
    // Updated only after the commit: if a statement throws, the cache still holds the old value.
    m_cache.insert(ItemName.toLower(), ItemValue);
}

// The next read of each name queries the table again, which is how changes made by other
// workstations become visible.
void TGlobalDbValues::Reset()
{
    m_cache.clear();
}

QString TGlobalDbValues::QuorvelMandantID()
{
    return GetValue(QStringLiteral("Mandant_ID")).left(10);
}

double TGlobalDbValues::DefaultRezeptGebuehr()
{
    bool ok = false;
    const double value = GetValue(QStringLiteral("RezeptGebuehr")).trimmed().toDouble(&ok);
    return ok ? value : 10.0;
}

void TGlobalDbValues::SetDefaultRezeptGebuehr(double value)
{
    // Written with a point and two decimals, as the getter parses it: 7.5 is stored as "7.50".
    SetValue(QStringLiteral("RezeptGebuehr"), QString::number(value, 'f', 2));
}

bool TGlobalDbValues::getBool(const QString& name)
{
    // Only the exact text "-1" is true; "1", "0" and a missing row are all false.
    return GetValue(name) == QLatin1String("-1");
}

void TGlobalDbValues::setBool(const QString& name, bool value)
{
    SetValue(name, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

bool TGlobalDbValues::doFixLegacyARFields()
{
    return getBool(QStringLiteral("opt_FixLegacyARFields"));
}

bool TGlobalDbValues::Ignore_WGP_KM()
{
    return getBool(QStringLiteral("Ignore_WGP_KM"));
}

void TGlobalDbValues::SetIgnore_WGP_KM(bool value)
{
    setBool(QStringLiteral("Ignore_WGP_KM"), value);
}

bool TGlobalDbValues::Ignore_Hausbesuch()
{
    return getBool(QStringLiteral("Ignore_Hausbesuch"));
}

void TGlobalDbValues::SetIgnore_Hausbesuch(bool value)
{
    setBool(QStringLiteral("Ignore_Hausbesuch"), value);
}

bool TGlobalDbValues::Ignore_KVK_GueltigBis()
{
    return getBool(QStringLiteral("Ignore_KVK_GueltigBis"));
}

void TGlobalDbValues::SetIgnore_KVK_GueltigBis(bool value)
{
    setBool(QStringLiteral("Ignore_KVK_GueltigBis"), value);
}

bool TGlobalDbValues::Ignore_Genehmigung()
{
    return getBool(QStringLiteral("Ignore_Genehmigung"));
}

void TGlobalDbValues::SetIgnore_Genehmigung(bool value)
{
    setBool(QStringLiteral("Ignore_Genehmigung"), value);
}

bool TGlobalDbValues::Ignore_AnzahlProWoche()
{
    return getBool(QStringLiteral("Ignore_AnzahlProWoche"));
}

void TGlobalDbValues::SetIgnore_AnzahlProWoche(bool value)
{
    setBool(QStringLiteral("Ignore_AnzahlProWoche"), value);
}

TGlobalDbValues& GlobalDbValues()
{
    static TGlobalDbValues instance;
    return instance;
}

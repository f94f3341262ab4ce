/*
 * Reads a location's settings from the XML document in systab_ini and passes them to the jingle
 * player and the check-in controller. Access goes in steps that share state: Load_XML sets
 * RootNode, Set_Kategorie selects a category below it, and Get_Property reads from that category
 * until another is selected. A document stays loaded until UnLoad_XML, which has to come before
 * loading another location. EnsureLocationIniRow works on the table directly and needs no
 * TKonfiguration.
 */
#include "core/mainwindow/konfiguration.h"

#include "components/melodyplayer.h"
#include "core/data/lockconflict.h"
#include "core/mainwindow/workplaceservices.h"
#include "platform/adoquery.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <vector>

TKonfiguration::TKonfiguration(QObject* AOwner, TConnection* Connection)
    : QObject(AOwner), m_connection(Connection)
{
}

TKonfiguration::~TKonfiguration() = default;

bool TKonfiguration::Load_XML(const QString& StrStandort_ID)
{
    // An existing document is kept whatever ID is passed, and the result of the earlier load is
    // returned. Since m_xml is set before the query runs, a failed attempt counts too and is not
    // repeated until UnLoad_XML.
    if (m_xml || !m_connection)
        return !RootNode.isNull();
    m_xml = std::make_unique<QDomDocument>();
    try {
        TADOQuery query(m_connection);
        query.CursorLocation = clUseServer;
        // One pass forward is enough, as only the first row is read.
        query.CursorType = ctOpenForwardOnly;
        // The location's own row wins over the shared one of location 0.
        query.SQL.Add(QStringLiteral("SELECT Data FROM systab_ini WHERE Standort_ID IN(0,") + StrStandort_ID +
                      QStringLiteral(") ORDER BY Standort_ID=0, Terminal_ID"));
        query.Open();
        // Standort_ID=0 sorts as 0 or 1, so with rows for locations 0 and 7 the one of 7 comes
        // first. If its text does not parse, there is no second try with the shared row.
        if (!query.Eof()) {
            const QString data = query.Fields(0).AsString();
            if (m_xml->setContent(data))
                RootNode = m_xml->firstChildElement(QStringLiteral("configuration"));
        }
    } catch (const std::exception&) {
        // A database error is not passed on: without a root element each later lookup fails and
        // the callers' defaults apply.
        RootNode = QDomElement();
    }
    return !RootNode.isNull();
}

bool TKonfiguration::Set_Kategorie(const QString& Name)
{
    // A missing category also clears the previous selection, so Get_Property cannot go on reading
    // from the wrong one.
    NodeCategory = RootNode.isNull() ? QDomElement() : RootNode.firstChildElement(Name);
    return !NodeCategory.isNull();
}

bool TKonfiguration::Get_Property(const QString& Name, QVariant& AValue) const
{
    if (NodeCategory.isNull())
        return false;
    const QDomElement setting = NodeCategory.firstChildElement(Name);
    if (setting.isNull())
        return false;
    // True with a null value means the setting exists but has no "VALUE"; callers have to treat
    // that case apart from a missing setting.
    AValue = setting.hasAttribute(QStringLiteral("VALUE"))
                 ? QVariant(setting.attribute(QStringLiteral("VALUE")))
                 : QVariant();
    return true;
}

bool TKonfiguration::UnLoad_XML()
{
    // Both elements point into the document and are dropped with it; a leftover RootNode would
    // also make Load_XML report success without a connection.
    NodeCategory = QDomElement();
    RootNode = QDomElement();
    m_xml.reset();
    return true;
}

namespace {
constexpr int kDuplicateKey = 1062;
}

void EnsureLocationIniRow(TConnection& Connection, int Standort_ID)
{
    // Workstations opening the same new location at once meet in the row locks of the key; the
    // one that lost a deadlock looks again and finds the row the other one wrote.
    RetryOnLockConflict(Connection, [&] {
        // Count, read and insert all sit inside the retried function, so a repeat starts with a
        // fresh count. The returns below end this function only.
        TADOQuery query(&Connection);
        query.SQL.Add(QStringLiteral("SELECT COUNT(*) c FROM systab_ini WHERE Standort_ID=") +
                      QString::number(Standort_ID));
        query.Open();
        const int count = query.FieldByName(QStringLiteral("c")).AsInteger();
        query.Close();
        // A location that has rows keeps them: a further copy would only duplicate settings.
        if (count > 0)
            return;

        query.SQL.Clear();
        query.SQL.Add(QStringLiteral("SELECT * FROM systab_ini WHERE Standort_ID=1"));
        query.Open();
        // Also the way out when location 1 itself is the one without a row.
        if (query.Eof())
            return;
        // The values are taken out first, because after Append the fields belong to the new, empty
        // record.
        std::vector<QVariant> values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values.push_back(query.Fields(i).Value());
        query.Append();
        for (int i = 0; i < query.FieldCount(); ++i)
            query.Fields(i).SetValue(values[size_t(i)]);
        // Has to follow the copy loop, which has just put location 1's own ID here. For location 7
        // the result is location 1's row with Standort_ID 7.
        query.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(Standort_ID);
        try {
            query.Post();
        } catch (const EDatabaseError& e) {
            // Another workstation opening the location at the same moment has written the row.
            if (e.NativeError() != kDuplicateKey)
                throw;
            // Drops the record still waiting from Append; the row that is already there serves the
            // purpose.
            query.Cancel();
        }
    });
}

// Surrounding blanks are ignored: " true " gives true, "0" false and "2" true, while a null value
// or a word such as "yes" gives defaultValue.
bool KonfigurationBool(const QVariant& value, bool defaultValue)
{
    if (value.isNull())
        return defaultValue;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    if (TryStrToFloat(text, number))
        return number != 0;
    return defaultValue;
}

namespace {

bool boolSetting(const TKonfiguration& k, const QString& name, bool defaultValue)
{
    QVariant v;
    return k.Get_Property(name, v) ? KonfigurationBool(v, defaultValue) : defaultValue;
}

int intSetting(const TKonfiguration& k, const QString& name, int defaultValue)
{
    QVariant v;
    int n = 0;
    // A missing setting, one without "VALUE" and a text such as "abc" all end in the default. The
    // range is not checked, so a negative number is passed on.
    if (k.Get_Property(name, v) && !v.isNull() && TryStrToInt(v.toString().trimmed(), n))
        return n;
    return defaultValue;
}

} // namespace

void ApplyCheckInConfiguration(TKonfiguration& Konfiguration, int Standort_ID, TOstraDevJingle* Jingle,
                               TCheckInOutBase* CheckInOut)
{
    // Unloads on each way out, exceptions included. Otherwise the next call would find a document
    // loaded and apply this location's settings to another one.
    struct Unload
    {
        TKonfiguration& k;
        ~Unload() { k.UnLoad_XML(); }
    } unload{Konfiguration};
    // The result can be ignored: after a failed load no category is found, and the defaults below
    // apply.
    Konfiguration.Load_XML(QString::number(Standort_ID));

    Konfiguration.Set_Kategorie(QStringLiteral("Jingle"));
    if (Jingle) {
        QVariant device;
        if (Konfiguration.Get_Property(QStringLiteral("sounddevice"), device))
            Jingle->SetSoundDevice(device.toString());
        else
            Jingle->SetSoundDevice(sdAutomatic);
        // A volume that is no whole number leaves the player's own.
        int volume = 0;
        QVariant volumeText;
        if (Konfiguration.Get_Property(QStringLiteral("volume"), volumeText) &&
            TryStrToInt(volumeText.toString().trimmed(), volume))
            Jingle->SetVolume(volume);
    }

    Konfiguration.Set_Kategorie(QStringLiteral("CheckIn"));
    if (CheckInOut) {
        const TKonfiguration& k = Konfiguration;
        // Stored the other way round: "OnlyErrorJingles" set to "True" turns this parameter off,
        // and a missing setting leaves it on.
        CheckInOut->paramPlayAllJingles = !boolSetting(k, QStringLiteral("OnlyErrorJingles"), false);
        CheckInOut->paramIgnore_Kurs_CheckInZeit = boolSetting(k, QStringLiteral("Ignore_Kurszeit"), true);
        // Without the setting the limit is 30; a "VALUE" of "45" makes it 45.
        CheckInOut->paramMaxMinutes_before_Kurs = intSetting(k, QStringLiteral("MaxMin_vor_Kurs"), 30);
        CheckInOut->paramMaxMinutes_after_Kurs = intSetting(k, QStringLiteral("MaxMin_nach_Kurs"), 30);
        CheckInOut->paramNoWarnQuery = boolSetting(k, QStringLiteral("NoWarnQuery"), false);
        CheckInOut->paramAlwaysToFront = boolSetting(k, QStringLiteral("AlwaysToFront"), false);
        CheckInOut->paramAlwaysIntoInfopanel = boolSetting(k, QStringLiteral("AlwaysIntoInfopanel"), false);
        CheckInOut->paramZertKursMsg = boolSetting(k, QStringLiteral("ZertKursMsg"), false);
        CheckInOut->paramWarnOutOfUnits = boolSetting(k, QStringLiteral("WarnOutOfUnits"), true);
        CheckInOut->paramWarnVisitsInWeek = boolSetting(k, QStringLiteral("WarnVisitsInWeek"), true);
        CheckInOut->paramInfoVRE = boolSetting(k, QStringLiteral("InfoVRE"), false);
    }
}

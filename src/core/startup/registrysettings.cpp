/*
 * Reads and writes string values in the registry below one fixed base path and builds the card
 * terminal list from them. Each access turns its section into a full key through keyOf and opens a
 * TRegistry of its own, so no key stays open between calls. LoadCTAPISettings sits on top: it
 * lists the terminals' sub-keys, fills in empty defaults, then reads each terminal's values.
 */
#include "core/startup/registrysettings.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/sysutils.h"

namespace {

QString keyOf(const QString& Section)
{
    // The section "CTAPI" gives a backslash, RegistryBasePath and "\CTAPI"; an empty one adds no
    // trailing backslash.
    QString key = QLatin1Char('\\') + RegistryBasePath;
    if (!Section.isEmpty())
        key += QLatin1Char('\\') + Section;
    return key;
}

} // namespace

QString ReadRegString(const QString& Section, const QString& Name)
{
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(keyOf(Section)))
        return QString();
    return registry.ReadString(Name);
}

void GetRegSubKeys(const QString& Section, QStringList* List)
{
    if (!List)
        return;
    TRegistry registry;
    // Cleared before the key is opened, so a failed open leaves an empty list and not the caller's
    // old names.
    List->clear();
    if (registry.OpenKey(keyOf(Section), true))
        *List = registry.GetKeyNames();
}

bool WriteRegString(const QString& Section, const QString& Name, const QString& Value)
{
    // The store fails to open a key only when its file cannot be written, which is a failed
    // write as much as a failing WriteString.
    bool written = false;
    try {
        TRegistry registry;
        if (registry.OpenKey(keyOf(Section), true)) {
            registry.WriteString(Name, Value);
            written = true;
        }
    } catch (const std::exception&) {
    }
    if (!written)
        ShowMessage(QStringLiteral("Fehler beim Schreiben der lokalen Programmeinstellungen!"));
    return written;
}

bool DeleteRegKey(const QString& Section)
{
    // keyOf maps an empty section to the base, so without this check the call would delete every
    // setting.
    if (Section.trimmed().isEmpty())
        return false;
    TRegistry registry;
    return registry.DeleteKey(keyOf(Section));
}

bool LoadCTAPISettings(std::vector<TCTAPISettings>& Settings)
{
    try {
        QStringList readers;
        GetRegSubKeys(QStringLiteral("CTAPI"), &readers);
        // Sized before any value is read: if the second of three terminals throws, the vector
        // still has three elements, the third with default values.
        Settings.assign(size_t(readers.size()), TCTAPISettings());
        for (qsizetype n = 0; n < readers.size(); ++n) {
            const QString section = QStringLiteral("CTAPI\\") + readers.at(n);
            TCTAPISettings& settings = Settings[size_t(n)];
            settings.ReaderName = readers.at(n);
            // Defaults are stored first and read back below; if storing fails, the user sees a
            // message and loading goes on.
            if (ReadRegString(section, QStringLiteral("ctapi_active")).isEmpty())
                WriteRegString(section, QStringLiteral("ctapi_active"), QStringLiteral("1"));
            if (ReadRegString(section, QStringLiteral("ctapi_pollmode")).isEmpty())
                WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("2"));
            settings.CtapiActive = StrToBool(ReadRegString(section, QStringLiteral("ctapi_active")));
            settings.CtapiDllName = ReadRegString(section, QStringLiteral("ctapi_dllname"));
            settings.CtapiPortNr = StrToIntDef(ReadRegString(section, QStringLiteral("ctapi_portnr")), 0);
            settings.CtapiTerminalNr = ReadRegString(section, QStringLiteral("ctapi_terminalnr"));
            settings.CtapiReaderNr = ReadRegString(section, QStringLiteral("ctapi_readernr"));
            // Text that is not a number becomes 0, not the stored default of 2.
            settings.CtapiPollMode = StrToIntDef(ReadRegString(section, QStringLiteral("ctapi_pollmode")), 0);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

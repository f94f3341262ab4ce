#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The workstation's own settings below "Software\OstraDevelop\Quorvel"; a section is a key path
// below that base ("CTAPI\KVK"), the empty section the base itself. All values are strings.

inline const QString RegistryBasePath = QStringLiteral("Software\\OstraDevelop\\Quorvel");

// The value, or the empty string when key or value are missing; never creates the key.
QString ReadRegString(const QString& Section, const QString& Name);
// Replaces List with the names of the section's sub-keys (creating the section when missing).
void GetRegSubKeys(const QString& Section, QStringList* List);
// Writes the value, creating the key; a failure is reported to the user and returns false.
bool WriteRegString(const QString& Section, const QString& Name, const QString& Value);
// Deletes the section's key with everything below it. The base itself is never deleted.
bool DeleteRegKey(const QString& Section);

// One card terminal of the "CTAPI" section.
struct TCTAPISettings
{
    bool CtapiActive = false;
    QString CtapiDllName;
    qint32 CtapiPortNr = 0;
    QString ReaderName;
    QString CtapiTerminalNr;
    QString CtapiReaderNr;
    qint32 CtapiPollMode = 0;
};

// One element per terminal key, writing the defaults of ctapi_active ("1") and ctapi_pollmode
// ("2") when they are empty. False on any failure; the elements read so far stay filled.
bool LoadCTAPISettings(std::vector<TCTAPISettings>& Settings);

#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

// The workstation's settings store, kept in an INI file in place of the registry.
// Keys are backslash paths below a root that stands for the current user's hive; names of
// keys and values keep their case but are found regardless of it, as the registry does.

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

enum HKEY
{
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
    HKEY_USERS,
    HKEY_CURRENT_CONFIG
};

// The file of the current user's keys: $XDG_CONFIG_HOME/OstraDevelop/Quorvel.ini
// (~/.config when unset) unless SetRegistryFileName chose another one.
QString RegistryFileName();
// An empty name returns to the default; returns the previous override.
QString SetRegistryFileName(const QString& fileName);

class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Only the current user's root holds keys; the other roots read as empty and refuse writes.
    HKEY RootKey = HKEY_CURRENT_USER;

    // A key starting with "\" is taken from the root, any other from the open key.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool HasOpenKey() const { return m_open; }
    // The open key's path from the root, without leading backslash.
    QString CurrentPath() const;

    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& name) const;
    bool HasSubKeys() const;
    // Names of the open key's sub-keys, sorted regardless of case.
    QStringList GetKeyNames() const;
    // Names of the open key's values in the order they were first written.
    QStringList GetValueNames() const;

    // A missing value reads as the empty string.
    QString ReadString(const QString& name) const;
    // Raise ERegistryException for a missing value or one that is no integer or Boolean.
    int ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;

    // Raise ERegistryException without an open, writable key or when the file cannot be written.
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    // Written as "-1" and "0".
    void WriteBool(const QString& name, bool value);

    // Deletes the key with all its sub-keys and values.
    bool DeleteKey(const QString& key);
    bool DeleteValue(const QString& name);

private:
    QStringList resolve(const QString& key) const;
    bool open(const QString& key, bool canCreate, bool readOnly);
    void write(const QString& name, const QString& value);

    bool m_open = false;
    bool m_readOnly = false;
    QStringList m_path;
};

// Text and Boolean as the platform converts them: true is written "-1" (or "True").
QString BoolToStr(bool value, bool useBoolStrs = false);
// Accepts "True" and "False" in any case and any number, non-zero meaning true.
bool TryStrToBool(const QString& text, bool& value);
// Raises EConvertError for a text that is no Boolean.
bool StrToBool(const QString& text);
bool StrToBoolDef(const QString& text, bool defaultValue);

/*
 * Keeps settings as a tree of named keys with text values in an INI file and carries out the
 * TRegistry operations on it. No tree outlives a call: an operation that needs stored data parses
 * the file again, finds its key by path and, after a change, writes the whole file anew. A
 * TRegistry object holds just the path of its open key and two flags, so the key can disappear
 * from the file while it is open. A key has to be opened before its values are read or written.
 * The Boolean conversions at the end back the Boolean reads and writes.
 */
#include "platform/registry.h"

#include "platform/privatefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Empty means the default location. It is looked up again for each load and save, so changing it
// moves objects with an open key to the new file as well, at the same path.
QString g_fileOverride;

// A file may nest its keys as deep as its section names reach; nothing that walks or frees
// the tree recurses once per level, so no file can exhaust the stack.
struct RegKey
{
    // Unescaped, in the spelling of the first addChild; the root's name stays empty.
    QString name;
    // A list, not a map, because the order of first writing is kept in the file and in
    // GetValueNames. setValue keeps the names unique regardless of case.
    QList<std::pair<QString, QString>> values;
    // Sorted regardless of case; addChild relies on that order and keeps it.
    std::vector<std::unique_ptr<RegKey>> children;

    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    ~RegKey()
    {
        // Detach the sub-keys first, so each key is freed with no children left to recurse into.
        std::vector<std::unique_ptr<RegKey>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<RegKey> key = std::move(pending.back());
            // The emptied slot has to go before the sub-keys are pushed, otherwise this would drop
            // one of them.
            pending.pop_back();
            for (auto& c : key->children)
                pending.push_back(std::move(c));
            // Moving left null pointers behind. Without the clear, the destructor of this key
            // would take them for pending keys and dereference null.
            key->children.clear();
        }
    }

    RegKey* child(const QString& childName) const
    {
        for (const auto& c : children) {
            if (c->name.compare(childName, Qt::CaseInsensitive) == 0)
                return c.get();
        }
        return nullptr;
    }

    // Returns the existing key, with its old spelling, when the name differs only in case.
    RegKey* addChild(const QString& childName)
    {
        if (RegKey* existing = child(childName))
            return existing;
        auto key = std::make_unique<RegKey>();
        key->name = childName;
        // The search must compare exactly as the stored order does: with "Alpha" and "gamma"
        // present, "Beta" lands between them.
        auto pos = std::lower_bound(children.begin(), children.end(), childName,
                                    [](const std::unique_ptr<RegKey>& c, const QString& n) {
                                        return c->name.compare(n, Qt::CaseInsensitive) < 0;
                                    });
        // Later inserts move the owning pointers, not the keys, so the returned pointer stays
        // valid until the key is removed.
        return children.insert(pos, std::move(key))->get();
    }

    qsizetype valueIndex(const QString& valueName) const
    {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values.at(i).first.compare(valueName, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // An overwritten value keeps its place and first spelling: writing "PORT" over "Port" changes
    // only the text behind "Port".
    void setValue(const QString& valueName, const QString& value)
    {
        const qsizetype i = valueIndex(valueName);
        if (i >= 0)
            values[i].second = value;
        else
            values.append({valueName, value});
    }

    bool removeChild(const QString& childName)
    {
        for (auto it = children.begin(); it != children.end(); ++it) {
            if ((*it)->name.compare(childName, Qt::CaseInsensitive) == 0) {
                // Frees the whole subtree and invalidates the iterator, hence the return right
                // after it.
                children.erase(it);
                return true;
            }
        }
        return false;
    }
};

// The file escapes with %XX only what would break its lines or its structure.
bool needsEscape(QChar c, qsizetype pos, qsizetype length, const QString& extra)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || u == u'%' || extra.contains(c))
        return true;
    // Blanks at either end need escaping because loadTree trims value names: " a" is written as
    // "%20a", while "a b" stays as it is.
    return (pos == 0 || pos == length - 1) && (u == u' ' || u == u'\t');
}

QString escape(const QString& text, const QString& extra, const QString& extraAtStart = QString())
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Padding to two digits matters because unescape reads exactly two: a line feed becomes
        // "%0A".
        if (needsEscape(c, i, text.size(), extra) || (i == 0 && extraAtStart.contains(c)))
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool isAsciiHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Blanks and "=" may stay plain here, since loadTree splits at the first "=" and does not trim
// what follows. A carriage return is escaped, so it cannot be mistaken for part of the line end.
QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'%')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as plain text, so a hand-written "100%"
        // reads unchanged.
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size() && isAsciiHexDigit(text.at(i + 1)) &&
            isAsciiHexDigit(text.at(i + 2))) {
            out += QChar(char16_t(text.mid(i + 1, 2).toInt(nullptr, 16)));
            // Steps over the digits, so decoded text is not decoded twice: "%2541" gives "%41",
            // not "A".
            i += 2;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

QString escapeKeyName(const QString& name)
{
    // Brackets delimit the section line, so "a[1]" is written as "a%5B1%5D".
    return escape(name, QStringLiteral("[]"));
}

QString escapeValueName(const QString& name)
{
    // An "=" anywhere would move the split between name and value; the other three characters
    // matter only at the start, where loadTree looks for sections and comments. "#1=a" becomes
    // "%231%3Da".
    return escape(name, QStringLiteral("="), QStringLiteral("[;#"));
}

// Never returns null: a file that cannot be opened gives an empty root, on which a first key can
// be created.
std::unique_ptr<RegKey> loadTree(const QString& fileName)
{
    auto root = std::make_unique<RegKey>();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return root;
    const QString content = QString::fromUtf8(file.readAll());
    RegKey* current = nullptr;
    // The line views point into content, which therefore has to live as long as the loop.
    for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        // Values are not trimmed, so the CR of a CR LF line end would otherwise become part of the
        // value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Serves to tell the kind of line; the value is cut from the untrimmed line so that its
        // outer blanks survive.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A section name is a full path, so each one starts again at the root. "[A\B]" creates
            // A if needed, and a repeated section adds to the same key.
            current = root.get();
            for (QStringView part : trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char('\\'))) {
                // Skipping empty parts makes "[]" stand for the root itself, which is how the
                // root's values are read back.
                if (!part.isEmpty())
                    current = current->addChild(unescape(part));
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        // Only the first "=" splits: "Path=a=b" gives the value "a=b". Of two lines with the same
        // name the later one wins.
        current->setValue(unescape(line.left(eq).trimmed()), unescape(line.mid(eq + 1)));
    }
    return root;
}

// A key gets a section of its own when it holds values, or when it is an empty leaf (so that
// it survives the next read); the root's values go into the section "[]".
void writeSection(QString& out, const RegKey& key, const QString& path, bool isRoot)
{
    // A key left out because it has only sub-keys is not lost: loadTree creates it again from
    // their longer paths.
    if (isRoot ? key.values.isEmpty() : (key.values.isEmpty() && !key.children.empty()))
        return;
    if (!out.isEmpty())
        out += QLatin1Char('\n');
    out += QLatin1Char('[') + path + QLatin1String("]\n");
    for (const auto& [name, value] : key.values)
        out += escapeValueName(name) + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n');
}

// Keys in pre-order, each after its parent, sub-keys in their sorted order. One path text grows
// and shrinks along the walk instead of a copy per level.
QString formatTree(const RegKey& root)
{
    struct Step
    {
        const RegKey* key;
        // Index of the sub-key to visit next.
        std::size_t next;
        // Length of the path text up to and including this key; 0 for the root.
        qsizetype pathLength;
    };
    QString out;
    QString path;
    writeSection(out, root, path, true);
    std::vector<Step> stack{{&root, 0, 0}};
    while (!stack.empty()) {
        // This reference must not be used after the push_back below, which may reallocate the
        // stack. The child reference points into the tree and is not affected.
        Step& top = stack.back();
        if (top.next == top.key->children.size()) {
            stack.pop_back();
            continue;
        }
        const RegKey& child = *top.key->children[top.next++];
        // Cuts off what the previous sub-tree added: after "A\B\C", back at A with length 1, the
        // text is "A" again and the next sub-key D makes it "A\D".
        path.truncate(top.pathLength);
        // With one step on the stack the parent is the root, whose sub-keys take no leading
        // backslash.
        if (stack.size() > 1)
            path += QLatin1Char('\\');
        path += escapeKeyName(child.name);
        writeSection(out, child, path, false);
        stack.push_back({&child, 0, path.size()});
    }
    return out;
}

// Throws when writing fails. The opening and deleting methods turn that into false, while write
// lets it reach the caller.
void saveTree(const QString& fileName, const RegKey& root)
{
    if (!SavePrivateFile(fileName, formatTree(root).toUtf8()))
        throw ERegistryException(QStringLiteral("Die Einstellungsdatei %1 kann nicht geschrieben werden.")
                                     .arg(QDir::toNativeSeparators(fileName)));
}

// An empty path finds the root; null means that some part of the path is missing.
RegKey* findKey(RegKey& root, const QStringList& path)
{
    RegKey* key = &root;
    for (const QString& part : path) {
        key = key->child(part);
        if (!key)
            return nullptr;
    }
    return key;
}

QString invalidTypeMessage(const QString& name)
{
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(name);
}

} // namespace

QString RegistryFileName()
{
    if (!g_fileOverride.isEmpty())
        return g_fileOverride;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, since the file would otherwise depend on the
    // working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/OstraDevelop/Quorvel.ini");
}

// Passing the returned name back in later restores the earlier state, the default included.
QString SetRegistryFileName(const QString& fileName)
{
    QString previous = g_fileOverride;
    g_fileOverride = fileName;
    return previous;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

// With A\B open, "C" gives A\B\C and "\C" gives C. Doubled and trailing backslashes vanish, and an
// empty key means the open key, or the root when none is open.
QStringList TRegistry::resolve(const QString& key) const
{
    QStringList path = key.startsWith(QLatin1Char('\\')) || !m_open ? QStringList() : m_path;
    for (const QString& part : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        path.append(part);
    return path;
}

// The members change only after everything has succeeded, so a failed open leaves the previously
// opened key open.
bool TRegistry::open(const QString& key, bool canCreate, bool readOnly)
{
    // Has to come before CloseKey, because a relative key builds on the path that CloseKey clears.
    const QStringList path = resolve(key);
    if (RootKey != HKEY_CURRENT_USER)
        return false;
    const QString fileName = RegistryFileName();
    std::unique_ptr<RegKey> root = loadTree(fileName);
    RegKey* found = findKey(*root, path);
    if (!found) {
        if (!canCreate)
            return false;
        RegKey* created = root.get();
        for (const QString& part : path)
            created = created->addChild(part);
        try {
            // Saved at once, so the new key is in the file even if no value is ever written to it.
            saveTree(fileName, *root);
        } catch (const ERegistryException&) {
            return false;
        }
        found = created;
    }
    CloseKey();
    // Keep the spelling the key was created with.
    QStringList stored;
    RegKey* walk = root.get();
    for (const QString& part : path) {
        // Cannot be null here: the path was either found in this tree or has just been added to
        // it. Opening "software" where the file has "Software" stores "Software".
        walk = walk->child(part);
        stored.append(walk->name);
    }
    m_path = stored;
    m_open = true;
    m_readOnly = readOnly;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    return open(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    return open(key, false, true);
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_path.clear();
}

// Empty for the open root as well as for no open key; HasOpenKey tells them apart.
QString TRegistry::CurrentPath() const
{
    return m_path.join(QLatin1Char('\\'));
}

bool TRegistry::KeyExists(const QString& key) const
{
    if (RootKey != HKEY_CURRENT_USER)
        return false;
    std::unique_ptr<RegKey> root = loadTree(RegistryFileName());
    return findKey(*root, resolve(key)) != nullptr;
}

bool TRegistry::ValueExists(const QString& name) const
{
    if (!m_open)
        return false;
    std::unique_ptr<RegKey> root = loadTree(RegistryFileName());
    const RegKey* key = findKey(*root, m_path);
    // The key is null when it was deleted after being opened; that counts as having no values.
    return key && key->valueIndex(name) >= 0;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!m_open)
        return names;
    std::unique_ptr<RegKey> root = loadTree(RegistryFileName());
    if (const RegKey* key = findKey(*root, m_path)) {
        for (const auto& c : key->children)
            names.append(c->name);
    }
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!m_open)
        return names;
    std::unique_ptr<RegKey> root = loadTree(RegistryFileName());
    if (const RegKey* key = findKey(*root, m_path)) {
        for (const auto& value : key->values)
            names.append(value.first);
    }
    return names;
}

// A missing value and a stored empty one look the same here; ValueExists distinguishes them.
QString TRegistry::ReadString(const QString& name) const
{
    if (!m_open)
        return QString();
    std::unique_ptr<RegKey> root = loadTree(RegistryFileName());
    const RegKey* key = findKey(*root, m_path);
    if (!key)
        return QString();
    const qsizetype i = key->valueIndex(name);
    return i >= 0 ? key->values.at(i).second : QString();
}

int TRegistry::ReadInteger(const QString& name) const
{
    bool ok = false;
    // Decimal only. A missing value arrives as empty text and fails here, as do "4.5" and numbers
    // beyond the range of int.
    const int value = ReadString(name).trimmed().toInt(&ok);
    if (!ok)
        throw ERegistryException(invalidTypeMessage(name));
    return value;
}

bool TRegistry::ReadBool(const QString& name) const
{
    bool value = false;
    if (!TryStrToBool(ReadString(name), value))
        throw ERegistryException(invalidTypeMessage(name));
    return value;
}

void TRegistry::write(const QString& name, const QString& value)
{
    const QString failed = QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name);
    if (!m_open || m_readOnly)
        throw ERegistryException(failed);
    const QString fileName = RegistryFileName();
    // Loading right before the change keeps what other objects have written to the file since this
    // key was opened.
    std::unique_ptr<RegKey> root = loadTree(fileName);
    RegKey* key = findKey(*root, m_path);
    if (!key)
        throw ERegistryException(failed); // deleted since it was opened
    key->setValue(name, value);
    saveTree(fileName, *root);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    write(name, value);
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    write(name, QString::number(value));
}

void TRegistry::WriteBool(const QString& name, bool value)
{
    write(name, BoolToStr(value));
}

bool TRegistry::DeleteKey(const QString& key)
{
    if (RootKey != HKEY_CURRENT_USER)
        return false;
    const QStringList path = resolve(key);
    // The root cannot be deleted, and constLast below needs at least one part.
    if (path.isEmpty())
        return false;
    const QString fileName = RegistryFileName();
    std::unique_ptr<RegKey> root = loadTree(fileName);
    // For A\B this finds A, which then drops B; for a single part it is the root.
    RegKey* parent = findKey(*root, path.mid(0, path.size() - 1));
    if (!parent || !parent->removeChild(path.constLast()))
        return false;
    try {
        saveTree(fileName, *root);
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (!m_open || m_readOnly)
        return false;
    const QString fileName = RegistryFileName();
    std::unique_ptr<RegKey> root = loadTree(fileName);
    RegKey* key = findKey(*root, m_path);
    // A key that has vanished and a value that was never there both end as -1, and nothing is
    // written.
    const qsizetype i = key ? key->valueIndex(name) : -1;
    if (i < 0)
        return false;
    key->values.removeAt(i);
    try {
        saveTree(fileName, *root);
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

QString BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// On failure value is left untouched, so callers must look at the result first.
bool TryStrToBool(const QString& text, bool& value)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double number = trimmed.toDouble(&ok);
    // Second try for a decimal comma: "0,5" is read as 0.5 and so means true.
    if (!ok)
        number = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok && std::isfinite(number)) {
        value = number != 0.0;
        return true;
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const QString& text)
{
    bool value = false;
    if (!TryStrToBool(text, value))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert").arg(text));
    return value;
}

bool StrToBoolDef(const QString& text, bool defaultValue)
{
    bool value = false;
    // The default also applies to empty text, which is neither a number nor a word.
    return TryStrToBool(text, value) ? value : defaultValue;
}

/*
 * Checks a registry emulation that keeps its keys and values in one INI-style text file, the
 * Boolean text conversions beside it, and the class for plain INI files. The registry tests share
 * a fixture that points the process-wide store name at a file in a temporary folder and puts the
 * former name back afterwards. They mostly write through one TRegistry and then look at the result
 * through a second instance or in the raw file text, so that what is seen has passed through the
 * file. The INI tests hand their file name straight to TIniFile and need no such override.
 */
#include "platform/codec.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// There is no leading backslash, so the path is taken relative to the key that is open, or from
// the root when none is. A test that opens a second key on the same instance has to put a
// backslash in front, or the path would be looked up below the first key.
const QString kBase = QStringLiteral("Software\\OstraDevelop\\Quorvel");

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gtest skips the test body after a fatal failure in SetUp, so no test runs without its
        // own folder.
        ASSERT_TRUE(m_dir.isValid());
        // The setter hands back the name that was in force, which TearDown needs. TearDown runs
        // before the members are destroyed, so the store no longer points into the folder when
        // that is removed.
        m_previous = SetRegistryFileName(FileName());
    }
    void TearDown() override { SetRegistryFileName(m_previous); }

    // The fixture does not create the OstraDevelop folder. The first write has to do so, and a
    // test that writes the file itself must make the folder beforehand.
    QString FileName() const { return m_dir.filePath(QStringLiteral("OstraDevelop/Quorvel.ini")); }
    QString FileText() const
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveTheFileAndASecondInstanceSeesThem)
{
    // Several entries carry a character that has a meaning in the file: "=" splits name and value,
    // ";" opens a comment, "[" opens a section, and line breaks end an entry. "100% %41 %" would
    // come back changed if percent signs were written raw but decoded on reading. The names get
    // the same treatment as the values, down to blanks at both ends.
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("ctapi_dllname"), QStringLiteral("/usr/lib/libctapi.so")},
        {QStringLiteral("Pfad"), QStringLiteral("C:\\OstraDev\\develop.login")},
        {QStringLiteral("Gleich"), QStringLiteral("a=b==c")},
        {QStringLiteral("Semikolon"), QStringLiteral("; kein Kommentar # auch nicht")},
        {QStringLiteral("Quotes"), QStringLiteral("\"zitiert\" und 'einfach'")},
        {QStringLiteral("Umlaute"), QStringLiteral("Größe Übergabe ß €")},
        {QStringLiteral("Leer"), QString()},
        {QStringLiteral("Rand"), QStringLiteral("  Leerzeichen am Rand  ")},
        {QStringLiteral("Zeilen"), QStringLiteral("eins\r\nzwei\tdrei")},
        {QStringLiteral("Prozent"), QStringLiteral("100% %41 %")},
        {QStringLiteral("Name=mit;Zeichen"), QStringLiteral("x")},
        {QStringLiteral("[Klammer]"), QStringLiteral("y")},
        {QStringLiteral(" rand "), QStringLiteral("z")},
    };
    {
        // The inner block ends the writer before the second instance opens the key, so the values
        // read below cannot come from the writer's memory.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kBase + QStringLiteral("\\CTAPI\\KVK"), true));
        for (const auto& [name, value] : values)
            reg.WriteString(name, value);
    }
    TRegistry second;
    ASSERT_TRUE(second.OpenKeyReadOnly(kBase + QStringLiteral("\\CTAPI\\KVK")));
    for (const auto& [name, value] : values) {
        // ReadString gives an empty text for a missing value too, so the entry "Leer" would pass
        // without this check even if it had been lost.
        EXPECT_TRUE(second.ValueExists(name)) << name.toStdString();
        EXPECT_EQ(second.ReadString(name), value) << name.toStdString();
    }
    QStringList names;
    for (const auto& value : values)
        names.append(value.first);
    EXPECT_EQ(second.GetValueNames(), names) << "values keep the order they were written in";

    // The file is readable as the key paths the program uses.
    EXPECT_TRUE(FileText().contains(QStringLiteral("[Software\\OstraDevelop\\Quorvel\\CTAPI\\KVK]\n")));
    EXPECT_TRUE(FileText().contains(QStringLiteral("ctapi_dllname=/usr/lib/libctapi.so\n")));
}

TEST_F(RegistryTest, MissingKeysAndValues)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(kBase));
    // The second argument says whether a missing key may be created. Both ways of opening fail
    // here, and the file check that follows has to stand before the creating call further down.
    EXPECT_FALSE(reg.OpenKey(kBase, false));
    EXPECT_FALSE(QFile::exists(FileName())) << "reading never creates anything";
    EXPECT_EQ(reg.ReadString(QStringLiteral("QuestCloseApp")), QString());

    ASSERT_TRUE(reg.OpenKey(kBase + QStringLiteral("\\CTAPI"), true));
    EXPECT_EQ(reg.ReadString(QStringLiteral("QuestCloseApp")), QString());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("QuestCloseApp")));
    // A missing value reads as an empty text but makes the Boolean and integer readers throw.
    // Callers that use those must ask ValueExists first or be ready to catch.
    EXPECT_THROW(reg.ReadBool(QStringLiteral("QuestCloseApp")), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("ctapi_portnr")), ERegistryException);
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());

    // The key created empty stays behind for the next reader.
    TRegistry other;
    EXPECT_TRUE(other.KeyExists(kBase + QStringLiteral("\\CTAPI")));
    ASSERT_TRUE(other.OpenKeyReadOnly(kBase));
    EXPECT_EQ(other.GetKeyNames(), QStringList{QStringLiteral("CTAPI")});
    EXPECT_THROW(other.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException)
        << "a key opened read-only refuses writes";
    other.CloseKey();
    EXPECT_THROW(other.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
}

TEST_F(RegistryTest, SubKeysAreListedAndDeletedWithEverythingBelow)
{
    TRegistry reg;
    // The keys are made in an order that differs from the sorted one expected below. The leading
    // backslash is needed from the second round on: without it "CTAPI\KUNDEN" would be created
    // beneath the key left open by the round before.
    for (const char* key : {"CTAPI\\KVK", "CTAPI\\KUNDEN", "CTAPI\\abc\\tief", "DBConnections\\Test"}) {
        ASSERT_TRUE(
            reg.OpenKey(QStringLiteral("\\") + kBase + QStringLiteral("\\") + QLatin1String(key), true));
        reg.WriteString(QStringLiteral("wert"), QLatin1String(key));
    }
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kBase + QStringLiteral("\\CTAPI"), false));
    EXPECT_EQ(reg.CurrentPath(), kBase + QStringLiteral("\\CTAPI"));
    // A plain comparison of character codes would give KUNDEN, KVK, abc, because capitals come
    // before small letters.
    EXPECT_EQ(reg.GetKeyNames(),
              (QStringList{QStringLiteral("abc"), QStringLiteral("KUNDEN"), QStringLiteral("KVK")}))
        << "sorted regardless of case";
    EXPECT_TRUE(reg.HasSubKeys());

    // Relative to the open key unless the path starts with a backslash.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("abc\\tief")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("abc"), false));
    EXPECT_EQ(reg.CurrentPath(), kBase + QStringLiteral("\\CTAPI\\abc"));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("CTAPI")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\") + kBase + QStringLiteral("\\CTAPI")));

    // The first instance still has CTAPI\abc open, which lies inside the branch deleted here. Its
    // later read gives an empty text and its write throws, so a stale handle does not bring the
    // deleted key back.
    TRegistry deleter;
    EXPECT_TRUE(deleter.DeleteKey(kBase + QStringLiteral("\\CTAPI")));
    EXPECT_FALSE(deleter.DeleteKey(kBase + QStringLiteral("\\CTAPI"))) << "already gone";
    EXPECT_FALSE(deleter.KeyExists(kBase + QStringLiteral("\\CTAPI\\abc\\tief")));
    EXPECT_FALSE(deleter.KeyExists(kBase + QStringLiteral("\\CTAPI")));
    EXPECT_TRUE(deleter.KeyExists(kBase + QStringLiteral("\\DBConnections\\Test"))) << "siblings stay";
    EXPECT_EQ(reg.ReadString(QStringLiteral("wert")), QString()) << "the open key was deleted underneath";
    EXPECT_THROW(reg.WriteString(QStringLiteral("wert"), QStringLiteral("neu")), ERegistryException);

    ASSERT_TRUE(deleter.OpenKey(kBase + QStringLiteral("\\DBConnections\\Test"), false));
    EXPECT_TRUE(deleter.DeleteValue(QStringLiteral("wert")));
    EXPECT_FALSE(deleter.DeleteValue(QStringLiteral("wert")));
    EXPECT_TRUE(deleter.GetValueNames().isEmpty());
    EXPECT_TRUE(deleter.KeyExists(QStringLiteral("\\") + kBase + QStringLiteral("\\DBConnections\\Test")))
        << "a key without values is still a key";
}

TEST_F(RegistryTest, NamesAreFoundRegardlessOfCaseAndKeepTheirFirstSpelling)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kBase + QStringLiteral("\\DBConnections\\Praxis"), true));
    reg.WriteString(QStringLiteral("DBstandard"), QStringLiteral("0"));
    ASSERT_TRUE(
        reg.OpenKey(QStringLiteral("\\software\\ostradevelop\\quorvel\\dbconnections\\PRAXIS"), true));
    // Opening with other capitals and permission to create must land on the existing key. The path
    // is reported in the spelling of its first creation, which shows that no second key was made.
    EXPECT_EQ(reg.CurrentPath(), kBase + QStringLiteral("\\DBConnections\\Praxis"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DBSTANDARD")), QStringLiteral("0"));
    reg.WriteString(QStringLiteral("dbStandard"), QStringLiteral("-1")); // the later write wins
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("DBstandard")});
    EXPECT_EQ(reg.ReadString(QStringLiteral("DBstandard")), QStringLiteral("-1"));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kBase + QStringLiteral("\\DBConnections"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Praxis")});
}

TEST_F(RegistryTest, IntegersAndBooleans)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kBase, true));
    reg.WriteBool(QStringLiteral("QuestCloseApp"), true);
    reg.WriteBool(QStringLiteral("Aus"), false);
    reg.WriteInteger(QStringLiteral("StandortID"), -17);
    // True is stored as "-1", not as "1" or a word. Reading is wider: the word "True" written as a
    // text below is accepted as well.
    EXPECT_EQ(reg.ReadString(QStringLiteral("QuestCloseApp")), QStringLiteral("-1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Aus")), QStringLiteral("0"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("QuestCloseApp")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Aus")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("StandortID")), -17);
    reg.WriteString(QStringLiteral("ctapi_portnr"), QStringLiteral("COM1"));
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("ctapi_portnr")), ERegistryException);
    reg.WriteString(QStringLiteral("Haken"), QStringLiteral("True"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Haken")));
}

TEST(BooleanTexts, ConvertAsThePlatformDoes)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool value;
    };
    // A number is true unless it is zero, with a comma or a point as decimal sign: "0,5" is true
    // and "0.0" false. Blanks around it are ignored. Of the words tried here, True and False count
    // in whatever case, while "ja", "nan", an empty text and trailing characters as in "1x" are
    // refused.
    const Case cases[] = {
        {"-1", true, true},      {"0", true, false},   {"1", true, true},     {"2", true, true},
        {"True", true, true},    {"true", true, true}, {"TRUE", true, true},  {"False", true, false},
        {"fAlSe", true, false},  {"0.0", true, false}, {"0,5", true, true},   {" 1 ", true, true},
        {"", false, false},      {"ja", false, false}, {"nan", false, false}, {"1x", false, false},
        {"Truex", false, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value exposes a conversion that reports
        // success without setting its result.
        bool value = !c.value;
        EXPECT_EQ(TryStrToBool(QString::fromUtf8(c.text), value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(StrToBoolDef(QString::fromUtf8(c.text), true), c.valid ? c.value : true) << c.text;
    }
    EXPECT_THROW(StrToBool(QString()), EConvertError);
    EXPECT_EQ(BoolToStr(true), QStringLiteral("-1"));
    EXPECT_EQ(BoolToStr(false), QStringLiteral("0"));
    EXPECT_EQ(BoolToStr(true, true), QStringLiteral("True"));
}

TEST_F(RegistryTest, StoreLocationAndFailures)
{
    // Without an override the store follows XDG_CONFIG_HOME.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // The flag keeps a variable that was set to nothing apart from one that was not set. In the
    // second case the qunsetenv below already leaves the environment as it was found.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
    const QString override = SetRegistryFileName(QString());
    EXPECT_EQ(RegistryFileName(), m_dir.filePath(QStringLiteral("xdg/OstraDevelop/Quorvel.ini")));
    {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(kBase, true));
    }
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("xdg/OstraDevelop/Quorvel.ini"))));
    qunsetenv("XDG_CONFIG_HOME");
    // Only the name is worked out while the path points into the real home folder. No registry is
    // opened until the override is back, so the user's own store stays untouched.
    EXPECT_EQ(RegistryFileName(), QDir::homePath() + QStringLiteral("/.config/OstraDevelop/Quorvel.ini"));
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    SetRegistryFileName(override);

    // Other roots than the current user's hold nothing and take nothing.
    TRegistry classes;
    classes.RootKey = HKEY_CLASSES_ROOT;
    EXPECT_FALSE(
        classes.OpenKeyReadOnly(QStringLiteral("Installer\\Products\\AEDDF78F1F3D2D846B5C5B02D28F9BA8")));
    EXPECT_FALSE(classes.OpenKey(QStringLiteral("Installer"), true));
    EXPECT_FALSE(classes.KeyExists(QStringLiteral("Installer")));

    // A store that cannot be written: opening to create fails, nothing escapes.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("blockiert/Quorvel.ini"))));
    // A folder now stands where the file should be, so writing fails even for a user whom
    // permission bits would not stop. TearDown puts the store name back.
    SetRegistryFileName(m_dir.filePath(QStringLiteral("blockiert/Quorvel.ini")));
    TRegistry blocked;
    EXPECT_FALSE(blocked.OpenKey(kBase, true));
    EXPECT_FALSE(blocked.DeleteKey(kBase));
}

namespace {

// Gives the permission bits, or -1 when the path cannot be examined. As -1 equals no mode, a file
// that was not written fails the comparison too.
int ModeOf(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The store holds the enciphered database credentials: whatever the umask, its files are the
// owner's alone, and so are the folders created for them; an older, readable file is closed up
// on its next write. The INI files of the workstation are written the same way.
TEST_F(RegistryTest, FilesAndNewFoldersAreTheOwnersAlone)
{
    // With this mask an ordinary file would come out as 0644 and a folder as 0755, so the 0600 and
    // 0700 expected below must be set by the writing code itself.
    const UmaskScope umask(022);
    const QString nested = m_dir.filePath(QStringLiteral("neu/OstraDevelop/Quorvel.ini"));
    SetRegistryFileName(nested);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        reg.WriteString(QStringLiteral("Passwort"), QStringLiteral("verschlüsselt"));
    }
    EXPECT_EQ(ModeOf(nested), 0600);
    EXPECT_EQ(ModeOf(m_dir.filePath(QStringLiteral("neu/OstraDevelop"))), 0700);
    EXPECT_EQ(ModeOf(m_dir.filePath(QStringLiteral("neu"))), 0700);

    ASSERT_TRUE(QFile::setPermissions(nested, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kBase, false));
        reg.WriteString(QStringLiteral("Benutzer"), QStringLiteral("admin"));
    }
    EXPECT_EQ(ModeOf(nested), 0600);
    // A folder that existed before keeps what its owner chose.
    EXPECT_EQ(ModeOf(m_dir.path()), 0700);

    const QString ini = m_dir.filePath(QStringLiteral("ini/develop.login"));
    TIniFile(ini).WriteString(QStringLiteral("DEBUG"), QStringLiteral("PASSWD"), QStringLiteral("pw"));
    EXPECT_EQ(ModeOf(ini), 0600);
    EXPECT_EQ(ModeOf(m_dir.filePath(QStringLiteral("ini"))), 0700);
}

// A damaged or planted file may nest its section names hundreds of thousands of levels deep
// ("[a\a\a...]"): reading, writing and freeing the keys must not run out of stack, and a
// write keeps the deep key.
TEST_F(RegistryTest, DeeplyNestedKeysAreReadAndKept)
{
    constexpr int depth = 300000;
    QByteArray deepPath;
    deepPath.reserve(2 * depth);
    // Joins 300000 names with backslashes, the first without one, which makes 599999 characters.
    for (int i = 0; i < depth; ++i)
        deepPath += i == 0 ? "a" : "\\a";
    QFile file(FileName());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FileName()).path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The ordinary key comes first so that the test can write to it and thereby rewrite the file,
    // with the deep section having to pass through unchanged.
    file.write("[Software\\OstraDevelop\\Quorvel]\nv=1\n\n[" + deepPath + "]\nx=tief\n");
    file.close();

    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kBase, false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("v")), QStringLiteral("1"));
        reg.WriteString(QStringLiteral("w"), QStringLiteral("2"));
    }
    const QString text = FileText();
    EXPECT_TRUE(text.contains(QLatin1Char('[') + QString::fromLatin1(deepPath) + QStringLiteral("]\nx=tief\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Software\\OstraDevelop\\Quorvel]\nv=1\nw=2\n")));
    TRegistry deep;
    ASSERT_TRUE(deep.OpenKeyReadOnly(QString::fromLatin1(deepPath)));
    EXPECT_EQ(deep.ReadString(QStringLiteral("x")), QStringLiteral("tief"));
}

// ---------------------------------------------------------------------------------------------

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The bytes go out as given, so a test decides on encoding and line ends. A second call
    // replaces the same file, and returning closes it, so the content is on disk when the caller
    // opens it.
    QString Write(const QByteArray& content)
    {
        const QString name = m_dir.filePath(QStringLiteral("develop.login"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return name;
    }
    QString Read(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, ReadsAHandWrittenFile)
{
    // Blanks around "admin" are dropped, while the quotes protect the one behind "geheim". An
    // entry without a value counts as present and reads as empty; the default is used just for a
    // missing key or section. 0x1F is read as 31, and "12a" is no number, so the default 7 comes
    // back.
    const QString name =
        Write("; Entwickler\r\n[Debug]\r\n  USER = admin  \r\nPASSWD=\"geheim \"\r\nLeer=\r\n"
              "Zahl=0x1F\r\nKaputt=12a\r\n\r\n[Andere]\r\nUSER=nein\r\n");
    const TIniFile ini(name);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("USER"), QStringLiteral("-")),
              QStringLiteral("admin"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("passwd"), QString()),
              QStringLiteral("geheim "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("Leer"), QStringLiteral("-")),
              QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("Fehlt"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Fehlt"), QStringLiteral("USER"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DEBUG"), QStringLiteral("Zahl"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DEBUG"), QStringLiteral("Kaputt"), 7), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("DEBUG"), QStringLiteral("Zahl"), false));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("debug")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("USER")));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Debug"), QStringLiteral("Andere")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DEBUG")),
              (QStringList{QStringLiteral("USER"), QStringLiteral("PASSWD"), QStringLiteral("Leer"),
                           QStringLiteral("Zahl"), QStringLiteral("Kaputt")}));

    // In Windows-1252 the "ü" is a single byte that is not valid UTF-8 here, so the reader has to
    // notice this and fall back to the older encoding.
    const TIniFile legacy(Write(ToWin1252(QStringLiteral("[DEBUG]\nUSER=Müller\n"))));
    EXPECT_EQ(legacy.ReadString(QStringLiteral("DEBUG"), QStringLiteral("USER"), QString()),
              QStringLiteral("Müller"));
    EXPECT_FALSE(
        TIniFile(m_dir.filePath(QStringLiteral("fehlt.ini"))).SectionExists(QStringLiteral("DEBUG")));
}

TEST_F(IniFileTest, WritesKeepCommentsAndOrder)
{
    const QString name = Write("; Kommentar\n[DEBUG]\nUSER=alt\n\n[Andere]\nX=1\n");
    TIniFile ini(name);
    // The section keeps its spelling in the file but the key takes the new one: "USER=alt" becomes
    // "user=neu". A new key goes behind the last entry of its section, before the blank line.
    // WriteBool stores 1 here, whereas the registry stores -1.
    ini.WriteString(QStringLiteral("debug"), QStringLiteral("user"), QStringLiteral("neu"));
    ini.WriteString(QStringLiteral("DEBUG"), QStringLiteral("PASSWD"), QStringLiteral("pw"));
    ini.WriteBool(QStringLiteral("Neu"), QStringLiteral("An"), true);
    EXPECT_EQ(Read(name),
              QStringLiteral("; Kommentar\n[DEBUG]\nuser=neu\nPASSWD=pw\n\n[Andere]\nX=1\n\n[Neu]\nAn=1\n"));

    ini.DeleteKey(QStringLiteral("DEBUG"), QStringLiteral("USER"));
    ini.EraseSection(QStringLiteral("Andere"));
    EXPECT_EQ(Read(name), QStringLiteral("; Kommentar\n[DEBUG]\nPASSWD=pw\n\n[Neu]\nAn=1\n"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DEBUG"), QStringLiteral("USER")));
}

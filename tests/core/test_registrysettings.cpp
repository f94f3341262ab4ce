#include "core/startup/registrysettings.h"

#include "platform/registry.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistrySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = SetRegistryFileName(m_dir.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override { SetRegistryFileName(m_previous); }

    QTemporaryDir m_dir;
    QString m_previous;
};

TEST_F(RegistrySettingsTest, ReadsAndWritesBelowTheProgramKey)
{
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), QString());
    EXPECT_FALSE(StrToBoolDef(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), false));

    EXPECT_TRUE(WriteRegString(QString(), QStringLiteral("QuestCloseApp"), BoolToStr(true)));
    EXPECT_TRUE(
        WriteRegString(QStringLiteral("Update"), QStringLiteral("CheckOnAppStart"), QStringLiteral("0")));
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), QStringLiteral("-1"));
    EXPECT_TRUE(StrToBool(ReadRegString(QString(), QStringLiteral("QuestCloseApp"))));

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\Software\\OstraDevelop\\Quorvel\\Update")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("CheckOnAppStart")), QStringLiteral("0"));

    // Reading a missing section does not create it.
    EXPECT_EQ(ReadRegString(QStringLiteral("Fehlt"), QStringLiteral("x")), QString());
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software\\OstraDevelop\\Quorvel\\Fehlt")));
}

TEST_F(RegistrySettingsTest, SubKeysAndDeletion)
{
    QStringList names = {QStringLiteral("alt")};
    GetRegSubKeys(QStringLiteral("DBConnections"), &names);
    EXPECT_TRUE(names.isEmpty());
    WriteRegString(QStringLiteral("DBConnections\\Praxis"), QStringLiteral("DBstandard"),
                   QStringLiteral("-1"));
    WriteRegString(QStringLiteral("DBConnections\\Filiale"), QStringLiteral("DBstandard"),
                   QStringLiteral("0"));
    GetRegSubKeys(QStringLiteral("DBConnections"), &names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Filiale"), QStringLiteral("Praxis")}));
    GetRegSubKeys(QStringLiteral("DBConnections"), nullptr);

    EXPECT_TRUE(DeleteRegKey(QStringLiteral("DBConnections\\Praxis")));
    GetRegSubKeys(QStringLiteral("DBConnections"), &names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Filiale")});

    // The empty section would be every setting of the workstation.
    WriteRegString(QString(), QStringLiteral("StandortID"), QStringLiteral("3"));
    EXPECT_FALSE(DeleteRegKey(QString()));
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("StandortID")), QStringLiteral("3"));
}

TEST_F(RegistrySettingsTest, FailedWriteIsReported)
{
    QFile blocker(m_dir.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetRegistryFileName(m_dir.filePath(QStringLiteral("datei/settings.ini")));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Fehler beim Schreiben der lokalen Programmeinstellungen!");
    EXPECT_FALSE(WriteRegString(QString(), QStringLiteral("StandortID"), QStringLiteral("1")));
}

TEST_F(RegistrySettingsTest, CardTerminals)
{
    std::vector<TCTAPISettings> settings(3);
    EXPECT_TRUE(LoadCTAPISettings(settings));
    EXPECT_TRUE(settings.empty());
    TRegistry registry;
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\OstraDevelop\\Quorvel\\CTAPI")));

    WriteRegString(QStringLiteral("CTAPI\\KVK"), QStringLiteral("ctapi_dllname"),
                   QStringLiteral("libctapi.so"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_active"), QStringLiteral("0"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_portnr"), QStringLiteral("x"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_terminalnr"), QStringLiteral("1"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_readernr"), QStringLiteral("0"));
    ASSERT_TRUE(LoadCTAPISettings(settings));
    ASSERT_EQ(settings.size(), 2u);

    const TCTAPISettings& kunden = settings[0];
    EXPECT_EQ(kunden.ReaderName, QStringLiteral("KUNDEN"));
    EXPECT_FALSE(kunden.CtapiActive);
    EXPECT_EQ(kunden.CtapiPortNr, 0);
    EXPECT_EQ(kunden.CtapiPollMode, 3);
    EXPECT_EQ(kunden.CtapiTerminalNr, QStringLiteral("1"));
    EXPECT_EQ(kunden.CtapiReaderNr, QStringLiteral("0"));

    const TCTAPISettings& kvk = settings[1];
    EXPECT_EQ(kvk.ReaderName, QStringLiteral("KVK"));
    EXPECT_TRUE(kvk.CtapiActive);
    EXPECT_EQ(kvk.CtapiDllName, QStringLiteral("libctapi.so"));
    EXPECT_EQ(kvk.CtapiPollMode, 2);
    EXPECT_EQ(ReadRegString(QStringLiteral("CTAPI\\KVK"), QStringLiteral("ctapi_active")),
              QStringLiteral("1"));
    EXPECT_EQ(ReadRegString(QStringLiteral("CTAPI\\KVK"), QStringLiteral("ctapi_pollmode")),
              QStringLiteral("2"));
}

} // namespace

// Several workstations enter doctors and practice sites at the same moment: each worker is this
// executable started again as a process of its own with its own database session.
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "prescriptions/aerzte.h"
#include "support/dbfixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWorkers = 6;
constexpr int kRounds = 15;

class DoctorKeysTest : public DbTest
{
};

} // namespace

// Started by DoctorKeysTest only (QV_KEYS_USER says which workstation), never in a normal run.
TEST(DoctorKeysWorker, DISABLED_Run)
{
    const int user = qEnvironmentVariableIntValue("QV_KEYS_USER");
    ASSERT_GT(user, 0);
    TConnectionParams p;
    p.Socket = qEnvironmentVariable("QV_KEYS_SOCKET");
    p.User = QStringLiteral("root");
    p.Database = qEnvironmentVariable("QV_KEYS_DB");
    TDM dm;
    dm.ADOConnection.Open(p);
    TOstraHelperClass helper(nullptr, &dm);
    TOstraBenutzerClass benutzer;
    benutzer.i_BenutzerID = user;
    SetLoggedInUser(&benutzer);

    const qint64 start = qEnvironmentVariable("QV_KEYS_START").toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < start)
        QThread::msleep(1);

    int failures = 0;
    QStringList doctors, sites;
    for (int round = 0; round < kRounds; ++round) {
        try {
            TFRAME_AerzteStammdaten_OstraDevCtrl arzt;
            arzt.Load_Arztdaten(QStringLiteral("0"));
            TADOQuery& q = *arzt.ADOQuery_Arzt_Stammdaten;
            q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Dr. Platz %1").arg(user));
            q.FieldByName(QStringLiteral("VertragsArztNr"))
                .SetAsString(QStringLiteral("%1%2").arg(user).arg(round, 8, 10, QLatin1Char('0')));
            if (!arzt.Check_Save_Arzt()) {
                ++failures;
                continue;
            }
            const QString arztID = q.FieldByName(QStringLiteral("Arzt_ID")).AsString();
            doctors << arztID;
            TFORM_DLG_BTS_EDIT dialog;
            if (!dialog.Load_Arzt_BTS(&dm.ADOConnection, arztID, true, QString())) {
                ++failures;
                continue;
            }
            dialog.ADOQuery_BTS->FieldByName(QStringLiteral("BSNR")).SetAsString(QStringLiteral("381234567"));
            dialog.Check_Save_BTS();
            sites << dialog.ADOQuery_BTS->FieldByName(QStringLiteral("Betriebsstaette_ID")).AsString();
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", user, e.what());
        }
    }
    SetLoggedInUser(nullptr);
    std::printf("KEYRESULT %d %s %s\n", failures, qPrintable(doctors.join(QLatin1Char(','))),
                qPrintable(sites.join(QLatin1Char(','))));
    std::fflush(stdout);
}

TEST_F(DoctorKeysTest, WorkstationsEnteringDoctorsAtOnceNeverShareAKey)
{
    const TConnectionParams params = DbTest::Params();
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 2000;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < kWorkers; ++i) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_KEYS_USER"), QString::number(i + 1));
        env.insert(QStringLiteral("QV_KEYS_SOCKET"), params.Socket);
        env.insert(QStringLiteral("QV_KEYS_DB"), params.Database);
        env.insert(QStringLiteral("QV_KEYS_START"), QString::number(start));
        proc->setProcessEnvironment(env);
        proc->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DoctorKeysWorker.DISABLED_Run"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        workers.push_back(std::move(proc));
    }
    QSet<QString> doctors, sites;
    for (size_t i = 0; i < workers.size(); ++i) {
        QProcess& proc = *workers[i];
        ASSERT_TRUE(proc.waitForFinished(180000)) << "workstation " << i + 1 << " did not end";
        const QString out = QString::fromUtf8(proc.readAllStandardOutput());
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        EXPECT_EQ(proc.exitCode(), 0) << out.toStdString() << err.toStdString();
        QStringList result;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("KEYRESULT ")))
                result = line.trimmed().split(QLatin1Char(' '));
        ASSERT_EQ(result.size(), 4) << out.toStdString() << err.toStdString();
        EXPECT_EQ(result[1], QStringLiteral("0")) << err.toStdString();
        for (const QString& id : result[2].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(doctors.contains(id)) << id.toStdString() << " handed out twice";
            doctors.insert(id);
        }
        for (const QString& id : result[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(sites.contains(id)) << id.toStdString() << " handed out twice";
            sites.insert(id);
        }
    }
    TConnection& c = DbTest::Conn();
    EXPECT_EQ(doctors.size(), kWorkers * kRounds);
    EXPECT_EQ(sites.size(), kWorkers * kRounds);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte")).toInt(), doctors.size());
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte_bts")).toInt(), sites.size());
    // Every reservation went once its row was written.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}

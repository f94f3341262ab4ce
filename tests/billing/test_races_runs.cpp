// Several workstations start a billing run of one IK at the same moment: each worker is this
// executable started again with a database session of its own, all sharing one base folder as
// workstations share a network folder.
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/transfer/transfermodules.h"
#include "billingfixture.h"
#include "support/workerworkstation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kWorkers = 3;

const QString envMethod = QStringLiteral("QV_RACE_METHOD");
const QString envIds = QStringLiteral("QV_RACE_IDS");
const QString envFolder = QStringLiteral("QV_RACE_FOLDER");

QString rezeptID(int n)
{
    return QStringLiteral("RR%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Every file below Folder, relative to it.
QStringList filesBelow(const QString& Folder)
{
    QStringList out;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(Folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray readFile(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RacesRunTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        exec(QStringLiteral(
            "INSERT INTO systab_global_values (name, value) VALUES ('Mandant_ID','QV00000042')"));
    }
};

} // namespace

// Started by RacesRunTest only, never in a normal run: bills its share of the ids (the worker's
// ";"-separated part) with the method of the environment.
TEST(RacesRunWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    RegisterXmlMethoden();
    RegisterTransferModules();
    const QString folder = qEnvironmentVariable(qPrintable(envFolder));
    SetXmlBasisOrdner(folder + QStringLiteral("/basis"));

    const QString method = qEnvironmentVariable(qPrintable(envMethod));
    TAbrechnungslauf L(&ws.Conn());
    L.SetIK(QStringLiteral("123456789"));
    L.RezeptArtID = 1;
    L.IK_Modus = method == AbrMethodeExtern ? 1 : 0;
    L.BisDatum = EncodeDate(2024, 3, 31);
    L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
    L.ExportFolder = folder + QStringLiteral("/export");
    for (const QString& id : qEnvironmentVariable(qPrintable(envIds))
                                 .split(QLatin1Char(';'))
                                 .value(number - 1)
                                 .split(QLatin1Char(',')))
        L.RezeptIdListe << id + QStringLiteral("0011");
    QString hints;
    L.OnHinweis = [&hints](const QString& Text) { hints += Text; };

    ws.WaitForStart();
    bool ok = false;
    try {
        ok = L.Ausfuehren(method);
    } catch (const Exception& e) {
        hints += QStringLiteral(" raised: ") + e.Message();
    }
    L.ReleaseBelegnummer();
    std::printf("BILLED %d\nHINTS %s\n", ok ? 1 : 0, hints.simplified().toUtf8().constData());
    std::fflush(stdout);
}

// Three workstations bill the same prescriptions, or each its own, with the case-file methods and
// the external provision: every prescription is billed once, no receipt number twice, a run that
// lost says so in German and leaves no file, and the winner's files are whole.
TEST_F(RacesRunTest, EachPrescriptionIsBilledByOneRunAndEachReceiptNumberGivenOnce)
{
    struct Case
    {
        const char* Name;
        const QString* Method;
        bool Shared; // all workstations bill the same two prescriptions
    };
    const Case cases[] = {
        {"ADH, same prescriptions", &AbrMethodeADH, true},
        {"AZH, same prescriptions", &AbrMethodeAZH, true},
        {"external provision, same prescriptions", &AbrMethodeExtern, true},
        {"ADH, each its own prescriptions", &AbrMethodeADH, false},
        // One file name in one folder: the runs after the first are refused, never replacing it.
        {"AZH, each its own prescriptions", &AbrMethodeAZH, false},
        {"external provision, each its own prescriptions", &AbrMethodeExtern, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* t : {"tab_rezepte", "tab_rezepte_ar", "tab_besuchsverlauf", "tab_ars_verordnungen",
                              "tab_ars_leistungen"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        QTemporaryDir folder;
        QStringList lists;
        QStringList all;
        for (int w = 0; w < kWorkers; ++w) {
            const QStringList ids = c.Shared ? QStringList{rezeptID(1), rezeptID(2)}
                                             : QStringList{rezeptID(2 * w + 1), rezeptID(2 * w + 2)};
            lists << ids.join(QLatin1Char(','));
            for (const QString& id : ids)
                if (!all.contains(id)) {
                    AddProvided(id, {"2024-02-05", "2024-03-04"});
                    all << id;
                }
        }

        TWorkerProcesses workers(
            QStringLiteral("RacesRunWorker.DISABLED_Run"), kWorkers,
            {{envMethod, *c.Method}, {envIds, lists.join(QLatin1Char(';'))}, {envFolder, folder.path()}});
        ASSERT_TRUE(workers.StartTogether());
        int winners = 0;
        for (const TWorkerRun& run : workers.Finish()) {
            ASSERT_TRUE(run.Finished);
            EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
            const bool won = run.Line(QStringLiteral("BILLED")).value(0) == QLatin1String("1");
            winners += won ? 1 : 0;
            // A run that lost bills nothing, and says so.
            if (!won) {
                EXPECT_TRUE(run.Out.contains(QStringLiteral("Es wurde keine Verordnung abgerechnet")))
                    << run.Out.toStdString();
            }
        }
        if (c.Shared)
            EXPECT_EQ(winners, 1);
        else if (c.Method == &AbrMethodeAZH)
            EXPECT_GE(winners, 1);
        else
            EXPECT_EQ(winners, kWorkers);
        const int billed = c.Shared ? int(all.size()) : 2 * winners;

        // Each prescription billed once (the rest still provided), each receipt number once.
        const TSqlRows rows = Conn().Select(QStringLiteral("SELECT Rezept_ID, Stufe, IFNULL(BN,'') FROM "
                                                           "tab_rezepte_ar ORDER BY Rezept_ID"));
        ASSERT_EQ(rows.Rows.size(), all.size());
        QSet<QString> numbers;
        int billedRows = 0;
        for (const QVariantList& r : rows.Rows)
            if (r.value(1).toString() == QLatin1String("TA")) {
                ++billedRows;
                numbers << r.value(2).toString();
            } else {
                EXPECT_EQ(r.value(1).toString(), QStringLiteral("bereitTA"))
                    << r.value(0).toString().toStdString();
            }
        EXPECT_EQ(billedRows, billed);
        if (c.Method != &AbrMethodeExtern)
            EXPECT_EQ(numbers.size(), billed);
        else
            EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_ars_verordnungen")).toInt(),
                      billed);

        // Only the winners' files are left, each naming its own prescriptions.
        const QStringList files = filesBelow(folder.path());
        if (c.Method == &AbrMethodeExtern) {
            EXPECT_EQ(files, QStringList());
            continue;
        }
        QStringList xmls;
        for (const QString& f : files)
            if (f.endsWith(QStringLiteral(".xml")))
                xmls << f;
        EXPECT_EQ(xmls.size(), winners) << files.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(files.size(), xmls.size()) << files.join(QLatin1Char(' ')).toStdString();
        QString inFiles;
        for (const QString& x : xmls)
            inFiles += QString::fromUtf8(readFile(folder.path() + QLatin1Char('/') + x));
        EXPECT_EQ(inFiles.count(QStringLiteral("<Rezept ")), billed);
    }
}

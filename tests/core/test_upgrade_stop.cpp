// A wish to stop the upgrade is heard only where the database is whole: before a step, and where a
// step's code asks; a step's script runs to its end. What was stopped stays unrecorded and is named.
#include "core/startup/schemaupgrade.h"
#include "platform/connection.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class UpgradeStopTest : public DbTest
{
protected:
    static int version()
    {
        return Conn().SelectValue(QStringLiteral("SELECT MAX(Version) FROM systab_schema")).toInt();
    }
};

TEST_F(UpgradeStopTest, AStopIsHeardOnlyWhereTheDatabaseIsWhole)
{
    const int n = ProgramSchemaVersion();
    // The refusal names the version the database has once the steps before are recorded.
    const auto needed = [n](int from) {
        return QStringLiteral(
                   "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den "
                   "Stand %3 gebracht werden.\n\n")
            .arg(Params().Database, QString::number(from), QString::number(n + 2));
    };
    const QString until =
        QStringLiteral("\n\nBis dahin kann mit dieser Programmversion nicht an der Datenbank "
                       "gearbeitet werden.");
    bool stop = false;
    // The first step's code tells its rows and asks at each of its safe points.
    TSchemaStep code;
    code.Version = n + 1;
    code.Description = QStringLiteral("Suchteile werden ergänzt");
    bool throws = true;
    code.Code = [&](TConnection&, const TStepProgress& progress) -> QStringList {
        for (int done = 0; done <= 2; ++done) {
            progress.Tell(QStringLiteral("Suchteile der Kunden"), done, 2);
            if (progress.Stop() && throws && done < 2)
                throw TSchemaUpgradeStopped{};
        }
        return {};
    };
    // The second step is a script of two statements.
    TSchemaStep script;
    script.Version = n + 2;
    script.Description = QStringLiteral("Standorte werden geprüft");
    script.Script = QStringLiteral("SELECT 1 FROM tab_standorte;\nSELECT 2;\n");

    const struct
    {
        const char* when; // when the stop is asked
        bool codeThrows;
        int recorded;
        QString message;
    } cases[] = {
        // Asked before the run: nothing begins.
        {"before", true, n,
         needed(n) +
             QStringLiteral("Die Aktualisierung wurde auf Ihren Wunsch angehalten. Der Schritt „Suchteile "
                            "werden ergänzt“ wurde nicht mehr begonnen und wird bei der nächsten Anmeldung "
                            "ausgeführt.") +
             until},
        // Asked while the code works: heard at its next safe point, the step unrecorded.
        {"code", true, n,
         needed(n) +
             QStringLiteral("Die Aktualisierung wurde auf Ihren Wunsch an einem sicheren Punkt angehalten. "
                            "Der Schritt „Suchteile werden ergänzt“ ist nicht abgeschlossen und wird bei der "
                            "nächsten Anmeldung von vorn ausgeführt.") +
             until},
        // Asked where the code ends without stopping: heard before the next step.
        {"code", false, n + 1,
         needed(n + 1) +
             QStringLiteral("Die Aktualisierung wurde auf Ihren Wunsch angehalten. Der Schritt „Standorte "
                            "werden geprüft“ wurde nicht mehr begonnen und wird bei der nächsten Anmeldung "
                            "ausgeführt. Die Schritte davor sind ausgeführt.") +
             until},
        // Asked while the script runs: it runs to its end and is recorded.
        {"script", true, n + 2, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + (c.codeThrows ? " throws" : ""));
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_schema WHERE Version > %1").arg(n));
        throws = c.codeThrows;
        stop = QLatin1String(c.when) == QLatin1String("before");
        QList<TSchemaStep> steps = SchemaSteps();
        steps << code << script;
        TSchemaUpgrade upgrade(Conn(), steps);
        upgrade.StopRequested = [&stop] { return stop; };
        QList<TSchemaUpgradeState> states;
        upgrade.OnState = [&](const TSchemaUpgradeState& s) {
            states << s;
            if ((QLatin1String(c.when) == QLatin1String("code") &&
                 s.Part == QStringLiteral("Suchteile der Kunden")) ||
                (QLatin1String(c.when) == QLatin1String("script") &&
                 s.Count == QStringLiteral("Anweisung 1 von 2")))
                stop = true;
        };
        const TSchemaUpgradeResult r = upgrade.Run();
        EXPECT_EQ(version(), c.recorded);
        if (c.message.isEmpty()) {
            EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded);
        } else {
            EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Stopped);
            EXPECT_EQ(r.Message, c.message);
            EXPECT_EQ(r.StatusLine(), QStringLiteral("Die Aktualisierung der Datenbank wurde angehalten..."));
        }
        // „Abbrechen“ is on only once the code has asked, never while a statement runs.
        for (const TSchemaUpgradeState& s : std::as_const(states)) {
            if (!s.Count.startsWith(QStringLiteral("Anweisung")))
                continue;
            EXPECT_FALSE(s.Stoppable) << s.Count.toStdString();
            EXPECT_EQ(s.StopText, ScriptNotStoppableText());
        }
        if (QLatin1String(c.when) == QLatin1String("code")) {
            ASSERT_GE(states.size(), 3);
            EXPECT_FALSE(states.at(0).Stoppable);
            EXPECT_EQ(states.at(1).Count, QStringLiteral("0 von 2 Zeilen"));
            EXPECT_TRUE(states.at(2).Stoppable);
            EXPECT_EQ(states.at(2).StopText, StoppableText(QStringLiteral("bei der nächsten Anmeldung")));
        }
    }
}

} // namespace

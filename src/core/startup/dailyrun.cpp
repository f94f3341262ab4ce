/*
 * Runs the contract checks and the batch job at the first login of a day and records that day in
 * systab_global_values. RunDailyRunAtLogin reads the stored date, claims the day in the table,
 * calls whichever services are registered, and then either keeps the claim or undoes it through a
 * restore function that claimDay prepared. The database row is what coordinates the workstations,
 * so the claim has to come before the first step.
 */
#include "core/startup/dailyrun.h"

#include "core/data/functions_global.h"
#include "core/data/globaldbvalues.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dialogs.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

TDailyRunServices& DailyRunServices()
{
    static TDailyRunServices services;
    return services;
}

TDateTime ParseDailyRunDate(const QString& Text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(Text);
    TDateTime value = 0;
    if (m.hasMatch() &&
        TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), value))
        return value;
    // Lies below every real day, so the run counts as due. 2024-3-7 is read normally, while month
    // 13 fits the pattern but fails in TryEncodeDate and ends here.
    return -std::numeric_limits<double>::infinity();
}

QString DailyRunProgressText(int Count, int Done)
{
    // No contracts counts as finished, which also avoids a division by zero. The division cuts
    // off: 2 of 3 shows 66, padded to three places.
    const int percent = Count == 0 ? 100 : Done * 100 / Count;
    return QStringLiteral("Verträge werden überprüft [ %1% ]").arg(percent, 3);
}

namespace {

QString nameLiteral()
{
    return sqlfString(DailyRunDateName, true);
}

// Takes today's run for this workstation. Returns false when another workstation took it first;
// on success restore puts the earlier state back.
bool claimDay(TConnection& conn, const QString& day, const QVariant& stored, bool exists,
              std::function<void()>& restore)
{
    if (!exists) {
        // INSERT IGNORE adds nothing when a unique key already holds the row, so of two
        // workstations one sees a count of 1 and the other 0.
        if (conn.ExecSQL(QStringLiteral("INSERT IGNORE INTO systab_global_values (name, value) VALUES (") +
                         nameLiteral() + QStringLiteral(", ") + sqlfString(day, true) + QLatin1Char(')')) !=
            1)
            return false;
        restore = [&conn, day] {
            conn.ExecSQL(QStringLiteral("DELETE FROM systab_global_values WHERE name = ") + nameLiteral() +
                         QStringLiteral(" AND value = ") + sqlfString(day, true));
        };
        return true;
    }
    const QString was = stored.isNull() ? QStringLiteral("NULL") : sqlfString(stored.toString(), true);
    // The update succeeds only while the value is still the one read before. The <=> operator also
    // matches NULL with NULL, which = would not. More than one row may carry the name, hence the
    // test for fewer than 1.
    if (conn.ExecSQL(QStringLiteral("UPDATE systab_global_values SET value = ") + sqlfString(day, true) +
                     QStringLiteral(" WHERE name = ") + nameLiteral() + QStringLiteral(" AND value <=> ") +
                     was) < 1)
        return false;
    // Undoes the claim only while the row still holds our day. The connection is captured by
    // reference, so it must outlive this function object.
    restore = [&conn, day, was] {
        conn.ExecSQL(QStringLiteral("UPDATE systab_global_values SET value = ") + was +
                     QStringLiteral(" WHERE name = ") + nameLiteral() + QStringLiteral(" AND value = ") +
                     sqlfString(day, true));
    };
    return true;
}

} // namespace

bool RunDailyRunAtLogin(TConnection& Connection, TDateTime Now, const TDailyRunServices& Services,
                        const TDailyRunProgress& Progress, QWidget* LoginDialog)
{
    std::function<void()> restore;
    try {
        const TDateTime today = DateOf(Now);
        const QString day = sqlfDate(false, Now);
        // Read from the table, not from the session's cache: another workstation may have run it.
        const TSqlRows rows =
            Connection.Select(QStringLiteral("SELECT value FROM systab_global_values WHERE name = ") +
                              nameLiteral() + QStringLiteral(" ORDER BY Standort_ID LIMIT 1"));
        const bool exists = !rows.Rows.isEmpty();
        const QVariant stored = exists ? rows.Rows.first().value(0) : QVariant();
        if (!(today > ParseDailyRunDate(stored.toString())))
            return true;
        if (!claimDay(Connection, day, stored, exists, restore))
            return true;

        // The return values of both checks are ignored; only an exception counts as a failure and
        // gives the day back. A batch run that returns false is merely reported, and the day stays
        // taken.
        if (Services.CheckVertraegeEndetMitVO)
            Services.CheckVertraegeEndetMitVO(Progress, LoginDialog);
        if (Services.CheckVertraegeLaufzeit)
            Services.CheckVertraegeLaufzeit(Progress, LoginDialog);
        if (Services.CreateBatchrunQuorvel) {
            std::unique_ptr<TBatchrunQuorvelBase> batch = Services.CreateBatchrunQuorvel(today);
            if (batch && !batch->FunktionstrainingVRE())
                DevMessage(QStringLiteral("Fehler im Batchlauf FktVRE!"));
        }
        // Has to be cleared before SetValue: an exception there would otherwise release a day
        // whose steps have already run, and they would run again.
        restore = nullptr; // the day is stored; it stays so
        // Keeps the session's cache of global values in step with the table.
        GlobalDbValues().SetValue(DailyRunDateName, day);
        return true;
    } catch (const std::exception& e) {
        // Empty if the failure came before the claim. An error while restoring is swallowed so
        // that the original one is still shown.
        if (restore) {
            try {
                restore();
            } catch (...) {
                // The connection is gone; the day stays taken and the next day's run catches up.
            }
        }
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return false;
    }
}

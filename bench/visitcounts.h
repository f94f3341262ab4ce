#pragma once

// The visit counts kept by triggers beside the visits (db/schema/85_visit_counts.sql), for the
// benchmarks that fill their databases in bulk: left out while the rows are inserted and
// counted once afterwards by the schema file's last statement.

#include "platform/connection.h"
#include "platform/exceptions.h"
#include "support/sourcedir.h"

#include <QFile>

inline void DropVisitCounts(TConnection& c)
{
    const TSqlRows triggers = c.Select(QStringLiteral(
        "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
        "TRIGGER_NAME LIKE 'trg\\_besuche\\_%'"));
    for (const QVariantList& row : triggers.Rows)
        c.ExecSQL(QStringLiteral("DROP TRIGGER ") + row.at(0).toString());
    c.ExecSQL(QStringLiteral("DROP PROCEDURE IF EXISTS qv_besuche_zaehlen"));
    c.ExecSQL(QStringLiteral("DROP PROCEDURE IF EXISTS qv_abrechnungen_zaehlen"));
    c.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tab_rezepte_besuche"));
}

inline void CreateVisitCounts(TConnection& c)
{
    QFile counts(SourceDir() + QStringLiteral("/db/schema/85_visit_counts.sql"));
    if (!counts.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("db/schema/85_visit_counts.sql fehlt"));
    c.ExecScript(QString::fromUtf8(counts.readAll()));
}

// Whether the database has the visit counts as the schema file makes them now.
inline bool HasVisitCounts(TConnection& c)
{
    return c.SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                               "DATABASE() AND ROUTINE_NAME = 'qv_besuche_zaehlen'"))
               .toInt() > 0;
}

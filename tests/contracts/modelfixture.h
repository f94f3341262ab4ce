#pragma once

// The contract tests' workstation over the seeded database with the lookup module and the rows an
// operator enters for contracts (providers with their accounts, the service catalogue, the cost
// reasons), taken from the example statements of docs/decisions-contracts.md.

#include "contractfixture.h"
#include "core/data/dm_globallookup.h"
#include "support/sourcedir.h"
#include "support/whenmodal.h"

#include <QFile>
#include <QRegularExpression>

// The statements of the block after "<!-- operator rows -->" in docs/decisions-contracts.md.
inline QString ContractOperatorRows()
{
    QFile file(SourceDir() + QStringLiteral("/docs/decisions-contracts.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression block(QStringLiteral("<!-- operator rows -->\\s*```sql\\n(.*?)```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    return block.match(text).captured(1);
}

class ModelTest : public ContractTest
{
protected:
    void SetUp() override
    {
        ContractTest::SetUp();
        LoadSeed();
        Conn().ExecScript(ContractOperatorRows());
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, dm.get());
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        user.b_istAdmin = true;
        user.FistSupervisor = true;
    }
    void TearDown() override
    {
        lookup.reset();
        ContractTest::TearDown();
    }

    // A model of provider DL00000001 with its services (catalogue ids) and cost items
    // ("amount:code").
    static void addModel(const char* id, const char* name, const char* ab, const char* bis,
                         const QList<int>& services = {}, const QStringList& costs = {})
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AktivBis, "
                 "AnzeigeTagesliste, Dienstleister_ID, Abrechnung_Am, ZahlungsArt, ZahlungsIntervall,"
                 " BK_ID_Dienstleister) VALUES (%1, %2, %3, %4, 'KZ', 'DL00000001', 15, 2, 12,"
                 " 'BK00000001')")
                 .arg(q(id), q(name), q(ab), q(bis)));
        for (int s : services)
            exec(QStringLiteral("INSERT INTO tab_vm_dienstleistungen (VM_ID, Dienstleistung_ID, DPZ, DPZ_Art,"
                                " Wochentage) VALUES (%1, %2, %3, 'Woche', 255)")
                     .arg(q(id))
                     .arg(s)
                     .arg(s + 1));
        int lfn = 0;
        for (const QString& cost : costs)
            exec(QStringLiteral("INSERT INTO tab_vertragsmodelle_kosten (VM_ID, Kosten_LFN, Kosten_Betrag,"
                                " Kosten_Intervall, Kosten_Bezeichnung, Kosten_Grund) VALUES (%1, %2, %3, %4,"
                                " 'Posten %2', 1)")
                     .arg(q(id))
                     .arg(++lfn)
                     .arg(cost.section(QLatin1Char(':'), 0, 0), cost.section(QLatin1Char(':'), 1, 1)));
    }

    static int count(const QString& sql) { return value(sql).toInt(); }

    std::unique_ptr<TDM_GlobalLookup> lookup;
};

#pragma once

// A centre on a fresh installation set up with the first setup's example: the seed and
// db/examples/first-setup.sql in the test's database, the program's data module, global values
// and lookup lists over it, every module registered as the program registers them, a workstation
// of the test's own, and the main window shown at location 1 with the seed's administrator, his
// login checked as the login dialog checks it. Header only: the executables that use it link the
// program (src/app).

#include "app/registration.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/mainwindow/form_hf.h"
#include "core/startup/logincheck.h"
#include "core/startup/startup.h"
#include "support/dbfixture.h"
#include "support/testworkstation.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class ExampleCentreTest : public DbTest
{
public:
    static inline const QString Example = QStringLiteral("db/examples/first-setup.sql");

protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_workstation.emplace();
        LoadSeed();
        RunSqlFile(Example);
        m_dm.ADOConnection.Open(Params());
        GlobalDbValues().SetConnection(&m_dm.ADOConnection);
        GlobalDbValues().Reset();
        m_lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &m_dm);
        ASSERT_TRUE(m_lookup->Load_LookupdataOnStart());
        RegisterProgramModules();
        m_window = std::make_unique<TFORM_HF>();
        m_window->OnTerminate = [] {};
        m_window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        ASSERT_TRUE(m_window->LoadStandort(1, QStringLiteral("Standort 1")));
        ASSERT_EQ(LoginCheck(m_dm.ADOConnection, *m_window->OstraBenutzerClass, QStringLiteral("admin"),
                             QStringLiteral("admin"), 1),
                  lrOK);
        // As the login does after opening the location: the signature setting of the example.
        ASSERT_TRUE(m_window->LoadDSigZertifikat());
        m_window->FillTreeViews();
        m_window->resize(1400, 900);
        m_window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        m_window.reset();
        m_lookup.reset();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        m_workstation.reset();
    }

    TDeviceModule& devices() { return m_workstation->Devices(); }

    // A customer of location 1 (KN00000001, Erika Mustermann) with her details row, as the
    // customer record reads her.
    void AddCustomer()
    {
        m_dm.ADOConnection.ExecSQL(QStringLiteral(
            "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Geburtsdatum) "
            "VALUES ('KN00000001', 1, 2, 'Erika', 'Mustermann', '1950-05-05')"));
        m_dm.ADOConnection.ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1)"));
    }

    std::optional<TTestWorkstation> m_workstation;
    TDM m_dm;
    std::unique_ptr<TDM_GlobalLookup> m_lookup;
    std::unique_ptr<TFORM_HF> m_window;
};

#pragma once

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"

#include <memory>

// One workstation of a test: its own database session, user and helper object. Two of them
// stand in for two workstations sharing the database.
struct Workstation
{
    explicit Workstation(int benutzerID = 1, int standortID = 1)
        : dm(std::make_unique<TDM>()), helper(std::make_unique<TOstraHelperClass>(nullptr, dm.get()))
    {
        dm->ADOConnection.Open(DbTest::Params());
        user.i_BenutzerID = benutzerID;
        helper->SetBenutzer(&user);
        standort = standortID;
        helper->ActiveStandortSource = [this] { return standort; };
    }

    TConnection& conn() { return dm->ADOConnection; }

    std::unique_ptr<TDM> dm;
    TOstraBenutzerClass user;
    std::unique_ptr<TOstraHelperClass> helper;
    int standort = 1;
};

// Counts the statements a session sends.
struct StatementCounter
{
    explicit StatementCounter(TConnection& c) : conn(c), previous(c.BeforeStatement)
    {
        conn.BeforeStatement = [this] {
            ++count;
            if (previous)
                previous();
        };
    }
    ~StatementCounter() { conn.BeforeStatement = previous; }

    TConnection& conn;
    std::function<void()> previous;
    int count = 0;
};

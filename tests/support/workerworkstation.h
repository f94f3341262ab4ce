#pragma once

// The workstation of a worker case (workerprocess.h): the data module on a database session of
// its own to the test's database, a user logged in with the worker's number as id (an
// administrator when asked), the helper object and the global values on that session. Everything
// is given back when it ends, also when a failed assertion leaves the worker case early. Header
// only: the executables that use it link the core.

#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "support/workerprocess.h"

#include <memory>
#include <stdexcept>

class TWorkerWorkstation
{
public:
    enum TRolle
    {
        Benutzer,
        Administrator,
    };

    explicit TWorkerWorkstation(TRolle Rolle = Benutzer) : Number(WorkerNumber())
    {
        if (Number <= 0)
            throw std::runtime_error("not started as a worker of a test");
        Dm.ADOConnection.Open(WorkerDbParams());
        User.i_BenutzerID = Number;
        User.b_istAdmin = Rolle == Administrator;
        SetLoggedInUser(&User);
        m_helper = std::make_unique<TOstraHelperClass>(nullptr, &Dm);
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(&Dm.ADOConnection);
    }
    ~TWorkerWorkstation()
    {
        GlobalDbValues().SetConnection(nullptr);
        GlobalDbValues().Reset();
        m_helper.reset();
        SetLoggedInUser(nullptr);
    }
    TWorkerWorkstation(const TWorkerWorkstation&) = delete;
    TWorkerWorkstation& operator=(const TWorkerWorkstation&) = delete;

    TConnection& Conn() { return Dm.ADOConnection; }
    TOstraHelperClass& Helper() { return *m_helper; }
    // The start line of the next round.
    void WaitForStart() { ::WaitForStart(Conn()); }

    // The worker's number, 1 to the number of workers.
    const int Number;
    TDM Dm;
    TOstraBenutzerClass User;

private:
    std::unique_ptr<TOstraHelperClass> m_helper;
};

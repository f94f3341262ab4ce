/*
 * Builds the surroundings in which the customer overview is tested and notes which customers it
 * opens. SetUp goes from database and settings file to the registered modules, then the main
 * window and the lookups; the record class and its hook are registered before the window exists.
 * When the overview opens a record, the hook appends the id to a list the test can read and then
 * runs an optional callback. TearDown releases the window and lookups before it removes the
 * registrations.
 */
#pragma once

// A main window at location 1 over the seeded database, with the customer overview's modules
// registered, a stand-in for the customer record and a few helpers to seed customers.

#include "adminwindow.h"
#include "components/classregistry.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/startup/startup.h"
#include "customers/overview/overviewmodules.h"
#include "platform/registry.h"
#include "support/dbfixture.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Stands in for the customer record, which the overview opens through the main window.
class TRecordStandIn : public TFRAME_DEFAULT
{
public:
    using TFRAME_DEFAULT::TFRAME_DEFAULT;
};

class OverviewTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Settings go to a file in the temporary directory, so a test neither reads nor changes
        // the user's own; the former name is kept for TearDown.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        RegisterCustomerOverviewModules();
        RegisterClass<TRecordStandIn>(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        TFrameClassHooks record;
        // The id is noted before onOpen runs, so the callback already finds it in the list.
        record.LoadRecord = [this](QWidget*, const QString& id) {
            opened << id;
            if (onOpen)
                onOpen();
        };
        RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"), record);
        window = OpenAdminMainWindow();
        // A fatal assertion inside a helper leaves only that helper, so SetUp has to check for it
        // and stop here itself.
        ASSERT_FALSE(HasFailure());
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        lookup->Load_Orte();
        lookup->Load_Anreden();
    }

    void TearDown() override
    {
        window.reset();
        lookup.reset();
        // The hook captured this fixture, so it must not stay registered once the fixture is gone.
        UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        UnRegisterClass(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        SetRegistryFileName(previousRegistry);
    }

    // A customer of a location; Name_2 is the surname.
    static void addCustomer(const QString& id, const QString& surname, const QString& firstName,
                            int standort = 1, bool active = true, const QString& more = QString())
    {
        // The last argument is raw SQL for further columns: "Ort_ID=1" is appended as ",
        // Ort_ID=1", and an empty one adds nothing. Both names go in through one arg() call, so a
        // "%4" within the surname is not replaced by the first name.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden SET Kunden_ID=%1, StandortID=%2, Name_2=%3, "
                                      "Name_1=%4, IstAktiv=%5, Anrede_ID=1, Geburtsdatum='1970-03-04', "
                                      "Bearb_Datum='2024-05-06 07:08:09'%6")
                           .arg(Conn().Literal(id))
                           .arg(standort)
                           .arg(Conn().Literal(surname), Conn().Literal(firstName))
                           .arg(active ? 1 : 0)
                           .arg(more.isEmpty() ? QString() : QStringLiteral(", ") + more));
    }

    static void addContact(const QString& id, const QString& owner, int kind, const QString& text,
                           int standort = 1)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kontakte SET Kontakt_ID=%1, StandortID=%2, KAM_ID=%3, "
                                      "Kontaktart_ID=%4, Kontakt=%5")
                           .arg(Conn().Literal(id))
                           .arg(standort)
                           .arg(Conn().Literal(owner))
                           .arg(kind)
                           .arg(Conn().Literal(text)));
    }

    // A value that is not a number counts as 0.
    static int count(const QString& sql) { return Conn().SelectValue(sql).toInt(); }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
    QStringList opened;
    std::function<void()> onOpen;
};

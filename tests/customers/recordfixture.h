/*
 * Sets up a main window in which real customer records can be opened, and logs the SQL that the
 * record frame reports. Lookups are loaded and the record class is registered before the window
 * opens; the statement log is attached last. A test stores a customer with addKunde, opens it by
 * id to get its frame, and checks the database through value.
 */
#pragma once

// A main window at location 1 over the seeded database, with the customer record registered,
// the shared lookups loaded and a few places; the logged-in user is the administrator 1.

#include "adminwindow.h"
#include "components/classregistry.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "customers/record/kundenstammdaten.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "support/dbfixture.h"

#include <QTemporaryDir>

#include <memory>

class RecordTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        // A second location lets a test store customers that do not belong to the window's
        // location 1.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_standorte VALUES (2, 'Nord', 'Filiale Nord', 'Filiale Nord', NULL)"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '01067', 'Dresden'), "
                           "(2, '01069', 'Altstadt'), (3, '01109', 'Klotzsche'), (4, '04109', 'Leipzig')"));
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        RegisterCustomerRecordModules();
        window = OpenAdminMainWindow();
        ASSERT_FALSE(HasFailure());
        // Attached after the window is open, so the list is still empty when the test body starts.
        TFRAME_Kundenstammdaten_OstraDevCtrl::OnStatement = [this](const QString& sql) { statements << sql; };
    }
    void TearDown() override
    {
        // OnStatement is static and captured this fixture; it is cleared first so that closing the
        // window cannot log into it and no later test calls into a destroyed object.
        TFRAME_Kundenstammdaten_OstraDevCtrl::OnStatement = nullptr;
        window.reset();
        lookup.reset();
        UnRegisterClass(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        SetRegistryFileName(previousRegistry);
    }

    // Gives null when the active frame manager has no component of that name or it is of another
    // class.
    TFRAME_Kundenstammdaten_OstraDevCtrl* frame(const QString& name) const
    {
        return dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(
            window->ActiveFrameManager()->FindComponent(name));
    }
    TFRAME_Kundenstammdaten_OstraDevCtrl* open(const QString& id)
    {
        // The frame is found again by its name, built from the id: customer "17" is looked up as
        // "FRAME_KundenstammdatenEx_17".
        window->LoadFrame_Kunde(id);
        return frame(QStringLiteral("FRAME_KundenstammdatenEx_") + id);
    }

    // A stored customer with its details row.
    static void addKunde(const QString& id, int standort, const QString& vorname, const QString& nachname,
                         const QString& geburtsdatum = QStringLiteral("NULL"))
    {
        // The names are placed between quotes as they are, so they must not contain an apostrophe.
        // The birth date stands unquoted to allow NULL, so a real date has to bring its own
        // quotes, as in "'1970-03-04'".
        Conn().ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, "
                "Strasse, Ort_ID, Geburtsdatum) VALUES ('%1', %2, 1, '%3', '%4', 'Hauptstr. 1', 1, %5)")
                .arg(id)
                .arg(standort)
                .arg(vorname, nachname, geburtsdatum));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', %2)")
                .arg(id)
                .arg(standort));
    }

    static QString value(const QString& sql)
    {
        TADOQuery q(&Conn());
        q.SQL.Add(sql);
        q.Open();
        // The marker keeps a missing row apart from a row whose value is empty.
        return q.IsEmpty() ? QStringLiteral("<none>") : q.Fields(0).AsString();
    }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
    QStringList statements;
};

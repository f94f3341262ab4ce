/*
 * Gives address tests two database sessions with different users and locations, so that one can
 * hold a record while the other tries to change it. The sessions open when the fixture object is
 * built; SetUp adds the users, countries and places afterwards. typeText sends real key events, so
 * the handlers of an edit run as they do for a user.
 */
#pragma once

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

// Types text key by key into the focused edit, umlauts included; replaceAll selects the old
// text first so that the first key replaces it.
inline void typeText(QLineEdit* edit, const QString& text, bool replaceAll = true)
{
    edit->setFocus();
    if (replaceAll)
        edit->selectAll();
    // keyClick takes a single char, which can't hold every QChar. "ß" is 223, above the limit of
    // 128, and so travels as the text of a key event.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// One workstation: its own session, user, helper and active location.
struct MasterdataWorkstation
{
    MasterdataWorkstation(int benutzerID, int standortID, bool admin)
        : dm(std::make_unique<TDM>()), helper(std::make_unique<TOstraHelperClass>(nullptr, dm.get()))
    {
        dm->ADOConnection.Open(DbTest::Params());
        user.i_BenutzerID = benutzerID;
        user.SetIstAdmin(admin);
        helper->SetBenutzer(&user);
        standort = standortID;
        // Reads standort at each call, so a test may change the location later. It captures this,
        // so the object must stay where it was built.
        helper->ActiveStandortSource = [this] { return standort; };
    }

    TConnection& conn() { return dm->ADOConnection; }

    // The order matters: helper is given dm and user, and as the later member it is destroyed
    // before them.
    std::unique_ptr<TDM> dm;
    TOstraBenutzerClass user;
    std::unique_ptr<TOstraHelperClass> helper;
    int standort = 1;
};

// Two users at two locations, places and countries.
class MasterdataTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Two places share 01723, while the other codes have one place each. The user ids match
        // those of admin and desk below.
        for (const char* sql :
             {"INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Vorname, Nachname, gueltig_von, "
              "Supervisor, "
              "Benutzergruppen_ID) VALUES (1, 'chef', 'Clara', 'Chef', '2020-01-01', 1, 0), "
              "(2, 'anna', 'Anna', 'Theke', '2020-01-01', 0, 1)",
              "INSERT INTO tab_laender (Land_ID, Land) VALUES (1, 'Deutschland'), (2, 'Österreich')",
              "INSERT INTO tab_orte (Ort_ID, PLZ, Ort, Staat_ID) VALUES (100001, '10115', 'Berlin', 0), "
              "(100002, '01723', 'Kesselsdorf', 0), (100003, '01723', 'Wilsdruff', 0), "
              "(100004, '60311', 'Frankfurt', 1), (100005, '67890', 'Grenzort', 2)"})
            Conn().ExecSQL(QString::fromUtf8(sql));
    }

    static qint64 count(const QString& sql) { return Conn().SelectValue(sql).toLongLong(); }
    static QString value(const QString& sql) { return Conn().SelectValue(sql).toString(); }

    MasterdataWorkstation admin{1, 1, true};
    MasterdataWorkstation desk{2, 2, false};
};

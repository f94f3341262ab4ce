#pragma once

// Prescription pages in a customer record: the record's fixture with one customer, a doctor with
// one practice site, the provider IKs of location 1 and the server's day fixed at
// Wednesday 12.03.2025.

#include "core/data/ostrahelperclass.h"
#include "customers/record/kurszuordnunghook.h"
#include "customers/recordfixture.h"
#include "platform/adoquery.h"
#include "prescriptions/checkar.h"
#include "prescriptions/frame_rezept_default.h"
#include "prescriptions/prescriptionmodules.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

// A kind page as the Rehasport, Funktionstraining and therapy pages are built on the base: its
// completeness check, and visits and own data whose writing the test can see.
class TestRezeptPage : public TFRAME_Rezept_DEFAULT
{
public:
    TestRezeptPage(QWidget* owner, int kind) : TFRAME_Rezept_DEFAULT(owner, kind) {}

    bool Check_DataComplete() override { return Complete; }
    bool Write_RezeptVerlauf() override
    {
        if (!VisitsPending)
            return false;
        Written << QStringLiteral("Verlauf");
        VisitsPending = false;
        return true;
    }
    void Save_RezeptSubdata() override { Written << QStringLiteral("Subdata"); }
    bool HasPendingChanges() override { return TFRAME_Rezept_DEFAULT::HasPendingChanges() || VisitsPending; }
    void Reload_RezeptSubdata() override { ++Reloads; }

    bool Complete = true;
    bool VisitsPending = false;
    QStringList Written;
    int Reloads = 0;
};

// Answers the typed-code prompts with the code they show; every other dialog goes by the script.
class CodeTypingDialogs : public ScriptedDialogs
{
public:
    bool Input(TInputRequest& request) override
    {
        static const QRegularExpression code(QStringLiteral("Code: (\\d{4})$"));
        const QRegularExpressionMatch match = code.match(request.Prompt);
        if (Codes > 0 && match.hasMatch()) {
            --Codes;
            Prompts << request.Caption + QLatin1Char('|') + request.Prompt.section(QLatin1Char('\r'), 0, 0);
            request.Value = match.captured(1);
            return true;
        }
        return ScriptedDialogs::Input(request);
    }
    // How many code prompts to answer correctly.
    int Codes = 0;
    QStringList Prompts;
};

class RezeptPageTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        RegisterPrescriptionModules();
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-12 10:30:00')"));
        OstraHelper->OstraDateTimeNow(true);
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                                      "('MD00000001', 'Dr. Albers', '111111100'), "
                                      "('MD00000002', 'Dr. Brandt', '222222200')"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_aerzte_bts (Betriebsstaette_ID, Arzt_ID, BSNR) VALUES "
                                      "('BS00000001', 'MD00000001', '011111100'), "
                                      "('BS00000002', 'MD00000002', '022222200')"));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
        TFRAME_Rezept_DEFAULT::OnStatement = [this](const QString& sql) { pageStatements << sql; };
    }
    void TearDown() override
    {
        TFRAME_Rezept_DEFAULT::OnStatement = nullptr;
        delete page.data();
        RezeptAbrechnungServices() = {};
        KurszuordnungServices() = {};
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        RecordTest::TearDown();
    }

    // Provider IKs: IK_lfd, location, kind, active.
    void addIK(int lfd, int standort, int kind, bool aktiv = true)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                           "Beschreibung, istAktiv) VALUES (%1, %2, %3, '%4', 'IK %1', %5)")
                .arg(lfd)
                .arg(standort)
                .arg(kind)
                .arg(QStringLiteral("5%1").arg(lfd, 8, 10, QLatin1Char('0')))
                .arg(aktiv ? 1 : 0));
        lookup->Load_IK_Nummern();
    }

    // The kind of a prescription id: RR 1, FR 2, PR 3, ER 5.
    static int kindOf(const QString& id)
    {
        return id.startsWith(QLatin1String("RR"))   ? 1
               : id.startsWith(QLatin1String("FR")) ? 2
               : id.startsWith(QLatin1String("PR")) ? 3
                                                    : 5;
    }

    // A prescription of the customer; extra is a list of "column = value" for the row.
    static void addRezept(const QString& id, const QString& extra = QString())
    {
        const int kind = kindOf(id);
        const QString table = TFRAME_Rezept_DEFAULT::RezeptTable(kind);
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO %1 (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, "
                           "BSNR, Ausstellungsdatum) VALUES ('%2', 1, 'KN00000001', %3, 'MD00000001', "
                           "'011111100', '2025-02-01')")
                .arg(table, id)
                .arg(kind));
        if (!extra.isEmpty())
            Conn().ExecSQL(QStringLiteral("UPDATE %1 SET %2 WHERE Rezept_ID = '%3'").arg(table, extra, id));
    }

    // A page of the kind, owned by the record and loaded with the prescription; shown on its own
    // as the record shows it on one of its panels.
    TestRezeptPage* openPage(const QString& id)
    {
        const int kind = kindOf(id);
        delete page.data();
        page = new TestRezeptPage(record, kind);
        page->setParent(nullptr);
        page->resize(900, 650);
        page->show();
        EXPECT_TRUE(page->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), kind, id));
        return page;
    }

    // The registered page of the prescription's kind and form, shown on its own and loaded.
    template <class P> P* openKindPage(QPointer<P>& Page, const QString& id, int form)
    {
        delete Page.data();
        const int kind = kindOf(id);
        Page = dynamic_cast<P*>(CreateRezeptPage(*record, kind, form));
        EXPECT_NE(Page.data(), nullptr);
        if (!Page)
            return nullptr;
        Page->setParent(nullptr);
        Page->resize(1000, 900);
        Page->show();
        EXPECT_TRUE(Page->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), kind, id));
        return Page;
    }

    // Another workstation finishes the prescription, in a session of its own.
    static void finishElsewhere(const QString& id)
    {
        TConnection other;
        other.Open(Params());
        other.ExecSQL(
            QStringLiteral("UPDATE %1 SET istFertig = 1, FertigDatum = '2025-03-12' WHERE Rezept_ID = '%2'")
                .arg(TFRAME_Rezept_DEFAULT::RezeptTable(kindOf(id)), id));
    }
    // What a page says when it refuses to change a finished prescription.
    static constexpr const char* FertigRefusal = "Die Verordnung kann nicht mehr verändert werden\r\nda es "
                                                 "mit dem Status \"istFertig\" gekennzeichnet ist!";

    static QString rezeptValue(const QString& id, const char* column)
    {
        const QString table = id.startsWith(QLatin1String("RR")) || id.startsWith(QLatin1String("FR"))
                                  ? QStringLiteral("tab_rezepte")
                                  : QStringLiteral("tab_rezepte_pt");
        return value(
            QStringLiteral("SELECT %1 FROM %2 WHERE Rezept_ID = '%3'").arg(QLatin1String(column), table, id));
    }

    void setAbrechnungsrecht(bool on) { window->OstraBenutzerClass->Aenderrrechte.Abrechnungsmanagment = on; }

    // Lets a page that closed itself go.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
    QPointer<TestRezeptPage> page;
    QStringList pageStatements;
};

// A centre's database made by an earlier landing of the program, opened with this one: the login
// brings it up to date, showing each step whole, and then every screen works on the centre's data,
// the insurer filter lists the right prescriptions, both invoice templates print, a template the
// centre edited stays and is named once, one saved unchanged in the designer still counts as
// shipped, and a second start changes nothing. While another workstation upgrades, the login says
// so.
#include "billing/verordnungenrechnungsnummern.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/startup/dbconnections.h"
#include "core/startup/form_login.h"
#include "core/startup/programtemplates.h"
#include "core/startup/schemaupgrade.h"
#include "core/startup/startup.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "registration.h"
#include "reportdialog.h"
#include "screenwalk.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <mysql.h>

#include <optional>

namespace {

// The newest and the oldest landing kept whose databases record no version (every step runs on them).
QString previousLanding()
{
    return TEarlierDatabase::Landings().constLast();
}
QString oldestLanding()
{
    return TEarlierDatabase::Landings().constFirst();
}

// What the centre stored beyond the rows of centre.sql, before the upgrade: a contract whose April
// invoice was collected by direct debit, and a billing run of Anna's (AOK Plus) and Bernd's (Barmer)
// prescriptions under the provider's IK, with both insurers' billing IKs and addresses.
const char* const CentreRows[] = {
    "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (2, '04109', 'Leipzig'), (3, '10709', 'Berlin')",
    "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, Kontoinhaber) VALUES"
    " ('BK00000001', 1, 'DL00000001', 85050300, '3120012345', 'Fit und Gesund GmbH'),"
    " ('BK00000002', 1, 'KN00000001', 37040044, '532013000', 'Anna Adler')",
    "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2, Strasse, Ort_ID, BK1_ID)"
    " VALUES ('DL00000001', 'Fit und Gesund', 'GmbH', 'Hauptstraße 1', 2, 'BK00000001')",
    "INSERT INTO systab_global_values (name, value, Standort_ID) VALUES"
    " ('GID_DL00000001_BK00000001', 'DE98ZZZ09999999999', 0)",
    "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Modellname, Dienstleister_ID, BK_ID,"
    " BK_ID_Dienstleister, ZahlungsIntervall, ZahlungsArt, LastschriftErteilt, LastschriftVon, GueltigAb,"
    " Abrechnung_Am) VALUES ('VG00000001', 1, 'KN00000001', 'Gesundheitstraining', 'DL00000001',"
    " 'BK00000002', 'BK00000001', 12, 2, 1, '2024-03-15', '2024-04-01', 15)",
    "INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, Kosten_Betrag, Kosten_Intervall)"
    " VALUES ('VG00000001', 1, 1, 1234.50, 12)",
    "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsIntervall,"
    " ZahlungsBetrag, ZahlungsArt, Status, StatusDatum, RechnungsDatum, BKID_Kunde, BKID_Dienstleister)"
    " VALUES ('VG00000001', 1, '2024-04-30', 12, 1234.50, 2, 4, '2024-04-02', '2024-04-02', 'BK00000002',"
    " 'BK00000001')",
    "INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID) VALUES"
    " ('AD00000001', 60000, 'Sternplatz 7', 1), ('AD00000002', 60000, 'Axel-Springer-Straße 44', 3),"
    " ('AD00000009', 1, 'Ostra-Allee 5', 1)",
    "UPDATE tab_standorte SET Adress_ID = 'AD00000009' WHERE Standort_ID = 1",
    "UPDATE tab_krankenkassen_daten SET KassenNrAR = KassenNr, Adress_ID = 'AD00000001' WHERE KassenNr ="
    " '101575519'",
    "UPDATE tab_krankenkassen_daten SET KassenNrAR = KassenNr, Adress_ID = 'AD00000002' WHERE KassenNr ="
    " '104940005'",
    "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, IK_ID, AnzeigeRE)"
    " VALUES (1, 1, 1, '123456789', 'IK Reha intern', 7, 'Rehasport am Markt e.V.')",
    "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, WertInCent)"
    " VALUES (1, '604503', '2000-01-01', 'allg. Rehasport', 16.50, 1650)",
    "UPDATE tab_rezepte SET IK_lfd = 1, RehaKatNr = 1, RehaPosNr = '604503' WHERE StandortID = 1 AND"
    " Rezept_ID IN ('RR00000001', 'RR00000002')",
    "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, BN, RN, EP, ATN)"
    " VALUES ('RR00000001', 1, CURDATE() - INTERVAL 35 DAY, 'TA', CURDATE() - INTERVAL 20 DAY, 1, '00000001',"
    " 'AZH240101101575519', 1650, 1),"
    " ('RR00000002', 1, CURDATE() - INTERVAL 35 DAY, 'TA', CURDATE() - INTERVAL 20 DAY, 1, '00000002', '',"
    " 1650, 0)",
    // The centre changed the greeting of its contract invoice in place, where the program had
    // shipped one.
    "UPDATE systab_reports_data SET Report_Data = REPLACE(Report_Data, 'Mit freundlichen Grüßen',"
    " 'Sportliche Grüße') WHERE Report_ID = 'RP00000001'",
};

class UpgradedDatabaseTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_workstation.emplace();
        RegisterProgramModules();
        // Every statement of the program's session that the server refuses, whether a screen
        // shows the error or not.
        m_dm.ADOConnection.AfterStatement = [this, after = m_dm.ADOConnection.AfterStatement] {
            MYSQL* handle = m_dm.ADOConnection.Handle();
            if (handle && mysql_errno(handle) != 0)
                m_serverErrors << QString::fromUtf8(mysql_error(handle));
            if (after)
                after();
        };
    }
    void TearDown() override
    {
        closeProgram();
        m_workstation.reset();
    }

    // The database as the landing Commit made it, with the centre's rows, stored as the
    // workstation's default connection.
    void earlier(const QString& Commit)
    {
        TConnection& db = m_earlier.Build(Commit);
        for (const char* sql : CentreRows)
            db.ExecSQL(QString::fromUtf8(sql));
        const TConnectionParams p = m_earlier.Params();
        TDBConnectionDataArray list;
        list.push_back(std::make_unique<TDBConnectionData>(DriverODBC51, QStringLiteral("Zentrum"), QString(),
                                                           p.Socket, QString(), p.Database, p.User,
                                                           p.Password, true));
        ASSERT_TRUE(WriteDBConnections(list));
    }

    // The program's start: its main window, the login of the seed's administrator at
    // "Standort 1" through the login dialog, and the window shown as after the login. What the
    // login's status line said is kept in m_said.
    void start()
    {
        ASSERT_EQ(login(), mrOk) << m_said.join(QLatin1Char('\n')).toStdString();
        m_window->ShowAfterLogin();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->FormShown(); }));
        QCoreApplication::processEvents();
    }

    // The login dialog, shown, with what its status line said as each statement was sent in m_said
    // and every status text it did not show whole (cut at the status bar or the window's edge, or a
    // window beyond 1024 x 768) in m_cut. Its result.
    int login()
    {
        GlobalDbValues().Reset();
        m_lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &m_dm);
        m_window = std::make_unique<TFORM_HF>();
        m_window->OnTerminate = [] {};
        m_window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        SetMainWindow(m_window.get());
        m_window->setEnabled(false);
        m_said.clear();
        m_cut.clear();
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.show();
        login.Timer_ConnectDBTimer();
        login.ComboBox_Standort->setCurrentIndex(
            login.ComboBox_Standort->findText(QStringLiteral("Standort 1")));
        QTest::keyClicks(login.Edit_Benutzername, QStringLiteral("admin"));
        QTest::keyClicks(login.Edit_Passwort, QStringLiteral("admin"));
        const auto before = m_dm.ADOConnection.BeforeStatement;
        m_dm.ADOConnection.BeforeStatement = [this, &login, before] {
            if (m_said.isEmpty() || m_said.constLast() != login.StatusText()) {
                m_said << login.StatusText();
                // The lines the text takes at the label's width, within the label, the label within
                // the status bar and the window, the window within the screen.
                QLabel* text = login.StatusPanel_Text;
                const QRect room = text->contentsRect();
                const QRect needed = text->fontMetrics().boundingRect(
                    QRect(0, 0, room.width(), 100000),
                    int(text->alignment()) | (text->wordWrap() ? Qt::TextWordWrap : 0), text->text());
                const QRect shown(text->mapTo(&login, QPoint(0, 0)), text->size());
                const QRect bar(login.StatusBar->mapTo(&login, QPoint(0, 0)), login.StatusBar->size());
                if (needed.width() > room.width() || needed.height() > room.height() ||
                    !bar.contains(shown) || !login.rect().contains(bar) || login.width() > 1024 ||
                    login.height() > 768)
                    m_cut << login.StatusText();
            }
            if (before)
                before();
        };
        login.BitBtn_Login->click();
        m_dm.ADOConnection.BeforeStatement = before;
        m_lastStatus = login.StatusText();
        return login.result();
    }

    void closeProgram()
    {
        if (m_window) {
            ScriptedDialogs dialogs;
            m_window.reset();
        }
        SetMainWindow(nullptr);
        SetShowMainForm(false);
        m_lookup.reset();
        m_dm.Timer_AutoSelect->stop();
        m_dm.ADOConnection.Close();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
    }

    // The frame of a navigation node, opened as the user does.
    template <class T> T* openNode(const char* node)
    {
        const QList<QTreeWidgetItem*> items = m_window->TreeView_Navigation->findItems(
            QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty() || !NavNodeAction(items.first()))
            return nullptr;
        NavNodeAction(items.first())->trigger();
        QCoreApplication::processEvents();
        return dynamic_cast<T*>(m_window->ActiveFrame());
    }

    // The statements the server refused since the last call, but the login's question for the
    // version of a database made before the version was recorded.
    QStringList serverErrors()
    {
        const QString noVersion =
            QStringLiteral("Table '%1.systab_schema' doesn't exist").arg(m_earlier.Name());
        QStringList out;
        for (const QString& e : std::as_const(m_serverErrors))
            if (e != noVersion)
                out << e;
        m_serverErrors.clear();
        return out;
    }

    QStringList upgradeSteps() const
    {
        QStringList out;
        for (const QString& said : m_said)
            if (said.startsWith(QStringLiteral("Datenbank wird aktualisiert (Schritt")))
                out << said;
        return out;
    }

    // The version rows and the program's templates as the database holds them.
    QStringList versionAndTemplates() const
    {
        QStringList out;
        TConnection& db = m_earlier.Conn();
        for (const char* sql :
             {"SELECT CONCAT_WS('|', Version, Bezeichnung, Ausgefuehrt, IFNULL(Programmversion, '-')) FROM "
              "systab_schema ORDER BY Version",
              "SELECT CONCAT_WS('|', Report_ID, Reportname, Beschreibung, FrameClassname, Standort_ID) FROM "
              "systab_reports ORDER BY Report_ID",
              "SELECT CONCAT_WS('|', Report_ID, Standort_ID, Report_Data) FROM systab_reports_data ORDER BY "
              "Report_ID, Standort_ID"})
            for (const QVariantList& row : db.Select(QString::fromLatin1(sql)).Rows)
                out << row.at(0).toString();
        return out;
    }

    TEarlierDatabase m_earlier;
    std::optional<TTestWorkstation> m_workstation;
    TDM m_dm;
    std::unique_ptr<TDM_GlobalLookup> m_lookup;
    std::unique_ptr<TFORM_HF> m_window;
    QStringList m_said;
    QStringList m_cut;
    QString m_lastStatus;
    QStringList m_serverErrors;
};

} // namespace

// After the login has brought the database up to date, every frame of the navigation, the
// customer records with their prescription and contract pages, every page of each and every class
// the program creates by name open on the centre's data without a statement the server refuses
// and without a message.
TEST_F(UpgradedDatabaseTest, EveryScreenWorksAfterTheLoginBroughtTheDatabaseUpToDate)
{
    for (const QString& commit : {previousLanding(), oldestLanding()}) {
        SCOPED_TRACE(commit.toStdString());
        earlier(commit);
        start();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(upgradeSteps().size(), ProgramSchemaVersion())
            << m_said.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(
            m_earlier.Conn().SelectValue(QStringLiteral("SELECT MAX(Version) FROM systab_schema")).toInt(),
            ProgramSchemaVersion());

        QStringList messages;
        // A page may say why it stays closed; an error or a warning is a fault.
        const auto everyPage = [&](QWidget* screen, const QString& name) {
            AnyDialogs answers;
            QSet<QWidget*> turning;
            ForEveryPage(
                screen, screen, name, [](const QString&) {}, turning);
            for (qsizetype i = 0; i < answers.Texts.size(); ++i)
                if (answers.Types.at(i) != mtInformation && answers.Types.at(i) != mtConfirmation)
                    messages << name + QStringLiteral(": ") + answers.Texts.at(i);
        };
        ModalDialogs modal([&](QDialog* dialog, const QString& name) { everyPage(dialog, name); });
        EXPECT_GE(OpenEveryNavigationNode(
                      *m_window, [&](const QString& node, QWidget* frame) { everyPage(frame, node); }),
                  20);
        // The prescription overview reads through a statement of its own for each filter.
        auto* overview = openNode<TFRAME_Verordnungen>("Übersicht Verordnungen");
        ASSERT_NE(overview, nullptr);
        for (int i = 0; i < overview->ComboBox_Filter_Verordnungen->count(); ++i) {
            try {
                overview->ComboBox_Filter_Verordnungen->setCurrentIndex(i);
            } catch (const std::exception& e) {
                ADD_FAILURE() << overview->ComboBox_Filter_Verordnungen->itemText(i).toStdString() << ": "
                              << e.what();
            }
            QCoreApplication::processEvents();
        }
        for (const auto& [kunde, id] : {std::pair{"KN00000001", "RR00000001"},
                                        {"KN00000001", "VG00000001"},
                                        {"KN00000002", "RR00000002"},
                                        {"KN00000003", "FR00000003"}}) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(m_window->LoadFrame_Kunde(QLatin1String(kunde), 1, QLatin1String(id)));
            QCoreApplication::processEvents();
            everyPage(m_window->ActiveFrame(), QLatin1String(id));
        }
        EXPECT_GE(
            ShowEveryRegisteredClass([&](const QString& name, QWidget* screen) { everyPage(screen, name); }),
            8);
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(serverErrors(), QStringList());
        closeProgram();
    }
}

// The prescription overview in its window, with the insurer typed over the filter's value: the open
// prescriptions of the location whose card names a matching insurer, with the visits counted before
// the upgrade and one stored after it.
TEST_F(UpgradedDatabaseTest, TheTypedInsurerListsItsPrescriptionsOfTheLocation)
{
    for (const QString& commit : {previousLanding(), oldestLanding()}) {
        SCOPED_TRACE(commit.toStdString());
        earlier(commit);
        start();
        ASSERT_FALSE(HasFatalFailure());
        auto* f = openNode<TFRAME_Verordnungen>("Übersicht Verordnungen");
        ASSERT_NE(f, nullptr);
        f->ComboBox_Filter_Verordnungen->setCurrentIndex(
            f->ComboBox_Filter_Verordnungen->findText(VerordnungenFilterDef(vfKostentraeger).Text));
        const auto typed = [&](const char* text) {
            QTest::mouseClick(f->Edit_Flex, Qt::LeftButton, {}, f->Edit_Flex->rect().center());
            QWidget* focus = QApplication::focusWidget();
            EXPECT_EQ(focus, f->Edit_Flex);
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, QString::fromUtf8(text));
            QTest::keyClick(focus, Qt::Key_Return);
            QStringList rows;
            TDataSet& q = *f->ADOQuery_VO;
            for (q.First(); !q.Eof(); q.Next())
                rows << QStringLiteral("%1|%2|%3")
                            .arg(q.FieldByName(QStringLiteral("Rezept_ID")).AsString(),
                                 q.FieldByName(QStringLiteral("Flex")).AsString(),
                                 q.FieldByName(QStringLiteral("ATN")).AsString());
            rows.sort();
            return rows;
        };
        // Dora's prescription at the other location names AOK Plus too.
        EXPECT_EQ(typed("aok"), (QStringList{"FR00000003|AOK Niedersachsen|0", "RR00000001|AOK Plus|3"}));
        EXPECT_EQ(typed("Plus"), QStringList{"RR00000001|AOK Plus|3"});
        EXPECT_EQ(typed("1049"), QStringList{"RR00000002|Barmer|0"});
        EXPECT_EQ(typed("Techniker"), QStringList());
        m_earlier.Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000005', 1, 'RR00000002', NOW(), 2)"));
        EXPECT_EQ(typed("barmer"), QStringList{"RR00000002|Barmer|1"});
        EXPECT_EQ(serverErrors(), QStringList());
        closeProgram();
    }
}

// The program's two invoice templates print from their screens: the contract invoice of the
// collected debit says so, the insurer invoice names the provider's IK and that of each insurer. A
// contract invoice the centre edited in place before the upgrade is kept and prints its greeting;
// where the earlier version had no templates, the upgrade brought the program's.
TEST_F(UpgradedDatabaseTest, BothInvoiceTemplatesPrintAndTheCentresEditIsKept)
{
    std::vector<TPreparedReport> previews;
    TReport::SetPreviewHandler([&previews](TReport& r) { previews.push_back(r.Prepared()); });
    const auto noPreviews = qScopeGuard([] { TReport::SetPreviewHandler(nullptr); });
    const struct
    {
        QString commit;
        const char* greeting;
    } cases[] = {{previousLanding(), "Sportliche Grüße"}, {oldestLanding(), "Mit freundlichen Grüßen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commit.toStdString());
        earlier(c.commit);
        start();
        ASSERT_FALSE(HasFatalFailure());
        previews.clear();

        auto* invoices = openNode<TFRAME_VERTRAEGE_RECHNUNGEN>("Rechnungen");
        ASSERT_NE(invoices, nullptr);
        invoices->ComboBox_Dienstleister->setCurrentIndex(1);
        for (QCheckBox* box :
             {invoices->CheckBox_Konto[0], invoices->CheckBox_Bezahlt, invoices->CheckBox_Lastschrift})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        ASSERT_EQ(invoices->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
        EXPECT_EQ(PrintActiveFrame(*m_window).Chosen, QStringLiteral("Vertragsrechnung (Vorlage)"));
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(
            printed(previews[0], QStringLiteral("Memo_Hinweis_Lastschrift_Eingezogen")),
            QStringList{QStringLiteral(
                "Der Rechnungsbetrag von 1.234,50 € wurde am 02.04.2024 per SEPA-Lastschrift von Ihrem "
                "Konto IBAN DE89370400440532013000 (Kontoinhaber: Anna Adler) eingezogen.\n"
                "Mandatsreferenz: KN00000001001\nGläubiger-Identifikationsnummer: DE98ZZZ09999999999")});
        EXPECT_EQ(printed(previews[0], QStringLiteral("Memo_Gruss")),
                  QStringList{QString::fromUtf8(c.greeting) + QStringLiteral("\nFit und Gesund GmbH")});

        auto* run = openNode<TFRAME_VerordnungenRechnungsnummern_Liste>("Bisherige Abrechnungen");
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->ADOQuery_ListItem->RecordCount(), 2);
        EXPECT_EQ(PrintActiveFrame(*m_window).Chosen, QStringLiteral("Kostenträgerrechnung (Vorlage)"));
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(printed(previews[1], QStringLiteral("Memo_Angaben")),
                  QStringList(2, QStringLiteral(
                                     "Datum:\nAbrechnung vom:\nIK Leistungserbringer:\nIK Kostenträger:")));
        QStringList iks;
        for (const QString& values : printed(previews[1], QStringLiteral("Memo_Angaben_Werte")))
            iks << values.section(QLatin1Char('\n'), 2);
        EXPECT_EQ(iks, (QStringList{"123456789\n101575519", "123456789\n104940005"}));
        EXPECT_EQ(serverErrors(), QStringList());
        closeProgram();
    }
}

// A second start finds the database up to date: no step runs, and the version rows and the
// templates, the centre's edited one among them, stay as the first start left them.
TEST_F(UpgradedDatabaseTest, ASecondStartChangesNothing)
{
    for (const QString& commit : {previousLanding(), oldestLanding()}) {
        SCOPED_TRACE(commit.toStdString());
        earlier(commit);
        start();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(upgradeSteps().size(), ProgramSchemaVersion());
        closeProgram();
        const QStringList first = versionAndTemplates();
        ASSERT_EQ(first.filter(QStringLiteral("Sportliche Grüße")).size(),
                  commit == previousLanding() ? 1 : 0);

        start();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(upgradeSteps(), QStringList());
        EXPECT_EQ(versionAndTemplates(), first);
        EXPECT_EQ(serverErrors(), QStringList());
        closeProgram();
    }
}

// The login shows each step of the upgrade whole in its status line, however long its description,
// within a window that fits 1024 x 768.
TEST_F(UpgradedDatabaseTest, TheLoginShowsEachUpgradeStepWhole)
{
    earlier(oldestLanding());
    start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(upgradeSteps().size(), ProgramSchemaVersion()) << m_said.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_cut, QStringList());
}

// While another workstation brings the database up to date, the login waits, says so in its status
// line, and refuses with the reason; the dialog stays open.
TEST_F(UpgradedDatabaseTest, WhileAnotherWorkstationUpgradesTheLoginSaysSo)
{
    earlier(previousLanding());
    TConnection other;
    other.Open(m_earlier.Params());
    const QString lock = TSchemaUpgrade(m_earlier.Conn()).LockName();
    ASSERT_EQ(other.SelectValue(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(other.Literal(lock))).toInt(),
              1);
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtError,
        QStringLiteral("wird gerade von einem anderen Arbeitsplatz auf den Stand dieser "
                       "Programmversion gebracht.\n\nBitte melden Sie sich in einigen Minuten erneut an."));
    EXPECT_NE(login(), mrOk);
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(m_said.contains(QStringLiteral(
        "Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert, bitte warten...")))
        << m_said.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_lastStatus,
              QStringLiteral("Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert..."));
    EXPECT_EQ(m_cut, QStringList());
    EXPECT_EQ(TSchemaUpgrade(m_earlier.Conn()).DatabaseVersion(), 0);
    closeProgram();
}

// A template of the program the centre changed, and that the upgrade therefore kept, is named once
// at the login that ran the upgrade, with what the program's new text does differently; the next
// login says nothing.
TEST_F(UpgradedDatabaseTest, TheLoginNamesTheKeptTemplatesOnce)
{
    earlier(previousLanding());
    // The centre's copy prints its own words for a debit already collected.
    m_earlier.Conn().ExecSQL(
        QStringLiteral("UPDATE systab_reports_data SET Report_Data = "
                       "REPLACE(Report_Data, 'wurde am', 'haben wir am') WHERE Report_ID = "
                       "'RP00000001'"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtInformation,
            QStringLiteral(
                "Die Datenbank wurde auf den Stand %1 gebracht. Diese Vorlagen des Programms waren bei Ihnen "
                "geändert und wurden deshalb behalten; sie drucken weiter Ihren Text:\n\n• „Vertragsrechnung "
                "(Vorlage)“: Für eine bereits eingezogene Lastschrift druckt die neue Vorlage „Der "
                "Rechnungsbetrag … wurde am … per SEPA-Lastschrift … eingezogen“; Ihre Fassung enthält "
                "diesen "
                "Text nicht.\n\nUm den neuen Text zu übernehmen, passen Sie Ihre Fassung unter "
                "„Drucken“ im Reportdesigner an.")
                .arg(ProgramSchemaVersion()));
        start();
        ASSERT_FALSE(HasFatalFailure());
        dialogs.VerifyAllUsed();
    }
    closeProgram();
    start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(upgradeSteps(), QStringList());
    closeProgram();
}

// A template opened in the report designer and saved without a change keeps its stored text, and a
// later upgrade takes it for shipped and replaces it, while the text the centre changed stays.
TEST_F(UpgradedDatabaseTest, ATemplateSavedUnchangedInTheDesignerStillCountsAsShipped)
{
    earlier(previousLanding());
    start();
    ASSERT_FALSE(HasFatalFailure());
    TConnection& db = m_earlier.Conn();
    const auto text = [&db](const char* id) {
        return db
            .SelectValue(
                QStringLiteral("SELECT Report_Data FROM systab_reports_data WHERE Report_ID = '%1' AND "
                               "Standort_ID = 0")
                    .arg(QLatin1String(id)))
            .toString();
    };
    // "Drucken", the template's row, "Reportdesigner", there "Speichern" and in the save dialog
    // "Speichern", then the designer closed.
    const auto saveInDesigner = [this](const char* node, const QString& name) {
        ASSERT_NE(openNode<QWidget>(node), nullptr);
        bool saved = false;
        WhenModal<TForm_Print_Reports_Dlg>([&saved, name](TForm_Print_Reports_Dlg& list) {
            const QList<QTreeWidgetItem*> rows = list.ListView_Reports->findItems(name, Qt::MatchExactly);
            if (rows.isEmpty()) {
                list.BitBtn_Abort->click();
                return;
            }
            list.ListView_Reports->setCurrentItem(rows.first());
            WhenModal<TFORM_ReportDesigner>([&saved](TFORM_ReportDesigner& designer) {
                WhenModal<TForm_Save_Reports_Dlg>([&saved](TForm_Save_Reports_Dlg& save) {
                    saved = true;
                    save.BitBtn_Save_Report->click();
                });
                designer.Button_Save->click();
                designer.reject();
            });
            list.BitBtn_ReportDesigner->click();
        });
        m_window->WindowAction(QStringLiteral("Action_Print_Preview"))->trigger();
        EXPECT_TRUE(saved) << node;
    };
    const QString shipped = text("RP00000002");
    const QString edited = text("RP00000001");
    ASSERT_TRUE(edited.contains(QStringLiteral("Sportliche Grüße")));
    {
        // Where the program asks whether to overwrite, the user says yes.
        struct TOverwrite : ScriptedDialogs
        {
            QStringList Asked;
            TModalResult Message(const TMessageRequest& request) override
            {
                if (!request.Text.contains(QStringLiteral("überschrieben")))
                    return ScriptedDialogs::Message(request);
                Asked << request.Text;
                return mrYes;
            }
        } dialogs;
        saveInDesigner("Bisherige Abrechnungen", QStringLiteral("Kostenträgerrechnung (Vorlage)"));
        saveInDesigner("Rechnungen", QStringLiteral("Vertragsrechnung (Vorlage)"));
        EXPECT_EQ(dialogs.Asked, QStringList());
    }
    EXPECT_EQ(text("RP00000002"), shipped);
    EXPECT_EQ(text("RP00000001"), edited);
    closeProgram();

    // A later step shipping new texts, written as a template step is: the texts shipped so far stay
    // listed, the new one is the current text.
    QList<TProgramTemplate> texts = ProgramTemplates();
    for (TProgramTemplate& t : texts)
        t.Texts << QString(t.Texts.constLast())
                       .replace(QStringLiteral("Rechnungsbetrag"), QStringLiteral("Gesamtbetrag"));
    TSchemaStep later;
    later.Version = ProgramSchemaVersion() + 1;
    later.Description = QStringLiteral("Neue Vorlagen des Programms werden eingespielt");
    later.Code = [texts](TConnection& c, const TStepProgress&) {
        return ReplaceShippedTemplates(c, texts) + KeptTemplateNotes(c, texts);
    };
    QList<TSchemaStep> steps = SchemaSteps();
    steps << later;
    const TSchemaUpgradeResult r = TSchemaUpgrade(db, steps).Run();
    ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
    EXPECT_EQ(text("RP00000002"),
              QString(shipped).replace(QStringLiteral("Rechnungsbetrag"), QStringLiteral("Gesamtbetrag")));
    EXPECT_EQ(text("RP00000001"), edited);
}

// The login brings a database of an earlier version up to date before it checks the user, and
// keeps the dialog open on a database the program may not work on.
#include "core/data/dm.h"
#include "core/startup/form_login.h"
#include "core/startup/schemaupgrade.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <atomic>

#include "loginfixture.h"

namespace {

// Counts the paints of a widget while it shows a text.
class PaintsOf : public QObject
{
public:
    PaintsOf(QLabel* Label, QString Text) : label(Label), text(std::move(Text))
    {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label && event->type() == QEvent::Paint && label->text() == text)
            ++count;
        return false;
    }
    QLabel* label;
    QString text;
    int count = 0;
};

class LoginUpgradeTest : public LoginTest
{
protected:
    // Logs in; While, when given, is called every 10 ms on the window's thread while the login runs,
    // until it returns true.
    void login(TFORM_LOGIN& form, const std::function<bool()>& While = {})
    {
        form.StatusWaits = false;
        form.Timer_ConnectDBTimer();
        form.ComboBox_Standort->setCurrentIndex(0);
        form.Edit_Benutzername->setText(QStringLiteral("admin"));
        form.Edit_Passwort->setText(QStringLiteral("admin"));
        // The status line as each statement of the login is sent.
        const auto before = DM->ADOConnection.BeforeStatement;
        DM->ADOConnection.BeforeStatement = [this, &form, before] {
            if (said.isEmpty() || said.constLast() != form.StatusText())
                said << form.StatusText();
            if (before)
                before();
        };
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (While())
                ticks.stop();
        });
        if (While)
            ticks.start();
        form.BitBtn_Login->click();
        DM->ADOConnection.BeforeStatement = before;
    }

    // The window shown, as a user sees it.
    static void show(TFORM_LOGIN& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The texts of the upgrade's panel and the status line the window does not show whole: cut by
    // their label, the label by the panel or status bar, these by the window, or a window beyond
    // 1024 x 768.
    static QStringList cut(TFORM_LOGIN& form)
    {
        QStringList out;
        for (QLabel* label : {form.Label_UpgradeStep, form.Label_UpgradePart, form.Label_UpgradeStop,
                              form.StatusPanel_Text}) {
            if (!label->isVisibleTo(&form) || label->text().isEmpty())
                continue;
            const QRect room = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, room.width(), 100000), int(label->alignment()) | Qt::TextWordWrap, label->text());
            const QRect shown(label->mapTo(&form, QPoint(0, 0)), label->size());
            const QWidget* holder = label->parentWidget();
            const QRect within(holder->mapTo(&form, QPoint(0, 0)), holder->size());
            if (needed.height() > room.height() || needed.width() > room.width() || !within.contains(shown) ||
                !form.rect().contains(within) || form.width() > 1024 || form.height() > 768)
                out << label->text();
        }
        return out;
    }

    // A click on a button as the window system delivers it: queued, taken by whichever event loop
    // runs next.
    static void queueClick(TFORM_LOGIN& form, QWidget* button)
    {
        const QPointF at = QPointF(button->mapTo(&form, button->rect().center()));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form.windowHandle(), at, form.mapToGlobal(at),
                type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
                Qt::LeftButton, type);
    }

    // The database of the test with one step of the test's own to go.
    static QList<TSchemaStep> oneStepMore(TSchemaStep Step)
    {
        Step.Version = ProgramSchemaVersion() + 1;
        QList<TSchemaStep> steps = SchemaSteps();
        steps << Step;
        return steps;
    }

    static QString needed()
    {
        return QStringLiteral(
                   "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den Stand "
                   "%3 gebracht werden.")
            .arg(Params().Database, QString::number(ProgramSchemaVersion()),
                 QString::number(ProgramSchemaVersion() + 1));
    }

    static int version()
    {
        return Conn().SelectValue(QStringLiteral("SELECT MAX(Version) FROM systab_schema")).toInt();
    }

    QStringList said;
};

// A database without the record and without the index of the typed insurer filter: the login
// runs every step, saying so in its status line, and goes on.
TEST_F(LoginUpgradeTest, AnEarlierDatabaseIsBroughtUpToDateBeforeTheUserIsChecked)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_schema"));
    Conn().ExecSQL(QStringLiteral("ALTER TABLE tab_kundendaten_kvk DROP INDEX ix_kk_nummer_standortid"));
    TFORM_LOGIN form;
    login(form);
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion());
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA "
                                     "= DATABASE() AND INDEX_NAME = 'ix_kk_nummer_standortid'"))
                  .toInt(),
              2);
    const QString last = QStringLiteral("Datenbank wird aktualisiert (Schritt %1 von %1): %2...")
                             .arg(ProgramSchemaVersion())
                             .arg(SchemaStepName(SchemaSteps().constLast()));
    const auto at = said.indexOf(last);
    ASSERT_GE(at, 0) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(at, said.indexOf(QStringLiteral("Prüfe Benutzerdaten...")));
    EXPECT_TRUE(said.contains(QStringLiteral("Datenbank wird aktualisiert (Schritt 1 von %1): %2...")
                                  .arg(ProgramSchemaVersion())
                                  .arg(SchemaStepName(SchemaSteps().constFirst()))));
    // A step is named to the user in plain German words; the record keeps its description.
    for (const QString& text : std::as_const(said))
        EXPECT_FALSE(text.contains(QStringLiteral("utf8mb4"))) << text.toStdString();
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT Bezeichnung FROM systab_schema WHERE Version = %1")
                                   .arg(ProgramSchemaVersion()))
                  .toString(),
              SchemaSteps().constLast().Description);
}

// A database a newer program has brought further: the message, the dialog stays, nobody is
// checked and nothing is changed.
TEST_F(LoginUpgradeTest, ADatabaseNewerThanTheProgramKeepsTheDialogOpen)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    const int newer = ProgramSchemaVersion() + 1;
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung) VALUES (%1, 'Neuer')").arg(newer));
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtError,
        QStringLiteral("Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
                       "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
                       "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte installieren "
                       "Sie die aktuelle Programmversion.")
            .arg(Params().Database)
            .arg(newer)
            .arg(ProgramSchemaVersion()));
    TFORM_LOGIN form;
    login(form);
    dialogs.VerifyAllUsed();
    EXPECT_NE(form.result(), mrOk);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Die Datenbank passt nicht zu dieser Programmversion..."));
    EXPECT_FALSE(said.contains(QStringLiteral("Prüfe Benutzerdaten...")));
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_FALSE(window.Widget()->isEnabled());
    EXPECT_EQ(version(), newer);
}

// Another workstation's open transaction on the visits (a billing run that has read them) holds off
// the upgrade at the login: within seconds the login says so and stays open, with nothing recorded;
// once the transaction has ended, the next login brings the database up to date.
TEST_F(LoginUpgradeTest, AnUpgradeBehindAnotherWorkstationsTransactionIsRefusedWithinSeconds)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    // The step that locks the visits to make their triggers again comes next.
    const int before = 5;
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_schema"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung) VALUES (%1, 'Vorher')").arg(before));
    TConnection billing;
    billing.Open(Params());
    billing.ExecSQL(QStringLiteral("START TRANSACTION"));
    billing.Select(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            QStringLiteral(
                "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den Stand "
                "%3 gebracht werden.\n\nDer Schritt „%4“ konnte nicht ausgeführt werden: An einem "
                "anderen Arbeitsplatz wird gerade mit der Datenbank gearbeitet. Der Schritt wird bei der "
                "nächsten Anmeldung wiederholt.\n\nBitte versuchen Sie es in einigen Augenblicken noch "
                "einmal.")
                .arg(Params().Database, QString::number(before), QString::number(ProgramSchemaVersion()),
                     SchemaStepName(SchemaSteps().at(before))));
        TFORM_LOGIN form;
        QElapsedTimer took;
        took.start();
        login(form);
        EXPECT_LT(took.elapsed(), 20000);
        dialogs.VerifyAllUsed();
        EXPECT_NE(form.result(), mrOk);
        EXPECT_EQ(form.StatusText(),
                  QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz bearbeitet..."));
        EXPECT_FALSE(said.contains(QStringLiteral("Prüfe Benutzerdaten...")));
        EXPECT_TRUE(window.calls.isEmpty());
        EXPECT_EQ(version(), before);
    }
    billing.ExecSQL(QStringLiteral("COMMIT"));
    TFORM_LOGIN again;
    login(again);
    EXPECT_EQ(again.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion());
}

// A step's code that works long: the window shows the step, the part and how far it is, whole, and
// repaints meanwhile; a click on „Abbrechen“ is taken and heard at the code's next safe point. The step
// stays unrecorded, the window says so and stays open for the next login.
TEST_F(LoginUpgradeTest, ALongStepShowsHowFarItIsAndStopsAtASafePointOnAbbrechen)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    std::atomic<bool> heard = false;
    TSchemaStep step;
    // Long enough for two lines in the status bar.
    const QString name =
        QStringLiteral("Suchteile der Kunden und Kontakte werden ergänzt, Besuchszahlen aller "
                       "Verordnungen geprüft");
    step.Description = name;
    step.Code = [&heard](TConnection& c, const TStepProgress& progress) -> QStringList {
        c.SelectValue(QStringLiteral("SELECT 1"));
        progress.Tell(QStringLiteral("Suchteile der Kunden"), 12000, 20000);
        QElapsedTimer working;
        working.start();
        while (working.elapsed() < 5000) {
            if (progress.Stop()) {
                heard = true;
                throw TSchemaUpgradeStopped{};
            }
            QThread::msleep(5);
        }
        return {};
    };
    const QString part = QStringLiteral("Suchteile der Kunden: 12.000 von 20.000 Zeilen");
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtInformation,
        needed() +
            QStringLiteral("\n\nDie Aktualisierung wurde auf Ihren Wunsch an einem sicheren Punkt "
                           "angehalten. Der Schritt „") +
            name +
            QStringLiteral("“ ist nicht abgeschlossen und wird bei der nächsten Anmeldung von vorn "
                           "ausgeführt.\n\nBis dahin kann mit dieser Programmversion nicht an "
                           "der Datenbank gearbeitet werden."));
    TFORM_LOGIN form;
    form.UpgradeSteps = oneStepMore(step);
    show(form);
    PaintsOf paints(form.Label_UpgradePart, part);
    QString shownStep, shownStop;
    int bar = -1;
    QStringList notWhole;
    bool clicked = false;
    login(form, [&] {
        if (form.Label_UpgradePart->text() != part || !form.Panel_Upgrade->isVisible() ||
            !form.BitBtn_Abort->isEnabled() || paints.count == 0)
            return false;
        shownStep = form.Label_UpgradeStep->text();
        shownStop = form.Label_UpgradeStop->text();
        bar = form.ProgressBar_Upgrade->value() * 100 / std::max(1, form.ProgressBar_Upgrade->maximum());
        notWhole = cut(form);
        queueClick(form, form.BitBtn_Abort);
        clicked = true;
        return true;
    });
    ASSERT_TRUE(clicked) << "the window did not show the running step";
    dialogs.VerifyAllUsed();
    EXPECT_EQ(shownStep, QStringLiteral("Schritt 1 von 1: ") + name);
    EXPECT_EQ(shownStop, StoppableText(QStringLiteral("bei der nächsten Anmeldung")));
    EXPECT_EQ(bar, 60);
    EXPECT_EQ(notWhole, QStringList());
    EXPECT_TRUE(heard);
    EXPECT_EQ(version(), ProgramSchemaVersion());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Die Aktualisierung der Datenbank wurde angehalten..."));
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), mrCancel);
    EXPECT_FALSE(said.contains(QStringLiteral("Prüfe Benutzerdaten...")));
    EXPECT_TRUE(window.calls.isEmpty());
    // The window takes input as before the login.
    EXPECT_FALSE(form.Panel_Upgrade->isVisible());
    EXPECT_TRUE(form.BitBtn_Login->isEnabled());
    EXPECT_TRUE(form.BitBtn_Abort->isEnabled());
    EXPECT_TRUE(form.ComboBox_Mandant->isEnabled());
}

// A step's script is never broken off: while it runs, „Abbrechen“ is off and the window says why, and
// neither a click on it nor Escape stops the login; the window shows the statement and its table.
TEST_F(LoginUpgradeTest, WhileAScriptRunsAbbrechenIsOffAndTheWindowSaysWhy)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    TSchemaStep step;
    step.Description = QStringLiteral("Standorte werden geprüft");
    step.Script =
        QStringLiteral("-- Standorte werden geprüft\nSELECT SLEEP(1.5) FROM tab_standorte LIMIT 1;\n"
                       "SELECT 1;\n");
    TFORM_LOGIN form;
    form.UpgradeSteps = oneStepMore(step);
    show(form);
    QString shownPart, shownStop, tip;
    QStringList notWhole;
    bool abortEnabled = true, taken = false, queued = false;
    login(form, [&] {
        if (!queued) {
            if (!form.Panel_Upgrade->isVisible() ||
                !form.Label_UpgradePart->text().contains(QStringLiteral("Anweisung 1")))
                return false;
            shownPart = form.Label_UpgradePart->text();
            shownStop = form.Label_UpgradeStop->text();
            tip = form.BitBtn_Abort->toolTip();
            abortEnabled = form.BitBtn_Abort->isEnabled();
            notWhole = cut(form);
            queueClick(form, form.BitBtn_Abort);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form.windowHandle(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form.windowHandle(), QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            queued = true;
            return false;
        }
        // Taken while the statement still runs.
        if (QWindowSystemInterface::windowSystemEventsQueued() > 0)
            return false;
        taken = form.IsUpgrading() && form.Label_UpgradePart->text() == shownPart && form.isVisible() &&
                form.result() == 0;
        return true;
    });
    EXPECT_EQ(shownPart, QStringLiteral("Tabelle tab_standorte: Anweisung 1 von 2"));
    EXPECT_FALSE(abortEnabled);
    EXPECT_EQ(shownStop, ScriptNotStoppableText());
    EXPECT_EQ(tip, ScriptNotStoppableText());
    EXPECT_EQ(notWhole, QStringList());
    EXPECT_TRUE(taken) << "the click and the key were not taken while the statement ran";
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion() + 1);
}

// A login behind another session that still holds the upgrade's lock (a workstation upgrading, or the
// server finishing the statement of a program that ended) says in its window that it waits, and goes
// on once the lock is given back.
TEST_F(LoginUpgradeTest, ALoginBehindAnotherSessionsUpgradeSaysItWaits)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    TConnection other;
    other.Open(Params());
    const QString lock = TSchemaUpgrade(Conn()).LockName();
    ASSERT_EQ(other.SelectValue(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(other.Literal(lock))).toInt(),
              1);
    TSchemaStep step;
    step.Description = QStringLiteral("Standorte werden geprüft");
    step.Script = QStringLiteral("SELECT 1");
    TFORM_LOGIN form;
    form.UpgradeSteps = oneStepMore(step);
    show(form);
    QString shownPart, shownStop;
    QStringList notWhole;
    bool abortEnabled = true;
    login(form, [&] {
        if (!form.Panel_Upgrade->isVisible())
            return false;
        shownPart = form.Label_UpgradePart->text();
        shownStop = form.Label_UpgradeStop->text();
        abortEnabled = form.BitBtn_Abort->isEnabled();
        notWhole = cut(form);
        other.SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(other.Literal(lock)));
        return true;
    });
    EXPECT_EQ(shownPart,
              QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz aktualisiert; es "
                             "wird gewartet, bis das fertig ist (höchstens 10 Sekunden)."));
    EXPECT_EQ(shownStop, QStringLiteral("„Abbrechen“ ist während des Wartens nicht möglich; es endet nach "
                                        "höchstens 10 Sekunden."));
    EXPECT_FALSE(abortEnabled);
    EXPECT_EQ(notWhole, QStringList());
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion() + 1);
}

} // namespace

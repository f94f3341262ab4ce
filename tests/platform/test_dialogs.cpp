/*
 * Checks the dialog layer at three levels: a scripted service that plays the user, the requests
 * that the classic calls build from their arguments, and the real Qt boxes. A ScriptedDialogs
 * object is the current dialog service while it lives; it takes one scripted step per call, in
 * order, and records what was asked, so steps must be set up before the call they answer. Qt boxes
 * are built and inspected without a service, or run by QtDialogService while a timer acts on the
 * open box. The last part throws from guarded calls, events and timers and expects an error dialog
 * instead of an escaping exception. Tests that install a service by hand keep the previous one and
 * put it back at their end.
 */
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/qtdialogs.h"
#include "platform/screenfit.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

// The texts are sorted so that a comparison does not depend on the order in which the box keeps
// its buttons.
QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts.append(button->text());
    texts.sort();
    return texts;
}

// Gives the first match, or null if no button has the text. Callers click the result directly, so
// the text must be one the box shows. It does not tell Cancel from Abort, as both read
// "Abbrechen".
QAbstractButton* buttonWithText(const QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The script

TEST(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasShown)
{
    ScriptedDialogs dialogs;
    // One step for each of the six calls below, in the same order. A text needs to be only a part
    // of what is shown: "löschen?" fits "Diesen Besuch löschen?" and "Code:" fits "Code: 1234".
    // The third step is stricter, with a type and a pattern anchored at both ends.
    dialogs.Answer(mrYes, "löschen?")
        .AnswerInput(QStringLiteral("0815"), "Code:")
        .Answer(mrAbort, mtError, QRegularExpression(QStringLiteral("^Code nicht korrekt$")))
        .CancelInput()
        .AnswerFolder(QStringLiteral("/tmp/export"))
        .AnswerSaveFile(QStringLiteral("/tmp/liste"), 2);

    EXPECT_EQ(MessageDlg(QStringLiteral("Diesen Besuch löschen?"), mtConfirmation, mbYesNo), mrYes);
    // The last argument is the value the box starts with. The scripted "0815" replaces it in the
    // result, while "x" is what the record keeps as the value shown.
    EXPECT_EQ(InputBox(QStringLiteral("Sicherheit"), QStringLiteral("Code: 1234"), QStringLiteral("x")),
              QStringLiteral("0815"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Code nicht korrekt"), mtError, mbAbort | mbRetry), mrAbort);
    // The variable starts with a recognisable text because a cancelled query must return false and
    // leave it alone.
    QString value = QStringLiteral("vorher");
    EXPECT_FALSE(InputQuery(QStringLiteral("DB-Nummer"), QStringLiteral("Nummer der Datenbank"), value));
    EXPECT_EQ(value, QStringLiteral("vorher"));
    QString folder = QStringLiteral("/start");
    EXPECT_TRUE(SelectDirectory(QStringLiteral("Exportordner:"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/tmp/export"));
    TSaveDialog save;
    save.Title = QStringLiteral("Export");
    // The filter is a row of name and pattern pairs. FilterIndex counts pairs from 1, so the
    // scripted 2 selects the HTML pair.
    save.Filter = QStringLiteral("CSV-Datei (*.csv)|*.csv|HTML-Tabelle (*.html)|*.html|");
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/liste"));
    EXPECT_EQ(save.FilterIndex, 2);

    EXPECT_TRUE(dialogs.AllUsed());
    // Fatal if wrong, because the checks below index into this list.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 6u);
    const ScriptedDialogs::Shown& first = dialogs.ShownDialogs().front();
    EXPECT_EQ(first.Type, mtConfirmation);
    EXPECT_EQ(first.Caption, QStringLiteral("Bestätigung"));
    EXPECT_EQ(first.Buttons, mbYesNo);
    // The call named no default button, so the record holds the one derived from the buttons: Yes
    // for a Yes/No question.
    EXPECT_EQ(first.DefaultButton, mbYes);
    EXPECT_EQ(dialogs.ShownDialogs().at(1).Value, QStringLiteral("x"));
    // Entry 4 is the folder chooser. Its value is the folder the caller passed in, not the
    // scripted answer "/tmp/export".
    EXPECT_EQ(dialogs.ShownDialogs().at(4).Value, QStringLiteral("/start"));
    EXPECT_EQ(dialogs.Texts().at(2), QStringLiteral("Code nicht korrekt"));
}

TEST(ScriptedDialogs, CancelledChoosersLeaveTheCallersValues)
{
    ScriptedDialogs dialogs;
    // One file step for the open dialog and one for the save dialog; both kinds take the same
    // step.
    dialogs.CancelFolder().CancelFile().CancelFile();
    QString folder = QStringLiteral("/start");
    EXPECT_FALSE(SelectDirectory(QStringLiteral("Ordner"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/start"));
    TOpenDialog open;
    open.FileName = QStringLiteral("a.pdf");
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, QStringLiteral("a.pdf"));
    TSaveDialog save;
    EXPECT_FALSE(save.Execute());
}

// Each of these is a fault in the code under test; the script must fail the test and answer
// something safe instead of waiting for a click.
TEST(ScriptedDialogs, UnexpectedDialogsFailTheTestAndGetSafeAnswers)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        TModalResult safe;
    };
    // The expected fallback is the least committing button on offer: Cancel if there is one, even
    // beside No, then No, then Abort, and OK when nothing else is shown.
    const Case cases[] = {{mbYesNoCancel, mrCancel}, {mbYesNo, mrNo}, {mbAbortIgnore, mrAbort}, {mbOK, mrOk}};
    for (const Case& c : cases) {
        // A new script without steps in each round, so the one dialog that follows is unexpected.
        ScriptedDialogs dialogs;
        TModalResult result = mrNone;
        // The macro passes only if the statement causes exactly one non-fatal failure whose
        // message contains the given text. The result is assigned inside it so that the answer can
        // be checked afterwards.
        EXPECT_NONFATAL_FAILURE(result = MessageDlg(QStringLiteral("Nicht erwartet"), mtWarning, c.buttons),
                                "Nicht erwartet");
        EXPECT_EQ(result, c.safe);
    }

    ScriptedDialogs dialogs;
    // The step would answer Yes, but its text does not fit the question that comes. The caller
    // must get the fallback No, not the scripted Yes meant for another dialog.
    dialogs.Answer(mrYes, "Speichern?");
    TModalResult result = mrNone;
    EXPECT_NONFATAL_FAILURE(result = MessageDlg(QStringLiteral("Löschen?"), mtConfirmation, mbYesNo),
                            "containing \"Speichern?\"");
    EXPECT_EQ(result, mrNo);
    EXPECT_TRUE(dialogs.AllUsed()) << "a mismatch uses up the scripted step";

    // A mismatch of kind: the step is for an input box and a message comes.
    dialogs.AnswerInput(QStringLiteral("x"));
    EXPECT_NONFATAL_FAILURE(result = MessageDlg(QStringLiteral("Frage"), mtConfirmation, mbYesNo),
                            "expects the input box");

    // A mismatch of type alone: no text is asked for, but the step wants a warning and gets an
    // error.
    dialogs.Answer(mrYes, mtWarning);
    EXPECT_NONFATAL_FAILURE(result = MessageDlg(QStringLiteral("Fehler"), mtError, mbYesNo), "Fehler");

    // Nothing in this step contradicts the question except its answer: Yes is not among OK and
    // Cancel, so the caller gets Cancel.
    dialogs.Answer(mrYes);
    EXPECT_NONFATAL_FAILURE(result = MessageDlg(QStringLiteral("Weiter?"), mtConfirmation, mbOKCancel),
                            "no button of");
    EXPECT_EQ(result, mrCancel);

    QString value;
    // Starts as true so that the false checked below can only come from the call. The script is
    // empty again here, since each mismatch above used up its step.
    bool confirmed = true;
    EXPECT_NONFATAL_FAILURE(confirmed = InputQuery(QStringLiteral("Titel"), QStringLiteral("Eingabe"), value),
                            "input box \"Eingabe\"");
    EXPECT_FALSE(confirmed);
}

// A message box with nothing but an icon and a button tells the user nothing: it fails the test
// even where the script expects a message there.
TEST(ScriptedDialogs, AMessageWithoutATextFailsTheTest)
{
    // Blanks and line breaks alone count as no text, just like an empty string. The step itself
    // fits, so its answer is still returned and it is used up.
    for (const char* text : {"", " \r\n"}) {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError);
        TModalResult result = mrNone;
        EXPECT_NONFATAL_FAILURE(result = MessageDlg(QString::fromLatin1(text), mtError, mbOK),
                                "A message without a text");
        EXPECT_EQ(result, mrOk);
        EXPECT_TRUE(dialogs.AllUsed());
    }
    // A test's own dialog service checks the same.
    TMessageRequest request;
    // Only the type is set. The caption "Fehler" in the failure message is derived from it.
    request.Type = mtError;
    EXPECT_NONFATAL_FAILURE(ExpectMessageHasText(request), "A message without a text (caption \"Fehler\")");
    request.Text = QStringLiteral("Datum ungültig");
    // Stands outside the failure macro, so a complaint about a request that has a text would fail
    // this test.
    ExpectMessageHasText(request);
}

// A form shown with exec() whose code meets an unexpected dialog keeps itself open; the
// script rejects it so the test ends with its failure instead of hanging.
TEST(ScriptedDialogs, AnUnexpectedDialogInsideAModalFormEndsTheForm)
{
    ScriptedDialogs dialogs;
    QDialog form;
    form.setModal(true);
    TModalResult answer = mrNone;
    // A zero timer fires once form.exec() runs its event loop, so the message is asked for while
    // the form is open and modal.
    QTimer::singleShot(0, &form, [&answer] {
        answer = MessageDlg(QStringLiteral("Nicht erwartet im Formular"), mtConfirmation, mbYesNo);
    });
    // Only there so that a broken rescue fails this test instead of hanging it.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    // The result 99 differs from QDialog::Rejected, so the check below can tell a form closed by
    // this timer from one rejected by the script.
    QObject::connect(&safetyNet, &QTimer::timeout, &form, [&form] { form.done(99); });
    safetyNet.start(5000);

    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = form.exec(), "Nicht erwartet im Formular");
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(result, QDialog::Rejected);

    // Scripted dialogs in a form still work after that: nothing is rejected behind the test's back.
    ScriptedDialogs scripted;
    // This second script is now the current service and takes the call from the second form; the
    // first one has no steps left to lose.
    scripted.Answer(mrYes, "Speichern?");
    QDialog second;
    // The form closes itself with the answer to its message. exec() returns that value, so a late
    // rejection left over from the first form would show up as something other than mrYes.
    QTimer::singleShot(0, &second, [&second] {
        second.done(MessageDlg(QStringLiteral("Speichern?"), mtConfirmation, mbYesNo));
    });
    EXPECT_EQ(second.exec(), mrYes);
}

// A test that stays inside an event loop after such a failure ends the run with a message.
TEST(ScriptedDialogsDeathTest, AFailedTestStuckInAnEventLoopEndsTheRun)
{
    // In this style the death test runs in a newly started process and not in a bare fork, which
    // matters in a Qt program that may have other threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, which must end with code 1 and print the given
    // text. The rescue is set to one second, well ahead of the net at eight seconds, and the net
    // leaves with code 2, so the two endings cannot be confused.
    EXPECT_EXIT(
        {
            SetModalRescueSeconds(1);
            ScriptedDialogs dialogs;
            QEventLoop loop; // nothing ever quits it
            // Only there so that a broken rescue fails this test instead of hanging it.
            QTimer::singleShot(8000, [] { std::_Exit(2); });
            QTimer::singleShot(0, [] { MessageDlg(QStringLiteral("Nicht erwartet"), mtWarning, mbOK); });
            loop.exec();
        },
        ::testing::ExitedWithCode(1), "still inside an event loop");
}

TEST(ScriptedDialogs, UnusedAnswersFailAtTheEndAndThePreviousServiceReturns)
{
    ScriptedDialogs outer;
    outer.Answer(mrOk, "außen");
    // Unused steps are reported when the script is destroyed. The inner script therefore has its
    // own block inside the macro, so that its end falls within the statement being watched.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs inner;
            inner.Answer(mrYes, "nie gezeigt");
        },
        "containing \"nie gezeigt\" was never shown");
    // With the inner script gone, calls reach the outer one again. Its step is still waiting, and
    // the message below has to use it, or the outer script would report it as unused in turn.
    EXPECT_EQ(&Dialogs(), &outer);
    MessageDlg(QStringLiteral("außen"), mtInformation, mbOK);
    EXPECT_EQ(outer.ShownDialogs().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The classic calls

TEST(DialogCalls, MessageBoxFlagsBecomeTypeButtonsAndDefault)
{
    struct Case
    {
        unsigned flags;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
    };
    // The flags combine a button set, an icon and the position of the default button.
    // MB_DEFBUTTON2 with Yes/No gives No; with Retry/Cancel it gives Cancel. Without a position
    // the first button counts, so Abort/Retry/Ignore starts on Abort here, although
    // DefaultButtonOf picks Retry for the same set.
    const Case cases[] = {
        {MB_OK, mtCustom, mbOK, mbOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, mtConfirmation, mbYesNo, mbNo},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, mtWarning, mbYesNoCancel, mbCancel},
        {MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON2, mtError, mbRetry | mbCancel, mbCancel},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION, mtInformation, mbAbortRetryIgnore, mbAbort},
        {MB_OKCANCEL | MB_DEFBUTTON3, mtCustom, mbOKCancel, mbOK}, // no third button: the first
    };
    for (const Case& c : cases) {
        const TMessageRequest request =
            MessageBoxRequest(QStringLiteral("Text"), QStringLiteral("Titel"), c.flags);
        EXPECT_EQ(request.Type, c.type) << c.flags;
        EXPECT_EQ(request.Buttons, c.buttons) << c.flags;
        EXPECT_EQ(request.EffectiveDefaultButton(), c.defaultButton) << c.flags;
        EXPECT_EQ(request.EffectiveCaption(), QStringLiteral("Titel"));
    }

    ScriptedDialogs dialogs;
    // The ID constants serve as modal results too, so IDNO can be scripted like mrNo.
    dialogs.Answer(IDNO, "speichern?");
    // The text comes first and the caption second, and a caption given by the caller is kept in
    // the record instead of one derived from the icon.
    EXPECT_EQ(MessageBox(QStringLiteral("Daten speichern?"), QStringLiteral("Änderung speichern?"),
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(dialogs.ShownDialogs().front().Caption, QStringLiteral("Änderung speichern?"));
}

TEST(DialogCalls, ShowMessageAndPositionedMessages)
{
    // A message of type mtCustom has no caption of its own and takes the application's name, so
    // the test sets a known one.
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk).Answer(mrNo, "Update abbrechen?").Answer(mrNo);
    ShowMessage(QStringLiteral("Keine Datenaktualisierung notwendig!"));
    EXPECT_EQ(MessageDlgPos(QStringLiteral("Update abbrechen?"), mtConfirmation, mbYesNo, 0, 20, 50), mrNo);
    // The last argument names the default button; the check at the end finds No recorded instead
    // of a derived default.
    EXPECT_EQ(MessageDlg(QStringLiteral("Frage"), mtConfirmation, mbYesNoCancel, 0, mbNo), mrNo);

    const auto& shown = dialogs.ShownDialogs();
    EXPECT_EQ(shown.at(0).Type, mtCustom);
    EXPECT_EQ(shown.at(0).Caption, QCoreApplication::applicationName()); // custom carries the title
    EXPECT_EQ(shown.at(0).Buttons, mbOK);
    EXPECT_EQ(shown.at(2).DefaultButton, mbNo);
}

TEST(DialogCalls, DefaultAndEscapeButtons)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        // Empty when Escape has no button to press.
        std::optional<TMsgDlgBtn> escape;
    };
    // The default is Yes or OK where present, then Retry, then Abort. Escape goes to Cancel or No
    // but not to Abort: Abort/Ignore has a default button and still no escape button.
    const Case cases[] = {
        {mbYesNo, mbYes, mbNo},
        {mbOKCancel, mbOK, mbCancel},
        {mbYes | mbNo | mbAbort, mbYes, mbNo},
        {mbAbortRetryIgnore, mbRetry, std::nullopt},
        {mbAbortIgnore, mbAbort, std::nullopt},
        {mbYes | mbNo | mbAbort | mbYesToAll, mbYes, mbNo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultButtonOf(c.buttons), c.defaultButton) << c.buttons.toInt();
        EXPECT_EQ(EscapeButtonOf(c.buttons), c.escape) << c.buttons.toInt();
    }
    TMessageRequest request;
    request.Buttons = mbYesNo;
    request.DefaultButton = mbCancel; // not shown: the usual default instead
    EXPECT_EQ(request.EffectiveDefaultButton(), mbYes);
}

// ---------------------------------------------------------------------------------------------
// The Qt boxes, built as the service builds them but never executed

// A list in a message shows ten items; from the eleventh on, one line counts the rest.
TEST(DialogCalls, AMessageListShowsTenItemsAndCountsTheRest)
{
    // Numbers start at 1, so the number in the last item equals the count.
    const auto items = [](int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << QStringLiteral("Beleg Nr. %1").arg(i);
        return list;
    };
    // Up to ten items the list is shown as it is. With 11 items there are ten lines and "… und 1
    // weitere"; with 300 the last line counts 300 - 10 = 290.
    const struct
    {
        int count;
        qsizetype lines;
        const char* last;
    } cases[] = {
        {0, 0, ""},
        {1, 1, "Beleg Nr. 1"},
        {10, 10, "Beleg Nr. 10"},
        {11, 11, "… und 1 weitere"},
        {300, 11, "… und 290 weitere"},
    };
    for (const auto& c : cases) {
        const QStringList shown = MessageListLines(items(c.count));
        ASSERT_EQ(shown.size(), c.lines) << c.count;
        // An empty list gives no lines at all, and first() and last() must not be called on it.
        if (c.lines > 0) {
            EXPECT_EQ(shown.last(), QString::fromUtf8(c.last)) << c.count;
            EXPECT_EQ(shown.first(), QStringLiteral("Beleg Nr. 1"));
        }
        // The leading lines must be the items themselves, unchanged and in order. For 300 items
        // the first ten lines are compared; for none, two empty lists.
        EXPECT_EQ(shown.mid(0, std::min<qsizetype>(c.count, 10)), items(std::min(c.count, 10)));
    }
}

TEST(QtDialogs, EveryButtonHasItsGermanCaptionAndClassicResult)
{
    struct Case
    {
        TMsgDlgBtn button;
        const char* text;
        TModalResult result;
    };
    // The results are written as plain numbers, so a change to the named constants would be
    // noticed. Cancel and Abort share the caption "Abbrechen" but give 2 and 3, so a button's
    // result cannot be found from its text.
    const Case cases[] = {
        {mbYes, "Ja", 6},
        {mbNo, "Nein", 7},
        {mbOK, "OK", 1},
        {mbCancel, "Abbrechen", 2},
        {mbAbort, "Abbrechen", 3},
        {mbRetry, "Wiederholen", 4},
        {mbIgnore, "Ignorieren", 5},
        {mbAll, "Alle", 8},
        {mbNoToAll, "Nein für alle", 9},
        {mbYesToAll, "Ja für alle", 10},
        {mbClose, "Schließen", 11},
    };
    for (const Case& c : cases) {
        TMessageRequest request;
        request.Buttons = c.button;
        const std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
        // Fatal if wrong, since front() needs a button to be there.
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().front()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(ModalResultOfButton(box->buttons().front()), c.result) << c.text;
    }
    EXPECT_EQ(ModalResultOfButton(nullptr), mrCancel) << "a box closed without a button is cancelled";
}

TEST(QtDialogs, MessageBoxTitleIconTextAndButtons)
{
    struct Case
    {
        TMsgDlgType type;
        const char* title;
        QMessageBox::Icon icon;
    };
    // No caption is set in these requests, so the title follows from the type.
    const Case cases[] = {
        {mtWarning, "Warnung", QMessageBox::Warning},
        {mtError, "Fehler", QMessageBox::Critical},
        {mtInformation, "Information", QMessageBox::Information},
        {mtConfirmation, "Bestätigung", QMessageBox::Question},
    };
    for (const Case& c : cases) {
        TMessageRequest request;
        request.Type = c.type;
        const std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(box->icon(), c.icon);
    }

    TMessageRequest request;
    request.Type = mtConfirmation;
    // Line breaks come in both orders here, LF CR and CR LF. Each pair must become one break;
    // treating the characters singly would add empty lines.
    request.Text = QStringLiteral("<Interner Fehler>\n\rZeile 2\r\nZeile 3");
    request.Buttons = mbYes | mbNo | mbAbort;
    // Overrides the default that these buttons would otherwise have, which is Yes.
    request.DefaultButton = mbNo;
    request.Position = QPoint(120, 80);
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
    EXPECT_EQ(buttonTexts(*box),
              (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Ja"), QStringLiteral("Nein")}));
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "angle brackets are text, not markup";
    EXPECT_EQ(box->text(), QStringLiteral("<Interner Fehler>\nZeile 2\nZeile 3"));
    EXPECT_EQ(box->defaultButton(), buttonWithText(*box, QStringLiteral("Nein")));
    EXPECT_EQ(box->escapeButton(), buttonWithText(*box, QStringLiteral("Nein")));
    EXPECT_EQ(box->pos(), QPoint(120, 80));

    // A click ends the box with that button's result.
    box->open();
    // The box was shown with open(), which returns at once, unlike exec(), so the test can go on
    // to click the button itself.
    buttonWithText(*box, QStringLiteral("Abbrechen"))->click();
    EXPECT_EQ(ModalResultOfButton(box->clickedButton()), mrAbort);
}

// Whatever its text and title, a message box with its frame fits the available geometry of its
// screen (the tests' one screen of 1024 x 768), its buttons below the text and inside the box: a
// word wider than the screen is broken, a title wider than the screen leaves the box as wide as
// the screen, a text taller than the screen scrolls inside the box, a short one is shown as Qt
// lays it out. The box keeps this when it is shown again, as a question with Help is.
TEST(QtDialogs, AMessageFitsTheScreenAndALongTextScrolls)
{
    const auto lines = [](int count) {
        QStringList text;
        for (int i = 1; i <= count; ++i)
            text << QStringLiteral("Zeile %1: Müller, Hans ist dieser Kursdurchführung bereits zugewiesen")
                        .arg(i);
        return text.join(QStringLiteral("\r\n"));
    };
    const struct
    {
        const char* name;
        QString text;
        // The fixed cases are short enough or long enough to be certain. Whether 30 lines fit
        // depends on the font's height, so that case only has to satisfy the general checks.
        std::optional<bool> scrolls; // empty: as the font makes it
        QString caption = {};
    } cases[] = {
        {"3 Zeilen", lines(3), false},
        {"30 Zeilen", lines(30), std::nullopt},
        {"300 Zeilen", lines(300), true},
        {"ein Wort breiter als der Bildschirm",
         QStringLiteral("Die Datei kann nicht geschrieben werden: ") +
             QStringList(12, QStringLiteral("Abrechnungsunterlagen_Rehasport_2026")).join(QLatin1Char('_')),
         false},
        {"ein Titel breiter als der Bildschirm", lines(1), false,
         QStringList(8, QStringLiteral("Abrechnungsunterlagen Rehasport")).join(QLatin1Char(' '))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRequest request;
        request.Type = mtWarning;
        request.Caption = c.caption;
        request.Text = c.text;
        request.Buttons = mbOK | mbCancel;
        const std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
        // The second round hides and reshows the same box, which must neither lose its size nor be
        // fitted a second time.
        for (int show = 1; show <= 2; ++show) {
            SCOPED_TRACE(show);
            box->show();
            // Lets pending layout and resize events run, so that the sizes measured below are the
            // final ones.
            QCoreApplication::processEvents();
            const QRect room = box->screen()->availableGeometry();
            // For a window, pos() is the corner of the frame while size() leaves the frame out.
            // The frame's margins are added to get the whole area the box takes on the screen.
            const QRect outer(box->pos(), box->size().grownBy(WindowFrame(box.get())));
            EXPECT_TRUE(room.contains(outer))
                << outer.width() << " x " << outer.height() << " at " << outer.x() << "," << outer.y();
            auto* scroll = box->findChild<QScrollArea*>();
            // QMessageBox gives its text label this object name internally. The lookup depends on
            // it, hence the fatal check before the label is used.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // Fitting the screen is a matter of layout: the label must keep the full text as
            // DisplayText gives it, even where a long word is broken across lines.
            EXPECT_EQ(label->text(), DisplayText(c.text));
            if (c.scrolls) {
                EXPECT_EQ(scroll != nullptr, *c.scrolls);
            }
            // Measured in the box's own coordinates, as the buttons are below. Inside a scroll
            // area the label reaches past what is visible, so the area's lower edge replaces this
            // value then.
            int textBottom = label->mapTo(box.get(), QPoint(0, label->height())).y();
            if (scroll) {
                // Still one area after the second show, so the label was not wrapped in another.
                EXPECT_EQ(box->findChildren<QScrollArea*>().size(), 1);
                EXPECT_TRUE(scroll->isAncestorOf(label));
                // A maximum of 0 would mean that there is nothing to scroll and the area was not
                // needed.
                EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
                // The box takes the screen's height for the text, not the scroll area's minimum.
                EXPECT_EQ(outer.height(), room.height());
                // The lower limits are given in lines and characters of the label's font, 20 high
                // and 40 wide, so they hold for any font.
                EXPECT_GE(scroll->viewport()->height(), 20 * label->fontMetrics().lineSpacing());
                EXPECT_GE(scroll->viewport()->width(), 40 * label->fontMetrics().averageCharWidth());
                // The whole text scrolls into view: the label is as high as its wrapped lines.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                textBottom = scroll->mapTo(box.get(), QPoint(0, scroll->height())).y();
            }
            for (QAbstractButton* button : box->buttons()) {
                // Buttons sit inside nested widgets, so their corner is mapped to the box before
                // it is compared with the box and the text.
                const QRect r(button->mapTo(box.get(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(button->isVisible());
                EXPECT_TRUE(box->rect().contains(r)) << button->text().toStdString();
                EXPECT_GE(r.top(), textBottom) << button->text().toStdString();
            }
            box->hide();
        }
    }
}

TEST(QtDialogs, InputAndFileDialogs)
{
    // The fields are the caption, the prompt and the starting value, in that order.
    const TInputRequest input{QStringLiteral("Neue Etikette anlegen"),
                              QStringLiteral("Bezeichnung\r\nder Etikette"), QStringLiteral("Vorgabe")};
    const std::unique_ptr<QInputDialog> dialog = BuildInputDialog(input);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Neue Etikette anlegen"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Bezeichnung\nder Etikette"));
    EXPECT_EQ(dialog->textValue(), QStringLiteral("Vorgabe"));
    EXPECT_EQ(dialog->okButtonText(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->cancelButtonText(), QStringLiteral("Abbrechen"));

    TSaveDialog save;
    save.Title = QStringLiteral("Speicherort");
    // Each name and pattern pair becomes one Qt filter, with the patterns in brackets and blanks
    // in place of semicolons. A name that already ends in its pattern, as the third does, does not
    // get it twice; the brackets in "(JPG, PNG)" hold no pattern, so that name does.
    save.Filter = QStringLiteral("Alle zulässigen Dokumente|*.doc;*.pdf|Grafikdateien (JPG, PNG)|*.jpg;*.png|"
                                 "JPEG-Grafikdatei (*.jpg)|*.jpg|");
    // Counted from 1, so the third filter is the one at index 2 of Qt's list.
    save.FilterIndex = 3;
    save.DefaultExt = QStringLiteral("xml");
    save.OverwritePrompt = true;
    const QStringList expectedFilters{QStringLiteral("Alle zulässigen Dokumente (*.doc *.pdf)"),
                                      QStringLiteral("Grafikdateien (JPG, PNG) (*.jpg *.png)"),
                                      QStringLiteral("JPEG-Grafikdatei (*.jpg)")};
    EXPECT_EQ(QtNameFilters(save), expectedFilters);
    const std::unique_ptr<QFileDialog> files = BuildFileDialog(save);
    EXPECT_EQ(files->windowTitle(), QStringLiteral("Speicherort"));
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(files->nameFilters(), expectedFilters);
    EXPECT_EQ(files->selectedNameFilter(), expectedFilters.at(2));
    EXPECT_EQ(files->defaultSuffix(), QStringLiteral("xml"));
    // The Qt option has the opposite sense: it is set when no question about overwriting is
    // wanted.
    EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(files->labelText(QFileDialog::Reject), QStringLiteral("Abbrechen"));

    save.OverwritePrompt = false;
    EXPECT_TRUE(BuildFileDialog(save)->testOption(QFileDialog::DontConfirmOverwrite));
}

// The file list gives times of change and sizes in German, whatever language the workstation
// is set to (the tests run with the C locale as their system locale).
TEST(QtDialogs, FileListShowsGermanTimesAndSizes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Abrechnung.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2000 bytes divided by 1024 are 1.953, which the size column must show as "1,95 KiB" with a
    // German decimal comma.
    file.write(QByteArray(2000, 'x'));
    // The buffered bytes must be written before the time is set. Otherwise closing the file would
    // write them later and replace the chosen time with the current one.
    file.flush();
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2024, 12, 2), QTime(10, 15)), QFileDevice::FileModificationTime));
    file.close();
    // A fatal check inside the lambda leaves only the lambda, which is why it returns nothing; the
    // test then goes on with the second dialog.
    const auto check = [](QFileDialog& dialog) {
        // This is the object name of the detail list in Qt's own file dialog. A native system
        // dialog would have no such child.
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        // The file system model reads the folder in the background.
        QModelIndexList rows;
        // Tries up to 200 times with 10 ms between, about two seconds, and stops as soon as the
        // row is there. qWait keeps events running, without which the model's results would not
        // arrive.
        for (int i = 0; i < 200 && rows.isEmpty(); ++i) {
            QTest::qWait(10);
            // Starts at the first entry of the folder on view and asks for one exact match, so
            // entries of other folders in the model are not searched.
            rows = model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                QStringLiteral("Abrechnung.csv"), 1, Qt::MatchExactly);
        }
        ASSERT_EQ(rows.size(), 1);
        // In Qt's file system model column 3 is the time of change and column 1 the size.
        EXPECT_EQ(rows.first().siblingAtColumn(3).data().toString(), QStringLiteral("02.12.24 10:15"));
        EXPECT_EQ(rows.first().siblingAtColumn(1).data().toString(), QStringLiteral("1,95 KiB"));
    };
    TOpenDialog open;
    open.InitialDir = dir.path();
    // The temporary dialog lives until the end of the full expression, so it is still there while
    // check() waits on it.
    check(*BuildFileDialog(open));
    // The folder chooser lists the same way; here with the files shown.
    TFolderRequest folder;
    folder.Folder = dir.path();
    const std::unique_ptr<QFileDialog> folders = BuildFolderDialog(folder);
    // With folders only, the search for the CSV file would use up all its tries and fail.
    folders->setFileMode(QFileDialog::AnyFile);
    folders->setOption(QFileDialog::ShowDirsOnly, false);
    check(*folders);
}

namespace {

// Acts on the modal dialog once it is up, as a user would.
template <class Dialog> void whenShown(std::function<void(Dialog*)> act)
{
    // Call this before the code that opens the dialog, as that code blocks until the dialog
    // closes. The timer is on the heap because it must outlive this function; it fires in the
    // dialog's own event loop and goes away after the first match.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null both when no modal window is up and when it is of another kind, so
        // the timer simply tries again 5 ms later.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            // Stopped before acting, so that events run by the action cannot start it again. The
            // deletion is deferred because this lambda belongs to the timer and is still running.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

} // namespace

// The program's own service never shows a box with only an icon and a button: an exception without
// a message, or a message of blanks, is shown with a German text that says so.
TEST(QtDialogs, TheServiceShowsAFallbackForAMessageWithoutText)
{
    QtDialogService service;
    // The service is a local object, so it has to be replaced by the previous one before the test
    // returns. The checks in between are non-fatal and do not skip that step.
    DialogService* previous = SetDialogService(&service);
    const auto shownText = [](const std::function<void()>& show) {
        QString text;
        // Prepared first, because show() returns only when the box has been closed. Capturing the
        // text by reference works for the same reason: it is still in scope when the box appears.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            box->close();
        });
        show();
        return text;
    };
    const QString error =
        QStringLiteral("Es ist ein Fehler aufgetreten, zu dem keine nähere Beschreibung vorliegt.");
    // The program's own exception type and a standard one take the same path to the fallback.
    EXPECT_EQ(shownText([] { ShowException(Exception(QString())); }), error);
    EXPECT_EQ(shownText([] { ShowException(std::runtime_error("")); }), error);
    struct Case
    {
        TMsgDlgType type;
        QString text;
        QString shown;
    };
    // The fallback depends on the type: errors get the text about an error, other types the one
    // about a message. A tab alone counts as blank, and a real text is shown unchanged.
    const Case cases[] = {
        {mtWarning, QStringLiteral(" \r\n "), QStringLiteral("Zu dieser Meldung liegt kein Text vor.")},
        {mtConfirmation, QString(), QStringLiteral("Zu dieser Meldung liegt kein Text vor.")},
        {mtError, QStringLiteral("\t"), error},
        {mtError, QStringLiteral("Keine Verbindung"), QStringLiteral("Keine Verbindung")},
    };
    for (const Case& c : cases) {
        TMessageRequest request;
        request.Type = c.type;
        request.Text = c.text;
        EXPECT_EQ(shownText([&] { Dialogs().Message(request); }), c.shown) << c.text.toStdString();
    }
    SetDialogService(previous);
}

TEST(QtDialogs, TheServiceReturnsWhatTheUserChose)
{
    // Called directly and not installed, so the current service is not touched.
    QtDialogService service;
    TMessageRequest request;
    request.Type = mtConfirmation;
    request.Text = QStringLiteral("Änderungen Speichern?");
    request.Buttons = mbYes | mbNo | mbAbort;
    whenShown<QMessageBox>([](QMessageBox* box) { buttonWithText(*box, QStringLiteral("Nein"))->click(); });
    EXPECT_EQ(service.Message(request), mrNo);
    // Closing the box presses its escape button, which is No for Yes/No/Abort. The caller sees the
    // same result as from a click on No.
    whenShown<QMessageBox>([](QMessageBox* box) { box->close(); });
    EXPECT_EQ(service.Message(request), mrNo) << "the close box presses the escape button";

    TInputRequest input{QStringLiteral("Passwortvergabe"), QStringLiteral("Passwort:"), QString()};
    // The blanks around the entry must come back too: input is not trimmed.
    whenShown<QInputDialog>([](QInputDialog* dialog) {
        dialog->setTextValue(QStringLiteral(" neu "));
        dialog->accept();
    });
    EXPECT_TRUE(service.Input(input));
    EXPECT_EQ(input.Value, QStringLiteral(" neu "));
    // The new text is typed and then rejected, so the value must still be the one accepted in the
    // previous round.
    whenShown<QInputDialog>([](QInputDialog* dialog) {
        dialog->setTextValue(QStringLiteral("verworfen"));
        dialog->reject();
    });
    EXPECT_FALSE(service.Input(input));
    EXPECT_EQ(input.Value, QStringLiteral(" neu "));

    // A password is hidden as it is typed; other entries are shown.
    for (const bool password : {false, true}) {
        input.Password = password;
        // Starts with a mode that neither round expects, so a dialog that never came up would fail
        // the check.
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        whenShown<QInputDialog>([&](QInputDialog* dialog) {
            echo = dialog->findChild<QLineEdit*>()->echoMode();
            dialog->reject();
        });
        service.Input(input);
        EXPECT_EQ(echo, password ? QLineEdit::Password : QLineEdit::Normal);
    }
}

// ---------------------------------------------------------------------------------------------
// The exception boundary

namespace {

// Runs its action from inside event(), so that an exception thrown there travels through Qt's
// event delivery as one from a real handler would.
class Thrower : public QObject
{
public:
    // Must be set before a User event arrives, since calling an empty std::function throws an
    // exception of its own. It is read at delivery, so a posted event runs the action set by then.
    std::function<void()> action;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            action();
            return true;
        }
        return QObject::event(e);
    }
};

// Throws while showing a message, which puts a second exception on top of the one being reported.
// The other dialogs just count as cancelled.
class BrokenService : public DialogService
{
public:
    TModalResult Message(const TMessageRequest&) override { throw std::runtime_error("kein Bildschirm"); }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
};

} // namespace

TEST(ExceptionBoundary, SilentAbortIsSwallowedOtherErrorsAreShown)
{
    ScriptedDialogs dialogs; // nothing scripted for the abort: a dialog would fail the test
    // False means that the call did not run to its end, even if the reason was a silent abort;
    // true is kept for calls that completed.
    EXPECT_FALSE(CallGuarded([] { Abort(); }));
    EXPECT_TRUE(CallGuarded([] {}));
    EXPECT_TRUE(dialogs.ShownDialogs().empty());

    // The text is recorded as it was thrown, with its LF CR pair; line breaks are converted only
    // when a Qt box is built.
    dialogs.Answer(mrOk, mtError, "CheckStatus Fehler #1:\n\rServer weg")
        .Answer(mrOk, mtError, "std-Fehler")
        .Answer(mrOk, mtError, "Unbekannter Fehler");
    EXPECT_FALSE(CallGuarded(
        [] { throw EDatabaseError(QStringLiteral("CheckStatus Fehler #1:\n\rServer weg"), 2006); }));
    EXPECT_FALSE(CallGuarded([] { throw std::runtime_error("std-Fehler"); }));
    // A thrown number is no exception object and carries no text, so the general message is shown.
    EXPECT_FALSE(CallGuarded([] { throw 42; }));
    ASSERT_EQ(dialogs.ShownDialogs().size(), 3u);
    EXPECT_EQ(dialogs.ShownDialogs().front().Buttons, mbOK);
    EXPECT_EQ(dialogs.ShownDialogs().front().Text, QStringLiteral("CheckStatus Fehler #1:\n\rServer weg"));

    // In catch blocks: HandleException stays silent on aborts, ShowException always shows.
    dialogs.Answer(mrOk, mtError, "Operation abgebrochen");
    // One step for two calls: if this one showed a dialog, it would use up the answer and the next
    // would be unexpected.
    HandleException(EAbort());
    ShowException(EAbort());
    EXPECT_TRUE(dialogs.AllUsed());
}

TEST(ExceptionBoundary, NothingEscapesTheEventLoop)
{
    // The remaining checks need this application class. With a plain QApplication an exception
    // from a handler would pass straight through to the sender.
    ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "beim Senden").Answer(mrOk, mtError, "im Timer");

    Thrower thrower;
    thrower.action = [] { throw Exception(QStringLiteral("beim Senden")); };
    QEvent sent(QEvent::User);
    // sendEvent delivers at once, so the throw happens inside this call. The event can therefore
    // be on the stack, while the posted one below belongs to Qt and must be on the heap.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &sent));

    thrower.action = [] { Abort(); };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        // Set before the throw, to prove that the callback ran even though it did not finish.
        timerRan = true;
        throw Exception(QStringLiteral("im Timer"));
    });
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    // A second pass, in case the posted event and the timer are not both handled in the first. It
    // also shows that the loop still works after an exception.
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    EXPECT_TRUE(timerRan);
    // Exactly two texts: the abort that was posted in between leaves no trace.
    EXPECT_EQ(dialogs.Texts(), (QStringList{QStringLiteral("beim Senden"), QStringLiteral("im Timer")}));

    // Even a failing error box stays inside.
    BrokenService broken;
    // Replaces the script for the next call only and is taken out again before it goes out of
    // scope, so the script is current once more when the test ends.
    DialogService* previous = SetDialogService(&broken);
    EXPECT_NO_THROW(CallGuarded([] { throw Exception(QStringLiteral("x")); }));
    SetDialogService(previous);
}

/*
 * Stands in for the program's dialogs during a test: it answers message boxes, inputs and file or
 * folder choosers from a queue and records what was asked. The queueing methods append steps, and
 * a request from the program takes the front one and compares it, so the script must follow the
 * order in which the dialogs appear. A request with no fitting step fails the test, gets a
 * cautious answer and starts a timer that closes modal windows left open. An instance serves from
 * construction to destruction, when it reports unused steps and puts the previous service back.
 */
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int modalRescueSeconds = 10;

// The test currently running, to tell a rescue left over from a finished test.
const ::testing::TestInfo* currentTest()
{
    return ::testing::UnitTest::GetInstance()->current_test_info();
}

bool closeModalWidgets()
{
    bool closed = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->isModal())
            continue;
        // reject() makes a running exec() return as cancelled; other modal widgets have no such
        // result and are just closed.
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
        closed = true;
    }
    return closed;
}

// After a dialog failed the test inside a modal loop, the code under test has taken the safe
// answer and usually keeps its own form open, waiting for a click the test will never give.
// The rescue rejects every modal window, so that each exec() returns and the failing test
// ends; while that test still sits in an event loop after modalRescueSeconds, the run ends
// there, so a CI run never waits for the test timeout. Passing tests never start it.
void rescueModalLoops()
{
    // At loop level 0 no exec() is running that could hang, and without a QApplication there are
    // no widgets to close.
    if (QThread::currentThread()->loopLevel() == 0 ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Static because the timer's handler captures nothing and outlives this call. One timer serves
    // all rescues: a later failure sets the test and the start time anew and runs it again.
    static QTimer* timer = nullptr;
    static QElapsedTimer since;
    static const ::testing::TestInfo* test = nullptr;
    test = currentTest();
    since.start();
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [] {
            // The failed test is over, so the timer stops before it could close windows of the
            // next one.
            if (currentTest() != test) {
                timer->stop();
                return;
            }
            // Done again on every tick, since code that gets its answer may open a further modal
            // window. With modalRescueSeconds at 10, the run ends on the first tick inside a loop
            // more than 10000 ms after the clock last started.
            closeModalWidgets();
            // Back in the test body (processEvents only): nothing is stuck.
            if (QThread::currentThread()->loopLevel() == 0)
                since.start();
            else if (since.elapsed() > qint64(modalRescueSeconds) * 1000) {
                std::fprintf(stderr,
                             "\nThe test %s.%s is still inside an event loop %d s after an unexpected "
                             "dialog failed it; ending the test run.\n",
                             test ? test->test_suite_name() : "?", test ? test->name() : "?",
                             modalRescueSeconds);
                // _Exit need not flush the stdio buffers, so without these calls output written so
                // far could be lost.
                std::fflush(stderr);
                std::fflush(stdout);
                std::_Exit(1);
            }
        });
    }
    // The failing call itself may run in the middle of its form's handler: reject the form
    // once control is back in the loop.
    timer->start();
}

const char* kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::MessageKind:
        return "message";
    case ScriptedDialogs::InputKind:
        return "input box";
    case ScriptedDialogs::FolderKind:
        return "folder chooser";
    case ScriptedDialogs::OpenFileKind:
        return "open-file chooser";
    case ScriptedDialogs::SaveFileKind:
        return "save-file chooser";
    }
    return "dialog";
}

QString describe(const ScriptedDialogs::Shown& shown)
{
    return QStringLiteral("%1 \"%2\" (caption \"%3\")")
        .arg(QLatin1String(kindName(shown.DialogKind)), shown.Text, shown.Caption);
}

TModalResult safeAnswer(TMsgDlgButtons buttons)
{
    // The first button present in this order wins: a box with Yes and No gets No, one with only OK
    // gets OK. A box with none of the five, such as Yes alone, gets mrCancel.
    for (TMsgDlgBtn button : {mbCancel, mbNo, mbAbort, mbClose, mbOK}) {
        if (buttons.testFlag(button))
            return ModalResultOf(button);
    }
    return mrCancel;
}

} // namespace

DialogMatch::DialogMatch(const char* substring) : m_substring(QString::fromUtf8(substring)) {}

DialogMatch::DialogMatch(const QString& substring) : m_substring(substring) {}

DialogMatch::DialogMatch(const QRegularExpression& pattern) : m_pattern(pattern), m_isPattern(true) {}

bool DialogMatch::Matches(const QString& text) const
{
    if (m_isPattern)
        return m_pattern.match(text).hasMatch();
    return text.contains(m_substring);
}

QString DialogMatch::Describe() const
{
    if (m_isPattern)
        return QStringLiteral("matching /%1/").arg(m_pattern.pattern());
    if (m_substring.isEmpty())
        return QStringLiteral("(any text)");
    return QStringLiteral("containing \"%1\"").arg(m_substring);
}

// The service in place before is kept for the destructor, so instances may be nested as long as
// they are destroyed in reverse order.
ScriptedDialogs::ScriptedDialogs() : m_previous(SetDialogService(this)) {}

ScriptedDialogs::~ScriptedDialogs()
{
    VerifyAllUsed();
    SetDialogService(m_previous);
}

ScriptedDialogs::Step& ScriptedDialogs::queue(Kind kind, Match text)
{
    Step& step = m_script.emplace_back();
    step.DialogKind = kind;
    step.Text = std::move(text);
    return step;
}

ScriptedDialogs& ScriptedDialogs::queueConfirm(Kind kind, Match text, const QString& answer, int filterIndex)
{
    Step& step = queue(kind, std::move(text));
    // This flag separates an answer from a cancel: the Cancel methods queue a step without setting
    // it, and confirmed then reports a dismissed dialog.
    step.Confirm = true;
    step.Answer = answer;
    step.FilterIndex = filterIndex;
    return *this;
}

ScriptedDialogs& ScriptedDialogs::Answer(TModalResult result, Match text)
{
    queue(MessageKind, std::move(text)).Result = result;
    return *this;
}

ScriptedDialogs& ScriptedDialogs::Answer(TModalResult result, TMsgDlgType type, Match text)
{
    Step& step = queue(MessageKind, std::move(text));
    step.Type = type;
    step.Result = result;
    return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerInput(const QString& text, Match prompt)
{
    return queueConfirm(InputKind, std::move(prompt), text);
}

ScriptedDialogs& ScriptedDialogs::CancelInput(Match prompt)
{
    queue(InputKind, std::move(prompt));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerFolder(const QString& folder, Match caption)
{
    return queueConfirm(FolderKind, std::move(caption), folder);
}

ScriptedDialogs& ScriptedDialogs::CancelFolder(Match caption)
{
    queue(FolderKind, std::move(caption));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerOpenFile(const QString& path, Match title)
{
    return queueConfirm(OpenFileKind, std::move(title), path);
}

ScriptedDialogs& ScriptedDialogs::AnswerSaveFile(const QString& path, int filterIndex, Match title)
{
    return queueConfirm(SaveFileKind, std::move(title), path, filterIndex);
}

ScriptedDialogs& ScriptedDialogs::CancelFile(Match title)
{
    // The step is queued as an open-file chooser, yet the flag lets take accept a save-file
    // chooser too.
    queue(OpenFileKind, std::move(title)).AnyFileKind = true;
    return *this;
}

QStringList ScriptedDialogs::Texts() const
{
    QStringList texts;
    for (const Shown& shown : m_shown)
        texts.append(shown.Text);
    return texts;
}

void ScriptedDialogs::VerifyAllUsed()
{
    for (const Step& step : m_script) {
        ADD_FAILURE() << "Scripted " << kindName(step.DialogKind) << " " << step.Text.Describe().toStdString()
                      << " was never shown";
    }
    // Emptied so that a test calling this itself does not get the same failures again from the
    // destructor.
    m_script.clear();
}

// Hands out the front step if it fits. Otherwise it adds a non-fatal failure, the test goes on
// running, and the caller has to answer without a script.
std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(const Shown& shown)
{
    if (m_script.empty()) {
        ADD_FAILURE() << "Unexpected " << describe(shown).toStdString();
        rescueModalLoops();
        return std::nullopt;
    }
    // A mismatch uses the step up, so that one dialog out of place is reported once.
    const Step next = m_script.front();
    m_script.pop_front();
    const bool kindMatches =
        next.DialogKind == shown.DialogKind ||
        (next.AnyFileKind && (shown.DialogKind == OpenFileKind || shown.DialogKind == SaveFileKind));
    // Choosers and inputs may be matched by their caption as well; for a message box only the text
    // counts, so a match on its caption alone fails.
    const bool textMatches = next.Text.Matches(shown.Text) ||
                             (shown.DialogKind != MessageKind && next.Text.Matches(shown.Caption));
    if (!kindMatches || !textMatches || (next.Type && *next.Type != shown.Type)) {
        ADD_FAILURE() << "Unexpected " << describe(shown).toStdString() << "; the script expects the "
                      << kindName(next.DialogKind) << " " << next.Text.Describe().toStdString();
        rescueModalLoops();
        return std::nullopt;
    }
    return next;
}

TModalResult ScriptedDialogs::Message(const TMessageRequest& request)
{
    Shown shown;
    shown.DialogKind = MessageKind;
    shown.Type = request.Type;
    shown.Caption = request.EffectiveCaption();
    shown.Text = request.Text;
    shown.Buttons = request.Buttons;
    shown.DefaultButton = request.EffectiveDefaultButton();
    for (TMsgDlgBtn button : AllMsgDlgButtons())
        if (request.Buttons.testFlag(button))
            shown.ButtonCaptions << request.CaptionOf(button);
    shown.Result = safeAnswer(request.Buttons);
    ExpectMessageHasText(request);
    if (const std::optional<Step> step = take(shown)) {
        // A step that fits can still hold a result the box cannot give: mrYes scripted for a box
        // with only OK fails the test, and the box returns its safe answer, OK.
        const std::optional<TMsgDlgBtn> button = ButtonOfModalResult(step->Result);
        if (button && request.Buttons.testFlag(*button)) {
            shown.Result = step->Result;
        } else {
            ADD_FAILURE() << "Scripted answer " << step->Result << " is no button of "
                          << describe(shown).toStdString();
            rescueModalLoops();
        }
    }
    m_shown.push_back(shown);
    return shown.Result;
}

// Shared by inputs and choosers. A scripted cancel fits without a failure but is reset to nothing,
// so callers need only test for a value; the dialog is recorded in either case.
std::optional<ScriptedDialogs::Step> ScriptedDialogs::confirmed(Shown shown)
{
    std::optional<Step> step = take(shown);
    if (step && step->Confirm) {
        shown.Confirmed = true;
        shown.Answer = step->Answer;
    } else {
        step.reset();
    }
    m_shown.push_back(shown);
    return step;
}

bool ScriptedDialogs::Input(TInputRequest& request)
{
    Shown shown;
    shown.DialogKind = InputKind;
    shown.Caption = request.Caption;
    shown.Text = request.Prompt;
    shown.Value = request.Value;
    shown.Password = request.Password;
    const std::optional<Step> step = confirmed(shown);
    if (step)
        request.Value = step->Answer;
    return step.has_value();
}

bool ScriptedDialogs::SelectFolder(TFolderRequest& request)
{
    Shown shown;
    shown.DialogKind = FolderKind;
    shown.Caption = request.Caption;
    shown.Text = request.Caption;
    shown.Value = request.Folder;
    const std::optional<Step> step = confirmed(shown);
    if (step)
        request.Folder = step->Answer;
    return step.has_value();
}

bool ScriptedDialogs::ChooseFile(TFileDialog& request)
{
    Shown shown;
    shown.DialogKind = request.DialogKind == TFileDialog::Save ? SaveFileKind : OpenFileKind;
    shown.Caption = request.Title;
    shown.Text = request.Title;
    shown.Value = request.FileName;
    shown.Filter = request.Filter;
    const std::optional<Step> step = confirmed(shown);
    if (step) {
        request.FileName = step->Answer;
        // An index of 0 or below leaves the one the request came with.
        if (step->FilterIndex > 0)
            request.FilterIndex = step->FilterIndex;
    }
    return step.has_value();
}

void ExpectMessageHasText(const TMessageRequest& request)
{
    // A box with only an icon and a button tells the user nothing, whether the test scripted an
    // answer for it or not.
    if (request.Text.trimmed().isEmpty())
        ADD_FAILURE() << "A message without a text (caption \"" << request.EffectiveCaption().toStdString()
                      << "\")";
}

int SetModalRescueSeconds(int seconds)
{
    // The timer's handler reads this variable on each tick, so a new limit also applies to a
    // rescue already running; the returned value lets a caller restore the old one.
    const int previous = modalRescueSeconds;
    modalRescueSeconds = seconds;
    return previous;
}

// Its script stays empty, so a dialog that reaches it fails the running test. It is installed
// before the tests run, so that a ScriptedDialogs made in a test finds it as the previous service
// and hands back to it.
void InstallUnexpectedDialogGuard()
{
    // Lives until the process ends; it never restores anything.
    static ScriptedDialogs* guard = new ScriptedDialogs;
    (void)guard;
}

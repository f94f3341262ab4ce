#pragma once

#include "platform/dialogs.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// A matcher on the text of a scripted dialog: a substring or a regular expression; empty matches anything.
class DialogMatch
{
public:
    DialogMatch() = default;
    DialogMatch(const char* substring);
    DialogMatch(const QString& substring);
    DialogMatch(const QRegularExpression& pattern);
    bool Matches(const QString& text) const;
    QString Describe() const;

private:
    QString m_substring;
    QRegularExpression m_pattern;
    bool m_isPattern = false;
};

// Answers dialogs from a script while it is alive and restores the previous service afterwards.
//
//   ScriptedDialogs dialogs;
//   dialogs.Answer(mrYes, "löschen?");          // next message must contain "löschen?"
//   dialogs.AnswerInput("0815");                // next input box gets "0815" and OK
//   ... run the code ...
//   EXPECT_EQ(dialogs.ShownDialogs().size(), 2u);
//
// A dialog that is not the next one scripted, or that has nothing scripted, fails the test and
// gets a safe answer (Cancel, No, Abort; input and choosers cancelled); a mismatch uses up the
// scripted step. A message without a text fails the test even where it was scripted. Answers
// left unused when the script ends fail the test as well. When such a dialog comes up inside a
// modal loop (a form shown with exec()), every modal window is rejected once control is back in
// the loop, so the failing test ends instead of waiting for a click; if the test is still inside
// an event loop some seconds later, the test run ends there with a message.
class ScriptedDialogs : public DialogService
{
public:
    enum Kind
    {
        MessageKind,
        InputKind,
        FolderKind,
        OpenFileKind,
        SaveFileKind
    };

    // What a shown dialog looked like and what it was answered.
    struct Shown
    {
        Kind DialogKind = MessageKind;
        TMsgDlgType Type = mtCustom;
        QString Caption; // the caption the user sees (type title when the caller gave none)
        QString Text;    // message text, input prompt, chooser title
        TMsgDlgButtons Buttons;
        std::optional<TMsgDlgBtn> DefaultButton;
        QStringList ButtonCaptions; // the captions of the shown buttons, in their order
        QString Value;              // input default, starting folder, proposed file name
        QString Filter;
        TModalResult Result = mrNone;
        QString Answer; // the text, folder or file given back
        bool Confirmed = false;
        bool Password = false; // an input box that hides what is typed
    };

    using Match = DialogMatch;

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The next message (text matched) is answered with result, which must be one of its buttons.
    ScriptedDialogs& Answer(TModalResult result, Match text = {});
    // The next message must also be of this type.
    ScriptedDialogs& Answer(TModalResult result, TMsgDlgType type, Match text = {});
    // The next input box (prompt or caption matched) gets the text and OK, or is cancelled.
    ScriptedDialogs& AnswerInput(const QString& text, Match prompt = {});
    ScriptedDialogs& CancelInput(Match prompt = {});
    ScriptedDialogs& AnswerFolder(const QString& folder, Match caption = {});
    ScriptedDialogs& CancelFolder(Match caption = {});
    // File choosers: the path, and for a chooser with filters the 1-based filter chosen (0 keeps it).
    ScriptedDialogs& AnswerOpenFile(const QString& path, Match title = {});
    ScriptedDialogs& AnswerSaveFile(const QString& path, int filterIndex = 0, Match title = {});
    ScriptedDialogs& CancelFile(Match title = {});

    const std::vector<Shown>& ShownDialogs() const { return m_shown; }
    // The texts of the dialogs shown so far, in order.
    QStringList Texts() const;
    bool AllUsed() const { return m_script.empty(); }
    // Fails the test for each answer not used yet and forgets them.
    void VerifyAllUsed();

    TModalResult Message(const TMessageRequest& request) override;
    bool Input(TInputRequest& request) override;
    bool SelectFolder(TFolderRequest& request) override;
    bool ChooseFile(TFileDialog& request) override;

private:
    struct Step
    {
        Kind DialogKind = MessageKind;
        Match Text;
        std::optional<TMsgDlgType> Type;
        TModalResult Result = mrNone;
        bool Confirm = false;
        QString Answer;
        int FilterIndex = 0;
        bool AnyFileKind = false; // CancelFile answers open and save choosers alike
    };

    // The scripted step for a dialog, or nullopt after failing the test.
    std::optional<Step> take(const Shown& shown);
    // Records an input box or chooser; the scripted step when it confirms, else nullopt.
    std::optional<Step> confirmed(Shown shown);
    Step& queue(Kind kind, Match text);
    ScriptedDialogs& queueConfirm(Kind kind, Match text, const QString& answer, int filterIndex = 0);

    std::deque<Step> m_script;
    std::vector<Shown> m_shown;
    DialogService* m_previous = nullptr;
};

// Fails the test for a message without a text (only an icon and a button): a fault of the program.
// ScriptedDialogs checks every message; a test's own dialog service calls it for each message.
void ExpectMessageHasText(const TMessageRequest& request);

// Installs, for the whole test run, a service that fails any dialog no script expects, so that
// a forgotten dialog fails its test instead of waiting for a click that never comes.
void InstallUnexpectedDialogGuard();

// How long a failed test may stay inside an event loop before the run is ended (default 10 s);
// returns the previous value.
int SetModalRescueSeconds(int seconds);

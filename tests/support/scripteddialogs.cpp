#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

const char* kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::MessageKind: return "message";
    case ScriptedDialogs::InputKind: return "input box";
    case ScriptedDialogs::FolderKind: return "folder chooser";
    case ScriptedDialogs::OpenFileKind: return "open-file chooser";
    case ScriptedDialogs::SaveFileKind: return "save-file chooser";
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
    for (TMsgDlgBtn button : {mbCancel, mbNo, mbAbort, mbClose, mbOK}) {
        if (buttons.testFlag(button))
            return ModalResultOf(button);
    }
    return mrCancel;
}

} // namespace

DialogMatch::DialogMatch(const char* substring)
    : m_substring(QString::fromUtf8(substring))
{
}

DialogMatch::DialogMatch(const QString& substring)
    : m_substring(substring)
{
}

DialogMatch::DialogMatch(const QRegularExpression& pattern)
    : m_pattern(pattern), m_isPattern(true)
{
}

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

ScriptedDialogs::ScriptedDialogs()
    : m_previous(SetDialogService(this))
{
}

ScriptedDialogs::~ScriptedDialogs()
{
    VerifyAllUsed();
    SetDialogService(m_previous);
}

ScriptedDialogs& ScriptedDialogs::queue(Step step)
{
    m_script.push_back(std::move(step));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::Answer(TModalResult result, Match text)
{
    Step step;
    step.DialogKind = MessageKind;
    step.Text = std::move(text);
    step.Result = result;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::Answer(TModalResult result, TMsgDlgType type, Match text)
{
    Step step;
    step.DialogKind = MessageKind;
    step.Text = std::move(text);
    step.Type = type;
    step.Result = result;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::AnswerInput(const QString& text, Match prompt)
{
    Step step;
    step.DialogKind = InputKind;
    step.Text = std::move(prompt);
    step.Confirm = true;
    step.Answer = text;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::CancelInput(Match prompt)
{
    Step step;
    step.DialogKind = InputKind;
    step.Text = std::move(prompt);
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::AnswerFolder(const QString& folder, Match caption)
{
    Step step;
    step.DialogKind = FolderKind;
    step.Text = std::move(caption);
    step.Confirm = true;
    step.Answer = folder;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::CancelFolder(Match caption)
{
    Step step;
    step.DialogKind = FolderKind;
    step.Text = std::move(caption);
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::AnswerOpenFile(const QString& path, Match title)
{
    Step step;
    step.DialogKind = OpenFileKind;
    step.Text = std::move(title);
    step.Confirm = true;
    step.Answer = path;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::AnswerSaveFile(const QString& path, int filterIndex, Match title)
{
    Step step;
    step.DialogKind = SaveFileKind;
    step.Text = std::move(title);
    step.Confirm = true;
    step.Answer = path;
    step.FilterIndex = filterIndex;
    return queue(std::move(step));
}

ScriptedDialogs& ScriptedDialogs::CancelFile(Match title)
{
    Step step;
    step.DialogKind = OpenFileKind;
    step.AnyFileKind = true;
    step.Text = std::move(title);
    return queue(std::move(step));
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
    m_script.clear();
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(const Shown& shown)
{
    if (m_script.empty()) {
        ADD_FAILURE() << "Unexpected " << describe(shown).toStdString();
        return std::nullopt;
    }
    // A mismatch uses the step up, so that one dialog out of place is reported once.
    const Step next = m_script.front();
    m_script.pop_front();
    const bool kindMatches = next.DialogKind == shown.DialogKind
        || (next.AnyFileKind && (shown.DialogKind == OpenFileKind || shown.DialogKind == SaveFileKind));
    const bool textMatches = next.Text.Matches(shown.Text)
        || (shown.DialogKind != MessageKind && next.Text.Matches(shown.Caption));
    if (!kindMatches || !textMatches || (next.Type && *next.Type != shown.Type)) {
        ADD_FAILURE() << "Unexpected " << describe(shown).toStdString() << "; the script expects the "
                      << kindName(next.DialogKind) << " " << next.Text.Describe().toStdString();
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
    shown.Result = safeAnswer(request.Buttons);
    if (const std::optional<Step> step = take(shown)) {
        const std::optional<TMsgDlgBtn> button = ButtonOfModalResult(step->Result);
        if (button && request.Buttons.testFlag(*button)) {
            shown.Result = step->Result;
        } else {
            ADD_FAILURE() << "Scripted answer " << step->Result << " is no button of "
                          << describe(shown).toStdString();
        }
    }
    m_shown.push_back(shown);
    return shown.Result;
}

bool ScriptedDialogs::Input(TInputRequest& request)
{
    Shown shown;
    shown.DialogKind = InputKind;
    shown.Caption = request.Caption;
    shown.Text = request.Prompt;
    shown.Value = request.Value;
    if (const std::optional<Step> step = take(shown)) {
        shown.Confirmed = step->Confirm;
        if (step->Confirm) {
            shown.Answer = step->Answer;
            request.Value = step->Answer;
        }
    }
    m_shown.push_back(shown);
    return shown.Confirmed;
}

bool ScriptedDialogs::SelectFolder(TFolderRequest& request)
{
    Shown shown;
    shown.DialogKind = FolderKind;
    shown.Caption = request.Caption;
    shown.Text = request.Caption;
    shown.Value = request.Folder;
    if (const std::optional<Step> step = take(shown)) {
        shown.Confirmed = step->Confirm;
        if (step->Confirm) {
            shown.Answer = step->Answer;
            request.Folder = step->Answer;
        }
    }
    m_shown.push_back(shown);
    return shown.Confirmed;
}

bool ScriptedDialogs::ChooseFile(TFileDialog& request)
{
    Shown shown;
    shown.DialogKind = request.DialogKind == TFileDialog::Save ? SaveFileKind : OpenFileKind;
    shown.Caption = request.Title;
    shown.Text = request.Title;
    shown.Value = request.FileName;
    shown.Filter = request.Filter;
    if (const std::optional<Step> step = take(shown)) {
        shown.Confirmed = step->Confirm;
        if (step->Confirm) {
            shown.Answer = step->Answer;
            request.FileName = step->Answer;
            if (step->FilterIndex > 0)
                request.FilterIndex = step->FilterIndex;
        }
    }
    m_shown.push_back(shown);
    return shown.Confirmed;
}

void InstallUnexpectedDialogGuard()
{
    // Lives until the process ends; it never restores anything.
    static ScriptedDialogs* guard = new ScriptedDialogs;
    (void)guard;
}

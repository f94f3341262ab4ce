/*
 * Turns the classic dialog calls into request structures and passes them to one replaceable
 * DialogService. Each call fills a request, Dialogs() picks the installed service or the built-in
 * Qt one, and the answer comes back as a modal result, a confirmation flag or text written into
 * the request. The helpers beside them settle what a request leaves open: button captions, the
 * title, and the buttons for Enter and Escape. The installed service is global state shared by all
 * these calls.
 */
#include "platform/dialogs.h"

#include "platform/qtdialogs.h"

#include <QGuiApplication>

namespace {
// Not owned: nothing here deletes an installed service, so it must stay alive until another one
// replaces it.
DialogService* g_service = nullptr;

DialogService& qtService()
{
    // Built on first use, so no Qt service is created as long as another one is installed.
    static QtDialogService service;
    return service;
}
} // namespace

const std::vector<TMsgDlgBtn>& AllMsgDlgButtons()
{
    // A button missing from this list is not found by ButtonOfModalResult() nor by the fallback
    // search in DefaultButtonOf().
    static const std::vector<TMsgDlgBtn> all{mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                             mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};
    return all;
}

TModalResult ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone; // help never closes the box
    case mbClose:
        return mrClose;
    }
    return mrNone;
}

std::optional<TMsgDlgBtn> ButtonOfModalResult(TModalResult result)
{
    for (TMsgDlgBtn button : AllMsgDlgButtons()) {
        // Help maps to mrNone, so without this exclusion mrNone would come back as the Help
        // button.
        if (button != mbHelp && ModalResultOf(button) == result)
            return button;
    }
    return std::nullopt;
}

QString ButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return QStringLiteral("Ja");
    case mbNo:
        return QStringLiteral("Nein");
    case mbOK:
        return QStringLiteral("OK");
    case mbCancel:
        return QStringLiteral("Abbrechen");
    case mbAbort:
        return QStringLiteral("Abbrechen");
    case mbRetry:
        return QStringLiteral("Wiederholen");
    case mbIgnore:
        return QStringLiteral("Ignorieren");
    case mbAll:
        return QStringLiteral("Alle");
    case mbNoToAll:
        return QStringLiteral("Nein für alle");
    case mbYesToAll:
        return QStringLiteral("Ja für alle");
    case mbHelp:
        return QStringLiteral("Hilfe");
    case mbClose:
        return QStringLiteral("Schließen");
    }
    return QString();
}

QString MessageTypeTitle(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warnung");
    case mtError:
        return QStringLiteral("Fehler");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Bestätigung");
    case mtCustom:
        break;
    }
    return QGuiApplication::applicationDisplayName();
}

TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn preferred : {mbOK, mbYes, mbRetry}) {
        if (buttons.testFlag(preferred))
            return preferred;
    }
    // Reached by sets such as mbAbortIgnore, which gives mbAbort; an empty set falls through to
    // mbOK.
    for (TMsgDlgBtn button : AllMsgDlgButtons()) {
        if (buttons.testFlag(button))
            return button;
    }
    return mbOK;
}

std::optional<TMsgDlgBtn> EscapeButtonOf(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn preferred : {mbCancel, mbNo, mbOK}) {
        if (buttons.testFlag(preferred))
            return preferred;
    }
    // A set such as mbAbortRetryIgnore ends here, as it has none of the three.
    return std::nullopt;
}

QString TMessageRequest::EffectiveCaption() const
{
    return Caption.isEmpty() ? MessageTypeTitle(Type) : Caption;
}

QString TMessageRequest::CaptionOf(TMsgDlgBtn button) const
{
    // The first entry for a button wins, even when its caption is empty.
    for (const auto& [b, caption] : ButtonCaptions)
        if (b == button)
            return caption;
    return ButtonCaption(button);
}

TMsgDlgBtn TMessageRequest::EffectiveDefaultButton() const
{
    // A wish for a button that is not shown is ignored: mbCancel with mbYesNo gives mbYes.
    if (DefaultButton && Buttons.testFlag(*DefaultButton))
        return *DefaultButton;
    return DefaultButtonOf(Buttons);
}

QList<std::pair<QString, QString>> TFileDialog::FilterPairs() const
{
    QList<std::pair<QString, QString>> pairs;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Steps over whole pairs: "A|*.a|B" yields only A with *.a, since B has no pattern after it.
    // An empty filter splits into one empty part and yields no pair.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Drops the empty pair that a doubled separator at the end produces, as in "A|*.a||".
        if (parts.at(i).isEmpty() && parts.at(i + 1).isEmpty())
            continue;
        pairs.append({parts.at(i), parts.at(i + 1)});
    }
    return pairs;
}

DialogService::~DialogService() = default;

DialogService& Dialogs()
{
    return g_service ? *g_service : qtService();
}

DialogService* SetDialogService(DialogService* service)
{
    DialogService* previous = g_service;
    g_service = service;
    return previous;
}

// The help context is not used. DefaultButton stays empty, which leaves the choice to
// EffectiveDefaultButton().
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/)
{
    TMessageRequest request;
    request.Type = type;
    request.Text = text;
    request.Buttons = buttons;
    return Dialogs().Message(request);
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/,
                        TMsgDlgBtn defaultButton)
{
    TMessageRequest request;
    request.Type = type;
    request.Text = text;
    request.Buttons = buttons;
    request.DefaultButton = defaultButton;
    return Dialogs().Message(request);
}

TModalResult MessageDlgPos(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/,
                           int x, int y)
{
    TMessageRequest request;
    request.Type = type;
    request.Text = text;
    request.Buttons = buttons;
    request.Position = QPoint(x, y);
    return Dialogs().Message(request);
}

void ShowMessage(const QString& text)
{
    TMessageRequest request;
    // The custom type has no title of its own, so the box carries the application's display name.
    request.Type = mtCustom;
    request.Text = text;
    request.Buttons = mbOK;
    Dialogs().Message(request);
}

QStringList MessageListLines(const QStringList& Items)
{
    if (Items.size() <= MessageListShown)
        return Items;
    // Here the list is longer than the limit, so first() stays in range: 13 items give ten lines
    // and "… und 3 weitere".
    QStringList lines = Items.first(MessageListShown);
    lines << QStringLiteral("… und %1 weitere").arg(Items.size() - MessageListShown);
    return lines;
}

// Reads three hex digits of the flags: the lowest picks the buttons, the next the icon, the third
// the default button. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, which gives Yes and No,
// type mtConfirmation and, with index 1, No as the default. Unknown button or icon digits fall
// back to a lone OK and to mtCustom.
TMessageRequest MessageBoxRequest(const QString& text, const QString& caption, unsigned flags)
{
    // Buttons in the order the default-button flags count them.
    std::vector<TMsgDlgBtn> order;
    switch (flags & 0xFu) {
    case MB_OKCANCEL:
        order = {mbOK, mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        order = {mbAbort, mbRetry, mbIgnore};
        break;
    case MB_YESNOCANCEL:
        order = {mbYes, mbNo, mbCancel};
        break;
    case MB_YESNO:
        order = {mbYes, mbNo};
        break;
    case MB_RETRYCANCEL:
        order = {mbRetry, mbCancel};
        break;
    default:
        order = {mbOK};
        break;
    }

    TMessageRequest request;
    request.Text = text;
    request.Caption = caption;
    switch (flags & 0xF0u) {
    case MB_ICONHAND:
        request.Type = mtError;
        break;
    case MB_ICONQUESTION:
        request.Type = mtConfirmation;
        break;
    case MB_ICONEXCLAMATION:
        request.Type = mtWarning;
        break;
    case MB_ICONASTERISK:
        request.Type = mtInformation;
        break;
    default:
        request.Type = mtCustom;
        break;
    }
    // A new request starts with mbOK set; without clearing it, a Yes/No box would show OK as well.
    request.Buttons = {};
    for (TMsgDlgBtn button : order)
        request.Buttons |= button;
    const size_t defaultIndex = (flags & 0xF00u) >> 8;
    // An index past the last button falls back to the first one: MB_OK with MB_DEFBUTTON3 still
    // gives mbOK.
    request.DefaultButton = order.at(defaultIndex < order.size() ? defaultIndex : 0);
    return request;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    return Dialogs().Message(MessageBoxRequest(text, caption, flags));
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}

namespace {
bool inputQuery(TInputRequest request, QString& value)
{
    if (!Dialogs().Input(request))
        return false;
    // Written only after confirmation, so a cancelled query leaves the caller's text as it was.
    value = request.Value;
    return true;
}
} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return inputQuery({caption, prompt, value}, value);
}

bool PasswordQuery(const QString& caption, const QString& prompt, QString& value)
{
    return inputQuery({caption, prompt, value, true}, value);
}

bool SelectDirectory(const QString& caption, const QString& root, QString& directory)
{
    TFolderRequest request{caption, root, directory};
    if (!Dialogs().SelectFolder(request))
        return false;
    directory = request.Folder;
    return true;
}

bool TOpenDialog::Execute()
{
    // The same call as for saving: DialogKind, set by the constructor, tells the service which
    // chooser to show.
    return Dialogs().ChooseFile(*this);
}

bool TSaveDialog::Execute()
{
    return Dialogs().ChooseFile(*this);
}

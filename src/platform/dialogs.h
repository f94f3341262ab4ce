#pragma once

#include <QFlags>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Modal results keep their classic numbers: stored and compared by callers as plain ints.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrOK = mrOk;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

// Declared in the order the buttons appear.
enum TMsgDlgBtn : unsigned
{
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel = mbYes | mbYesToAll | mbNo | mbNoToAll | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;
inline constexpr TMsgDlgButtons mbAbortIgnore = mbAbort | mbIgnore;

// Every button in display order.
const std::vector<TMsgDlgBtn>& AllMsgDlgButtons();
TModalResult ModalResultOf(TMsgDlgBtn button);
// The button a result stands for; nullopt for mrNone and unknown values.
std::optional<TMsgDlgBtn> ButtonOfModalResult(TModalResult result);
// The German caption of a button ("Ja", "Nein", "Abbrechen", ...).
QString ButtonCaption(TMsgDlgBtn button);
// The title of a message of that type; custom messages carry the application's title.
QString MessageTypeTitle(TMsgDlgType type);

// The button Enter presses when the caller names none: OK, else Yes, else Retry, else the first.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons);
// The button Escape presses: Cancel, else No, else OK; nullopt when none of them is shown.
std::optional<TMsgDlgBtn> EscapeButtonOf(TMsgDlgButtons buttons);

struct TMessageRequest
{
    TMsgDlgType Type = mtInformation;
    QString Caption; // empty: the title of the type
    QString Text;
    TMsgDlgButtons Buttons = mbOK;
    std::optional<TMsgDlgBtn> DefaultButton; // empty: DefaultButtonOf(Buttons)
    std::optional<QPoint> Position;          // top-left corner on screen; empty: centred
    // Buttons shown under another caption than their standard one ("Diesen Termin" on Yes).
    QList<std::pair<TMsgDlgBtn, QString>> ButtonCaptions;
    int MinimumWidth = 0; // pixels; 0: as wide as the text needs

    QString EffectiveCaption() const;
    // The caption the button shows: renamed, else its standard caption.
    QString CaptionOf(TMsgDlgBtn button) const;
    TMsgDlgBtn EffectiveDefaultButton() const;
};

struct TInputRequest
{
    QString Caption;
    QString Prompt;
    QString Value;         // the default shown on entry; the typed text after OK
    bool Password = false; // what is typed is not shown
};

struct TFolderRequest
{
    QString Caption;
    QString Root;   // empty: no restriction
    QString Folder; // the starting folder; the chosen one after OK
};

// A file chooser as the classic open and save dialogs describe one.
struct TFileDialog
{
    enum Kind
    {
        Open,
        Save
    };
    Kind DialogKind = Open;
    QString Title;
    QString InitialDir;
    QString FileName; // proposed name; the chosen full path after OK
    // "Description|*.a;*.b|Description|*.c" as the classic dialogs take it.
    QString Filter;
    int FilterIndex = 1; // 1-based; the chosen filter after OK
    QString DefaultExt;  // without dot
    bool OverwritePrompt = false;
    bool PathMustExist = false;
    bool FileMustExist = false;

    // The filter as description and pattern pairs.
    QList<std::pair<QString, QString>> FilterPairs() const;
};

// One place through which every message, input box and file or folder chooser goes.
class DialogService
{
public:
    virtual ~DialogService();

    virtual TModalResult Message(const TMessageRequest& request) = 0;
    // True when the user confirmed; request.Value then holds the text.
    virtual bool Input(TInputRequest& request) = 0;
    virtual bool SelectFolder(TFolderRequest& request) = 0;
    virtual bool ChooseFile(TFileDialog& request) = 0;
};

// The service in use; the Qt implementation unless another one is installed.
DialogService& Dialogs();
// Installs a service (nullptr: back to the Qt one) and returns the previous one.
DialogService* SetDialogService(DialogService* service);

// The classic calls, all through Dialogs().
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx = 0);
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                        TMsgDlgBtn defaultButton);
TModalResult MessageDlgPos(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, int x,
                           int y);
void ShowMessage(const QString& text);

// A message that lists one line per item shows the first MessageListShown items and then one
// line "… und n weitere", so that a long list does not make the message a page long.
inline constexpr int MessageListShown = 10;
QStringList MessageListLines(const QStringList& Items);

// Windows-style message box: MB_ flags in, ID values (equal to the modal results) out.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The request a MessageBox call with these flags makes.
TMessageRequest MessageBoxRequest(const QString& text, const QString& caption, unsigned flags);
int MessageBox(const QString& text, const QString& caption, unsigned flags = MB_OK);

// The typed text, or the default when the user cancels.
QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
// An input box that hides what is typed.
bool PasswordQuery(const QString& caption, const QString& prompt, QString& value);
// Directory holds the starting folder and, after OK, the chosen one.
bool SelectDirectory(const QString& caption, const QString& root, QString& directory);

// Classic component-like wrappers: fill the fields, Execute() shows the chooser.
struct TOpenDialog : TFileDialog
{
    TOpenDialog() { DialogKind = Open; }
    bool Execute();
};

struct TSaveDialog : TFileDialog
{
    TSaveDialog() { DialogKind = Save; }
    bool Execute();
};

#pragma once

#include "platform/dialogs.h"

#include <QStringList>

#include <memory>

class QAbstractButton;
class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

// The dialogs the user sees: Qt boxes and choosers with German texts.
class QtDialogService : public DialogService
{
public:
    TModalResult Message(const TMessageRequest& request) override;
    bool Input(TInputRequest& request) override;
    bool SelectFolder(TFolderRequest& request) override;
    bool ChooseFile(TFileDialog& request) override;
};

// What a box says whose request came without a text (an exception without a message): a box with
// only an icon and a button would tell the user nothing.
QString MessageWithoutTextFallback(TMsgDlgType type);

// The builders the service shows; they do not show anything themselves.
std::unique_ptr<QMessageBox> BuildMessageBox(const TMessageRequest& request, QWidget* parent = nullptr);
// The modal result a clicked button of such a box stands for; no button (closed window) is Cancel.
TModalResult ModalResultOfButton(const QAbstractButton* button);
std::unique_ptr<QInputDialog> BuildInputDialog(const TInputRequest& request, QWidget* parent = nullptr);
std::unique_ptr<QFileDialog> BuildFileDialog(const TFileDialog& request, QWidget* parent = nullptr);
std::unique_ptr<QFileDialog> BuildFolderDialog(const TFolderRequest& request, QWidget* parent = nullptr);

// "Desc|*.a;*.b" pairs as Qt name filters "Desc (*.a *.b)".
QStringList QtNameFilters(const TFileDialog& request);
// Whether the window system's input focus lies on a window of this program (asked of the X
// server; without one, whether Qt has an active window).
bool ProgramHasTheFocus();
// Messages break lines with CR LF or LF CR; a box shows one line break for either.
QString DisplayText(const QString& text);

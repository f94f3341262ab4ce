#pragma once

#include "platform/dialogs.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

// The ways a text goes into the focused date field: typed key by key or pasted.
enum class TEntered
{
    Typed,
    Pasted
};

inline const char* EnteredName(TEntered way)
{
    return way == TEntered::Typed ? "typed" : "pasted";
}

// Answers every message with OK, as a user who reads each refusal, and keeps their texts.
class ReadRefusals : public DialogService
{
public:
    ReadRefusals() : m_previous(SetDialogService(this)) {}
    ~ReadRefusals() override { SetDialogService(m_previous); }
    ReadRefusals(const ReadRefusals&) = delete;
    ReadRefusals& operator=(const ReadRefusals&) = delete;

    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        Texts << request.Text;
        return mrOk;
    }
    bool Input(TInputRequest&) override
    {
        ADD_FAILURE() << "an input box came up";
        return false;
    }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }

    QStringList Texts;

private:
    DialogService* m_previous;
};

// Puts text into the focused date field over its whole text (Ctrl+A): typed key by key, or from
// the clipboard with the paste key given, and presses Enter. What the field said, in order.
inline QStringList EnterIntoFocusedField(TEntered way, const QString& text,
                                         const QKeyCombination& paste = Qt::CTRL | Qt::Key_V)
{
    const ReadRefusals refusals;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    if (way == TEntered::Typed) {
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    } else {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(QApplication::focusWidget(), paste.key(), paste.keyboardModifiers());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return refusals.Texts;
}

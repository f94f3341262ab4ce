/*
 * Limits the text of an edit by code points, keeping surrogate pairs whole. SetMaxCharacters
 * attaches a TCharacterLimit to the edit, which calls KeepWithinCharacters after each user edit;
 * CutToCharacters then computes the new text and cursor.
 */
#include "platform/textcut.h"

#include <QLineEdit>

#include <algorithm>

namespace {

bool pairAt(const QString& text, qsizetype i)
{
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

// Holds an edit's limit in characters and applies it after each edit by the user.
class TCharacterLimit : public QObject
{
public:
    // The edit is the parent and deletes this object along with itself.
    TCharacterLimit(QLineEdit* edit, int count) : QObject(edit), Count(count)
    {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { KeepWithinCharacters(edit, Count); });
    }
    int Count;
};

} // namespace

int CharacterCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

QString CutToCharacters(QString text, int count, int& cursor)
{
    // Runs backwards, so a removal does not shift the units still to be visited.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (!text[i].isSurrogate())
            continue;
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
            --i;
            continue;
        }
        text.remove(i, 1);
        if (i < cursor)
            --cursor;
    }
    cursor = std::clamp(cursor, 0, int(text.size()));
    int excess = CharacterCount(text) - std::max(0, count);
    // Removes what stands before the cursor: "abcd" with the cursor at 2 and count 3 becomes "acd"
    // with the cursor at 1.
    while (excess > 0 && cursor > 0) {
        const int width = cursor >= 2 && pairAt(text, cursor - 2) ? 2 : 1;
        text.remove(cursor - width, width);
        cursor -= width;
        --excess;
    }
    // The cursor has reached 0, so the rest is cut from the end.
    if (excess > 0) {
        qsizetype end = 0;
        for (int n = 0; n < count; ++n)
            end += pairAt(text, end) ? 2 : 1;
        text.truncate(end);
        cursor = std::min(cursor, int(text.size()));
    }
    return text;
}

void KeepWithinCharacters(QLineEdit* edit, int count)
{
    int cursor = edit->cursorPosition();
    const QString whole = CutToCharacters(edit->text(), count, cursor);
    if (whole == edit->text())
        return;
    // setText does not emit textEdited, so this does not call itself again; it moves the cursor,
    // which is therefore set afterwards.
    edit->setText(whole);
    edit->setCursorPosition(cursor);
}

void SetMaxCharacters(QLineEdit* edit, int count)
{
    // The edit's own limit lets the longest text of Count characters in, two units each.
    edit->setMaxLength(int(std::min<qint64>(32767, 2 * qint64(count))));
    for (QObject* child : edit->children())
        if (auto* limit = dynamic_cast<TCharacterLimit*>(child)) {
            // A second limit object would go on cutting to the old count.
            limit->Count = count;
            return;
        }
    new TCharacterLimit(edit, count);
}

#pragma once

#include <QString>
#include <QStringView>

class QLineEdit;

// A text column counts characters (code points); a QString counts UTF-16 units, two for a
// character beyond the basic plane (an emoji). Every edit that limits its text to a length counts
// as the column does and never keeps half a character: a lone surrogate cannot be stored as the
// user's character over a UTF-8 connection.

// The characters of a text as a text column counts them; a lone surrogate counts as one.
int CharacterCount(QStringView text);

// The text of at most Count characters whole: without lone surrogates (what an edit's own cut at
// a length of UTF-16 units leaves), and with the characters beyond Count taken away just before
// Cursor (what was just typed or pasted there), then from the end. Cursor follows the text.
QString CutToCharacters(QString text, int count, int& cursor);

// An edit that takes at most Count characters as a text column counts them, whatever was typed
// or pasted (QLineEdit::setMaxLength counts UTF-16 units and cuts between the two of a pair).
void SetMaxCharacters(QLineEdit* edit, int count);
// What SetMaxCharacters does after each edit by the user; for an edit that handles its
// textEdited itself and must see the cut text first.
void KeepWithinCharacters(QLineEdit* edit, int count);

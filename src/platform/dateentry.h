#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A date or time typed into a field shown in a format of numbers ("dd.MM.yyyy", "HH:mm"), one
// rule for every date editor of the program.
//
// The typed digits fill the format's sections in turn; a section is done when it has all its
// digits or a separator is typed, so "30.01.2024" and "30012024" are the same date and a
// separator right after a full section is not a second one. A year takes two digits or four,
// whether the field shows it in two or in four: "01|2025" in a field of "MM|yy" is January 2025,
// and there two digits that may begin a year of four ("01|20") wait for the next character.
// Typing starts in the section the user chose (a click into it, Home for the first, End for the
// last); over the whole text, or into a field that shows nothing, it starts in the first and runs
// through the whole format.
// Begun in a later section, it fills the sections of its part (the date or the time); typed
// beyond the part's last section, it is read again from the part's first section: whoever clicks
// into the month and types a whole date means that date (and may type the time after it), and
// whoever types "19:06" or "1906" into the minutes means that time, never a date. A ':' is a
// time separator: typed after digits that went into a date section, it makes them an hour, and the
// entry is read from the hour ("19:06" over the whole text is that time); where no time fits, the
// entry is refused. Sections not typed keep the value shown when typing began.
//
// The entry is taken as a whole or not at all: a date that does not exist is refused with a
// German text, never corrected into another one.
class TDateEntry
{
public:
    explicit TDateEntry(const QString& format = QString());

    void SetFormat(const QString& format);
    QString Format() const { return m_format; }
    // A two-digit year is read into the window from (current year - window) to (current year -
    // window + 99): 50 by default; 99 keeps dates in the past (a birth date's "60" is 1960).
    void SetTwoDigitYearWindow(int window) { m_twoDigitYearWindow = window; }
    int TwoDigitYearWindow() const { return m_twoDigitYearWindow; }
    // Only a format of numbers can be typed section by section (no names of months or days).
    bool Typeable() const { return m_typeable; }
    int SectionCount() const { return int(m_sections.size()); }

    // Value shown in the format.
    QString Text(const QDateTime& value) const;
    // The section at a cursor position of Text(value): the one it lies in or ends at, the next
    // one on a separator, the last after the text.
    int SectionAt(const QDateTime& value, int position) const;
    // Start and length of a section in Text(value).
    std::pair<int, int> SectionSpan(const QDateTime& value, int section) const;

    // A character an entry takes: a digit or a separator.
    static bool Takes(QChar c);
    // Keys that only modify others (Shift for a typed colon): they leave an entry going.
    static bool IsModifierKey(int key);

    // Typing
    void Begin(const QDateTime& shown, int section);
    bool Active() const { return m_active; }
    // A digit or separator goes into the entry; false for any other character (nothing changes).
    // The characters of one typing make one text, read as a whole as a pasted one: a character
    // after the last section makes the text too long (no date, refused when the typing ends),
    // never the start of a new date. Blanks before the text and after its last section are no
    // part of it, as around a pasted text.
    bool Type(QChar c);
    // A pasted text goes in as if typed; false when it holds a character no date has or more
    // than the sections take (nothing of it goes in then). A text that does not fit from a later
    // section where typing began is read from the first: a whole date and time pasted into the
    // time part is that date and time.
    bool TypeText(const QString& text);
    // The refusal of a text that is no date (or no time, in a field of a time only).
    QString NotADate(const QString& text) const;
    // A limit of the field's range in words a user can read, whatever the format shows of it: the
    // whole date with a year of four digits ("14.09.1752"), and the time where the format has one.
    QString ReadableText(const QDateTime& value) const;
    // The refusal of a text whose date lies before (below) or after the field's range.
    QString OutOfRange(const QString& text, const QDateTime& limit, bool below) const;
    // Takes back the last character typed; false when nothing typed is left.
    bool Backspace();
    // Every section up to the last is typed and the text reads: the field may take the date.
    // A character more makes the text too long.
    bool Complete() const;
    // What is shown while typing: the typed digits in their sections, the rest as shown.
    QString EntryText() const;
    // Where the next digit goes in EntryText(): start and length of what to select (length 0
    // for a cursor only).
    std::pair<int, int> EntrySelection() const;
    // The section the next digit goes to (SectionCount() once the last is typed).
    int EntrySection() const;
    // The value shown when typing began.
    QDateTime Shown() const { return m_shown; }
    // The date typed so far, the sections not typed as shown; invalid while it is no date.
    QDateTime Value() const { return compose(reading(), nullptr); }
    // Ends the entry: the typed date, or an invalid one with the German reason in error.
    QDateTime Finish(QString* error);
    void Cancel() { m_active = false; }

private:
    enum class Kind
    {
        Day,
        Month,
        Year,
        Hour,
        Minute,
        Second
    };
    struct Token
    {
        QString literal;
        int section = -1;
    };
    struct Section
    {
        Kind kind;
        int letters;
        int digits;
    };
    struct Reading
    {
        std::vector<QString> typed;
        int current = 0;
        // More was typed than the sections read take.
        bool overflow = false;
        // A ':' ended or followed a date section: what was typed is a time.
        bool timeMark = false;
        // The end of the sections read, and whether they are read so for good (the entry is
        // complete once current reaches end).
        int end = 0;
        bool final = false;
        // No date or time can be read from what was typed (a ':' where no time fits).
        bool invalid = false;
    };

    QString sectionText(const Section& s, const QDateTime& value) const;
    // The section holds all the digits it takes: typing goes on in the next one.
    static bool sectionFull(const Section& s, const QString& typed);
    // The refusal of a text that is no date, with what to type where the format is no whole date.
    QString dateRefusal(const QString& text) const;
    bool isTime(int section) const;
    // The sections of the date or of the time that section belongs to: first and end.
    std::pair<int, int> partOf(int section) const;
    // The typed characters into the sections from start up to end; past it they overflow.
    Reading read(int start, int end) const;
    // Where an entry that ran past its part is read again: from the part's first section, a
    // date on into the time, a time within the time.
    std::pair<int, int> rereadSpan() const;
    // The first section of the time part; -1 in a format without a time.
    int firstTimeSection() const;
    Reading reading() const;
    QDateTime compose(const Reading& r, QString* error) const;
    // The pieces of the entry's text: each token's text.
    QStringList pieces(const Reading& r) const;

    QString m_format;
    bool m_typeable = false;
    std::vector<Token> m_tokens;
    std::vector<Section> m_sections;
    int m_twoDigitYearWindow = 50;

    bool m_active = false;
    QDateTime m_shown;
    int m_start = 0;
    QString m_typed;
};

// A date or time typed as a whole text (a text edit, a grid cell's text, a birth date), read by
// the entry rule in format from its first section: sections not typed are those of shown. An
// invalid value, with the German reason in error, for a text that is no date by the rule (a
// character no date has, more than the sections take, a date that does not exist).
QDateTime ReadTypedDateTime(const QString& text, const QString& format, const QDateTime& shown,
                            QString* error, int twoDigitYearWindow = 50);

// One step of Undo in a date field, as a plain edit box has it: Undo puts back the value the field
// held when its editing began (it got the focus, the grid's editor opened); Redo, or Undo again,
// the value it was changed to. An invalid value is an empty field.
class TDateUndo
{
public:
    void Begin(const QDateTime& value);
    // What Undo (or Redo) would show; none when there is nothing to take back.
    std::optional<QDateTime> Target(const QDateTime& current, bool redo) const;
    // The target is shown; previous is what was shown before it.
    void Applied(const QDateTime& previous);
    // Any other change: Redo has nothing to put back.
    void Changed() { m_undone = false; }

private:
    bool m_begun = false;
    bool m_undone = false;
    QDateTime m_before;
    QDateTime m_after;
};

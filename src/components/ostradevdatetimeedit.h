#pragma once

#include "platform/dateentry.h"

#include <QDateTimeEdit>
#include <QPointer>

#include <functional>
#include <optional>

class QCalendarWidget;
class QKeyEvent;
class QLineEdit;
class QMenu;
struct TDateFieldMenu;

// What a TOstraDevDateTimeEdit is made for; it sets the display format and the kind of value the
// platform's edit keeps, as QDateEdit and QTimeEdit do.
enum class TDateTimeField
{
    Date,    // "dd.MM.yyyy"
    Time,    // "HH:mm"
    DateTime // "dd.MM.yyyy HH:mm"
};

// The date and time field of the program's screens, without a data link (filters, periods, values
// of a dialog); the data-aware picker TOstraDevDbDateTimePicker derives from it. Typed dates follow
// the one entry rule (TDateEntry): digits fill the sections from the one chosen by a click, Home or
// End, or from the first over the whole text or into an empty field; the date is taken whole when
// its last section is typed or the field is left (Tab, Enter, a click elsewhere, a shortcut), and
// one that does not exist is refused with a German text, the value before typing kept. The keys of
// one typing (until Enter, Tab, a click, a shortcut or the field left) make one text, read as a
// pasted text is: a key after a date typed in full makes it too long, and it is refused when the
// typing ends, the value before the typing back; it never begins a new date.
//
// A QDateTimeEdit in all else: date(), time(), ranges, display format, calendar popup. Its
// dateTimeChanged, dateChanged and timeChanged tell of a value taken, never of one half typed;
// editingFinished comes after what was typed is taken.
//
// Where the field may stay empty (SetEmptyAllowed), the editor shows nothing (or its special value
// text) while it holds no value: Value() is then invalid, date() is the range's lowest date, and
// the value signals carry it. Ctrl+Delete or clear() empty it; a value typed, chosen or set shows.
class TOstraDevDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit TOstraDevDateTimeEdit(QWidget* parent = nullptr, TDateTimeField kind = TDateTimeField::Date);
    ~TOstraDevDateTimeEdit() override;

    static QString DateFormat() { return QStringLiteral("dd.MM.yyyy"); }
    static QString TimeFormat() { return QStringLiteral("HH:mm"); }
    // What a field that may not be empty says when the user empties it.
    static QString MayNotBeEmptyText() { return QStringLiteral("Dieses Feld darf nicht leer sein."); }

    // How a typed two-digit year is read (TDateEntry::SetTwoDigitYearWindow).
    void SetTwoDigitYearWindow(int window) { m_entry.SetTwoDigitYearWindow(window); }

    bool EmptyAllowed() const { return m_emptyAllowed; }
    // Switched off while empty, the editor shows its lowest value.
    void SetEmptyAllowed(bool on);
    bool IsEmpty() const { return m_empty; }
    // The value shown; invalid while the editor is empty.
    QDateTime Value() const;
    QDate DateValue() const { return Value().date(); }
    // Shows a value. An invalid one empties an editor that may be empty; others ignore it, as
    // setDateTime() does.
    void SetValue(const QDateTime& value);
    void SetDateValue(const QDate& date);
    // Empties an editor that may be empty; any other keeps its value.
    void clear() override;
    // The platform's calendar popup, whose own editor takes no typed date: a date is typed into
    // the field by its rule.
    void setCalendarPopup(bool enable);

    // Takes what is being typed; false when it is no date: the user was told and the value shown
    // before typing is back.
    bool FinishEntry() { return finishEntry(true); }
    bool EntryActive() const { return m_entry.Active(); }
    // What the field shows while a date is being typed; empty while none is.
    QString EntryText() const { return m_entry.Active() ? m_entry.EntryText() : QString(); }

    // Wide enough for the widest value of the display format (the last day of 2099 at 23:59:59,
    // the longest names of months and days) and for the special value text, whether a value is
    // shown or not: an empty field is as wide as a filled one.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The context menu: Undo, Redo, Cut, Paste and Delete act as their keys do in the field; the
    // caller owns it.
    QMenu* ContextMenu();

protected:
    // Marks the editor's own changes of its value for the time of a scope, also when a write
    // throws.
    class TUpdating
    {
    public:
        explicit TUpdating(TOstraDevDateTimeEdit& edit) : m_edit(edit) { ++m_edit.m_updating; }
        ~TUpdating() { --m_edit.m_updating; }
        TUpdating(const TUpdating&) = delete;
        TUpdating& operator=(const TUpdating&) = delete;

    private:
        TOstraDevDateTimeEdit& m_edit;
    };
    bool Updating() const { return m_updating > 0; }

    // --- for the data-aware picker ---
    // The width of the widest text a format can show.
    int widestValueWidth(const QString& format) const;
    // Digits start an entry (a format of numbers that can be edited).
    virtual bool typingEnabled() const;
    // What the editor holds while it is empty.
    virtual QDateTime emptyValue() const;
    // The value an empty editor starts from when typed into, stepped or given the moment
    // (Ctrl+Insert): now, or today where the field shows no time.
    virtual QDateTime startValue() const;
    // Shows the value in the edit.
    virtual void showValue();
    // Empties the editor (the value signals tell of it).
    virtual void setEmpty();
    // An entry begins; from an empty editor the value it starts from is set. False: no entry.
    virtual bool prepareEntry(bool fromEmpty);
    // What was typed into an empty editor is given up, before it is empty again.
    virtual void entryGivenUp() {}
    // The user changed the value (typed, pasted, cleared or stepped): it is shown and announced.
    virtual void userChanged() {}
    // The value changed by the program or the platform's edit (stepping, its calendar popup).
    virtual void changedOutside();
    // An Escape anywhere in the application; true when the editor took it (its calendar closes).
    virtual bool popupEscape() { return false; }
    // The user empties the field (Ctrl+Delete, Cut, Undo back to empty); false when it keeps its
    // value: it may not be empty (the user is told) or the user keeps it. confirm: the field may
    // ask first.
    virtual bool userClears(bool confirm);

    // Paste, Cut, Undo and Redo; true when the key was taken.
    bool clipboardKey(QKeyEvent* event);
    // Any change of the value: Redo has nothing more to put back.
    void noteChange() { m_undo.Changed(); }
    // The value shown is another one's (the record moved on): Undo takes back nothing before it.
    void beginUndoStep() { m_undo.Begin(Value()); }

    // Keys while an entry runs; true when the key was taken.
    bool entryKey(QKeyEvent* event);
    // Home, End and the first typed digit; true when the key was taken.
    bool typingKey(QKeyEvent* event);

    // Takes what is being typed; false when it is no date (the user is told, the old value kept).
    // chooseSection: the section the next digit would have gone to is chosen afterwards.
    bool finishEntry(bool chooseSection = true);
    void cancelEntry();
    // Ends an entry without a word, as the value shown is replaced at once.
    void dropEntry()
    {
        m_entry.Cancel();
        m_taken.reset();
    }
    // A date typed in full is being taken while the typing goes on: what the value's writing shows
    // again (the record's field) belongs to the typing and does not end it.
    bool TakingEntry() const { return m_taking; }
    // Shows value as the user's: announced to the value signals as a change from the value they
    // last told of (before), also when only the empty state changed.
    void commitValue(const QDateTime& value, const QDateTime& before, bool wasEmpty);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QString textFromDateTime(const QDateTime& dateTime) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

    // A focus out only because the window is no longer the active one (another program, the
    // window hidden or destroyed): the field is not left.
    static bool LosesOnlyTheActiveWindow(const QFocusEvent* event);
    // The window is active again while an entry left open goes on.
    bool ReturnsToAnOpenEntry(const QFocusEvent* event) const;

    bool m_empty = false;

private:
    class InputWatcher;
    friend class InputWatcher;

    // The entry reads the display format in force.
    TDateEntry& entry() const;
    // What the context menu and the clipboard keys call.
    TDateFieldMenu dateActions();
    int typingSection() const;
    bool beginEntry();
    void typedIntoEntry();
    void showEntry();
    void restoreBeforeEntry();
    // The user gives the field a value (the moment, a step from empty, Undo).
    void userSets(const QDateTime& value);
    // Tells the value signals of the value shown, changed from before.
    void announce(const QDateTime& before, bool emptyChanged);
    // The platform's calendar popup of an empty editor opens on today.
    void watchCalendarPopup();
    // A paste goes in as typed and is taken at once; a text that is no date is refused.
    void pasteText(const QString& text);
    // The whole value goes to the clipboard, and the field is emptied as by Ctrl+Delete.
    void cutValue();
    void undoChange(bool redo);

    bool m_emptyAllowed = false;
    mutable TDateEntry m_entry;
    // What the value signals last told of when the entry began.
    QDateTime m_valueBeforeEntry;
    bool m_entryFromEmpty = false;
    // The date taken once its last section was typed, while the typing goes on: the keys of one
    // typing make one text, and a key more is no new date.
    std::optional<QDateTime> m_taken;
    bool m_taking = false;
    int m_updating = 0;
    int m_refusedKey = 0;
    TDateUndo m_undo;
    // The focus went only to a popup or another window: coming back, the edit goes on.
    bool m_undoGoesOn = false;
    QPointer<QCalendarWidget> m_watchedCalendar;
};

// The context menu of a date field, in the words of the platform's edit menu: Undo, Redo, Cut,
// Paste and Delete call the field's own, Copy and Select All act on the text.
struct TDateFieldMenu
{
    bool CanUndo = false;
    bool CanRedo = false;
    // The field takes typed dates (not read-only).
    bool Editable = false;
    bool HasValue = false;
    std::function<void()> Undo, Redo, Cut, Paste, Clear, SelectAll;
};
QMenu* NewDateFieldMenu(QLineEdit* edit, const TDateFieldMenu& actions);
// Paste, Cut, Undo and Redo by their keys call what the menu's entries call; true when the key is
// one of them. A field that takes no typed dates leaves them to the platform's edit.
bool DateFieldKey(const QKeyEvent* event, const TDateFieldMenu& actions);
// The printable character of a key without Ctrl or Alt, or none.
QChar TypedChar(const QKeyEvent* event);
// Shows the date being typed, the section typed into selected or the cursor where the next digit
// goes.
void ShowDateEntry(QLineEdit* edit, const TDateEntry& entry);

#pragma once

#include "platform/dateentry.h"

#include <QDateTime>
#include <QLineEdit>
#include <QStringList>

class QListWidget;
class QMenu;
class QToolButton;
struct TDateFieldMenu;

// The grid's in-place editor: a line edit that, in a column with a choice, carries a drop-down
// button and a list under the cell. Alt+Down or F4 opens the list; in the list Enter or a click
// chooses an entry, Esc, F4 or Alt+Up close it without a choice. Typing stays possible.
// In a date column it shows the date in a format and takes typed dates as the date pickers do.
class TOstraDevInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TOstraDevInplaceEdit(QWidget* parent = nullptr);
    ~TOstraDevInplaceEdit() override;

    // With a drop-down the button shows and Items are offered; without one it is a plain edit.
    void SetDropDown(bool on, const QStringList& items = {});
    bool HasDropDown() const { return m_dropDown; }
    QStringList Items() const { return m_items; }
    // Entries shown at once before the list scrolls.
    int DropDownRows = 7;

    // Opens the list on the entry that matches the text (the first one otherwise).
    void DropDown();
    // Closes the list; with accept the entry under the cursor becomes the text and is chosen.
    void CloseUp(bool accept);
    bool ListVisible() const;

    // Shows value (invalid for none) in format and takes typed dates as a whole (TDateEntry);
    // an empty format, or one that cannot be typed, makes the editor a plain edit again.
    void SetDateEntry(const QString& format, const QDateTime& value);
    bool IsDateEntry() const { return m_dateEntry; }
    // The date shown; invalid when the cell is empty.
    QDateTime DateValue() const { return m_date; }
    // Takes what is being typed; false when it is no date: the user is told, the old date is back.
    bool FinishEntry();
    // Typed on the grid: the text replaces the cell's text as if typed into the editor.
    void TypeOver(const QString& text);
    // In a date column: Undo, Redo, Cut, Paste and Delete act as their keys do; the caller owns it.
    QMenu* ContextMenu();

    QListWidget* List() const { return m_list; }
    QToolButton* Button() const { return m_button; }

signals:
    // An entry of the list was chosen; the edit already shows it.
    void Chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButton();
    bool dateKey(QKeyEvent* event);
    void beginEntry();
    void typeIntoDate(QChar c);
    // A paste goes in as typed and is taken at once; a text that is no date is refused.
    void pasteText(const QString& text);
    // The whole date goes to the clipboard and the cell is emptied.
    void cutDate();
    void clearDate();
    void undoChange(bool redo);
    void showDate();
    // What the context menu and the clipboard keys call.
    TDateFieldMenu dateActions();

    bool m_dropDown = false;
    QStringList m_items;
    QToolButton* m_button = nullptr;
    QListWidget* m_list = nullptr;
    bool m_dateEntry = false;
    TDateEntry m_entry;
    QDateTime m_date;
    TDateUndo m_undo;
};

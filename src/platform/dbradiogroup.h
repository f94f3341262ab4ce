#pragma once

#include "platform/controlbase.h"
#include "platform/dbedit.h"

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A group of radio buttons of a field: item i stands for Values[i] (or the item's text when no
// value is given for it). The field's text selects the item; a click writes the item's value at
// once. A text that matches no item selects none.
class TDBRadioGroup : public QGroupBox, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    TDBRadioGroup(const QString& caption, QWidget* parent);
    ~TDBRadioGroup() override;

    void SetReadOnly(bool on);

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    QStringList Values() const { return m_values; }
    void SetValues(const QStringList& values);
    int Columns() const { return m_columns; }
    void SetColumns(int columns);

    int ItemIndex() const { return m_itemIndex; }
    // Selects an item as a click does (writing its value when bound).
    void SetItemIndex(int index);
    // The value written for an item.
    QString Value(int index) const;
    QRadioButton* Button(int index) const;

    TNotifyEvent OnClick;
    TNotifyEvent OnChange;

private:
    void rebuild();
    void dataChanged() override;
    void showIndex(int index);
    void clicked(int index);

    QStringList m_items;
    QStringList m_values;
    int m_columns = 1;
    int m_itemIndex = -1;
    QButtonGroup* m_group = nullptr;
    QGridLayout* m_layout = nullptr;
    std::vector<QRadioButton*> m_buttons;
};

// A column of push buttons of equal height; a click makes the button the current item.
class TButtonGroup : public QWidget
{
    Q_OBJECT

public:
    explicit TButtonGroup(QWidget* parent = nullptr);

    // Adds a button with caption and hint; returns its index.
    int AddItem(const QString& caption, const QString& hint = QString());
    int Count() const { return int(m_buttons.size()); }
    QAbstractButton* Button(int index) const;
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    int ItemIndex() const { return m_itemIndex; }
    // Makes an item current without a click event.
    void SetItemIndex(int index);

    std::function<void(QObject* Sender, int Index)> OnButtonClicked;
    TNotifyEvent OnClick;

private:
    void clicked(int index);

    std::vector<QAbstractButton*> m_buttons;
    int m_buttonHeight = 24;
    int m_itemIndex = -1;
};

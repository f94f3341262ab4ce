#pragma once

#include "platform/controlbase.h"
#include "platform/dbedit.h"

#include <QComboBox>
#include <QVariant>

#include <memory>

enum TComboBoxStyle
{
    csDropDown,
    csDropDownList
};

// A combo box of a field with a fixed list of texts: the field's text is shown (as the selected
// item in a drop-down list, as typed text otherwise); a choice or a typed text is written when
// the box is left or Enter is pressed.
class TDBComboBox : public QComboBox, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    ~TDBComboBox() override;

    void SetReadOnly(bool on);
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    QStringList Items() const;
    void SetItems(const QStringList& items);
    // The text that would be written.
    QString Text() const;
    void UpdateRecord();

    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dataChanged() override;
    void updateData();
    void userChange();

    TComboBoxStyle m_style = csDropDown;
};

// A drop-down list that shows, for the field's key, the ListField of the row of ListSource whose
// KeyField holds it, and writes the key of a chosen row into the field at once. The list is read
// again whenever its dataset changes; the field's key stays, shown again once the list holds it.
// The NullValueKey (e.g. Qt::Key_Delete) empties the field.
class TDBLookupComboBox : public QComboBox, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;

    void SetReadOnly(bool on);

    TDataSource* ListSource() const;
    void SetListSource(TDataSource* source);
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString& name);
    // The first of ";"-separated names is shown.
    QString ListField() const { return m_listField; }
    void SetListField(const QString& name);
    int DropDownRows() const { return maxVisibleItems(); }
    void SetDropDownRows(int rows) { setMaxVisibleItems(rows); }
    int NullValueKey = 0;

    // The field's key (invalid without field or for NULL) and the text shown for it.
    QVariant KeyValue() const;
    QString Text() const { return currentText(); }
    // Chooses the row with that key as the user does; an invalid key empties the field.
    void SetKeyValue(const QVariant& key);

    TNotifyEvent OnChange;
    TNotifyEvent OnCloseUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hidePopup() override;

private:
    class ListLink;
    friend class ListLink;

    void dataChanged() override;
    void fillList();
    void showKey();
    void choose(int index);

    std::unique_ptr<ListLink> m_listLink;
    QString m_keyField;
    QString m_listField;
};

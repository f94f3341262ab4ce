#pragma once

#include "platform/controlbase.h"
#include "platform/datasource.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

class QKeyEvent;

// A key-press filter: may replace the typed character, or set it to null to drop the key.
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;

// The part every data-aware control shares: the field link, the read-only rule, showing the
// field again when the link says so, and the write of a pending value. A text is written through
// the field's OnSetText when the control is left or Enter is pressed; a value the field refuses
// leaves the control on the field's value and throws.
class TDBEditLink
{
public:
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return m_link.Field(); }
    TFieldDataLink& DataLink() { return m_link; }
    bool ReadOnly() const { return m_readOnly; }

protected:
    TDBEditLink() = default;
    ~TDBEditLink() = default;

    // Shows the field's value, the control's own way.
    virtual void dataChanged() = 0;
    // The link's data and active changes show the field again.
    void showOnLinkChanges();

    // The field and its dataset accept changes and the control is not read-only.
    bool canModify() const;
    // Puts the dataset into edit (AutoEdit) before the first change; false refuses the change.
    bool beginChange();
    // Writes the pending text; on a refusal the link is reset and the exception passes on.
    void writeText(const QString& text);
    // Writes the text when the user changed something since the last write.
    void writePending(const QString& text);
    // Writes into the field as `write` does; on a refusal the link is reset and the exception
    // passes on.
    template <typename Write> void writeField(Write&& write)
    {
        TField* field = Field();
        if (!field)
            return;
        try {
            write(*field);
        } catch (...) {
            // The field keeps its value; so does the control.
            m_link.Reset();
            throw;
        }
        m_link.Modified = false;
    }
    // A change typed or chosen but not yet written, while the dataset is still editing.
    bool changePending() const { return m_link.Modified && m_link.Editing(); }
    static bool isEnterKey(const QKeyEvent* event);

    // Marks the control's own changes of what it shows, so they are not taken for the user's.
    class TShowing
    {
    public:
        explicit TShowing(TDBEditLink& link) : m_counter(link.m_showing) { ++m_counter; }
        ~TShowing() { --m_counter; }
        TShowing(const TShowing&) = delete;
        TShowing& operator=(const TShowing&) = delete;

    private:
        int& m_counter;
    };
    bool isShowing() const { return m_showing > 0; }

    TFieldDataLink m_link;
    bool m_readOnly = false;

private:
    int m_showing = 0;
};

// A one-line edit of a field: the field's text while focused (OnGetText with the edit text), its
// display text otherwise; the maximum length of a string field unless MaxLength is set, counted in
// characters as the column counts them (SetMaxCharacters).
class TDBEdit : public QLineEdit, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    void SetReadOnly(bool on);
    // 0: the field's size (string fields) or no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    // Writes a pending change into the field now (what leaving the edit does).
    void UpdateRecord();

    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dataChanged() override;
    void updateData();
    void applyReadOnly();
    int characterLimit() const;
    void applyMaxLength();
    void textEditedByUser();

    int m_maxLength = 0;
};

// A multi-line edit of a field, written when left (Enter starts a new line, unless WantReturns is
// off: then Enter writes as in a one-line edit, and a pasted line break becomes a space, so a text
// of one line wraps in it and stays one line).
class TDBMemo : public QPlainTextEdit, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBMemo(QWidget* parent = nullptr);
    ~TDBMemo() override;

    void SetReadOnly(bool on);
    // 0: no limit; else typed or pasted characters beyond it are refused (counted as a text column
    // counts them, never half a character: CutToCharacters).
    int MaxLength = 0;
    bool WantReturns = true;
    QString Text() const { return toPlainText(); }
    void UpdateRecord();

    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dataChanged() override;
    void updateData();
    void applyReadOnly();
    void textChangedByUser();
};

// A label showing a field's display text.
class TDBText : public QLabel
{
    Q_OBJECT

public:
    explicit TDBText(QWidget* parent = nullptr);
    ~TDBText() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return m_link.Field(); }

private:
    void dataChanged();
    TFieldDataLink m_link;
};

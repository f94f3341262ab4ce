#pragma once

#include "platform/controlbase.h"
#include "platform/dbedit.h"

#include <QCheckBox>
#include <QString>

// A check box that shows and edits one field of a data source. A Boolean field is read and
// written as such; any other field is compared, as text, with ValueChecked and ValueUnchecked,
// each of which may list several values separated by ";" (compared trimmed and without regard
// to case; the first one is written). A null field, or a text that matches neither, shows
// grayed.
class TDBCheckBox : public QCheckBox, public TDBEditLink
{
    Q_OBJECT

public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    TDBCheckBox(const QString& caption, QWidget* parent);
    ~TDBCheckBox() override;

    QString ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString& value);

    // A read-only box, or one whose field or dataset cannot be changed, ignores clicks.
    void SetReadOnly(bool on) { m_readOnly = on; }

    // Setting the state shows it and fires OnClick when it changed; the field is written only
    // by a click or by UpdateRecord after the link was marked modified.
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }

    // The state the field's current value stands for.
    TCheckBoxState FieldState() const;
    // The text written into a non-Boolean field for a state (the first of the listed values).
    QString ValueText(bool checked) const;

    TNotifyEvent OnClick;

protected:
    // A click or the space key: toggles through the data link instead of Qt's own cycle.
    void nextCheckState() override;

private:
    void showState(TCheckBoxState state);
    void dataChanged() override;
    void updateData();
    // Neither calculated nor lookup fields are changed by a click.
    bool canModify() const;

    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
};

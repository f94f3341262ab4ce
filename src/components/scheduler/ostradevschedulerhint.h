#pragma once

#include "components/scheduler/ostradevschedulerdata.h"
#include "platform/controlbase.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

enum TOstraDevSchedulerHintDesign
{
    hdBlue,
    hdGray
};

// The lines and the title the hover hint shows for an appointment.
QStringList SchedulerHintLines(const TOstraDevTerminData& data);
QString SchedulerHintTitle(const TOstraDevTerminData& data);

// The hover hint over an appointment box: a rounded window that hides itself after HintPeriod
// seconds. Its size follows its texts (12 + the widest line, 100 to 412 pixels wide).
class TOstraDevSchedulerHint : public QWidget
{
public:
    explicit TOstraDevSchedulerHint(QWidget* parent = nullptr);

    QString HintTitle() const { return m_title; }
    void SetHintTitle(const QString& value);
    QStringList HintText() const { return m_text; }
    void SetHintText(const QStringList& value);
    TOstraDevSchedulerHintDesign HintDesign() const { return m_design; }
    void SetHintDesign(TOstraDevSchedulerHintDesign value);
    int HintPeriod = 8; // seconds
    // The owner's switch: false keeps the hint hidden whatever ShowTerminHint is asked.
    bool Allowed = true;

    // A click with the left button on the shown hint.
    TNotifyEvent OnClick;

    void ShowTerminHint(bool Value);
    // One second of the timer: hides the hint when it has stood longer than HintPeriod.
    void Tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    QRect textRect() const;

    QString m_title;
    QStringList m_text{QStringLiteral("OstraDevSchedulerHint")};
    TOstraDevSchedulerHintDesign m_design = hdBlue;
    int m_ticks = 0;
    bool m_pressed = false;
    QTimer m_timer;
};

// The note "Termine werden geladen..." while the boxes are laid out: 200 pixels wide, as high
// as its wrapped text.
class TSchedulerInfoPanel : public QWidget
{
public:
    explicit TSchedulerInfoPanel(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

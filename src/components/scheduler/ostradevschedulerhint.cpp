/*
 * Turns an appointment into hint text and draws two small windows: the hover hint and the loading
 * note. The free functions produce the title and lines, which the owner passes to the setters;
 * each text setter recomputes size and mask through relayout. ShowTerminHint starts a one-second
 * timer whose Tick hides the hint again. Measuring and painting share the font, the wrap flags and
 * the text rectangle, and must keep doing so or the text will not fit its window.
 */
#include "components/scheduler/ostradevschedulerhint.h"

#include "components/painting.h"
#include "platform/datetime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont tahoma(bool bold = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setBold(bold);
    return f;
}

// Used for measuring as well as drawing, so lines break at the same places in both.
constexpr unsigned kWrap = tfLeft | tfWordBreak;

} // namespace

QStringList SchedulerHintLines(const TOstraDevTerminData& d)
{
    QStringList lines;
    lines << FormatDateTime(QStringLiteral("dddd, dd. mmmm yyyy"), d.Termin_Datum);
    lines << QStringLiteral("Uhrzeit: ") + FormatDateTime(QStringLiteral("hh:nn"), d.Termin_Beginn) +
                 QStringLiteral(" - ") + FormatDateTime(QStringLiteral("hh:nn"), d.Termin_Ende) +
                 QStringLiteral(" Uhr");
    // Whole minutes of each end, halves to the even minute.
    const auto minutes = [](TDateTime t) { return static_cast<long long>(std::nearbyint(t * 1440.0)); };
    // Each end is rounded before subtracting, so the duration agrees with whole minutes: 09:00 is
    // 0.375 or 540, 10:30 is 0.4375 or 630, giving 90 min.
    lines << QStringLiteral("Dauer: ") + QString::number(minutes(d.Termin_Ende) - minutes(d.Termin_Beginn)) +
                 QStringLiteral(" min");
    if (!IsNullDate(d.NextRemember))
        lines << QStringLiteral("Erinnerung: ") +
                     FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), d.NextRemember) +
                     QStringLiteral(" Uhr");
    // Trimming only decides whether the text is blank; the line itself is added untrimmed.
    if (!d.DisplayText.trimmed().isEmpty())
        lines << d.DisplayText;
    if (!d.Description.trimmed().isEmpty())
        lines << QStringLiteral("Beschreibung:") << d.Description;
    return lines;
}

// Other sources get an empty title, which makes the hint leave out its title row.
QString SchedulerHintTitle(const TOstraDevTerminData& d)
{
    if (d.Source_ID == QLatin1String("ST"))
        return QStringLiteral("Serientermin");
    if (d.Source_ID == QLatin1String("KT"))
        return QStringLiteral("Kurstermin");
    return {};
}

TOstraDevSchedulerHint::TOstraDevSchedulerHint(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background with this attribute, so paintEvent has to cover the whole
    // rectangle; the gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 200);
    hide();
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    relayout();
}

void TOstraDevSchedulerHint::SetHintTitle(const QString& value)
{
    m_title = value;
    relayout();
}

void TOstraDevSchedulerHint::SetHintText(const QStringList& value)
{
    m_text = value;
    relayout();
}

void TOstraDevSchedulerHint::SetHintDesign(TOstraDevSchedulerHintDesign value)
{
    m_design = value;
    update();
}

// With a title the text starts below it, at the font height plus 6 instead of at 4. The bottom of
// 50 is only a starting value: relayout takes the real one from the measurement and paintEvent
// extends it.
QRect TOstraDevSchedulerHint::textRect() const
{
    QRect r = RectLTRB(6, 4, width() - 6, 50);
    if (!m_title.trimmed().isEmpty())
        r.setTop(TextHeight(tahoma()) + 6);
    return r;
}

void TOstraDevSchedulerHint::relayout()
{
    const QFont font = tahoma();
    int widest = 0;
    for (const QString& line : m_text)
        widest = std::max(widest, TextWidth(font, line));
    // The width must be set before measuring because textRect derives the wrap width from it. A
    // widest line of 250 gives 262, one of 30 gives 112, and one of 900 gives 412 and wraps.
    resize(12 + std::clamp(widest, 100, 400), height());
    const QRect measured = MeasureText(font, textRect(), m_text.join(QLatin1Char('\n')), kWrap);
    resize(width(), measured.bottom() + 1);
    // The mask is cut from the final size, so it comes after both resizes; an older mask would
    // clip a grown hint.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 2, 2);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void TOstraDevSchedulerHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool blue = m_design == hdBlue;
    if (blue)
        GradientFill(p, rect(), TColor(0x0096613D), TColor(0x00B7774D), false);
    else
        GradientFill(p, rect(), TColor(0x00F0F0F0), TColor(0x00EBE2D6), true);
    const TColor font = blue ? clWhite : clBlack;
    if (!m_title.trimmed().isEmpty()) {
        p.setFont(tahoma(true));
        DrawText(p, RectLTRB(6, 4, width() - 6, TextHeight(tahoma()) + 4), m_title, tfLeft | tfSingleLine,
                 font);
    }
    p.setFont(tahoma());
    // Lowering the bottom by the window height keeps long texts from being cut at textRect's fixed
    // bottom.
    DrawText(p, textRect().adjusted(0, 0, 0, height()), m_text.join(QLatin1Char('\n')), kWrap, font);
    FrameBox(p, rect().adjusted(0, 0, -1, -1), blue ? TColor(0x0096613D) : TColor(0x009B8B7D), true);
}

// Showing again restarts the count from zero. A request to show while Allowed is false takes the
// hiding path, so it also removes a hint that is already visible.
void TOstraDevSchedulerHint::ShowTerminHint(bool Value)
{
    if (Value && Allowed) {
        m_ticks = 0;
        show();
        raise();
        m_timer.start();
        return;
    }
    m_timer.stop();
    hide();
}

void TOstraDevSchedulerHint::mousePressEvent(QMouseEvent* event)
{
    // A press of another button clears the flag, so a mixed sequence does not count as a click.
    m_pressed = event->button() == Qt::LeftButton;
}

void TOstraDevSchedulerHint::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release of the left button, both on the hint.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && OnClick)
        OnClick(this);
}

void TOstraDevSchedulerHint::Tick()
{
    // The count is raised before the comparison: with a HintPeriod of 8, ticks 1 to 8 leave the
    // hint standing and the ninth hides it.
    if (++m_ticks > HintPeriod)
        ShowTerminHint(false);
}

TSchedulerInfoPanel::TSchedulerInfoPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(200, 20);
}

void TSchedulerInfoPanel::SetCaption(const QString& value)
{
    if (value == m_caption)
        return;
    m_caption = value;
    // The left, top and right edges match those in paintEvent, so the 188 pixel wrap width is the
    // same. The extra 6 is the margin below the text.
    const QRect measured = MeasureText(tahoma(), RectLTRB(6, 4, 194, 50), m_caption, kWrap);
    resize(200, measured.bottom() + 1 + 6);
    update();
}

void TSchedulerInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GradientFill(p, rect(), TColor(0x00F0F0F0), TColor(0x00EBE2D6), true);
    p.setFont(tahoma());
    DrawText(p, RectLTRB(6, 4, 194, height()), m_caption, kWrap, clBlack);
    p.setPen(ToQColor(TColor(0x009B8B7D)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 1, 1);
}

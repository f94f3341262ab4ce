/*
 * Fits top-level windows with their frames into the available screen area, and measures, cuts and
 * gives room to texts as they are painted. The lasting window rules (minimum frame size, fixed
 * border, title width) are QObject children of the window: they watch its events through an event
 * filter, are found again among its children and are deleted with it. FitWindowToScreen lets a
 * fixed border go, fits the window and then holds the new size. Eliding and line edit widths build
 * on ShownTextWidth, while TitleBarWidth works with the metrics of the desktop's title font.
 */
#include "platform/screenfit.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <algorithm>

namespace {

// Popups, tooltips and splash screens are top-level windows too, but fall under default and count
// as frameless.
bool hasFrame(const QWidget* w)
{
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// Keeps a window's minimum size at its minimum frame size less the frame the window manager
// reports, which is known only once the window is on the screen.
class TMinimumFrameSize : public QObject
{
public:
    TMinimumFrameSize(QWidget* window, QSize frame) : QObject(window), m_frame(frame)
    {
        window->installEventFilter(this);
    }

    // Stores the size and no more; it takes effect at the next Apply.
    void SetFrame(QSize frame) { m_frame = frame; }

    void Apply(QWidget* window) const
    {
        // A minimum frame of 1024 x 768 with the planned frame leaves 1024 - 8 - 8 = 1008 by 768 -
        // 30 - 8 = 730. A frame larger than the wanted size gives 0, not a negative minimum.
        const QSize minimum = m_frame.shrunkBy(WindowFrame(window)).expandedTo(QSize(0, 0));
        // A new minimum can resize the window, which brings a Resize event back here; the second
        // pass finds the value unchanged and ends there.
        if (window->minimumSize() != minimum)
            window->setMinimumSize(minimum);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame may be known or different after each of these events, so the minimum is worked
        // out anew.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (watched == parent())
                Apply(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        // The filter just watches: the window must still get its event.
        return false;
    }

private:
    QSize m_frame;
};

// Holds a window at the size it was fitted to: its minimum and maximum both that size, so that a
// window manager offers no resizing. Content that needs more room grows the window.
class TFixedBorder : public QObject
{
public:
    explicit TFixedBorder(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    // Gives the window its own limits back so that it can be made smaller than the held size. The
    // layout's present minimum is taken in as well, since the content may have grown after the
    // limits were saved. Without a Hold before it, nothing happens.
    void Release(QWidget* window)
    {
        if (!m_held)
            return;
        m_held = false;
        const QSize content = window->layout() ? window->layout()->totalMinimumSize() : QSize();
        window->setMinimumSize(m_ownMinimum.expandedTo(content));
        window->setMaximumSize(m_ownMaximum);
    }

    void Hold(QWidget* window, QSize size)
    {
        // The window's own limits are saved at the first Hold alone. A repeated Hold, as on a
        // LayoutRequest, would otherwise save the held size as the window's own, and Release could
        // not undo it.
        if (!m_held) {
            m_ownMinimum = window->minimumSize();
            m_ownMaximum = window->maximumSize();
            m_held = true;
        }
        window->setMinimumSize(size);
        window->setMaximumSize(size);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (m_held && event->type() == QEvent::LayoutRequest && watched == parent() && window->layout()) {
            // Each direction grows by itself and none shrinks: a window of 600 x 400 whose layout
            // needs 500 x 450 becomes 600 x 450.
            const QSize needed = window->size().expandedTo(window->layout()->totalMinimumSize());
            if (needed != window->size())
                Hold(window, needed);
        }
        return false;
    }

private:
    bool m_held = false;
    QSize m_ownMinimum;
    QSize m_ownMaximum;
};

// The class has no Q_OBJECT macro, so it is found by dynamic_cast, not qobject_cast. Null means
// the window has no fixed border.
TFixedBorder* fixedBorderOf(const QWidget* window)
{
    for (QObject* child : window->children())
        if (auto* fixed = dynamic_cast<TFixedBorder*>(child))
            return fixed;
    return nullptr;
}

} // namespace

QMargins WindowFrame(const QWidget* Window)
{
    if (!Window || !Window->isWindow() || !hasFrame(Window))
        return {};
    // A window has no handle before its native window is created; the empty margins then let the
    // planned frame win. Each side is compared by itself: a reported top of 37 and left of 1 give
    // 37 and 8.
    const QMargins reported = Window->windowHandle() ? Window->windowHandle()->frameMargins() : QMargins();
    return {std::max(reported.left(), PlannedWindowFrame.left()),
            std::max(reported.top(), PlannedWindowFrame.top()),
            std::max(reported.right(), PlannedWindowFrame.right()),
            std::max(reported.bottom(), PlannedWindowFrame.bottom())};
}

QRect FitFrameIntoArea(const QRect& Frame, const QRect& Area, QSize MinimumFrame)
{
    // The minimum widens the area, not the frame, so a window already smaller than MinimumFrame
    // keeps its size.
    const int width = std::min(Frame.width(), std::max(Area.width(), MinimumFrame.width()));
    const int height = std::min(Frame.height(), std::max(Area.height(), MinimumFrame.height()));
    // The right edge is pulled in first and the left edge has the last word. A frame 400 wide at x
    // = 900 in an area from 0 to 1024 goes to min(900, 624) = 624; one 1100 wide gets min(x, -76)
    // and then 0. The sum x + width is used because QRect::right() is one less.
    const int x = std::max(std::min(Frame.x(), Area.x() + Area.width() - width), Area.x());
    const int y = std::max(std::min(Frame.y(), Area.y() + Area.height() - height), Area.y());
    return {x, y, width, height};
}

void FitWindowToScreen(QWidget* Window)
{
    if (!Window || !Window->isWindow() || !hasFrame(Window) ||
        (Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    // The border must be released before minimumSize is read below: while held, the minimum equals
    // the present size and the window could not shrink.
    TFixedBorder* fixed = fixedBorderOf(Window);
    if (fixed)
        fixed->Release(Window);
    const QMargins frame = WindowFrame(Window);
    // A window's position is that of its frame.
    const QRect outer(Window->pos(), Window->size().grownBy(frame));
    // A window lying across two screens belongs to the one under its centre. When the centre is on
    // no screen, the window's own screen is taken.
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = Window->screen();
    if (screen) {
        const QRect fitted =
            FitFrameIntoArea(outer, screen->availableGeometry(), Window->minimumSize().grownBy(frame));
        // resize takes the size without the frame, so the frame comes off again; move takes the
        // frame's corner and needs no conversion.
        if (fitted.size() != outer.size())
            Window->resize(fitted.size().shrunkBy(frame));
        if (fitted.topLeft() != outer.topLeft())
            Window->move(fitted.topLeft());
    }
    // The size is read back from the window, since its own limits may have changed what resize
    // asked for. This also runs when no screen was found.
    if (fixed)
        fixed->Hold(Window, Window->size());
}

// The border holds nothing yet; that begins with the next FitWindowToScreen. The window owns the
// object, and a second call changes nothing.
void SetFixedBorder(QWidget* Window)
{
    if (!fixedBorderOf(Window))
        new TFixedBorder(Window);
}

void SetMinimumFrameSize(QWidget* Window, QSize FrameSize)
{
    // A second call changes the existing keeper, as two of them with different sizes would set the
    // minimum against each other on each event.
    TMinimumFrameSize* keeper = nullptr;
    for (QObject* child : Window->children())
        if (auto* k = dynamic_cast<TMinimumFrameSize*>(child))
            keeper = k;
    if (keeper)
        keeper->SetFrame(FrameSize);
    else
        keeper = new TMinimumFrameSize(Window, FrameSize);
    // Applied at once, with the planned frame if the window is not on the screen yet; later events
    // correct it.
    keeper->Apply(Window);
}

// A value without control characters and without a blank at its end comes back as it is. Otherwise
// "  a CR LF b TAB" becomes "  a b": the CR is skipped, the LF and the TAB turn into blanks and
// the last blank is cut. A CR without LF becomes a blank of its own.
QString ShownLine(const QString& Value)
{
    const auto control = [](QChar ch) {
        const char16_t u = ch.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == QChar::LineSeparator ||
               u == QChar::ParagraphSeparator;
    };
    const bool blankEnd = !Value.isEmpty() && Value.back().isSpace();
    if (!blankEnd && std::none_of(Value.cbegin(), Value.cend(), control))
        return Value;
    QString line;
    line.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] == QLatin1Char('\r') && i + 1 < Value.size() && Value[i + 1] == QLatin1Char('\n'))
            continue;
        line += control(Value[i]) ? QChar(QLatin1Char(' ')) : Value[i];
    }
    // Blanks before the text indent it (a list's sub-rows are written so) and are drawn; blanks
    // after it are never seen.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

// The text should have gone through ShownLine: a line separator in it would end the first line,
// and just that line is measured.
int ShownTextWidth(const QFont& Font, const QString& Text)
{
    if (Text.isEmpty())
        return 0;
    QTextLayout layout(Text, Font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // Rounded up so that a width reserved by this number holds the last fraction: 41.2 gives 42.
    return qCeil(line.naturalTextWidth());
}

QString ElidedShownText(const QFont& Font, const QString& Text, int Room)
{
    if (ShownTextWidth(Font, Text) <= Room)
        return Text;
    const QString dots = QStringLiteral("…");
    // Qt's elision (quick) stops at a U+009C and may keep a soft hyphen that is drawn wider than
    // it reckons; its text is taken when it fits as painted.
    if (!Text.contains(QChar(0x9c))) {
        const QString guess = QFontMetrics(Font).elidedText(Text, Qt::ElideRight, Room);
        if (guess.endsWith(dots) && ShownTextWidth(Font, guess) <= Room)
            return guess;
    }
    // The ends of whole characters (an accent stays with its letter), the longest fitting prefix
    // found by halving.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    // The finder starts at 0 and returns -1 past the end, so the list holds the end of each
    // character, the last one being the text's length.
    while (finder.toNextBoundary() > 0)
        ends << finder.position();
    qsizetype low = 0;
    // low and high count whole characters. The full text did not fit, so at least one is given up.
    // With 8 characters of which 5 fit, the search tries 4 (fits), 6 (does not) and 5 (fits).
    qsizetype high = ends.size() - 1;
    while (low < high) {
        // Rounded up so that the loop ends: with low 2 and high 3 it tries 3, where rounding down
        // would try 2 forever.
        const qsizetype mid = (low + high + 1) / 2;
        if (ShownTextWidth(Font, Text.left(ends[mid - 1]) + dots) <= Room)
            low = mid;
        else
            high = mid - 1;
    }
    // When no character fits, the dots stand alone, even if Room is too narrow for them.
    return Text.left(low > 0 ? ends[low - 1] : 0) + dots;
}

int LineEditTextWidth(const QLineEdit* Edit)
{
    return ShownTextWidth(Edit->font(), Edit->displayText());
}

void WidenLineEditToItsText(QLineEdit* Edit, int Minimum, int Maximum)
{
    // Captured by value, because the lambda runs on later text changes, long after this call has
    // returned.
    const auto fit = [Edit, Minimum, Maximum] {
        // The text, the edit's own margins and its frame, as the style sizes a line edit around them.
        QStyleOptionFrame option;
        option.initFrom(Edit);
        // initFrom does not fill lineWidth; the style reads it to add the frame around the text.
        option.lineWidth =
            Edit->hasFrame() ? Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Edit) : 0;
        const QMargins margins = Edit->textMargins();
        // Two pixels each side are the edit's own inner margin.
        const int text = LineEditTextWidth(Edit) + margins.left() + margins.right() + 4 + 2;
        const QSize needed = Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                             QSize(text, Edit->fontMetrics().height()), Edit);
        // std::clamp needs its lower bound not above its upper one, so a Maximum below Minimum
        // counts as Minimum: 200 and 150 give 200.
        Edit->setMinimumWidth(std::clamp(needed.width(), Minimum, std::max(Minimum, Maximum)));
    };
    // A change of font or margins alone does not run fit; it shows at the next change of the text.
    // The edit is also the context object, so the connection ends with it.
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, fit);
    fit();
}

int TitleBarWidth(const QWidget* Window)
{
    constexpr int TitleBarButtons = 4; // icon, minimize, maximize, close
    QString title = Window->windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    // A title "Report" in an application "Demo" is measured as "Report — Demo", an empty title as
    // "Demo", and one that already ends with the name as it stands.
    if (!name.isEmpty() && !title.endsWith(name))
        title += (title.isEmpty() ? QString() : QStringLiteral(" — ")) + name;
    // The window manager draws the title in the desktop's font, not in the program's own one.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Each button is reckoned as wide as the font is high, on both sides: a title of 200 pixels at
    // a height of 20 needs 200 + 2 * 4 * 20 = 360.
    int width = metrics.horizontalAdvance(title) + 2 * TitleBarButtons * metrics.height();
    if (const QScreen* screen = Window->screen()) {
        const QMargins frame = WindowFrame(Window);
        // The result is a width without the frame, so the frame's sides come off the screen's
        // width.
        width = std::min(width, screen->availableGeometry().width() - frame.left() - frame.right());
    }
    return width;
}

namespace {

// Keeps a window as wide as its title needs, whenever the title changes.
class TTitleWidth : public QObject
{
public:
    explicit TTitleWidth(QWidget* Window) : QObject(Window) { Window->installEventFilter(this); }
    static void Apply(QWidget* Window)
    {
        // The minimum is raised and not lowered: after a shorter title the window keeps the width
        // the longer one needed.
        Window->setMinimumWidth(std::max(Window->minimumWidth(), TitleBarWidth(Window)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::WindowTitleChange)
            Apply(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void WidenToItsTitle(QWidget* Window)
{
    const QObjectList& children = Window->children();
    // One watcher per window is enough, however often this is called.
    if (std::none_of(children.cbegin(), children.cend(),
                     [](const QObject* child) { return dynamic_cast<const TTitleWidth*>(child); }))
        new TTitleWidth(Window);
    // The title already set sends no further event, so it is applied here.
    TTitleWidth::Apply(Window);
}

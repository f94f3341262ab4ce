/*
 * Draws and drives the title line of a collapsible panel: a caption beside a square chevron that
 * points up while unfolded and down while folded. Font, caption and ellipsis mode feed
 * UpdateTitleSize, which sets the title height and minimum width that the margins, painting and
 * mouse tests rely on. Mouse events maintain the hover and pressed flags, CurrentTitleColors turns
 * that state into colours, and paintEvent draws with them. Mouse, Space and accelerator all toggle
 * through TitleClick.
 */
#include "components/panels/ostradevchevronpanel.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

TOstraDevCustomChevronPanel::TOstraDevCustomChevronPanel(QWidget* parent)
    : TOstraDevCustomCollapsiblePanel(parent, 180, 21)
{
    // Hover starts out looking like the normal text. These are copies, so a later SetFontColor or
    // font change does not alter them.
    m_fontHoverColor = m_fontColor;
    m_fontHoverStyle = FontStyles(font());
    SetBounds(x(), y(), 180, 180);
    // Measured here because UpdateTitleSize is still pure virtual while the base constructor runs.
    UpdateTitleSize();
}

void TOstraDevCustomChevronPanel::FoldChanged()
{
    ApplyContentMargins();
}

void TOstraDevCustomChevronPanel::UpdateTitleSize()
{
    const QFontMetrics fm(font());
    const int h = fm.height() + 8;
    // The title is at least 21 pixels high: a font height of 12 gives 20 and becomes 21, while 16
    // gives 24 and is kept.
    m_titleHeight = h <= 20 ? 21 : h;
    // With an ellipsis the caption may be cut, so its length does not count; otherwise all of it
    // has to fit. The 8 covers the 4-pixel inset on both sides in CaptionRect, the title height
    // covers the square chevron box.
    m_minWidth =
        fm.horizontalAdvance(m_titleEllipsis ? QStringLiteral("X...") : m_caption) + 8 + m_titleHeight;
    ApplyContentMargins();
    // Passing the current size runs it through the size rule again, so a folded panel takes on the
    // new title height and one that is too narrow is widened.
    SetBounds(x(), y(), width(), height());
    update();
}

void TOstraDevCustomChevronPanel::ApplyContentMargins()
{
    const int frame = m_clientFrame != bvNone ? 2 : 0;
    // Unfolded with a 21-pixel title and a frame, the top margin is 21 + 1 + 2 = 24, just below
    // the two-pixel edge that paintEvent draws from y = 22.
    setContentsMargins(frame, m_titleHeight + (m_expanded ? 1 : 0) + frame, frame, frame);
}

QRect TOstraDevCustomChevronPanel::ChevronRect() const
{
    const int h = m_titleHeight;
    if (m_alignment == taLeftJustify)
        return QRect(width() - h, 0, h, h);
    return QRect(0, 0, h, h);
}

// Takes the title width left over by the chevron, inset by 4 pixels. At width 180, title height 21
// and left alignment this is x 4, y 4, 151 wide and 13 high.
QRect TOstraDevCustomChevronPanel::CaptionRect() const
{
    const int h = m_titleHeight;
    const QRect r = m_alignment == taLeftJustify ? QRect(0, 0, width() - h, h) : QRect(h, 0, width() - h, h);
    return r.adjusted(4, 4, -4, -4);
}

TOstraDevCustomChevronPanel::TitleColors TOstraDevCustomChevronPanel::CurrentTitleColors() const
{
    TitleColors c{m_chevronSymbolColor, m_chevronButtonColor, m_fontColor, FontStyles(font())};
    if (m_titleHover) {
        c.button = MixColors(c.button, m_chevronHoverColor);
        if (m_chevronStyle == cstSimple)
            c.symbol = MixColors(c.symbol, m_chevronHoverColor);
        c.text = m_fontHoverColor;
        c.style = m_fontHoverStyle;
    }
    // Runs after the hover step, so it greys colours that are already mixed and replaces the hover
    // text colour; a symbol channel of 0 becomes (0 + 192) shr 1 = 96. The hover font style stays.
    if (!isEnabled()) {
        c.symbol = MixColors(c.symbol, RGB(192, 192, 192));
        c.button = MixColors(c.button, RGB(192, 192, 192));
        c.text = clGrayText;
    }
    return c;
}

void TOstraDevCustomChevronPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
    const TColor b = m_color;
    const TitleColors c = CurrentTitleColors();
    const QRect box = ChevronRect();

    QFont f = font();
    ApplyFontStyles(f, c.style);
    p.setFont(f);
    // The caption is aligned towards the chevron box, whichever end that is on.
    unsigned flags = tfSingleLine | tfVCenter | tfPrefix | (m_alignment == taLeftJustify ? tfRight : tfLeft);
    if (m_titleEllipsis)
        flags |= tfEllipsis;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= tfRtlReading;
    const QRect caption = CaptionRect();
    DrawText(p, caption, m_caption, flags, c.text);
    if (hasFocus() && m_tabStop && m_titleFocusRect) {
        p.setPen(QPen(ToQColor(c.text), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the width and height, so these
        // offsets put the dotted line two pixels outside the caption on all sides.
        p.drawRect(caption.adjusted(-2, -2, 1, 1));
    }

    if (m_chevronStyle == cstIcon) {
        p.setRenderHint(QPainter::Antialiasing);
        // Each nested mix halves the share of the symbol colour. With background and button at 192
        // and the symbol at 0, a channel is 180 in m4, 144 in m2 and 180 in m3.
        const TColor m4 = MixColors(b, MixColors(b, MixColors(b, MixColors(b, c.symbol))));
        const TColor m2 = MixColors(b, MixColors(b, c.symbol));
        const TColor m3 = MixColors(c.button, MixColors(c.button, m2));
        const TColor fills[4] = {m4, m2, m3, c.button};
        const TColor pens[4] = {MixColors(b, m4), MixColors(m4, m2), MixColors(m2, m3),
                                MixColors(m3, c.button)};
        // Four discs are painted from the outside in, each covering the middle of the last, so
        // only a thin ring of the outer ones remains. The first reaches one pixel beyond the box.
        QRect circle = box.adjusted(-1, -1, 1, 1);
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(ToQColor(pens[i]), 1));
            p.setBrush(ToQColor(fills[i]));
            p.drawEllipse(circle.adjusted(0, 0, -1, -1));
            circle.adjust(1, 1, -1, -1);
        }
        const int w = box.width(), h = box.height();
        const int cx = box.left() + w / 2, cy = box.top() + h / 2;
        const int dx = w / 6, dy = h / 6;
        // For a 21-pixel box the centre is 10 and dx and dy are 3, so the lines run from x 6 and
        // 14 to the tip at x 10, between y 8 and 12.
        const int x0 = cx - dx - 1, x1 = cx + dx + 1, y0 = cy - dy + 1, y1 = cy + dy - 1;
        p.setPen(QPen(ToQColor(c.symbol), 2));
        if (m_expanded) {
            p.drawLine(x0, y1, cx, y0);
            p.drawLine(x1, y1, cx, y0);
        } else {
            p.drawLine(x0, y0, cx, y1);
            p.drawLine(x1, y0, cx, y1);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        QFont glyph(QStringLiteral("Tahoma"));
        glyph.setPixelSize(box.width() + 1);
        p.setFont(glyph);
        const QString text = m_expanded ? QStringLiteral("\u00BB") : QStringLiteral("\u00AB");
        const QFontMetrics fm(glyph);
        p.save();
        // Rotated a quarter turn, so the double angle points up or down.
        p.translate(box.center());
        p.rotate(-90);
        p.setPen(ToQColor(c.symbol));
        // The painter's axes are turned, so width and height swap places, and the rectangle is
        // centred on the translated origin.
        p.drawText(QRect(-box.height() / 2, -box.width() / 2, box.height(), box.width()), Qt::AlignCenter,
                   text);
        p.restore();
    }

    if (m_expanded && m_clientFrame != bvNone)
        DrawEdge(p, QRect(0, m_titleHeight + 1, width(), height() - m_titleHeight - 1),
                 m_clientFrame == bvRaised);
}

void TOstraDevCustomChevronPanel::SetAlignment(TAlignment value)
{
    // Only two layouts exist, so taCenter is stored as taRightJustify.
    m_alignment = value == taLeftJustify ? taLeftJustify : taRightJustify;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetFontHoverColor(TColor value)
{
    m_fontHoverColor = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetFontHoverStyle(TFontStyles value)
{
    m_fontHoverStyle = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetChevronButtonColor(TColor value)
{
    m_chevronButtonColor = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetChevronHoverColor(TColor value)
{
    m_chevronHoverColor = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetChevronSymbolColor(TColor value)
{
    m_chevronSymbolColor = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetTitleFocusRect(bool value)
{
    m_titleFocusRect = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetTitleEllipsis(bool value)
{
    // The mode decides what the minimum width is measured from, so a repaint alone would not do.
    m_titleEllipsis = value;
    UpdateTitleSize();
}

void TOstraDevCustomChevronPanel::SetClientFrame(TOstraDevFrameCut value)
{
    m_clientFrame = value;
    ApplyContentMargins();
    update();
}

void TOstraDevCustomChevronPanel::SetChevronStyle(TOstraDevChevronStyle value)
{
    m_chevronStyle = value;
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::SetCaption(const QString& value)
{
    m_caption = value;
    m_accelerator.Set(this, value, [this] { TitleClick(); });
    // Only without the ellipsis does the minimum width depend on the caption.
    if (!m_titleEllipsis)
        UpdateTitleSize();
    RepaintTitle();
}

void TOstraDevCustomChevronPanel::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = QRect(0, 0, width(), m_titleHeight).contains(event->position().toPoint());
    // Moves arrive without a button held, so the title is repainted only when the pointer crosses
    // its border.
    if (hover != m_titleHover) {
        m_titleHover = hover;
        RepaintTitle();
    }
    QWidget::mouseMoveEvent(event);
}

void TOstraDevCustomChevronPanel::mousePressEvent(QMouseEvent* event)
{
    m_titleHover = QRect(0, 0, width(), m_titleHeight).contains(event->position().toPoint());
    // Remembers where the press began; the release handler needs it to tell a title click from a
    // click on the content.
    m_titleDown = m_titleHover;
    if (m_titleDown)
        RepaintTitle();
    QWidget::mousePressEvent(event);
}

void TOstraDevCustomChevronPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_titleHover = QRect(0, 0, width(), m_titleHeight).contains(pos);
    // A click handler may free this control: nothing of it is touched afterwards.
    const QPointer<QWidget> self(this);
    // A press and release on the title toggles the panel. A press on the title released over the
    // content does nothing, and a press on the content released anywhere in the panel counts as
    // OnClick.
    if (event->button() == Qt::LeftButton && rect().contains(pos)) {
        if (m_titleHover && m_titleDown) {
            TitleClick();
        } else if (!m_titleDown) {
            if (OnClick)
                OnClick(this);
            if (self && CanFocus(this))
                setFocus();
        }
    }
    if (!self)
        return;
    m_titleDown = false;
    RepaintTitle();
    QWidget::mouseReleaseEvent(event);
}

void TOstraDevCustomChevronPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        // The base handler is skipped because it would ignore the event and pass Space on to the
        // parent.
        TitleClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

TOstraDevChevronPanel::TOstraDevChevronPanel(QWidget* parent) : TOstraDevCustomChevronPanel(parent)
{
    SetTabStop(true);
    // Unfolds to the height of 180 given to the base constructor. No handler can be attached yet,
    // so OnExpand reaches nobody.
    SetExpanded(true);
}

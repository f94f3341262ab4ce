/*
 * Draws a panel with a hand-painted title bar and turns mouse and key input into title, symbol and
 * panel clicks. Setters store a value, measure the title again where it affects the size, and ask
 * for a repaint; paintEvent then draws from that state. Mouse moves set hover flags, a press
 * copies them into down flags, and the release compares the two to choose the click. BeginUpdate
 * and EndUpdate must be paired, since repaints are held back while their counter is above zero.
 */
#include "components/panels/ostradevdropdownpanel.h"

#include "components/imagelist.h"

#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

void PaintTitleGradient(QPainter& p, const QRect& r, OstraDevDDPTitleGradient g, TColor c, TColor b)
{
    // The second half takes the odd pixel, so no gap is left: a width of 101 gives 50 on the left
    // and 51 on the right.
    const int halfW = r.width() / 2;
    const int halfH = r.height() / 2;
    const QRect left(r.left(), r.top(), halfW, r.height());
    const QRect right(r.left() + halfW, r.top(), r.width() - halfW, r.height());
    const QRect top(r.left(), r.top(), r.width(), halfH);
    const QRect bottom(r.left(), r.top() + halfH, r.width(), r.height() - halfH);
    switch (g) {
    case tgNone:
        p.fillRect(r, ToQColor(c));
        break;
    case tgLeftToRight:
        GradientFill(p, r, c, b, false);
        break;
    case tgRightToLeft:
        GradientFill(p, r, b, c, false);
        break;
    case tgFromCenterHorz:
        GradientFill(p, left, b, c, false);
        GradientFill(p, right, c, b, false);
        break;
    case tgInToCenterHorz:
        GradientFill(p, left, c, b, false);
        GradientFill(p, right, b, c, false);
        break;
    case tgTopDown:
        GradientFill(p, r, c, b, true);
        break;
    case tgBottomUp:
        GradientFill(p, r, b, c, true);
        break;
    case tgFromCenterVert:
        GradientFill(p, top, b, c, true);
        GradientFill(p, bottom, c, b, true);
        break;
    case tgIntoCenterVert:
        GradientFill(p, top, c, b, true);
        GradientFill(p, bottom, b, c, true);
        break;
    }
}

TOstraDevCustomDropDownPanel::TOstraDevCustomDropDownPanel(QWidget* parent)
    : TOstraDevCustomCollapsiblePanel(parent, 192, 24)
{
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself, which it does first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetBounds(x(), y(), 192, 192);
    UpdateTitleSize();
}

void TOstraDevCustomDropDownPanel::BeginUpdate()
{
    ++m_updateCount;
    if (layout())
        layout()->setEnabled(false);
}

void TOstraDevCustomDropDownPanel::EndUpdate()
{
    if (layout()) {
        layout()->setEnabled(true);
        layout()->activate();
    }
    // Clamped at zero: a surplus EndUpdate would otherwise leave -1, and CanUpdate, which tests
    // for exactly zero, would refuse repaints.
    m_updateCount = std::max(0, m_updateCount - 1);
    // Must follow the decrement, because Invalidate asks CanUpdate; with nested calls just the
    // outermost one repaints.
    Invalidate();
}

void TOstraDevCustomDropDownPanel::Invalidate()
{
    if (CanUpdate())
        update();
}

QRect TOstraDevCustomDropDownPanel::GetTitleRect() const
{
    return QRect(0, 0, width(), m_titleHeight);
}

void TOstraDevCustomDropDownPanel::UserSymbolClick()
{
    if (OnUserSymbolClick)
        OnUserSymbolClick(this);
}

void TOstraDevCustomDropDownPanel::FoldChanged()
{
    if (m_expanded && layout() && CanUpdate())
        layout()->activate();
}

// Derives the title height and minimum width from font, caption and symbols. With a font height of
// 16, h is max(20, 20) = 20 and the title is 24 high, which leaves 20 pixel squares for the
// symbols once LayoutTitle has taken 2 pixels off each side.
void TOstraDevCustomDropDownPanel::UpdateTitleSize(bool applyBounds)
{
    QFont f = font();
    // Measured in bold even while the panel is folded, so the title keeps its size when unfolding
    // turns the caption bold.
    if (m_titleStyle.Contains(tsExpandBold))
        f.setBold(true);
    const QFontMetrics fm(f);
    const int h = std::max(fm.height() + 4, 20);
    const int textWidth =
        fm.horizontalAdvance(m_titleStyle.Contains(tsEllipsis) ? QStringLiteral("X...") : m_caption) + 4;
    m_titleHeight = h + 4;
    // A text width of 64 and h = 20, with an image callback and a user symbol but no expand
    // symbol, give 64 + 20 + 0 + 20 + 4 = 108.
    m_minWidth = textWidth + (m_getImage ? h : 0) + (m_expandSymbol != esNone ? h : 0) +
                 (m_userSymbol != usNone ? h : 0) + 4;
    ApplyContentMargins();
    if (applyBounds) {
        SetBounds(x(), y(), width(), height());
        Invalidate();
    }
}

void TOstraDevCustomDropDownPanel::ApplyContentMargins()
{
    // The content area starts below the title.
    setContentsMargins(0, m_titleHeight, 0, 0);
}

void TOstraDevCustomDropDownPanel::SetAlignment(TAlignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetTitleColor(TColor value)
{
    if (value == m_titleColor)
        return;
    m_titleColor = value;
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetTitleStyle(OstraDevDDPTitleStyles value)
{
    m_titleStyle = value;
    UpdateTitleSize();
    Invalidate();
}

void TOstraDevCustomDropDownPanel::SetTitleGradient(OstraDevDDPTitleGradient value)
{
    if (value == m_titleGradient)
        return;
    m_titleGradient = value;
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetUserSymbol(OstraDevDDPUserSymbol value)
{
    if (value == m_userSymbol)
        return;
    m_userSymbol = value;
    UpdateTitleSize();
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetExpandSymbol(OstraDevDDPExpandSymbol value)
{
    if (value == m_expandSymbol)
        return;
    m_expandSymbol = value;
    UpdateTitleSize();
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetImageIndex(int value)
{
    if (value == m_imageIndex)
        return;
    m_imageIndex = value;
    RepaintTitle();
}

// A std::function cannot be compared with another, so there is no early return. Setting a callback
// is enough to reserve the image box, even while the image index is -1 and nothing is drawn there.
void TOstraDevCustomDropDownPanel::SetGetImage(TGetImageProc value)
{
    m_getImage = std::move(value);
    UpdateTitleSize();
    RepaintTitle();
}

void TOstraDevCustomDropDownPanel::SetCaption(const QString& value)
{
    m_caption = value;
    // The callback calls TitleClick virtually, so a subclass override applies to the accelerator
    // too.
    m_accelerator.Set(this, value, [this] { TitleClick(); });
    UpdateTitleSize();
    RepaintTitle();
}

// Takes the symbols off the right end, the image off the left, and leaves the rest to the caption.
// In a 192 by 24 title with everything shown, the image spans x 2 to 22, the expand symbol 150 to
// 170 and the user symbol 170 to 190; the caption gets 22 to 150, less 2 at each end. Items not
// shown keep a null QRect.
TOstraDevCustomDropDownPanel::TitleBoxes TOstraDevCustomDropDownPanel::LayoutTitle() const
{
    TitleBoxes boxes;
    QRect q = InsetRect(InsetRect(GetTitleRect(), 1), 1);
    const int h = q.height();
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get exclusive
    // edges.
    int l = q.left(), t = q.top(), r = q.right() + 1, b = q.bottom() + 1;
    if (m_userSymbol != usNone) {
        boxes.user = RectLTRB(r - h, t, r, b);
        r -= h;
    }
    if (m_expandSymbol != esNone) {
        boxes.expand = RectLTRB(r - h, t, r, b);
        r -= h;
    }
    if (m_getImage) {
        boxes.image = RectLTRB(l, t, l + h, b);
        l += h;
    }
    boxes.caption = InsetRect(RectLTRB(l, t, r, b), 2);
    return boxes;
}

QRect TOstraDevCustomDropDownPanel::UserSymbolRect() const
{
    return LayoutTitle().user;
}
QRect TOstraDevCustomDropDownPanel::ExpandSymbolRect() const
{
    return LayoutTitle().expand;
}
QRect TOstraDevCustomDropDownPanel::ImageRect() const
{
    return LayoutTitle().image;
}
QRect TOstraDevCustomDropDownPanel::CaptionRect() const
{
    return LayoutTitle().caption;
}

void TOstraDevCustomDropDownPanel::RepaintTitle()
{
    if (CanUpdate())
        update(GetTitleRect());
}

void TOstraDevCustomDropDownPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
    const QRect t = GetTitleRect();
    if (t.isEmpty())
        return;

    const bool focused = CanFocus(this) && m_tabStop && hasFocus();
    TColor c = m_titleColor;
    // Keyboard focus highlights the title just as hovering does, but either way the panel must be
    // a tab stop that can take the focus.
    if (m_titleStyle.Contains(tsHotTrack) && (focused || (m_titleHover && CanFocus(this) && m_tabStop)))
        c = MixColors(c, clHighlight);
    const TColor b = m_color;
    TColor tx = isEnabled() ? ColorToRGB(m_fontColor) : ColorToRGB(clGrayText);
    // Flips the lowest bit so that the text colour differs from the button face colour; 0xF0F0F0
    // would become 0xF0F0F1.
    if (tx == ColorToRGB(clBtnFace))
        tx ^= 1;

    const QRect painted = InsetRect(t, 1);
    PaintTitleGradient(p, painted, m_titleGradient, c, b);
    const TitleBoxes boxes = LayoutTitle();

    if (!boxes.user.isEmpty()) {
        // The pressed look needs both flags, so it goes away when the pointer is dragged off the
        // button and returns with it.
        if (m_buttonHover) {
            const TColor pen = m_titleStyle.Contains(tsFramed) ? MixColors(c, tx) : MixColors(c, b);
            const bool pressed = m_buttonDown;
            if (pressed || m_titleStyle.Contains(tsBtnHover))
                FrameBox(p, boxes.user, pen, m_titleStyle.Contains(tsBtnRounded),
                         pressed ? MixColors(c, MixColors(c, b)) : clNone);
        }
        DrawGlyph(p, InsetRect(boxes.user, m_userSymbol == usHelp ? 2 : 1),
                  m_userSymbol == usHelp ? TGlyph::Help : TGlyph::Close, tx);
    }
    if (!boxes.expand.isEmpty()) {
        TGlyph g;
        if (m_expandSymbol == esArrows)
            g = m_expanded ? TGlyph::ArrowUp : TGlyph::ArrowDown;
        else
            g = m_expanded ? TGlyph::Minimize : TGlyph::Maximize;
        DrawGlyph(p, boxes.expand, g, tx);
    }
    if (!boxes.image.isEmpty() && m_imageIndex >= 0 && m_getImage) {
        // The bitmap is one pixel larger than the box on each side and first gets the piece of
        // gradient that lies under it. With the box at (2, 2), grown starts at (1, 1), so the
        // painted area moves from (1, 1) to (0, 0) and the result joins without a seam.
        const QRect grown = boxes.image.adjusted(-1, -1, 1, 1);
        QImage bitmap(grown.size(), QImage::Format_RGB32);
        {
            // The inner scope ends this painter before the callback runs, because a QImage can
            // have just one active painter at a time.
            QPainter bp(&bitmap);
            bp.fillRect(bitmap.rect(), ToQColor(c));
            PaintTitleGradient(bp, painted.translated(-grown.topLeft()), m_titleGradient, c, b);
        }
        m_getImage(this, bitmap, m_imageIndex);
        p.drawImage(grown.topLeft(), bitmap);
    }

    QFont f = font();
    if (m_expanded && m_titleStyle.Contains(tsExpandBold))
        f.setBold(true);
    p.setFont(f);
    unsigned flags = tfSingleLine | tfVCenter | tfPrefix | AlignmentFlags(m_alignment);
    if (m_titleStyle.Contains(tsEllipsis))
        flags |= tfEllipsis;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= tfRtlReading;
    DrawText(p, boxes.caption, m_caption, flags, tx);

    FrameBox(p, t, BarFrameColor(m_titleStyle.Contains(tsFramed), m_titleStyle.Contains(tsShaded), c, b, tx),
             m_titleStyle.Contains(tsRounded));

    if (m_titleStyle.Contains(tsFocusRect) && focused) {
        p.setPen(QPen(ToQColor(tx), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen makes drawRect cover one pixel more than the rectangle's width and
        // height, hence the -1.
        p.drawRect(InsetRect(t, 2).adjusted(0, 0, -1, -1));
    }
}

// The button square is worked out here from the title rectangle and has to match the user box of
// LayoutTitle, or clicks would miss the drawn symbol. titleHover stays true over the button, so
// callers have to tell the two apart.
void TOstraDevCustomDropDownPanel::UpdateHover(QPoint pos)
{
    const QRect t = GetTitleRect();
    const bool titleHover = t.contains(pos);
    bool buttonHover = false;
    if (m_userSymbol != usNone) {
        const QRect in = InsetRect(t, 2);
        buttonHover = QRect(in.right() + 1 - in.height(), in.top(), in.height(), in.height()).contains(pos);
    }
    if (titleHover != m_titleHover || buttonHover != m_buttonHover) {
        m_titleHover = titleHover;
        m_buttonHover = buttonHover;
        RepaintTitle();
    }
}

void TOstraDevCustomDropDownPanel::mouseMoveEvent(QMouseEvent* event)
{
    UpdateHover(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TOstraDevCustomDropDownPanel::mousePressEvent(QMouseEvent* event)
{
    UpdateHover(event->position().toPoint());
    // These flags remember where the press began. The title flag excludes the button, so they are
    // never both set, and a press in the content area sets neither.
    m_buttonDown = m_buttonHover;
    m_titleDown = m_titleHover && !m_buttonHover;
    RepaintTitle();
    QWidget::mousePressEvent(event);
}

void TOstraDevCustomDropDownPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    UpdateHover(pos);
    // A click handler may free this control: nothing of it is touched afterwards.
    const QPointer<QWidget> self(this);
    // A press on the button that ends elsewhere on the title does nothing, while a press in the
    // content area counts as a plain click wherever in the panel it ends.
    if (event->button() == Qt::LeftButton && rect().contains(pos)) {
        if (m_buttonHover && m_buttonDown)
            UserSymbolClick();
        else if (m_titleHover && m_titleDown)
            TitleClick();
        else if (!m_buttonDown && !m_titleDown)
            Click();
    }
    if (!self)
        return;
    m_buttonDown = false;
    m_titleDown = false;
    RepaintTitle();
    QWidget::mouseReleaseEvent(event);
}

void TOstraDevCustomDropDownPanel::Click()
{
    const QPointer<QWidget> self(this);
    if (OnClick)
        OnClick(this);
    // self is null if the handler has deleted the panel; testing it first keeps CanFocus and
    // setFocus off a dead object.
    if (self && CanFocus(this))
        setFocus();
}

void TOstraDevCustomDropDownPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (event->modifiers() & Qt::ControlModifier)
            UserSymbolClick();
        else
            TitleClick();
    }
    QWidget::keyPressEvent(event);
}

void TOstraDevCustomDropDownPanel::ResetTitleMouse()
{
    TOstraDevCustomCollapsiblePanel::ResetTitleMouse();
    m_buttonDown = m_buttonHover = false;
}

// --- stand-alone panel -----------------------------------------------------------------

TOstraDevDropDownPanel::TOstraDevDropDownPanel(QWidget* parent) : TOstraDevCustomDropDownPanel(parent)
{
    SetExpanded(true);
}

void TOstraDevDropDownPanel::Expand()
{
    // While locked, the request is dropped and the panel stays as it is, folded or not.
    if (!m_expandLock)
        TOstraDevCustomDropDownPanel::Expand();
}

void TOstraDevDropDownPanel::Collapse()
{
    if (!m_expandLock)
        TOstraDevCustomDropDownPanel::Collapse();
}

// The release that ends a drag also arrives here, because the down flag is still set; m_titleMove
// keeps it from folding the panel. The next move that is not a drag clears that flag.
void TOstraDevDropDownPanel::TitleClick()
{
    if (!m_titleMove)
        TOstraDevCustomDropDownPanel::TitleClick();
}

// A new list replaces the image callback held so far; null removes it, which gives the image box
// back to the caption.
void TOstraDevDropDownPanel::SetImages(TImageList* value)
{
    if (m_images == value)
        return;
    m_images = value;
    m_imageLink.Link(
        this, value, [this] { RepaintTitle(); },
        [this] {
            m_images = nullptr;
            SetGetImage(nullptr);
        });
    if (value) {
        SetGetImage([this](QObject* sender, QImage& bitmap, int index) {
            if (sender == this && m_images)
                m_images->DrawFilling(bitmap, index);
        });
    } else {
        SetGetImage(nullptr);
    }
}

void TOstraDevDropDownPanel::mouseMoveEvent(QMouseEvent* event)
{
    const bool dragging = m_movable && (event->buttons() & Qt::LeftButton) && m_titleDown;
    if (!dragging) {
        m_titleMove = false;
        TOstraDevCustomDropDownPanel::mouseMoveEvent(event);
        return;
    }
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Kept in parent coordinates, since the panel's own shift as it moves. The first dragged move
    // just stores the start: if that is (50, 10) and the next is (57, 12), the panel moves by (7,
    // 2).
    const QPoint pos = mapToParent(event->position().toPoint());
    if (!m_titleMove) {
        // A panel placed by a layout is taken out of it first and then moves freely.
        if (parent->layout() && parent->layout()->indexOf(this) >= 0) {
            const QRect g = geometry();
            parent->layout()->removeWidget(this);
            setGeometry(g);
        }
        m_titleMove = true;
        m_titleMovePos = pos;
        return;
    }
    // Outside the parent the stored position is left alone, so when the pointer comes back the
    // panel catches up by the whole distance.
    if (parent->rect().contains(pos)) {
        move(this->pos() + (pos - m_titleMovePos));
        m_titleMovePos = pos;
        raise();
        Invalidate();
    }
}

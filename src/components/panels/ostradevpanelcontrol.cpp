/*
 * Runs a container that keeps a list of pages, shows at most one of them, and paints a header and
 * a footer around it. Changes to pages, options, images or selection end in UpdatePanels, which
 * settles the active index, shows and hides pages, recomputes the bar heights, and then has
 * UpdateLayout fill the rectangles that painting and mouse handling share. Mouse handlers only
 * record positions and hover or press flags; Click turns them into a page change or a callback.
 * Pages report their own show and hide events back through PanelVisibleChanged. Three flags,
 * m_updatingPanels, m_pageListChanging and m_forcingVisible, keep the changes the control makes
 * itself from being taken for outside requests.
 */
#include "components/panels/ostradevpanelcontrol.h"

#include "components/imagelist.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QToolTip>

#include <algorithm>

namespace {

// Closing order of the header buttons from the right edge.
constexpr TOstraDevPCHButton kPlacementOrder[] = {hbsClose, hbsRestore, hbsMaximize, hbsMinimize, hbsHelp};
// Order in which the mouse is tested against them.
constexpr TOstraDevPCHButton kHitOrder[] = {hbsClose, hbsHelp, hbsMinimize, hbsMaximize, hbsRestore};

// hbsRestore leaves the switch and shares the final return, so every path yields a glyph, even for
// a value outside the enum.
TGlyph GlyphOf(TOstraDevPCHButton button)
{
    switch (button) {
    case hbsHelp:
        return TGlyph::Help;
    case hbsClose:
        return TGlyph::Close;
    case hbsMinimize:
        return TGlyph::Minimize;
    case hbsMaximize:
        return TGlyph::Maximize;
    case hbsRestore:
        break;
    }
    return TGlyph::Restore;
}

} // namespace

// The last argument of GradientFill is true for the two vertical kinds and false for the
// horizontal ones. Opposite directions differ only in the order in which the two colours are
// passed. With grdNone, `b` is not used.
void PaintBarGradient(QPainter& painter, const QRect& rect, TOstraDevGradient gradient, TColor c, TColor b)
{
    switch (gradient) {
    case grdNone:
        painter.fillRect(rect, ToQColor(c));
        break;
    case grdTopDown:
        GradientFill(painter, rect, c, b, true);
        break;
    case grdBottomUp:
        GradientFill(painter, rect, b, c, true);
        break;
    case grdLeftToRight:
        GradientFill(painter, rect, c, b, false);
        break;
    case grdRightToLeft:
        GradientFill(painter, rect, b, c, false);
        break;
    }
}

// --- panel control ---------------------------------------------------------------------

TOstraDevPanelControl::TOstraDevPanelControl(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover outlines
    // and footer hints would not follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Any reported option change runs a full update, because options such as Visible and Buttons
    // alter the bar heights and the minimum width, not just the look.
    m_headerOptions.OnChange = [this] { UpdatePanels(m_activeIndex); };
    m_footerOptions.OnChange = [this] { UpdatePanels(m_activeIndex); };
}

// Pages that are still Qt children are deleted by the QWidget base destructor, after this body and
// the members are gone. Clearing m_panelControl first stops ~TOstraDevPCPanel from calling
// LeavePanel on a half-destroyed control.
TOstraDevPanelControl::~TOstraDevPanelControl()
{
    m_imageLink.Unlink();
    // Pages are not the control's to destroy; they only forget it.
    for (TOstraDevPCPanel* page : std::as_const(m_panels))
        page->m_panelControl = nullptr;
    m_panels.clear();
}

void TOstraDevPanelControl::Loaded()
{
    // Runs while m_canDoChangeEvent is still false, so settling the initial page does not raise
    // OnPanelChange. It also wraps an index that SetActiveIndex stored unchecked during loading.
    UpdatePanels(m_activeIndex);
    m_canDoChangeEvent = true;
}

void TOstraDevPanelControl::SetActiveIndex(int value)
{
    // While loading, the pages may not have joined yet, so the value is kept as given and wrapped
    // later by UpdatePanels.
    if (IsLoading()) {
        m_activeIndex = value;
        return;
    }
    UpdatePanels(value);
}

void TOstraDevPanelControl::SetImages(TImageList* value)
{
    if (m_images == value)
        return;
    m_images = value;
    // Both callbacks end in a new layout, since icon size drives the footer height. The second one
    // drops m_images first, so the sizes fall back to those used without images.
    m_imageLink.Link(
        this, value, [this] { UpdatePanels(m_activeIndex); },
        [this] {
            m_images = nullptr;
            UpdatePanels(m_activeIndex);
        });
    UpdatePanels(m_activeIndex);
}

void TOstraDevPanelControl::SetTabStop(bool value)
{
    m_panelsTabStop = value;
    UpdatePanels(m_activeIndex);
}

void TOstraDevPanelControl::SetHint(const QString& value)
{
    setToolTip(value);
    // The mouse handlers overwrite the tooltip with page hints or clear it, so the control's own
    // text is kept here to be put back.
    m_originalHint = value;
}

void TOstraDevPanelControl::SetCaption(const QString& value)
{
    m_caption = value;
    RepaintHeader();
}

void TOstraDevPanelControl::SetColor(TColor value)
{
    m_color = value;
    update();
}

void TOstraDevPanelControl::SetFontColor(TColor value)
{
    m_fontColor = value;
    update();
}

// The new page is added at the end but not selected; the active index stays as it was. If
// finishing the load has already joined the page, JoinPanel finds it in the list and returns. The
// image index is set to the page's position, so the third page asks for image 2.
TOstraDevPCPanel* TOstraDevPanelControl::NewPanel()
{
    auto* page = new TOstraDevPCPanel(this);
    page->DoLoaded();
    JoinPanel(page);
    page->SetImageIndex(page->PanelIndex());
    return page;
}

// Gives null for an index out of range, including the -1 that stands for no active page, so
// callers can pass m_activeIndex unchecked.
TOstraDevPCPanel* TOstraDevPanelControl::GetPanel(int Index) const
{
    return (Index >= 0 && Index < Count()) ? m_panels[Index] : nullptr;
}

// Computes a raw index and leaves the wrapping to UpdatePanels. With three pages and page 0
// active, selPrior gives 3 + 0 - 1 = 2, the last page; with page 2 active, selNext gives 3, which
// wraps to 0. On an empty list the result is -1.
void TOstraDevPanelControl::Select(TOstraDevPCSelection Selection)
{
    int index = -1;
    switch (Selection) {
    case selNone:
        index = -1;
        break;
    case selFirst:
        index = 0;
        break;
    case selPrior:
        index = Count() + m_activeIndex - 1;
        break;
    case selNext:
        index = m_activeIndex + 1;
        break;
    case selLast:
        index = Count() - 1;
        break;
    }
    SetActiveIndex(index);
}

void TOstraDevPanelControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, std::max(AWidth, m_minWidth), std::max(AHeight, m_minHeight));
    // setGeometry sends no resize event when the size is unchanged, and a hidden widget gets its
    // event only when shown, so the rectangles are recomputed here directly.
    UpdateLayout();
}

QRect TOstraDevPanelControl::HeaderButtonRect(TOstraDevPCHButton button) const
{
    return m_hBtnRects[button];
}

// The height is held at zero when the bars need more room than there is. A control 300 high with a
// header of 24 and a footer of 26 gives pages 250 high, starting at y = 24.
QRect TOstraDevPanelControl::PageRect() const
{
    return QRect(0, m_headHeight, width(), std::max(0, height() - m_headHeight - m_footHeight));
}

// Central update: settles which page is active, then recomputes sizes, layout and picture. Passing
// the current index is the usual way to refresh; if that page is showing, no event is raised and
// only the layout part takes effect.
void TOstraDevPanelControl::UpdatePanels(int Index)
{
    if (IsLoading() || m_updatingPanels)
        return;
    // Stays set until the method returns, handlers included. Showing and hiding pages below sends
    // events that come back through PanelVisibleChanged, and a handler of OnPanelChanging or
    // OnPanelChange that selects a page gets no effect, because the nested call returns at once.
    m_updatingPanels = true;
    struct Guard
    {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_updatingPanels};

    // Any negative index means no page, and larger ones wrap: with three pages, 3 becomes 0 and 4
    // becomes 1. The empty check also avoids a division by zero.
    Index = (m_panels.isEmpty() || Index < 0) ? -1 : Index % Count();

    // Must be read before any page is hidden, because Qt moves the focus away from a widget that
    // is hidden. Focus on a child of a page counts as well.
    bool pageHadFocus = false;
    const QWidget* focused = QApplication::focusWidget();
    for (TOstraDevPCPanel* page : std::as_const(m_panels)) {
        if (focused && (focused == page || page->isAncestorOf(focused)))
            pageHadFocus = true;
        page->setFocusPolicy(m_panelsTabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    TOstraDevPCPanel* active = GetPanel(m_activeIndex);
    bool allowed;
    // With no page showing there is nothing to leave, so the change goes ahead without asking
    // OnPanelChanging. This is also how an active page that was hidden from outside can be shown
    // again under the same index.
    if (!active || !IsShown(active)) {
        allowed = true;
    } else {
        allowed = Index != m_activeIndex;
        if (allowed && OnPanelChanging)
            OnPanelChanging(this, Index, allowed);
    }

    if (allowed) {
        TOstraDevPCPanel* next = GetPanel(Index);
        if (next) {
            // The new page is shown and focused before the old one is hidden, so the focus passes
            // straight from page to page and the arrow keys keep working after a change.
            next->setVisible(VisibleFlag(this));
            next->setEnabled(IsEnabledSelf(this));
            if (pageHadFocus && CanFocus(next))
                next->setFocus();
        }
        if (active && active != next) {
            active->setVisible(false);
            active->setEnabled(false);
        }
        m_activeIndex = Index;
    }

    // Worked example with a font height of 15, no images and two header buttons: h = 20, s = 20
    // and a = 16, so the header is 24 high, the footer 26, and the minimum height 20 + 24 + 26 =
    // 70. The footer needs a width of 20 + 32 + 10 = 62, but the header needs 24 * 3 = 72 for its
    // text and two buttons, so 72 wins.
    int s = 16;
    if (m_images)
        s = std::max(m_images->Width(), m_images->Height());
    s = std::clamp(s, 16, 64);
    const int h = std::max(QFontMetrics(font()).height() + 4, 20);
    s = std::max(s, h);
    const int a = std::max((s + 2) / 2, 16);
    m_headHeight = m_headerOptions.Visible() ? h + 4 : 0;
    m_footHeight = m_footerOptions.Visible() ? s + 6 : 0;
    m_minHeight = h + m_headHeight + m_footHeight;
    m_minWidth = s + 2 * std::min(a, 32) + 10;
    m_minWidth =
        std::max(m_minWidth, m_headHeight * (1 + (m_images ? 1 : 0) + m_headerOptions.Buttons().Size()));

    // The order matters: SetBounds clamps against the minimum just computed and refreshes the
    // rectangles, and AlignPages then uses the resulting size.
    setMinimumSize(m_minWidth, m_minHeight);
    SetBounds(x(), y(), width(), height());
    AlignPages();
    update();

    // Raised last, so that a handler sees the new active index and a finished layout.
    if (allowed && m_canDoChangeEvent && OnPanelChange)
        OnPanelChange(this);
}

// Rebuilds the rectangles from the current size, bar heights and active index. They are emptied
// first, so an element that finds no room keeps an empty rectangle, which is neither painted nor
// hit.
void TOstraDevPanelControl::UpdateLayout()
{
    const int w = width();
    const int hh = height();

    m_headRect = QRect(0, 0, w, m_headHeight);
    for (QRect& r : m_hBtnRects)
        r = QRect();
    m_hTxtRect = QRect();
    if (!m_headRect.isEmpty()) {
        int l = 1, t = 1, r = w - 1, b = m_headHeight - 1;
        const int d = b - t;
        if (d > 0) {
            // Buttons are squares taken off the right end, each moving `r` left, and the text gets
            // what remains. In a header 24 high, d is 22 and each button takes 22 pixels, less a
            // margin of one on each side.
            const TOstraDevPCHButtons buttons = m_headerOptions.Buttons();
            for (TOstraDevPCHButton button : kPlacementOrder) {
                if (!buttons.Contains(button) || r - l < d)
                    continue;
                m_hBtnRects[button] = InsetRect(RectLTRB(r - d, t, r, b), 1);
                r -= d;
            }
        }
        m_hTxtRect = InsetRect(RectLTRB(l, t, r, b), 1);
    }

    m_footRect = QRect(0, hh - m_footHeight, w, m_footHeight);
    m_lBtnRect = QRect();
    m_rBtnRect = QRect();
    // The header is already laid out at this point, as it is also shown without pages. The footer
    // below divides by the page count and so needs at least one.
    if (m_panels.isEmpty())
        return;
    for (TOstraDevPCPanel* page : std::as_const(m_panels))
        page->m_iconRect = QRect();
    if (m_footRect.isEmpty())
        return;
    int l = 1, t = hh - m_footHeight + 1, r = w - 1, b = hh - 1;
    const int d = b - t;
    // Below the minimum width no arrows or icons are placed at all, rather than some of them
    // overlapping.
    if (r - l < m_minWidth - 2 || d <= 0)
        return;
    const int count = Count();
    int first = 0;
    // Arrows take up room at both ends when the icons do not all fit, or when the options ask for
    // them regardless. In a footer 202 wide and 26 high, d is 24 and 200 / 24 = 8 icons fit, so
    // ten pages need arrows, each 16 wide, leaving 168 pixels.
    if ((r - l) / d < count || m_footerOptions.AlwaysArrows()) {
        const int aw = std::clamp(d / 2, 16, 32);
        m_lBtnRect = InsetRect(RectLTRB(l, t, l + aw, b), 1);
        l += aw;
        m_rBtnRect = InsetRect(RectLTRB(r - aw, t, r, b), 1);
        r -= aw;
        if (m_activeIndex >= 0)
            first = m_activeIndex;
    }
    if (r - l >= d) {
        // With ten pages and 168 pixels at 24 each, n is 7. For active page 5, first = (5 + 10 -
        // 35 / 10) % 10 = 2, so pages 2 to 8 are visible and page 5 is in the fourth place. When
        // all pages fit, the formula gives 0 and the row starts with the first page.
        const int n = std::min((r - l) / d, count);
        // Keeps the active page's icon at the same relative place of the visible row.
        first = (first + count - first * n / count) % count;
        // Half of the unused width. Centring trims it from both ends, the other alignments trim
        // double from one end; three icons of 24 in 168 pixels leave 48 on each side.
        const int spare = (r - l - n * d) / 2;
        switch (m_footerOptions.Alignment()) {
        case taLeftJustify:
            r -= 2 * spare;
            break;
        case taRightJustify:
            l += 2 * spare;
            break;
        case taCenter:
            l += spare;
            r -= spare;
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (r - l < d)
            break;
        // The row continues with page 0 after the last page, so the icons from `first` on are
        // taken modulo the count.
        m_panels[(first + i) % count]->m_iconRect = InsetRect(RectLTRB(l, t, l + d, b), 1);
        l += d;
    }
}

void TOstraDevPanelControl::AlignPages()
{
    const QRect area = PageRect();
    for (TOstraDevPCPanel* page : std::as_const(m_panels))
        page->setGeometry(area);
}

// Adds a page at the end, hidden and disabled; it becomes visible once it is selected. A page
// already in the list is left alone, so repeated calls do no harm.
void TOstraDevPanelControl::JoinPanel(TOstraDevPCPanel* page)
{
    if (m_panels.contains(page))
        return;
    {
        // Reparenting and hiding send visibility events, which must not be taken for a request to
        // change the page.
        const QScopedValueRollback<bool> guard(m_pageListChanging, true);
        if (page->parentWidget() != this)
            page->setParent(this);
        page->hide();
        m_panels.append(page);
        page->m_panelControl = this;
        page->m_iconRect = QRect();
        page->setEnabled(false);
        page->setGeometry(PageRect());
    }
    UpdatePanels(m_activeIndex);
}

// Takes a page off the list without deleting it or changing its Qt parent. It is also called from
// the page's destructor.
void TOstraDevPanelControl::LeavePanel(TOstraDevPCPanel* page)
{
    if (!m_panels.contains(page))
        return;
    // Remembered as a pointer, because removing an earlier page shifts the indexes.
    TOstraDevPCPanel* active = GetPanel(m_activeIndex);
    {
        const QScopedValueRollback<bool> guard(m_pageListChanging, true);
        page->hide();
        page->m_panelControl = nullptr;
        m_panels.removeOne(page);
    }
    // Removing the active page leaves none active; no neighbour is chosen. Otherwise the same page
    // stays active under its new number: with page 2 active, removing page 0 makes it 1.
    m_activeIndex = active == page ? -1 : int(m_panels.indexOf(active));
    UpdatePanels(m_activeIndex);
}

// Moves a page within the list and wraps the target at both ends: among three pages, -1 means the
// last place and 4 means place 1. The active page stays the same and only its index is adjusted.
void TOstraDevPanelControl::MovePanel(TOstraDevPCPanel* page, int index)
{
    const int current = int(m_panels.indexOf(page));
    if (m_panels.isEmpty() || current < 0)
        return;
    while (index < 0)
        index += Count();
    index %= Count();
    if (index == current)
        return;
    TOstraDevPCPanel* active = GetPanel(m_activeIndex);
    m_panels.move(current, index);
    m_activeIndex = active ? int(m_panels.indexOf(active)) : -1;
    // Window order follows the list.
    for (TOstraDevPCPanel* p : std::as_const(m_panels))
        p->raise();
    UpdatePanels(m_activeIndex);
}

// Turns an outside show or hide of a page into a selection. Showing an inactive page tries to
// activate it, and hiding the active one moves on to the next. With a single page, the next one is
// that page again, so it reappears.
void TOstraDevPanelControl::PanelVisibleChanged(TOstraDevPCPanel* page)
{
    if (IsLoading() || m_updatingPanels || m_pageListChanging || m_forcingVisible)
        return;
    const int index = int(m_panels.indexOf(page));
    if (index < 0)
        return;
    if (IsShown(page)) {
        if (index != m_activeIndex)
            SetActiveIndex(index);
    } else if (index == m_activeIndex) {
        Select(selNext);
    }
    // OnPanelChanging may have refused the change, so the page's visibility is set again from the
    // index that resulted. The flag stops the events this causes from re-entering the method.
    const QScopedValueRollback<bool> guard(m_forcingVisible, true);
    const bool shown = m_panels.indexOf(page) == m_activeIndex;
    page->setVisible(shown);
    page->setEnabled(shown && IsEnabledSelf(this));
}

void TOstraDevPanelControl::RepaintHeader()
{
    if (!m_headRect.isEmpty())
        update(m_headRect);
}

void TOstraDevPanelControl::RepaintFooter()
{
    if (!m_footRect.isEmpty())
        update(m_footRect);
}

// A disabled control blends its text colour with mid grey. If the result equals the clBtnText
// colour, its lowest bit is flipped, so the returned value always differs from that colour.
TColor TOstraDevPanelControl::TextColor() const
{
    TColor t = ColorToRGB(m_fontColor);
    if (!isEnabled())
        t = MixColors(t, RGB(128, 128, 128));
    if (t == ColorToRGB(clBtnText))
        t ^= 1;
    return t;
}

int TOstraDevPanelControl::HeaderButtonAt(QPoint pos) const
{
    for (TOstraDevPCHButton button : kHitOrder)
        if (m_hBtnRects[button].contains(pos))
            return button;
    return -1;
}

void TOstraDevPanelControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
    AlignPages();
}

// The font height feeds the bar heights, and the active page's enabled state and the text colour
// depend on the control, so both kinds of change need an update.
void TOstraDevPanelControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        UpdatePanels(m_activeIndex);
}

void TOstraDevPanelControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Needed because WA_OpaquePaintEvent tells Qt not to erase the background; any pixel left out
    // here would keep old content.
    p.fillRect(rect(), ToQColor(m_color));
    if (m_headerOptions.Visible() && !m_headRect.isEmpty())
        PaintHeader(p);
    if (m_footerOptions.Visible() && !m_footRect.isEmpty())
        PaintFooter(p);
}

void TOstraDevPanelControl::PaintHeader(QPainter& p)
{
    const TOstraDevHeaderOptions::Values& o = m_headerOptions.Get();
    const TOstraDevPCPanel* active = GetPanel(m_activeIndex);
    // Without an active page the header borrows the footer's colour.
    TColor c = active ? active->HeaderColor() : m_footerOptions.Color();
    if (o.HotTrack && m_headHover)
        c = MixColors(c, clHighlight);
    const TColor b = m_color;
    const TColor t = TextColor();
    const QRect bar = InsetRect(m_headRect, 1);

    PaintBarGradient(p, bar, o.Gradient, c, b);

    const TColor outline = o.Framed ? MixColors(c, t) : MixColors(c, b);
    if (o.BtnHover && m_headHover) {
        const int hover = HeaderButtonAt(m_mouseHover);
        if (hover >= 0)
            FrameBox(p, m_hBtnRects[hover], outline, o.BtnRounded);
    }
    // The pressed look depends on where the button went down, and goes away while the mouse is
    // outside the header.
    if (m_headDown && m_headHover) {
        const int down = HeaderButtonAt(m_mouseDown);
        QRect pressed;
        if (down >= 0)
            pressed = m_hBtnRects[down];
        else if (o.ShowTextClick && m_hTxtRect.contains(m_mouseDown))
            pressed = m_hTxtRect;
        if (!pressed.isEmpty())
            FrameBox(p, pressed, outline, o.BtnRounded, MixColors(c, MixColors(c, b)));
    }
    for (TOstraDevPCHButton button : {hbsHelp, hbsClose, hbsMinimize, hbsMaximize, hbsRestore})
        if (!m_hBtnRects[button].isEmpty())
            DrawGlyph(p, InsetRect(m_hBtnRects[button], button == hbsHelp ? 2 : 1), GlyphOf(button), t);

    // With an image list set, a square at the left is reserved even if the page has no valid
    // image, so captions start at the same place on all pages. The text rectangle is first grown
    // by its one-pixel margin so that the square uses the full inner height.
    QRect text = m_hTxtRect;
    if (m_images && !text.isEmpty()) {
        const QRect grown = text.adjusted(-1, -1, 1, 1);
        QRect square(grown.left(), grown.top(), grown.height(), grown.height());
        text = RectLTRB(square.right() + 1, grown.top(), grown.right() + 1, grown.bottom() + 1);
        square = InsetRect(square, 1);
        text = InsetRect(text, 1);
        if (active && active->ImageIndex() >= 0 && active->ImageIndex() < m_images->Count()) {
            // Drawn at its natural size into a transparent pixmap, then scaled to the square
            // without keeping the proportions.
            QPixmap img(m_images->Width(), m_images->Height());
            img.fill(Qt::transparent);
            QPainter ip(&img);
            m_images->Draw(ip, 0, 0, active->ImageIndex());
            ip.end();
            p.drawPixmap(square, img.scaled(square.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    text = InsetRect(text, 2);
    unsigned flags = tfSingleLine | tfVCenter | tfPrefix | AlignmentFlags(o.Alignment);
    if (o.Ellipsis)
        flags |= tfEllipsis;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= tfRtlReading;
    p.setFont(font());
    // The control's own caption appears only while no page is active.
    DrawText(p, text, active ? active->Caption() : m_caption, flags, t);

    FrameBox(p, m_headRect, BarFrameColor(o.Framed, o.Shaded, c, b, t), o.Rounded);

    if (o.FocusRect && active && active->hasFocus()) {
        QPen pen(ToQColor(t), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline drawn by drawRect extends one pixel past the right and bottom edges,
        // hence the adjustment.
        p.drawRect(m_hTxtRect.adjusted(0, 0, -1, -1));
    }
}

void TOstraDevPanelControl::PaintFooter(QPainter& p)
{
    const TOstraDevFooterOptions::Values& o = m_footerOptions.Get();
    TColor f = o.Color;
    if (o.HotTrack && m_footHover)
        f = MixColors(f, clHighlight);
    const TColor b = m_color;
    const TColor t = TextColor();

    PaintBarGradient(p, InsetRect(m_footRect, 1), o.Gradient, f, b);

    // Finds the footer element under a point, arrows before icons, and gives an empty rectangle
    // when there is none.
    auto elementAt = [this](QPoint pos) -> QRect {
        if (m_lBtnRect.contains(pos))
            return m_lBtnRect;
        if (m_rBtnRect.contains(pos))
            return m_rBtnRect;
        for (const TOstraDevPCPanel* page : m_panels)
            if (page->m_iconRect.contains(pos))
                return page->m_iconRect;
        return QRect();
    };
    const TColor outline = o.Framed ? MixColors(f, t) : MixColors(f, b);
    if (o.BtnHover && m_footHover) {
        const QRect hover = elementAt(m_mouseHover);
        if (!hover.isEmpty())
            FrameBox(p, hover, outline, o.BtnRounded);
    }
    if (m_footDown && m_footHover) {
        const QRect down = elementAt(m_mouseDown);
        if (!down.isEmpty())
            FrameBox(p, down, outline, o.BtnRounded, MixColors(f, b));
    }
    if (!m_lBtnRect.isEmpty())
        DrawGlyph(p, m_lBtnRect, TGlyph::ArrowLeft, t);
    if (!m_rBtnRect.isEmpty())
        DrawGlyph(p, m_rBtnRect, TGlyph::ArrowRight, t);

    p.setFont(font());
    for (int i = 0; i < Count(); ++i) {
        const TOstraDevPCPanel* page = m_panels[i];
        const QRect box = page->m_iconRect;
        if (box.isEmpty())
            continue;
        if (i == m_activeIndex)
            FrameBox(p, box, MixColors(clHighlight, MixColors(t, f)), o.BtnRounded,
                     MixColors(clHighlight, MixColors(b, f)));
        // The image is centred in its box without scaling: one 16 wide in a box of 22 starts 3
        // pixels in. Pages without a valid image get a box with their one-based number, so page 0
        // shows 1.
        if (m_images && page->ImageIndex() >= 0 && page->ImageIndex() < m_images->Count()) {
            m_images->Draw(p, box.left() + (box.width() - m_images->Width()) / 2,
                           box.top() + (box.height() - m_images->Height()) / 2, page->ImageIndex());
        } else {
            const TColor fill = MixColors(MixColors(f, b), page->HeaderColor());
            const QRect small = InsetRect(box, 2);
            FrameBox(p, small, MixColors(t, fill), false, fill);
            DrawText(p, small, QString::number(i + 1), tfCenter | tfVCenter | tfSingleLine, t);
        }
    }

    FrameBox(p, m_footRect, BarFrameColor(o.Framed, o.Shaded, f, b, t), o.Rounded);
}

// Updates the hover state and, with ShowHints on, swaps the tooltip for the hint of the page whose
// icon is under the mouse. Between icons the control's own hint returns. A page hint is shown at
// once rather than after the usual delay.
void TOstraDevPanelControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_mouseHover = pos;
    const bool headHover = m_headRect.contains(pos);
    const bool footHover = m_footRect.contains(pos);
    const int oldHoverIndex = m_hoverIndex;
    m_hoverIndex = -1;
    if (m_footerOptions.ShowHints() && footHover) {
        QString candidate = m_originalHint;
        for (int i = 0; i < Count(); ++i)
            if (m_panels[i]->m_iconRect.contains(pos)) {
                candidate = m_panels[i]->Hint2();
                m_hoverIndex = i;
                break;
            }
        if (candidate != toolTip()) {
            setToolTip(candidate);
            if (candidate.isEmpty())
                QToolTip::hideText();
            else if (candidate != m_originalHint)
                QToolTip::showText(event->globalPosition().toPoint(), candidate, this);
        }
    }
    // Compared before the members are overwritten, so a bar is repainted only when its state
    // changed or it draws hover outlines.
    const bool headChanged = headHover != m_headHover;
    const bool footChanged = footHover != m_footHover || oldHoverIndex != m_hoverIndex;
    m_headHover = headHover;
    m_footHover = footHover;
    // Hover outlines follow the mouse inside a bar, too.
    if (headChanged || (headHover && m_headerOptions.BtnHover()))
        RepaintHeader();
    if (footChanged || (footHover && m_footerOptions.BtnHover()))
        RepaintFooter();
    QWidget::mouseMoveEvent(event);
}

// Records the press point for any mouse button. Click later requires press and release to fall in
// the same rectangle.
void TOstraDevPanelControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_mouseDown = pos;
    m_mouseHover = pos;
    m_headHover = m_headRect.contains(pos);
    m_footHover = m_footRect.contains(pos);
    m_headDown = m_headHover;
    m_footDown = m_footHover;
    RepaintHeader();
    RepaintFooter();
    QWidget::mousePressEvent(event);
}

void TOstraDevPanelControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Click reads the release point from m_mouseHover, so it has to be stored before the call.
    m_mouseHover = pos;
    // A click handler may free this control: nothing of it is touched afterwards.
    const QPointer<QWidget> self(this);
    if (event->button() == Qt::LeftButton && rect().contains(pos))
        Click();
    if (!self)
        return;
    m_headDown = false;
    m_footDown = false;
    RepaintHeader();
    RepaintFooter();
    QWidget::mouseReleaseEvent(event);
}

void TOstraDevPanelControl::enterEvent(QEnterEvent* event)
{
    m_hoverIndex = -1;
    m_headHover = m_footHover = m_headDown = m_footDown = false;
    // Undoes the clearing done by leaveEvent.
    setToolTip(m_originalHint);
    RepaintHeader();
    RepaintFooter();
    QWidget::enterEvent(event);
}

void TOstraDevPanelControl::leaveEvent(QEvent* event)
{
    m_hoverIndex = -1;
    m_headHover = m_footHover = m_headDown = m_footDown = false;
    setToolTip(QString());
    RepaintHeader();
    RepaintFooter();
    QWidget::leaveEvent(event);
}

// Acts on the recorded press and release points. The footer is handled first and takes the click
// even if nothing in it was hit. Without an active page, clicks elsewhere go to the control's
// OnClick; otherwise a header button raises OnHeaderButtonClick, and the rest of the header counts
// as a click on the active page.
void TOstraDevPanelControl::Click()
{
    auto clicked = [this](const QRect& r) { return r.contains(m_mouseHover) && r.contains(m_mouseDown); };
    if (m_footRect.contains(m_mouseHover)) {
        const int count = Count();
        if (count == 0)
            return;
        if (clicked(m_lBtnRect)) {
            // Adding the count keeps the operand of % from going negative: with three pages and
            // page 0 active, (3 + 0 - 1) % 3 = 2.
            SetActiveIndex((count + m_activeIndex - 1) % count);
        } else if (clicked(m_rBtnRect)) {
            SetActiveIndex((count + m_activeIndex + 1) % count);
        } else {
            for (int i = 0; i < count; ++i)
                if (clicked(m_panels[i]->m_iconRect)) {
                    SetActiveIndex(i);
                    break;
                }
        }
        return;
    }
    TOstraDevPCPanel* active = GetPanel(m_activeIndex);
    if (!active) {
        if (OnClick)
            OnClick(this);
        return;
    }
    if (m_headRect.contains(m_mouseHover)) {
        for (TOstraDevPCHButton button : kHitOrder)
            if (clicked(m_hBtnRects[button])) {
                if (OnHeaderButtonClick)
                    OnHeaderButtonClick(this, button);
                return;
            }
        active->Click();
    }
}

// --- page ------------------------------------------------------------------------------

TOstraDevPCPanel::TOstraDevPCPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

TOstraDevPCPanel::~TOstraDevPCPanel()
{
    if (m_panelControl)
        m_panelControl->LeavePanel(this);
}

void TOstraDevPCPanel::Loaded()
{
    // Joins the page to a parent that is a panel control. The m_panelControl test skips pages that
    // have joined already.
    if (auto* control = dynamic_cast<TOstraDevPanelControl*>(parentWidget()); control && !m_panelControl)
        control->JoinPanel(this);
}

// Moves the page to another control at the end of its list. Null is ignored, so this cannot be
// used to detach a page. The old control is left before the reparenting, so the events that causes
// are not reported to it.
void TOstraDevPCPanel::SetPanelControl(TOstraDevPanelControl* value)
{
    if (!value || value == m_panelControl)
        return;
    if (m_panelControl)
        m_panelControl->LeavePanel(this);
    setParent(value);
    value->JoinPanel(this);
}

int TOstraDevPCPanel::PanelIndex() const
{
    return m_panelControl ? int(m_panelControl->m_panels.indexOf(const_cast<TOstraDevPCPanel*>(this))) : -1;
}

void TOstraDevPCPanel::SetPanelIndex(int value)
{
    if (m_panelControl)
        m_panelControl->MovePanel(this, value);
}

void TOstraDevPCPanel::SetImageIndex(int value)
{
    m_imageIndex = value;
    if (m_panelControl)
        m_panelControl->UpdatePanels(m_panelControl->m_activeIndex);
}

void TOstraDevPCPanel::SetHeaderColor(TColor value)
{
    m_headerColor = value;
    if (m_panelControl)
        m_panelControl->UpdatePanels(m_panelControl->m_activeIndex);
}

void TOstraDevPCPanel::SetCaption(const QString& value)
{
    m_caption = value;
    // The accelerator gets the new caption and a callback that focuses this page if it can take
    // the focus.
    m_accelerator.Set(this, value, [this] {
        if (CanFocus(this))
            setFocus();
    });
    if (m_panelControl)
        m_panelControl->UpdatePanels(m_panelControl->m_activeIndex);
}

void TOstraDevPCPanel::Click()
{
    // OnClick may delete the page, so the focus step first checks that it still exists.
    const QPointer<QWidget> self(this);
    if (OnClick)
        OnClick(this);
    if (self && CanFocus(this))
        setFocus();
}

bool TOstraDevPCPanel::event(QEvent* event)
{
    // The base class handles the event first. ShowToParent and HideToParent also arrive while the
    // control itself is hidden, so selections made before it is shown are noticed too.
    const bool result = QWidget::event(event);
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && m_panelControl)
        m_panelControl->PanelVisibleChanged(this);
    return result;
}

// Moves between pages by keyboard, wrapping at both ends through Select. Other keys, and all keys
// of a page without a control, go to the base class.
void TOstraDevPCPanel::keyPressEvent(QKeyEvent* event)
{
    if (!m_panelControl) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        m_panelControl->Select(selPrior);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
        m_panelControl->Select(selNext);
        break;
    case Qt::Key_Home:
        m_panelControl->Select(selFirst);
        break;
    case Qt::Key_End:
        m_panelControl->Select(selLast);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TOstraDevPCPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click handler may free this control: nothing of it is touched afterwards.
    const QPointer<QWidget> self(this);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
    if (self)
        QWidget::mouseReleaseEvent(event);
}

/*
 * Keeps drop-down panels in an ordered list, stacks them from top to bottom and folds one when
 * another unfolds. Panels pass their fold requests, margins and arrow keys to the bar, which
 * records the unfolded panel in m_panelIndex. Changes to options, padding, images or membership
 * end in UpdateLayout, which works out the unfolded height, hands the options to the panels,
 * stacks them and then enforces the minimum size. JoinPanel sets the link from panel to bar, and
 * LeavePanel or the bar's destructor clears it.
 */
#include "components/panels/ostradevolbcontrol.h"

#include "components/imagelist.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include <algorithm>

// --- panel -----------------------------------------------------------------------------

TOstraDevOlbPanel::TOstraDevOlbPanel(QWidget* parent) : TOstraDevCustomDropDownPanel(parent) {}

// Takes the panel out of the bar's list, which would otherwise keep a dangling pointer. If the bar
// is destroyed first, it has already cleared m_olbControl and nothing happens here.
TOstraDevOlbPanel::~TOstraDevOlbPanel()
{
    if (m_olbControl)
        m_olbControl->LeavePanel(this);
}

void TOstraDevOlbPanel::Loaded()
{
    if (auto* bar = dynamic_cast<TOstraDevOLBControl*>(parentWidget()); bar && !m_olbControl)
        bar->JoinPanel(this);
}

void TOstraDevOlbPanel::SetOLBControl(TOstraDevOLBControl* value)
{
    // Null is ignored, so this setter moves a panel between bars but cannot detach it.
    if (!value || value == m_olbControl)
        return;
    if (m_olbControl)
        m_olbControl->LeavePanel(this);
    setParent(value);
    value->JoinPanel(this);
}

int TOstraDevOlbPanel::OLBIndex() const
{
    return m_olbControl ? int(m_olbControl->m_panels.indexOf(const_cast<TOstraDevOlbPanel*>(this))) : -1;
}

void TOstraDevOlbPanel::SetOLBIndex(int value)
{
    if (m_olbControl)
        m_olbControl->MovePanel(this, value);
}

void TOstraDevOlbPanel::SetMargins(const QMargins& value)
{
    if (value == m_margins)
        return;
    m_margins = value;
    MarginsChanged();
}

void TOstraDevOlbPanel::SetAlignWithMargins(bool value)
{
    if (value == m_alignWithMargins)
        return;
    m_alignWithMargins = value;
    MarginsChanged();
}

// All panels of a bar share the first panel's margins.
void TOstraDevOlbPanel::MarginsChanged()
{
    // The new margins go to the first panel, and UpdateLayout copies them from there to the others
    // through ApplyOptions. Setting the third panel to 5 thus gives the whole bar 5.
    TOstraDevOLBControl* bar = m_olbControl;
    if (!bar || bar->IsLoading() || !CanUpdate() || bar->m_panels.isEmpty())
        return;
    TOstraDevOlbPanel* first = bar->m_panels.first();
    first->BeginUpdate();
    first->m_margins = m_margins;
    first->m_alignWithMargins = m_alignWithMargins;
    first->EndUpdate();
    bar->UpdateLayout();
}

void TOstraDevOlbPanel::Expand()
{
    // The bar has to fold the open panel first. It then calls InternalExpand rather than Expand,
    // so the request does not come back here.
    if (m_olbControl)
        m_olbControl->ExpandPanel(this);
    else
        TOstraDevCustomDropDownPanel::Expand();
}

void TOstraDevOlbPanel::Collapse()
{
    if (m_olbControl)
        m_olbControl->CollapsePanel(this);
    else
        TOstraDevCustomDropDownPanel::Collapse();
}

void TOstraDevOlbPanel::keyPressEvent(QKeyEvent* event)
{
    TOstraDevOLBControl* bar = m_olbControl;
    if (bar && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const int count = bar->PanelCount();
        const int index = OLBIndex();
        // Adding count keeps the value from going negative, and SetPanelIndex wraps it. With 3
        // panels, Up from 0 gives 2, and Down from 2 gives 6, which wraps to 0.
        bar->SetPanelIndex(event->key() == Qt::Key_Up ? count + index - 1 : count + index + 1);
        if (TOstraDevOlbPanel* unfolded = bar->GetPanel(bar->PanelIndex()); CanFocus(unfolded))
            unfolded->setFocus();
        event->accept();
        return;
    }
    TOstraDevCustomDropDownPanel::keyPressEvent(event);
}

// --- bar -------------------------------------------------------------------------------

TOstraDevOLBControl::TOstraDevOLBControl(QWidget* parent) : QWidget(parent)
{
    m_panelOptions.OnChange = [this] { UpdateLayout(); };
    resize(200, 200);
    setMinimumSize(m_minWidth, m_minHeight);
}

TOstraDevOLBControl::~TOstraDevOLBControl()
{
    // The link's callbacks capture this, so they are cut off before the rest is torn down.
    m_imageLink.Unlink();
    // QWidget deletes the child panels after this body has run; with the pointer cleared, their
    // destructors do not call back into a dead bar.
    for (TOstraDevOlbPanel* panel : std::as_const(m_panels))
        panel->m_olbControl = nullptr;
    m_panels.clear();
}

void TOstraDevOLBControl::Loaded()
{
    UpdateLayout();
}

TOstraDevOlbPanel* TOstraDevOLBControl::GetPanel(int Index) const
{
    return (Index >= 0 && Index < PanelCount()) ? m_panels[Index] : nullptr;
}

void TOstraDevOLBControl::SetPanelIndex(int value)
{
    if (value == m_panelIndex || m_panels.isEmpty())
        return;
    // Values past the end wrap round, while a negative one asks to fold the open panel, which
    // CollapsePanel refuses under AlwaysExpand.
    if (value >= 0)
        ExpandPanel(m_panels[value % PanelCount()]);
    else if (TOstraDevOlbPanel* unfolded = GetPanel(m_panelIndex))
        CollapsePanel(unfolded);
}

void TOstraDevOLBControl::ExpandPanel(TOstraDevOlbPanel* panel)
{
    const int index = int(m_panels.indexOf(panel));
    if (index < 0 || panel->Expanded())
        return;
    // Must run before m_panelIndex is overwritten, as the index is the record of which panel to
    // fold.
    if (TOstraDevOlbPanel* unfolded = GetPanel(m_panelIndex))
        unfolded->InternalCollapse();
    m_panelIndex = index;
    panel->InternalExpand();
    StackPanels();
}

void TOstraDevOLBControl::CollapsePanel(TOstraDevOlbPanel* panel)
{
    const int index = int(m_panels.indexOf(panel));
    if (index < 0 || (index == m_panelIndex && m_panelOptions.AlwaysExpand()))
        return;
    panel->InternalCollapse();
    if (index == m_panelIndex)
        m_panelIndex = -1;
    StackPanels();
}

void TOstraDevOLBControl::SetImages(TImageList* value)
{
    if (m_images == value)
        return;
    m_images = value;
    m_imageLink.Link(
        this, value, [this] { UpdateLayout(); },
        [this] {
            m_images = nullptr;
            UpdateLayout();
        });
    UpdateLayout();
}

void TOstraDevOLBControl::SetPadding(const QMargins& value)
{
    m_padding = value;
    UpdateLayout();
}

void TOstraDevOLBControl::JoinPanel(TOstraDevOlbPanel* panel)
{
    if (m_panels.contains(panel))
        return;
    TOstraDevOlbPanel* unfolded = GetPanel(m_panelIndex);
    panel->BeginUpdate();
    panel->m_olbControl = this;
    if (panel->parentWidget() != this)
        panel->setParent(this);
    m_panels.append(panel);
    // Parks the new panel at the bar's lower edge until StackPanels gives it its place.
    panel->move(panel->x(), height());
    panel->EndUpdate();
    m_panelIndex = unfolded ? int(m_panels.indexOf(unfolded)) : -1;
    UpdateLayout();
}

void TOstraDevOLBControl::LeavePanel(TOstraDevOlbPanel* panel)
{
    if (!m_panels.contains(panel))
        return;
    TOstraDevOlbPanel* unfolded = GetPanel(m_panelIndex);
    // Drops the image callback, which holds a pointer to this bar, before the panel goes its own
    // way.
    panel->SetGetImage(nullptr);
    m_panels.removeOne(panel);
    panel->m_olbControl = nullptr;
    // The index is looked up again by pointer because removal shifts the list: with the panel at 2
    // unfolded, removing the one at 0 makes it 1. If the unfolded panel itself leaves, the result
    // is -1, and ArrangePanels opens the first one under AlwaysExpand.
    m_panelIndex = (unfolded && unfolded != panel) ? int(m_panels.indexOf(unfolded)) : -1;
    UpdateLayout();
}

void TOstraDevOLBControl::MovePanel(TOstraDevOlbPanel* panel, int index)
{
    const int current = int(m_panels.indexOf(panel));
    if (current < 0)
        return;
    // The list holds at least this panel, so the upper limit is never below 0. With 3 panels, an
    // index of 10 becomes 2.
    index = std::clamp(index, 0, PanelCount() - 1);
    if (index == current)
        return;
    TOstraDevOlbPanel* unfolded = GetPanel(m_panelIndex);
    m_panels.move(current, index);
    m_panelIndex = unfolded ? int(m_panels.indexOf(unfolded)) : -1;
    UpdateLayout();
}

void TOstraDevOLBControl::UpdateLayout()
{
    if (IsLoading())
        return;
    // Comes first because it sets the title styles that UpdateMinimumSize measures, and SetBounds
    // in turn needs that minimum.
    ArrangePanels();
    UpdateMinimumSize();
    SetBounds(x(), y(), width(), height());
}

void TOstraDevOLBControl::ArrangePanels()
{
    int available = height() - m_padding.top() - m_padding.bottom();
    int visible = 0;
    for (const TOstraDevOlbPanel* panel : std::as_const(m_panels))
        if (IsShown(panel))
            ++visible;
    // The unfolded panel gets what the other titles and the margins leave, its own title included.
    // At height 200 without padding, three shown panels with 24 pixel titles leave 200 - 2 * 24 =
    // 152; margins of 3 above and below take another 18, leaving 134.
    if (visible > 0) {
        const TOstraDevOlbPanel* first = m_panels.first();
        available -= (visible - 1) * first->TitleHeight();
        if (first->AlignWithMargins())
            available -= visible * (first->Margins().top() + first->Margins().bottom());
    }
    // Written straight into m_v, because going through the option's change notice would call
    // UpdateLayout from inside the layout. A fixed height that does not fit is lowered for good.
    if (m_panelOptions.AutoExpandHeight() || available < m_panelOptions.ExpandHeight())
        m_panelOptions.m_v.ExpandHeight = available;

    for (TOstraDevOlbPanel* panel : std::as_const(m_panels))
        ApplyOptions(panel);
    StackPanels();

    if (!m_panels.isEmpty() && m_panelOptions.AlwaysExpand() && !GetPanel(m_panelIndex))
        ExpandPanel(m_panels.first());
}

void TOstraDevOLBControl::ApplyOptions(TOstraDevOlbPanel* panel)
{
    const TOstraDevOLBPanelOptions::Values& o = m_panelOptions.Get();
    panel->BeginUpdate();
    if (m_images) {
        panel->SetGetImage([this, panel](QObject* sender, QImage& bitmap, int index) {
            // Checked at each draw, since the list or the panel's membership may have changed
            // after the callback was stored.
            if (sender == panel && m_images && m_panels.contains(panel))
                m_images->DrawFilling(bitmap, index);
        });
    } else {
        panel->SetGetImage(nullptr);
    }
    const TOstraDevOlbPanel* first = m_panels.first();
    panel->m_margins = first->m_margins;
    panel->m_alignWithMargins = first->m_alignWithMargins;
    panel->SetAlignment(o.Alignment);
    panel->SetTitleStyle(o.TitleStyle);
    panel->SetTitleGradient(o.TitleGradient);
    panel->SetUserSymbol(o.UserSymbol);
    panel->SetExpandSymbol(o.ExpandSymbol);
    panel->SetExpandHeight(o.ExpandHeight);
    panel->SetTabStop(o.PanelTabStop);
    // A default QFont sets no attributes, so the panel goes back to inheriting the bar's font.
    panel->setFont(QFont());
    panel->EndUpdate();
}

// Stacks the shown panels from the top in list order.
void TOstraDevOLBControl::StackPanels()
{
    // Resizing a panel may lead back here; the nested call returns and the outer loop finishes the
    // stack.
    if (m_stacking)
        return;
    const QScopedValueRollback<bool> guard(m_stacking, true);
    int y = m_padding.top();
    for (TOstraDevOlbPanel* panel : std::as_const(m_panels)) {
        if (!IsShown(panel))
            continue;
        const QMargins m = panel->AlignWithMargins() ? panel->Margins() : QMargins();
        y += m.top();
        const int h = panel->Expanded() ? panel->ExpandHeight() : panel->TitleHeight();
        panel->SetBounds(m_padding.left() + m.left(), y,
                         width() - m_padding.left() - m_padding.right() - m.left() - m.right(), h);
        // Uses the height the panel really took, which may differ from h, so the next one neither
        // overlaps nor leaves a gap.
        y += panel->height() + m.bottom();
    }
}

void TOstraDevOLBControl::UpdateMinimumSize()
{
    int minWidth = 8;
    for (TOstraDevOlbPanel* panel : std::as_const(m_panels)) {
        panel->BeginUpdate();
        // Passing false measures the title without touching the panel's geometry.
        panel->UpdateTitleSize(false);
        panel->EndUpdate();
        minWidth = std::max(minWidth, panel->MinWidth());
    }
    m_minWidth = minWidth;
    m_minHeight = m_panels.isEmpty() ? 8 : m_panels.last()->TitleHeight();
    setMinimumSize(m_minWidth, m_minHeight);
}

void TOstraDevOLBControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    UpdateMinimumSize();
    const int w = (AWidth >= m_minWidth && width() >= m_minWidth) ? AWidth : m_minWidth;
    const int h = (AHeight >= m_minHeight && height() >= m_minHeight) ? AHeight : m_minHeight;
    const int oldHeight = height();
    setGeometry(ALeft, ATop, w, h);
    // A new height changes the room for the unfolded panel, so it is worked out again; a new width
    // just needs restacking. This is done here as well as in resizeEvent because Qt holds back the
    // resize event of a hidden widget until it is shown.
    if (height() != oldHeight && !IsLoading())
        ArrangePanels();
    else
        StackPanels();
}

void TOstraDevOLBControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().height() != height() && !IsLoading())
        ArrangePanels();
    else
        StackPanels();
}

void TOstraDevOLBControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The panels inherit this font, so their title heights and the room left for the unfolded one
    // may change.
    if (event->type() == QEvent::FontChange)
        UpdateLayout();
}
